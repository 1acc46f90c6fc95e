// A private folder in the system's temporary directory, never inside the
// served one, for the pictures and exports the server makes; removed with
// everything in it when the server ends.
#ifndef TOOLS_LOCALPLAYER_SERVE_SCRATCH_FOLDER_H
#define TOOLS_LOCALPLAYER_SERVE_SCRATCH_FOLDER_H

#include <atomic>
#include <filesystem>
#include <string>

namespace localplayer {

class ScratchFolder {
public:
    // Throws std::runtime_error when the folder cannot be made.
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // A new name in the folder, "picture-7.png"; nothing is made.
    std::filesystem::path NewName(const std::string& stem, const std::string& extension);
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::atomic<long long> m_next{0};
};

}  // namespace localplayer

#endif
