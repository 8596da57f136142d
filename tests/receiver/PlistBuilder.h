/*
 * Helpers that build property-list trees with libplist and encode them as binary or XML, the way a
 * sender would. Each helper hands new nodes to their parent container, so only the root is owned
 * by the caller. Passing the root to encode turns it into bytes and frees the whole tree.
 */
#pragma once

#include <QByteArray>

#include <plist/plist.h>

#include <initializer_list>
#include <utility>

// Builds property lists with the property-list library, as a sender would encode them.
namespace plistbuild {

enum class Encoding { binary, xml };

inline plist_t text(const char* value) { return plist_new_string(value); }
inline plist_t integer(long long value) { return plist_new_uint(static_cast<uint64_t>(value)); }
inline plist_t real(double value) { return plist_new_real(value); }
inline plist_t data(const QByteArray& bytes) {
    return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
}

inline plist_t dict(std::initializer_list<std::pair<const char*, plist_t>> entries) {
    plist_t node = plist_new_dict();
    // The dictionary takes ownership of each value, so values must not be freed or reused after
    // this.
    for (const auto& [key, value] : entries) plist_dict_set_item(node, key, value);
    return node;
}

inline plist_t array(std::initializer_list<plist_t> items) {
    plist_t node = plist_new_array();
    for (plist_t item : items) plist_array_append_item(node, item);
    return node;
}

// Encodes `root` and frees it.
inline QByteArray encode(plist_t root, Encoding encoding) {
    char* bytes = nullptr;
    uint32_t length = 0;
    if (encoding == Encoding::binary)
        plist_to_bin(root, &bytes, &length);
    else
        plist_to_xml(root, &bytes, &length);
    // The library's buffer is copied into result before both the buffer and the tree are released.
    QByteArray result(bytes, static_cast<qsizetype>(length));
    std::free(bytes);
    plist_free(root);
    return result;
}

}  // namespace plistbuild
