/*
 * Maps the symbol names the views use to freedesktop icon names, which QIcon::fromTheme then
 * resolves. The pairs live in one function-local static, so they are built on the first call to
 * table and shared by every later call. iconName scans them in order and falls back to a fixed
 * name for anything unlisted. Several symbols share one icon: the play-like symbols all map to the
 * playback-start icon, and circle and square both map to the unchecked checkbox.
 */
#include "ui/SystemSymbols.h"

namespace SystemSymbols {

const std::vector<std::pair<QString, QString>>& table() {
    // A function-local static is initialised once, and C++ makes that first initialisation
    // thread-safe. The returned reference stays valid for the rest of the program, so callers may
    // keep it.
    static const std::vector<std::pair<QString, QString>> symbols = {
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("media-skip-backward-symbolic")},
        {QStringLiteral("backward.fill"), QStringLiteral("media-skip-backward-symbolic")},
        {QStringLiteral("captions.bubble"), QStringLiteral("media-view-subtitles-symbolic")},
        {QStringLiteral("captions.bubble.fill"), QStringLiteral("media-view-subtitles-symbolic")},
        // A chosen and an unchosen song of a list where several can be chosen: a check box, not a radio dot.
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkbox-checked-symbolic")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("checkbox-checked-symbolic")},
        {QStringLiteral("circle"), QStringLiteral("checkbox-symbolic")},
        {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("network-wireless-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("media-skip-forward-symbolic")},
        {QStringLiteral("forward.fill"), QStringLiteral("media-skip-forward-symbolic")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        {QStringLiteral("music.note"), QStringLiteral("audio-x-generic-symbolic")},
        {QStringLiteral("music.note.list"), QStringLiteral("folder-music-symbolic")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("media-playback-pause-symbolic")},
        {QStringLiteral("person"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("playpause.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("plus.circle"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("repeat"), QStringLiteral("media-playlist-repeat-symbolic")},
        {QStringLiteral("repeat.1"), QStringLiteral("media-playlist-repeat-song-symbolic")},
        {QStringLiteral("shuffle"), QStringLiteral("media-playlist-shuffle-symbolic")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("audio-volume-muted-symbolic")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-medium-symbolic")},
        {QStringLiteral("square"), QStringLiteral("checkbox-symbolic")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("send-to-symbolic")},
        {QStringLiteral("square.stack"), QStringLiteral("media-optical-symbolic")},
        {QStringLiteral("text.alignleft"), QStringLiteral("format-justify-left-symbolic")},
        {QStringLiteral("text.quote"), QStringLiteral("format-justify-left-symbolic")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("document-save-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("edit-clear-symbolic")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("dialog-error-symbolic")},
    };
    // Lookup does not depend on the alphabetical order of the rows. If a name appeared twice,
    // iconName would return only the icon of its first row.
    return symbols;
}

// Linear, exact and case-sensitive comparison of the view against each stored name. For example,
// "xmark" gives "window-close-symbolic", while "xmark.circle", which is not a row, falls through
// to the fallback.
QString iconName(QStringView symbol) {
    for (const auto& [name, icon] : table())
        if (name == symbol) return icon;
    // The fallback is still an icon name, so SymbolIcon::render gets a null icon only if the theme
    // and its fallback theme both lack this name too.
    return QStringLiteral("image-missing");
}

}  // namespace SystemSymbols
