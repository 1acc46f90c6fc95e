/*
 * Checks how a mistyped command word is matched to a known command and what the user is then told.
 * Both tests share one fixed list: the first asks for the nearest command alone, the second for
 * the whole message, which changes when nothing is near.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CommandSuggestion.h"

namespace {

// The order shows in the results: "e" begins both extract and export and gives extract, listed
// first, and the message names the commands in this order.
const std::vector<std::string> kCommands = {"info",    "check",  "frames",  "play",
                                            "extract", "export", "snapshot"};

TEST(CommandSuggestionTest, FindsTheCommandATypoMeant) {
    const struct {
        const char* typed;
        std::optional<std::string> nearest;
    } cases[] = {
        {"inf", "info"},         {"INFO", "info"},       {"snap", "snapshot"},
        {"exprot", "export"},    {"plya", "play"},       {"chek", "check"},
        {"frame", "frames"},     {"extrct", "extract"},  {"e", "extract"},
        {"x.qrd", std::nullopt}, {"help", std::nullopt}, {"", std::nullopt},
        {"zz", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(localplayer::NearestCommand(c.typed, kCommands), c.nearest) << c.typed;
    }
}

// "inf" has a near command and gets a question; "x.qrd" has none and gets the full list.
TEST(CommandSuggestionTest, SaysWhatWasMeantOrWhatThereIs) {
    EXPECT_EQ(localplayer::UnknownCommandText("inf", kCommands),
              "unknown command 'inf': did you mean 'info'?");
    EXPECT_EQ(localplayer::UnknownCommandText("x.qrd", kCommands),
              "unknown command 'x.qrd': the commands are info, check, frames, play, extract, "
              "export and snapshot");
}

}  // namespace
