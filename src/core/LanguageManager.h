#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// The process-wide UI language: the stored choice, its resolution against the system's languages, and
// the text table that every lookup reads. Lookups may come from any thread; changes happen on the main one.
enum class PluralCategory;

class LanguageManager : public QObject {
    Q_OBJECT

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

    // A text that names a count: one form per plural category of the language.
    struct PluralText {
        int countArgument = 0;  // which argument is the count
        std::map<PluralCategory, QString> forms;
    };
    struct Table {
        QString code;
        QHash<QString, QString> texts;
        QHash<QString, PluralText> plurals;
    };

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

    // The text of `key` in the current table; the key itself when it has no entry. A text that names a
    // count takes the form for its count argument in `arguments` ("other" without one); nothing is
    // formatted here.
    static QString lookup(const QString& key, const QVariantList& arguments = {});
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
    // The language did change ("appLanguageDidChange"): after every refresh, also when the code stayed
    // the same. Receivers on the emitting thread have run when it returns.
    void languageChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LanguageManager();
    void refreshBundle();
    QString resolveCode(AppLanguage language) const;
    static QString systemLanguageCode();
    static QString textIn(const Table& table, const QString& key, const QVariantList& arguments);

    AppLanguage preferred_ = AppLanguage::followSystem;
    std::atomic<const Table*> table_{nullptr};
};
