#include "receiver/MetadataItemParser.h"

#include <algorithm>

namespace {
constexpr QByteArrayView kOpenTag("<item>");
constexpr QByteArrayView kCloseTag("</item>");
}  // namespace

MetadataItemParser::Cut MetadataItemParser::feed(QByteArrayView chunk) {
    Cut cut;
    buffer_.append(chunk.data(), chunk.size());
    for (;;) {
        const qsizetype start = QByteArrayView(buffer_).indexOf(kOpenTag);
        if (start < 0) {
            // Only the beginning of a start tag can matter later.
            buffer_.remove(0, std::max<qsizetype>(0, buffer_.size() - (kOpenTag.size() - 1)));
            searchFrom_ = 0;
            return cut;
        }
        if (start > 0) {
            buffer_.remove(0, start);
            searchFrom_ = 0;
        }
        const qsizetype end = QByteArrayView(buffer_).indexOf(kCloseTag, std::max(searchFrom_, kOpenTag.size()));
        if (end < 0) {
            if (buffer_.size() <= kMaxItemBytes) {
                searchFrom_ = std::max(kOpenTag.size(), buffer_.size() - (kCloseTag.size() - 1));
                return cut;
            }
            dropOverlongItems(cut);
            return cut;
        }
        const qsizetype length = end + kCloseTag.size();
        cut.items.push_back(buffer_.left(length));
        buffer_.remove(0, length);
        searchFrom_ = 0;
    }
}

// No "</item>" is buffered, so every item that starts more than kMaxItemBytes before the end is too
// long: all of them go at once, keeping the work per byte fed constant.
void MetadataItemParser::dropOverlongItems(Cut& cut) {
    const qsizetype keepFrom = buffer_.size() - kMaxItemBytes;
    qsizetype next = 0;
    do {
        ++cut.droppedItems;
        next = QByteArrayView(buffer_).indexOf(kOpenTag, next + kOpenTag.size());
    } while (next >= 0 && next < keepFrom);
    // Without a further start tag only the beginning of one can matter later.
    buffer_.remove(0, next >= 0 ? next : buffer_.size() - (kOpenTag.size() - 1));
    searchFrom_ = next >= 0 ? std::max(kOpenTag.size(), buffer_.size() - (kCloseTag.size() - 1)) : 0;
}
