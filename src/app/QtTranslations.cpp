/*
 * Keeps one Qt base translation catalogue installed to match the application's language, reloading
 * it whenever LanguageManager announces a change. The constructor also switches Qt to its own
 * dialogs, so they show these texts. load maps the language code to Qt's catalogue naming and does
 * nothing when that file is already loaded. Otherwise it removes the old translator before
 * installing the new one. translator_ and loadedFile_ always describe the same installed
 * catalogue, and both are empty when none is.
 */
#include "app/QtTranslations.h"

#include "core/LanguageManager.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QtTranslations::QtTranslations(QObject* parent) : QObject(parent) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    load();
    connect(&LanguageManager::shared(), &LanguageManager::languageChanged, this, &QtTranslations::load);
}

QtTranslations::~QtTranslations() {
    // Removed first so the application keeps no pointer to the translator that the unique_ptr
    // frees next.
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
}

QString QtTranslations::catalogueLanguage(const QString& code) {
    // Qt names Chinese by country and has Brazilian Portuguese only.
    if (code == QLatin1String("en")) return {};
    if (code == QLatin1String("zh-Hans")) return QStringLiteral("zh_CN");
    if (code == QLatin1String("zh-Hant")) return QStringLiteral("zh_TW");
    if (code == QLatin1String("pt")) return QStringLiteral("pt_BR");
    // Other codes pass through unchanged: "de" gives "de", and so the file "qtbase_de".
    return code;
}

void QtTranslations::load() {
    const QString language = catalogueLanguage(LanguageManager::shared().currentLanguageCode());
    const QString file = language.isEmpty() ? QString() : QStringLiteral("qtbase_") + language;
    // English gives an empty file, which matches an empty loadedFile_, so nothing happens. After a
    // failed load loadedFile_ is also empty, so the same language is tried again on the next
    // change.
    if (file == loadedFile_) return;
    // Installing or removing a translator tells every widget to translate itself again.
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
    loadedFile_.clear();
    if (file.isEmpty()) return;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(file, folder)) {
        // The warning names the full path of the missing .qm file. Qt then stays in English.
        Log::warn(QStringLiteral("找不到 Qt 的翻译: ") + QDir(folder).filePath(file + QStringLiteral(".qm")));
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
    loadedFile_ = file;
}
