/*
 * Makes a uniquely named folder in the system's temporary directory, hands out numbered names in
 * it, and deletes it with its contents on destruction.
 */
#include "ScratchFolder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>
#include <vector>

namespace localplayer {

ScratchFolder::ScratchFolder() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "localplayer-serve-XXXXXX");
    // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (ec || mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_path = name.data();
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path ScratchFolder::NewName(const std::string& stem,
                                             const std::string& extension) {
    // The counter is atomic: threads asking at once get different numbers.
    return m_path / (stem + "-" + std::to_string(m_next++) + extension);
}

}  // namespace localplayer
