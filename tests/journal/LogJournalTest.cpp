/*
 * Checks that Log::info, Log::warn and Log::error each reach the local systemd journal with their
 * own syslog priority and the identifier tundra-music. Every message carries a fresh UUID, so only
 * this run's entries match. journalField finds an entry by its exact MESSAGE, and the test polls
 * it until the entry shows up.
 */
#include "core/Log.h"

#include "support/WaitUntil.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <systemd/sd-journal.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// A field of the journal entry whose message is `message`, once journald has stored it.
std::optional<QByteArray> journalField(const QByteArray& message, const char* field) {
    sd_journal* journal = nullptr;
    // A journal that fails to open gives no value, which waitUntil treats as not there yet and
    // polls again.
    if (sd_journal_open(&journal, SD_JOURNAL_LOCAL_ONLY) < 0) return std::nullopt;
    std::optional<QByteArray> value;
    const QByteArray match = "MESSAGE=" + message;
    if (sd_journal_add_match(journal, match.constData(), static_cast<size_t>(match.size())) >= 0) {
        SD_JOURNAL_FOREACH(journal) {
            const void* data = nullptr;
            size_t length = 0;
            // The data comes back as FIELD=value, and mid drops the name and the '=', e.g.
            // PRIORITY=6 gives 6; when several entries match, the last one's value is kept.
            if (sd_journal_get_data(journal, field, &data, &length) >= 0)
                value = QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(length))
                            .mid(static_cast<qsizetype>(std::strlen(field)) + 1);
        }
    }
    sd_journal_close(journal);
    return value;
}

}  // namespace

TEST(LogJournal, EachLevelReachesTheJournalAtItsOwnPriority) {
    const char* inside = std::getenv("TUNDRA_IN_NAMESPACE");
    ASSERT_TRUE(inside && std::string(inside) == "1") << "run through tests/journal/journal-run.sh";
    const QString run = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const struct {
        void (*log)(const QString&);
        const char* name;
        const char* priority;  // syslog's: 6 informational, 4 warning, 3 error
    } cases[] = {{Log::info, "info", "6"}, {Log::warn, "warn", "4"}, {Log::error, "error", "3"}};
    // All three messages are logged before any lookup; the trailing 100% has no digit after its
    // percent sign, so arg leaves it as text.
    for (const auto& c : cases) c.log(QStringLiteral("%1 %2 100%").arg(QLatin1String(c.name), run));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray message = QStringLiteral("%1 %2 100%").arg(QLatin1String(c.name), run).toUtf8();
        std::optional<QByteArray> priority;
        ASSERT_TRUE(waitUntil([&] { return (priority = journalField(message, "PRIORITY")).has_value(); }));
        EXPECT_EQ(*priority, c.priority);
        EXPECT_EQ(journalField(message, "SYSLOG_IDENTIFIER"), "tundra-music");
    }
}
