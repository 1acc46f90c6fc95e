/*
 * Checks how time texts given as arguments become milliseconds, how a time of day is placed on a
 * date, and how a Unix time is written in ISO form with its offset. Parsing tells three kinds
 * apart: a distance from the start, a full date and time, and a time of day marked by "@", which
 * TimeOfDayUnixMs then needs a start time to resolve. Tests whose result depends on the local zone
 * set it first and hold it for their scope.
 */
#include "TimeArgument.h"

#include <gtest/gtest.h>

#include "ScopedTimeZone.h"
#include "TimeText.h"

namespace localplayer {
namespace {

// A date without an offset is read in the zone set here; one with "Z" or an offset is not, so
// "02:00:20-05:00" and "08:00:20+01:00" both mean 07:00:20 UTC.
TEST(TimeArgumentTest, AcceptedAndRefusedTexts) {
    testsupport::ScopedTimeZone zone(testsupport::kCentralEurope);
    // 2024-01-15 08:00:20 in Central Europe is 07:00:20 UTC.
    constexpr long long kDateMs = 1705302020000;
    // 07:00:20 UTC as ISO 8601 with 'Z' and offsets.
    constexpr long long kUtcMs = 1705302020000;
    using Kind = TimeArgument::Kind;
    constexpr Kind S = Kind::FromStart;
    constexpr Kind D = Kind::DateTime;
    constexpr Kind T = Kind::TimeOfDay;
    // In colon forms only the leading number may pass 59: "75:00" is 4500 s, but "00:60" is
    // refused. Later numbers need two digits, so "1:2" is refused too. The upper limit lies
    // between 2147483 and 2147484 seconds whatever the unit: "597h" is 2149200 s and falls above
    // it.
    const struct {
        const char* text;
        bool accepted;
        // Refused rows hold S and 0 only to fill the fields; the loop does not compare them.
        Kind kind;
        // Counted from the start for S, from the Unix epoch for D and from midnight for T.
        // Fractions of a millisecond round up, so "0.5ms" gives 1, while the trailing zeros of
        // "10.123000000000000" must not push it to 10124.
        long long ms;
    } cases[] = {
        {"0", true, S, 0},
        {"30", true, S, 30000},
        {"1.5", true, S, 1500},
        {"0.040", true, S, 40},
        {"90", true, S, 90000},
        {"10.52", true, S, 10520},
        {"10.123456", true, S, 10124},  // rounded up: the frame at 10.123 lies before it
        {"10.123000000000000", true, S, 10123},
        {"1.2345", true, S, 1235},
        {"00:30", true, S, 30000},
        {"75:00", true, S, 4500000},
        {"1:05.250", true, S, 65250},
        {"00:00:30", true, S, 30000},
        {"08:00:20", true, S, 28820000},  // from the start, as always
        {"1:02:03.5", true, S, 3723500},
        {"2147483", true, S, 2147483000},
        {"30s", true, S, 30000},
        {"10s", true, S, 10000},
        {"1.5s", true, S, 1500},
        {"1500ms", true, S, 1500},
        {"0.5ms", true, S, 1},
        {"2m", true, S, 120000},
        {"1.5m", true, S, 90000},
        {"1h", true, S, 3600000},
        {"2024-01-15 08:00:20", true, D, kDateMs},
        {"2024-01-15T08:00:20", true, D, kDateMs},
        {"2024-01-15T08:00:20.125", true, D, kDateMs + 125},
        {"2024-01-15T07:00:20Z", true, D, kUtcMs},
        {"2024-01-15T07:00:20.5Z", true, D, kUtcMs + 500},
        {"2024-01-15T07:00:20+00:00", true, D, kUtcMs},
        {"2024-01-15T08:00:20+0100", true, D, kUtcMs},
        {"2024-01-15T08:00:20+01:00", true, D, kUtcMs},
        {"2024-01-15T02:00:20-05:00", true, D, kUtcMs},
        {"2024-01-15 07:00:20Z", true, D, kUtcMs},
        {"@08:00:20", true, T, 28820000},
        {"@08:00:20.480", true, T, 28820480},
        {"@00:00:00", true, T, 0},
        {"", false, S, 0},
        {"-5", false, S, 0},
        {"+5", false, S, 0},
        {"1.", false, S, 0},
        {".5", false, S, 0},
        {"1e3", false, S, 0},
        {"inf", false, S, 0},
        {"s", false, S, 0},
        {"5sec", false, S, 0},
        {"5 s", false, S, 0},
        {"1:30s", false, S, 0},
        {"2147484s", false, S, 0},
        {"597h", false, S, 0},
        {" 30", false, S, 0},
        {"1:2", false, S, 0},
        {"00:60", false, S, 0},
        {"1:00:60", false, S, 0},
        {"1:2:3:4", false, S, 0},
        {"2147484", false, S, 0},
        {"99999999999", false, S, 0},
        {"2024-01-15", false, S, 0},
        {"2024-13-15 08:00:00", false, S, 0},
        {"2024-02-30 08:00:00", false, S, 0},
        {"2024-02-30T08:00:00Z", false, S, 0},
        {"2024-01-15 24:00:00", false, S, 0},
        {"2024-01-15_08:00:00", false, S, 0},
        {"15.01.2024 08:00:00", false, S, 0},
        {"2024-01-15T08:00:20+", false, S, 0},
        {"2024-01-15T08:00:20+1", false, S, 0},
        {"2024-01-15T08:00:20+01:60", false, S, 0},
        {"2024-01-15T08:00:20+15:00", false, S, 0},
        {"2024-01-15T08:00:20ZZ", false, S, 0},
        {"@8:00:20", false, S, 0},
        {"@24:00:00", false, S, 0},
        {"@08:00", false, S, 0},
        {"@90", false, S, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const auto parsed = ParseTimeArgument(c.text);
        // ASSERT rather than EXPECT: it leaves the test when the outcome is wrong, so that an
        // empty result is not dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(parsed->kind, c.kind);
            EXPECT_EQ(parsed->ms, c.ms);
        }
    }
}

TEST(TimeArgumentTest, ATimeOfDayFallsOnTheStartsDayOrTheNext) {
    testsupport::ScopedTimeZone zone(testsupport::kCentralEurope);
    // 2024-01-15 08:00:00 local.
    constexpr long long kStartMs = 1705302000000;
    EXPECT_EQ(TimeOfDayUnixMs(28820480, kStartMs), kStartMs + 20480);
    // A time equal to the start belongs to the same day; only an earlier one moves on.
    EXPECT_EQ(TimeOfDayUnixMs(28800000, kStartMs), kStartMs);
    // Before the start on its day: the next day, as for a recording past midnight.
    EXPECT_EQ(TimeOfDayUnixMs(3600000, kStartMs), kStartMs + 17 * 3600000LL);
}

// Durations share the plain, colon and unit forms, but a date or an "@" time has no length and is
// refused.
TEST(TimeArgumentTest, DurationsAreNoDates) {
    EXPECT_EQ(ParseDurationMs("2.5"), 2500);
    EXPECT_EQ(ParseDurationMs("01:00"), 60000);
    EXPECT_EQ(ParseDurationMs("1500ms"), 1500);
    EXPECT_FALSE(ParseDurationMs("2024-01-15 08:00:20"));
    EXPECT_FALSE(ParseDurationMs("@08:00:20"));
}

TEST(TimeArgumentTest, TheErrorIsOneShortLineNamingTheValueAndTheForms) {
    // 400 digits force the value to be cut, since the whole line has to stay below 200 characters.
    const std::string error = TimeArgumentError("--from", std::string(400, '9'));
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_LT(error.size(), 200u);
    // rfind with position 0 looks only at the beginning, so this is a test for a prefix.
    EXPECT_EQ(error.rfind("--from: '9999", 0), 0u) << error;
    EXPECT_NE(error.find("MM:SS"), std::string::npos) << error;
}

// Milliseconds of -1 leave the fraction out. In POSIX zone texts the sign counts westward,
// opposite to ISO: "EST5EDT" gives -05:00 and "IST-5:30" gives +05:30.
TEST(IsoTimeTest, TimesCarryTheirZonesOffset) {
    const struct {
        const char* zone;
        long long unixTime;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // Built inside the loop, so each row's zone is put back before the next one is set.
        testsupport::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(FormatIsoTime(c.unixTime, c.ms), c.iso);
    }
    EXPECT_EQ(FormatIsoTime(-1), "unknown");
}

}  // namespace
}  // namespace localplayer
