/*
 * Loads one text table per supported code from the resources once. It picks the current table from
 * the stored preference or the system languages, and publishes it through an atomic pointer, so
 * lookups on any thread see a complete table. A preference change or a system locale event, seen
 * through an event filter on the application, reruns the resolution, swaps the pointer and emits
 * languageChanged. textIn tries plain texts first, then the plural form for the count argument's
 * category, falling back to "other" and then to the key.
 */
#include "core/LanguageManager.h"

#include "core/PluralRules.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSettings>
#include <QVariantList>

#include <map>
#include <mutex>

namespace {

// The order must match AppLanguage after followSystem, because rawValue indexes this list by the
// enum value minus one.
const QStringList& supportedCodes() {
    static const QStringList codes{"en", "zh-Hans", "zh-Hant", "ja", "ko", "fr", "de", "it", "es", "pt", "ru"};
    return codes;
}

// Every table is read once from the resources and never changes, so a pointer to one stays valid for
// the life of the process and may be read from any thread.
class TextTables {
public:
    static const TextTables& instance() {
        static const TextTables tables;
        return tables;
    }
    const LanguageManager::Table* table(const QString& code) const {
        auto it = tables_.find(code);
        // An unknown code gets the English table; "en" is always present, because the constructor
        // inserts a table for every code, even an empty one.
        return it == tables_.end() ? &tables_.at(QStringLiteral("en")) : &it->second;
    }

private:
    TextTables() {
        for (const QString& code : supportedCodes()) {
            QFile file(QStringLiteral(":/lang/%1.json").arg(code));
            LanguageManager::Table table;
            table.code = code;
            // A resource that cannot be opened, or that holds invalid JSON, leaves an empty table,
            // so each lookup in it returns the key.
            if (file.open(QIODevice::ReadOnly)) {
                const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
                for (auto it = object.begin(); it != object.end(); ++it) {
                    // Object values are plural entries; any other value is read with toString,
                    // which gives an empty text for a non-string value.
                    if (it.value().isObject())
                        table.plurals.insert(it.key(), pluralText(it.value().toObject()));
                    else
                        table.texts.insert(it.key(), it.value().toString());
                }
            }
            tables_.emplace(code, std::move(table));
        }
    }
    // {"count": 2, "one": "...", "other": "..."}: the forms by category; "count" names the argument
    // (from 1) that chooses the form, the first when absent.
    static LanguageManager::PluralText pluralText(const QJsonObject& object) {
        LanguageManager::PluralText plural;
        // "count" counts from 1, so "count": 2 gives index 1. Absent gives 1, and so index 0; zero
        // or negative values also clamp to 0.
        plural.countArgument = qMax(0, object.value(QStringLiteral("count")).toInt(1) - 1);
        for (auto it = object.begin(); it != object.end(); ++it)
            if (auto category = pluralCategoryFromName(it.key()))
                plural.forms.emplace(*category, it.value().toString());
        return plural;
    }
    std::map<QString, LanguageManager::Table> tables_;
};

// Guards replacement of the source; the lock is also held while the source runs, so it cannot be
// swapped mid-call.
std::mutex sourceLock;
std::function<QStringList()>& systemLanguagesSource() {
    static std::function<QStringList()> source = [] { return QLocale::system().uiLanguages(); };
    return source;
}

QStringList systemLanguages() {
    std::lock_guard lock(sourceLock);
    return systemLanguagesSource()();
}

// The table a language tag falls back to, dropping subtags from the end ("fr-CA" gives "fr",
// "zh-Hant-TW" gives "zh-Hant"); empty when none.
QString tableFor(QString tag) {
    // A tag without '-' truncates to empty, which ends the loop. Matching ignores case, so "EN-us"
    // falls to "en".
    for (; !tag.isEmpty(); tag.truncate(qMax(tag.lastIndexOf(u'-'), 0)))
        for (const QString& code : supportedCodes())
            if (tag.compare(code, Qt::CaseInsensitive) == 0) return code;
    return {};
}

// The application's own localisations in the user's order: the tables the system languages fall back to.
QStringList appLocalizationsFor(const QStringList& languages) {
    QStringList result;
    for (const QString& language : languages) {
        const QString code = tableFor(language);
        // Duplicates are dropped while the first position is kept: "fr-CA" then "fr-FR" give just
        // "fr".
        if (!code.isEmpty() && !result.contains(code)) result.append(code);
    }
    return result;
}

}  // namespace

LanguageManager& LanguageManager::shared() {
    // Never deleted, so the reference stays valid even while statics are being destroyed.
    static LanguageManager* instance = new LanguageManager;  // lives until the process ends
    return *instance;
}

LanguageManager::LanguageManager() {
    // An unknown stored value falls back to following the system.
    const QString stored = QSettings().value(QString::fromLatin1(storageKey), QStringLiteral("follow")).toString();
    preferred_ = fromRawValue(stored).value_or(AppLanguage::followSystem);
    const QString code = resolveCode(preferred_);
    table_.store(TextTables::instance().table(code));
    // Only when an application exists is the object moved to its thread and set to filter its
    // events; otherwise locale changes are not seen through the filter.
    if (auto* app = QCoreApplication::instance()) {
        moveToThread(app->thread());
        app->installEventFilter(this);
    }
}

const std::vector<LanguageManager::AppLanguage>& LanguageManager::allCases() {
    static const std::vector<AppLanguage> cases{
        AppLanguage::followSystem, AppLanguage::english, AppLanguage::chinese,    AppLanguage::chineseTraditional,
        AppLanguage::japanese,     AppLanguage::korean,  AppLanguage::french,     AppLanguage::german,
        AppLanguage::italian,      AppLanguage::spanish, AppLanguage::portuguese, AppLanguage::russian};
    return cases;
}

QString LanguageManager::rawValue(AppLanguage language) {
    if (language == AppLanguage::followSystem) return QStringLiteral("follow");
    // Example: english (1) reads index 0, "en".
    return supportedCodes().at(static_cast<int>(language) - 1);
}

std::optional<LanguageManager::AppLanguage> LanguageManager::fromRawValue(const QString& raw) {
    for (AppLanguage language : allCases())
        if (rawValue(language) == raw) return language;
    return std::nullopt;
}

QString LanguageManager::title(AppLanguage language) {
    switch (language) {
    case AppLanguage::followSystem: return lookup(QStringLiteral("language.follow_system"));
    case AppLanguage::english: return QStringLiteral("English");
    case AppLanguage::chinese: return QStringLiteral("简体中文");
    case AppLanguage::chineseTraditional: return QStringLiteral("繁體中文");
    case AppLanguage::japanese: return QStringLiteral("日本語");
    case AppLanguage::korean: return QStringLiteral("한국어");
    case AppLanguage::french: return QStringLiteral("Français");
    case AppLanguage::german: return QStringLiteral("Deutsch");
    case AppLanguage::italian: return QStringLiteral("Italiano");
    case AppLanguage::spanish: return QStringLiteral("Español");
    case AppLanguage::portuguese: return QStringLiteral("Português");
    case AppLanguage::russian: return QStringLiteral("Русский");
    }
    return {};
}

void LanguageManager::setPreferredLanguage(AppLanguage language) {
    preferred_ = language;
    // Stored before the refresh, and the signal is emitted even when the language is unchanged.
    QSettings().setValue(QString::fromLatin1(storageKey), rawValue(language));
    Q_EMIT preferredLanguageChanged();
    refreshBundle();
}

QString LanguageManager::currentLanguageCode() const { return table_.load()->code; }

void LanguageManager::handleSystemLocaleChange() {
    if (preferred_ == AppLanguage::followSystem) refreshBundle();
}

bool LanguageManager::eventFilter(QObject* watched, QEvent* event) {
    // Only locale changes on the application object count; the event is always passed on, never
    // consumed.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) handleSystemLocaleChange();
    return QObject::eventFilter(watched, event);
}

void LanguageManager::refreshBundle() {
    const QString code = resolveCode(preferred_);
    // Readers still holding the old pointer stay valid, because tables never change or go away.
    table_.store(TextTables::instance().table(code));
    Q_EMIT languageChanged();
}

QString LanguageManager::resolveCode(AppLanguage language) const {
    return language == AppLanguage::followSystem ? systemLanguageCode() : rawValue(language);
}

QString LanguageManager::systemLanguageCode() {
    const QStringList languages = systemLanguages();
    return preferredSystemLanguageCode(appLocalizationsFor(languages), languages);
}

QString LanguageManager::lookup(const QString& key, const QVariantList& arguments) {
    // The first lookup creates the manager if nothing has yet.
    return textIn(*shared().table_.load(), key, arguments);
}

QString LanguageManager::lookupInSystemLanguage(const QString& key) {
    // The system languages are asked afresh on each call.
    return textIn(*TextTables::instance().table(systemLanguageCode()), key, {});
}

QString LanguageManager::textIn(const Table& table, const QString& key, const QVariantList& arguments) {
    // A plain text wins over a plural entry with the same key.
    if (auto it = table.texts.constFind(key); it != table.texts.constEnd()) return *it;
    auto plural = table.plurals.constFind(key);
    if (plural == table.plurals.constEnd()) return key;
    // Example: countArgument 1 with only one argument is not counted, so the "other" form is used.
    const bool counted = plural->countArgument < arguments.size();
    const PluralCategory category = counted ? pluralCategory(table.code, arguments[plural->countArgument].toLongLong())
                                            : PluralCategory::other;
    auto form = plural->forms.find(category);
    // A language lacking the chosen category falls back to "other", and then to the key.
    if (form == plural->forms.end()) form = plural->forms.find(PluralCategory::other);
    return form == plural->forms.end() ? key : form->second;
}

std::optional<QString> LanguageManager::matchSupportedCode(const QString& identifier) {
    const QString lower = identifier.toLower();
    // Example: "zh-hk" or "zh-hant-cn" give Traditional, while "zh-cn" or plain "zh" give
    // Simplified.
    if (lower.startsWith(QLatin1String("zh"))) {
        for (const char* marker : {"hant", "-tw", "-hk", "-mo"})
            if (lower.contains(QLatin1String(marker))) return QStringLiteral("zh-Hant");
        return QStringLiteral("zh-Hans");
    }
    // Prefix match: "pt-br" gives "pt".
    for (const char* prefix : {"en", "ja", "ko", "fr", "de", "it", "es", "pt", "ru"})
        if (lower.startsWith(QLatin1String(prefix))) return QString::fromLatin1(prefix);
    return std::nullopt;
}

QString LanguageManager::preferredSystemLanguageCode(const QStringList& appLocalizations,
                                                     const QStringList& systemLanguages) {
    // Only the first app localisation is tried, since it is already a table code. With none, the
    // empty string matches nothing, so the system languages are tried in order, then English.
    const QString first = appLocalizations.isEmpty() ? QString() : appLocalizations.first().toLower();
    if (auto code = matchSupportedCode(first)) return *code;
    for (const QString& language : systemLanguages)
        if (auto code = matchSupportedCode(language.toLower())) return *code;
    return QStringLiteral("en");
}

void LanguageManager::setSystemLanguagesSource(std::function<QStringList()> source) {
    std::lock_guard lock(sourceLock);
    systemLanguagesSource() = std::move(source);
}
