/*
 * Tests how HelperPaths finds helper programs. An executable file in the folder named by the
 * override variable wins when that variable is set and not empty; otherwise the search falls to
 * the libexec folder of the install tree beside the given bin folder. Non-executable files and
 * folders are passed over, and require throws a notFound HelperError that lists every folder
 * searched. OverrideVariable and the HelperTree fixture set up the variable and a temporary
 * install tree for each test.
 */
#include "core/HelperPaths.h"

#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets or clears the override variable for one test and puts the old value back.
class OverrideVariable {
public:
    // qgetenv returns a null array for an unset variable, so the destructor can restore either the
    // unset state or the previous bytes.
    explicit OverrideVariable(const std::optional<QString>& value) : saved_(qgetenv(HelperPaths::overrideVariable)) {
        if (value)
            qputenv(HelperPaths::overrideVariable, QFile::encodeName(*value));
        else
            qunsetenv(HelperPaths::overrideVariable);
    }
    ~OverrideVariable() {
        if (saved_.isNull())
            qunsetenv(HelperPaths::overrideVariable);
        else
            qputenv(HelperPaths::overrideVariable, saved_);
    }

private:
    QByteArray saved_;
};

void putProgram(const QString& path, bool executable) {
    // A one-line shell script; only its permission bits decide whether it counts as executable.
    writeFile(path, "#!/bin/sh\n");
    // Only owner bits are set: read and write always, and execute when asked.
    QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           : QFile::ReadOwner | QFile::WriteOwner);
}

// root/app/{bin,libexec/tundra-music}: an install tree.
class HelperTree : public ::testing::Test {
protected:
    // Each test gets a fresh temporary root holding the bin and bundled folders of an install tree
    // and a separate override folder.
    void SetUp() override {
        const QString app = root.path() + "/app";
        binDir = app + "/bin";
        bundled = app + "/libexec/tundra-music";
        overrideDir = root.path() + "/override";
        QDir().mkpath(binDir);
        QDir().mkpath(bundled);
        QDir().mkpath(overrideDir);
    }

    QTemporaryDir root;
    QString binDir, bundled, overrideDir;
};

}  // namespace

TEST_F(HelperTree, SearchOrderAndSkippedFiles) {
    struct Case {
        const char* name;
        std::optional<QString> overrideValue;
        bool inOverride, overrideExecutable, inBundle;
        QString expected;  // empty: not found
    };
    // With both copies executable, the override one wins. A non-executable override file is
    // skipped in favour of the bundled one. An empty or unset variable leaves the override folder
    // out of the search. With the program nowhere, path returns no value, shown here as "".
    const std::vector<Case> cases{
        {"override first", overrideDir, true, true, true, overrideDir + "/nqptp"},
        {"not executable in override", overrideDir, true, false, true, bundled + "/nqptp"},
        {"empty override not searched", QString(""), true, true, true, bundled + "/nqptp"},
        {"unset override", std::nullopt, true, true, true, bundled + "/nqptp"},
        {"only the override", overrideDir, true, true, false, overrideDir + "/nqptp"},
        {"nowhere", overrideDir, false, false, false, ""},
    };
    for (const auto& c : cases) {
        // Both candidate files are removed first, so each case starts from its own layout.
        for (const QString& dir : {overrideDir, bundled}) QFile::remove(dir + "/nqptp");
        if (c.inOverride) putProgram(overrideDir + "/nqptp", c.overrideExecutable);
        if (c.inBundle) putProgram(bundled + "/nqptp", true);
        OverrideVariable variable(c.overrideValue);
        // The bundled folder is found from binDir alone, as bin/../libexec followed by the
        // application's folder.
        EXPECT_EQ(HelperPaths::path("nqptp", binDir).value_or(""), c.expected) << c.name;
    }
}

TEST_F(HelperTree, AFolderIsNeverTakenForAProgram) {
    OverrideVariable variable(overrideDir);
    // A folder with the program's name sits in the override folder and must be passed over.
    QDir().mkpath(overrideDir + "/shairport-sync");
    putProgram(bundled + "/shairport-sync", true);
    EXPECT_EQ(HelperPaths::path("shairport-sync", binDir), bundled + "/shairport-sync");
}

TEST_F(HelperTree, NotFoundListsEverySearchedFolder) {
    struct Case { std::optional<QString> overrideValue; QStringList listed; };
    // Only a set, non-empty override adds its folder to the list, ahead of the bundled one.
    const std::vector<Case> cases{
        {overrideDir, {overrideDir, bundled}},
        {QString(""), {bundled}},
        {std::nullopt, {bundled}},
    };
    for (const auto& c : cases) {
        OverrideVariable variable(c.overrideValue);
        try {
            HelperPaths::require("nqptp", binDir);
            ADD_FAILURE() << "found a program that does not exist";
        } catch (const HelperPaths::HelperError& error) {
            EXPECT_EQ(error.kind(), HelperPaths::HelperError::Kind::notFound);
            EXPECT_EQ(error.program(), "nqptp");
            EXPECT_EQ(error.searchedDirs(), c.listed);
            QStringList bullets;
            // Each folder appears in the description as two spaces, a bullet and the path, one per
            // line, and these lines end the text.
            for (const QString& dir : c.listed) bullets << "  • " + dir;
            const QString text = error.description();
            EXPECT_TRUE(text.contains("nqptp")) << text.toStdString();
            EXPECT_TRUE(text.endsWith(bullets.join('\n'))) << text.toStdString();
        }
    }
}

TEST(HelperPaths, TheRunningProgramSearchesLibexecBesideItsBinFolder) {
    OverrideVariable variable(std::nullopt);
    // cleanPath folds the "/.." away, so the expected path has the same form that searchDirs
    // returns.
    const QString expected =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../libexec/tundra-music");
    // value(0) gives an empty string on an empty list, so a missing entry fails the comparison
    // instead of crashing.
    EXPECT_EQ(HelperPaths::searchDirs(QCoreApplication::applicationDirPath()).value(0), expected);
}
