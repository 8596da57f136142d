#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QTranslator;

// Qt's own windows (the file and folder dialogs, standard buttons) in the UI language: Qt's dialogs
// rather than the desktop's, whose texts follow the system's language, with Qt's translations of the
// UI language (Debian's qt6-translations-l10n), swapped when the language changes. Main thread only;
// needs the application object.
class QtTranslations : public QObject {
    Q_OBJECT

public:
    explicit QtTranslations(QObject* parent = nullptr);
    ~QtTranslations() override;

    // The name Qt's catalogues give the language of a UI language code: "de", "zh_CN"; empty for
    // English, Qt's own language.
    static QString catalogueLanguage(const QString& code);
    // The catalogue in use; empty when Qt speaks English (or has no translation of the language).
    QString loadedFile() const { return loadedFile_; }

private:
    void load();

    std::unique_ptr<QTranslator> translator_;
    QString loadedFile_;
};
