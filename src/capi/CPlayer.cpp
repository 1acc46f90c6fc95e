#include "capi/CPlayer.h"

#include "frame/FrameHeader.h"

namespace {

// The handle whose callback the thread is in, if any.
thread_local const CPlayer* t_inCallbackOf = nullptr;

// The pump hands the payload where it lies in the frame buffer, right behind
// the record's header; the key-frame flag, which the class's callback does
// not carry, is read from there once the header agrees with the frame.
std::int32_t KeyFrameFlag(const _DECODEINFO& info, const unsigned char* payload) {
    const FrameHeader header = FrameHeader::Decode(payload - FrameHeader::kSize);
    const bool agrees = header.timeSec == info.timeSec && header.timeMs == info.timeMs &&
                        static_cast<int>(header.videoLength) == info.videoLength &&
                        header.audioLength == info.audioLength;
    return agrees && header.keyFrame == 1 ? 1 : 0;
}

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
    auto registration =
        std::make_unique<FrameRegistration>(FrameRegistration{callback, user, this});
    const int result = m_player.SetSendFrameCallBack(OnFrame, registration.get());
    if (result == PLAY_OK) m_frame = std::move(registration);
    return result;
}

void CPlayer::OnProcess(PlayState state, long long time, void* userData) {
    // Copied first: the callback may register another one, which frees this.
    const ProgressRegistration registration = *static_cast<ProgressRegistration*>(userData);
    const CallbackScope scope(registration.owner);
    registration.callback(state == PLAYSTATE_END ? LP_STATE_END : LP_STATE_PROGRESS, time,
                          registration.user);
}

void CPlayer::OnFrame(_DECODEINFO* info, void* data, int length, void* userData) {
    const FrameRegistration registration = *static_cast<FrameRegistration*>(userData);
    const auto* payload = static_cast<const unsigned char*>(data);
    const lp_frame_info frame{info->videoParam1, info->videoParam2, info->videoParam3,
                              info->videoLength, info->audioLength, info->timeSec,
                              info->timeMs,      info->sectionNo,   KeyFrameFlag(*info, payload)};
    const CallbackScope scope(registration.owner);
    registration.callback(&frame, payload, length, registration.user);
}
