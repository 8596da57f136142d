#pragma once

#include <QByteArrayView>

// A property list from a sender is untrusted. The property-list library recurses while it parses and
// frees a tree, and copies an object once for every reference to it, so a list is checked before it
// is handed over: nesting, the number of values and the bytes they hold once every reference is
// expanded must stay within these limits. Now-playing lists are a few levels deep and small.
namespace PlistLimits {

constexpr int kMaxDepth = 64;                      // containers inside containers
constexpr qsizetype kMaxNodes = 100'000;           // values, keys included
constexpr qsizetype kMaxBytes = 32 * 1024 * 1024;  // text and data bytes of all values
constexpr qsizetype kMaxInputBytes = 16 * 1024 * 1024;

// True when `data` is a binary ("bplist00") or XML property list within the limits, judged from its
// structure alone. A binary list must also be well formed; an XML list is left to the parser for that.
bool allows(QByteArrayView data);

}  // namespace PlistLimits
