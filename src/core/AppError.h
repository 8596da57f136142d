#pragma once

#include "core/LocalizedText.h"

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every component's error: each component derives its own type whose cases carry the details
// and whose description is the text a user or a log line shows.
class AppError : public std::exception {
public:
    virtual QString description() const = 0;
    // The description as a key of the text tables with its arguments where it is one, so a screen that
    // keeps the error shows it in the language of each moment; else the description as it is now.
    virtual LocalizedText localizedDescription() const { return LocalizedText::plain(description()); }

    const char* what() const noexcept override {
        if (what_.isEmpty()) what_ = description().toUtf8();
        return what_.constData();
    }

private:
    mutable QByteArray what_;
};
