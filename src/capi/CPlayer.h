// What a handle of the C interface holds: one LocalPlayerInterface object and
// the host's C callbacks, which the class's callbacks forward to.
#ifndef LOCALPLAYER_CAPI_C_PLAYER_H
#define LOCALPLAYER_CAPI_C_PLAYER_H

#include <cstdint>
#include <memory>

#include "LocalPlayerInterface.h"
#include "localplayer.h"
#include "player/FramePlace.h"

class CPlayer {
public:
    CPlayer() = default;
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;
    ~CPlayer() = default;

    LocalPlayerInterface& Player() { return m_player; }

    int SetProgressCallback(lp_progress_callback callback, void* user);
    int SetFrameCallback(lp_frame_callback callback, void* user);
    int SetFrameRecordCallback(lp_frame_record_callback callback, void* user, bool inPlace);

    // Whether the calling thread is inside one of this handle's callbacks,
    // where freeing the handle would free what the worker thread is using.
    bool InCallback() const;

private:
    struct ProgressRegistration {
        lp_progress_callback callback;
        void* user;
        const CPlayer* owner;
    };
    // One of the two callbacks.
    struct FrameRegistration {
        lp_frame_callback callback;
        lp_frame_record_callback recordCallback;
        void* user;
        bool inPlace;
        const CPlayer* owner;
    };
    class CallbackScope;

    static void OnProcess(PlayState state, long long time, void* userData);
    int RegisterFrames(const FrameRegistration& registration);
    static void OnFrame(_DECODEINFO* info, const FramePlace& place, void* data, int length,
                        void* userData);

    // The class gets the registration itself as its user data, and replaces
    // it under the recording's lock, so a report never sees half of a change.
    std::unique_ptr<ProgressRegistration> m_progress;
    std::unique_ptr<FrameRegistration> m_frame;
    // Declared last, so destroyed first: the end report still finds its
    // registration while the recording closes.
    LocalPlayerInterface m_player;
};

#endif
