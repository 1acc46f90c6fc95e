// LocalPlayer: playback of surveillance recordings stored in local files
// (chunked ".qrd" and indexed ".kt7").
//
// Threads: calls may come from any thread, also at the same time, on one
// object and on its copies (copies drive the same recording). Only an
// object's first Open, an assignment to it and its destruction must not
// overlap another call on that same object. Every call works on the
// recording that was current when it began, or on the one that a concurrent
// Open made current, and a call made from inside a callback does not
// deadlock while another copy's Open closes that recording. The callbacks
// below run on the recording's worker thread.
#ifndef LOCAL_PLAYER_INTERFACE_H
#define LOCAL_PLAYER_INTERFACE_H

#if defined(_WIN32)
#include <windows.h>
#else
struct HWND__;
typedef HWND__* HWND;
#endif

#if defined(_WIN32)
#if defined(LOCALPLAYER_BUILDING)
#define LOCALPLAYER_API __declspec(dllexport)
#else
#define LOCALPLAYER_API __declspec(dllimport)
#endif
#else
#define LOCALPLAYER_API __attribute__((visibility("default")))
#endif

// Records shared with the host: every field is a 32-bit int, without gaps.

// Audio description; GetFileAudioInfo writes fields 4, 5, 6 and 8 only.
struct AduioParam {
    int spare1;
    int spare2;
    int spare3;
    int audioParam1;
    int audioParam2;
    int audioParam4;
    int spare4;
    int audioParam3;
};

struct VideoDecodeInfo {
    int videoFormat;
    int encoderType;
};

// One frame as handed to the send-frame callback.
struct _DECODEINFO {
    int videoParam1;
    int videoParam2;
    int videoParam3;
    int videoLength;
    int audioLength;
    int timeSec;    // frame time, Unix seconds
    int timeMs;     // millisecond part of the frame time
    int sectionNo;  // 0 without sections, 1..count, or negative outside every section
};

static_assert(sizeof(int) == 4, "the records assume a 32-bit int");
static_assert(sizeof(long long) == 8, "times are signed 64-bit");
static_assert(sizeof(AduioParam) == 32, "AduioParam is eight 32-bit fields");
static_assert(sizeof(VideoDecodeInfo) == 8, "VideoDecodeInfo is two 32-bit fields");
static_assert(sizeof(_DECODEINFO) == 32, "_DECODEINFO is eight 32-bit fields");
#if defined(_WIN32)
static_assert(sizeof(long) == 4, "long is 32-bit on the Windows target");
#endif

enum PlayState { PLAYSTATE_PROGRESS = 0, PLAYSTATE_END = 1 };
static_assert(sizeof(PlayState) == sizeof(int), "PlayState has int width");

// Result codes of the int-returning operations.
enum {
    PLAY_OK = 0,
    PLAY_FAILED = -1,
    PLAY_ERR_NOT_READY = -100,
    PLAY_ERR_INVALID_ARG = -101,
    PLAY_ERR_NULL_PATH = -106,
    PLAY_ERR_OPEN_FAILED = -107,
    PLAY_ERR_UNSUPPORTED_FILE = -311
};

// Both callbacks run on the worker thread while the recording's lock is held.
// They may call any member of the interface object. Open, which would wait
// for that very thread to end, is refused there (-107, nothing changed); a
// destruction there that closes the recording hands the close to a thread
// of its own, which waits until the callback has returned. Pointers handed
// to them are valid only during the call.

// PLAYSTATE_PROGRESS with the frame's timeSec after every frame played;
// PLAYSTATE_END with 0, exactly once per opened recording.
typedef void (*ProcessCallBack)(PlayState state, long long time, void* userData);

// The frame's video payload, directly followed by its audio payload;
// length is videoLength + audioLength.
typedef void (*SendFrameCallBack)(_DECODEINFO* info, void* data, int length, void* userData);

class PlayLocalFile;

class LOCALPLAYER_API LocalPlayerInterface {
public:
    LocalPlayerInterface();
    // Copies drive the same recording; the last copy destroyed closes it.
    LocalPlayerInterface(const LocalPlayerInterface& other);
    LocalPlayerInterface& operator=(const LocalPlayerInterface& other);
    virtual ~LocalPlayerInterface();

    // Closes any earlier recording first. 0, -106, -311 or -107. The only
    // way to play again after Stop.
    int Open(const char* path);
    // decode false: frames go to the send-frame callback.
    // decode true: creates a decoder instance from the video description.
    bool InitModel(bool reserved, bool decode);
    // false for a null window or one the decoder library refused. On Linux
    // the handle is an X11 window id (as Qt's winId(), GTK's and SDL's
    // window-manager info give it) cast to the handle type,
    // reinterpret_cast<HWND>(static_cast<std::uintptr_t>(xid)), on the
    // display that $DISPLAY names; a window id that does not exist is refused.
    // The decoder library draws through a display connection of its own and
    // installs Xlib's process-wide error and I/O error handlers once
    // (XSetErrorHandler, XSetIOErrorHandler); they pass the errors of the
    // host's own connections on to the handlers in place before, and a host
    // that sets handlers later should pass on what is not its own. When the
    // library's connection is lost, drawing stops while playback, sound and
    // snapshots go on; a later call attaches again.
    bool SetWindowHwnd(HWND hwnd);
    int Play();
    int Pause();
    int PlayOneFrame();
    // Ends playback for good: the end report follows after the frame in hand,
    // and Play, PlayOneFrame and Pause change nothing afterwards.
    int Stop();
    // Moves to the first key frame at or after `seconds` from the first video frame.
    bool Seek(long seconds);
    // 0 when the decoder library accepted the speed, -1 when it refused it.
    int SetSpeed(int speed);
    bool GetFileInfo(long long& start, long long& end, int& sectionCount);
    // Sections count from 1.
    bool GetSectionInfo(int index, long long& start, long long& end);
    int GetFileVideoInfo(VideoDecodeInfo* info);
    int GetFileAudioInfo(AduioParam* param);
    // A null callback unregisters: once this returns, no report is made.
    void SetProcessCallBack(ProcessCallBack callback, void* userData);
    int SetSendFrameCallBack(SendFrameCallBack callback, void* userData);
    // As SetSendFrameCallBack, each replacing the other, but data points
    // into the recording's read buffer where the frame lies whole in it, and
    // is valid only until the callback returns: no copy per frame. It is
    // followed by at least 64 zero bytes (FFmpeg's input padding) and must
    // not be written to. Everything else is as SetSendFrameCallBack hands it.
    // Since 1.3.
    int SetSendFrameCallBackInPlace(SendFrameCallBack callback, void* userData);
    int CaptureBitmap(char* path);
    int SetDigitalZoom(int a, int b, int c, int d);
    int SetAudio(int on);
    // 0 to 100.
    int SetAudioVolume(long volume);
    int GetAudioVolume(long& volume);

private:
    // The library's C interface reaches the owner for what the class does not hand out.
    friend PlayLocalFile& LocalFileOf(const LocalPlayerInterface& player);

    PlayLocalFile* m_localFile;
};

#endif
