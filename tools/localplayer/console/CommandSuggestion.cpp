/*
 * Finds a likely command for a mistyped word and words the message about it. NearestCommand goes
 * over the names twice, first for one that begins with the word, then for the smallest edit
 * distance. UnknownCommandText offers what it finds, or lists the names when nothing is close.
 */
#include "CommandSuggestion.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace localplayer {
namespace {

// Edits that close the distance between a typo and its command.
constexpr std::size_t kMostEdits = 2;

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Levenshtein distance, one row at a time.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Kept before row[j] is overwritten: the previous row's value here is the diagonal of
            // the next column.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::optional<std::string> NearestCommand(const std::string& word,
                                          const std::vector<std::string>& names) {
    const std::string typed = Lower(word);
    // An empty word would otherwise pass as the beginning of the first name.
    if (typed.empty()) {
        return std::nullopt;
    }
    for (const std::string& name : names) {
        if (name.rfind(typed, 0) == 0) {
            return name;
        }
    }
    std::optional<std::string> best;
    std::size_t bestDistance = kMostEdits + 1;
    for (const std::string& name : names) {
        // On equal distances the earlier name stays. A single letter that a two-letter name lacks
        // is 2 edits away, not below the name's size of 2, so it is refused.
        const std::size_t distance = EditDistance(typed, name);
        // Short words are a few edits from anything.
        if (distance < bestDistance && distance < name.size()) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

std::string UnknownCommandText(const std::string& word, const std::vector<std::string>& names) {
    std::string text = "unknown command '" + word + "'";
    if (const auto nearest = NearestCommand(word, names)) {
        return text + ": did you mean '" + *nearest + "'?";
    }
    text += ": the commands are ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

}  // namespace localplayer
