// The playback job of one opened recording: its stream, decoder instance,
// frame buffer, the host's callbacks and the playback state.
//
// Threads: the control operations run on the host's threads and Run, the
// frame pump, on the worker thread. Every operation holds the job mutex for
// its whole work, and the pump holds it for each frame, so control calls take
// effect between frames. An idle pump holds nothing: it waits on the wake
// event, which every change of state away from idle sets. Open runs before
// any other caller can reach the job, while the pump idles. Once it has
// idled for a while after Open, the pump builds the stream's seek index a
// few hundred frames at a time, without the job mutex, and looks at the wake
// event after each.
#ifndef LOCALPLAYER_PLAYER_PLAY_ZEB_FILE_H
#define LOCALPLAYER_PLAYER_PLAY_ZEB_FILE_H

#include <atomic>

#include <cstdint>

#include "LocalPlayerInterface.h"
#include "frame/ZEBDataFrame.h"
#include "player/FrameBuffer.h"
#include "player/FramePlace.h"
#include "reader/ZEB_FileStream.h"
#include "thread/BaseJob.h"

constexpr int PLAYJOB_IDLE = 0;
constexpr int PLAYJOB_PLAYING = 1;
constexpr int PLAYJOB_STOP = 2;

class PlayZEBFile final : public BaseJob {
public:
    PlayZEBFile();
    ~PlayZEBFile() override;

    // The frame pump: idles, plays one frame per turn, or finishes.
    void Run() override;
    // Makes the pump report the end, close the stream and leave Run.
    void Stop() override;

    // PLAY_OK for a path the player opens by its extension, else -106 or -311.
    static int CheckPath(const char* path);
    int Open(const char* path);
    bool InitModel(bool reserved, bool decode);
    // false only when the decoder library refused the window.
    bool SetWindowHwnd(HWND hwnd);
    void Play();
    void Pause();
    void PlayOneFrame();
    // The decoder library's answer, 0 when it was not asked.
    int SetSpeed(int speed);
    bool Seek(long seconds);
    bool GetFileInfo(std::int64_t& start, std::int64_t& end, int& sectionCount);
    bool GetSectionInfo(int index, std::int64_t& start, std::int64_t& end);
    void SetProcessCallBack(ProcessCallBack callback, void* userData);
    // inPlace: the payload lies in the stream's read buffer where it can,
    // followed by FRAME_PADDING zero bytes, valid until the callback
    // returns; else in the frame buffer, which reads as zero after it.
    int SetSendFrameCallBack(SendFrameCallBack callback, void* userData, bool inPlace = false);
    // In place of the send-frame callback, as that one replaces this.
    int SetSendRecordCallBack(SendRecordCallBack callback, void* userData, bool inPlace = false);
    int CaptureBitmap(const char* path);
    int SetDigitalZoom(int a, int b, int c, int d);
    int GetFileVideoInfo(VideoDecodeInfo* info);
    int GetFileAudioInfo(AduioParam* param);
    int SetAudioVolume(long volume);
    int SetAudio(int on);
    int GetAudioVolume(long& volume);

private:
    enum class Turn { Idle, Played, Finished };

    void StartPlaying(bool singleFrame);
    // One turn of the pump under the job mutex.
    Turn TakeTurn();
    // Frames in a row while the state stays playing and no call waits.
    void PlayFrames();
    // Returns once a control call may have changed the state.
    void WaitForWake();
    // Whether the seek index is to be built and the pump stayed idle for a
    // while; false also when a control call woke it meanwhile.
    bool IdleAWhile();
    // Extends the seek index until it is whole (false) or the wake event is
    // set (true).
    bool IndexWhileIdle();
    void Finish();
    bool PlayFrame();
    // The next record, in the read buffer or the frame buffer.
    bool ReadRecord(const unsigned char*& record, int& length);
    bool DispatchFrame(const unsigned char* payload, const FrameDecodeInfo& info,
                       const FramePlace& place);
    void NumberSection(int timeSec);
    bool SendToDecoder(const unsigned char* payload, const FrameDecodeInfo& info);
    void SendToHost(const unsigned char* payload, const FrameDecodeInfo& info,
                    const FramePlace& place);
    // The caller holds the job mutex.
    void ReleaseDecoder();

    int m_state;
    ZEB_FileStream m_fileStream;
    ZEBDataFrame m_dataFrame;
    int m_decoder;
    FrameBuffer m_frameBuffer;
    // Manual-reset; set on every change of state away from idle.
    HANDLE m_wakeEvent;
    HWND m_hwnd;
    bool m_singleFrame;
    ProcessCallBack m_processCallBack;
    void* m_processUserData;
    bool m_decodeMode;
    SendFrameCallBack m_sendFrameCallBack;
    void* m_sendFrameUserData;
    SendRecordCallBack m_sendRecordCallBack;
    // The host takes frames where they lie in the read buffer.
    bool m_sendInPlace;
    int m_numSections;
    // The recording's start as a Unix time, from Open: converting the
    // header's text asks the C library for the time zone every time.
    std::int64_t m_startTime;
    int m_curSection;
    int m_nextUnknownSection;
    // Control calls of other threads that wait for the job mutex or hold
    // it: while there are none, the pump plays on without letting go.
    std::atomic<int> m_waitingCalls{0};
    // Open succeeded and the seek index is not yet whole.
    std::atomic<bool> m_indexPending{false};
};

#endif
