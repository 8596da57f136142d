#pragma once

#include <QString>
#include <QUrl>

// What the updater shows the user. Each call returns once the user has answered; the texts are
// complete, the dialog only shows them. Tests answer through their own implementation.
class UpdateDialogs {
public:
    virtual ~UpdateDialogs() = default;

    virtual void inform(const QString& text) = 0;
    // True when the user chose `acceptLabel`, false for "Later".
    virtual bool ask(const QString& text, const QString& acceptLabel) = 0;
    virtual void openPage(const QUrl& page) = 0;
};
