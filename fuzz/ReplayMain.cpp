// Runs a fuzz target's entry point over saved inputs without libFuzzer:
// every file named, and every regular file of every directory named, in name
// order. Fails when it finds no input, so a lost corpus does not pass.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "FuzzSupport.h"

namespace fs = std::filesystem;

namespace {

bool CollectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
    if (fs::is_regular_file(path)) {
        inputs.push_back(path);
        return true;
    }
    if (!fs::is_directory(path)) return false;
    for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    return true;
}

std::vector<std::uint8_t> ReadInput(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!CollectInputs(argv[i], inputs)) {
            std::cerr << argv[i] << ": no such file or directory\n";
            return 1;
        }
    }
    if (inputs.empty()) {
        std::cerr << "usage: " << argv[0] << " INPUT_OR_DIRECTORY... (no input found)\n";
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
        // Named before it runs: a crash then shows which input caused it.
        std::cerr << input.string() << std::endl;
        const std::vector<std::uint8_t> bytes = ReadInput(input);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::cout << inputs.size() << " inputs replayed\n";
    return 0;
}
