// Fuzzes the reading of a kept seek index: any bytes decode whole or not at
// all, what decodes writes back to the same bytes, and an index that takes
// what decoded answers every lookup inside the file it was checked against.
// Inputs of odd length have their checksum made right first (the seeds are
// of even length: they stay as written).
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "frame/ByteOrder.h"
#include "reader/KeyFrameCache.h"
#include "reader/KeyFrameIndex.h"

namespace {

// The file the index is held against: what a decoded index may reach.
constexpr std::int64_t kFileSize = std::int64_t{1} << 40;

void CheckLookups(const KeyFrameIndex& index) {
    for (std::int64_t target = 1; target < (std::int64_t{1} << 42); target = target * 3 + 1) {
        const KeyFrameIndex::Lookup found = index.Find(target);
        if (found.landing != nullptr) {
            FUZZ_CHECK(found.landing->largestElapsed >= target, "a landing reaches the target");
            FUZZ_CHECK(found.landing->position < index.End(), "a landing lies before the end");
        } else {
            FUZZ_CHECK(found.from >= 0 && found.from <= index.End(),
                       "a walk starts within what is known");
            FUZZ_CHECK(found.extends ? found.from == index.End() : found.largest < target,
                       "a walk goes on from the end, or from a key frame below the target");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    // An odd length has the checksum made right, so that the fields behind
    // it are reached; an even one is taken as it is.
    if (size > 8 && size % 2 == 1) {
        StoreLE64(bytes.data() + size - 8, KeyFrameCache::Checksum(bytes.data(), size - 8));
    }
    auto decoded = KeyFrameCache::Decode(bytes);
    if (!decoded) return 0;
    FUZZ_CHECK(KeyFrameCache::Encode(decoded->first, decoded->second) == bytes,
               "what decodes writes back to the same bytes");
    for (const std::size_t limitBytes : {KeyFrameIndex::kDefaultLimitBytes, std::size_t{48}}) {
        KeyFrameIndex index;
        index.SetLimitBytes(limitBytes);
        index.CheckFileSize(kFileSize);
        if (!index.Adopt(decoded->second)) continue;
        FUZZ_CHECK(index.Known() && index.End() <= kFileSize, "an adopted index lies in the file");
        FUZZ_CHECK(index.Count() <= index.LimitEntries(), "an adopted index keeps to its limit");
        CheckLookups(index);
    }
    return 0;
}
