/*
 * Decides whether bytes may be passed to the property-list parser. It limits input size, nesting
 * depth, node count and payload bytes, without building a tree. Binary lists are checked from
 * their trailer by walking the object graph from the top object with an explicit stack. Each
 * object's cost is cached, so a shared object is read once but added again for each reference. XML
 * lists are checked from their tags alone, counting container levels and elements.
 */
#include "receiver/metadata/PlistLimits.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace PlistLimits {
namespace {

// ---- Binary property lists ("bplist00"): header, objects, offset table, 32-byte trailer. ----

struct Cost {
    int height = 0;  // 0 for a leaf
    qsizetype nodes = 0;
    qsizetype bytes = 0;

    // Each reference adds the child's whole cost again, so a shared object counts once per
    // reference. min() stops the sum one past the limit, so repeated sharing cannot overflow and
    // still fails withinLimits().
    void add(const Cost& child) {
        height = std::max(height, child.height + 1);
        nodes = std::min(nodes + child.nodes, kMaxNodes + 1);
        bytes = std::min(bytes + child.bytes, kMaxBytes + 1);
    }
    bool withinLimits() const { return height <= kMaxDepth && nodes <= kMaxNodes && bytes <= kMaxBytes; }
};

struct Object {
    quint64 refs = 0;       // references that follow the header (containers only)
    quint64 refsAt = 0;     // where they begin
    qsizetype payload = 0;  // text or data bytes held (leaves only)
};

class BinaryPlist {
public:
    explicit BinaryPlist(QByteArrayView data) : data_(data) {}

    bool allowed() {
        if (!readTrailer()) return false;
        state_.assign(objectCount_, State::unseen);
        costs_.assign(objectCount_, Cost{});
        return walk();
    }

private:
    enum class State : quint8 { unseen, onPath, done };
    // A container on the walk's path: `next` is the next reference to visit. `cost` starts as the
    // container alone (one node, height 0) and grows as children are added.
    struct Frame {
        quint64 index;
        Object object;
        quint64 next = 0;
        Cost cost{0, 1, 0};
    };

    quint64 readUnsigned(quint64 at, int width) const {
        quint64 value = 0;
        // Reads big-endian; callers have already checked that the `width` bytes from `at` lie
        // inside the data.
        for (int i = 0; i < width; ++i) value = value << 8 | static_cast<quint8>(data_[static_cast<qsizetype>(at) + i]);
        return value;
    }

    bool readTrailer() {
        const auto size = static_cast<quint64>(data_.size());
        if (size < 8 + 32 || !data_.startsWith("bplist00")) return false;
        // The trailer is the last 32 bytes. Byte 6 is the offset width and byte 7 the reference
        // width; three 8-byte fields then give the object count, the top object and the position
        // of the offset table.
        const quint64 trailer = size - 32;
        offsetWidth_ = static_cast<quint8>(data_[static_cast<qsizetype>(trailer) + 6]);
        refWidth_ = static_cast<quint8>(data_[static_cast<qsizetype>(trailer) + 7]);
        objectCount_ = readUnsigned(trailer + 8, 8);
        top_ = readUnsigned(trailer + 16, 8);
        tableAt_ = readUnsigned(trailer + 24, 8);
        if (offsetWidth_ < 1 || offsetWidth_ > 8 || refWidth_ < 1 || refWidth_ > 8) return false;
        if (objectCount_ < 1 || objectCount_ > static_cast<quint64>(kMaxNodes) || top_ >= objectCount_) return false;
        // The table must start after the 8-byte header and end before the trailer. Example: in a
        // 100-byte list the trailer starts at 68, so a table at 60 with one-byte offsets holds at
        // most 8 objects.
        if (tableAt_ < 8 || tableAt_ > trailer) return false;
        return objectCount_ * offsetWidth_ <= trailer - tableAt_;
    }

    // The object's extent checked against the object area, its references or payload size noted.
    std::optional<Object> readObject(quint64 index) const {
        const quint64 at = readUnsigned(tableAt_ + index * offsetWidth_, offsetWidth_);
        // An object must start between the header and the table. Since `at` is below tableAt_,
        // body never goes past it, so fits() cannot underflow.
        if (at < 8 || at >= tableAt_) return std::nullopt;
        const quint8 marker = static_cast<quint8>(data_[static_cast<qsizetype>(at)]);
        const int type = marker >> 4, info = marker & 0x0F;
        quint64 body = at + 1;
        auto fits = [&](quint64 bytes) { return bytes <= tableAt_ - body; };

        quint64 count = static_cast<quint64>(info);
        const bool counted = type == 0x4 || type == 0x5 || type == 0x6 || type == 0xA || type == 0xC || type == 0xD;
        // A count nibble of 0x0F means the real count follows as an integer object of 1, 2, 4 or 8
        // bytes. Example: 0x5F followed by 0x11 0x01 0x2C is an ASCII text of 300 bytes.
        if (counted && info == 0x0F) {
            if (!fits(1)) return std::nullopt;
            const quint8 intMarker = static_cast<quint8>(data_[static_cast<qsizetype>(body)]);
            if ((intMarker >> 4) != 0x1 || (intMarker & 0x0F) > 3) return std::nullopt;
            const int width = 1 << (intMarker & 0x0F);
            if (!fits(static_cast<quint64>(width) + 1)) return std::nullopt;
            count = readUnsigned(body + 1, width);
            body += 1 + static_cast<quint64>(width);
        }
        // A count larger than the input itself is refused before it is multiplied below.
        if (count > static_cast<quint64>(data_.size())) return std::nullopt;

        Object object;
        switch (type) {
        case 0x0:  // null, false, true, fill
            return object;
        case 0x1:  // integer of 2^info bytes
            if (info > 4 || !fits(1ull << info)) return std::nullopt;
            return object;
        case 0x2:  // real
            if (info > 3 || !fits(1ull << info)) return std::nullopt;
            return object;
        case 0x3:  // date
            if (!fits(8)) return std::nullopt;
            return object;
        case 0x4:  // data
        case 0x5:  // ASCII text
            if (!fits(count)) return std::nullopt;
            object.payload = static_cast<qsizetype>(count);
            return object;
        case 0x6:  // UTF-16 text: at most three UTF-8 bytes per unit once converted
            if (!fits(count * 2)) return std::nullopt;
            object.payload = static_cast<qsizetype>(count * 3);
            return object;
        case 0x8:  // uid of info + 1 bytes
            if (!fits(static_cast<quint64>(info) + 1)) return std::nullopt;
            return object;
        case 0xA:  // array
        case 0xC:  // set
        case 0xD:  // dictionary: keys, then values
            // A dictionary holds `count` key references followed by as many value references, and
            // all of them are walked as children.
            object.refs = type == 0xD ? count * 2 : count;
            object.refsAt = body;
            if (!fits(object.refs * refWidth_)) return std::nullopt;
            return object;
        default: return std::nullopt;
        }
    }

    // Post-order walk with an explicit stack; each object's cost is computed once and reused for every
    // further reference, so shared objects cost nothing to check and cycles are found.
    bool walk() {
        std::vector<Frame> path;
        Cost unused;
        auto enter = [&](quint64 index, Cost& parentCost) {
            // An index already on the current path means a cycle, and an index past the object
            // count means a broken reference; either one refuses the list.
            if (index >= objectCount_ || state_[index] == State::onPath) return false;
            // For an object already walked, only its cached cost is added, so a shared subtree is
            // read once however often it is referenced.
            if (state_[index] == State::done) {
                parentCost.add(costs_[index]);
                return parentCost.withinLimits();
            }
            const auto object = readObject(index);
            if (!object) return false;
            if (object->refs == 0) {
                costs_[index] = Cost{0, 1, object->payload};
                state_[index] = State::done;
                parentCost.add(costs_[index]);
                return parentCost.withinLimits();
            }
            // Refuses before pushing a container deeper than kMaxDepth levels, which also bounds
            // the stack.
            if (static_cast<int>(path.size()) >= kMaxDepth) return false;
            state_[index] = State::onPath;
            // parentCost is used only on the paths that do not push, because push_back may move
            // the vector and leave that reference dangling; the loop below also continues without
            // touching `frame` after enter().
            path.push_back(Frame{index, *object});
            return true;
        };

        if (!enter(top_, unused)) return false;
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.next < frame.object.refs) {
                const quint64 child = readUnsigned(frame.object.refsAt + frame.next * refWidth_, refWidth_);
                ++frame.next;
                if (!enter(child, frame.cost)) return false;
                continue;
            }
            const quint64 index = frame.index;
            costs_[index] = frame.cost;
            state_[index] = State::done;
            path.pop_back();
            // The top container has no parent to add to; its total is checked after the loop.
            if (path.empty()) break;
            Cost& parentCost = path.back().cost;
            parentCost.add(costs_[index]);
            if (!parentCost.withinLimits()) return false;
        }
        return costs_[top_].withinLimits();
    }

    QByteArrayView data_;
    int offsetWidth_ = 0;
    int refWidth_ = 0;
    quint64 objectCount_ = 0;
    quint64 top_ = 0;
    quint64 tableAt_ = 0;
    std::vector<State> state_;
    std::vector<Cost> costs_;
};

// ---- XML property lists: nesting and the number of elements, from the tags alone. ----

bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

// Index just past the tag's closing '>', skipping quoted attribute values; -1 when there is none.
qsizetype tagEnd(QByteArrayView data, qsizetype from) {
    char quote = 0;
    for (qsizetype i = from; i < data.size(); ++i) {
        const char c = data[i];
        // A '>' inside a quoted attribute value does not end the tag.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return -1;
}

qsizetype skipPast(QByteArrayView data, qsizetype from, QByteArrayView terminator) {
    const qsizetype at = data.indexOf(terminator, from);
    return at < 0 ? -1 : at + terminator.size();
}

// Counts every <dict> and <array> start tag outside comments, character data and declarations as a
// level, and only a matching end tag closes one, so the count is never below the parser's nesting.
bool xmlAllowed(QByteArrayView data) {
    std::vector<bool> open;  // true for dict, false for array
    qsizetype elements = 0;
    qsizetype i = 0;
    while ((i = data.indexOf('<', i)) >= 0) {
        const QByteArrayView rest = data.sliced(i);
        // Comments, character data and processing instructions are skipped to their terminators,
        // so tags written inside them are not counted.
        if (rest.startsWith("<!--")) {
            i = skipPast(data, i + 4, "-->");
        } else if (rest.startsWith("<![CDATA[")) {
            i = skipPast(data, i + 9, "]]>");
        } else if (rest.startsWith("<?")) {
            i = skipPast(data, i + 2, "?>");
        } else if (rest.startsWith("<!")) {
            // Other declarations end at their first unquoted '>'.
            i = tagEnd(data, i + 2);
        } else {
            const bool closing = rest.startsWith("</");
            const qsizetype nameAt = i + (closing ? 2 : 1);
            qsizetype nameEnd = nameAt;
            while (nameEnd < data.size() && !isNameEnd(data[nameEnd])) ++nameEnd;
            const QByteArrayView name = data.sliced(nameAt, nameEnd - nameAt);
            const qsizetype end = tagEnd(data, nameEnd);
            if (end < 0) return false;
            const bool container = name == "dict" || name == "array";
            if (closing) {
                if (container) {
                    // A container end tag must close the innermost open container of the same
                    // kind: "<array><dict></array>" is refused. Other end tags are not checked.
                    if (open.empty() || open.back() != (name == "dict")) return false;
                    open.pop_back();
                }
            } else if (name != "plist") {
                if (++elements > kMaxNodes) return false;
                // end points past '>', so end - 2 is the character before it; "<dict/>" therefore
                // opens no level.
                const bool selfClosing = data[end - 2] == '/';
                if (container && !selfClosing) {
                    open.push_back(name == "dict");
                    if (static_cast<int>(open.size()) > kMaxDepth) return false;
                }
            }
            i = end;
        }
        // An unterminated comment, section or declaration leaves i at -1 and refuses the data.
        if (i < 0) return false;
    }
    return true;
}

}  // namespace

bool allows(QByteArrayView data) {
    // The size cap is checked first; then the magic selects the binary check, and anything else is
    // treated as XML.
    if (data.size() > kMaxInputBytes) return false;
    if (data.startsWith("bplist00")) return BinaryPlist(data).allowed();
    return xmlAllowed(data);
}

}  // namespace PlistLimits
