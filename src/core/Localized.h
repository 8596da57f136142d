#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <type_traits>

// The app-wide text lookup in the current UI language. A key with no entry shows the key itself.
QString localized(const QString& key);

// With arguments the text is a printf-style format: "%@" takes a text, "%d" an integer, "%n$@" and
// "%n$d" pick argument n, "%%" is a percent sign. Formatting is one pass: an argument's own text is
// never formatted again.
QString localized(const QString& key, const QVariantList& arguments);

namespace localized_detail {
template <typename T>
QVariant argument(const T& value) {
    if constexpr (std::is_convertible_v<const T&, QString>)
        return QVariant(QString(value));
    else
        return QVariant::fromValue(value);
}
}  // namespace localized_detail

template <typename First, typename... Rest>
QString localized(const QString& key, const First& first, const Rest&... rest) {
    return localized(key, QVariantList{localized_detail::argument(first), localized_detail::argument(rest)...});
}

// The formatting step alone, for texts that are already looked up.
QString formatText(const QString& format, const QVariantList& arguments);
