// Zeroed pages straight from the system, as the frame buffer takes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "platform/Platform.h"

namespace {

constexpr std::size_t kBytes = 0x200000;

TEST(ZeroPages, ComeZeroedWritableAndGoBackWhole) {
    for (int round = 0; round < 3; ++round) {
        auto* pages = static_cast<unsigned char*>(
            VirtualAlloc(nullptr, kBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(pages, nullptr);
        EXPECT_TRUE(std::all_of(pages, pages + kBytes, [](unsigned char b) { return b == 0; }));
        // Dirty them, so that a reuse that kept the bytes would show.
        std::fill(pages, pages + kBytes, static_cast<unsigned char>(0xA5));
        EXPECT_NE(VirtualFree(pages, 0, MEM_RELEASE), FALSE);
    }
}

TEST(ZeroPages, FreeRefusesWhatIsNoWholeAllocation) {
    auto* pages = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, kBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(VirtualFree(pages + 4096, 0, MEM_RELEASE), FALSE);
    EXPECT_EQ(VirtualFree(nullptr, 0, MEM_RELEASE), FALSE);
    EXPECT_NE(VirtualFree(pages, 0, MEM_RELEASE), FALSE);
}

}  // namespace
