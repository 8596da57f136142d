#include "core/LanguageManager.h"
#include "core/Localized.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

using Language = LanguageManager::AppLanguage;

namespace {

struct SystemLanguages {
    explicit SystemLanguages(QStringList languages) {
        LanguageManager::setSystemLanguagesSource([languages] { return languages; });
    }
    ~SystemLanguages() {
        LanguageManager::setSystemLanguagesSource([] { return QLocale::system().uiLanguages(); });
    }
};

QJsonObject table(const QString& code) {
    QFile file(":/lang/" + code + ".json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Each argument a text uses, as "position:conversion", so that a translation may reorder with "%2$@".
QStringList placeholders(const QString& text) {
    static const QRegularExpression pattern(R"(%(?:(\d+)\$)?(l{0,2}[@d]))");
    QStringList found;
    int next = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const int position = match.hasCaptured(1) ? match.captured(1).toInt() : ++next;
        found << QString::number(position) + u':' + match.captured(2);
    }
    found.sort();
    return found;
}

}  // namespace

TEST(Language, MatcherTable) {
    struct Case { QString identifier; std::optional<QString> code; };
    const std::vector<Case> cases{
        {"zh-Hant-TW", "zh-Hant"}, {"zh-HK", "zh-Hant"}, {"zh-hk", "zh-Hant"}, {"zh-Hans-CN", "zh-Hans"},
        {"zh", "zh-Hans"},         {"zh_TW", "zh-Hans"}, {"zh-MO", "zh-Hant"}, {"pt-BR", "pt"},
        {"es-419", "es"},          {"en-GB", "en"},      {"kok", "ko"},        {"nl", std::nullopt},
        {"C.UTF-8", std::nullopt}, {"", std::nullopt},   {"RU", "ru"},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageManager::matchSupportedCode(c.identifier), c.code) << c.identifier.toStdString();
}

TEST(Language, SystemResolution) {
    struct Case { QStringList appLocalizations, system; QString code; };
    const std::vector<Case> cases{
        {{}, {"nl", "de-AT"}, "de"},
        {{"fr"}, {"ja", "fr"}, "fr"},  // the application's own ordering wins
        {{}, {"nl"}, "en"},
        {{}, {}, "en"},
        {{"xx"}, {"it-IT"}, "it"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageManager::preferredSystemLanguageCode(c.appLocalizations, c.system), c.code);
}

TEST(Language, FollowingTheSystemTakesTheFirstLanguageWithATable) {
    // The lists as Qt gives them for LANGUAGE values such as "fr_CA:de".
    struct Case { QStringList system; QString code; };
    const std::vector<Case> cases{
        {{"fr-CA", "fr-Latn-CA", "de", "de-Latn-DE", "de-DE"}, "fr"},
        {{"nl", "nl-Latn-NL", "pt-BR", "pt-Latn-BR", "pt", "en"}, "pt"},
        {{"zh-TW", "zh-Hant-TW", "en"}, "zh-Hant"},
        {{"sr-RS", "sr-Cyrl-RS", "sr"}, "en"},
    };
    auto& manager = LanguageManager::shared();
    for (const auto& c : cases) {
        SystemLanguages system(c.system);
        manager.setPreferredLanguage(Language::followSystem);
        EXPECT_EQ(manager.currentLanguageCode(), c.code) << c.system.join(',').toStdString();
    }
}

TEST(Language, PosixLocaleVariablesResolveThroughQt) {
    // Qt turns the POSIX names into BCP 47 tags, so Taiwanese and Hong Kong users get Traditional Chinese.
    struct Case { const char* lang; QString code; };
    const std::vector<Case> cases{{"zh_TW.UTF-8", "zh-Hant"}, {"zh_HK.UTF-8", "zh-Hant"}, {"zh_CN.UTF-8", "zh-Hans"},
                                  {"C.UTF-8", "en"},          {"pt_BR.UTF-8", "pt"},      {"de_DE.UTF-8", "de"}};
    for (const auto& c : cases) {
        const QStringList languages = QLocale(QString::fromLatin1(c.lang).section('.', 0, 0)).uiLanguages();
        EXPECT_EQ(LanguageManager::preferredSystemLanguageCode({}, languages), c.code) << c.lang;
    }
}

TEST(Language, ChoiceIsStoredAndAnnouncedEvenWhenUnchanged) {
    SystemLanguages system({"ja-JP"});
    auto& manager = LanguageManager::shared();
    QSignalSpy changed(&manager, &LanguageManager::appLanguageDidChange);
    manager.setPreferredLanguage(Language::german);
    EXPECT_EQ(manager.currentLanguageCode(), "de");
    EXPECT_EQ(QSettings().value("app.preferredLanguage").toString(), "de");
    manager.setPreferredLanguage(Language::german);
    EXPECT_EQ(changed.count(), 2);
    manager.setPreferredLanguage(Language::followSystem);
    EXPECT_EQ(manager.currentLanguageCode(), "ja");
    EXPECT_EQ(QSettings().value("app.preferredLanguage").toString(), "follow");
    EXPECT_EQ(localized("language.follow_system"), "システムに従う");
    manager.handleSystemLocaleChange();
    EXPECT_EQ(changed.count(), 4);
    manager.setPreferredLanguage(Language::english);
    manager.handleSystemLocaleChange();  // an explicit choice ignores the system
    EXPECT_EQ(changed.count(), 5);
}

TEST(Language, RawValuesAndTitles) {
    EXPECT_EQ(LanguageManager::allCases().size(), 12u);
    for (Language language : LanguageManager::allCases())
        EXPECT_EQ(LanguageManager::fromRawValue(LanguageManager::rawValue(language)), language);
    EXPECT_EQ(LanguageManager::fromRawValue("xx"), std::nullopt);
    EXPECT_EQ(LanguageManager::fromRawValue("EN"), std::nullopt);
    EXPECT_EQ(LanguageManager::title(Language::chineseTraditional), "繁體中文");
}

TEST(Language, MissingKeyShowsTheKey) { EXPECT_EQ(localized("no.such.key"), "no.such.key"); }

TEST(Language, EveryTableHasEnglishKeysAndPlaceholders) {
    const QJsonObject english = table("en");
    ASSERT_FALSE(english.isEmpty());
    for (const char* code : {"zh-Hans", "zh-Hant", "ja", "ko", "fr", "de", "it", "es", "pt", "ru"}) {
        const QJsonObject other = table(code);
        EXPECT_EQ(other.keys(), english.keys()) << code;
        for (auto it = english.begin(); it != english.end(); ++it) {
            const QString translated = other.value(it.key()).toString();
            EXPECT_FALSE(translated.isEmpty()) << code << " " << it.key().toStdString();
            EXPECT_EQ(placeholders(translated), placeholders(it.value().toString())) << code << " " << it.key().toStdString();
        }
    }
}

TEST(Language, FormattingIsOnePass) {
    struct Case { QString format; QVariantList args; QString out; };
    const std::vector<Case> cases{
        {"Saved %@", {"a %2 %@ b"}, "Saved a %2 %@ b"},
        {"%d songs", {qint64(3)}, "3 songs"},
        {"%ld of %ld", {7, 9}, "7 of 9"},
        {"%2$@ by %1$@", {"Artist", "Title"}, "Title by Artist"},
        {"100%% sure %@", {"x"}, "100% sure x"},
        {"%@ and %@", {"only"}, "only and %@"},
        {"trailing %", {"x"}, "trailing %"},
        {"%s is not ours", {"x"}, "%s is not ours"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatText(c.format, c.args), c.out) << c.format.toStdString();
    EXPECT_EQ(localized("no.such %d key"), "no.such %d key");  // no arguments: never formatted
}
