/*
 * Wraps each failure in a QVariant, keeping run order.
 */
#include "export/ExportSummary.h"

QVariantList ExportSummary::failureValues() const {
    QVariantList values;
    values.reserve(failures.size());
    for (const ExportFailure& failure : failures) values << QVariant::fromValue(failure);
    return values;
}
