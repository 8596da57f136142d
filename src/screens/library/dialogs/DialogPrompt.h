#pragma once

#include "screens/library/dialogs/Prompt.h"

#include <QPointer>
#include <QWidget>

// The prompts as application-modal dialogs run in their own event loop (needs a QApplication).
class DialogPrompt : public Prompt {
public:
    // Dialogs are centred over `parent` when given.
    explicit DialogPrompt(QWidget* parent = nullptr) : parent_(parent) {}

    std::optional<QString> text(const QString& title, const QString& message, const QString& defaultValue) override;
    bool confirm(const QString& title, const QString& message, const QString& confirmButton) override;
    void alert(const QString& title, const QString& message) override;

    // Object names of the parts tests and screen scripts look for.
    static constexpr const char* fieldName = "promptField";
    static constexpr const char* acceptName = "promptAccept";
    static constexpr const char* rejectName = "promptReject";

private:
    QPointer<QWidget> parent_;
};
