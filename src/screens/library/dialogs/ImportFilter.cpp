/*
 * Turns the library's audio extensions into the file dialog's patterns and its one translated
 * filter entry.
 */
#include "screens/library/dialogs/ImportFilter.h"

#include "core/Localized.h"
#include "library/Song.h"

namespace ImportFilter {

QStringList patterns() {
    QStringList extensions = Song::audioExtensions().values();
    // Sorted so the pattern order does not depend on the order the extensions come in.
    extensions.sort();
    QStringList result;
    for (const QString& extension : extensions) result << QStringLiteral("*.") + extension;
    return result;
}

QStringList nameFilters() {
    return {localized(QStringLiteral("library.import_filter")) + QStringLiteral(" (") +
            patterns().join(QLatin1Char(' ')) + QLatin1Char(')')};
}

}  // namespace ImportFilter
