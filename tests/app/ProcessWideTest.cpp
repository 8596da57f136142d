/*
 * Tests two process-wide pieces: QuitSignals, which turns SIGTERM, SIGINT and SIGHUP sent to the
 * process into its received signal carrying the number, and SingleInstance, whose claim decides
 * between a first instance, one that activated the running first over a private bus, and one
 * refused by the lock file. Each SingleInstance is destroyed at the end of its scope, which frees
 * the bus name and the lock for the next claim.
 */
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "support/TempHome.h"

#include "AppTestSupport.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>


TEST(QuitSignals, EachEndSignalArrivesOnTheMainThread) {
    QuitSignals signals;
    QSignalSpy received(&signals, &QuitSignals::received);
    // Each signal is sent to this process itself and must reach the spy before the next one is
    // sent.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        ::kill(::getpid(), number);
        ASSERT_TRUE(waitUntil([&] { return !received.isEmpty(); })) << number;
        EXPECT_EQ(received.takeFirst().value(0).toInt(), number);
    }
    // Two at once are two.
    ::kill(::getpid(), SIGTERM);
    ::kill(::getpid(), SIGTERM);
    // Two signals sent back to back are not merged into one emission.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
}

TEST(SingleInstance, TheSecondOnTheBusActivatesTheFirst) {
    PrivateBus bus;
    QTemporaryDir folder;
    SingleInstance first(bus.connect("first"), folder.path());
    QSignalSpy activated(&first, &SingleInstance::activateRequested);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::first);

    SingleInstance second(bus.connect("second"), folder.path());
    EXPECT_EQ(second.claim(), SingleInstance::Claim::activatedOther);
    // The activation request is already counted when the second's claim returns.
    EXPECT_EQ(activated.size(), 1);
    EXPECT_TRUE(QFile::exists(folder.path() + "/tundra-music.lock")) << "the lock is taken with a bus too";
}

TEST(SingleInstance, TheNameIsFreeAgainOnceTheFirstHasGone) {
    PrivateBus bus;
    QTemporaryDir folder;
    QDBusConnection watcher = bus.connect("watcher");
    {
        SingleInstance first(bus.connect("gone"), folder.path());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
        EXPECT_TRUE(watcher.interface()->isServiceRegistered(SingleInstance::busName));
    }
    EXPECT_FALSE(watcher.interface()->isServiceRegistered(SingleInstance::busName));
    SingleInstance next(bus.connect("next"), folder.path());
    EXPECT_EQ(next.claim(), SingleInstance::Claim::first);
}

TEST(SingleInstance, WithoutABusTheLockFileDecides) {
    QTemporaryDir folder;
    // The folder does not exist yet; it is made when missing, and the lock file then lies inside
    // it.
    const QString working = folder.path() + "/tundra-music";  // made when missing
    const QDBusConnection none("not connected");
    ASSERT_FALSE(none.isConnected());
    {
        SingleInstance first(none, working);
        ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
        EXPECT_TRUE(QFile::exists(working + "/tundra-music.lock"));
        // Same process, same lock path: a second holder is still refused while the first is alive.
        SingleInstance second(none, working);
        EXPECT_EQ(second.claim(), SingleInstance::Claim::lockedByOther);
    }
    SingleInstance after(none, working);
    EXPECT_EQ(after.claim(), SingleInstance::Claim::first);
}

// An instance started without the bus and one started with it keep each other out, in either order.
TEST(SingleInstance, TheLockKeepsOutASecondWhetherOrNotEitherHasTheBus) {
    PrivateBus bus;
    QTemporaryDir folder;
    const QDBusConnection none("not connected");
    for (const bool firstOnTheBus : {true, false}) {
        SCOPED_TRACE(firstOnTheBus ? "first on the bus" : "first without the bus");
        SingleInstance first(firstOnTheBus ? bus.connect("first") : none, folder.path());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::first);
        // Declared after first, so each iteration destroys second before first and the lock is
        // free for the next round.
        SingleInstance second(firstOnTheBus ? none : bus.connect("second"), folder.path());
        EXPECT_EQ(second.claim(), SingleInstance::Claim::lockedByOther);
    }
    QDBusConnection watcher = bus.connect("watcher");
    // Checked after both rounds: neither a refused second nor a destroyed first still owns the bus
    // name.
    EXPECT_FALSE(watcher.interface()->isServiceRegistered(SingleInstance::busName)) << "a refused second kept the name";
    SingleInstance after(bus.connect("after"), folder.path());
    EXPECT_EQ(after.claim(), SingleInstance::Claim::first);
}
