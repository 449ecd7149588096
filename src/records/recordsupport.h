#pragma once

// Small helpers shared by the record families: handing optional fields to QML, and cutting a
// hub's text to a number of user-perceived characters.

#include <QString>
#include <QVariant>

#include <optional>

namespace records {

// The value for a QML property: undefined when absent.
template <typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Present and not the empty string.
inline bool isSet(const std::optional<QString> &text)
{
    return text.has_value() && !text->isEmpty();
}

// The first `count` grapheme clusters of `text` (all of it when it has fewer), so that an emoji,
// a flag or a letter with combining marks is never cut in half.
QString leadingCharacters(const QString &text, int count);

} // namespace records
