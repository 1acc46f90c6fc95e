/*
 * Checks the text and JSON forms of the recording report against summaries filled in by hand, with
 * no recording file or tool run involved. Each case sets only the fields it is about and leaves
 * the rest at their defaults, then passes the same summary to PrintInfo and InfoJson, so the two
 * forms are held to the same facts. Text checks search for a fragment ending in a newline, which
 * pins the end of the line but not its position in the report.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "InfoReport.h"

namespace localplayer {
namespace {

TEST(InfoReportTest, UnknownTimesAndMissingDescriptionsStayApart) {
    RecordingSummary summary;
    summary.path = "a.qrd";
    summary.format = "qrd";
    // The -1 values stand for unknown times: they have to come out as null in JSON, not as
    // numbers.
    summary.sections = {{1, -1, -1}};
    summary.sectionCount = 1;

    // The first and third rows hold the same description and differ only in `read`, so a
    // description that was not read must be reported as unavailable even when one is set. The
    // middle row was read and found nothing, which is null in JSON and "none" in text.
    const struct {
        const char* name;
        bool read;
        std::optional<VideoDescription> video;
        const char* videoText;
        nlohmann::ordered_json videoJson;
    } cases[] = {
        {"no decoder instance", false, VideoDescription{2, 1},
         "video     not available (no decoder instance)", "unavailable"},
        {"no description", true, std::nullopt, "video     none", nullptr},
        {"a description",
         true,
         VideoDescription{2, 1},
         "video     format 2, encoder type 1",
         {{"videoFormat", 2}, {"encoderType", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        summary.descriptionsRead = c.read;
        summary.video = c.video;
        const nlohmann::ordered_json json = InfoJson(summary, true);
        EXPECT_EQ(json["video"], c.videoJson);
        EXPECT_TRUE(json["start"].is_null());
        EXPECT_TRUE(json["seconds"].is_null());
        EXPECT_TRUE(json["sections"][0]["start"].is_null());
        EXPECT_TRUE(json["sections"][0]["seconds"].is_null());
        // With no known time every column stays a dot in JSON, while the text form replaces the
        // bar with words.
        EXPECT_EQ(json["timeline"], std::string(kTimelineWidth, '.'));

        std::ostringstream text;
        PrintInfo(text, summary, true);
        EXPECT_NE(text.str().find(std::string(c.videoText) + "\n"), std::string::npos)
            << text.str();
        EXPECT_NE(text.str().find("length    unknown\n"), std::string::npos);
        EXPECT_NE(text.str().find("timeline  no known times\n"), std::string::npos);
    }
}

TEST(InfoReportTest, NamesTheAudioAsPeopleReadIt) {
    const struct {
        const char* name;
        std::optional<AudioDescription> audio;
        long long audioFrames;
        const char* text;
        // A braced string and bool become a two-element JSON array, read below as json[0] and
        // json[1].
        nlohmann::ordered_json json;  // "description" and "described"
    } cases[] = {
        {"PCM",
         AudioDescription{1, 8000, 16, 1},
         7,
         "PCM 16-bit 8000 Hz mono",
         {"PCM 16-bit 8000 Hz mono", true}},
        {"8-bit stereo",
         AudioDescription{1, 16000, 8, 2},
         7,
         "PCM 8-bit unsigned 16000 Hz stereo",
         {"PCM 8-bit unsigned 16000 Hz stereo", true}},
        {"mu-law",
         AudioDescription{2, 8000, 8, 1},
         7,
         "G.711 \u00b5-law 8000 Hz mono",
         {"G.711 \u00b5-law 8000 Hz mono", true}},
        {"A-law",
         AudioDescription{3, 0, 0, 0},
         7,
         "G.711 A-law 8000 Hz mono",
         {"G.711 A-law 8000 Hz mono", true}},
        {"a format nobody plays",
         AudioDescription{9, 8000, 16, 1},
         7,
         "audio of codec 9, 8000 Hz, 16 bits and 1 channels is not a format the decoder library "
         "plays",
         {"audio of codec 9, 8000 Hz, 16 bits and 1 channels is not a format the decoder library "
          "plays",
          true}},
        {"frames with audio and no description",
         std::nullopt,
         7,
         "PCM 16-bit 8000 Hz mono (not described: the default)",
         {"PCM 16-bit 8000 Hz mono", false}},
        {"described as none, but the frames carry it",
         AudioDescription{0, 0, 0, 0},
         7,
         "PCM 16-bit 8000 Hz mono (not described: the default)",
         {"PCM 16-bit 8000 Hz mono", false}},
        {"no audio at all", std::nullopt, 0, "none", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSummary summary;
        summary.descriptionsRead = true;
        summary.audio = c.audio;
        // The frame count decides what a missing description means: 7 frames with audio give the
        // default format marked as not described, 0 frames give "none". A description of codec 0
        // with 7 frames is treated like a missing one.
        summary.audioFrames = c.audioFrames;
        std::ostringstream text;
        PrintInfo(text, summary, false);
        EXPECT_NE(text.str().find("audio     " + std::string(c.text) + "\n"), std::string::npos)
            << text.str();
        const nlohmann::ordered_json json = InfoJson(summary, false)["audio"];
        // The "none" case expects null, which has no elements to index, so it is compared
        // separately.
        if (c.json.is_null()) {
            EXPECT_TRUE(json.is_null()) << json;
        } else {
            EXPECT_EQ(json["description"], c.json[0]);
            EXPECT_EQ(json["described"], c.json[1]);
        }
    }
}

// The figures follow from the summary: 1000 / 40 ms is 25.000 frames a second, 50 frames of 40 ms
// are 2.000 s, and 362077 bits a second print as 362 kb/s.
TEST(InfoReportTest, GivesTheKeyFrameIntervalAndTheVideoBitRate) {
    RecordingSummary summary;
    summary.descriptionsRead = true;
    summary.frameCount = 1500;
    summary.frameIntervalMs = 40;
    summary.keyFrameInterval = 50;
    summary.videoBitRate = 362077;
    // The codec and size have a field of their own, so the video line still shows them when
    // `video` is unset, followed by "no description".
    summary.picture = PictureDescription{"h264", 640, 360};
    std::ostringstream text;
    PrintInfo(text, summary, false);
    EXPECT_NE(text.str().find("frames    1500, 25.000 a second, a key frame every 50 (2.000 s)\n"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("video     H.264 640x360, 362 kb/s, no description\n"),
              std::string::npos)
        << text.str();
    const nlohmann::ordered_json json = InfoJson(summary, false);
    // JSON keeps the exact numbers; only the text form rounds the bit rate to kb/s.
    EXPECT_EQ(json["keyFrameInterval"], 50);
    EXPECT_EQ(json["videoBitRate"], 362077);
}

}  // namespace
}  // namespace localplayer
