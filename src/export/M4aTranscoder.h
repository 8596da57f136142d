#pragma once

#include "export/ExportMetadata.h"

#include <QList>
#include <QString>

class Cancellation;

// FLAC (or any audio FFmpeg reads) to AAC in an M4A file, with FFmpeg's own AAC encoder.
namespace M4aTranscoder {

inline constexpr int bitRate = 256000;

// Converts `source` to `target` at the source's sample rate and channels, and gives the file the
// metadata items. Any file at `target` is replaced. The file is written as "<target>.part" and renamed
// once whole, so `target` is never a partial file; a failure or a cancel removes the partial file.
// A cancel is noticed within one packet. Runs on the calling thread; throws ExportError.
void transcode(const QString& source, const QString& target, const QList<MetadataItem>& metadata,
               const Cancellation& cancellation);

}  // namespace M4aTranscoder
