/*
 * Shows the updater's texts in modal message boxes titled with the localized update title; each
 * call blocks in exec() until the user closes the box.
 */
#include "app/update/MessageBoxUpdateDialogs.h"

#include "core/Localized.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

void MessageBoxUpdateDialogs::inform(const QString& text) {
    QMessageBox box(QMessageBox::Information, localized(QStringLiteral("update.title")), text);
    QPushButton* ok = box.addButton(localized(QStringLiteral("common.ok")), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // OK is both the default and the escape button, so Enter, Escape and closing the window all
    // dismiss the box the same way.
    box.setEscapeButton(ok);
    box.exec();
}

bool MessageBoxUpdateDialogs::ask(const QString& text, const QString& acceptLabel) {
    QMessageBox box(QMessageBox::Question, localized(QStringLiteral("update.title")), text);
    QPushButton* accept = box.addButton(acceptLabel, QMessageBox::AcceptRole);
    QPushButton* later = box.addButton(localized(QStringLiteral("update.later")), QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    // Escape or closing the window counts as Later, so ask returns true only when the accept
    // button itself was clicked.
    box.setEscapeButton(later);
    box.exec();
    return box.clickedButton() == accept;
}

void MessageBoxUpdateDialogs::openPage(const QUrl& page) { QDesktopServices::openUrl(page); }
