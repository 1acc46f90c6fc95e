#include "player/PlayLocalFile.h"

#include "player/PlayZEBFile.h"
#include "thread/_BaseThread.h"

namespace {

int FromLibrary(int result) { return result == 1 ? PLAY_OK : PLAY_FAILED; }

}  // namespace

PlayLocalFile::PlayLocalFile() : m_playJob(nullptr), m_workerThread(nullptr), m_references(1) {}

PlayLocalFile::~PlayLocalFile() {
    try {
        Close();
    } catch (...) {
        // Destruction always completes.
    }
}

PlayLocalFile& PlayLocalFile::Unopened() {
    static PlayLocalFile unopened;
    return unopened;
}

void PlayLocalFile::AddReference() { m_references.fetch_add(1, std::memory_order_relaxed); }

int PlayLocalFile::ReleaseReference() {
    return m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

int PlayLocalFile::Open(const char* path) {
    Close();
    try {
        m_playJob = new PlayZEBFile();
        // The worker thread enters Run at once and idles until told to play.
        m_workerThread = new _BaseThread(m_playJob, 0);
    } catch (...) {
        Close();
        return PLAY_ERR_OPEN_FAILED;
    }
    return m_playJob->Open(path);
}

void PlayLocalFile::Close() {
    if (m_playJob != nullptr) m_playJob->Stop();
    if (m_workerThread != nullptr) {
        // Waits for the pump's last turn, which makes the end report.
        delete m_workerThread;
        m_workerThread = nullptr;
    }
    if (m_playJob != nullptr) {
        delete m_playJob;
        m_playJob = nullptr;
    }
}

bool PlayLocalFile::InitModel(bool reserved, bool decode) {
    return m_playJob != nullptr && m_playJob->InitModel(reserved, decode);
}

bool PlayLocalFile::SetWindowHwnd(HWND hwnd) {
    return m_playJob != nullptr && hwnd != nullptr && m_playJob->SetWindowHwnd(hwnd);
}

int PlayLocalFile::Play() {
    if (m_playJob == nullptr) return PLAY_ERR_NOT_READY;
    m_playJob->Play();
    return PLAY_OK;
}

int PlayLocalFile::Pause() {
    if (m_playJob == nullptr) return PLAY_ERR_NOT_READY;
    m_playJob->Pause();
    return PLAY_OK;
}

int PlayLocalFile::PlayOneFrame() {
    if (m_playJob == nullptr) return PLAY_ERR_NOT_READY;
    m_playJob->PlayOneFrame();
    return PLAY_OK;
}

int PlayLocalFile::Stop() {
    if (m_playJob == nullptr) return PLAY_ERR_NOT_READY;
    m_playJob->Stop();
    return PLAY_OK;
}

bool PlayLocalFile::Seek(long seconds) { return m_playJob != nullptr && m_playJob->Seek(seconds); }

int PlayLocalFile::SetSpeed(int speed) {
    if (m_playJob == nullptr) return PLAY_ERR_NOT_READY;
    m_playJob->SetSpeed(speed);
    return PLAY_OK;
}

bool PlayLocalFile::GetFileInfo(std::int64_t& start, std::int64_t& end, int& sectionCount) {
    return m_playJob != nullptr && m_playJob->GetFileInfo(start, end, sectionCount);
}

bool PlayLocalFile::GetSectionInfo(int index, std::int64_t& start, std::int64_t& end) {
    return m_playJob != nullptr && m_playJob->GetSectionInfo(index, start, end);
}

int PlayLocalFile::GetFileVideoInfo(VideoDecodeInfo* info) {
    return m_playJob != nullptr ? m_playJob->GetFileVideoInfo(info) : PLAY_ERR_NOT_READY;
}

int PlayLocalFile::GetFileAudioInfo(AduioParam* param) {
    return m_playJob != nullptr ? m_playJob->GetFileAudioInfo(param) : PLAY_ERR_NOT_READY;
}

void PlayLocalFile::SetProcessCallBack(ProcessCallBack callback, void* userData) {
    if (m_playJob != nullptr) m_playJob->SetProcessCallBack(callback, userData);
}

int PlayLocalFile::SetSendFrameCallBack(SendFrameCallBack callback, void* userData) {
    if (m_playJob == nullptr) return PLAY_ERR_NOT_READY;
    return m_playJob->SetSendFrameCallBack(callback, userData);
}

int PlayLocalFile::CaptureBitmap(const char* path) {
    if (m_playJob == nullptr) return PLAY_ERR_NOT_READY;
    return FromLibrary(m_playJob->CaptureBitmap(path));
}

int PlayLocalFile::SetDigitalZoom(int a, int b, int c, int d) {
    if (m_playJob == nullptr) return PLAY_ERR_NOT_READY;
    return FromLibrary(m_playJob->SetDigitalZoom(a, b, c, d));
}

int PlayLocalFile::SetAudio(int on) {
    return m_playJob != nullptr ? m_playJob->SetAudio(on) : PLAY_ERR_NOT_READY;
}

int PlayLocalFile::SetAudioVolume(long volume) {
    return m_playJob != nullptr ? m_playJob->SetAudioVolume(volume) : PLAY_ERR_NOT_READY;
}

int PlayLocalFile::GetAudioVolume(long& volume) {
    return m_playJob != nullptr ? m_playJob->GetAudioVolume(volume) : PLAY_ERR_NOT_READY;
}
