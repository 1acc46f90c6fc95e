#include "player/PlayLocalFile.h"

#include "player/PlayZEBFile.h"
#include "thread/_BaseThread.h"

namespace {

int FromLibrary(int result) { return result == 1 ? PLAY_OK : PLAY_FAILED; }

}  // namespace

PlayLocalFile::PlayLocalFile() : m_references(1) {}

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

std::shared_ptr<PlayZEBFile> PlayLocalFile::CurrentJob() const {
    std::lock_guard lock(m_jobLock);
    return m_playJob;
}

void PlayLocalFile::Publish(std::shared_ptr<PlayZEBFile> job) {
    {
        std::lock_guard lock(m_jobLock);
        m_playJob.swap(job);
    }
    // The replaced job goes here, or with the last call still using it.
}

void PlayLocalFile::EndCurrentJob() {
    if (const std::shared_ptr<PlayZEBFile> job = CurrentJob()) job->Stop();
    // Waits for the pump's last turn, which makes the end report.
    m_workerThread.reset();
}

int PlayLocalFile::Open(const char* path) {
    std::lock_guard open(m_openLock);
    EndCurrentJob();
    std::shared_ptr<PlayZEBFile> job;
    try {
        job = std::make_shared<PlayZEBFile>();
        // The worker thread enters Run at once and idles until told to play.
        m_workerThread = std::make_unique<_BaseThread>(job.get(), 0);
    } catch (...) {
        m_workerThread.reset();
        Publish(nullptr);
        return PLAY_ERR_OPEN_FAILED;
    }
    // Opened before it is published: no call reaches a half-open job.
    const int result = job->Open(path);
    Publish(std::move(job));
    return result;
}

void PlayLocalFile::Close() {
    std::lock_guard open(m_openLock);
    EndCurrentJob();
    Publish(nullptr);
}

bool PlayLocalFile::InitModel(bool reserved, bool decode) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr && job->InitModel(reserved, decode);
}

bool PlayLocalFile::SetWindowHwnd(HWND hwnd) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr && hwnd != nullptr && job->SetWindowHwnd(hwnd);
}

int PlayLocalFile::Play() {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    if (job == nullptr) return PLAY_ERR_NOT_READY;
    job->Play();
    return PLAY_OK;
}

int PlayLocalFile::Pause() {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    if (job == nullptr) return PLAY_ERR_NOT_READY;
    job->Pause();
    return PLAY_OK;
}

int PlayLocalFile::PlayOneFrame() {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    if (job == nullptr) return PLAY_ERR_NOT_READY;
    job->PlayOneFrame();
    return PLAY_OK;
}

int PlayLocalFile::Stop() {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    if (job == nullptr) return PLAY_ERR_NOT_READY;
    job->Stop();
    return PLAY_OK;
}

bool PlayLocalFile::Seek(long seconds) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr && job->Seek(seconds);
}

int PlayLocalFile::SetSpeed(int speed) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    if (job == nullptr) return PLAY_ERR_NOT_READY;
    return FromLibrary(job->SetSpeed(speed));
}

bool PlayLocalFile::GetFileInfo(std::int64_t& start, std::int64_t& end, int& sectionCount) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr && job->GetFileInfo(start, end, sectionCount);
}

bool PlayLocalFile::GetSectionInfo(int index, std::int64_t& start, std::int64_t& end) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr && job->GetSectionInfo(index, start, end);
}

int PlayLocalFile::GetFileVideoInfo(VideoDecodeInfo* info) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr ? job->GetFileVideoInfo(info) : PLAY_ERR_NOT_READY;
}

int PlayLocalFile::GetFileAudioInfo(AduioParam* param) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr ? job->GetFileAudioInfo(param) : PLAY_ERR_NOT_READY;
}

void PlayLocalFile::SetProcessCallBack(ProcessCallBack callback, void* userData) {
    if (const std::shared_ptr<PlayZEBFile> job = CurrentJob()) {
        job->SetProcessCallBack(callback, userData);
    }
}

int PlayLocalFile::SetSendFrameCallBack(SendFrameCallBack callback, void* userData) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    if (job == nullptr) return PLAY_ERR_NOT_READY;
    return job->SetSendFrameCallBack(callback, userData);
}

int PlayLocalFile::CaptureBitmap(const char* path) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    if (job == nullptr) return PLAY_ERR_NOT_READY;
    return FromLibrary(job->CaptureBitmap(path));
}

int PlayLocalFile::SetDigitalZoom(int a, int b, int c, int d) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    if (job == nullptr) return PLAY_ERR_NOT_READY;
    return FromLibrary(job->SetDigitalZoom(a, b, c, d));
}

int PlayLocalFile::SetAudio(int on) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr ? job->SetAudio(on) : PLAY_ERR_NOT_READY;
}

int PlayLocalFile::SetAudioVolume(long volume) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr ? job->SetAudioVolume(volume) : PLAY_ERR_NOT_READY;
}

int PlayLocalFile::GetAudioVolume(long& volume) {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr ? job->GetAudioVolume(volume) : PLAY_ERR_NOT_READY;
}
