/*
 * Tests language selection and the translation tables. It covers mapping locale identifiers to
 * supported codes, choosing a code from the system's languages, storing and announcing the choice,
 * and the JSON tables under the :/lang resource. The table tests check that every language has
 * English's keys, plural forms and placeholders, that German uses one register, and that Chinese
 * has no space around the application's name. Further tests pin plural categories per language,
 * the argument that picks a count form, and single-pass formatting. SystemLanguages swaps the
 * system language source for one test and restores the QLocale-based source afterwards.
 */
#include "core/LanguageManager.h"
#include "core/Localized.h"
#include "core/PluralRules.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>

using Language = LanguageManager::AppLanguage;

namespace {

struct SystemLanguages {
    explicit SystemLanguages(QStringList languages) {
        // The list is captured by value, so the source stays valid after the constructor returns.
        LanguageManager::setSystemLanguagesSource([languages] { return languages; });
    }
    ~SystemLanguages() {
        LanguageManager::setSystemLanguagesSource([] { return QLocale::system().uiLanguages(); });
    }
};

QJsonObject table(const QString& code) {
    // A failed open is recorded as a failure, and the empty read then yields an empty object.
    QFile file(":/lang/" + code + ".json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code.toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Each argument a text uses, as "position:conversion", so that a translation may reorder with "%2$@".
QStringList placeholders(const QString& text) {
    // Matches %, an optional "N$" position, up to two l length letters, and then @ or d. "%%" and
    // %s do not match.
    static const QRegularExpression pattern(R"(%(?:(\d+)\$)?(l{0,2}[@d]))");
    QStringList found;
    int next = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Unnumbered placeholders take positions 1, 2, … in order, so "%@ by %@" and "%2$@ by
        // %1$@" both give "1:@" and "2:@".
        const int position = match.hasCaptured(1) ? match.captured(1).toInt() : ++next;
        found << QString::number(position) + u':' + match.captured(2);
    }
    // Sorting makes the comparison ignore the order in which placeholders appear in the text.
    found.sort();
    return found;
}

}  // namespace

TEST(Language, MatcherTable) {
    struct Case { QString identifier; std::optional<QString> code; };
    // Taiwan, Hong Kong, Macao and the Hant script give zh-Hant, while plain zh and Hans give
    // zh-Hans. The underscore form zh_TW resolves to zh-Hans. Matching ignores case, as zh-hk and
    // RU show, and "kok" resolves to "ko". Unsupported, POSIX-style and empty identifiers give
    // none.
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
    // The first supported system language wins, so nl is skipped and de-AT gives de. With nothing
    // supported the result is en. An unsupported application localization such as xx is ignored.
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
    // Each list is searched in order for the first code with a table: fr-CA gives fr ahead of de,
    // nl is passed over for pt-BR's pt, and a list with no supported entry falls back to en.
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
        // The part before the dot goes to QLocale, whose uiLanguages supplies the tags; "C"
        // resolves to en.
        const QStringList languages = QLocale(QString::fromLatin1(c.lang).section('.', 0, 0)).uiLanguages();
        EXPECT_EQ(LanguageManager::preferredSystemLanguageCode({}, languages), c.code) << c.lang;
    }
}

TEST(Language, ChoiceIsStoredAndAnnouncedEvenWhenUnchanged) {
    SystemLanguages system({"ja-JP"});
    auto& manager = LanguageManager::shared();
    // The spy counts every languageChanged from here on.
    QSignalSpy changed(&manager, &LanguageManager::languageChanged);
    manager.setPreferredLanguage(Language::german);
    EXPECT_EQ(manager.currentLanguageCode(), "de");
    // An explicit choice is stored under app.preferredLanguage as its code.
    EXPECT_EQ(QSettings().value("app.preferredLanguage").toString(), "de");
    manager.setPreferredLanguage(Language::german);
    // Setting the same language again still announces it, giving two announcements.
    EXPECT_EQ(changed.count(), 2);
    manager.setPreferredLanguage(Language::followSystem);
    EXPECT_EQ(manager.currentLanguageCode(), "ja");
    // Following the system is stored as "follow", and the code then comes from the system list,
    // here ja.
    EXPECT_EQ(QSettings().value("app.preferredLanguage").toString(), "follow");
    EXPECT_EQ(localized("language.follow_system"), "システムに従う");
    manager.handleSystemLocaleChange();
    // While the system is followed, a locale change is announced, making four announcements in
    // all.
    EXPECT_EQ(changed.count(), 4);
    manager.setPreferredLanguage(Language::english);
    manager.handleSystemLocaleChange();  // an explicit choice ignores the system
    // Only the switch to English added one, making five.
    EXPECT_EQ(changed.count(), 5);
}

TEST(Language, RawValuesRoundTripAndOthersAreRefused) {
    for (Language language : LanguageManager::allCases())
        EXPECT_EQ(LanguageManager::fromRawValue(LanguageManager::rawValue(language)), language);
    EXPECT_EQ(LanguageManager::fromRawValue("xx"), std::nullopt);
    // Raw values are compared case-sensitively, so "EN" is refused.
    EXPECT_EQ(LanguageManager::fromRawValue("EN"), std::nullopt);
}

TEST(Language, MissingKeyShowsTheKey) { EXPECT_EQ(localized("no.such.key"), "no.such.key"); }

TEST(Language, EveryTableHasEnglishKeysAndPlaceholders) {
    const QJsonObject english = table("en");
    ASSERT_FALSE(english.isEmpty());
    // A plain text is one entry, and a plural object gives the text of each form, skipping its
    // "count" entry.
    const auto textsOf = [](const QJsonValue& value) {
        QStringList texts;
        if (!value.isObject()) return QStringList{value.toString()};
        const QJsonObject forms = value.toObject();
        for (auto it = forms.begin(); it != forms.end(); ++it)
            if (it.key() != "count") texts << it.value().toString();
        return texts;
    };
    for (const QString code : {"en", "zh-Hans", "zh-Hant", "ja", "ko", "fr", "de", "it", "es", "pt", "ru"}) {
        const QJsonObject other = table(code);
        // keys() is sorted, so the key sets must be equal, not merely the same size.
        EXPECT_EQ(other.keys(), english.keys()) << code.toStdString();
        for (auto it = english.begin(); it != english.end(); ++it) {
            const std::string where = code.toStdString() + " " + it.key().toStdString();
            const QJsonValue translated = other.value(it.key());
            // English's first text in key order is the model whose placeholders every translated
            // text must match.
            const QString model = textsOf(it.value()).first();
            // A text with a count has a form for every category the language's counts fall into.
            EXPECT_EQ(translated.isObject(), it.value().isObject()) << where;
            if (translated.isObject()) {
                const QJsonObject forms = translated.toObject();
                // The "count" entry must equal English's.
                EXPECT_EQ(forms.value("count"), it.value().toObject().value("count")) << where;
                EXPECT_TRUE(forms.contains("other")) << where;
                for (PluralCategory category : pluralCategories(code))
                    EXPECT_TRUE(forms.contains(pluralCategoryName(category))) << where;
                for (const QString& key : forms.keys())
                    EXPECT_TRUE(key == "count" || pluralCategoryFromName(key)) << where << " " << key.toStdString();
            }
            for (const QString& text : textsOf(translated)) {
                EXPECT_FALSE(text.isEmpty()) << where;
                EXPECT_EQ(placeholders(text), placeholders(model)) << where;
            }
        }
    }
}

// German addresses the user as "du" throughout: a formal "Sie" or "Ihr" beside it reads as two authors.
// "Sie" opening a sentence may mean "it" and is left alone.
TEST(Language, GermanAddressesTheUserInOneRegister) {
    // Sie is flagged unless it opens the text or follows sentence punctuation and a space. Ihnen
    // and the forms Ihr, Ihre, Ihrem, Ihren, Ihrer and Ihres are always flagged.
    static const QRegularExpression formal(R"((?<![.!?:] )(?<!^)\bSie\b|\bIhnen\b|\bIhre?[mnrs]?\b)");
    const QJsonObject german = table("de");
    for (auto it = german.begin(); it != german.end(); ++it) {
        // A plural object converts to an empty string here, and its forms are added below.
        QStringList texts{it.value().toString()};
        if (it.value().isObject())
            for (const QJsonValue& form : it.value().toObject()) texts << form.toString();
        for (const QString& text : texts)
            EXPECT_FALSE(formal.match(text).hasMatch()) << it.key().toStdString() << ": " << text.toStdString();
    }
}

// Chinese sets no space between two Chinese characters: the menu items and the About box that name the
// application read "关于苔原音乐", not "关于 苔原音乐".
TEST(Language, TheApplicationsNameSitsInChineseTextsWithoutASpace) {
    // Matches two CJK unified ideographs, from U+4E00 to U+9FFF, with one space between them.
    static const QRegularExpression spaced(QStringLiteral("[\\x{4e00}-\\x{9fff}] [\\x{4e00}-\\x{9fff}]"));
    for (const QString code : {"zh-Hans", "zh-Hant"}) {
        const QJsonObject texts = table(code);
        const QString name = texts.value("app.name").toString();
        for (const char* key : {"app.about", "app.hide", "app.quit"}) {
            // The name replaces %@ before the check, so a space next to the inserted name is
            // caught.
            const QString text = texts.value(key).toString().replace("%@", name);
            EXPECT_FALSE(spaced.match(text).hasMatch()) << code.toStdString() << " " << key << ": " << text.toStdString();
        }
    }
}

TEST(Language, PluralCategoriesFollowEachLanguagesRule) {
    using C = PluralCategory;
    const C o = C::other, one = C::one, few = C::few, many = C::many;
    // 1000000 reaches the many category of Spanish, Italian, French and Portuguese, and -1 checks
    // a negative count.
    const std::vector<long long> counts{0, 1, 2, 3, 5, 11, 12, 14, 21, 22, 25, 101, 111, 112, 1000000, -1};
    struct Case { QString code; std::vector<C> categories; };
    // Russian gives one for 1, 21, 101 and -1; few for 2, 3 and 22; and many for 0, 5, 11 to 14,
    // 25, 111, 112 and 1000000. French and Portuguese put 0 under one. An unknown code gives other
    // throughout.
    const std::vector<Case> cases{
        {"en", {o, one, o, o, o, o, o, o, o, o, o, o, o, o, o, one}},
        {"de", {o, one, o, o, o, o, o, o, o, o, o, o, o, o, o, one}},
        {"es", {o, one, o, o, o, o, o, o, o, o, o, o, o, o, many, one}},
        {"it", {o, one, o, o, o, o, o, o, o, o, o, o, o, o, many, one}},
        {"fr", {one, one, o, o, o, o, o, o, o, o, o, o, o, o, many, one}},
        {"pt", {one, one, o, o, o, o, o, o, o, o, o, o, o, o, many, one}},
        {"ru", {many, one, few, few, many, many, many, many, one, few, many, one, many, many, many, one}},
        {"ja", std::vector<C>(counts.size(), o)},
        {"ko", std::vector<C>(counts.size(), o)},
        {"zh-Hans", std::vector<C>(counts.size(), o)},
        {"zh-Hant", std::vector<C>(counts.size(), o)},
        {"xx", std::vector<C>(counts.size(), o)},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < counts.size(); ++i)
            EXPECT_EQ(pluralCategory(c.code, counts[i]), c.categories[i]) << c.code.toStdString() << " " << counts[i];
        // The listed categories are exactly those the counts reach.
        std::set<C> reached;
        // Covers every count from 0 to 999, then steps of 1000 up to 2000000, about 3000 counts in
        // all, which reaches 1000000.
        for (long long n = 0; n <= 2000000; n += (n < 1000 ? 1 : 1000)) reached.insert(pluralCategory(c.code, n));
        const std::vector<C> listed = pluralCategories(c.code);
        EXPECT_EQ(reached, std::set<C>(listed.begin(), listed.end())) << c.code.toStdString();
    }
}

TEST(Language, TextsWithACountTakeTheCountsForm) {
    struct Case { Language language; QString key; QVariantList arguments; QString text; };
    // The first argument picks the form, except for library.selected_count, where the second one
    // does. French puts 0 in the singular, and Russian 1, 3, 11 and 21 show one, few, many and
    // one.
    const std::vector<Case> cases{
        {Language::english, "record.saved_count", {1}, "1 track"},
        {Language::english, "record.saved_count", {0}, "0 tracks"},
        {Language::english, "lyrics.lines_count", {1}, "1 line"},
        {Language::english, "library.selected_count", {2, 1}, "2 selected · 1 song"},  // the second counts
        {Language::french, "record.saved_count", {0}, "0 morceau"},
        {Language::russian, "record.saved_count", {1}, "1 трек"},
        {Language::russian, "record.saved_count", {3}, "3 трека"},
        {Language::russian, "record.saved_count", {11}, "11 треков"},
        {Language::russian, "record.saved_count", {21}, "21 трек"},
        {Language::german, "lyrics.lines_count", {1}, "1 Zeile"},
        {Language::chinese, "record.saved_count", {1}, "1 首"},
        // The export's summary: the first of its three counts, the added songs, chooses the form.
        {Language::english, "library.sync_done_message", {1, 2, 0}, "1 song added, 2 skipped, 0 failed."},
        {Language::english, "library.sync_done_message", {2, 1, 1}, "2 songs added, 1 skipped, 1 failed."},
        {Language::german, "library.sync_done_message", {1, 0, 3}, "1 Titel hinzugefügt, 0 übersprungen, 3 fehlgeschlagen."},
        {Language::chinese, "library.sync_done_message", {1, 0, 2}, "已添加 1 首，跳过 0 首，失败 2 首。"},
        {Language::russian, "library.sync_done_message", {5, 1, 0}, "Добавлено 5 песен. Пропущено: 1, с ошибкой: 0."},
    };
    auto& manager = LanguageManager::shared();
    for (const auto& c : cases) {
        manager.setPreferredLanguage(c.language);
        EXPECT_EQ(localized(c.key, c.arguments), c.text) << c.key.toStdString();
    }
    manager.setPreferredLanguage(Language::english);
    EXPECT_EQ(localized("record.saved_count"), "%d tracks");  // without a count: the general form
    // Resets the shared manager for later tests.
    manager.setPreferredLanguage(Language::followSystem);
}

TEST(Language, FormattingIsOnePass) {
    struct Case { QString format; QVariantList args; QString out; };
    // Substituted arguments are not scanned again, and %% gives a single %. When the arguments run
    // out, the remaining placeholder stays as written, and a lone trailing % or an unsupported %s
    // stays literal.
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
