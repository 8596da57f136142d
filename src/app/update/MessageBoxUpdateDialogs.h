#pragma once

#include "app/update/UpdateDialogs.h"

// The updater's dialogs as standard modal message boxes.
class MessageBoxUpdateDialogs final : public UpdateDialogs {
public:
    void inform(const QString& text) override;
    bool ask(const QString& text, const QString& acceptLabel) override;
    void openPage(const QUrl& page) override;
};
