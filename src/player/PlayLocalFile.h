// The owner behind LocalPlayerInterface: the current playback job and the
// worker thread that runs it. Every Open replaces both. Copies of an
// interface object share one owner, counted here.
//
// Threads: copies may call from different threads at once. Each call takes a
// counted reference to the job that is current when it begins and works on
// it, so a job lives until the last call on it has returned. Opens run one at
// a time; no lock of the owner is held while a job works or is waited for, so
// a callback may call in while another thread's Open closes its recording.
#ifndef LOCALPLAYER_PLAYER_PLAY_LOCAL_FILE_H
#define LOCALPLAYER_PLAYER_PLAY_LOCAL_FILE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "LocalPlayerInterface.h"
#include "player/FramePlace.h"

class PlayZEBFile;
class _BaseThread;

class PlayLocalFile {
public:
    PlayLocalFile();
    PlayLocalFile(const PlayLocalFile&) = delete;
    PlayLocalFile& operator=(const PlayLocalFile&) = delete;
    virtual ~PlayLocalFile();

    // An owner that was never opened: answers every call as unopened.
    static PlayLocalFile& Unopened();

    void AddReference();
    // The number of references left.
    int ReleaseReference();

    // Refused (PLAY_ERR_OPEN_FAILED, nothing changed) on the worker thread.
    int Open(const char* path);
    // Stops the job, waits for its worker thread and destroys both. On that
    // worker thread itself it does nothing: the wait would never end.
    void Close();
    // Whether the caller runs on the current job's worker thread, that is
    // inside one of its callbacks.
    bool OnWorkerThread() const;

    bool InitModel(bool reserved, bool decode);
    bool SetWindowHwnd(HWND hwnd);
    int Play();
    int Pause();
    int PlayOneFrame();
    int Stop();
    bool Seek(long seconds);
    int SetSpeed(int speed);
    bool GetFileInfo(std::int64_t& start, std::int64_t& end, int& sectionCount);
    bool GetSectionInfo(int index, std::int64_t& start, std::int64_t& end);
    int GetFileVideoInfo(VideoDecodeInfo* info);
    int GetFileAudioInfo(AduioParam* param);
    void SetProcessCallBack(ProcessCallBack callback, void* userData);
    int SetSendFrameCallBack(SendFrameCallBack callback, void* userData, bool inPlace = false);
    int SetSendRecordCallBack(SendRecordCallBack callback, void* userData, bool inPlace = false);
    int CaptureBitmap(const char* path);
    int SetDigitalZoom(int a, int b, int c, int d);
    int SetAudio(int on);
    int SetAudioVolume(long volume);
    int GetAudioVolume(long& volume);

private:
    std::shared_ptr<PlayZEBFile> CurrentJob() const;
    // Makes job the one that later calls use; the caller holds m_openLock.
    void Publish(std::shared_ptr<PlayZEBFile> job);
    // Stops the current job and waits for its worker thread; the stopped job
    // stays current for calls until the next one replaces it. The caller
    // holds m_openLock.
    void EndCurrentJob();

    // Held through Open and Close, which change m_workerThread.
    std::mutex m_openLock;
    // Guards m_playJob alone, never across a call into a job.
    mutable std::mutex m_jobLock;
    std::shared_ptr<PlayZEBFile> m_playJob;
    std::unique_ptr<_BaseThread> m_workerThread;
    std::atomic<int> m_references;
};

#endif
