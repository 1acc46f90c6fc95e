// Random calls from several threads on several interface objects, copies
// shared between the threads, callbacks that call back into the player, and
// destruction while playing. Each round checks what the library promises:
// exactly one end report per opened recording and nothing after it, and the
// process's file descriptors and threads back where they started.
//
// Flags (or the environment variables in brackets):
//   --seconds=N  rounds run until N seconds have passed  [LOCALPLAYER_STRESS_SECONDS, 3]
//   --seed=N     the seed of the first round             [LOCALPLAYER_STRESS_SEED]
//   --threads=N --objects=N --calls=N  host threads, objects per thread, calls per round
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "DecoderDouble.h"
#include "LocalPlayerInterface.h"
#include "RecordingWriter.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Rng = std::mt19937_64;

struct Settings {
    double seconds = 3;
    std::uint64_t seed = 20240115;
    int threads = 8;
    int objects = 4;
    int calls = 300;
};

Settings g_settings;

int Pick(Rng& rng, int count) { return static_cast<int>(rng() % static_cast<unsigned>(count)); }

// Objects that are copies of each other share a group. Opening and
// registering the callbacks is one step, so no call of another thread ends
// the recording before its session is registered; the other calls of the
// group run beside each other.
struct Group {
    std::shared_mutex lock;
};

// What the callbacks of one opened recording saw. Lives to the end of its round.
struct Session {
    std::atomic<int> ends{0};
    std::atomic<int> afterEnd{0};
    // Used by the callbacks alone, on the recording's worker thread; the
    // host drops it only once the end report is in, or after it stopped the
    // recording through its own copy, host.
    std::unique_ptr<LocalPlayerInterface> reentry;
    std::unique_ptr<LocalPlayerInterface> host;
    // The group of the objects that drive the recording; host calls through it.
    std::shared_ptr<Group> group;
    Rng rng;
};

void Reenter(Session& session) {
    if (session.reentry == nullptr || Pick(session.rng, 4) != 0) return;
    LocalPlayerInterface& p = *session.reentry;
    long long start = 0;
    long long end = 0;
    int count = 0;
    long volume = 0;
    switch (Pick(session.rng, 11)) {
        case 0:
            p.Pause();
            break;
        case 1:
            p.Play();
            break;
        case 2:
            p.PlayOneFrame();
            break;
        case 3:
            if (Pick(session.rng, 8) == 0) p.Stop();
            break;
        case 4:
            p.GetFileInfo(start, end, count);
            break;
        case 5:
            p.GetSectionInfo(Pick(session.rng, 4) - 1, start, end);
            break;
        case 6:
            p.Seek(Pick(session.rng, 2) == 0 ? 0 : 3);
            break;
        case 7:
            p.SetSpeed(Pick(session.rng, 40) - 20);
            break;
        case 8:
            p.SetAudioVolume(Pick(session.rng, 120) - 10);
            break;
        case 9:
            p.GetAudioVolume(volume);
            break;
        default:
            p.SetDigitalZoom(0, 0, INT_MAX, INT_MIN);
            break;
    }
}

void OnProcess(PlayState state, long long /*time*/, void* userData) {
    auto* session = static_cast<Session*>(userData);
    if (session->ends.load() > 0) ++session->afterEnd;
    if (state == PLAYSTATE_END) {
        // Last: once the host sees the end, no callback uses the reentry copy.
        ++session->ends;
        return;
    }
    Reenter(*session);
}

void OnSendFrame(_DECODEINFO* /*info*/, void* /*data*/, int /*length*/, void* userData) {
    auto* session = static_cast<Session*>(userData);
    if (session->ends.load() > 0) ++session->afterEnd;
    Reenter(*session);
}

struct Slot {
    std::unique_ptr<LocalPlayerInterface> player;
    std::shared_ptr<Group> group;
};

Slot FreshSlot() { return {std::make_unique<LocalPlayerInterface>(), std::make_shared<Group>()}; }

Slot CopyOf(const Slot& other) {
    return {std::make_unique<LocalPlayerInterface>(*other.player), other.group};
}

class Recordings {
public:
    Recordings() {
        std::vector<fixtures::FrameRecord> few;
        std::vector<fixtures::FrameRecord> many;
        for (int i = 0; i < 2000; ++i) {
            fixtures::FrameRecord frame;
            frame.timeSec = 1000 + i / 25;
            frame.timeMs = static_cast<uint16_t>(i % 25 * 40);
            frame.keyFrame = i % 25 == 0 ? 1 : 0;
            frame.video = fixtures::Payload(i % 25 == 0 ? 2000 : 200, static_cast<uint8_t>(i));
            frame.audio = fixtures::Payload(i % 3 == 0 ? 0 : 32, 7);
            if (i < 60) few.push_back(frame);
            many.push_back(frame);
        }
        fixtures::ChunkedRecording chunked;
        chunked.video = fixtures::VideoInfo{.videoFormat = 2, .encoderType = 1};
        chunked.audio = fixtures::AudioInfo{1, 8000, 16, 1, 0};
        chunked.sections = {{.startTime = 1000, .endTime = 1001},
                            {.startTime = 1002, .endTime = 2000}};
        chunked.offsets = fixtures::SectionOffsets::FirstFrameInSection;
        chunked.frames = few;
        const fixtures::Bytes shortChunked = fixtures::BuildChunked(chunked);
        m_paths.push_back(m_dir.Write("short.qrd", shortChunked));
        m_paths.push_back(
            m_dir.Write("cut.qrd", fixtures::Truncated(shortChunked, shortChunked.size() - 100)));
        chunked.frames = many;
        m_paths.push_back(m_dir.Write("long.qrd", fixtures::BuildChunked(chunked)));
        fixtures::IndexedRecording indexed;
        indexed.encoderType = 1;
        indexed.sections = chunked.sections;
        indexed.frames = few;
        m_paths.push_back(m_dir.Write("short.kt7", fixtures::BuildIndexed(indexed)));
        m_paths.push_back(m_dir.Path("missing.qrd").string());
        m_paths.push_back(m_dir.Path("short.mp4").string());
    }

    // nullptr now and then.
    const char* Any(Rng& rng) const {
        const int i = Pick(rng, static_cast<int>(m_paths.size()) + 1);
        return i == 0 ? nullptr : m_paths[static_cast<std::size_t>(i - 1)].c_str();
    }
    const char* Playable() const { return m_paths[2].c_str(); }

private:
    fixtures::TempDir m_dir;
    std::vector<std::string> m_paths;
};

// The sessions of one round, made by any thread.
class Sessions {
public:
    Session& Add(std::uint64_t seed) {
        std::lock_guard lock(m_lock);
        m_sessions.push_back(std::make_unique<Session>());
        m_sessions.back()->rng.seed(seed);
        return *m_sessions.back();
    }
    std::vector<Session*> All() {
        std::lock_guard lock(m_lock);
        std::vector<Session*> all;
        for (const auto& session : m_sessions) all.push_back(session.get());
        return all;
    }

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<Session>> m_sessions;
};

// Opens through slot and registers a session for the new recording; with
// reentry, the callbacks call back through a copy of their own.
Session& OpenAndRegister(Slot& slot, const char* path, Sessions& sessions, Rng& rng) {
    std::unique_lock exclusive(slot.group->lock);
    Session& session = sessions.Add(rng());
    LocalPlayerInterface& p = *slot.player;
    p.Open(path);
    if (Pick(rng, 2) == 0) {
        session.reentry = std::make_unique<LocalPlayerInterface>(p);
        session.host = std::make_unique<LocalPlayerInterface>(p);
        session.group = slot.group;
    }
    p.SetProcessCallBack(OnProcess, &session);
    const bool decode = Pick(rng, 2) == 0;
    p.InitModel(Pick(rng, 2) == 0, decode);
    if (!decode || Pick(rng, 2) == 0) p.SetSendFrameCallBack(OnSendFrame, &session);
    return session;
}

// One call with extreme values, under the group's shared lock.
void CallAny(LocalPlayerInterface& p, const Recordings& recordings, Rng& rng) {
    static const long kSeconds[] = {LONG_MIN, -5, 0, 1, 3, 50, LONG_MAX};
    static const int kInts[] = {INT_MIN, -17, -1, 0, 1, 16, 12345, INT_MAX};
    long long start = 0;
    long long end = 0;
    int count = 0;
    long volume = 0;
    VideoDecodeInfo video{};
    AduioParam audio{};
    char path[] = "snapshot.bmp";
    const int any = kInts[Pick(rng, 8)];
    switch (Pick(rng, 20)) {
        case 0:
        case 1:
        case 2:
            p.Play();
            break;
        case 3:
            p.Pause();
            break;
        case 4:
        case 5:
            p.PlayOneFrame();
            break;
        case 6:
            p.Stop();
            break;
        case 7:
            p.Seek(kSeconds[Pick(rng, 7)]);
            break;
        case 8:
            p.SetSpeed(any);
            break;
        case 9:
            p.GetFileInfo(start, end, count);
            break;
        case 10:
            p.GetSectionInfo(any, start, end);
            break;
        case 11:
            p.GetFileVideoInfo(Pick(rng, 2) == 0 ? nullptr : &video);
            break;
        case 12:
            p.GetFileAudioInfo(Pick(rng, 2) == 0 ? nullptr : &audio);
            break;
        case 13:
            p.SetAudio(any);
            break;
        case 14:
            p.SetAudioVolume(any);
            break;
        case 15:
            p.GetAudioVolume(volume);
            break;
        case 16:
            p.CaptureBitmap(Pick(rng, 2) == 0 ? nullptr : path);
            break;
        case 17:
            p.SetDigitalZoom(any, kInts[Pick(rng, 8)], any, 0);
            break;
        case 18:
            p.InitModel(Pick(rng, 2) == 0, Pick(rng, 2) == 0);
            break;
        default:
            static int window;
            p.SetWindowHwnd(Pick(rng, 2) == 0 ? nullptr : reinterpret_cast<HWND>(&window));
            break;
    }
    (void)recordings;
}

// What one host thread does in a round.
class HostThread {
public:
    HostThread(std::vector<Slot> slots, const Recordings& recordings, Sessions& sessions,
               std::uint64_t seed)
        : m_slots(std::move(slots)), m_recordings(recordings), m_sessions(sessions), m_rng(seed) {}
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    void Run(int calls, const std::vector<Slot>& pool) {
        for (int i = 0; i < calls; ++i) {
            DropEndedReentries();
            Step(pool);
        }
        // Stopped first: after Stop no callback of the recording uses its
        // reentry copy any more.
        for (Session* session : m_mine) {
            if (session->host == nullptr) continue;
            std::shared_lock shared(session->group->lock);
            session->host->Stop();
        }
        m_slots.clear();
    }

    std::vector<Session*>& Mine() { return m_mine; }

private:
    void Step(const std::vector<Slot>& pool) {
        Slot& slot =
            m_slots[static_cast<std::size_t>(Pick(m_rng, static_cast<int>(m_slots.size())))];
        const Slot& other =
            m_slots[static_cast<std::size_t>(Pick(m_rng, static_cast<int>(m_slots.size())))];
        switch (Pick(m_rng, 24)) {
            case 0:
            case 1:
            case 2:
                m_mine.push_back(
                    &OpenAndRegister(slot, m_recordings.Any(m_rng), m_sessions, m_rng));
                break;
            case 3: {
                // Open beside the other calls of the group; nothing registered.
                std::shared_lock shared(slot.group->lock);
                slot.player->Open(m_recordings.Playable());
                break;
            }
            case 4:
                slot = FreshSlot();
                break;
            case 5:
                slot = CopyOf(other);
                break;
            case 6:
                *slot.player = *other.player;
                slot.group = other.group;
                break;
            case 7:
                slot = CopyOf(
                    pool[static_cast<std::size_t>(Pick(m_rng, static_cast<int>(pool.size())))]);
                break;
            case 8:
                *slot.player = *slot.player;
                break;
            default: {
                std::shared_lock shared(slot.group->lock);
                CallAny(*slot.player, m_recordings, m_rng);
                break;
            }
        }
    }

    void DropEndedReentries() {
        for (Session* session : m_mine) {
            if (session->reentry != nullptr && session->ends.load() > 0) {
                session->reentry.reset();
                session->host.reset();
            }
        }
    }

    std::vector<Slot> m_slots;
    const Recordings& m_recordings;
    Sessions& m_sessions;
    Rng m_rng;
    std::vector<Session*> m_mine;
};

// Entries of a /proc directory; -1 where there is none.
int CountEntries(const char* directory) {
#if defined(_WIN32)
    (void)directory;
    return -1;
#else
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator(directory, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return error ? -1 : count;
#endif
}

// A thread that has been joined may linger in the process list a moment.
bool BackTo(const char* directory, int expected) {
    const Clock::time_point deadline = Clock::now() + 10s;
    while (CountEntries(directory) != expected) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

void RunRound(const Recordings& recordings, std::uint64_t seed, long& calls, long& opened) {
    Rng rng(seed);
    Sessions sessions;
    std::vector<Slot> pool;
    for (int i = 0; i < g_settings.threads; ++i) {
        pool.push_back(FreshSlot());
        OpenAndRegister(pool.back(), recordings.Playable(), sessions, rng);
        if (Pick(rng, 2) == 0) pool.back().player->Play();
    }
    std::vector<std::unique_ptr<HostThread>> hosts;
    for (int t = 0; t < g_settings.threads; ++t) {
        std::vector<Slot> slots;
        for (int i = 0; i < g_settings.objects; ++i) {
            slots.push_back(
                i % 2 == 0 ? CopyOf(pool[static_cast<std::size_t>((t + i) % g_settings.threads)])
                           : FreshSlot());
        }
        hosts.push_back(
            std::make_unique<HostThread>(std::move(slots), recordings, sessions, rng()));
    }
    std::vector<std::thread> threads;
    for (auto& host : hosts) {
        threads.emplace_back([&host, &pool] { host->Run(g_settings.calls, pool); });
    }
    for (std::thread& thread : threads) thread.join();
    for (Slot& slot : pool) slot.player->Stop();
    // Every recording that still had callbacks running is stopped now.
    for (Session* session : sessions.All()) {
        session->reentry.reset();
        session->host.reset();
    }
    pool.clear();

    const std::vector<Session*> all = sessions.All();
    opened += static_cast<long>(all.size());
    calls += static_cast<long>(g_settings.threads) * g_settings.calls;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->ends.load(), 1) << "session " << i;
        EXPECT_EQ(all[i]->afterEnd.load(), 0) << "session " << i;
    }
    decoder_double::Reset();
}

// A sanitizer starts a helper thread with the process's first thread. That
// first thread, joined, may still be listed a moment; the count of threads
// to come back to is taken once it is gone.
void StartFirstThread() {
#if defined(_WIN32)
    std::thread([] {}).join();
#else
    long id = 0;
    std::thread([&id] { id = syscall(SYS_gettid); }).join();
    const std::filesystem::path entry = "/proc/self/task/" + std::to_string(id);
    const Clock::time_point deadline = Clock::now() + 10s;
    std::error_code error;
    while (std::filesystem::exists(entry, error) && Clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
#endif
}

TEST(Stress, RandomCallsKeepEveryPromise) {
    const Recordings recordings;
    StartFirstThread();
    const int fds = CountEntries("/proc/self/fd");
    const int tasks = CountEntries("/proc/self/task");
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(static_cast<long>(g_settings.seconds * 1000));
    long calls = 0;
    long opened = 0;
    int rounds = 0;
    do {
        const std::uint64_t seed = g_settings.seed + static_cast<std::uint64_t>(rounds);
        SCOPED_TRACE("reproduce with --seed=" + std::to_string(seed) + " --seconds=0");
        RunRound(recordings, seed, calls, opened);
        EXPECT_TRUE(BackTo("/proc/self/fd", fds))
            << "file descriptors left open: " << CountEntries("/proc/self/fd") << " for " << fds;
        EXPECT_TRUE(BackTo("/proc/self/task", tasks))
            << "threads left running: " << CountEntries("/proc/self/task") << " for " << tasks;
        ++rounds;
    } while (!::testing::Test::HasFailure() && Clock::now() < end);
    std::printf("%d rounds, %ld host calls, %ld recordings opened\n", rounds, calls, opened);
}

bool ReadNumber(const char* text, const char* name, double& value) {
    const std::string prefix = std::string("--") + name + "=";
    if (std::string(text).rfind(prefix, 0) != 0) return false;
    value = std::strtod(text + prefix.size(), nullptr);
    return true;
}

void ReadSettings(int argc, char** argv) {
    if (const char* seconds = std::getenv("LOCALPLAYER_STRESS_SECONDS")) {
        g_settings.seconds = std::strtod(seconds, nullptr);
    }
    if (const char* seed = std::getenv("LOCALPLAYER_STRESS_SEED")) {
        g_settings.seed = std::strtoull(seed, nullptr, 10);
    }
    for (int i = 1; i < argc; ++i) {
        double value = 0;
        if (ReadNumber(argv[i], "seconds", value)) g_settings.seconds = value;
        if (ReadNumber(argv[i], "seed", value)) g_settings.seed = static_cast<std::uint64_t>(value);
        if (ReadNumber(argv[i], "threads", value)) g_settings.threads = static_cast<int>(value);
        if (ReadNumber(argv[i], "objects", value)) g_settings.objects = static_cast<int>(value);
        if (ReadNumber(argv[i], "calls", value)) g_settings.calls = static_cast<int>(value);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ReadSettings(argc, argv);
    return RUN_ALL_TESTS();
}
