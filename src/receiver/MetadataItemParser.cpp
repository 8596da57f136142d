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
            // Too long to be an item: give up its start tag and look for the next one.
            ++cut.droppedItems;
            buffer_.remove(0, kOpenTag.size());
            searchFrom_ = 0;
            continue;
        }
        const qsizetype length = end + kCloseTag.size();
        cut.items.push_back(buffer_.left(length));
        buffer_.remove(0, length);
        searchFrom_ = 0;
    }
}
