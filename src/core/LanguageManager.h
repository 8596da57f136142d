#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// The process-wide UI language: the stored choice, its resolution against the system's languages, and
// the text table that every lookup reads. Lookups may come from any thread; changes happen on the main one.
class LanguageManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppLanguage preferredLanguage READ preferredLanguage WRITE setPreferredLanguage NOTIFY preferredLanguageChanged)
    Q_PROPERTY(QString currentLanguageCode READ currentLanguageCode NOTIFY languageChanged)

public:
    enum class AppLanguage {
        followSystem,
        english,
        chinese,
        chineseTraditional,
        japanese,
        korean,
        french,
        german,
        italian,
        spanish,
        portuguese,
        russian,
    };
    Q_ENUM(AppLanguage)

    using Table = QHash<QString, QString>;

    static constexpr const char* storageKey = "app.preferredLanguage";

    static LanguageManager& shared();

    static const std::vector<AppLanguage>& allCases();
    static QString rawValue(AppLanguage language);
    static std::optional<AppLanguage> fromRawValue(const QString& raw);
    static QString title(AppLanguage language);  // the native name; "follow" is looked up

    AppLanguage preferredLanguage() const { return preferred_; }
    void setPreferredLanguage(AppLanguage language);  // stores, then refreshes, even when unchanged
    QString currentLanguageCode() const;

    void handleSystemLocaleChange();

    // The text of `key` in the current table; the key itself when it has no entry.
    static QString lookup(const QString& key);
    // The text of `key` in the table of the system's language, whatever the user chose.
    static QString lookupInSystemLanguage(const QString& key);

    // Pure resolution steps, public for tests.
    static std::optional<QString> matchSupportedCode(const QString& identifier);
    static QString preferredSystemLanguageCode(const QStringList& appLocalizations, const QStringList& systemLanguages);

    // Where the system's preferred languages come from; tests replace it. The default reads
    // QLocale::system().uiLanguages(), which follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG.
    static void setSystemLanguagesSource(std::function<QStringList()> source);

Q_SIGNALS:
    void preferredLanguageChanged();
    void languageChanged();         // every refresh, also when the code stayed the same
    void appLanguageDidChange();    // right after languageChanged; receivers on the emitting thread run before it returns

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LanguageManager();
    void refreshBundle();
    QString resolveCode(AppLanguage language) const;
    static QString systemLanguageCode();

    AppLanguage preferred_ = AppLanguage::followSystem;
    std::atomic<const Table*> table_{nullptr};
    std::atomic<const QString*> code_{nullptr};
};
