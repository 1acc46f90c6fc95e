// What playback hands over, frame by frame: to the decoder library or to the
// send-frame callback, with the header values, the section number and a
// progress report per frame; single frames and seeking.
#include <climits>

#include "PlayerTestSupport.h"

namespace player_test {
namespace {

using std::vector;

// Every kind of record once: both payloads, audio only, neither, a short
// video-only record (34 bytes), and a time with the top bit set.
vector<fixtures::FrameRecord> MixedFrames() {
    // The three parameters and the milliseconds get distinct values, so a swapped pair shows up in
    // the checks. 0xFFFF also shows a 16-bit value that is wrongly sign-extended, because it would
    // arrive as -1 instead of 65535.
    fixtures::FrameRecord both = Frame(1000, 30, 8);
    both.videoParam1 = 0x0102;
    both.videoParam2 = 0x0304;
    both.videoParam3 = 0xFFFF;
    both.timeMs = 999;
    return {both, Frame(1001, 0, 16), Frame(1002, 0, 0), Frame(1003, 10, 0), Frame(-2, 5, 0)};
}

// Process callback times for MixedFrames, one per record, including the record with no payload.
// The time -2 has the bit pattern 0xFFFFFFFE and is reported as 4294967294, not as -2.
const vector<long long> kMixedProgress = {1000, 1001, 1002, 1003, 0xFFFFFFFEll};

// The tests here declare the Recorder before the player. The player holds only a raw pointer to it
// as user data, so the recorder has to be destroyed last.
class PlaybackTest : public PlayerTest {
protected:
    // Opens the recording with the recorder as process callback.
    void Open(LocalPlayerInterface& player, const fixtures::ChunkedRecording& recording,
              Recorder& recorder) {
        const std::string path = WriteChunked(recording);
        // A fatal assertion only returns from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
        player.SetProcessCallBack(&Recorder::OnProcess, &recorder);
    }

    // One end report that is also the last report means that nothing followed the end. Call this
    // once the player is destroyed, so that a second end report sent while closing would be
    // counted too.
    static void ExpectEndsOnce(const Recorder& recorder) {
        const vector<Report> reports = recorder.Reports();
        // back() on an empty vector is undefined, hence the fatal check before it.
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(recorder.Ends(), 1);
        EXPECT_EQ(reports.back().state, PLAYSTATE_END);
        EXPECT_EQ(reports.back().time, 0);
    }
};

// One way to set up the player before Play. The handle is the value expected as first argument of
// the decoder calls, 0 when no instance was created.
struct RouteCase {
    const char* name;
    std::function<void(LocalPlayerInterface&)> setup;
    bool sendFrameCallback;
    long long handle;
};

// The decoder gets the frames in every case here. A send-frame callback alone does not divert them
// while decode mode is on, and switching decode mode off does not either while no callback is set.
TEST_F(PlaybackTest, FramesReachTheDecoderWithTheirHeaderValuesAndPayloads) {
    const vector<RouteCase> cases = {
        {"decoder instance", [](auto& p) { ASSERT_TRUE(p.InitModel(false, true)); }, false,
         kFirstHandle},
        {"no instance", [](auto&) {}, false, 0},
        {"decode mode off without send-frame callback",
         [](auto& p) { ASSERT_TRUE(p.InitModel(false, false)); }, false, 0},
        {"decode mode on with a send-frame callback",
         [](auto& p) { ASSERT_TRUE(p.InitModel(false, true)); }, true, kFirstHandle},
    };
    const vector<fixtures::FrameRecord> frames = MixedFrames();
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not once per case. Without this reset the calls of earlier
        // cases would be counted again, and the next instance would not get kFirstHandle.
        decoder_double::Reset();
        Recorder recorder;
        {
            // The inner block destroys the player before the checks, so whatever it sends while
            // closing is part of what they see.
            LocalPlayerInterface player;
            ASSERT_NO_FATAL_FAILURE(Open(player, Chunked(frames), recorder));
            // The ASSERT in a setup lambda leaves only the lambda; this wrapper ends the test when
            // the setup fails.
            ASSERT_NO_FATAL_FAILURE(c.setup(player));
            if (c.sendFrameCallback) {
                ASSERT_EQ(player.SetSendFrameCallBack(&Recorder::OnSendFrame, &recorder), 0);
            }
            ASSERT_EQ(player.Play(), PLAY_OK);
            ASSERT_TRUE(recorder.WaitForEnd());
        }
        const long long h = c.handle;
        // Of the five records, the first, fourth and fifth hold video. The arguments are handle,
        // payload pointer, length, three parameters, seconds, milliseconds and section number; the
        // pointer is compared separately because its value changes from run to run.
        const vector<Call> video = decoder_double::CallsOf("ZELO_SendVideoFrame");
        ASSERT_EQ(video.size(), 3u) << "records without video stay away from it";
        EXPECT_EQ(ArgsWithoutPointer(video[0]),
                  (vector<long long>{h, 30, 0x0102, 0x0304, 0xFFFF, 1000, 999, 0}));
        EXPECT_EQ(ArgsWithoutPointer(video[1]), (vector<long long>{h, 10, 0, 0, 0, 1003, 0, 0}));
        // The decoder gets the time as the signed -2, while the process callback gets the same
        // time widened with zeros.
        EXPECT_EQ(ArgsWithoutPointer(video[2]), (vector<long long>{h, 5, 0, 0, 0, -2, 0, 0}));
        EXPECT_EQ(video[0].data, frames[0].video);
        EXPECT_EQ(video[1].data, frames[3].video) << "the payload, not the header";
        EXPECT_EQ(video[2].data, frames[4].video);

        const vector<Call> audio = decoder_double::CallsOf("ZELO_SendAudioFrame");
        ASSERT_EQ(audio.size(), 2u);
        EXPECT_EQ(ArgsWithoutPointer(audio[0]), (vector<long long>{h, 8, 1000, 999, 0}));
        EXPECT_EQ(ArgsWithoutPointer(audio[1]), (vector<long long>{h, 16, 1001, 0, 0}));
        // Both pointers belong to the first record, whose video is 30 bytes long: its audio starts
        // right behind, in the same buffer.
        EXPECT_EQ(audio[0].args[1], video[0].args[1] + 30) << "audio follows the video";
        EXPECT_EQ(audio[0].data, frames[0].audio);
        EXPECT_EQ(audio[1].data, frames[1].audio);

        // This matters for the last case, where a send-frame callback is registered and still gets
        // nothing.
        EXPECT_TRUE(recorder.Frames().empty());
        EXPECT_EQ(recorder.ProgressTimes(), kMixedProgress) << "times widened with zeros";
        ExpectEndsOnce(recorder);
    }
}

// The counterpart of the decoder routes: with decode mode off and a callback set, records go to
// the host alone, even when a decoder instance exists.
TEST_F(PlaybackTest, WithDecodeModeOffTheSendFrameCallbackGetsEveryRecord) {
    const vector<RouteCase> cases = {
        {"decode mode off", [](auto& p) { ASSERT_TRUE(p.InitModel(false, false)); }, true, 0},
        // Decode mode stays off for the rest of the recording.
        {"decode mode off, then an instance",
         [](auto& p) {
             ASSERT_TRUE(p.InitModel(true, false));
             ASSERT_TRUE(p.InitModel(false, true));
         },
         true, kFirstHandle},
    };
    const vector<fixtures::FrameRecord> frames = MixedFrames();
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        decoder_double::Reset();
        Recorder recorder;
        {
            LocalPlayerInterface player;
            ASSERT_NO_FATAL_FAILURE(Open(player, Chunked(frames), recorder));
            ASSERT_NO_FATAL_FAILURE(c.setup(player));
            ASSERT_EQ(player.SetSendFrameCallBack(&Recorder::OnSendFrame, &recorder), 0);
            ASSERT_EQ(player.Play(), PLAY_OK);
            ASSERT_TRUE(recorder.WaitForEnd());
        }
        // The second case does create an instance, so the empty call lists below come from the
        // routing and not from a missing instance.
        EXPECT_EQ(decoder_double::CallsOf("ZELO_CreateInstance").size(), c.handle != 0 ? 1u : 0u);
        EXPECT_TRUE(decoder_double::CallsOf("ZELO_SendVideoFrame").empty());
        EXPECT_TRUE(decoder_double::CallsOf("ZELO_SendAudioFrame").empty());

        const vector<SentFrame> sent = recorder.Frames();
        // All five records arrive, also the one with neither payload, which comes with length 0.
        ASSERT_EQ(sent.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const fixtures::FrameRecord& f = frames[i];
            const _DECODEINFO& info = sent[i].info;
            // Comparing the fields as one vector prints them together on a mismatch. The section
            // number is 0 throughout because the recording has a single section, even for the time
            // -2 that lies outside it.
            EXPECT_EQ(
                (vector<int>{info.videoParam1, info.videoParam2, info.videoParam3, info.videoLength,
                             info.audioLength, info.timeSec, info.timeMs, info.sectionNo}),
                (vector<int>{f.videoParam1, f.videoParam2, f.videoParam3,
                             static_cast<int>(f.video.size()), static_cast<int>(f.audio.size()),
                             f.timeSec, f.timeMs, 0}));
            // The callback gets one block, video first and audio directly after it, and the length
            // covers both: 30 + 8 = 38 bytes for the first record.
            vector<unsigned char> payload = f.video;
            payload.insert(payload.end(), f.audio.begin(), f.audio.end());
            EXPECT_EQ(sent[i].length, static_cast<int>(payload.size()));
            EXPECT_EQ(sent[i].data, payload);
        }
        EXPECT_EQ(recorder.ProgressTimes(), kMixedProgress);
        ExpectEndsOnce(recorder);
    }
}

TEST_F(PlaybackTest, ANullProcessCallbackUnregistersAndANullSendFrameCallbackIsRefused) {
    Recorder first;
    Recorder second;
    {
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(Open(player, Chunked(Frames(2)), first));
        // The second recorder is passed along with each null callback, so a player that kept the
        // user data and dropped the null would show up as entries there.
        player.SetProcessCallBack(nullptr, &second);
        ASSERT_TRUE(player.InitModel(false, false));
        ASSERT_EQ(player.SetSendFrameCallBack(&Recorder::OnSendFrame, &first), 0);
        // The refused call must leave the earlier registration in force: the frames below still
        // reach the first recorder.
        EXPECT_EQ(player.SetSendFrameCallBack(nullptr, &second), PLAY_ERR_INVALID_ARG);
        ASSERT_EQ(player.Play(), PLAY_OK);
        // No end report can come after unregistering, so the test waits for the frames instead.
        ASSERT_TRUE(first.WaitForFrames(2));
    }
    EXPECT_EQ(first.Frames().size(), 2u);
    EXPECT_TRUE(first.Reports().empty());
    EXPECT_TRUE(second.Frames().empty());
    EXPECT_TRUE(second.Reports().empty()) << "no report after unregistering, not even the end";
}

TEST_F(PlaybackTest, ACallbackThatUnregistersItselfGetsNoFurtherReport) {
    Recorder recorder;
    LocalPlayerInterface player;
    ASSERT_NO_FATAL_FAILURE(Open(player, Chunked(Frames(5)), recorder));
    // This runs on the worker thread, inside the report itself, so SetProcessCallBack has to work
    // when called from a callback.
    recorder.onReport = [&player](const Report&) { player.SetProcessCallBack(nullptr, nullptr); };
    ASSERT_EQ(player.Play(), PLAY_OK);
    ASSERT_TRUE(recorder.WaitForProgress(1));
    // The frames play on to the end; only the reports stop.
    ASSERT_TRUE(decoder_double::WaitForCalls("ZELO_SendVideoFrame", 5, kWait));
    // The end report would be due by now, but there is no callback left to receive it: one
    // progress report remains and no end.
    EXPECT_EQ(player.Stop(), PLAY_OK);
    EXPECT_EQ(recorder.Reports().size(), 1u);
    EXPECT_EQ(recorder.Ends(), 0);
}

// Frame times and expected section numbers pair up by index.
struct SectionCase {
    const char* name;
    // nullopt: no section table at all.
    std::optional<vector<fixtures::Section>> sections;
    vector<int32_t> frameTimes;
    vector<long long> sectionNumbers;
};

// With no table or a single section, each frame gets 0, inside or outside. With more, a frame gets
// the 1-based number of the first section that holds it, both bounds included. A frame outside all
// sections takes the next value of a count that runs -1, -2, -3 in playing order: 250 and 260 lie
// in the same gap, yet get -1 and -2. In the overlap case 255 lies in all three sections and gets
// 1, while 350 lies only in the second and gets 2.
vector<SectionCase> SectionCases() {
    const vector<fixtures::Section> gaps = {{.startTime = 100, .endTime = 199},
                                            {.startTime = 300, .endTime = 399},
                                            {.startTime = 500, .endTime = 599}};
    return {
        {"no section table", std::nullopt, {10, 20}, {0, 0}},
        {"one section",
         vector<fixtures::Section>{{.startTime = 100, .endTime = 200}},
         {50, 150, 250},
         {0, 0, 0}},
        {"three sections with gaps",
         gaps,
         {150, 250, 260, 350, 450, 550, 700},
         {1, -1, -2, 2, -3, 3, -4}},
        {"inclusive bounds",
         gaps,
         {99, 100, 199, 200, 300, 399, 400, 500, 599, 600},
         {-1, 1, 1, -2, 2, 2, -3, 3, 3, -4}},
        {"overlaps: the lowest number wins",
         vector<fixtures::Section>{{.startTime = 100, .endTime = 300},
                                   {.startTime = 200, .endTime = 400},
                                   {.startTime = 250, .endTime = 260}},
         {255, 350, 100},
         {1, 2, 1}},
        {"signed times",
         vector<fixtures::Section>{{.startTime = -100, .endTime = -1},
                                   {.startTime = 0, .endTime = 100}},
         // The last a day after every section: further is damage.
         {-50, 50, -200, 100 + 86400},
         {1, 2, -1, -2}},
    };
}

TEST_F(PlaybackTest, EveryFrameCarriesTheNumberOfTheSectionThatHoldsIt) {
    for (bool toHost : {false, true}) {
        for (const SectionCase& c : SectionCases()) {
            SCOPED_TRACE(std::string(toHost ? "send-frame callback: " : "decoder: ") + c.name);
            decoder_double::Reset();
            fixtures::ChunkedRecording recording = Chunked({});
            recording.withFileInfo = c.sections.has_value();
            recording.sections = c.sections.value_or(vector<fixtures::Section>{});
            recording.offsets = fixtures::SectionOffsets::AsGiven;
            // Each frame has video and no audio, so it gives exactly one number on either route.
            for (int32_t t : c.frameTimes) recording.frames.push_back(Frame(t, 20));
            Recorder recorder;
            {
                LocalPlayerInterface player;
                ASSERT_NO_FATAL_FAILURE(Open(player, recording, recorder));
                if (toHost) {
                    ASSERT_TRUE(player.InitModel(false, false));
                    ASSERT_EQ(player.SetSendFrameCallBack(&Recorder::OnSendFrame, &recorder), 0);
                }
                ASSERT_EQ(player.Play(), PLAY_OK);
                ASSERT_TRUE(recorder.WaitForEnd());
            }
            // Both routes are gathered without a branch: only one should have entries, and a frame
            // delivered to both would make the list too long. The section number is the last
            // argument of the decoder call.
            vector<long long> numbers;
            for (const Call& call : decoder_double::CallsOf("ZELO_SendVideoFrame")) {
                numbers.push_back(call.args.back());
            }
            for (const SentFrame& frame : recorder.Frames())
                numbers.push_back(frame.info.sectionNo);
            EXPECT_EQ(numbers, c.sectionNumbers);
        }
    }
}

// The first call plays times 1, 2 and 3, since the first two records hold only audio; the second
// call plays time 4 alone.
TEST_F(PlaybackTest, PlayOneFramePlaysThroughAudioUpToTheNextVideoThenIdles) {
    vector<fixtures::FrameRecord> frames = {Frame(1, 0, 8), Frame(2, 0, 8), Frame(3, 20, 8),
                                            Frame(4, 20, 0)};
    // Far more than one turn can play: a pump that does not idle shows it.
    for (int t = 5; t < 200; ++t) frames.push_back(Frame(t, 20, 4));
    Recorder recorder;
    {
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(Open(player, Chunked(frames), recorder));
        ASSERT_TRUE(player.InitModel(false, true));

        // Marks the end of the call log, so that CallsSince returns only what the next
        // PlayOneFrame causes. Waiting for progress before reading it gives the worker time to
        // make those calls.
        std::size_t before = decoder_double::Calls().size();
        ASSERT_EQ(player.PlayOneFrame(), PLAY_OK);
        ASSERT_TRUE(recorder.WaitForProgress(3));
        EXPECT_EQ(CallsSince(before).at(0).function, "ZELO_NotifySeek");
        EXPECT_EQ(CallsSince(before).at(0).args, (vector<long long>{kFirstHandle, 0, 0}));

        before = decoder_double::Calls().size();
        ASSERT_EQ(player.PlayOneFrame(), PLAY_OK);
        ASSERT_TRUE(recorder.WaitForProgress(4));
        EXPECT_EQ(CallsSince(before).at(0).function, "ZELO_NotifySeek");
    }
    // A time 5 here would mean that the pump ran on after the video frame. Nothing calls Stop, so
    // the single end report comes from destroying the player.
    EXPECT_EQ(recorder.ProgressTimes(), (vector<long long>{1, 2, 3, 4}));
    EXPECT_EQ(recorder.Ends(), 1);
    // Video comes from times 3 and 4, audio from times 1, 2 and 3.
    EXPECT_EQ(decoder_double::CallsOf("ZELO_SendVideoFrame").size(), 2u);
    EXPECT_EQ(decoder_double::CallsOf("ZELO_SendAudioFrame").size(), 3u);
}

TEST_F(PlaybackTest, PlayStartsWithANotifySeekOnlyWithAnInstance) {
    for (bool withInstance : {true, false}) {
        SCOPED_TRACE(withInstance ? "with instance" : "without instance");
        decoder_double::Reset();
        Recorder recorder;
        {
            LocalPlayerInterface player;
            ASSERT_NO_FATAL_FAILURE(Open(player, Chunked(Frames(2)), recorder));
            if (withInstance) {
                ASSERT_TRUE(player.InitModel(false, true));
            }
            // Taken after InitModel, so that the calls made to create the instance do not count as
            // the first ones of Play.
            const std::size_t before = decoder_double::Calls().size();
            ASSERT_EQ(player.Play(), PLAY_OK);
            ASSERT_TRUE(recorder.WaitForEnd());
            const vector<Call> calls = CallsSince(before);
            // Holds without an instance too, because the frames then go to the decoder with handle
            // 0.
            ASSERT_FALSE(calls.empty());
            if (withInstance) {
                EXPECT_EQ(calls[0].function, "ZELO_NotifySeek");
                EXPECT_EQ(calls[0].args, (vector<long long>{kFirstHandle, 0, 0}));
            } else {
                EXPECT_TRUE(decoder_double::CallsOf("ZELO_NotifySeek").empty());
            }
        }
    }
}

TEST_F(PlaybackTest, SeekMovesToTheKeyFrameAndTellsTheDecoder) {
    vector<fixtures::FrameRecord> frames = {Frame(1000, 60), Frame(1001, 60), Frame(1002, 60),
                                            Frame(1003, 60)};
    // Time 1001 is no key frame, so a seek to it has to move on to 1002.
    frames[1].keyFrame = 0;
    fixtures::ChunkedRecording recording = Chunked(frames);
    recording.sections = {{.startTime = 1000, .endTime = 1003}};
    Recorder recorder;
    {
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(Open(player, recording, recorder));
        ASSERT_TRUE(player.InitModel(false, true));
        long long start = 0;
        long long end = 0;
        int count = 0;
        ASSERT_TRUE(player.GetFileInfo(start, end, count));

        // Beyond every frame, also when the value does not fit the stream's int.
        EXPECT_FALSE(player.Seek(INT_MAX));
        EXPECT_FALSE(player.Seek(LONG_MAX));
        // A seek that fails must not reach the decoder.
        EXPECT_TRUE(decoder_double::CallsOf("ZELO_NotifySeek").empty());

        // The argument counts seconds from the start of the recording: 1 asks for 1001, the key
        // frame found is 1002, and the decoder is told the start and the offset 2.
        ASSERT_TRUE(player.Seek(1));
        const vector<Call> seeks = decoder_double::CallsOf("ZELO_NotifySeek");
        ASSERT_EQ(seeks.size(), 1u);
        EXPECT_EQ(seeks[0].args, (vector<long long>{kFirstHandle, static_cast<int32_t>(start), 2}))
            << "the key frame after the second asked for";
        ASSERT_EQ(player.Play(), PLAY_OK);
        ASSERT_TRUE(recorder.WaitForEnd());
    }
    // Play continues from the sought frame; 1000 and 1001 are never played.
    EXPECT_EQ(recorder.ProgressTimes(), (vector<long long>{1002, 1003}));
}

}  // namespace
}  // namespace player_test
