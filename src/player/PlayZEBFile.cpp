#include "player/PlayZEBFile.h"

#include <climits>
#include <cstring>

#include "ZeloDecoder.h"
#include "frame/FrameHeader.h"
#include "reader/KeyFrameCache.h"
#include "thread/MutexLock.h"

namespace {

// Only without a wake event does an idle pump look again after this long.
constexpr DWORD kIdleTurnMs = 10;
// Video frames the idle pump adds to the seek index between looks at the
// wake event: well under a millisecond of header reads.
constexpr int kIndexFramesPerTurn = 256;
// How long the pump idles before it builds the seek index: a host that
// opens, reads the description and closes, or plays at once, pays nothing.
constexpr DWORD kIndexAfterIdleMs = 100;
constexpr int kDecoderOk = 1;

// The calls that send frames are judged differently: there only 0 is a failure.
int ResultOf(int libraryResult) { return libraryResult == kDecoderOk ? PLAY_OK : PLAY_FAILED; }

// 'Q' lies 16 after 'A', so it becomes 'a' + 16, which is 'q'. Digits, the dot and bytes outside A
// to Z pass unchanged, whatever the locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names from FAT media and Windows tools are often upper case, and Windows
// ignores case: ".QRD" and ".Kt7" name the accepted formats too.
bool SameExtension(const char* extension, const char* accepted) {
    // Only the first argument is lowered, so accepted must be lower case already. ".QRD" matches
    // ".qrd" through all four characters and both strings end together; ".kt" against ".kt7" ends
    // the loop early and compares the terminator with '7', which is false.
    for (; *extension != '\0' && *accepted != '\0'; ++extension, ++accepted) {
        if (LowerAscii(*extension) != *accepted) return false;
    }
    return *extension == *accepted;
}

// The job mutex as a control operation takes it: the call first says that
// it waits, so that a pump playing frame after frame lets the mutex go
// after the frame in hand.
class ControlLock {
public:
    ControlLock(std::atomic<int>& waitingCalls, HANDLE mutex)
        : m_announcement(waitingCalls), m_lock(mutex) {}

private:
    class Announcement {
    public:
        explicit Announcement(std::atomic<int>& count) : m_count(count) { ++m_count; }
        Announcement(const Announcement&) = delete;
        Announcement& operator=(const Announcement&) = delete;
        ~Announcement() { --m_count; }

    private:
        std::atomic<int>& m_count;
    };

    // Members are built in this order and destroyed in reverse: the count goes up before the wait
    // for the mutex and comes down after the mutex is free. With the lock first, the pump would
    // learn of the call only once it had the mutex.
    Announcement m_announcement;
    MutexLock m_lock;
};

}  // namespace

PlayZEBFile::PlayZEBFile()
    : m_state(PLAYJOB_IDLE),
      m_decoder(0),
      m_wakeEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_hwnd(nullptr),
      m_singleFrame(false),
      m_processCallBack(nullptr),
      m_processUserData(nullptr),
      m_decodeMode(true),
      m_sendFrameCallBack(nullptr),
      m_sendFrameUserData(nullptr),
      m_sendRecordCallBack(nullptr),
      m_sendInPlace(false),
      m_numSections(0),
      m_startTime(0),
      m_curSection(0),
      m_nextUnknownSection(-1) {}

// The worker thread must have left Run by now, since the event it waits on is closed here.
PlayZEBFile::~PlayZEBFile() {
    try {
        Stop();
    } catch (...) {
        // Destruction always completes.
    }
    if (m_wakeEvent != nullptr) CloseHandle(m_wakeEvent);
    m_wakeEvent = nullptr;
}

// ---- Control operations, on the host's thread ----

int PlayZEBFile::CheckPath(const char* path) {
    if (path == nullptr) return PLAY_ERR_NULL_PATH;
    const char* extension = PathFindExtensionA(path);
    if (!SameExtension(extension, ".kt7") && !SameExtension(extension, ".qrd")) {
        return PLAY_ERR_UNSUPPORTED_FILE;
    }
    return PLAY_OK;
}

int PlayZEBFile::Open(const char* path) {
    if (const int refused = CheckPath(path); refused != PLAY_OK) return refused;
    // Nothing else holds the lock: the pump idles without it.
    const ControlLock lock(m_waitingCalls, m_mutex);
    if (!m_fileStream.OpenFile(path)) return PLAY_ERR_OPEN_FAILED;
    std::int64_t end = 0;
    m_fileStream.GetFileInfo(m_startTime, end, m_numSections);
    // The idle pump builds the seek index from here on, from what the cache
    // kept when the host asked for one.
    m_fileStream.UseKeyFrameCache(KeyFrameCache::Directory());
    m_indexPending.store(true);
    if (m_wakeEvent != nullptr) SetEvent(m_wakeEvent);
    return PLAY_OK;
}

bool PlayZEBFile::InitModel(bool /*reserved*/, bool decode) {
    const ControlLock lock(m_waitingCalls, m_mutex);
    if (!decode) {
        m_decodeMode = false;
        return true;
    }
    if (m_decoder != 0) {
        ZELO_ReleaseInstance(m_decoder);
        m_decoder = 0;
    }
    int videoFormat = 0;
    int encoderType = 0;
    m_fileStream.GetVideoInfo(videoFormat, encoderType);
    m_decoder = ZELO_CreateInstance(encoderType, videoFormat);
    return m_decoder != 0;
}

bool PlayZEBFile::SetWindowHwnd(HWND hwnd) {
    const ControlLock lock(m_waitingCalls, m_mutex);
    m_hwnd = hwnd;
    // With no decoder or no window there is nothing to attach, and the answer is still true; call
    // InitModel first to get a picture.
    if (m_decoder == 0 || hwnd == nullptr) return true;
    if (ZELO_InitPlayInstance(m_decoder, hwnd) != kDecoderOk) return false;
    ZELO_StartPlayStream(m_decoder);
    AUDIO_INFO* pAUDIO_INFO = nullptr;
    if (m_fileStream.GetAudioInfo(pAUDIO_INFO)) {
        // The order is not numeric: audioParam3 goes last. In the default call below, 1 stands in
        // the place of audioParam4 and 16 in that of audioParam3.
        ZELO_SetAudioParam(m_decoder, pAUDIO_INFO->audioParam1, pAUDIO_INFO->audioParam2,
                           pAUDIO_INFO->audioParam4, pAUDIO_INFO->audioParam5,
                           pAUDIO_INFO->audioParam3);
    } else {
        // The decoder's defaults for a recording without audio description.
        ZELO_SetAudioParam(m_decoder, 0, 0, 1, 0, 16);
    }
    ZELO_SetAudio(m_decoder, 1);
    return true;
}

void PlayZEBFile::StartPlaying(bool singleFrame) {
    if (m_mutex == nullptr) return;
    const ControlLock lock(m_waitingCalls, m_mutex);
    // A stopped job stays stopped: only a new Open plays again.
    if (m_state == PLAYJOB_STOP) return;
    m_singleFrame = singleFrame;
    m_state = PLAYJOB_PLAYING;
    // Signalled while the mutex is held, so a woken pump gets its turn only after this call has
    // finished.
    if (m_wakeEvent != nullptr) SetEvent(m_wakeEvent);
    if (m_decoder != 0) ZELO_NotifySeek(m_decoder, 0, 0);
}

void PlayZEBFile::Play() { StartPlaying(false); }

void PlayZEBFile::PlayOneFrame() { StartPlaying(true); }

void PlayZEBFile::Pause() {
    if (m_mutex == nullptr) return;
    const ControlLock lock(m_waitingCalls, m_mutex);
    // Writing idle over a stop that the pump has not yet seen would send it back to waiting, and
    // the end report and the closing of the stream would be lost. No wake is needed: a playing
    // pump finds the idle state on its next turn.
    if (m_state != PLAYJOB_STOP) m_state = PLAYJOB_IDLE;
}

int PlayZEBFile::SetSpeed(int speed) {
    if (m_mutex == nullptr) return 0;
    const ControlLock lock(m_waitingCalls, m_mutex);
    return ZELO_SetSpeed(m_decoder, speed);
}

bool PlayZEBFile::Seek(long seconds) {
    const ControlLock lock(m_waitingCalls, m_mutex);
    // long is 64-bit on some hosts; the stream counts in int.
    int reached = seconds > INT_MAX ? INT_MAX : (seconds < 0 ? 0 : static_cast<int>(seconds));
    const bool ok = m_fileStream.SeekToSecond(&reached);
    if (!ok) return false;
    if (m_decoder != 0) {
        ZELO_NotifySeek(m_decoder, static_cast<int>(static_cast<std::uint32_t>(m_startTime)),
                        reached);
    }
    return true;
}

bool PlayZEBFile::GetFileInfo(std::int64_t& start, std::int64_t& end, int& sectionCount) {
    const ControlLock lock(m_waitingCalls, m_mutex);
    return m_fileStream.GetFileInfo(start, end, sectionCount);
}

bool PlayZEBFile::GetSectionInfo(int index, std::int64_t& start, std::int64_t& end) {
    const ControlLock lock(m_waitingCalls, m_mutex);
    return m_fileStream.GetSectionInfo(index, start, end);
}

// Callback and user data change under one lock, so the pump cannot pair a new callback with old
// data.
void PlayZEBFile::SetProcessCallBack(ProcessCallBack callback, void* userData) {
    const ControlLock lock(m_waitingCalls, m_mutex);
    // A null callback unregisters; a report under way holds the lock until it returns.
    m_processCallBack = callback;
    m_processUserData = userData;
}

int PlayZEBFile::SetSendFrameCallBack(SendFrameCallBack callback, void* userData, bool inPlace) {
    if (callback == nullptr) return PLAY_ERR_INVALID_ARG;
    const ControlLock lock(m_waitingCalls, m_mutex);
    m_sendFrameCallBack = callback;
    m_sendRecordCallBack = nullptr;
    m_sendFrameUserData = userData;
    m_sendInPlace = inPlace;
    return PLAY_OK;
}

int PlayZEBFile::SetSendRecordCallBack(SendRecordCallBack callback, void* userData, bool inPlace) {
    if (callback == nullptr) return PLAY_ERR_INVALID_ARG;
    const ControlLock lock(m_waitingCalls, m_mutex);
    m_sendRecordCallBack = callback;
    m_sendFrameCallBack = nullptr;
    m_sendFrameUserData = userData;
    m_sendInPlace = inPlace;
    return PLAY_OK;
}

int PlayZEBFile::CaptureBitmap(const char* path) {
    if (path == nullptr) return 0;
    const ControlLock lock(m_waitingCalls, m_mutex);
    return ZELO_CaptureBitmap(m_decoder, path);
}

int PlayZEBFile::SetDigitalZoom(int a, int b, int c, int d) {
    const ControlLock lock(m_waitingCalls, m_mutex);
    return ZELO_SetDigitalZoom(m_decoder, a, b, c, d);
}

int PlayZEBFile::GetFileVideoInfo(VideoDecodeInfo* info) {
    if (info == nullptr) return PLAY_ERR_INVALID_ARG;
    const ControlLock lock(m_waitingCalls, m_mutex);
    // The values come from the stream, yet a decoder is required: this answers PLAY_ERR_NOT_READY
    // before InitModel has created one and again after Stop.
    if (m_decoder == 0) return PLAY_ERR_NOT_READY;
    int videoFormat = 0;
    int encoderType = 0;
    if (!m_fileStream.GetVideoInfo(videoFormat, encoderType)) return PLAY_FAILED;
    info->videoFormat = videoFormat;
    info->encoderType = encoderType;
    return PLAY_OK;
}

int PlayZEBFile::GetFileAudioInfo(AduioParam* param) {
    if (param == nullptr) return PLAY_ERR_INVALID_ARG;
    const ControlLock lock(m_waitingCalls, m_mutex);
    if (m_decoder == 0) return PLAY_ERR_NOT_READY;
    AUDIO_INFO* audio = nullptr;
    if (!m_fileStream.GetAudioInfo(audio)) return PLAY_FAILED;
    // The values are copied out under the lock, so the host gets no pointer to the stream's
    // description. audioParam5 is not passed on.
    param->audioParam1 = audio->audioParam1;
    param->audioParam2 = audio->audioParam2;
    param->audioParam4 = audio->audioParam4;
    param->audioParam3 = audio->audioParam3;
    return PLAY_OK;
}

int PlayZEBFile::SetAudioVolume(long volume) {
    const ControlLock lock(m_waitingCalls, m_mutex);
    if (m_decoder == 0) return PLAY_ERR_NOT_READY;
    // Both ends are allowed: 0 and 100 pass, -1 and 101 do not. A missing decoder is reported
    // before a bad volume.
    if (volume < 0 || volume > 100) return PLAY_ERR_INVALID_ARG;
    return ResultOf(ZELO_SetVolume(m_decoder, volume));
}

int PlayZEBFile::SetAudio(int on) {
    const ControlLock lock(m_waitingCalls, m_mutex);
    if (m_decoder == 0) return PLAY_ERR_NOT_READY;
    return ResultOf(ZELO_SetAudio(m_decoder, on));
}

int PlayZEBFile::GetAudioVolume(long& volume) {
    const ControlLock lock(m_waitingCalls, m_mutex);
    if (m_decoder == 0) return PLAY_ERR_NOT_READY;
    return ResultOf(ZELO_GetVolume(m_decoder, &volume));
}

void PlayZEBFile::ReleaseDecoder() {
    if (m_decoder == 0) return;
    ZELO_NotifySeek(m_decoder, 0, 0);
    ZELO_ReleaseInstance(m_decoder);
    // Zero marks the decoder as gone, so the second call does nothing when Finish follows a Stop
    // that has already released it.
    m_decoder = 0;
}

// ---- The frame pump, on the worker thread ----

void PlayZEBFile::Stop() {
    if (m_mutex == nullptr) return;
    const ControlLock lock(m_waitingCalls, m_mutex);
    // State and decoder change under one lock, so the pump cannot send another frame to the
    // released instance: its next turn finds the stop. Repeated calls do no harm, and the
    // destructor relies on that.
    m_state = PLAYJOB_STOP;
    ReleaseDecoder();
    if (m_wakeEvent != nullptr) SetEvent(m_wakeEvent);
}

void PlayZEBFile::Run() {
    for (;;) {
        if (m_mutex == nullptr) return;
        switch (TakeTurn()) {
            case Turn::Idle:
                if (!IdleAWhile() || !IndexWhileIdle()) WaitForWake();
                break;
            case Turn::Finished:
                return;
            case Turn::Played:
                break;
        }
    }
}

PlayZEBFile::Turn PlayZEBFile::TakeTurn() {
    MutexLock _mutex(m_mutex);
    switch (m_state) {
        case PLAYJOB_IDLE:
            // Reset under the lock: any later change of state sets it again,
            // so the wait after the lock is let go cannot miss one.
            if (m_wakeEvent != nullptr) ResetEvent(m_wakeEvent);
            return Turn::Idle;
        case PLAYJOB_STOP:
            // Run returns after this turn, so the end is reported once, on the worker thread.
            Finish();
            return Turn::Finished;
        default:
            PlayFrames();
            return Turn::Played;
    }
}

// A lock per frame would cost more than a tiny frame; a control call still
// takes effect after the frame in hand, since it says that it waits.
void PlayZEBFile::PlayFrames() {
    constexpr int kMostFramesPerTurn = 64;
    for (int i = 0; i < kMostFramesPerTurn; ++i) {
        if (!PlayFrame()) {
            // End of data, a failed read, a missing buffer and a frame the decoder refused all end
            // here. The next turn finds the stop and runs Finish.
            m_state = PLAYJOB_STOP;
            return;
        }
        // The count is only a hint and the mutex guards the data, so a relaxed read is enough: a
        // stale 0 costs a few more frames, at most to the end of this turn. The state is checked
        // because a single frame or a callback may have changed it.
        if (m_state != PLAYJOB_PLAYING || m_waitingCalls.load(std::memory_order_relaxed) != 0) {
            return;
        }
    }
}

bool PlayZEBFile::IdleAWhile() {
    if (!m_indexPending.load()) return false;
    // Without a wake event the pump looks again each kIdleTurnMs anyway.
    return m_wakeEvent == nullptr ||
           WaitForSingleObject(m_wakeEvent, kIndexAfterIdleMs) == WAIT_TIMEOUT;
}

// Without the job mutex: the stream's index has a lock of its own, and a
// control call waits for no more than one turn of the walk.
bool PlayZEBFile::IndexWhileIdle() {
    while (m_indexPending.load()) {
        if (!m_fileStream.ExtendKeyFrames(kIndexFramesPerTurn)) {
            m_indexPending.store(false);
            m_fileStream.SaveKeyFrames();
        }
        if (m_wakeEvent == nullptr || WaitForSingleObject(m_wakeEvent, 0) == WAIT_OBJECT_0) {
            return true;
        }
    }
    return false;
}

void PlayZEBFile::WaitForWake() {
    if (m_wakeEvent != nullptr) {
        // A wake does not promise work: after a quick Play and Pause the event is set but the
        // state is idle, and the next turn resets the event and waits again.
        WaitForSingleObject(m_wakeEvent, INFINITE);
    } else {
        Sleep(kIdleTurnMs);
    }
}

void PlayZEBFile::Finish() {
    if (m_processCallBack != nullptr) m_processCallBack(PLAYSTATE_END, 0, m_processUserData);
    // What seeks and idle turns learned serves the next run.
    m_fileStream.SaveKeyFrames();
    m_fileStream.CloseFile();
    ReleaseDecoder();
}

bool PlayZEBFile::ReadRecord(const unsigned char*& record, int& length) {
    unsigned char* const buffer = m_frameBuffer.Data();
    if (buffer == nullptr) return false;
    auto* const into = reinterpret_cast<char*>(buffer);
    length = MAX_FRAME_RECORD;
    const char* lent = nullptr;
    // Only frames for the host go in place; the decoder takes the copy.
    const bool read = m_sendInPlace && !m_decodeMode
                          ? m_fileStream.ReadFrameInPlace(into, &length, &lent)
                          : m_fileStream.ReadFrame(into, &length);
    if (!read) {
        // A failed read may have left part of a record behind.
        m_frameBuffer.MarkAllUsed();
        return false;
    }
    if (lent != nullptr) {
        record = reinterpret_cast<const unsigned char*>(lent);
        return true;
    }
    m_frameBuffer.Hold(length);
    record = buffer;
    return true;
}

bool PlayZEBFile::PlayFrame() {
    const unsigned char* buffer = nullptr;
    int recordLength = 0;
    if (!ReadRecord(buffer, recordLength)) return false;
    // Where the record began: past a damaged one, the read went on further.
    const std::int64_t offset = m_fileStream.GetPosition64() - recordLength;

    FrameDecodeInfo frameInfo{};
    frameInfo.decoder = m_decoder;
    m_dataFrame.UnpackFrameHeader(buffer, recordLength, &frameInfo);
    const unsigned char* payload = buffer;
    std::uint32_t payloadLength = static_cast<std::uint32_t>(recordLength);
    m_dataFrame.SkipFrameHeader(payload, payloadLength);

    const FramePlace place{offset, FrameHeader::Decode(buffer).keyFrame == 1};
    const bool dispatched = DispatchFrame(payload, frameInfo, place);
    // A record lent from the read buffer is the host's only during its callback.
    m_fileStream.ReturnFrame();
    if (!dispatched) return false;
    if (m_processCallBack != nullptr) {
        const auto time = static_cast<long long>(static_cast<std::uint32_t>(frameInfo.timeSec));
        m_processCallBack(PLAYSTATE_PROGRESS, time, m_processUserData);
    }
    // A callback may have stopped or paused the job; a stop stays.
    if (m_singleFrame && frameInfo.videoLength > 0 && m_state == PLAYJOB_PLAYING) {
        m_state = PLAYJOB_IDLE;
    }
    return true;
}

bool PlayZEBFile::DispatchFrame(const unsigned char* payload, const FrameDecodeInfo& info,
                                const FramePlace& place) {
    if (m_numSections > 1) NumberSection(info.timeSec);
    if (!m_decodeMode && (m_sendFrameCallBack != nullptr || m_sendRecordCallBack != nullptr)) {
        SendToHost(payload, info, place);
        return true;
    }
    return SendToDecoder(payload, info);
}

// The first section whose inclusive bounds hold the time wins; a frame in
// no section gets a number of its own: -1, -2, ... for the life of the job.
void PlayZEBFile::NumberSection(int timeSec) {
    int sectionStart = 0;
    int sectionEnd = 0;
    for (int i = 1; i <= m_numSections; ++i) {
        m_fileStream.GetSectionTimes(i, sectionStart, sectionEnd);
        if (sectionStart <= timeSec && timeSec <= sectionEnd) {
            m_curSection = i;
            return;
        }
    }
    m_curSection = m_nextUnknownSection--;
}

void PlayZEBFile::SendToHost(const unsigned char* payload, const FrameDecodeInfo& info,
                             const FramePlace& place) {
    _DECODEINFO hostInfo{info.videoParam1, info.videoParam2, info.videoParam3, info.videoLength,
                         info.audioLength, info.timeSec,     info.timeMs,      m_curSection};
    auto* const data = const_cast<unsigned char*>(payload);
    const int length = info.videoLength + info.audioLength;
    if (m_sendRecordCallBack != nullptr) {
        m_sendRecordCallBack(&hostInfo, place, data, length, m_sendFrameUserData);
    } else {
        m_sendFrameCallBack(&hostInfo, data, length, m_sendFrameUserData);
    }
}

bool PlayZEBFile::SendToDecoder(const unsigned char* payload, const FrameDecodeInfo& info) {
    const int handle = info.decoder;
    if (info.videoLength > 0 &&
        ZELO_SendVideoFrame(handle, payload, info.videoLength, info.videoParam1, info.videoParam2,
                            info.videoParam3, info.timeSec, info.timeMs, m_curSection) == 0) {
        return false;
    }
    // Audio lies directly behind the video: with 1000 video bytes it starts at payload + 1000, and
    // without video at payload itself. It is not sent if the video was refused.
    if (info.audioLength > 0 &&
        ZELO_SendAudioFrame(handle, payload + info.videoLength, info.audioLength, info.timeSec,
                            info.timeMs, m_curSection) == 0) {
        return false;
    }
    return true;
}
