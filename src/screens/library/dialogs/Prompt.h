#pragma once

#include <QString>

#include <optional>

// Modal questions that return once the user has answered: the caller waits for the answer as for a
// function result. The callers pass finished texts; the buttons the prompt adds itself are looked up in
// the language of the moment of the call.
class Prompt {
public:
    virtual ~Prompt() = default;

    // The field's text, not trimmed and possibly empty, when OK was pressed; none otherwise.
    virtual std::optional<QString> text(const QString& title, const QString& message, const QString& defaultValue) = 0;
    // True only when the confirm button was pressed.
    virtual bool confirm(const QString& title, const QString& message, const QString& confirmButton) = 0;
    virtual void alert(const QString& title, const QString& message) = 0;
};
