#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

// Cuts the metadata pipe's byte stream into items, each from "<item>" up to and including the first
// "</item>" after it; bytes between items are dropped. Incremental: feed chunks as they arrive.
//
// The stream is untrusted, so memory stays bounded: bytes outside an item are not kept (beyond a start
// tag split over two chunks), and an item that grows beyond kMaxItemBytes without its end is dropped.
class MetadataItemParser {
public:
    // Room for the largest cover picture a sender sends, base64-encoded.
    static constexpr qsizetype kMaxItemBytes = 16 * 1024 * 1024;

    struct Cut {
        std::vector<QByteArray> items;  // complete items, in stream order
        int droppedItems = 0;           // items dropped for their size
    };

    Cut feed(QByteArrayView chunk);

    qsizetype bufferedBytes() const { return buffer_.size(); }

private:
    void dropOverlongItems(Cut& cut);

    QByteArray buffer_;
    qsizetype searchFrom_ = 0;  // where the search for the end tag resumes in an unfinished item
};
