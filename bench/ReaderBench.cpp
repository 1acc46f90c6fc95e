// Seeking and raw extraction through the player, each against a floor that
// the benchmark writes itself: the same work done with plain reads. Every
// figure is the player's time over the floor's, measured in turn in one run.
// Counters: figure (the ratio), target (the ratio to stay within; 0: none).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LocalPlayerInterface.h"
#include "RecordingWriter.h"
#include "localplayer.h"

extern char** environ;

namespace {

constexpr int kFramesPerSecond = 25;
constexpr int kHeaderBytes = 24;
constexpr std::int32_t kStart = 1705305600;

// A chunked recording of one section, written frame by frame: the 24-hour
// one would not fit in memory as frame descriptions.
struct Recording {
    fixtures::TempDir dir;
    std::string path;
    std::uint64_t bytes = 0;
    std::int64_t frames = 0;
    std::int64_t firstFrame = 0;

    Recording(const char* name, int seconds, std::size_t recordBytes) {
        path = dir.Path(name).string();
        frames = static_cast<std::int64_t>(seconds) * kFramesPerSecond;
        fixtures::ChunkedRecording head;
        head.video = fixtures::VideoInfo{2, 1};
        head.audio = fixtures::AudioInfo{1, 8000, 16, 1, 0};
        head.sections = {{kStart, kStart + seconds - 1, 0, 0}};
        // The first frame follows the header, whose size the offset does not change.
        firstFrame = static_cast<std::int64_t>(fixtures::BuildChunked(head).size());
        head.sections[0].fileOffset = static_cast<std::int32_t>(firstFrame);
        fixtures::SparseFile file(path);
        file.Write(fixtures::BuildChunked(head));
        const auto payload = fixtures::Payload(recordBytes - kHeaderBytes, 5);
        fixtures::Bytes block;
        for (std::int64_t i = 0; i < frames; ++i) {
            fixtures::FrameRecord frame;
            frame.videoParam1 = 1280;
            frame.videoParam2 = 720;
            frame.videoParam3 = 25;
            frame.timeSec = kStart + static_cast<std::int32_t>(i / kFramesPerSecond);
            frame.timeMs = static_cast<std::uint16_t>(i % kFramesPerSecond * 40);
            frame.keyFrame = i % kFramesPerSecond == 0 ? 1 : 0;
            frame.video = payload;
            fixtures::AppendFrame(block, frame);
            if (block.size() >= (1u << 22)) {
                file.Write(block);
                block = fixtures::Bytes();
            }
        }
        file.Write(block);
        bytes = file.Position();
        file.Close();
    }
};

// 24 hours of 84-byte records: 2.16 M records, 181 MB.
const Recording& Day() {
    static const Recording recording("day.qrd", 24 * 3600, 84);
    return recording;
}

// 10 minutes of 20 KB records: 15,000 records, 307 MB.
const Recording& TenMinutes() {
    static const Recording recording("ten-minutes.qrd", 600, 20 * 1024);
    return recording;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the player's way and the floor in turn, once per iteration, and
// reports the ratio of their medians; prepare runs before each, untimed.
void Compare(benchmark::State& state, const std::function<void()>& subject,
             const std::function<void()>& floor, double target,
             const std::function<void()>& prepare = {}) {
    std::vector<double> subjectTimes;
    std::vector<double> floorTimes;
    for (auto _ : state) {
        if (prepare) prepare();
        floorTimes.push_back(Seconds(floor));
        if (prepare) prepare();
        const double seconds = Seconds(subject);
        subjectTimes.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    const double subjectMedian = Median(subjectTimes);
    const double floorMedian = Median(floorTimes);
    state.counters["figure"] = subjectMedian / floorMedian;
    state.counters["target"] = target;
    state.counters["subject_ms"] = subjectMedian * 1000;
    state.counters["floor_ms"] = floorMedian * 1000;
    state.SetLabel("ratio");
}

class Descriptor {
public:
    explicit Descriptor(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY)) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

struct Header {
    std::int64_t milliseconds;
    std::int64_t recordBytes;
    std::uint32_t videoLength;
    bool keyFrame;
};

std::uint32_t Load32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

Header Parse(const unsigned char* p) {
    const auto ms = static_cast<std::int64_t>(p[6] | p[7] << 8);
    const auto sec = static_cast<std::int32_t>(Load32(p + 8));
    const std::uint32_t video = Load32(p + 12);
    const auto audio = static_cast<std::int64_t>(p[20] | p[21] << 8);
    return {std::int64_t{sec} * 1000 + ms, kHeaderBytes + std::int64_t{video} + audio, video,
            p[22] == 1};
}

// Stops the walk when the first key frame at or after the target is found.
class SeekGoal {
public:
    explicit SeekGoal(std::int64_t targetSeconds) : m_target(targetSeconds * 1000) {}
    bool Reached(const Header& header) {
        if (header.videoLength < 50) return false;
        if (m_zero < 0) m_zero = header.milliseconds;
        return header.milliseconds - m_zero >= m_target && header.keyFrame;
    }

private:
    std::int64_t m_target;
    std::int64_t m_zero = -1;
};

constexpr std::size_t kFloorBuffer = 1 << 20;

// Page-aligned memory for the floors: where a copy's target lies against its
// source in the page changes the speed of the system's copy on some
// processors, and the floor is the fastest plain pass.
template <typename T>
T* PageAligned(std::size_t bytes) {
    static_assert(sizeof(T) == 1);
    return static_cast<T*>(std::aligned_alloc(4096, bytes));
}

// Calls record(bytes, length) for every whole record from offset on, read
// through a 1 MiB buffer; stops when it returns false.
template <typename Record>
void WalkRecords(const std::string& path, std::int64_t offset, Record record) {
    static unsigned char* const buffer = PageAligned<unsigned char>(kFloorBuffer);
    Descriptor file(path);
    ::lseek(file.get(), offset, SEEK_SET);
    std::size_t have = 0;
    std::size_t at = 0;
    for (;;) {
        if (have - at < kHeaderBytes ||
            have - at < static_cast<std::size_t>(Parse(&buffer[at]).recordBytes)) {
            std::memmove(buffer, buffer + at, have - at);
            have -= at;
            at = 0;
            const ssize_t got = ::read(file.get(), buffer + have, kFloorBuffer - have);
            if (got <= 0) return;
            have += static_cast<std::size_t>(got);
            continue;
        }
        const Header header = Parse(&buffer[at]);
        if (!record(&buffer[at], header)) return;
        at += static_cast<std::size_t>(header.recordBytes);
    }
}

// The floor of a seek: one pass through a 1 MiB buffer, each header parsed in memory.
void SeekFloor(const Recording& recording, std::int64_t seconds) {
    SeekGoal goal(seconds);
    std::int64_t position = recording.firstFrame;
    WalkRecords(recording.path, position, [&](const unsigned char*, const Header& header) {
        if (goal.Reached(header)) return false;
        position += header.recordBytes;
        return true;
    });
    benchmark::DoNotOptimize(position);
}

// The floor of a seek through large records: one pread per header.
void PreadWalk(const Recording& recording, std::int64_t seconds) {
    SeekGoal goal(seconds);
    Descriptor file(recording.path);
    std::int64_t position = recording.firstFrame;
    unsigned char header[kHeaderBytes];
    while (::pread(file.get(), header, sizeof header, position) == kHeaderBytes) {
        const Header parsed = Parse(header);
        if (goal.Reached(parsed)) break;
        position += parsed.recordBytes;
    }
    benchmark::DoNotOptimize(position);
}

// The seek alone, on a player that has the recording open.
class PlayerSeek {
public:
    explicit PlayerSeek(const Recording& recording) : m_path(recording.path) { Reopen(); }
    void operator()(long seconds) {
        if (m_opened) benchmark::DoNotOptimize(m_player.Seek(seconds));
    }
    // A new open forgets what earlier seeks learned.
    void Reopen() { m_opened = m_player.Open(m_path.c_str()) == PLAY_OK; }

private:
    std::string m_path;
    LocalPlayerInterface m_player;
    bool m_opened = false;
};

struct Extraction {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::uint64_t bytes = 0;

    static void OnFrame(_DECODEINFO*, void*, int length, void* user) {
        static_cast<Extraction*>(user)->bytes += static_cast<std::uint64_t>(length);
    }
    static void OnProcess(PlayState state, long long, void* user) {
        if (state != PLAYSTATE_END) return;
        auto* self = static_cast<Extraction*>(user);
        std::lock_guard guard(self->lock);
        self->done = true;
        self->ended.notify_all();
    }
};

// Raw extraction as a host does it: decode mode off, the send-frame
// callback, or its in-place form.
void PlayerExtract(const std::string& path, bool inPlace = false) {
    LocalPlayerInterface player;
    Extraction extraction;
    if (player.Open(path.c_str()) != PLAY_OK) return;
    player.SetProcessCallBack(&Extraction::OnProcess, &extraction);
    player.InitModel(true, false);
    if (inPlace) {
        player.SetSendFrameCallBackInPlace(&Extraction::OnFrame, &extraction);
    } else {
        player.SetSendFrameCallBack(&Extraction::OnFrame, &extraction);
    }
    player.Play();
    std::unique_lock guard(extraction.lock);
    extraction.ended.wait(guard, [&] { return extraction.done; });
    benchmark::DoNotOptimize(extraction.bytes);
}

void PlayerExtract(const Recording& recording, bool inPlace = false) {
    PlayerExtract(recording.path, inPlace);
}

// The floor of extraction: the 1 MiB pass copying each record into a reused buffer.
void CopyRecordsFloor(const Recording& recording) {
    static unsigned char* const frame = PageAligned<unsigned char>(0x200000);
    std::uint64_t bytes = 0;
    WalkRecords(recording.path, recording.firstFrame,
                [&](const unsigned char* record, const Header& header) {
                    const auto length = static_cast<std::size_t>(header.recordBytes);
                    std::memcpy(frame, record, length);
                    bytes += length - kHeaderBytes;
                    benchmark::ClobberMemory();
                    return true;
                });
    benchmark::DoNotOptimize(bytes);
}

// A plain read() pass over the whole file through a 1 MiB buffer.
void ReadPass(const std::string& path) {
    static char* const buffer = PageAligned<char>(kFloorBuffer);
    Descriptor file(path);
    std::uint64_t bytes = 0;
    for (ssize_t got; (got = ::read(file.get(), buffer, kFloorBuffer)) > 0;) {
        bytes += static_cast<std::uint64_t>(got);
    }
    benchmark::DoNotOptimize(bytes);
}

void ReadPass(const Recording& recording) { ReadPass(recording.path); }

// cat FILE > /dev/null, the whole process.
void Cat(const Recording& recording) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "cat";
    std::string path = recording.path;
    char* argv[] = {program.data(), path.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "cat", &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Near the end of 24 hours: the scan passes 2.16 M headers.
void BM_SeekNearTheEndOf24Hours(benchmark::State& state) {
    const Recording& day = Day();
    constexpr long kSeconds = 24 * 3600 - 10;
    PlayerSeek seek(day);
    Compare(
        state, [&] { seek(kSeconds); }, [&] { SeekFloor(day, kSeconds); }, 3.0,
        [&] { seek.Reopen(); });
}
BENCHMARK(BM_SeekNearTheEndOf24Hours)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same seek once an earlier one has indexed the recording up to there:
// the figure is the median in milliseconds, beside a plain binary search
// among a key frame a second of 24 hours.
void BM_SeekNearTheEndOf24HoursOnceIndexed(benchmark::State& state) {
    const Recording& day = Day();
    constexpr long kSeconds = 24 * 3600 - 10;
    std::vector<std::int64_t> keys(24 * 3600);
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<std::int64_t>(i) * 1000;
    const auto lookup = [&] {
        benchmark::DoNotOptimize(std::lower_bound(keys.begin(), keys.end(), kSeconds * 1000));
    };
    PlayerSeek seek(day);
    seek(kSeconds);
    std::vector<double> subjectTimes;
    std::vector<double> lookupTimes;
    for (auto _ : state) {
        lookupTimes.push_back(Seconds(lookup));
        const double seconds = Seconds([&] { seek(kSeconds); });
        subjectTimes.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["figure"] = Median(subjectTimes) * 1000;
    state.counters["target"] = 1.0;
    state.counters["lookup_ms"] = Median(lookupTimes) * 1000;
    state.SetLabel("ms");
}
BENCHMARK(BM_SeekNearTheEndOf24HoursOnceIndexed)
    ->Iterations(101)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first seek after an open that the player left idle long enough for
// its pump to index the 24 hours in the background: a lookup too. The
// figure is the median in milliseconds.
void BM_FirstSeekNearTheEndOf24HoursAfterAnIdleOpen(benchmark::State& state) {
    const Recording& day = Day();
    constexpr long kSeconds = 24 * 3600 - 10;
    PlayerSeek seek(day);
    std::vector<double> subjectTimes;
    for (auto _ : state) {
        seek.Reopen();
        // The idle pump walks the 2.16 M headers in about 20 ms here.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double seconds = Seconds([&] { seek(kSeconds); });
        subjectTimes.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["figure"] = Median(subjectTimes) * 1000;
    state.counters["target"] = 1.0;
    state.SetLabel("ms");
}
BENCHMARK(BM_FirstSeekNearTheEndOf24HoursAfterAnIdleOpen)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SeekIntoTheMiddleOf20KBRecords(benchmark::State& state) {
    const Recording& recording = TenMinutes();
    constexpr long kSeconds = 300;
    PlayerSeek seek(recording);
    Compare(
        state, [&] { seek(kSeconds); }, [&] { PreadWalk(recording, kSeconds); }, 1.5,
        [&] { seek.Reopen(); });
}
BENCHMARK(BM_SeekIntoTheMiddleOf20KBRecords)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Scrubbing: 100 seeks to random seconds of the 24 hours on one open
// recording, against the same seeks each on a recording opened for it alone,
// which walks from the first section every time.
void BM_ScrubThe24HoursVsFreshSeeks(benchmark::State& state) {
    const Recording& day = Day();
    std::mt19937 random(24);
    std::uniform_int_distribution<long> pick(1, 24 * 3600 - 10);
    std::vector<long> targets(100);
    for (long& target : targets) target = pick(random);
    PlayerSeek seek(day);
    const auto scrub = [&] {
        for (const long target : targets) seek(target);
    };
    const auto freshSeeks = [&] {
        double seconds = 0;
        for (const long target : targets) {
            seek.Reopen();
            seconds += Seconds([&] { seek(target); });
        }
        return seconds;
    };
    std::vector<double> subjectTimes;
    std::vector<double> floorTimes;
    for (auto _ : state) {
        floorTimes.push_back(freshSeeks());
        seek.Reopen();
        const double seconds = Seconds(scrub);
        subjectTimes.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["figure"] = Median(subjectTimes) / Median(floorTimes);
    state.counters["target"] = 0.1;
    state.counters["subject_ms"] = Median(subjectTimes) * 1000;
    state.counters["floor_ms"] = Median(floorTimes) * 1000;
    state.SetLabel("ratio");
}
BENCHMARK(BM_ScrubThe24HoursVsFreshSeeks)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ExtractTinyRecordsVsCopyPass(benchmark::State& state) {
    const Recording& day = Day();
    Compare(
        state, [&] { PlayerExtract(day); }, [&] { CopyRecordsFloor(day); }, 3.0);
}
BENCHMARK(BM_ExtractTinyRecordsVsCopyPass)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Extract20KBRecordsVsReadPass(benchmark::State& state) {
    const Recording& recording = TenMinutes();
    Compare(
        state, [&] { PlayerExtract(recording); }, [&] { ReadPass(recording); }, 1.15);
}
BENCHMARK(BM_Extract20KBRecordsVsReadPass)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The host handed each record where it lies in the read buffer: no copy.
void BM_Extract20KBRecordsInPlaceVsReadPass(benchmark::State& state) {
    const Recording& recording = TenMinutes();
    Compare(
        state, [&] { PlayerExtract(recording, true); }, [&] { ReadPass(recording); }, 1.15);
}
BENCHMARK(BM_Extract20KBRecordsInPlaceVsReadPass)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// cat copies nothing into a buffer of its own; it stands beside the floors.
void BM_ExtractTinyRecordsVsCat(benchmark::State& state) {
    const Recording& day = Day();
    Compare(
        state, [&] { PlayerExtract(day); }, [&] { Cat(day); }, 0);
}
BENCHMARK(BM_ExtractTinyRecordsVsCat)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Extract20KBRecordsVsCat(benchmark::State& state) {
    const Recording& recording = TenMinutes();
    Compare(
        state, [&] { PlayerExtract(recording); }, [&] { Cat(recording); }, 0);
}
BENCHMARK(BM_Extract20KBRecordsVsCat)
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A chunked recording of one record, then 1 GiB of damage (random bytes or
// zeros), then one more record: playing it crosses the damage in one search.
// Bare: the random bytes alone, no header and no record.
struct DamagedGigabyte {
    fixtures::TempDir dir;
    std::string path;

    explicit DamagedGigabyte(bool zeros, bool bare = false) {
        constexpr std::uint64_t kDamage = 1ull << 30;
        path = dir.Path(bare ? "bare.qrd" : zeros ? "zeros.qrd" : "random.qrd").string();
        if (bare) {
            fixtures::SparseFile file(path);
            WriteRandom(file, kDamage);
            file.Close();
            return;
        }
        fixtures::ChunkedRecording head;
        head.startTime = fixtures::TimeText(2024, 1, 15, 8, 0, 0);
        head.endTime = fixtures::TimeText(2024, 1, 15, 8, 1, 0);
        head.video = fixtures::VideoInfo{2, 1};
        head.sections = {{kStart, kStart + 60, 0, 0}};
        fixtures::FrameRecord frame;
        frame.timeSec = kStart;
        frame.keyFrame = 1;
        frame.video = fixtures::Payload(1000, 1);
        head.frames = {frame};
        head.offsets = fixtures::SectionOffsets::FirstFrameInSection;
        fixtures::SparseFile file(path);
        file.Write(fixtures::BuildChunked(head));
        if (zeros) {
            file.Hole(kDamage);
        } else {
            WriteRandom(file, kDamage);
        }
        frame.timeSec = kStart + 1;
        fixtures::Bytes last;
        fixtures::AppendFrame(last, frame);
        file.Write(last);
        file.Close();
    }

    static void WriteRandom(fixtures::SparseFile& file, std::uint64_t count) {
        std::mt19937_64 random(7);
        std::vector<std::uint64_t> block(1 << 17);
        for (std::uint64_t done = 0; done < count; done += block.size() * 8) {
            for (std::uint64_t& word : block) word = random();
            fixtures::Bytes bytes(std::vector<std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(block.data()),
                reinterpret_cast<const std::uint8_t*>(block.data() + block.size())));
            file.Write(bytes);
        }
    }
};

// One file of random damage for every benchmark that crosses it.
const DamagedGigabyte& RandomGigabyte() {
    static const DamagedGigabyte damaged(false);
    return damaged;
}

// What `check` and `check --salvage` do: one walk over the records.
void Check(const std::string& path, bool salvage) {
    lp_check_result result{};
    const int32_t code = salvage ? lp_check_salvage(path.c_str(), &result, sizeof result)
                                 : lp_check(path.c_str(), &result, sizeof result);
    if (code != LP_OK) std::abort();
    benchmark::DoNotOptimize(result);
}

// Playback across 1 GiB of random bytes, at no less than half the speed of
// a read pass over the file.
void BM_PlayAcross1GiBOfRandomBytesVsReadPass(benchmark::State& state) {
    const DamagedGigabyte& damaged = RandomGigabyte();
    Compare(
        state, [&] { PlayerExtract(damaged.path); }, [&] { ReadPass(damaged.path); }, 2.0);
}
BENCHMARK(BM_PlayAcross1GiBOfRandomBytesVsReadPass)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_PlayAcross1GiBOfZerosVsReadPass(benchmark::State& state) {
    static const DamagedGigabyte damaged(true);
    Compare(
        state, [&] { PlayerExtract(damaged.path); }, [&] { ReadPass(damaged.path); }, 2.0);
}
BENCHMARK(BM_PlayAcross1GiBOfZerosVsReadPass)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// check across the 1 GiB of random bytes, and the salvage of the same file
// and of 1 GiB of random bytes alone (no header, no record), each at no less
// than half the speed of a read pass.
void BM_CheckAcross1GiBOfRandomBytesVsReadPass(benchmark::State& state) {
    const DamagedGigabyte& damaged = RandomGigabyte();
    Compare(
        state, [&] { Check(damaged.path, false); }, [&] { ReadPass(damaged.path); }, 2.0);
}
BENCHMARK(BM_CheckAcross1GiBOfRandomBytesVsReadPass)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SalvageAcross1GiBOfRandomBytesVsReadPass(benchmark::State& state) {
    const DamagedGigabyte& damaged = RandomGigabyte();
    Compare(
        state, [&] { Check(damaged.path, true); }, [&] { ReadPass(damaged.path); }, 2.0);
}
BENCHMARK(BM_SalvageAcross1GiBOfRandomBytesVsReadPass)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Salvage1GiBOfRandomBytesAloneVsReadPass(benchmark::State& state) {
    static const DamagedGigabyte damaged(false, true);
    Compare(
        state, [&] { Check(damaged.path, true); }, [&] { ReadPass(damaged.path); }, 2.0);
}
BENCHMARK(BM_Salvage1GiBOfRandomBytesAloneVsReadPass)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
