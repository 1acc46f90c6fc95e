// The owner behind LocalPlayerInterface: the current playback job and the
// worker thread that runs it. Every Open replaces both. Copies of an
// interface object share one owner, counted here.
#ifndef LOCALPLAYER_PLAYLOCALFILE_H
#define LOCALPLAYER_PLAYLOCALFILE_H

#include <atomic>
#include <cstdint>

#include "LocalPlayerInterface.h"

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

    int Open(const char* path);
    // Stops the job, waits for its worker thread and destroys both.
    void Close();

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
    int SetSendFrameCallBack(SendFrameCallBack callback, void* userData);
    int CaptureBitmap(const char* path);
    int SetDigitalZoom(int a, int b, int c, int d);
    int SetAudio(int on);
    int SetAudioVolume(long volume);
    int GetAudioVolume(long& volume);

private:
    PlayZEBFile* m_playJob;
    _BaseThread* m_workerThread;
    std::atomic<int> m_references;
};

#endif
