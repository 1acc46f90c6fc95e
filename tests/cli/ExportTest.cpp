// `export` on small recordings of encoded test pictures, read back with
// FFmpeg's libraries: streams, every packet's time, the decoded pictures
// against FFmpeg's decoding of the recording's own payloads, chapters,
// creation time, audio, ranges, many files and what is left on failure.
// Local times are in UTC.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "MediaFile.h"
#include "RecordingWriter.h"
#include "TestPictureEncoder.h"
#include "ToneWriter.h"
#include "ToolRunner.h"

namespace {

using cli_test::MediaFile;
using cli_test::MediaPacket;
using cli_test::MediaStream;
using cli_test::ReadMediaFile;
using cli_test::RunTool;
using fixtures::VideoCodec;

// 2024-01-15 08:00:00 UTC.
constexpr int32_t kT = 1705305600;
// Both rates divide evenly: 1000 / 10 gives 100 ms a picture and 8000 / 10 gives 800 samples a
// payload. Many expectations below hold these numbers as literals (3900, 7000, frame 40), so a
// change here means working those out again.
constexpr int kFps = 10;
constexpr int kRate = 8000;
constexpr int kSamplesPerFrame = kRate / kFps;

// One stretch of recording. MakeClip turns it into a section and seconds * kFps frames, and
// ExportedMs reads it again to predict the times of an export that keeps the gap.
struct SectionPlan {
    int first;  // second from kT
    int seconds;
};
// Two adjoining sections, then 3 s without recording before the third.
constexpr SectionPlan kSections[] = {{0, 2}, {2, 2}, {7, 2}};
// The sum over kSections: three times 2 s at 10 pictures a second. It is kept by hand and has to
// follow any change to the plan.
constexpr int kFrames = 60;

// The sound a clip is recorded with. AudioInfoOf gives its description and Tone its payloads, and
// the two must be given the same value or the description would not fit the bytes.
enum class Audio { Pcm16, MuLaw, ALaw };

struct Clip {
    std::string path;
    std::vector<fixtures::FrameRecord> frames;
    std::vector<std::vector<uint8_t>> video;  // every payload, in order
};

// Describes mono sound at kRate: 16 bits a sample for PCM, 8 for the two companded codecs. The
// tests later compare the rate and the single channel with what FFmpeg reports.
fixtures::AudioInfo AudioInfoOf(Audio audio) {
    switch (audio) {
        case Audio::Pcm16:
            return {1, kRate, 16, 1, 0};
        case Audio::MuLaw:
            return {2, kRate, 8, 1, 0};
        case Audio::ALaw:
            return {3, kRate, 8, 1, 0};
    }
    // Each enumerator returns inside the switch, so this is reached just for a value outside the
    // enum; it gives the function a result on every path.
    return {};
}

// Makes one frame's 800 samples, which is 1600 bytes as 16-bit PCM and 800 bytes as mu-law or
// A-law. The writer comes by reference, so successive frames draw on one writer instead of a fresh
// one each.
std::vector<uint8_t> Tone(fixtures::ToneWriter& tone, Audio audio) {
    switch (audio) {
        case Audio::Pcm16:
            return tone.Pcm16(kSamplesPerFrame);
        case Audio::MuLaw:
            return tone.MuLaw(kSamplesPerFrame);
        case Audio::ALaw:
            return tone.ALaw(kSamplesPerFrame);
    }
    return {};
}

// Encodes the three sections as one run of pictures, pairs each with 100 ms of tone and writes the
// recording to `dir`. The returned clip keeps the frames and the bare video payloads, so a test
// can compare an export with what went in without parsing the recording.
Clip MakeClip(const fixtures::TempDir& dir, const std::string& name, VideoCodec codec,
              Audio audio) {
    // One encoder serves the whole clip, so the payloads form a single stream over the gap and can
    // be decoded in one go, as DecodePictures is asked to do with clip.video.
    fixtures::TestPictureEncoder encoder(codec, 160, 120, kFps);
    fixtures::ToneWriter tone(440.0, kRate);
    Clip clip;
    fixtures::ChunkedRecording r;
    r.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
    r.endTime = fixtures::TimeText(2024, 1, 15, 8, 0, 9);
    r.video = fixtures::VideoInfo{2, 1};
    r.audio = AudioInfoOf(audio);
    for (const SectionPlan& s : kSections) {
        // A section's end names its last recorded second, not the one after it: {0, 2} becomes kT
        // to kT + 1. The chapter titles in the exports show the same inclusive end.
        r.sections.push_back({kT + s.first, kT + s.first + s.seconds - 1, 0, 0});
        for (int i = 0; i < s.seconds * kFps; ++i) {
            // The sum is made in 64 bits, since kT * 1000 is far beyond an int32_t. The fourth
            // picture of the last section (i = 3) gets (kT + 7) * 1000 + 300, which the lines
            // below split into second kT + 7 and 300 ms.
            const std::int64_t ms = (std::int64_t{kT} + s.first) * 1000 + i * (1000 / kFps);
            fixtures::EncodedPicture picture = encoder.Encode(ms);
            fixtures::FrameRecord f;
            f.timeSec = static_cast<int32_t>(ms / 1000);
            f.timeMs = static_cast<uint16_t>(ms % 1000);
            f.keyFrame = picture.keyFrame ? 1 : 0;
            // Copied here and moved into clip.video two lines further down; the other way round
            // the frame would be left with an emptied payload.
            f.video = picture.data;
            f.audio = Tone(tone, audio);
            clip.video.push_back(std::move(picture.data));
            r.frames.push_back(std::move(f));
        }
    }
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    // A copy, not a move: BuildChunked still needs r.frames on the next line.
    clip.frames = r.frames;
    clip.path = dir.Write(name, fixtures::BuildChunked(r));
    return clip;
}

// Times of the pictures in the export, with the gap kept.
long long ExportedMs(int frame) {
    // Holds because each section lasts 2 s, which makes 20 frames. Frame 45 lies in section 2 at
    // offset 5, so its time is 7000 + 5 * 100 = 7500 ms.
    const int perSection = 2 * kFps;
    const int section = frame / perSection;
    return (kSections[section].first * 1000LL) + (frame % perSection) * (1000 / kFps);
}

// Presentation times of the first video stream in packet order. With no video stream at(0) throws,
// which fails the test instead of comparing an empty list.
std::vector<long long> VideoTimes(const MediaFile& file) {
    std::vector<long long> times;
    for (const auto& p : file.video.at(0).packets) {
        times.push_back(p.ptsMs);
    }
    return times;
}

bool Exists(const std::filesystem::path& p) { return std::filesystem::exists(p); }

// "2024-01-15T08:00:07.000000Z", as FFmpeg writes a creation time.
std::string CreationTime(const fixtures::FrameRecord& f) {
    // gmtime_r gives UTC whatever time zone the test itself runs in, so the expected text does not
    // depend on the machine.
    const auto t = static_cast<std::time_t>(f.timeSec);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64] = {};
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    // Milliseconds are padded to three digits and followed by three zeros for the microseconds:
    // 300 becomes ".300000Z" and 0 becomes ".000000Z".
    std::snprintf(text + length, sizeof text - length, ".%03d000Z", f.timeMs);
    return text;
}

// "2024-01-15 08:00:07.300", the local time (UTC here) of a frame.
std::string LocalTime(const fixtures::FrameRecord& f) {
    std::string iso = CreationTime(f);
    // Index 10 is the 'T' between date and time. The first 23 characters end after the
    // milliseconds, which cuts off the trailing "000Z".
    iso[10] = ' ';
    return iso.substr(0, 23);
}

// Names directly inside `dir`, hidden ones too, so a temporary file left behind shows up. They are
// sorted because a directory iterator promises no order and the tests compare whole lists.
std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One run of ExportClipTest: the codecs to record with and the names FFmpeg must report for them
// after the export.
struct CodecCase {
    VideoCodec codec;
    const char* name;  // as FFmpeg names it
    Audio audio;
    const char* pcm;  // the audio's codec in Matroska
};

// Gives each test its own directory, which holds both the recording and the exports beside it.
class ExportClipTest : public ::testing::TestWithParam<CodecCase> {
protected:
    fixtures::TempDir m_dir;
};

// Everything a viewer of the file meets: the pictures as recorded, at their
// times, the gap kept, a chapter a section, the creation time and the audio.
TEST_P(ExportClipTest, CopiesEveryPictureAtItsTime) {
    const CodecCase c = GetParam();
    const Clip clip = MakeClip(m_dir, "clip.qrd", c.codec, c.audio);
    // The reference for both containers: the payloads decoded straight from the clip, without the
    // tool taking part. An export that drops, reorders or damages a picture then differs from this
    // list.
    const std::vector<std::uint64_t> recorded = cli_test::DecodePictures(c.name, clip.video);
    // Without this check two equally short lists could match further down and hide pictures that
    // never decoded.
    ASSERT_EQ(recorded.size(), static_cast<size_t>(kFrames));
    for (const std::string ext : {".mp4", ".mkv"}) {
        SCOPED_TRACE(ext);
        const std::string out = m_dir.Path("clip" + ext).string();
        const cli_test::ToolResult r = RunTool({"export", clip.path, "-o", out, "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The output lies beside the recording here, so it is the root of the directory that must
        // hold no temporary file.
        EXPECT_TRUE(cli_test::TemporariesIn(m_dir.Root()).empty());
        const MediaFile file = ReadMediaFile(out);
        // FFmpeg names a demuxer by a list of formats, such as "matroska,webm", hence the search
        // for a part instead of a comparison with the whole.
        EXPECT_EQ(file.format.find(ext == ".mp4" ? "mp4" : "matroska") != std::string::npos, true)
            << file.format;
        ASSERT_EQ(file.video.size(), 1u);
        EXPECT_EQ(file.video[0].codec, c.name);
        // Apple's players take H.265 in MP4 only as hvc1.
        if (c.codec == VideoCodec::H265 && ext == ".mp4") {
            EXPECT_EQ(file.video[0].tag, "hvc1");
        }
        EXPECT_EQ(file.video[0].width, 160);
        EXPECT_EQ(file.video[0].height, 120);
        ASSERT_EQ(file.video[0].packets.size(), static_cast<size_t>(kFrames));
        EXPECT_EQ(file.video[0].pictures, recorded) << "the decoded pictures differ";
        const std::vector<long long> times = VideoTimes(file);
        EXPECT_EQ(times.front(), 0);
        // Picture 39 is the last of the second section, at 2000 + 19 * 100 ms. Picture 40 opens
        // the third section, 3.1 s later instead of 0.1 s.
        EXPECT_EQ(times[39], 3900);
        EXPECT_EQ(times[40], 7000) << "the first picture after the gap";
        // The last section starts at 7000 and its twentieth picture comes 19 * 100 ms later.
        EXPECT_EQ(times.back(), 8900);
        EXPECT_TRUE(file.video[0].packets[0].key);
        EXPECT_EQ(file.video[0].packets[10].key, true);
        // The H.264 and H.265 clips have a key frame each second, so picture 10 is one and picture
        // 11 is not. In Motion JPEG each picture stands alone and both are marked as key.
        EXPECT_EQ(file.video[0].packets[11].key, c.codec == VideoCodec::MJPEG);
        // The last picture starts at 8900 and is shown for 100 ms. The tolerance leaves room for
        // the audio to end a little off that: one AAC frame of 1024 samples lasts 128 ms at 8000
        // Hz.
        EXPECT_NEAR(static_cast<double>(file.durationMs), 9000.0, 150.0);

        ASSERT_EQ(file.chapters.size(), 3u);
        // The titles name a section's first and last second, the times its full length: "08:00:00
        // - 08:00:01" runs from 0 to 2000 ms.
        const struct {
            const char* title;
            long long start;
            long long end;
        } chapters[] = {{"2024-01-15 08:00:00 - 08:00:01", 0, 2000},
                        {"2024-01-15 08:00:02 - 08:00:03", 2000, 4000},
                        {"2024-01-15 08:00:07 - 08:00:08", 7000, 9000}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(file.chapters[i].title, chapters[i].title);
            EXPECT_EQ(file.chapters[i].startMs, chapters[i].start);
            // MP4 keeps where each chapter starts; the next start ends it.
            const bool startsOnly = ext == ".mp4" && i < 2;
            // In MP4 the second chapter therefore reads as ending at 7000, where the third starts,
            // and not at 4000. The last chapter has no successor and keeps its own end of 9000 in
            // both containers.
            EXPECT_EQ(file.chapters[i].endMs, startsOnly ? chapters[i + 1].start : chapters[i].end);
        }
        EXPECT_EQ(file.creationTime, "2024-01-15T08:00:00.000000Z");

        ASSERT_EQ(file.audio.size(), 1u);
        // The recorded audio codec survives in Matroska, while MP4 gets the sound encoded anew as
        // AAC. That is why the sample count below is exact for one and approximate for the other.
        EXPECT_EQ(file.audio[0].codec, ext == ".mp4" ? "aac" : c.pcm);
        EXPECT_EQ(file.audio[0].sampleRate, kRate);
        EXPECT_EQ(file.audio[0].channels, 1);
        // As recorded in Matroska, with the gap; in MP4 the gap is silence,
        // and the encoder's first and last frames may hold a frame's padding.
        const long long samples = file.audio[0].samples;
        const bool aac = ext == ".mp4";
        // MP4 has sound for the whole 9 s, 72000 samples, with the gap filled. Matroska has the
        // recorded payloads alone, 60 * 800 = 48000, and must match to the sample. The AAC
        // tolerance of 2048 is two frames of 1024 samples.
        const long long expected = aac ? 9 * kRate : kFrames * kSamplesPerFrame;
        EXPECT_NEAR(static_cast<double>(samples), static_cast<double>(expected),
                    aac ? 2048.0 : 0.0);
        if (ext == ".mkv") {
            // Each recorded payload stays a packet of its own in Matroska, so packet 40 belongs to
            // picture 40 and must start with it after the gap.
            EXPECT_EQ(file.audio[0].packets[40].ptsMs, 7000);
        }

        // With a file as the output the JSON goes to standard output by itself, so the whole text
        // must parse.
        const auto json = nlohmann::json::parse(r.out);
        EXPECT_EQ(json["frames"], kFrames);
        EXPECT_EQ(json["output"], out);
        EXPECT_EQ(json["bytes"], std::filesystem::file_size(out));
        // The duration runs to the end of the last picture, 8.9 + 0.1 s, whereas the range's "to"
        // below is the time at which that picture starts.
        EXPECT_EQ(json["duration"], 9.0);
        EXPECT_EQ(json["chapters"].size(), 3u);
        EXPECT_EQ(json["range"]["from"]["unix"], kT);
        EXPECT_EQ(json["range"]["to"]["local"], "2024-01-15 08:00:08.900");
        EXPECT_EQ(json["video"]["codec"], c.name);
    }
}

// Each video codec is paired with a different audio codec, so three runs cover all three of both.
// The codec's name becomes the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Codecs, ExportClipTest,
    ::testing::Values(CodecCase{VideoCodec::H264, "h264", Audio::Pcm16, "pcm_s16le"},
                      CodecCase{VideoCodec::H265, "hevc", Audio::MuLaw, "pcm_mulaw"},
                      CodecCase{VideoCodec::MJPEG, "mjpeg", Audio::ALaw, "pcm_alaw"}),
    [](const auto& param) { return std::string(param.param.name); });

// Most work here needs the same H.264 clip, so it is encoded once for the suite and shared through
// static pointers. Tests must treat s_clip and its file as read-only; whoever needs a changed
// recording builds or copies one into m_dir, which is new for each test.
class ExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The directory has to exist before MakeClip writes into it, and it must outlive the
        // clip's path, hence the order here and the reverse one in the teardown.
        s_dir = new fixtures::TempDir;
        s_clip = new Clip(MakeClip(*s_dir, "clip.qrd", VideoCodec::H264, Audio::Pcm16));
    }
    static void TearDownTestSuite() {
        delete s_clip;
        delete s_dir;
    }
    // Outputs get a directory apart from the inputs that tests put into m_dir itself. An empty
    // FilesIn(Out()) then proves that a command left nothing behind.
    void SetUp() override { std::filesystem::create_directories(Out()); }
    std::filesystem::path Out() const { return m_dir.Path("out"); }
    std::string OutPath(const std::string& name) const { return (Out() / name).string(); }

    static fixtures::TempDir* s_dir;
    static Clip* s_clip;
    fixtures::TempDir m_dir;
};
fixtures::TempDir* ExportTest::s_dir = nullptr;
Clip* ExportTest::s_clip = nullptr;

// The clock track: one cue a picture, at the picture's time, showing its
// local date and time, as FFmpeg's subtitle decoders read it back.
TEST_F(ExportTest, ClockTrackShowsEachFramesTime) {
    for (const auto& [ext, codec] : {std::pair{".mkv", "webvtt"}, std::pair{".mp4", "mov_text"}}) {
        SCOPED_TRACE(ext);
        const std::string out = OutPath(std::string("clock") + ext);
        // 2.5 s is frame 25, between key frames, so the export begins at the key frame at 2 s.
        // That is frame 20, which explains the offset in the loop below and leaves 40 pictures.
        const cli_test::ToolResult r =
            RunTool({"export", s_clip->path, "-o", out, "--clock", "--from", "2.5"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const MediaFile file = ReadMediaFile(out);
        ASSERT_EQ(file.subtitles.size(), 1u);
        const cli_test::MediaStream& clock = file.subtitles[0];
        EXPECT_EQ(clock.codec, codec);
        const auto& video = file.video.at(0).packets;
        ASSERT_EQ(clock.packets.size(), video.size());
        ASSERT_EQ(clock.cues.size(), video.size());
        for (size_t i = 0; i < video.size(); ++i) {
            EXPECT_EQ(clock.cues[i], LocalTime(s_clip->frames[20 + i])) << i;
            EXPECT_EQ(clock.packets[i].ptsMs, video[i].ptsMs) << i;
        }
        // The cue lasts as long as its picture is shown.
        EXPECT_EQ(clock.packets[0].durationMs, 100);
    }
    // The counterpart without --clock: the subtitle track must come from the option and not appear
    // by itself.
    const cli_test::ToolResult plain = RunTool({"export", s_clip->path, "-o", OutPath("no.mkv")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_TRUE(ReadMediaFile(OutPath("no.mkv")).subtitles.empty());
}

// Matroska to standard output through a pipe: a whole file FFmpeg reads,
// exit 0, and the report and the JSON on standard error.
TEST_F(ExportTest, MatroskaStreamsThroughAPipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string piped;
    // The pipe has to be emptied while the tool runs. It holds a limited number of bytes, so
    // without this thread the tool would block on a full pipe and RunTool would wait for it
    // without end.
    std::thread reader([&] {
        char buffer[65536];
        ssize_t n = 0;
        while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
            piped.append(buffer, static_cast<size_t>(n));
        }
    });
    cli_test::Streams streams;
    streams.outFd = ends[1];
    const cli_test::ToolResult r = RunTool(
        {"export", s_clip->path, "-o", "-", "-f", "mkv", "--json", "--clock"}, {"TZ=UTC"}, streams);
    // read() returns 0 only once no write end is open, and this process holds one too. It must be
    // closed before the join, or the reader would never finish; the read end is closed after the
    // join, when the thread no longer uses it.
    close(ends[1]);
    reader.join();
    close(ends[0]);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string saved = OutPath("piped.mkv");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before FFmpeg opens it.
    std::ofstream(saved, std::ios::binary) << piped;
    const MediaFile file = ReadMediaFile(saved);
    EXPECT_NE(file.format.find("matroska"), std::string::npos);
    ASSERT_EQ(file.video.size(), 1u);
    EXPECT_EQ(file.video[0].packets.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(file.video[0].pictures, cli_test::DecodePictures("h264", s_clip->video));
    EXPECT_EQ(file.audio.at(0).samples, kFrames * kSamplesPerFrame);
    EXPECT_EQ(file.subtitles.at(0).cues.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(file.chapters.size(), 3u);

    // Standard output carries the video here, so the report line and the JSON share standard
    // error. The JSON is taken from the first brace to the end; any text after it would make the
    // parse throw.
    const size_t json = r.err.find('{');
    ASSERT_NE(json, std::string::npos) << r.err;
    const auto report = nlohmann::json::parse(r.err.substr(json));
    EXPECT_EQ(report["output"], "-");
    // The size reported must equal what came out of the pipe, though the tool cannot look up the
    // size of a file here.
    EXPECT_EQ(report["bytes"], piped.size());
    // rfind with position 0 looks at the start alone, so this asks that standard error begins with
    // the report line and nothing comes before it.
    EXPECT_EQ(r.err.rfind("wrote standard output: 60 frames, ", 0), 0u) << r.err;
    // A clip of a few seconds cannot reach such a size, so the unit would betray a wrong byte
    // count.
    EXPECT_EQ(r.err.find("TiB"), std::string::npos) << r.err;
}

// The top-level elements of a Matroska file's segment, each with the ID of
// its first child: 0xBF when the element carries a CRC-32.
std::vector<std::pair<uint32_t, uint32_t>> SegmentChildren(const std::string& path) {
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary)
        .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The read position, shared by the lambdas below. id() and size() both move it past what they
    // read, so they must be called in the order in which the file stores the fields.
    size_t at = 0;
    // at() checks the bounds, so a file that ends early throws and fails the test instead of being
    // read past its end.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes.at(i)); };
    // Length in bytes of an EBML number, told by the first set bit of its first byte: 0xBF (1011
    // 1111) is one byte long, 0x18 (0001 1000) four. The count stops at 8, which also ends the
    // search in a zero byte.
    const auto length = [&](uint8_t first) {
        int n = 1;
        while (n < 8 && (first & (0x80 >> (n - 1))) == 0) {
            ++n;
        }
        return n;
    };
    // An ID keeps its length marker, so the bytes 18 53 80 67 give 0x18538067, the form in which
    // Matroska IDs are written.
    const auto id = [&]() {
        const int n = length(byte(at));
        uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
            value = (value << 8) | byte(at++);
        }
        return value;
    };
    // A size drops the marker, unlike an ID: for 40 02 the length is 2, the mask 0xFF >> 2 is
    // 0x3F, and the value is 2. Elements in the walk below must carry a known size, since it is
    // used to step to the next one.
    const auto size = [&]() {
        const int n = length(byte(at));
        uint64_t value = byte(at++) & (0xFF >> n);
        for (int i = 1; i < n; ++i) {
            value = (value << 8) | byte(at++);
        }
        return value;
    };
    id();
    // C++17 evaluates the right side of += first. size() has thus moved `at` to the start of the
    // header's body before the body's length is added.
    at += size();  // the EBML header
    EXPECT_EQ(id(), 0x18538067u) << "a segment";
    // The segment's own size is read just to step over it; the walk runs to the end of the file
    // instead.
    size();
    std::vector<std::pair<uint32_t, uint32_t>> children;
    while (at < bytes.size()) {
        const uint32_t element = id();
        const uint64_t elementSize = size();
        // Looking at the first child moves the position into the element, so the start of the body
        // is kept and the next element found from there.
        const size_t body = at;
        // An empty element has no first child and gets 0. For an element that holds plain data the
        // second number is merely its leading bytes read as an ID, so it has a meaning for
        // elements with children alone.
        children.emplace_back(element, elementSize > 0 ? id() : 0);
        at = body + elementSize;
    }
    return children;
}

TEST_F(ExportTest, MatroskaCarriesCrc32ElementsOnlyWhenAsked) {
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked);
        const std::string out = OutPath(asked ? "crc.mkv" : "plain.mkv");
        std::vector<std::string> args = {"export", s_clip->path, "-o", out};
        if (asked) {
            args.push_back("--crc32");
        }
        ASSERT_EQ(RunTool(args).exitCode, 0);
        const auto children = SegmentChildren(out);
        // Makes sure the walk met the clusters, which hold the media. Without one the loop below
        // could pass on a file whose structure was misread.
        const auto clusters = std::count_if(children.begin(), children.end(),
                                            [](const auto& c) { return c.first == 0x1F43B675u; });
        EXPECT_GT(clusters, 0);
        for (const auto& [element, first] : children) {
            // The seek head, info, tracks, chapters, clusters and cues.
            if (element != 0xEC) {  // the space left for a larger index
                // Tested in both directions: with --crc32 each of these elements must begin with
                // the checksum, and without it none may.
                EXPECT_EQ(first == 0xBFu, asked) << std::hex << element;
            }
        }
        EXPECT_EQ(ReadMediaFile(out).video.at(0).packets.size(), static_cast<size_t>(kFrames));
    }
}

// `extract --audio` alone: a .wav name gets a WAV file that FFmpeg reads as
// the recorded samples, any other name the payloads as they are; no video
// file is made.
TEST_F(ExportTest, ExtractWritesTheAudioAloneAsWav) {
    const struct {
        Audio audio;
        const char* codec;
    } cases[] = {
        {Audio::Pcm16, "pcm_s16le"}, {Audio::MuLaw, "pcm_mulaw"}, {Audio::ALaw, "pcm_alaw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const Clip clip =
            MakeClip(m_dir, std::string(c.codec) + ".qrd", VideoCodec::MJPEG, c.audio);
        // The payloads joined end to end. Packets read back from a WAV file need not be cut where
        // the recording's frames were, so bytes are compared as one run and not packet by packet.
        std::vector<uint8_t> recorded;
        for (const auto& f : clip.frames) {
            recorded.insert(recorded.end(), f.audio.begin(), f.audio.end());
        }
        // The extension is in capitals on purpose of the check: the name must be recognised as WAV
        // whatever its case.
        const std::string wav = OutPath(std::string(c.codec) + ".WAV");
        const cli_test::ToolResult r = RunTool({"extract", clip.path, "--audio", wav});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const MediaFile file = ReadMediaFile(wav);
        EXPECT_EQ(file.format, "wav");
        EXPECT_TRUE(file.video.empty());
        ASSERT_EQ(file.audio.size(), 1u);
        EXPECT_EQ(file.audio[0].codec, c.codec);
        EXPECT_EQ(file.audio[0].sampleRate, kRate);
        EXPECT_EQ(file.audio[0].channels, 1);
        EXPECT_EQ(file.audio[0].samples, kFrames * kSamplesPerFrame);
        std::vector<uint8_t> read;
        for (const auto& p : file.audio[0].packets) {
            read.insert(read.end(), p.data.begin(), p.data.end());
        }
        EXPECT_EQ(read, recorded);
        // A WAV file has no timestamps, so the 3 s gap vanishes and 60 payloads of 100 ms give
        // 6000 ms.
        EXPECT_NEAR(static_cast<double>(file.durationMs), kFrames * 100.0, 1.0);

        // The same audio under a name that is not .wav has no header, so its size is exactly that
        // of the payloads together.
        const std::string raw = OutPath(std::string(c.codec) + ".bin");
        ASSERT_EQ(RunTool({"extract", clip.path, "--audio", raw}).exitCode, 0);
        EXPECT_EQ(std::filesystem::file_size(raw), recorded.size());
    }
    // Three codecs with a .WAV and a .bin each make six files. A video file, or a temporary one
    // left over, would raise the count.
    EXPECT_EQ(FilesIn(Out()).size(), 6u) << "no video files";
    const cli_test::ToolResult neither = RunTool({"extract", s_clip->path});
    EXPECT_EQ(neither.exitCode, 2);
    EXPECT_NE(neither.err.find("give --video FILE, --audio FILE or both"), std::string::npos)
        << neither.err;
}

TEST_F(ExportTest, CloseGapsJoinsTheSections) {
    const std::string out = OutPath("joined.mkv");
    const cli_test::ToolResult r = RunTool({"export", s_clip->path, "-o", out, "--close-gaps"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const MediaFile file = ReadMediaFile(out);
    const std::vector<long long> times = VideoTimes(file);
    ASSERT_EQ(times.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        // Pictures run on at 100 ms through the gap as well: picture 40 comes at 4000 ms, where an
        // ordinary export has 7000.
        EXPECT_EQ(times[static_cast<size_t>(i)], i * 100) << i;
    }
    ASSERT_EQ(file.chapters.size(), 3u);
    // The third chapter moves up to the end of the second, but its title keeps the time at which
    // the section was recorded.
    EXPECT_EQ(file.chapters[2].startMs, 4000);
    EXPECT_EQ(file.chapters[2].endMs, 6000);
    EXPECT_EQ(file.chapters[2].title, "2024-01-15 08:00:07 - 08:00:08");
    EXPECT_NEAR(static_cast<double>(file.durationMs), 6000.0, 150.0);
    // The sound has to move with the pictures; at 7000 it would trail its picture by 3 s.
    EXPECT_EQ(file.audio.at(0).packets.at(40).ptsMs, 4000);
}

TEST_F(ExportTest, RangesStartAtAKeyFrameAndEndBeforeTheEnd) {
    // Seconds count from the start of the recording with the gap included, so 0:08 is frame 50:
    // frame 40 is at 7 s and ten more follow to 8 s. --to is exclusive: from 1 to 3.5 gives frames
    // 10 to 34, which are 25. The start at 08:00:07.300 is frame 43 and falls back to the key
    // frame 40.
    const struct {
        std::vector<std::string> range;
        int first;  // frame index in the recording
        int count;
        bool earlierNote;
    } cases[] = {
        {{"--from", "2"}, 20, 40, false},                       // on a key frame
        {{"--from", "2.5"}, 20, 40, true},                      // between key frames
        {{"--from", "2024-01-15 08:00:07.300"}, 40, 20, true},  // a date and time
        {{"--from", "1", "--to", "3.5"}, 10, 25, false},        // ends before --to
        {{"--from", "0:08", "-t", "10"}, 50, 10, false},        // reaches the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range[1]);
        // Each case writes to the same name, which is why -y is among the arguments.
        const std::string out = OutPath("range.mp4");
        std::vector<std::string> args = {"export", s_clip->path, "-o", out, "-y"};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const cli_test::ToolResult r = RunTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The note about frames before --from must appear when the start was moved back to a key
        // frame and stay away when it was not.
        EXPECT_EQ(r.err.find("before --from") != std::string::npos, c.earlierNote) << r.err;
        const MediaFile file = ReadMediaFile(out);
        // The wall-clock time of the first exported frame.
        EXPECT_EQ(file.creationTime, CreationTime(s_clip->frames[static_cast<size_t>(c.first)]));
        ASSERT_EQ(file.video.at(0).packets.size(), static_cast<size_t>(c.count));
        EXPECT_TRUE(file.video[0].packets.front().key);
        EXPECT_EQ(file.video[0].packets.front().ptsMs, 0);
        // Times in the export count from its first picture. From frame 20 to 59 that is 8900 -
        // 2000 = 6900 ms, gap included; from frame 40 it is 1900 ms.
        const long long lastMs = ExportedMs(c.first + c.count - 1) - ExportedMs(c.first);
        EXPECT_EQ(file.video[0].packets.back().ptsMs, lastMs);
        // This slice can be decoded by itself because c.first is a key frame in every case above.
        const std::vector<std::vector<uint8_t>> payloads(s_clip->video.begin() + c.first,
                                                         s_clip->video.begin() + c.first + c.count);
        EXPECT_EQ(file.video[0].pictures, cli_test::DecodePictures("h264", payloads));
    }
}

TEST_F(ExportTest, RangesOutsideTheRecordingAreErrors) {
    const struct {
        std::vector<std::string> range;
        const char* says;
    } cases[] = {
        {{"--from", "20"}, "no frame at or after 2024-01-15 08:00:20.000: the frames span "},
        {{"--from", "2024-01-15 09:00:00"}, "lies outside the recording"},
        {{"--to", "2024-01-14 08:00:00"}, "lies outside the recording"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range[1]);
        std::vector<std::string> args = {"export", s_clip->path, "-o", OutPath("out.mp4")};
        args.insert(args.end(), c.range.begin(), c.range.end());
        const cli_test::ToolResult r = RunTool(args);
        // Exit code 1, not the 2 of a usage error: the arguments are well formed, and it is this
        // recording that has nothing at those times.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(FilesIn(Out()).empty());
    }
}

// Whether the end lies before the start shows only once the times are
// resolved against a recording, on the thread that exports it.
TEST_F(ExportTest, AnEndBeforeTheStartIsAUsageErrorForOneRecordingAndForSeveral) {
    // Several recordings take another way through the tool, with a directory as the output and -j
    // 2, so a second input is needed.
    const std::string copy = m_dir.Path("copy.qrd").string();
    std::filesystem::copy_file(s_clip->path, copy);
    const std::vector<std::vector<std::string>> commands = {
        {"export", s_clip->path, "-o", OutPath("out.mkv")},
        {"export", s_clip->path, copy, "-j", "2", "-o", Out().string()},
    };
    // Taken by value, since the range is appended to each command.
    for (std::vector<std::string> args : commands) {
        SCOPED_TRACE(args.back());
        args.insert(args.end(), {"--from", "3", "--to", "1"});
        const cli_test::ToolResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("the end (--to, -t) must lie after the start (--from)"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(FilesIn(Out()).empty());
    }
}

// The clip with its third section `gapHours` later.
std::string WriteGapClip(const fixtures::TempDir& dir, const Clip& clip, int gapHours) {
    // The shift in seconds. 100 hours are 360000 s, and added to kT that still fits the 32-bit
    // times of the recording.
    const std::int32_t gap = gapHours * 3600;
    fixtures::ChunkedRecording r;
    r.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
    // Carries the hours over into days: 40 h gives 48 / 24 = 2, the 17th at 0 o'clock, and 100 h
    // gives 108 / 24 = 4, the 19th at 12 o'clock. Nothing carries into the next month, so the gap
    // must stay short enough for January.
    r.endTime = fixtures::TimeText(2024, 1, 15 + (8 + gapHours) / 24, (8 + gapHours) % 24, 0, 9);
    r.video = fixtures::VideoInfo{2, 1};
    r.audio = AudioInfoOf(Audio::Pcm16);
    for (const SectionPlan& section : kSections) {
        // Only the third section starts at 7 s or later. Its 20 frames, from index 40 on, are
        // moved by the same amount below, so that they still lie inside their section.
        const std::int32_t shift = section.first >= 7 ? gap : 0;
        r.sections.push_back(
            {kT + section.first + shift, kT + section.first + section.seconds - 1 + shift, 0, 0});
    }
    r.frames = clip.frames;
    for (std::size_t i = 40; i < r.frames.size(); ++i) r.frames[i].timeSec += gap;
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    return dir.Write("gap-" + std::to_string(gapHours) + "h.qrd", fixtures::BuildChunked(r));
}

// MP4 keeps a pause as long as its tracks' 32-bit sample durations hold (at
// its 1000 Hz video clock and the audio's 8000 Hz: 74.5 hours), shortens a
// longer one and says by how much; Matroska keeps any.
TEST_F(ExportTest, LongGapsAreKeptOrShortenedAndSaid) {
    constexpr long long kHourMs = 3600000;
    // 2^31 samples at 8000 Hz, in whole seconds.
    constexpr long long kLongestAt8000Ms = 268435000;
    // Without audio the 100 h pause fits into MP4, as 2^31 ticks at 1000 Hz are about 596 h; with
    // audio the 8000 Hz track sets the limit. The 3100 ms are the pause the clip already has, from
    // picture 39 at 3900 to picture 40 at 7000.
    const struct {
        int gapHours;
        const char* extension;
        bool audio;
        long long jumpMs;  // from the last picture before the gap to the first after it
    } cases[] = {
        {40, ".mp4", true, 40 * kHourMs + 3100},    {40, ".mp4", false, 40 * kHourMs + 3100},
        {100, ".mp4", false, 100 * kHourMs + 3100}, {100, ".mp4", true, kLongestAt8000Ms},
        {100, ".mkv", true, 100 * kHourMs + 3100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.gapHours) + " h to " + c.extension +
                     (c.audio ? " with audio" : " without audio"));
        const std::string in = WriteGapClip(m_dir, *s_clip, c.gapHours);
        const std::string out = OutPath("gap" + std::string(c.extension));
        std::vector<std::string> arguments = {"export", in, "-o", out, "-y"};
        if (!c.audio) arguments.push_back("--no-audio");
        const cli_test::ToolResult r = RunTool(arguments);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const bool shortened = c.jumpMs == kLongestAt8000Ms;
        // 268435 s are 74h33m55s, and the 360003.1 s of the full pause exceed that by 91568 s, or
        // 25h26m08s. The comparison with `shortened` also demands that the other cases do not
        // claim a cut.
        EXPECT_EQ(r.err.find("shortened to 74h33m55s (by 25h26m08s)") != std::string::npos,
                  shortened)
            << r.err;
        const MediaFile file = ReadMediaFile(out);
        const std::vector<long long> times = VideoTimes(file);
        ASSERT_EQ(times.size(), static_cast<size_t>(kFrames));
        EXPECT_EQ(times[39], 3900);
        EXPECT_EQ(times[40] - times[39], c.jumpMs);
        // The time taken out must come from the pause alone: the 20 pictures after it still span
        // 19 * 100 ms.
        EXPECT_EQ(times[59] - times[40], 1900);
        ASSERT_EQ(file.audio.size(), c.audio ? 1u : 0u);
        if (c.audio) {
            // The audio after the gap starts with its picture.
            long long firstAfter = -1;
            for (const auto& packet : file.audio[0].packets) {
                // AAC packets last 128 ms and do not line up with pictures 100 ms apart, so the
                // first packet may begin somewhat before the picture.
                if (packet.ptsMs >= times[40] - 200) {
                    firstAfter = packet.ptsMs;
                    break;
                }
            }
            EXPECT_NEAR(static_cast<double>(firstAfter), static_cast<double>(times[40]), 200.0);
        }
    }
}

// Payloads of 250 ms of sound every 100 ms: the export keeps the audio in
// step with the pictures in both containers, leaves the overlap out and
// says so, instead of 15 s of sound for 6 s of video.
TEST_F(ExportTest, AudioThatOutrunsTheFramesIsTrimmedToTheVideo) {
    fixtures::ToneWriter tone(440.0, kRate);
    fixtures::ChunkedRecording r;
    r.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
    r.endTime = fixtures::TimeText(2024, 1, 15, 8, 0, 5);
    r.video = fixtures::VideoInfo{2, 1};
    r.audio = AudioInfoOf(Audio::Pcm16);
    r.sections = {{kT, kT + 5, 0, 0}};
    r.frames =
        std::vector<fixtures::FrameRecord>(s_clip->frames.begin(), s_clip->frames.begin() + 40);
    // Times run without a gap: frame 25 gets kT + 2 and 5 * 100 = 500 ms.
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        r.frames[i].timeSec = kT + static_cast<std::int32_t>(i / kFps);
        r.frames[i].timeMs = static_cast<std::uint16_t>(i % kFps * (1000 / kFps));
        // 800 * 5 / 2 = 2000 samples, or 250 ms. The 40 frames together hold 10 s of sound for 4 s
        // of pictures.
        r.frames[i].audio = tone.Pcm16(kSamplesPerFrame * 5 / 2);
    }
    r.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    const std::string in = m_dir.Write("loud.qrd", fixtures::BuildChunked(r));
    for (const std::string ext : {".mp4", ".mkv"}) {
        SCOPED_TRACE(ext);
        const std::string out = OutPath("loud" + ext);
        const cli_test::ToolResult result = RunTool({"export", in, "-o", out});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The number of milliseconds before this text is left open, so the check does not hang on
        // how the tool rounds.
        EXPECT_NE(
            result.err.find("ms of it were left out to keep the audio in step with the video"),
            std::string::npos)
            << result.err;
        const MediaFile file = ReadMediaFile(out);
        ASSERT_EQ(file.audio.size(), 1u);
        const MediaStream& audio = file.audio[0];
        // 40 pictures 100 ms apart: 4 s of video, and as much sound; AAC
        // adds its encoder's delay and pads its last frame (1024 samples each).
        EXPECT_NEAR(static_cast<double>(audio.samples) / kRate, 4.0, 2 * 1024.0 / kRate + 0.05);
        // Looks at the timeline besides the sample count: the last packet may end no later than
        // one AAC frame (128 ms) after the 4 s of video.
        const MediaPacket& last = audio.packets.back();
        EXPECT_LE(last.ptsMs + last.durationMs, 4000 + 130);
    }
}

TEST_F(ExportTest, NoAudioLeavesTheAudioOut) {
    const std::string out = OutPath("silent.mp4");
    const cli_test::ToolResult r = RunTool({"export", s_clip->path, "-o", out, "--no-audio"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const MediaFile file = ReadMediaFile(out);
    EXPECT_EQ(file.video.size(), 1u);
    EXPECT_TRUE(file.audio.empty());
}

// One broken recording among good ones: the others are written, exit 1.
// The indexed one has no audio description: its audio is 16-bit PCM, mono,
// 8000 Hz.
TEST_F(ExportTest, ManyRecordingsGoIntoADirectory) {
    const std::filesystem::path in = m_dir.Path("in");
    std::filesystem::create_directories(in);
    std::filesystem::copy_file(s_clip->path, in / "a.qrd");
    fixtures::IndexedRecording indexed;
    indexed.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
    indexed.endTime = fixtures::TimeText(2024, 1, 15, 8, 0, 9);
    indexed.encoderType = 1;
    for (const SectionPlan& s : kSections) {
        indexed.sections.push_back({kT + s.first, kT + s.first + s.seconds - 1, 0, 0});
    }
    indexed.frames = s_clip->frames;
    indexed.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    fixtures::WriteFile(in / "c.kt7", fixtures::BuildIndexed(indexed));
    // Filler bytes instead of a recording, which is the input that must fail while its neighbours
    // succeed.
    fixtures::WriteFile(in / "b.qrd", fixtures::Bytes(fixtures::Payload(5000, 3)));
    // The output is a directory and names no container, so -f mkv chooses it. With two jobs the
    // reports may come in either order, hence the searches below for single lines instead of the
    // whole text.
    const cli_test::ToolResult r =
        RunTool({"export", (in / "a.qrd").string(), (in / "b.qrd").string(),
                 (in / "c.kt7").string(), "-o", Out().string() + "/", "-j", "2", "-f", "mkv"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The full list proves two things: both good recordings were written, and the failed one left
    // neither b.mkv nor a temporary file.
    EXPECT_EQ(FilesIn(Out()), (std::vector<std::string>{"a.mkv", "c.mkv"}));
    EXPECT_NE(r.err.find("wrote " + OutPath("a.mkv") + ": 60 frames"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("localplayer: " + (in / "b.qrd").string() + ": "), std::string::npos);
    EXPECT_NE(r.err.find("exported 2 of 3 recordings, 1 failed"), std::string::npos) << r.err;
    const MediaFile c = ReadMediaFile(OutPath("c.mkv"));
    EXPECT_EQ(c.video.at(0).packets.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(c.audio.size(), 1u);
    EXPECT_EQ(c.audio[0].codec, "pcm_s16le");
    EXPECT_EQ(c.audio[0].sampleRate, kRate);
    EXPECT_EQ(c.audio[0].samples, kFrames * kSamplesPerFrame);
}

TEST_F(ExportTest, FailuresLeaveNoFile) {
    // Payloads of no known codec.
    fixtures::ChunkedRecording raw;
    raw.sections = {{kT, kT + 1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        fixtures::FrameRecord f;
        f.timeSec = kT;
        f.timeMs = static_cast<uint16_t>(i * 100);
        // The first frame is marked as a key frame, so the export cannot fail for want of a place
        // to start; what remains is that the payloads are of no known codec.
        f.keyFrame = i == 0 ? 1 : 0;
        f.video = fixtures::Payload(200, static_cast<uint8_t>(i + 1));
        raw.frames.push_back(f);
    }
    raw.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    const std::string rawPath = m_dir.Write("raw.qrd", fixtures::BuildChunked(raw));
    const cli_test::ToolResult unknown = RunTool({"export", rawPath, "-o", OutPath("raw.mp4")});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("extract writes them as they are"), std::string::npos)
        << unknown.err;
    EXPECT_TRUE(FilesIn(Out()).empty());

    // An existing output stays unless -y.
    fixtures::WriteFile(Out() / "kept.mp4", fixtures::Bytes(fixtures::Payload(10)));
    const cli_test::ToolResult exists =
        RunTool({"export", s_clip->path, "-o", OutPath("kept.mp4")});
    EXPECT_EQ(exists.exitCode, 1);
    EXPECT_NE(exists.err.find("exists; -y replaces it"), std::string::npos) << exists.err;
    // The 10 bytes written above are still there, so the refusal came before the file was touched.
    EXPECT_EQ(std::filesystem::file_size(Out() / "kept.mp4"), 10u);
    EXPECT_EQ(RunTool({"export", s_clip->path, "-o", OutPath("kept.mp4"), "-y"}).exitCode, 0);
    EXPECT_GT(std::filesystem::file_size(Out() / "kept.mp4"), 10u);

    // The recording itself as the output.
    const cli_test::ToolResult itself =
        RunTool({"export", s_clip->path, "-o", s_clip->path, "-f", "mp4", "-y"});
    EXPECT_EQ(itself.exitCode, 2);
    EXPECT_NE(itself.err.find("would replace the recording"), std::string::npos) << itself.err;

    // A device that takes no bytes: the failure comes back from the writes.
    const cli_test::ToolResult full =
        RunTool({"export", s_clip->path, "-o", "/dev/full", "-f", "mp4"});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;

    // No container by the name.
    const cli_test::ToolResult unnamed = RunTool({"export", s_clip->path, "-o", OutPath("x.avi")});
    EXPECT_EQ(unnamed.exitCode, 2);
    EXPECT_NE(unnamed.err.find("name it .mp4 or .mkv"), std::string::npos) << unnamed.err;
}

// A recording of 1.2 GB that takes a few MB of disk: Ctrl-C while it is
// written leaves neither the file nor its temporary one. Motion JPEG, since
// the muxers copy its payloads whole, also the filler's zeros.
// A Motion JPEG recording of about `size` bytes that takes a few MB of
// disk: 20 pictures, then 2 MB frames of zeros.
std::string WriteLongRecording(const fixtures::TempDir& dir, const std::string& name,
                               std::uint64_t size) {
    // Made just for its frames; its own file stays in `dir` under another name, beside the long
    // recording.
    const Clip clip = MakeClip(dir, name + ".clip.qrd", VideoCodec::MJPEG, Audio::Pcm16);
    fixtures::ChunkedRecording head;
    // A section far longer than the pictures need, so that the filler frames after them fall
    // inside it.
    head.sections = {{kT, kT + 100000, 0, 0}};
    head.frames = std::vector<fixtures::FrameRecord>(clip.frames.begin(), clip.frames.begin() + 20);
    head.offsets = fixtures::SectionOffsets::FirstFrameInSection;
    // The filler follows the 20 real pictures, which cover kT and kT + 1. Its zeros can stay holes
    // in a sparse file, which is how the recording grows to `size` with little disk space used.
    fixtures::FrameRecord filler;
    filler.timeSec = kT + 2;
    filler.video = std::vector<uint8_t>(0x200000 - 24 - 16);
    const std::filesystem::path path = dir.Path(name);
    fixtures::WriteSparseRecording(path, fixtures::BuildChunked(head), filler, size, {});
    return path.string();
}

TEST_F(ExportTest, CtrlCLeavesNoPartialFile) {
    const std::string big = WriteLongRecording(m_dir, "big.qrd", 1200000000ULL);
    // A file of the user's by the old temporary name is no business of ours.
    fixtures::WriteFile(Out() / "big.mp4.part", fixtures::Bytes(fixtures::Payload(10)));
    // Starts the tool without waiting for it, so that the test can watch its temporary file and
    // send a signal in the middle of the work.
    cli_test::RunningTool tool({"export", big, "-o", OutPath("big.mp4")}, {"TZ=UTC"});
    const std::filesystem::path temporary = cli_test::WaitForTemporary(Out());
    ASSERT_FALSE(temporary.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The form with an error code does not throw when the temporary file is gone; it then counts
    // as 0 bytes.
    const auto written = [&] {
        std::error_code ec;
        const auto size = std::filesystem::file_size(temporary, ec);
        return ec ? 0 : size;
    };
    // Waits for 8 MiB so that the interrupt lands in the middle of the writing and not before it.
    // The deadline keeps a stalled tool from hanging the test.
    while (written() < (8u << 20) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // If the export had already finished, the temporary file would be gone and the signal would
    // prove nothing.
    ASSERT_TRUE(Exists(temporary));
    tool.Signal(SIGINT);
    const cli_test::ToolResult r = tool.Finish(std::chrono::seconds(60));
    // By the shell's convention 128 plus the signal's number, which is 2 for SIGINT.
    EXPECT_EQ(r.exitCode, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted, no output written"), std::string::npos) << r.err;
    EXPECT_EQ(FilesIn(Out()), std::vector<std::string>{"big.mp4.part"});
    EXPECT_EQ(std::filesystem::file_size(Out() / "big.mp4.part"), 10u);
}

// A recording cut short while a command reads it: the command fails, says
// so, and leaves no output, whatever it had read already.
TEST_F(ExportTest, ARecordingCutWhileItIsReadFailsTheCommand) {
    // Cut to 0 the file has nothing left to read wherever the command stands; 15 MB leaves a
    // quarter of the 60 MB recording.
    const struct {
        const char* command;
        const char* output;
        std::uintmax_t cutTo;
    } cases[] = {
        {"export", "cut.mkv", 15000000},
        {"export", "cut.mp4", 15000000},
        {"extract", "cut.bin", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " to " + c.output);
        // Written again for each case, because the case before has cut the file.
        const std::string in = WriteLongRecording(m_dir, "long.qrd", 60000000ULL);
        const std::vector<std::string> arguments =
            std::string(c.command) == "export"
                ? std::vector<std::string>{"export", in, "-o", OutPath(c.output)}
                : std::vector<std::string>{"extract", in, "--video", OutPath(c.output)};
        cli_test::RunningTool running(arguments, {"TZ=UTC"});
        ASSERT_FALSE(cli_test::WaitForTemporary(Out()).empty());
        // The tool is held while the file shrinks, so it cannot run to its end before the cut. The
        // temporary file seen just above shows that the export had begun.
        running.Signal(SIGSTOP);
        std::filesystem::resize_file(in, c.cutTo);
        running.Signal(SIGCONT);
        const cli_test::ToolResult r = running.Finish(std::chrono::seconds(120));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("while it was read; no output written"), std::string::npos) << r.err;
        EXPECT_TRUE(FilesIn(Out()).empty());
    }
}

// The file's bytes, following a symbolic link. A file that cannot be opened reads as an empty
// string, so a comparison with expected text fails for it too.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Both files hold one export's pictures and packets, as FFmpeg reads them
// (the bytes differ: Matroska files carry a random identifier).
bool SameExport(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Compares codec, decoded pictures, and each packet's time and bytes of the single video
    // stream. Sound, chapters and subtitles are not looked at. The sizes are compared first, so
    // the loop can index both lists.
    const MediaFile first = ReadMediaFile(a.string());
    const MediaFile second = ReadMediaFile(b.string());
    if (first.video.size() != 1 || second.video.size() != 1) return false;
    const auto& x = first.video[0];
    const auto& y = second.video[0];
    if (x.codec != y.codec || x.pictures != y.pictures || x.packets.size() != y.packets.size()) {
        return false;
    }
    for (std::size_t i = 0; i < x.packets.size(); ++i) {
        if (x.packets[i].ptsMs != y.packets[i].ptsMs || x.packets[i].data != y.packets[i].data) {
            return false;
        }
    }
    return true;
}

// The commands that write files, each with the output it is given.
struct WritingCommand {
    // A row of the table below. `arguments` is a plain function pointer, so the lambdas there must
    // capture nothing and get both paths as parameters.
    const char* name;
    std::vector<std::string> (*arguments)(const std::string& recording, const std::string& out);
    const char* extension;
};

const WritingCommand kWritingCommands[] = {
    {"export",
     [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{"export", in, "-o", out};
     },
     ".mp4"},
    {"extract",
     [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{"extract", in, "--video", out};
     },
     ".h264"},
    {"snapshot",
     [](const std::string& in, const std::string& out) {
         return std::vector<std::string>{"snapshot", in, "--at", "1", "-o", out};
     },
     ".bmp"},
};

// What lies beside an output by the name a temporary file once had (a
// file, a link to another file) is left alone, and an output name of the
// longest legal length works: the temporary name does not grow with it.
TEST_F(ExportTest, OutputsLeaveWhatLiesBesideThemAlone) {
    for (const WritingCommand& command : kWritingCommands) {
        SCOPED_TRACE(command.name);
        // Each command starts with an empty directory, so leftovers of the one before cannot be
        // taken for its own.
        std::filesystem::remove_all(Out());
        std::filesystem::create_directories(Out());
        const std::string out = OutPath(std::string("clip") + command.extension);
        fixtures::WriteFile(out + ".part",
                            fixtures::Bytes(std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
        const cli_test::ToolResult withFile = RunTool(command.arguments(s_clip->path, out));
        EXPECT_EQ(withFile.exitCode, 0) << withFile.err;
        EXPECT_EQ(Contents(out + ".part"), "mine");
        EXPECT_GT(std::filesystem::file_size(out), 4u);

        const std::string linked = OutPath(std::string("linked") + command.extension);
        fixtures::WriteFile(Out() / "victim.txt", fixtures::Bytes(std::vector<uint8_t>{'v'}));
        // Opening this name for writing would follow the link and overwrite victim.txt; the checks
        // below ask that both the target's text and the link itself are unchanged.
        std::filesystem::create_symlink(Out() / "victim.txt", linked + ".part");
        const cli_test::ToolResult withLink = RunTool(command.arguments(s_clip->path, linked));
        EXPECT_EQ(withLink.exitCode, 0) << withLink.err;
        EXPECT_EQ(Contents(Out() / "victim.txt"), "v");
        EXPECT_TRUE(std::filesystem::is_symlink(linked + ".part"));
        EXPECT_GT(std::filesystem::file_size(linked), 4u);

        // 255 bytes is the usual limit for a file name on Linux, extension included: 251 letters
        // and ".mp4". A temporary name made by adding a suffix to this one would be refused by the
        // file system.
        const std::string longest =
            OutPath(std::string(255 - std::strlen(command.extension), 'n') + command.extension);
        const cli_test::ToolResult withLongName = RunTool(command.arguments(s_clip->path, longest));
        EXPECT_EQ(withLongName.exitCode, 0) << withLongName.err;
        EXPECT_GT(std::filesystem::file_size(longest), 4u);
        EXPECT_TRUE(cli_test::TemporariesIn(Out()).empty());
    }
}

// A second export to the same output, run to its end while the first is
// stopped half-way, leaves its own whole file; the first then moves its own
// whole file over it with -y, or fails and keeps it without.
TEST_F(ExportTest, TwoExportsToOneOutputEachWriteAWholeFile) {
    const std::string slow = WriteLongRecording(m_dir, "slow.qrd", 60000000ULL);
    const std::string out = OutPath("both.mkv");
    // The two references, each exported undisturbed. They are finished before the loop starts, so
    // the temporary file awaited there belongs to the stopped export.
    ASSERT_EQ(RunTool({"export", slow, "-o", OutPath("alone.mkv")}).exitCode, 0);
    ASSERT_EQ(RunTool({"export", s_clip->path, "-o", OutPath("quick.mkv")}).exitCode, 0);
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "-y" : "-n");
        // The round with -y leaves its output here. It has to go, or the first export with -n
        // would meet it at the start instead of finding it when it is done.
        std::filesystem::remove(out);
        std::vector<std::string> first = {"export", slow, "-o", out};
        first.push_back(replace ? "-y" : "-n");
        cli_test::RunningTool running(first, {"TZ=UTC"});
        ASSERT_FALSE(cli_test::WaitForTemporary(Out()).empty());
        running.Signal(SIGSTOP);
        // The first export has written to its temporary file alone so far, so this one can finish
        // under the common name while the other stands still.
        const cli_test::ToolResult second = RunTool({"export", s_clip->path, "-o", out, "-y"});
        EXPECT_EQ(second.exitCode, 0) << second.err;
        EXPECT_TRUE(SameExport(out, Out() / "quick.mkv"));
        running.Signal(SIGCONT);
        const cli_test::ToolResult r = running.Finish(std::chrono::seconds(120));
        if (replace) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_TRUE(SameExport(out, Out() / "alone.mkv"));
        } else {
            // With -n the first export must notice at its end that the name has been taken since
            // it began, and give up its own finished work.
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_NE(r.err.find("appeared meanwhile and is kept"), std::string::npos) << r.err;
            EXPECT_TRUE(SameExport(out, Out() / "quick.mkv"));
        }
        EXPECT_TRUE(cli_test::TemporariesIn(Out()).empty());
    }
}

TEST_F(ExportTest, ShowsAProgressBarOnATerminal) {
    // Standard error is a terminal in this run. The full bar is 30 signs wide, and the carriage
    // return before it redraws the line in place.
    const cli_test::ToolResult r =
        cli_test::RunToolOnTerminal({"export", s_clip->path, "-o", OutPath("bar.mkv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("\r[" + std::string(30, '=') + "]  100%  60 frames"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("wrote " + OutPath("bar.mkv")), std::string::npos) << r.err;
    const cli_test::ToolResult plain =
        RunTool({"export", s_clip->path, "-o", OutPath("plain.mkv")});
    ASSERT_EQ(plain.exitCode, 0);
    // The size varies, so the part after "frames, " is taken from the output itself. What the
    // comparison pins down is that standard error begins with the report line and no progress text
    // comes before it.
    EXPECT_EQ(plain.err, "wrote " + OutPath("plain.mkv") + ": 60 frames, " +
                             plain.err.substr(plain.err.find("frames, ") + 8));
    EXPECT_EQ(plain.err.find('\r'), std::string::npos);
}

}  // namespace
