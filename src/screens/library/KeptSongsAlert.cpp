/*
 * Builds the title and text of the alert about songs that stayed in the library because their
 * deletion failed. A single song gets its name in the title and its reason in the text. Several
 * songs get a general title and one name-and-reason line each. Both forms end with the note that
 * the songs stay.
 */
#include "screens/library/KeptSongsAlert.h"

#include "core/Localized.h"

namespace {

// A read-only folder and a missing permission each have their own text. A missing file and any
// other cause fall through to the general text, which carries the failure's description.
QString reason(const Trash::Failure& failure) {
    switch (failure.cause) {
    case Trash::Failure::Cause::readOnlyFolder: return localized(QStringLiteral("library.delete_failed_read_only"));
    case Trash::Failure::Cause::notPermitted: return localized(QStringLiteral("library.delete_failed_not_permitted"));
    case Trash::Failure::Cause::missing:
    case Trash::Failure::Cause::other: break;
    }
    return localized(QStringLiteral("library.delete_failed_other"), failure.description);
}

}  // namespace

KeptSongsAlert KeptSongsAlert::of(const QList<MusicLibrary::KeptSong>& kept) {
    const QString stays = localized(QStringLiteral("library.delete_failed_kept"));
    // Any count other than one takes the list form. An empty list gives a text of only the blank
    // line and the note.
    if (kept.size() == 1) {
        const MusicLibrary::KeptSong& one = kept.first();
        return {localized(QStringLiteral("library.delete_failed_title"), one.song.displayName()),
                reason(one.failure) + QLatin1Char('\n') + stays};
    }
    QStringList lines;
    for (const MusicLibrary::KeptSong& song : kept)
        lines << song.song.displayName() + QStringLiteral(": ") + reason(song.failure);
    return {localized(QStringLiteral("library.delete_failed_title_multiple")),
            lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + stays};
}
