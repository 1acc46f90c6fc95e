/*
 * Converts between a speed factor as text and its power-of-two step. SpeedStepOf parses a number
 * or fraction and splits off its binary exponent; SpeedFactorText goes the other way.
 */
#include "SpeedFactor.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace localplayer {
namespace {

std::optional<double> NumberOf(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be a number: "2x" stops early and is refused, and so are "inf" and
    // "nan", which from_chars accepts.
    if (text.empty() || error != std::errc{} || stop != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "1/4" as well as "0.25".
std::optional<double> FactorOf(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return NumberOf(text);
    }
    const auto over = NumberOf(text.substr(0, slash));
    const auto under = NumberOf(text.substr(slash + 1));
    if (!over || !under || *under <= 0) {
        return std::nullopt;
    }
    return *over / *under;
}

}  // namespace

std::optional<int> SpeedStepOf(std::string_view factor) {
    const auto value = FactorOf(factor);
    if (!value || *value <= 0) {
        return std::nullopt;
    }
    int exponent = 0;
    // A power of two is 0.5 * 2^exponent exactly.
    if (std::frexp(*value, &exponent) != 0.5) {
        return std::nullopt;
    }
    // 0.25 is 0.5 * 2^-1, so the exponent -1 gives step -2; 3 is 0.75 * 2^2 and was refused above.
    const int step = exponent - 1;
    if (step < kSlowestSpeedStep || step > kFastestSpeedStep) {
        return std::nullopt;
    }
    return step;
}

std::string SpeedFactorText(int step) {
    if (step >= 0) {
        return std::to_string(1 << step);
    }
    std::string text = std::to_string(std::ldexp(1.0, step));
    // std::to_string gives six decimals; 1/16 needs four.
    while (text.back() == '0') {
        text.pop_back();
    }
    return text;
}

}  // namespace localplayer
