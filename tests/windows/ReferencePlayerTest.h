// The player opened on a recording of the reference folder, as a host drives
// it: its process callback counts the frames shown, so that a test steps
// frame by frame and waits for each.
#ifndef TESTS_WINDOWS_REFERENCE_PLAYER_TEST_H
#define TESTS_WINDOWS_REFERENCE_PLAYER_TEST_H

#include "LocalPlayerInterface.h"
#include "PlayerProgress.h"

#include <gtest/gtest.h>

#include <string>

class ReferencePlayerTest : public ::testing::Test {
protected:
    // Opens the codec's recording with the decoder set up; call from SetUp.
    void Open(const std::string& codec);
    // Plays one frame and waits until the player has shown it.
    void PlayOneFrame();

    // Before the player, which reports to it until it is destroyed.
    PlayerProgress m_progress;
    LocalPlayerInterface m_player;
};

#endif
