#pragma once

#include "core/AppError.h"

#include <QString>

// Why an update check or install did not go through; the description is the user's text.
class UpdateError : public AppError {
public:
    enum class Kind {
        fetchFailed,          // the feed or archive could not be downloaded
        badFeedSignature,     // the feed is not signed by the install's key
        invalidFeed,          // signed, but not a feed we can read
        badArchiveSignature,  // the archive is not what the feed signed
        archiveLength,        // the archive is shorter or longer than the feed says
        unpackFailed,         // the archive could not be unpacked into a whole install tree
        installFailed,        // the new tree could not be swapped in
    };

    static UpdateError fetchFailed(const QString& detail);
    static UpdateError badFeedSignature();
    static UpdateError invalidFeed(const QString& detail);
    static UpdateError badArchiveSignature();
    static UpdateError archiveLength(qint64 received, qint64 expected);
    static UpdateError unpackFailed(const QString& detail);
    static UpdateError installFailed(const QString& detail);

    Kind kind() const { return kind_; }
    const QString& detail() const { return detail_; }
    qint64 received() const { return received_; }  // archiveLength
    qint64 expected() const { return expected_; }  // archiveLength

    QString description() const override;

private:
    UpdateError(Kind kind, QString detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    QString detail_;
    qint64 received_ = 0;
    qint64 expected_ = 0;
};
