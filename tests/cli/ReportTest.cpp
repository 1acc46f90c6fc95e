/*
 * Checks that the text and JSON forms of one summary tell three states of the video description
 * apart: not read, read but absent, and present. One summary with unknown times is filled before
 * the loop, each case changes just its two description fields, and both forms are made from it.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "InfoReport.h"

namespace lpcli {
namespace {

TEST(InfoReportTest, UnknownTimesAndMissingDescriptionsStayApart) {
    RecordingSummary summary;
    summary.path = "a.qrd";
    summary.format = "qrd";
    // Section 1 with -1 for both times, which must come out as null in JSON, not as a number.
    summary.sections = {{1, -1, -1}};
    summary.sectionCount = 1;

    // The first case holds a description although its flag is false, so the flag has to win over
    // the stored value.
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
        EXPECT_EQ(json["timeline"], std::string(kTimelineWidth, '.'));

        std::ostringstream text;
        PrintInfo(text, summary, true);
        // The added line end makes the text match up to the end of its line.
        EXPECT_NE(text.str().find(std::string(c.videoText) + "\n"), std::string::npos)
            << text.str();
        EXPECT_NE(text.str().find("length    unknown\n"), std::string::npos);
        EXPECT_NE(text.str().find("timeline  no known times\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace lpcli
