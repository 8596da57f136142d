// Feeds arbitrary bytes as "library.json". Property: an index that decodes encodes to bytes that decode
// to the same index, and encoding that again gives the same bytes.
#include "PropertyCheck.h"
#include "library/LibraryIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto index = LibraryIndex::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!index) return 0;
    const QByteArray encoded = index->encode();
    const auto again = LibraryIndex::decode(encoded);
    check(again.has_value(), "an encoded index decodes");
    check(*again == *index, "an index decodes to what it encodes");
    check(again->encode() == encoded, "encoding is stable");
    return 0;
}
