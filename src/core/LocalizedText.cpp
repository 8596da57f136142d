#include "core/LocalizedText.h"

#include "core/Localized.h"

LocalizedText LocalizedText::fromKey(QString key, QVariantList arguments) {
    LocalizedText text;
    text.key_ = std::move(key);
    text.arguments_ = std::move(arguments);
    return text;
}

LocalizedText LocalizedText::plain(QString text) {
    LocalizedText result;
    result.plain_ = std::move(text);
    return result;
}

QString LocalizedText::text() const { return isKeyed() ? localized(key_, arguments_) : plain_; }
