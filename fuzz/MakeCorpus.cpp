// Writes the seed inputs of the fuzz targets into <dir>/fuzz_stream and
// <dir>/fuzz_player: a valid chunked and a valid indexed recording, and
// broken ones that stop the reader at each of its checks. An input's first
// byte picks the format (odd: ".kt7", even: ".qrd"), the rest is the file.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "DamagedCopy.h"
#include "RecordingWriter.h"
#include "reader/KeyFrameCache.h"

namespace {

using fixtures::Bytes;
using fixtures::FrameRecord;
using fixtures::Section;

// WriteRecording looks only at the lowest bit of this byte, so 0 gives "input.qrd" and 1 gives
// "input.kt7".
constexpr std::uint8_t kChunked = 0;
constexpr std::uint8_t kIndexed = 1;
// 2012-03-04 05:06:07 UTC.
constexpr std::int32_t kStart = 1330837567;

// file holds the recording alone; WriteSeed puts the format byte in front of it.
struct Seed {
    std::string name;
    std::uint8_t format;
    Bytes file;
};

// Twelve seconds, two frames a second, a key frame every two seconds, small
// payloads; three sections with a gap before the third.
std::vector<FrameRecord> Frames() {
    std::vector<FrameRecord> frames;
    for (int i = 0; i < 24; ++i) {
        FrameRecord frame;
        frame.videoParam1 = 352;
        frame.videoParam2 = 288;
        frame.videoParam3 = 2;
        // Two frames share each second, and from frame 16 on four more seconds are added: frame 15
        // lies at kStart + 7, frame 16 at kStart + 12 and frame 23 at kStart + 15. These are the
        // bounds that Sections() gives, so the two must change together.
        frame.timeSec = kStart + i / 2 + (i >= 16 ? 4 : 0);
        frame.timeMs = static_cast<std::uint16_t>(i % 2 * 500);
        frame.keyFrame = i % 4 == 0 ? 1 : 0;
        // Both sizes are above the 50 bytes of video at which the video scan stops, so no frame
        // here is passed over for being small.
        frame.video = fixtures::Payload(i % 4 == 0 ? 120 : 60, static_cast<std::uint8_t>(i));
        frame.audio = fixtures::Payload(16, static_cast<std::uint8_t>(i ^ 0x5a));
        frames.push_back(frame);
    }
    return frames;
}

// Matches Frames() with both ends included: frames 0 to 7, 8 to 15 and 16 to 23, with nothing
// between kStart + 7 and kStart + 12.
std::vector<Section> Sections() {
    return {{kStart, kStart + 3, 0, 0},
            {kStart + 4, kStart + 7, 0, 0},
            {kStart + 12, kStart + 15, 0, 0}};
}

// The base that most chunked seeds copy and then change in one respect, so an edit here reaches
// those seeds as well.
fixtures::ChunkedRecording ValidChunked() {
    fixtures::ChunkedRecording r;
    r.video = fixtures::VideoInfo{2, 1};
    r.audio = fixtures::AudioInfo{1, 8000, 16, 1, 0};
    r.sections = Sections();
    r.frames = Frames();
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return r;
}

fixtures::IndexedRecording ValidIndexed() {
    fixtures::IndexedRecording r;
    // Not 0, because FuzzStream accepts video info only together with a nonzero encoder type.
    r.encoderType = 1;
    r.sections = Sections();
    r.frames = Frames();
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return r;
}

// Odd, short and oversized records: empty, 10 and 16 bytes of video, a key
// frame of 49 bytes that the seek passes over, key-frame values other than
// 1, then a length field far beyond the file.
std::vector<FrameRecord> OddFrames() {
    std::vector<FrameRecord> frames(8);
    frames[1].video = fixtures::Payload(10);
    frames[2].video = fixtures::Payload(16);
    frames[3].video = fixtures::Payload(49);
    frames[3].keyFrame = 1;
    frames[4].video = fixtures::Payload(80);
    frames[4].keyFrame = 2;
    frames[5].video = fixtures::Payload(80);
    frames[5].keyFrame = 255;
    // Just reaches the 50 bytes, with key-frame value 1, which is what CheckSeek demands of a
    // landing. Frames 3 to 5 each miss one of the two conditions.
    frames[6].video = fixtures::Payload(50);
    frames[6].keyFrame = 1;
    // With the 24 header bytes this is far above kMaxRecord (0x200000), so the record can never
    // count as sound. It stands last, so that the seven before it are still reached.
    frames[7].videoLengthField = 0xFFFFFFF0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // One second apart, up to kStart + 7, which stays inside the single section ending at
        // kStart + 9 that the callers set.
        frames[i].timeSec = kStart + static_cast<std::int32_t>(i);
    }
    return frames;
}

// Builds a file of the given chunks and an empty frame list. The chunks come as a vector of pairs
// because their order and repeats matter: one seed has SUBS before F_IF, another has SUBS twice.
Bytes Chunks(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes out;
    fixtures::AppendContainer(out, "IQRD", 0, "QRD1");
    for (const auto& [tag, body] : chunks) fixtures::AppendChunk(out, tag, body);
    fixtures::AppendContainer(out, "LIST", 0, "MOVE");
    return out;
}

std::vector<Seed> ChunkedSeeds() {
    std::vector<Seed> seeds;
    const Bytes valid = fixtures::BuildChunked(ValidChunked());
    seeds.push_back({"chunked-valid", kChunked, valid});
    // The last frame's record takes 24 + 60 + 16 = 100 bytes. With it at the end of the file,
    // cutting 30 leaves its header whole and its payload short.
    seeds.push_back(
        {"chunked-cut-in-frame", kChunked, fixtures::Truncated(valid, valid.size() - 30)});

    Bytes bare;
    fixtures::AppendContainer(bare, "IQRD", 0, "MOVE");
    fixtures::AppendFrame(bare, Frames()[0]);
    seeds.push_back({"chunked-bare-move", kChunked, bare});

    fixtures::ChunkedRecording odd = ValidChunked();
    odd.sections = {{kStart, kStart + 9, 0, 0}};
    odd.frames = OddFrames();
    seeds.push_back({"chunked-odd-frames", kChunked, fixtures::BuildChunked(odd)});

    fixtures::ChunkedRecording noFileInfo = ValidChunked();
    noFileInfo.withFileInfo = false;
    noFileInfo.sections = {};
    seeds.push_back({"chunked-no-file-info", kChunked, fixtures::BuildChunked(noFileInfo)});

    fixtures::ChunkedRecording fewSubs = ValidChunked();
    // Announces five sections while only the three of Sections() are there.
    fewSubs.sectionCount = 5;
    seeds.push_back({"chunked-fewer-subs", kChunked, fixtures::BuildChunked(fewSubs)});

    const Bytes section = fixtures::SectionBody({kStart, kStart + 1, 60, 0});
    // The end time is text that does not parse as a time, and the count of 1 is exceeded by the
    // seed below that holds two SUBS chunks.
    const Bytes fileInfo = fixtures::FileInfoBody(fixtures::TimeText(2012, 3, 4, 5, 6, 7),
                                                  fixtures::TimeTextOf("not a time"), 1);
    seeds.push_back(
        {"chunked-subs-first", kChunked, Chunks({{"SUBS", section}, {"F_IF", fileInfo}})});
    seeds.push_back({"chunked-extra-subs", kChunked,
                     Chunks({{"F_IF", fileInfo}, {"SUBS", section}, {"SUBS", section}})});
    // The largest 32-bit count, which reads as -1 when taken as signed.
    seeds.push_back({"chunked-huge-count", kChunked,
                     Chunks({{"F_IF", fixtures::FileInfoBody({}, {}, 0xFFFFFFFF)}})});
    // 1000 sections cannot follow in a file of 100 bytes.
    seeds.push_back({"chunked-count-beyond-file", kChunked,
                     Chunks({{"F_IF", fixtures::FileInfoBody({}, {}, 1000)}})});

    Bytes negative;
    fixtures::AppendContainer(negative, "IQRD", 0, "QRD1");
    // Only the chunk header is written, with no body. The size is 2147483648 unsigned but
    // -2147483648 as a signed 32-bit value, which would move a reader backwards.
    fixtures::AppendChunkHeader(negative, "JUNK", 0x80000000);
    fixtures::AppendContainer(negative, "LIST", 0, "MOVE");
    seeds.push_back({"chunked-negative-size", kChunked, negative});

    Bytes padded;
    fixtures::AppendContainer(padded, "IQRD", 0, "QRD1");
    // A body of one byte, since an odd length is where RIFF files add padding. A reader that goes
    // on straight after the body finds the next tag one byte late.
    fixtures::AppendChunk(padded, "JUNK", Bytes().U8(7));
    padded.U8(0);  // a padding byte the format does not have
    fixtures::AppendChunk(padded, "V_IF", fixtures::VideoInfoBody(0, 0));
    fixtures::AppendContainer(padded, "LIST", 0, "MOVE");
    seeds.push_back({"chunked-padding-byte", kChunked, padded});

    // Damage that reading crosses: an overwritten header, a block of zeros.
    fixtures::Layout layout;
    // Built again just to learn where the frames lie; the offsets fit valid because both calls are
    // given the same recording.
    fixtures::BuildChunked(ValidChunked(), &layout);
    seeds.push_back({"chunked-header-overwritten", kChunked,
                     fixtures::Overwritten(valid, layout.frameOffsets[5], 24)});
    // Starts 30 bytes into frame 5, behind its header, and ends 30 bytes into frame 9. With
    // records end to end that is 100 + 100 + 100 + 160 = 460 bytes. The headers of frames 6 to 9
    // become zeros, so frame 10 is the next one with a whole header.
    seeds.push_back({"chunked-zero-block", kChunked,
                     fixtures::Zeroed(valid, layout.frameOffsets[5] + 30,
                                      layout.frameOffsets[9] - layout.frameOffsets[5])});
    return seeds;
}

std::vector<Seed> IndexedSeeds() {
    std::vector<Seed> seeds;
    const Bytes valid = fixtures::BuildIndexed(ValidIndexed());
    seeds.push_back({"indexed-valid", kIndexed, valid});
    // Three sections need 57 + 14 * 3 = 99 bytes, so 90 ends inside the third entry. The 70 below
    // is one short of the 71 that a single entry needs.
    seeds.push_back({"indexed-cut-in-table", kIndexed, fixtures::Truncated(valid, 90)});
    seeds.push_back({"indexed-70-bytes", kIndexed, fixtures::Truncated(valid, 70)});

    // The accepted counts are 1 to 100, so these are the values on both sides of the lower and
    // upper bound that matter: 0 and 101 fall outside, 100 just inside.
    for (const int count : {0, 100, 101}) {
        fixtures::IndexedRecording r = ValidIndexed();
        r.sectionCount = static_cast<std::uint8_t>(count);
        // Only for 100 does the table really hold that many entries: the first three stay and 97
        // are added. For 0 and 101 the count alone disagrees with the three sections.
        if (count == 100) r.sections.resize(100, Section{kStart, kStart + 20, 0, 0});
        seeds.push_back(
            {"indexed-count-" + std::to_string(count), kIndexed, fixtures::BuildIndexed(r)});
    }

    fixtures::IndexedRecording odd = ValidIndexed();
    odd.sections = {{kStart, kStart + 9, -1, 0}};
    odd.offsets = fixtures::SectionOffsets::AsGiven;
    odd.frames = OddFrames();
    seeds.push_back({"indexed-odd-frames", kIndexed, fixtures::BuildIndexed(odd)});

    // Times that step backwards after the first video frame.
    fixtures::IndexedRecording backwards = ValidIndexed();
    // Frame 7 is at kStart + 3 and frame 8 drops from kStart + 4 to kStart - 26. Even frame 23
    // ends up at kStart - 15, so the shifted frames all lie before the first section.
    for (std::size_t i = 8; i < backwards.frames.size(); ++i) backwards.frames[i].timeSec -= 30;
    seeds.push_back({"indexed-time-backwards", kIndexed, fixtures::BuildIndexed(backwards)});

    fixtures::Layout layout;
    fixtures::BuildIndexed(ValidIndexed(), &layout);
    // The garbage goes exactly between frames 6 and 7, so both records stay whole and a reader has
    // to find frame 7 again 300 bytes further on.
    seeds.push_back(
        {"indexed-garbage-between-records", kIndexed,
         fixtures::WithInserted(valid, layout.frameOffsets[7], fixtures::RandomBytes(300, 9))});
    // Removes as many bytes as frames 3 to 5 take (100 + 160 + 100 = 360), but from 10 bytes into
    // frame 3. Its first 10 header bytes are then followed by frame 6 from byte 10 on. Both frames
    // have the same payload lengths, so the joined record still ends where frame 7 begins.
    seeds.push_back({"indexed-block-missing", kIndexed,
                     fixtures::WithoutRange(valid, layout.frameOffsets[3] + 10,
                                            layout.frameOffsets[6] - layout.frameOffsets[3])});
    return seeds;
}

// Kept seek indexes: a whole one, one thinned to every second key frame,
// one of times that step backwards, and an empty one.
void WriteKeyFrameCacheSeeds(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    // One key serves all the seeds here, so they differ in their index alone.
    KeyFrameCache::Key key;
    key.path = "/recordings/cam1.kt7";
    key.identity = {2049, 131, 1 << 20, 1705305600000000000};
    key.headHash = 0x0123456789abcdefULL;
    key.tailHash = 0xfedcba9876543210ULL;
    const auto write = [&](const char* name, const KeyFrameIndex::Saved& saved) {
        // No format byte goes in front, unlike in WriteSeed, because FuzzKeyFrameCache hands the
        // whole input to Decode.
        const std::vector<unsigned char> bytes = KeyFrameCache::Encode(key, saved);
        fixtures::WriteFile(dir / name, Bytes(bytes));
    };
    KeyFrameIndex::Saved whole{1705305600000, 0, 0, 0, 1, {}};
    for (std::int64_t i = 0; i < 40; ++i) {
        whole.keys.push_back({1000 + i * 20000, 1000 * (i + 1), 1000 * (i + 1)});
    }
    whole.keysPassed = whole.keys.size();
    // Comes to 801000, one step of 20000 behind the last key's 781000. endLargest, at 40500,
    // likewise lies above the last key's 40000.
    whole.end = 1000 + 40 * 20000;
    whole.endLargest = 40500;
    write("whole", whole);
    KeyFrameIndex::Saved thinned = whole;
    thinned.keys.clear();
    // Keeps keys 0, 2, ... 38, so 20 remain, while keysPassed stays at the 40 copied from whole;
    // stride 2 accounts for the difference.
    for (std::size_t i = 0; i < whole.keys.size(); i += 2) thinned.keys.push_back(whole.keys[i]);
    thinned.stride = 2;
    write("thinned", thinned);
    KeyFrameIndex::Saved backwards = whole;
    // Changes keys 5, 12, 19, 26 and 33. Key 5 falls from 6000 to 2000, below the 5000 of key 4,
    // while the other values of each entry stay as they were.
    for (std::size_t i = 5; i < backwards.keys.size(); i += 7) backwards.keys[i].elapsed -= 4000;
    write("backwards", backwards);
    write("empty", {1705305600000, 64, 0, 0, 1, {}});
}

void WriteSeed(const std::filesystem::path& dir, const Seed& seed) {
    Bytes input;
    // The layout that WriteRecording takes apart again: format byte first, then the file.
    input.U8(seed.format).Raw(seed.file);
    fixtures::WriteFile(dir / seed.name, input);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " CORPUS_DIR\n";
        return 2;
    }
    try {
        std::vector<Seed> seeds = ChunkedSeeds();
        for (Seed& seed : IndexedSeeds()) seeds.push_back(std::move(seed));
        // Both targets turn their input into a file through WriteRecording, so the same seeds
        // serve both.
        for (const char* target : {"fuzz_stream", "fuzz_player"}) {
            const std::filesystem::path dir = std::filesystem::path(argv[1]) / target;
            std::filesystem::create_directories(dir);
            for (const Seed& seed : seeds) WriteSeed(dir, seed);
        }
        WriteKeyFrameCacheSeeds(std::filesystem::path(argv[1]) / "fuzz_key_frame_cache");
        // Counts the recording seeds only, not the index seeds written just above.
        std::cout << seeds.size() << " seeds per target written to " << argv[1] << "\n";
    } catch (const std::exception& e) {
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
