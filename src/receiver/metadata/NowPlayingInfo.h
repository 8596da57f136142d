#pragma once

#include "library/TrackInfo.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// One now-playing report of the sender: the property list that arrives in "copl" metadata items.
// Every key is searched at any depth, so lists of different shapes give the same record.
struct NowPlayingInfo {
    std::optional<QString> id;  // the sender's content item identifier
    QString title;              // empty when absent
    QString artist;
    QString album;
    std::optional<double> duration;  // seconds
    std::optional<double> elapsed;   // playing position in seconds when the report was made
    std::optional<QString> artworkID;
    std::optional<QByteArray> artwork;  // the picture's bytes as the sender sent them
    // From our receiver program, where it ties the audio pipe to the sender's clock: the frame of the
    // audio pipe (counted from the reader's connection) where the track begins, and the frame where
    // `elapsed` holds. Both or neither.
    std::optional<qint64> trackFrame;
    std::optional<qint64> positionFrame;

    struct Names {
        QString artist;
        QString title;
        friend bool operator==(const Names&, const Names&) = default;
    };

    // A binary or XML property list to a report. None for bytes that are not a property list (logged as
    // a warning), for a list of another command and for one with neither identifier nor title.
    // Untrusted input: a list that is too deep or too large counts as not a property list.
    static std::optional<NowPlayingInfo> parse(QByteArrayView data);

    // parse() without its log line; `unreadable` tells whether the bytes were no acceptable list.
    static std::optional<NowPlayingInfo> read(QByteArrayView data, bool& unreadable);

    // Cleans what some senders put into these fields: "title — singer" in the artist field, or a credits
    // line in the title while the artist is known.
    static Names extractName(const std::optional<QString>& artist, const std::optional<QString>& title);

    // Copies the non-empty texts (after extractName) and the present values into `track`.
    void merge(TrackInfo& track) const;

    friend bool operator==(const NowPlayingInfo&, const NowPlayingInfo&) = default;
};
