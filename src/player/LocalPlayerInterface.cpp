#include "LocalPlayerInterface.h"

#include <new>
#include <thread>

#include "player/PlayLocalFile.h"

namespace {

void DeleteOwner(PlayLocalFile* owner) noexcept {
    try {
        delete owner;
    } catch (...) {
        // Destruction always completes.
    }
}

// The last reference destroys the owner, which closes its recording. Inside
// a callback that close would wait for the very thread it runs on, so a
// thread of its own does it once the callback has returned.
void ReleaseOwner(PlayLocalFile* owner) {
    if (owner == nullptr || owner->ReleaseReference() > 0) return;
    if (owner->OnWorkerThread()) {
        try {
            std::thread(DeleteOwner, owner).detach();
            return;
        } catch (...) {
            // No thread: the owner stays, rather than be freed in use.
            return;
        }
    }
    DeleteOwner(owner);
}

// Every call but Open goes to the owner, or to one that was never opened.
PlayLocalFile& OwnerOf(PlayLocalFile* owner) {
    return owner != nullptr ? *owner : PlayLocalFile::Unopened();
}

}  // namespace

PlayLocalFile& LocalFileOf(const LocalPlayerInterface& player) {
    return OwnerOf(player.m_localFile);
}

LocalPlayerInterface::LocalPlayerInterface() : m_localFile(nullptr) {}

LocalPlayerInterface::LocalPlayerInterface(const LocalPlayerInterface& other)
    : m_localFile(other.m_localFile) {
    if (m_localFile != nullptr) m_localFile->AddReference();
}

LocalPlayerInterface& LocalPlayerInterface::operator=(const LocalPlayerInterface& other) {
    // Covers self-assignment and two objects that already share an owner; the count stays as it
    // is.
    if (m_localFile == other.m_localFile) return *this;
    // The new owner is referenced and stored before the old one is released, so code run by the
    // old one's destruction finds this object already switched over.
    if (other.m_localFile != nullptr) other.m_localFile->AddReference();
    PlayLocalFile* previous = m_localFile;
    m_localFile = other.m_localFile;
    ReleaseOwner(previous);
    return *this;
}

LocalPlayerInterface::~LocalPlayerInterface() {
    ReleaseOwner(m_localFile);
    m_localFile = nullptr;
}

int LocalPlayerInterface::Open(const char* path) {
    // A later Open goes to the same owner and so acts for every copy that shares it.
    if (m_localFile == nullptr) {
        // No AddReference follows, because a new owner counts as holding one reference, the one
        // the destructor gives back. If allocation fails, the pointer stays null and the next Open
        // tries again.
        m_localFile = new (std::nothrow) PlayLocalFile();
        if (m_localFile == nullptr) return PLAY_ERR_OPEN_FAILED;
    }
    return m_localFile->Open(path);
}

bool LocalPlayerInterface::InitModel(bool reserved, bool decode) {
    return OwnerOf(m_localFile).InitModel(reserved, decode);
}
bool LocalPlayerInterface::SetWindowHwnd(HWND hwnd) {
    return OwnerOf(m_localFile).SetWindowHwnd(hwnd);
}
int LocalPlayerInterface::Play() { return OwnerOf(m_localFile).Play(); }
int LocalPlayerInterface::Pause() { return OwnerOf(m_localFile).Pause(); }
int LocalPlayerInterface::PlayOneFrame() { return OwnerOf(m_localFile).PlayOneFrame(); }
int LocalPlayerInterface::Stop() { return OwnerOf(m_localFile).Stop(); }
bool LocalPlayerInterface::Seek(long seconds) { return OwnerOf(m_localFile).Seek(seconds); }
int LocalPlayerInterface::SetSpeed(int speed) { return OwnerOf(m_localFile).SetSpeed(speed); }

// The locals are needed because std::int64_t may be long, as on 64-bit Linux, and a long long
// reference cannot bind to it. They also keep the caller's values untouched when the owner returns
// false.
bool LocalPlayerInterface::GetFileInfo(long long& start, long long& end, int& sectionCount) {
    std::int64_t first = 0;
    std::int64_t last = 0;
    int count = 0;
    if (!OwnerOf(m_localFile).GetFileInfo(first, last, count)) return false;
    start = first;
    end = last;
    sectionCount = count;
    return true;
}

bool LocalPlayerInterface::GetSectionInfo(int index, long long& start, long long& end) {
    std::int64_t first = 0;
    std::int64_t last = 0;
    if (!OwnerOf(m_localFile).GetSectionInfo(index, first, last)) return false;
    start = first;
    end = last;
    return true;
}

int LocalPlayerInterface::GetFileVideoInfo(VideoDecodeInfo* info) {
    return OwnerOf(m_localFile).GetFileVideoInfo(info);
}
int LocalPlayerInterface::GetFileAudioInfo(AduioParam* param) {
    return OwnerOf(m_localFile).GetFileAudioInfo(param);
}
void LocalPlayerInterface::SetProcessCallBack(ProcessCallBack callback, void* userData) {
    OwnerOf(m_localFile).SetProcessCallBack(callback, userData);
}
int LocalPlayerInterface::SetSendFrameCallBack(SendFrameCallBack callback, void* userData) {
    return OwnerOf(m_localFile).SetSendFrameCallBack(callback, userData);
}
int LocalPlayerInterface::SetSendFrameCallBackInPlace(SendFrameCallBack callback, void* userData) {
    return OwnerOf(m_localFile).SetSendFrameCallBack(callback, userData, true);
}
int LocalPlayerInterface::CaptureBitmap(char* path) {
    return OwnerOf(m_localFile).CaptureBitmap(path);
}
int LocalPlayerInterface::SetDigitalZoom(int a, int b, int c, int d) {
    return OwnerOf(m_localFile).SetDigitalZoom(a, b, c, d);
}
int LocalPlayerInterface::SetAudio(int on) { return OwnerOf(m_localFile).SetAudio(on); }
int LocalPlayerInterface::SetAudioVolume(long volume) {
    return OwnerOf(m_localFile).SetAudioVolume(volume);
}
int LocalPlayerInterface::GetAudioVolume(long& volume) {
    return OwnerOf(m_localFile).GetAudioVolume(volume);
}
