/*
 * Maps a failure's cause to its localized text key. The unreadable cause, or any value outside the
 * switch, falls through to the unreadable text.
 */
#include "playback/engine/AudioFilePlayer.h"

LocalizedText PlaybackFailure::causeText() const {
    switch (cause) {
    case Cause::damaged: return LocalizedText::fromKey(QStringLiteral("error.cause.damaged"));
    case Cause::unsupported: return LocalizedText::fromKey(QStringLiteral("error.cause.unsupported"));
    case Cause::noAccess: return LocalizedText::fromKey(QStringLiteral("error.cause.no_access"));
    case Cause::unreadable: break;
    }
    return LocalizedText::fromKey(QStringLiteral("error.cause.unreadable"));
}
