/*
 * Builds each prompt as a dialog on the stack, runs it with exec() and reads the answer before it
 * goes out of scope. Every widget is parented to the dialog and is deleted with it. The buttons
 * get the object names from the header so tests can find and press them, and their captions are
 * looked up at each call.
 */
#include "screens/library/dialogs/DialogPrompt.h"

#include "core/Localized.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* headline(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

}  // namespace

std::optional<QString> DialogPrompt::text(const QString& title, const QString& message, const QString& defaultValue) {
    // parent_ is a QPointer, so a parent widget destroyed in the meantime gives a null parent and
    // a top-level dialog.
    QDialog dialog(parent_);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(headline(title, &dialog));
    if (!message.isEmpty()) {
        auto* explanation = new QLabel(message, &dialog);
        explanation->setWordWrap(true);
        layout->addWidget(explanation);
    }
    auto* field = new QLineEdit(defaultValue, &dialog);
    field->setObjectName(QLatin1String(fieldName));
    field->setFixedSize(220, 24);
    layout->addWidget(field);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(localized(QStringLiteral("common.ok")), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(localized(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    ok->setObjectName(QLatin1String(acceptName));
    cancel->setObjectName(QLatin1String(rejectName));
    // Return in the field presses OK.
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    field->setFocus();
    // Any close other than OK, including Escape or the window's close button, gives no text.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The dialog is still alive here, so the field can be read.
    return field->text();
}

bool DialogPrompt::confirm(const QString& title, const QString& message, const QString& confirmButton) {
    QMessageBox box(parent_);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(QMessageBox::Warning);
    box.setText(title);
    box.setInformativeText(message);
    QPushButton* accept = box.addButton(confirmButton, QMessageBox::AcceptRole);
    QPushButton* reject = box.addButton(localized(QStringLiteral("common.cancel")), QMessageBox::RejectRole);
    accept->setObjectName(QLatin1String(acceptName));
    reject->setObjectName(QLatin1String(rejectName));
    box.setDefaultButton(accept);
    // Escape counts as Cancel.
    box.setEscapeButton(reject);
    box.exec();
    // Closing the box any other way leaves clickedButton different from accept, so only the
    // confirm button yields true.
    return box.clickedButton() == accept;
}

void DialogPrompt::alert(const QString& title, const QString& message) {
    QMessageBox box(parent_);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(title);
    box.setInformativeText(message);
    QPushButton* ok = box.addButton(localized(QStringLiteral("common.ok")), QMessageBox::AcceptRole);
    ok->setObjectName(QLatin1String(acceptName));
    box.setDefaultButton(ok);
    // The single button also answers Escape.
    box.setEscapeButton(ok);
    box.exec();
}
