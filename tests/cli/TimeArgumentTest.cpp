/*
 * Holds the tool's time arguments and ISO time output against tables of literal expectations.
 * Argument texts go through ParseTimeArgument, which yields either a duration or a local date and
 * time, both in milliseconds, while ParseDurationMs takes durations alone. FormatIsoTime is
 * checked the other way round, from Unix seconds to text. Dates depend on the process's time zone,
 * so a ScopedTimeZone has to be in place before a date is parsed or formatted.
 */
#include "TimeArgument.h"

#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "TimeText.h"

namespace lpcli {
namespace {

TEST(TimeArgumentTest, AcceptedAndRefusedTexts) {
    testsupport::ScopedTimeZone zone(testsupport::kCentralEurope);
    // 2024-01-15 08:00:20 in Central Europe is 07:00:20 UTC.
    constexpr long long kDateMs = 1705302020000;
    // Rows with accepted false fill the last two fields only as padding; the loop does not look at
    // them. The pair 2147483 and 2147484 marks the upper limit: 2147483000 ms still fits a signed
    // 32-bit integer, 2147484000 ms does not.
    const struct {
        const char* text;
        bool accepted;
        bool isDateTime;
        long long ms;
    } cases[] = {
        {"0", true, false, 0},
        {"30", true, false, 30000},
        {"1.5", true, false, 1500},
        {"0.040", true, false, 40},
        {"90", true, false, 90000},
        {"00:30", true, false, 30000},
        {"75:00", true, false, 4500000},
        {"1:05.250", true, false, 65250},
        {"00:00:30", true, false, 30000},
        {"1:02:03.5", true, false, 3723500},
        {"2147483", true, false, 2147483000},
        {"2024-01-15 08:00:20", true, true, kDateMs},
        {"2024-01-15T08:00:20", true, true, kDateMs},
        {"2024-01-15T08:00:20.125", true, true, kDateMs + 125},
        {"", false, false, 0},
        {"-5", false, false, 0},
        {"+5", false, false, 0},
        {"1.", false, false, 0},
        {".5", false, false, 0},
        {"1.2345", false, false, 0},
        {"1e3", false, false, 0},
        {"inf", false, false, 0},
        {"30s", false, false, 0},
        {" 30", false, false, 0},
        {"1:2", false, false, 0},
        {"00:60", false, false, 0},
        {"1:00:60", false, false, 0},
        {"1:2:3:4", false, false, 0},
        {"2147484", false, false, 0},
        {"99999999999", false, false, 0},
        {"2024-01-15", false, false, 0},
        {"2024-13-15 08:00:00", false, false, 0},
        {"2024-02-30 08:00:00", false, false, 0},
        {"2024-01-15 24:00:00", false, false, 0},
        {"2024-01-15_08:00:00", false, false, 0},
        {"15.01.2024 08:00:00", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const auto parsed = ParseTimeArgument(c.text);
        // Has to be an ASSERT: going on after a mismatch would dereference an empty optional
        // below.
        ASSERT_EQ(parsed.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(parsed->isDateTime, c.isDateTime);
            EXPECT_EQ(parsed->ms, c.ms);
        }
    }
}

TEST(TimeArgumentTest, DurationsAreNoDates) {
    EXPECT_EQ(ParseDurationMs("2.5"), 2500);
    EXPECT_EQ(ParseDurationMs("01:00"), 60000);
    EXPECT_FALSE(ParseDurationMs("2024-01-15 08:00:20"));
}

TEST(TimeArgumentTest, TheErrorIsOneShortLineNamingTheValueAndTheForms) {
    // With 400 digits in the value and a limit of 200 characters on the message, the value must
    // come back shortened, yet still start right after the option's name.
    const std::string error = TimeArgumentError("--from", std::string(400, '9'));
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_LT(error.size(), 200u);
    EXPECT_EQ(error.rfind("--from: '9999", 0), 0u) << error;
    EXPECT_NE(error.find("MM:SS"), std::string::npos) << error;
}

TEST(IsoTimeTest, TimesCarryTheirZonesOffset) {
    const struct {
        const char* zone;
        long long unixTime;
        // -1 leaves the fraction out; 40 is padded to .040.
        int ms;
        const char* iso;
    } cases[] = {
        {testsupport::kUtc, 1705305600, -1, "2024-01-15T08:00:00+00:00"},
        {testsupport::kUtc, 1705305600, 40, "2024-01-15T08:00:00.040+00:00"},
        {testsupport::kCentralEurope, 1705305600, -1, "2024-01-15T09:00:00+01:00"},
#if !defined(_WIN32)
        // Summer time; the Windows C library reads no rule of when it starts.
        {testsupport::kCentralEurope, 1720000000, -1, "2024-07-03T11:46:40+02:00"},
#endif
        {"EST5EDT", 1705305600, 5, "2024-01-15T03:00:00.005-05:00"},
        {"IST-5:30", 1705305600, -1, "2024-01-15T13:30:00+05:30"},
    };
    // POSIX zone texts count westward, so IST-5:30 is expected as +05:30 and EST5EDT in January as
    // -05:00.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        testsupport::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(FormatIsoTime(c.unixTime, c.ms), c.iso);
    }
    EXPECT_EQ(FormatIsoTime(-1), "unknown");
}

}  // namespace
}  // namespace lpcli
