/*
 * Renders a LocalizedText: a plain text as stored, or a keyed one through localized() after each
 * nested LocalizedText argument is replaced by its own current text, recursively.
 */
#include "core/LocalizedText.h"

#include "core/Localized.h"

QString LocalizedText::text() const {
    if (!isKeyed()) return plain_;
    QVariantList arguments = arguments_;
    for (QVariant& argument : arguments)
        if (argument.metaType() == QMetaType::fromType<LocalizedText>())
            argument = argument.value<LocalizedText>().text();
    return localized(key_, arguments);
}
