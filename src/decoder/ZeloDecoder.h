// The decoder library: decodes, paces and renders frames into a window,
// plays audio, writes snapshots and zooms. Instance handles are 32-bit;
// 0 means none. The player imports these functions by library name, so a
// host may deploy another build of the library in place of ours. Every
// function returns 1 on success and 0 on failure; the frame functions return
// 0 only for an unknown handle or a payload that is not there.
#ifndef LOCALPLAYER_DECODER_ZELO_DECODER_H
#define LOCALPLAYER_DECODER_ZELO_DECODER_H

#if defined(_WIN32)
#include <windows.h>
#if defined(ZELO_BUILDING)
#define ZELO_API __declspec(dllexport)
#else
#define ZELO_API
#endif
#else
struct HWND__;
typedef HWND__* HWND;
#define ZELO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

ZELO_API int ZELO_CreateInstance(int encoderType, int videoFormat);
ZELO_API int ZELO_ReleaseInstance(int handle);
// On Linux hwnd is an X11 window id on $DISPLAY, drawn into through a
// display connection of the instance's own. The first window installs Xlib's
// process-wide error and I/O error handlers (XSetErrorHandler,
// XSetIOErrorHandler) once; errors of the host's own connections go on to the
// handlers in place before. A lost connection stops the drawing only; the
// next call attaches again.
ZELO_API int ZELO_InitPlayInstance(int handle, HWND hwnd);
ZELO_API int ZELO_StartPlayStream(int handle);
// The audio values, in the order of the chunked recording's audio
// description (audioParam1..5); the call takes them as (p1, p2, p4, p5, p3):
//   audioParam1  codec: 0 not described, 1 linear PCM (signed little-endian;
//                8 bits: unsigned), 2 G.711 mu-law, 3 G.711 A-law
//   audioParam2  sample rate in Hz, 1000 to 192000 (0 means 8000)
//   audioParam3  bits per sample: 16 or 8 for PCM (0 means 16); G.711 is
//                8 bits whatever this says
//   audioParam4  channels: 1 or 2, interleaved (0 means 1)
//   audioParam5  reserved, 0
// Codec 0 is 16-bit PCM, mono, 8000 Hz unless the rate, channels or bits
// given say otherwise; so is an instance that was never given audio values.
// Each audio payload holds whole samples of that format; a part sample at
// its end is dropped. Other values keep the instance silent.
ZELO_API int ZELO_SetAudioParam(int handle, int audioParam1, int audioParam2, int audioParam4,
                                int audioParam5, int audioParam3);
// Sound plays through the system's sound (SDL's audio on Linux, waveOut on
// Windows; the stand-in plays none) while it is on (off when an instance is created), at normal speed
// only: faster and slower speeds skip the sound. Without a sound device the
// instance stays silent and the calls still succeed.
ZELO_API int ZELO_SetAudio(int handle, int on);
// 0 (silent) to 100 (as recorded), scaling the amplitude linearly.
ZELO_API int ZELO_SetVolume(int handle, long volume);
ZELO_API int ZELO_GetVolume(int handle, long* volume);
// 0 normal, 1..16 2^n times faster, -1..-16 2^-n times slower, 100 unpaced.
ZELO_API int ZELO_SetSpeed(int handle, int speed);
ZELO_API int ZELO_NotifySeek(int handle, int startTime, int seconds);
ZELO_API int ZELO_SendVideoFrame(int handle, const unsigned char* data, int videoLength,
                                 int videoParam1, int videoParam2, int videoParam3, int timeSec,
                                 int timeMs, int sectionNo);
ZELO_API int ZELO_SendAudioFrame(int handle, const unsigned char* data, int audioLength,
                                 int timeSec, int timeMs, int sectionNo);
ZELO_API int ZELO_CaptureBitmap(int handle, const char* path);
ZELO_API int ZELO_SetDigitalZoom(int handle, int a, int b, int c, int d);

#ifdef __cplusplus
}
#endif

#endif
