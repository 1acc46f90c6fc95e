// The files that the native build wrote for these tests (WineReferenceFiles.h),
// read back under Wine. The folder is LOCALPLAYER_WINE_REFERENCES.
#ifndef TESTS_WINDOWS_REFERENCE_FOLDER_H
#define TESTS_WINDOWS_REFERENCE_FOLDER_H

#include "RgbImage.h"
#include "WineReferenceFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wine_reference {

std::string PathOf(const std::string& name);
// The payloads of the codec's recording, in order; empty when missing.
std::vector<std::vector<std::uint8_t>> LoadPayloads(const std::string& codec);
// A picture of the folder; empty when missing.
test_support::RgbImage LoadPicture(const std::string& name);

}  // namespace wine_reference

#endif
