#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <utility>

// A text kept for showing later: a key of the text tables with its arguments, looked up each time it is
// shown so it follows a change of the UI language; or a text from outside the tables, shown as it is.
// An argument may itself be a LocalizedText (a cause inside a message): it is looked up with it.
class LocalizedText {
public:
    LocalizedText() = default;
    // Both are inline so that code which only carries texts (the file parsers' errors) needs no lookup.
    static LocalizedText fromKey(QString key, QVariantList arguments = {}) {
        LocalizedText text;
        text.key_ = std::move(key);
        text.arguments_ = std::move(arguments);
        return text;
    }
    static LocalizedText plain(QString text) {
        LocalizedText result;
        result.plain_ = std::move(text);
        return result;
    }

    // The text in the language of this moment.
    QString text() const;
    // Empty for a plain text.
    const QString& key() const { return key_; }
    const QVariantList& arguments() const { return arguments_; }
    bool isKeyed() const { return !key_.isEmpty(); }

    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;

private:
    QString key_;
    QVariantList arguments_;
    QString plain_;
};

Q_DECLARE_METATYPE(LocalizedText)
