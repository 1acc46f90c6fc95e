#include "player/PlayLocalFile.h"

#include <type_traits>

#include "platform/DebugTrace.h"
#include "player/PlayZEBFile.h"
#include "thread/_BaseThread.h"

namespace {

// Only 1 counts as success; 0, which the job also answers when it could not ask the library,
// becomes PLAY_FAILED.
int FromLibrary(int result) { return result == 1 ? PLAY_OK : PLAY_FAILED; }

// Runs call on the job that was current when the call began; the reference
// keeps that job alive to the end, whatever another copy's Open does.
// Without a job the answer is none.
template <typename Call>
auto OnJob(const std::shared_ptr<PlayZEBFile>& job, std::invoke_result_t<Call, PlayZEBFile&> none,
           Call call) {
    // none is converted to the type that call returns, so both branches agree; a call that returns
    // void cannot go through here.
    return job != nullptr ? call(*job) : none;
}

}  // namespace

PlayLocalFile::PlayLocalFile() : m_references(1) {}

PlayLocalFile::~PlayLocalFile() {
    try {
        Close();
    } catch (...) {
        // Destruction always completes.
    }
}

// The constructor's own reference is not released here, so the count stays at 1 or more while
// callers pair AddReference with ReleaseReference.
PlayLocalFile& PlayLocalFile::Unopened() {
    static PlayLocalFile unopened;
    return unopened;
}

void PlayLocalFile::AddReference() { m_references.fetch_add(1, std::memory_order_relaxed); }

int PlayLocalFile::ReleaseReference() {
    // fetch_sub gives the count before the step: from 1 the result is 0, which marks the last
    // reference.
    return m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

std::shared_ptr<PlayZEBFile> PlayLocalFile::CurrentJob() const {
    std::lock_guard lock(m_jobLock);
    return m_playJob;
}

void PlayLocalFile::Publish(std::shared_ptr<PlayZEBFile> job) {
    {
        std::lock_guard lock(m_jobLock);
        // The swap leaves the old job in the parameter, so it is let go after m_jobLock is free.
        // Its destructor calls Stop, which may wait for the job mutex and would hold up CurrentJob
        // meanwhile.
        m_playJob.swap(job);
    }
    // The replaced job goes here, or with the last call still using it.
}

void PlayLocalFile::EndCurrentJob() {
    if (const std::shared_ptr<PlayZEBFile> job = CurrentJob()) job->Stop();
    // Waits for the pump's last turn, which makes the end report.
    m_workerThread.reset();
}

bool PlayLocalFile::OnWorkerThread() const {
    const std::shared_ptr<PlayZEBFile> job = CurrentJob();
    return job != nullptr && job->OnWorkerThread();
}

int PlayLocalFile::Open(const char* path) {
    if (OnWorkerThread()) {
        LOCALPLAYER_TRACE("Open from inside a callback is refused\n");
        return PLAY_ERR_OPEN_FAILED;
    }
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
    if (OnWorkerThread()) {
        LOCALPLAYER_TRACE("closing from inside a callback is refused\n");
        return;
    }
    std::lock_guard open(m_openLock);
    EndCurrentJob();
    Publish(nullptr);
}

bool PlayLocalFile::InitModel(bool reserved, bool decode) {
    return OnJob(CurrentJob(), false,
                 [&](PlayZEBFile& job) { return job.InitModel(reserved, decode); });
}

bool PlayLocalFile::SetWindowHwnd(HWND hwnd) {
    // Refused here because the job itself accepts a null window and answers true.
    if (hwnd == nullptr) return false;
    return OnJob(CurrentJob(), false, [&](PlayZEBFile& job) { return job.SetWindowHwnd(hwnd); });
}

// PLAY_OK says only that a job was there: a stopped job ignores the request and the answer is the
// same.
int PlayLocalFile::Play() {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY, [](PlayZEBFile& job) {
        job.Play();
        return PLAY_OK;
    });
}

int PlayLocalFile::Pause() {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY, [](PlayZEBFile& job) {
        job.Pause();
        return PLAY_OK;
    });
}

int PlayLocalFile::PlayOneFrame() {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY, [](PlayZEBFile& job) {
        job.PlayOneFrame();
        return PLAY_OK;
    });
}

// Unlike Close, this neither waits for the worker thread nor removes the job.
int PlayLocalFile::Stop() {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY, [](PlayZEBFile& job) {
        job.Stop();
        return PLAY_OK;
    });
}

bool PlayLocalFile::Seek(long seconds) {
    return OnJob(CurrentJob(), false, [&](PlayZEBFile& job) { return job.Seek(seconds); });
}

int PlayLocalFile::SetSpeed(int speed) {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY,
                 [&](PlayZEBFile& job) { return FromLibrary(job.SetSpeed(speed)); });
}

bool PlayLocalFile::GetFileInfo(std::int64_t& start, std::int64_t& end, int& sectionCount) {
    return OnJob(CurrentJob(), false,
                 [&](PlayZEBFile& job) { return job.GetFileInfo(start, end, sectionCount); });
}

bool PlayLocalFile::GetSectionInfo(int index, std::int64_t& start, std::int64_t& end) {
    return OnJob(CurrentJob(), false,
                 [&](PlayZEBFile& job) { return job.GetSectionInfo(index, start, end); });
}

int PlayLocalFile::GetFileVideoInfo(VideoDecodeInfo* info) {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY,
                 [&](PlayZEBFile& job) { return job.GetFileVideoInfo(info); });
}

int PlayLocalFile::GetFileAudioInfo(AduioParam* param) {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY,
                 [&](PlayZEBFile& job) { return job.GetFileAudioInfo(param); });
}

// The registration belongs to the job, so it is lost with the next Open and must be made again
// after it. The lambda returns true only because OnJob needs a value.
void PlayLocalFile::SetProcessCallBack(ProcessCallBack callback, void* userData) {
    OnJob(CurrentJob(), false, [&](PlayZEBFile& job) {
        job.SetProcessCallBack(callback, userData);
        return true;
    });
}

int PlayLocalFile::SetSendFrameCallBack(SendFrameCallBack callback, void* userData, bool inPlace) {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY, [&](PlayZEBFile& job) {
        return job.SetSendFrameCallBack(callback, userData, inPlace);
    });
}

int PlayLocalFile::SetSendRecordCallBack(SendRecordCallBack callback, void* userData,
                                         bool inPlace) {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY, [&](PlayZEBFile& job) {
        return job.SetSendRecordCallBack(callback, userData, inPlace);
    });
}

int PlayLocalFile::CaptureBitmap(const char* path) {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY,
                 [&](PlayZEBFile& job) { return FromLibrary(job.CaptureBitmap(path)); });
}

int PlayLocalFile::SetDigitalZoom(int a, int b, int c, int d) {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY,
                 [&](PlayZEBFile& job) { return FromLibrary(job.SetDigitalZoom(a, b, c, d)); });
}

// The job has already turned the library's answer into a PLAY_ code, so FromLibrary must not be
// applied again.
int PlayLocalFile::SetAudio(int on) {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY,
                 [&](PlayZEBFile& job) { return job.SetAudio(on); });
}

int PlayLocalFile::SetAudioVolume(long volume) {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY,
                 [&](PlayZEBFile& job) { return job.SetAudioVolume(volume); });
}

int PlayLocalFile::GetAudioVolume(long& volume) {
    return OnJob(CurrentJob(), PLAY_ERR_NOT_READY,
                 [&](PlayZEBFile& job) { return job.GetAudioVolume(volume); });
}
