/*
 * Each known kind takes its text from a localization key at call time; message_ is returned only
 * for a value outside the switch.
 */
#include "export/ExportError.h"

#include "core/Localized.h"

QString ExportError::description() const {
    switch (kind_) {
    case Kind::failed: return localized(QStringLiteral("library.sync_error_transcode_failed"));
    case Kind::sessionUnavailable: return localized(QStringLiteral("library.sync_error_transcode_unavailable"));
    case Kind::cancelled: return localized(QStringLiteral("library.sync_cancelled"));
    }
    return message_;
}
