// The control operations of an opened recording that play nothing: the
// decoder instance, the window, the descriptions, volume, audio, snapshot,
// zoom and speed, and how their results come back to the host.
#include <optional>
#include <utility>

#include "PlayerTestSupport.h"

namespace player_test {
namespace {

using std::vector;

// Fixture for calls that go to an opened recording without playing it. The tests read the decoder
// double's log to see which library functions a call reached, in which order and with which
// arguments.
class ControlTest : public PlayerTest {
protected:
    // Opens path; with an instance, the double's first handle.
    void OpenIn(LocalPlayerInterface& player, const std::string& path, bool withInstance) {
        // A fatal assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        ASSERT_EQ(player.Open(path.c_str()), PLAY_OK);
        if (withInstance) {
            // The second argument asks for decoding, and that is what creates an instance; with
            // false none is made.
            ASSERT_TRUE(player.InitModel(false, true));
        }
    }

    // Keeps the video description that Chunked supplies, format 7 and encoder 9, which the
    // description test expects back.
    fixtures::ChunkedRecording WithAudio(fixtures::AudioInfo audio) {
        fixtures::ChunkedRecording recording = Chunked(Frames(1));
        recording.audio = audio;
        return recording;
    }
};

TEST_F(ControlTest, WithoutInstanceTheInstanceCallsAreNotReadyButTheFileAnswers) {
    fixtures::ChunkedRecording recording = Chunked(Frames(1));
    // The file does have an audio description, so the refusal below comes from the missing
    // instance and not from missing data.
    recording.audio = fixtures::AudioInfo{1, 2, 3, 4, 5};
    recording.sections = {{.startTime = 100, .endTime = 200}, {.startTime = 300, .endTime = 400}};
    LocalPlayerInterface player;
    ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(recording), false));

    VideoDecodeInfo video{};
    AduioParam audio{};
    long volume = 0;
    const vector<std::pair<const char*, std::function<int()>>> calls = {
        {"GetFileVideoInfo", [&] { return player.GetFileVideoInfo(&video); }},
        {"GetFileAudioInfo", [&] { return player.GetFileAudioInfo(&audio); }},
        {"SetAudio", [&] { return player.SetAudio(1); }},
        {"SetAudioVolume(50)", [&] { return player.SetAudioVolume(50); }},
        // The instance check comes before the range check.
        {"SetAudioVolume(500)", [&] { return player.SetAudioVolume(500); }},
        {"GetAudioVolume", [&] { return player.GetAudioVolume(volume); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), PLAY_ERR_NOT_READY);
    }
    // The refusals are decided in the player; no library function is reached with an empty handle.
    EXPECT_TRUE(decoder_double::Calls().empty());

    long long start = 0;
    long long end = 0;
    int count = 0;
    ASSERT_TRUE(player.GetFileInfo(start, end, count));
    EXPECT_EQ(count, 2);
    // The span comes from the file information and not from the sections, whose times run from 100
    // to 400 and would give 300. Here it is 53 minutes and 53 seconds, 3233 s.
    EXPECT_EQ(end - start, 53 * 60 + 53) << "05:06:07 to 06:00:00";
    // Sections are numbered from 1: number 2 is the second entry, while 0 and 3 are out of range.
    ASSERT_TRUE(player.GetSectionInfo(2, start, end));
    EXPECT_EQ(start, 300);
    EXPECT_EQ(end, 400);
    EXPECT_FALSE(player.GetSectionInfo(3, start, end));
    EXPECT_FALSE(player.GetSectionInfo(0, start, end));
}

TEST_F(ControlTest, InitModelCreatesTheInstanceWithEncoderTypeFirst) {
    fixtures::ChunkedRecording noVideo = Chunked(Frames(1));
    // Without a video description both arguments of the create call fall back to 0, and the
    // instance is made all the same.
    noVideo.video.reset();
    fixtures::IndexedRecording indexed;
    indexed.encoderType = 5;
    indexed.sections = {{.startTime = 0, .endTime = 100}};
    struct Case {
        const char* name;
        std::string path;
        // Encoder type first, then video format. The indexed recording supplies an encoder type
        // only, so its format is 0.
        vector<long long> createArgs;
    };
    const vector<Case> cases = {
        {"chunked, format 7 and encoder 9", WriteChunked(Chunked(Frames(1)), "video.qrd"), {9, 7}},
        {"chunked without video description", WriteChunked(noVideo, "novideo.qrd"), {0, 0}},
        {"indexed, encoder 5", WriteIndexed(indexed), {5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The player of the previous case was destroyed at the end of its turn; the reset also
        // clears what its teardown may have logged.
        decoder_double::Reset();
        LocalPlayerInterface player;
        ASSERT_EQ(player.Open(c.path.c_str()), PLAY_OK);
        EXPECT_TRUE(player.InitModel(true, true));
        const vector<Call> calls = decoder_double::Calls();
        // Compares the whole log, so a second library call made while creating the instance would
        // fail the test.
        ASSERT_EQ(FunctionsOf(calls), vector<std::string>{"ZELO_CreateInstance"});
        EXPECT_EQ(calls[0].args, c.createArgs);
    }
}

TEST_F(ControlTest, InitModelReleasesTheOldInstanceBeforeCreatingANewOne) {
    LocalPlayerInterface player;
    ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), true));
    ASSERT_TRUE(player.InitModel(false, true));
    const vector<Call> calls = decoder_double::Calls();
    ASSERT_EQ(FunctionsOf(calls),
              (vector<std::string>{"ZELO_CreateInstance", "ZELO_ReleaseInstance",
                                   "ZELO_CreateInstance"}));
    // The release names the old handle. Creating first and releasing afterwards would change the
    // order checked above.
    EXPECT_EQ(calls[1].args, vector<long long>{kFirstHandle});
    // The new instance is the one in use.
    EXPECT_EQ(player.SetAudio(1), PLAY_OK);
    // The double hands out rising handles, so the second instance is kFirstHandle + 1. A player
    // that kept the released handle would show here.
    EXPECT_EQ(decoder_double::CallsOf("ZELO_SetAudio").at(0).args,
              (vector<long long>{kFirstHandle + 1, 1}));
}

TEST_F(ControlTest, InitModelFailsWhenTheLibraryGivesNoInstance) {
    LocalPlayerInterface player;
    ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), false));
    // A handle of 0 means that no instance was made. The player must not treat it as one, so
    // SetAudio still answers that it is not ready.
    decoder_double::SetResult("ZELO_CreateInstance", 0);
    EXPECT_FALSE(player.InitModel(false, true));
    EXPECT_EQ(player.SetAudio(1), PLAY_ERR_NOT_READY);
}

TEST_F(ControlTest, InitModelWithoutDecodingCreatesNothing) {
    LocalPlayerInterface player;
    ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), false));
    // Succeeds because there is nothing to create, in contrast to the failed creation, which
    // returns false.
    EXPECT_TRUE(player.InitModel(true, false));
    EXPECT_TRUE(decoder_double::Calls().empty());
    EXPECT_EQ(player.SetAudio(1), PLAY_ERR_NOT_READY);
}

TEST_F(ControlTest, FileDescriptionsNeedAnInstanceAndLeaveOtherFieldsAlone) {
    fixtures::ChunkedRecording bare = Chunked(Frames(1));
    bare.video.reset();
    struct Case {
        const char* name;
        fixtures::ChunkedRecording recording;
        int videoResult;
        VideoDecodeInfo video;
        int audioResult;
        AduioParam audio;
    };
    // Each field starts with its own negative value. A field that is overwritten by mistake, or
    // filled from the wrong source, therefore shows up in the comparison.
    const VideoDecodeInfo untouchedVideo{-1, -2};
    const AduioParam untouchedAudio{-1, -2, -3, -4, -5, -6, -7, -8};
    // Of the file's audio values 11, 22, 33, 44 and 55, the first four reach the host and 55 does
    // not; the spare fields keep their negative values. A first value of 0 counts as no audio
    // description at all: the call fails and writes nothing, although 22 to 55 are present. The
    // video description is judged on its own and still succeeds.
    const vector<Case> cases = {
        {"both descriptions",
         WithAudio({11, 22, 33, 44, 55}),
         PLAY_OK,
         {7, 9},
         PLAY_OK,
         {-1, -2, -3, 11, 22, 44, -7, 33}},
        {"no descriptions", bare, PLAY_FAILED, untouchedVideo, PLAY_FAILED, untouchedAudio},
        {"audio with a first value of 0",
         WithAudio({0, 22, 33, 44, 55}),
         PLAY_OK,
         {7, 9},
         PLAY_FAILED,
         untouchedAudio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(c.recording), true));
        // Fresh copies for each case, so that values filled in earlier cannot pass for new ones.
        VideoDecodeInfo video = untouchedVideo;
        AduioParam audio = untouchedAudio;
        EXPECT_EQ(player.GetFileVideoInfo(&video), c.videoResult);
        EXPECT_EQ(player.GetFileAudioInfo(&audio), c.audioResult);
        EXPECT_EQ(video.videoFormat, c.video.videoFormat);
        EXPECT_EQ(video.encoderType, c.video.encoderType);
        // Both lists name the fields in the same order, and comparing them whole prints all values
        // when one differs.
        const vector<int> got{audio.spare1,      audio.spare2,      audio.spare3,
                              audio.audioParam1, audio.audioParam2, audio.audioParam4,
                              audio.spare4,      audio.audioParam3};
        const vector<int> want{c.audio.spare1,      c.audio.spare2,      c.audio.spare3,
                               c.audio.audioParam1, c.audio.audioParam2, c.audio.audioParam4,
                               c.audio.spare4,      c.audio.audioParam3};
        EXPECT_EQ(got, want);
    }
}

TEST_F(ControlTest, FileDescriptionsRefuseANullRecord) {
    // The null check comes before the instance check, since the answer is the same without an
    // instance. For the volume it is the other way round: there the missing instance is reported
    // before a bad value.
    for (bool withInstance : {false, true}) {
        SCOPED_TRACE(withInstance ? "with instance" : "without instance");
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(
            OpenIn(player, WriteChunked(WithAudio({11, 22, 33, 44, 55})), withInstance));
        EXPECT_EQ(player.GetFileVideoInfo(nullptr), PLAY_ERR_INVALID_ARG);
        EXPECT_EQ(player.GetFileAudioInfo(nullptr), PLAY_ERR_INVALID_ARG);
    }
}

TEST_F(ControlTest, SetWindowHwndAttachesStartsAndSetsTheAudioParameters) {
    struct Case {
        const char* name;
        std::optional<fixtures::AudioInfo> audio;
        // The library takes the file's values in another order: 11, 22, 33, 44, 55 arrive as 11,
        // 22, 44, 55, 33. With no description, or a first value of 0, the fixed set 0, 0, 1, 0, 16
        // goes out as a whole and no value from the file is mixed in.
        vector<long long> audioParams;
    };
    const vector<Case> cases = {
        {"audio description",
         fixtures::AudioInfo{11, 22, 33, 44, 55},
         {kFirstHandle, 11, 22, 44, 55, 33}},
        {"no audio description", std::nullopt, {kFirstHandle, 0, 0, 1, 0, 16}},
        {"audio description with a first value of 0",
         fixtures::AudioInfo{0, 22, 33, 44, 55},
         {kFirstHandle, 0, 0, 1, 0, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarts the handles as well as the log, which is why each case can expect kFirstHandle.
        decoder_double::Reset();
        fixtures::ChunkedRecording recording = Chunked(Frames(1));
        recording.audio = c.audio;
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(recording), true));
        // Leaves out the create call made by OpenIn, so the list below starts with the window.
        const std::size_t before = decoder_double::Calls().size();

        EXPECT_TRUE(player.SetWindowHwnd(SomeWindow()));
        const vector<Call> calls = CallsSince(before);
        ASSERT_EQ(FunctionsOf(calls),
                  (vector<std::string>{"ZELO_InitPlayInstance", "ZELO_StartPlayStream",
                                       "ZELO_SetAudioParam", "ZELO_SetAudio"}));
        EXPECT_EQ(calls[0].args, (vector<long long>{kFirstHandle, AddressOf(SomeWindow())}));
        EXPECT_EQ(calls[1].args, vector<long long>{kFirstHandle});
        EXPECT_EQ(calls[2].args, c.audioParams);
        // Attaching a window also switches the audio on, without a SetAudio call from the host.
        EXPECT_EQ(calls[3].args, (vector<long long>{kFirstHandle, 1}));
    }
}

TEST_F(ControlTest, SetWindowHwndReportsARefusedWindowAndStopsThere) {
    // Only 1 counts as success. The value 2 is here because a plain test for non-zero would accept
    // it.
    for (int refusal : {0, 2, -1}) {
        SCOPED_TRACE(refusal);
        decoder_double::Reset();
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), true));
        decoder_double::SetResult("ZELO_InitPlayInstance", refusal);
        const std::size_t before = decoder_double::Calls().size();
        EXPECT_FALSE(player.SetWindowHwnd(SomeWindow()));
        // After a refusal the stream is not started and no audio parameters are set.
        EXPECT_EQ(FunctionsOf(CallsSince(before)), vector<std::string>{"ZELO_InitPlayInstance"});
    }
}

TEST_F(ControlTest, SetWindowHwndWithoutWindowOrInstanceAttachesNothing) {
    LocalPlayerInterface player;
    // No instance yet, so the window is accepted while there is nothing to attach it to.
    ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), false));
    // Stored but not attached: the instance made afterwards stays without it.
    EXPECT_TRUE(player.SetWindowHwnd(SomeWindow()));
    ASSERT_TRUE(player.InitModel(false, true));
    EXPECT_EQ(FunctionsOf(decoder_double::Calls()), vector<std::string>{"ZELO_CreateInstance"});
    // A null window is refused even though an instance exists by now, and the library hears
    // nothing of it.
    EXPECT_FALSE(player.SetWindowHwnd(nullptr));
    EXPECT_EQ(FunctionsOf(decoder_double::Calls()), vector<std::string>{"ZELO_CreateInstance"});
}

struct InstanceCallCase {
    const char* name;
    std::function<int(LocalPlayerInterface&)> call;
    // Names the function whose answer is set and whose calls are then looked up, so it must be the
    // one that `call` reaches.
    const char* function;
    // nullopt: the library is not called.
    std::optional<int> libraryResult;
    int expected;
    // Checked only when the library is called; the rejected values leave it empty.
    vector<long long> args;
};

TEST_F(ControlTest, VolumeAndAudioCheckTheirArgumentsAndConvertTheLibraryResult) {
    auto volume = [](long v) {
        // v is captured by copy, because the returned function runs after this call has ended.
        return [v](LocalPlayerInterface& p) { return p.SetAudioVolume(v); };
    };
    auto audio = [](int on) { return [on](LocalPlayerInterface& p) { return p.SetAudio(on); }; };
    const long long h = kFirstHandle;
    // The volume range is 0 to 100 with both ends included: -1 and 101 are rejected before the
    // library, 0 and 100 pass unchanged. An answer of 2 counts as a failure just like 0.
    const vector<InstanceCallCase> cases = {
        {"volume -1", volume(-1), "ZELO_SetVolume", std::nullopt, PLAY_ERR_INVALID_ARG, {}},
        {"volume 101", volume(101), "ZELO_SetVolume", std::nullopt, PLAY_ERR_INVALID_ARG, {}},
        {"volume 0", volume(0), "ZELO_SetVolume", 1, PLAY_OK, {h, 0}},
        {"volume 100", volume(100), "ZELO_SetVolume", 1, PLAY_OK, {h, 100}},
        {"volume refused", volume(50), "ZELO_SetVolume", 0, PLAY_FAILED, {h, 50}},
        {"volume answered 2", volume(50), "ZELO_SetVolume", 2, PLAY_FAILED, {h, 50}},
        {"audio off", audio(0), "ZELO_SetAudio", 1, PLAY_OK, {h, 0}},
        {"audio refused", audio(1), "ZELO_SetAudio", 0, PLAY_FAILED, {h, 1}},
    };
    for (const InstanceCallCase& c : cases) {
        SCOPED_TRACE(c.name);
        decoder_double::Reset();
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), true));
        // Set after OpenIn and before the call under test; each case begins with a reset, so no
        // answer carries over.
        if (c.libraryResult) decoder_double::SetResult(c.function, *c.libraryResult);
        EXPECT_EQ(c.call(player), c.expected);
        const vector<Call> calls = decoder_double::CallsOf(c.function);
        if (!c.libraryResult) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, c.args);
    }
}

TEST_F(ControlTest, GetAudioVolumeLetsTheLibraryFillTheHostsValue) {
    for (int libraryResult : {1, 0}) {
        SCOPED_TRACE(libraryResult);
        decoder_double::Reset();
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), true));
        decoder_double::SetResult("ZELO_GetVolume", libraryResult);
        decoder_double::SetVolume(37);
        // Starts at a value that differs from the double's 37, so a result that was never filled
        // in is noticed.
        long volume = -1;
        EXPECT_EQ(player.GetAudioVolume(volume), libraryResult == 1 ? PLAY_OK : PLAY_FAILED);
        const vector<Call> calls = decoder_double::CallsOf("ZELO_GetVolume");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args[0], kFirstHandle);
        // After a failure the content of volume is left open; callers have to look at the result
        // first.
        if (libraryResult == 1) {
            EXPECT_EQ(volume, 37);
        }
    }
}

TEST_F(ControlTest, CaptureAndZoomPassTheCurrentHandleAndConvertTheResult) {
    char path[] = "snap.bmp";
    struct Result {
        int library;
        int expected;
    };
    const vector<Result> results = {
        {1, PLAY_OK}, {0, PLAY_FAILED}, {2, PLAY_FAILED}, {-1, PLAY_FAILED}};
    // Unlike volume and audio, these two calls do not ask for an instance. Without one the library
    // is still called, with handle 0, and its answer decides the result.
    for (bool withInstance : {true, false}) {
        for (const Result& r : results) {
            SCOPED_TRACE(std::string(withInstance ? "instance" : "no instance") + ", library " +
                         std::to_string(r.library));
            decoder_double::Reset();
            LocalPlayerInterface player;
            ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), withInstance));
            const long long h = withInstance ? kFirstHandle : 0;
            decoder_double::SetResult("ZELO_CaptureBitmap", r.library);
            decoder_double::SetResult("ZELO_SetDigitalZoom", r.library);

            EXPECT_EQ(player.CaptureBitmap(path), r.expected);
            // The negative value checks that the coordinates are passed on with their sign and
            // without a range check.
            EXPECT_EQ(player.SetDigitalZoom(10, -20, 30, 40), r.expected);
            const vector<Call> capture = decoder_double::CallsOf("ZELO_CaptureBitmap");
            ASSERT_EQ(capture.size(), 1u);
            EXPECT_EQ(capture[0].args.at(0), h);
            EXPECT_EQ(capture[0].text, "snap.bmp");
            const vector<Call> zoom = decoder_double::CallsOf("ZELO_SetDigitalZoom");
            ASSERT_EQ(zoom.size(), 1u);
            EXPECT_EQ(zoom[0].args, (vector<long long>{h, 10, -20, 30, 40}));
        }
    }
}

TEST_F(ControlTest, CaptureToANullPathFailsWithoutTheLibrary) {
    LocalPlayerInterface player;
    ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), true));
    // A null path gives the general failure here, not the invalid argument that the description
    // calls return for a null record.
    EXPECT_EQ(player.CaptureBitmap(nullptr), PLAY_FAILED);
    EXPECT_TRUE(decoder_double::CallsOf("ZELO_CaptureBitmap").empty());
}

TEST_F(ControlTest, SpeedGoesToTheLibraryUnchangedAndPauseCallsNothing) {
    for (bool withInstance : {true, false}) {
        SCOPED_TRACE(withInstance ? "with instance" : "without instance");
        decoder_double::Reset();
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), withInstance));
        const std::size_t before = decoder_double::Calls().size();
        // Pausing succeeds although nothing is playing, with or without an instance, and leaves no
        // trace in the library's log.
        EXPECT_EQ(player.Pause(), PLAY_OK);
        EXPECT_TRUE(CallsSince(before).empty());

        const long long h = withInstance ? kFirstHandle : 0;
        // No range is enforced: negative values, 0 and the largest 32-bit int all go through as
        // they are.
        for (int speed : {-4, 0, 1, 16, 0x7FFFFFFF}) {
            EXPECT_EQ(player.SetSpeed(speed), PLAY_OK);
        }
        // Gathers the arguments in call order, so one comparison covers the values, their order
        // and the number of calls.
        vector<vector<long long>> args;
        for (const Call& call : decoder_double::CallsOf("ZELO_SetSpeed")) args.push_back(call.args);
        EXPECT_EQ(args,
                  (vector<vector<long long>>{{h, -4}, {h, 0}, {h, 1}, {h, 16}, {h, 0x7FFFFFFF}}));
    }
}

TEST_F(ControlTest, SetSpeedReportsTheLibrarysAnswer) {
    // Again 1 alone is success; 2 and -1 fail although they are not zero.
    const vector<std::pair<int, int>> cases = {
        {1, PLAY_OK}, {0, PLAY_FAILED}, {-1, PLAY_FAILED}, {2, PLAY_FAILED}};
    // Without an instance the library's answer counts just the same, so a speed call is never
    // reported as not ready here.
    for (bool withInstance : {true, false}) {
        LocalPlayerInterface player;
        ASSERT_NO_FATAL_FAILURE(OpenIn(player, WriteChunked(Chunked(Frames(1))), withInstance));
        for (const auto& [library, expected] : cases) {
            SCOPED_TRACE(std::to_string(library) + (withInstance ? " with" : " without"));
            // The answer stays set until replaced. Every row sets its own before calling, so the 2
            // left by the first pass does not disturb the second.
            decoder_double::SetResult("ZELO_SetSpeed", library);
            EXPECT_EQ(player.SetSpeed(12345), expected);
        }
    }
}

}  // namespace
}  // namespace player_test
