#include "capi/CPlayer.h"

#include "player/PlayLocalFile.h"

namespace {

// The handle whose callback the thread is in, if any.
thread_local const CPlayer* t_inCallbackOf = nullptr;

}  // namespace

// Marks the thread as inside owner's callback while it lives.
class CPlayer::CallbackScope {
public:
    explicit CallbackScope(const CPlayer* owner) : m_outer(t_inCallbackOf) {
        t_inCallbackOf = owner;
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
    ~CallbackScope() { t_inCallbackOf = m_outer; }

private:
    const CPlayer* m_outer;
};

bool CPlayer::InCallback() const { return t_inCallbackOf == this; }

int CPlayer::SetProgressCallback(lp_progress_callback callback, void* user) {
    if (callback == nullptr) {
        m_player.SetProcessCallBack(nullptr, nullptr);
        m_progress.reset();
        return LP_OK;
    }
    auto registration =
        std::make_unique<ProgressRegistration>(ProgressRegistration{callback, user, this});
    m_player.SetProcessCallBack(OnProcess, registration.get());
    // No report uses the earlier registration once the class has swapped it.
    m_progress = std::move(registration);
    return LP_OK;
}

int CPlayer::SetFrameCallback(lp_frame_callback callback, void* user) {
    if (callback == nullptr) return LP_ERR_INVALID_ARG;
    return RegisterFrames(FrameRegistration{callback, nullptr, user, false, this});
}

int CPlayer::SetFrameRecordCallback(lp_frame_record_callback callback, void* user, bool inPlace) {
    if (callback == nullptr) return LP_ERR_INVALID_ARG;
    return RegisterFrames(FrameRegistration{nullptr, callback, user, inPlace, this});
}

// The pump hands each frame with its place in the file, which the class's
// callback does not carry.
int CPlayer::RegisterFrames(const FrameRegistration& registration) {
    auto held = std::make_unique<FrameRegistration>(registration);
    const int result =
        LocalFileOf(m_player).SetSendRecordCallBack(OnFrame, held.get(), registration.inPlace);
    if (result == PLAY_OK) m_frame = std::move(held);
    return result;
}

void CPlayer::OnProcess(PlayState state, long long time, void* userData) {
    // Copied first: the callback may register another one, which frees this.
    const ProgressRegistration registration = *static_cast<ProgressRegistration*>(userData);
    const CallbackScope scope(registration.owner);
    registration.callback(state == PLAYSTATE_END ? LP_STATE_END : LP_STATE_PROGRESS, time,
                          registration.user);
}

void CPlayer::OnFrame(_DECODEINFO* info, const FramePlace& place, void* data, int length,
                      void* userData) {
    const FrameRegistration registration = *static_cast<FrameRegistration*>(userData);
    const auto* payload = static_cast<const unsigned char*>(data);
    const lp_frame_info frame{info->videoParam1, info->videoParam2, info->videoParam3,
                              info->videoLength, info->audioLength, info->timeSec,
                              info->timeMs,      info->sectionNo,   place.keyFrame ? 1 : 0};
    const CallbackScope scope(registration.owner);
    if (registration.recordCallback == nullptr) {
        registration.callback(&frame, payload, length, registration.user);
        return;
    }
    const lp_frame_record record{frame, 0, place.offset};
    registration.recordCallback(&record, payload, length, registration.user);
}
