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
    writeFile(path, "#!/bin/sh\n");
    QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                           : QFile::ReadOwner | QFile::WriteOwner);
}

// root/l0/.../l9/app/{bin,libexec/tundra-music}: an install tree ten folders deep.
class HelperTree : public ::testing::Test {
protected:
    void SetUp() override {
        QString folder = root.path();
        for (int i = 0; i <= 9; ++i) folder += QStringLiteral("/l%1").arg(i);
        app = folder + "/app";
        binDir = app + "/bin";
        bundled = app + "/libexec/tundra-music";
        overrideDir = root.path() + "/override";
        QDir().mkpath(binDir);
        QDir().mkpath(bundled);
        QDir().mkpath(overrideDir);
    }
    // The folder `levels` above the tree's parent folder (0: the parent itself).
    QString above(int levels) const {
        QString folder = QFileInfo(app).absolutePath();
        for (int i = 0; i < levels; ++i) folder = QFileInfo(folder).absolutePath();
        return folder;
    }

    QTemporaryDir root;
    QString app, binDir, bundled, overrideDir;
};

}  // namespace

TEST_F(HelperTree, SearchOrderAndSkippedFiles) {
    const QString dev = above(3) + "/vendor/dist/universal";
    QDir().mkpath(dev);
    struct Case {
        const char* name;
        std::optional<QString> overrideValue;
        bool inOverride, overrideExecutable, inBundle, inDev;
        QString expected;  // empty: not found
    };
    const std::vector<Case> cases{
        {"override first", overrideDir, true, true, true, true, overrideDir + "/nqptp"},
        {"not executable in override", overrideDir, true, false, true, true, bundled + "/nqptp"},
        {"empty override not searched", QString(""), true, true, true, true, bundled + "/nqptp"},
        {"unset override", std::nullopt, true, true, false, true, dev + "/nqptp"},
        {"only the development folder", overrideDir, false, false, false, true, dev + "/nqptp"},
        {"nowhere", overrideDir, false, false, false, false, ""},
    };
    for (const auto& c : cases) {
        for (const QString& dir : {overrideDir, bundled, dev}) QFile::remove(dir + "/nqptp");
        if (c.inOverride) putProgram(overrideDir + "/nqptp", c.overrideExecutable);
        if (c.inBundle) putProgram(bundled + "/nqptp", true);
        if (c.inDev) putProgram(dev + "/nqptp", true);
        OverrideVariable variable(c.overrideValue);
        EXPECT_EQ(HelperPaths::path("nqptp", binDir).value_or(""), c.expected) << c.name;
    }
}

TEST_F(HelperTree, AFolderIsNeverTakenForAProgram) {
    OverrideVariable variable(overrideDir);
    QDir().mkpath(overrideDir + "/shairport-sync");
    putProgram(bundled + "/shairport-sync", true);
    EXPECT_EQ(HelperPaths::path("shairport-sync", binDir), bundled + "/shairport-sync");
}

TEST_F(HelperTree, DevelopmentFolderDepth) {
    struct Case { int levelsAbove; bool found; };
    for (const Case c : {Case{0, true}, Case{3, true}, Case{7, true}, Case{8, false}, Case{9, false}}) {
        const QString dev = above(c.levelsAbove) + "/vendor/dist/universal";
        QDir().mkpath(dev);
        EXPECT_EQ(HelperPaths::devFallbackDir(binDir).has_value(), c.found) << c.levelsAbove;
        if (c.found) {
            EXPECT_EQ(*HelperPaths::devFallbackDir(binDir), dev);
        }
        QDir(above(c.levelsAbove) + "/vendor").removeRecursively();
    }
}

TEST_F(HelperTree, NotFoundListsEverySearchedFolder) {
    struct Case { std::optional<QString> overrideValue; bool devFolder; QStringList listed; };
    const QString dev = above(1) + "/vendor/dist/universal";
    const std::vector<Case> cases{
        {overrideDir, true, {overrideDir, bundled, dev}},
        {QString(""), true, {bundled, dev}},
        {std::nullopt, false, {bundled}},
    };
    for (const auto& c : cases) {
        QDir(above(1) + "/vendor").removeRecursively();
        if (c.devFolder) QDir().mkpath(dev);
        OverrideVariable variable(c.overrideValue);
        try {
            HelperPaths::require("nqptp", binDir);
            ADD_FAILURE() << "found a program that does not exist";
        } catch (const HelperPaths::HelperError& error) {
            EXPECT_EQ(error.kind(), HelperPaths::HelperError::Kind::notFound);
            EXPECT_EQ(error.program(), "nqptp");
            EXPECT_EQ(error.searchedDirs(), c.listed);
            QStringList bullets;
            for (const QString& dir : c.listed) bullets << "  • " + dir;
            const QString text = error.description();
            EXPECT_TRUE(text.contains("nqptp")) << text.toStdString();
            EXPECT_TRUE(text.endsWith(bullets.join('\n'))) << text.toStdString();
        }
    }
}

TEST(HelperPaths, TheRunningProgramSearchesLibexecBesideItsBinFolder) {
    OverrideVariable variable(std::nullopt);
    const QString expected =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../libexec/tundra-music");
    EXPECT_EQ(HelperPaths::searchDirs(QCoreApplication::applicationDirPath()).value(0), expected);
}
