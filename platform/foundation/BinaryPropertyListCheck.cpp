#include "foundation/BinaryPropertyListCheck.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace foundation {

namespace {

// Layout: "bplist00", the objects, the offset table, a 32-byte trailer:
//   6 offset size, 7 reference size, 8 object count, 16 top object,
//   24 offset of the offset table (big-endian, 8 bytes each).
constexpr std::size_t kHeaderLength = 8;
constexpr std::size_t kTrailerLength = 32;
constexpr std::size_t kOffsetSizeAt = 6;
constexpr std::size_t kReferenceSizeAt = 7;
constexpr std::size_t kObjectCountAt = 8;
constexpr std::size_t kTopObjectAt = 16;
constexpr std::size_t kOffsetTableAt = 24;

// Object markers: the high nibble is the type, the low nibble a size or count
// (0xF: the count follows as an integer object).
enum Type : unsigned {
    kSimple = 0x0, // null, false, true, fill
    kInteger = 0x1,
    kReal = 0x2,
    kDate = 0x3,
    kData = 0x4,
    kAsciiString = 0x5,
    kUtf16String = 0x6,
    kUid = 0x8,
    kArray = 0xA,
    kSet = 0xC,
    kDictionary = 0xD,
};
constexpr unsigned kCountFollows = 0xF;

bool validWidth(std::uint64_t width) {
    return width == 1 || width == 2 || width == 4 || width == 8;
}

std::uint64_t readBigEndian(const std::uint8_t* at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value = (value << 8) | at[i];
    return value;
}

// Where a container's references are.
struct References {
    std::size_t at = 0;
    std::uint64_t count = 0;
};

class Walker {
public:
    explicit Walker(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool readTrailer() {
        if (bytes_.size() < kHeaderLength + kTrailerLength) return false;
        const std::uint8_t* trailer = bytes_.data() + bytes_.size() - kTrailerLength;
        offsetSize_ = trailer[kOffsetSizeAt];
        referenceSize_ = trailer[kReferenceSizeAt];
        objectCount_ = readBigEndian(trailer + kObjectCountAt, 8);
        topObject_ = readBigEndian(trailer + kTopObjectAt, 8);
        tableAt_ = readBigEndian(trailer + kOffsetTableAt, 8);
        const std::uint64_t trailerAt = bytes_.size() - kTrailerLength;
        if (!validWidth(offsetSize_) || !validWidth(referenceSize_)) return false;
        if (objectCount_ == 0 || topObject_ >= objectCount_) return false;
        if (tableAt_ < kHeaderLength || tableAt_ > trailerAt) return false;
        if (objectCount_ > (trailerAt - tableAt_) / offsetSize_) return false;
        return true;
    }

    // The object's references when it is a container (count 0 for any other);
    // nothing when it does not lie within the bytes or is not a value we read.
    std::optional<References> readObject(std::uint64_t index) const {
        const std::uint64_t offset = readBigEndian(bytes_.data() + tableAt_ + index * offsetSize_,
                                                   static_cast<std::size_t>(offsetSize_));
        if (offset < kHeaderLength || offset >= tableAt_) return std::nullopt;
        std::size_t at = static_cast<std::size_t>(offset);
        const std::uint8_t marker = bytes_[at++];
        const unsigned type = marker >> 4;
        const unsigned size = marker & 0x0F;
        switch (type) {
        case kSimple:
            if (size == 0x0 || size == 0x8 || size == 0x9 || size == 0xF) return References{};
            return std::nullopt;
        case kInteger:
            if (size > 4) return std::nullopt;
            return fits(at, std::uint64_t{1} << size) ? std::optional(References{}) : std::nullopt;
        case kReal:
            if (size != 2 && size != 3) return std::nullopt;
            return fits(at, std::uint64_t{1} << size) ? std::optional(References{}) : std::nullopt;
        case kDate:
            return size == 3 && fits(at, 8) ? std::optional(References{}) : std::nullopt;
        case kUid:
            return fits(at, size + 1u) ? std::optional(References{}) : std::nullopt;
        default:
            break;
        }
        const auto count = readCount(size, at);
        if (!count) return std::nullopt;
        switch (type) {
        case kData:
            return fits(at, *count) ? std::optional(References{}) : std::nullopt;
        case kAsciiString:
            return fits(at, *count) && asciiText(at, *count) ? std::optional(References{})
                                                             : std::nullopt;
        case kUtf16String:
            return *count <= limit() / 2 && fits(at, *count * 2) && noZeroUnit(at, *count, 2)
                       ? std::optional(References{})
                       : std::nullopt;
        case kArray:
        case kSet:
        case kDictionary: {
            const std::uint64_t references = type == kDictionary ? *count * 2 : *count;
            if (*count > limit() / 2 || references > limit() / referenceSize_ ||
                !fits(at, references * referenceSize_))
                return std::nullopt;
            for (std::uint64_t k = 0; k < references; ++k)
                if (reference(References{at, references}, k) >= objectCount_) return std::nullopt;
            return References{at, references};
        }
        default:
            return std::nullopt;
        }
    }

    std::uint64_t reference(const References& refs, std::uint64_t k) const {
        return readBigEndian(bytes_.data() + refs.at + k * referenceSize_,
                             static_cast<std::size_t>(referenceSize_));
    }

    std::uint64_t objectCount() const { return objectCount_; }
    std::uint64_t topObject() const { return topObject_; }

private:
    // Objects end where the offset table starts.
    std::uint64_t limit() const { return tableAt_; }

    bool fits(std::size_t at, std::uint64_t length) const {
        return at <= tableAt_ && length <= tableAt_ - at;
    }

    // The count of a string, data or container: the marker's low nibble, or an
    // integer object right after the marker.
    std::optional<std::uint64_t> readCount(unsigned size, std::size_t& at) const {
        if (size != kCountFollows) return size;
        if (!fits(at, 1)) return std::nullopt;
        const std::uint8_t marker = bytes_[at++];
        const unsigned width = marker & 0x0F;
        if ((marker >> 4) != kInteger || width > 3) return std::nullopt;
        const std::uint64_t length = std::uint64_t{1} << width;
        if (!fits(at, length)) return std::nullopt;
        const std::uint64_t count = readBigEndian(bytes_.data() + at, length);
        at += static_cast<std::size_t>(length);
        return count;
    }

    // An ASCII string holds 0x01..0x7F only: the library would pass other
    // bytes on as they are and write back a different or unreadable text.
    bool asciiText(std::size_t at, std::uint64_t count) const {
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint8_t b = bytes_[at + k];
            if (b == 0 || b >= 0x80) return false;
        }
        return true;
    }

    bool noZeroUnit(std::size_t at, std::uint64_t count, std::size_t unit) const {
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::uint8_t* first = bytes_.data() + at + k * unit;
            if (readBigEndian(first, unit) == 0) return false;
        }
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t offsetSize_ = 0;
    std::uint64_t referenceSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t topObject_ = 0;
    std::uint64_t tableAt_ = 0;
};

} // namespace

bool binaryPropertyListIsReadable(std::span<const std::uint8_t> bytes, int maxDepth) {
    Walker walker(bytes);
    if (!walker.readTrailer()) return false;

    // Depth-first from the top object, without recursion: each object is read
    // once; its height (containers below it) and its value count, shared
    // objects counted at every reference, are kept for the objects that
    // reference it again.
    enum State : std::uint8_t { kUnseen, kOpen, kDone };
    const auto count = static_cast<std::size_t>(walker.objectCount());
    std::vector<State> state(count, kUnseen);
    std::vector<int> height(count, 0);
    std::vector<std::uint64_t> values(count, 0);
    const std::uint64_t valueLimit = bytes.size();

    struct Frame {
        std::uint64_t object;
        References refs;
        std::uint64_t next;
    };
    std::vector<Frame> stack;
    auto open = [&](std::uint64_t object) {
        const auto refs = walker.readObject(object);
        if (!refs) return false;
        state[object] = kOpen;
        values[object] = 1;
        stack.push_back(Frame{object, *refs, 0});
        return true;
    };
    // Adds a finished child to its parent at `depth` (the child's depth).
    auto add = [&](std::uint64_t parent, std::uint64_t child, std::size_t depth) {
        if (depth + static_cast<std::size_t>(height[child]) > static_cast<std::size_t>(maxDepth))
            return false;
        height[parent] = std::max(height[parent], height[child] + 1);
        values[parent] += values[child];
        return values[parent] <= valueLimit;
    };
    if (!open(walker.topObject())) return false;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.refs.count) {
            const std::uint64_t done = frame.object;
            state[done] = kDone;
            stack.pop_back();
            if (!stack.empty() && !add(stack.back().object, done, stack.size())) return false;
            continue;
        }
        const std::uint64_t child = walker.reference(frame.refs, frame.next++);
        if (state[child] == kOpen) return false; // a container that holds itself
        if (state[child] == kDone) {
            if (!add(frame.object, child, stack.size())) return false;
            continue;
        }
        if (stack.size() > static_cast<std::size_t>(maxDepth)) return false;
        if (!open(child)) return false;
    }
    return true;
}

} // namespace foundation
