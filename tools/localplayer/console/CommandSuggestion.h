// The command a mistyped one was probably meant to be, as git and cargo
// suggest theirs.
#ifndef TOOLS_LOCALPLAYER_CONSOLE_COMMAND_SUGGESTION_H
#define TOOLS_LOCALPLAYER_CONSOLE_COMMAND_SUGGESTION_H

#include <optional>
#include <string>
#include <vector>

namespace localplayer {

// The name that `word` begins, or the one a few edits away; nothing when
// no name comes close.
std::optional<std::string> NearestCommand(const std::string& word,
                                          const std::vector<std::string>& names);
// "unknown command 'inf': did you mean 'info'?", or the commands there are.
std::string UnknownCommandText(const std::string& word, const std::vector<std::string>& names);

}  // namespace localplayer

#endif
