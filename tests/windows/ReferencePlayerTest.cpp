/*
 * Opens a recording for the tests and steps it frame by frame, using the callback's count to know
 * when a frame has been played.
 */
#include "ReferencePlayerTest.h"

#include "ReferenceFolder.h"

void ReferencePlayerTest::Open(const std::string& codec) {
    using namespace wine_reference;
    ASSERT_EQ(m_player.Open(PathOf(RecordingName(codec)).c_str()), 0)
        << "no references: run the native wine_references first";
    m_player.SetProcessCallBack(&PlayerProgress::OnProcess, &m_progress);
    ASSERT_TRUE(m_player.InitModel(true, true));
}

void ReferencePlayerTest::PlayOneFrame() {
    // Read before the call, since the callback may count the frame before PlayOneFrame returns.
    const int before = m_progress.Frames();
    ASSERT_EQ(m_player.PlayOneFrame(), 0);
    ASSERT_TRUE(m_progress.WaitFor(before + 1));
}
