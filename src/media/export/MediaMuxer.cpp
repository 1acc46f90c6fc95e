/*
 * Feeds packets to an FFmpeg muxer whose output comes back through two callbacks, WritePacket and
 * SeekTo, and goes on to the OutputFile, by way of a WriteBehind if the file can seek. The order
 * of calls is fixed: construct, add streams and metadata, Start, Write for the packets, then
 * Finish. The first failed packet leaves its reason in m_failure, and later writes and Finish then
 * refuse to go on. Finish completes the container but does not commit the OutputFile; that is left
 * to its owner.
 */
#include "MediaMuxer.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <ctime>

#include "MediaError.h"
#include "time/TimeText.h"

namespace localplayer {
namespace {

// Large writes keep the system calls few for recordings of gigabytes.
constexpr int kIoBufferBytes = 1 << 20;

// "2024-01-15T08:00:30.480000Z", as FFmpeg writes creation times.
std::string UtcIsoTime(long long unixMs) {
    // Keeps the milliseconds in 0 to 999 for times before 1970 as well: -1 gives ms 999 and t -1,
    // thus 23:59:59.999 on the last day of 1969. A plain remainder would be negative.
    const long long ms = ((unixMs % 1000) + 1000) % 1000;
    const auto t = static_cast<std::time_t>((unixMs - ms) / 1000);
    std::tm tm{};
    char text[64] = {};
#if defined(_WIN32)
    const bool converted = gmtime_s(&tm, &t) == 0;
#else
    const bool converted = gmtime_r(&t, &tm) != nullptr;
#endif
    if (converted) {
        const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
        std::snprintf(text + length, sizeof text - length, ".%03lld000Z", ms);
    }
    return text;
}

}  // namespace

std::string FfmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

MediaMuxer::MediaMuxer(OutputFile& file, const std::string& container, bool checksums)
    : m_file(file), m_checksums(checksums) {
    const int made =
        avformat_alloc_output_context2(&m_context, nullptr, container.c_str(), nullptr);
    if (made < 0 || m_context == nullptr) {
        Throw("cannot make a " + container + " file", made);
    }
    // Has to come from av_malloc, because FFmpeg may free this buffer and put another in its
    // place.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    m_context->pb = avio_alloc_context(buffer, buffer != nullptr ? kIoBufferBytes : 0, 1, this,
                                       nullptr, &MediaMuxer::WritePacket, &MediaMuxer::SeekTo);
    if (m_context->pb == nullptr) {
        av_free(buffer);
        Throw("cannot make a " + container + " file", AVERROR(ENOMEM));
    }
    // Whole buffers, not one write per packet.
    m_context->flush_packets = 0;
    if (container == "mp4") {
        // The recordings' own millisecond steps: a picture then lasts up to
        // 2^31 ms, where the muxer's default 16 kHz holds 37 hours at most.
        av_opt_set_int(m_context->priv_data, "video_track_timescale", kMp4VideoTimescale, 0);
    }
    // A pipe takes no seek: the muxers then leave sizes and the index out
    // instead of failing at the end.
    m_context->pb->seekable = 0;
    // Other outputs get no WriteBehind: WritePacket then writes to m_file on the thread that
    // called the muxer.
    if (m_file.Seekable()) {
        m_context->pb->seekable = AVIO_SEEKABLE_NORMAL;
        m_behind.emplace(m_file);
        // The packets go to the write-behind chunks as they are, without a
        // copy into FFmpeg's buffer first.
        m_context->pb->direct = 1;
    }
}

// The I/O context was made here, and avformat_free_context does not free it, so it goes first. Its
// buffer is taken from pb, not from the pointer once allocated, as FFmpeg may have swapped it.
// Nothing is flushed: without Finish the output stays incomplete.
MediaMuxer::~MediaMuxer() {
    if (m_context == nullptr) {
        return;
    }
    if (m_context->pb != nullptr) {
        av_freep(&m_context->pb->buffer);
        avio_context_free(&m_context->pb);
    }
    avformat_free_context(m_context);
}

// A code of 0 or more adds no FFmpeg text, so a failure of the file alone can be reported in its
// own words.
void MediaMuxer::Throw(const std::string& what, int code) const {
    throw MediaError(m_file.Name(), what + (code < 0 ? ": " + FfmpegErrorText(code) : ""));
}

// FFmpeg expects the full size or a negative error, so a write counts as a whole or not at all.
// The cause itself stays with m_file, where Start, Write and Finish fetch it.
int MediaMuxer::WritePacket(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<MediaMuxer*>(opaque);
    const auto length = static_cast<size_t>(size);
    const bool written =
        self->m_behind ? self->m_behind->Write(data, length) : self->m_file.Write(data, length);
    return written ? size : AVERROR(EIO);
}

int64_t MediaMuxer::SeekTo(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<MediaMuxer*>(opaque);
    // The size is asked for with AVSEEK_SIZE; writers never need it.
    if ((whence & AVSEEK_SIZE) != 0) {
        return -1;
    }
    // Chunks still waiting belong at the old position; they must be written before the file moves,
    // or they would land at the new one.
    if (self->m_behind && !self->m_behind->Flush()) {
        return AVERROR(EIO);
    }
    // AVSEEK_FORCE is a flag of FFmpeg's that the C library's seek does not know, so it is masked
    // out of whence.
    if (!self->m_file.Seek(offset, whence & ~AVSEEK_FORCE)) {
        return AVERROR(EIO);
    }
    return self->m_file.Position();
}

// The query can also answer with a negative code when the muxer cannot tell; that counts as no.
bool MediaMuxer::Takes(AVCodecID codec, int compliance) const {
    return avformat_query_codec(m_context->oformat, codec, compliance) == 1;
}

bool MediaMuxer::WantsGlobalHeader() const {
    return (m_context->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

int MediaMuxer::AddStream(const AVCodecParameters& parameters, AVRational timeBase) {
    AVStream* stream = avformat_new_stream(m_context, nullptr);
    if (stream == nullptr) {
        Throw("cannot add a stream", AVERROR(ENOMEM));
    }
    const int copied = avcodec_parameters_copy(stream->codecpar, &parameters);
    if (copied < 0) {
        Throw("cannot add a stream", copied);
    }
    // A tag copied from another container may be invalid in this one; with 0 the muxer chooses its
    // own.
    stream->codecpar->codec_tag = 0;
    // Apple's players take H.265 in MP4 only under this tag.
    if (parameters.codec_id == AV_CODEC_ID_HEVC && IsMp4()) {
        stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    // This is only a request: writing the header may change the stream's time base. m_timeBases
    // therefore keeps the callers' own, at the same index as the stream, and Write converts from
    // one to the other.
    stream->time_base = timeBase;
    m_timeBases.push_back(timeBase);
    return stream->index;
}

bool MediaMuxer::IsMp4() const { return std::string(m_context->oformat->name) == "mp4"; }

void MediaMuxer::SetCreationTime(long long unixMs) {
    av_dict_set(&m_context->metadata, "creation_time", UtcIsoTime(unixMs).c_str(), 0);
}

void MediaMuxer::SetChapters(const std::vector<PlannedChapter>& chapters) {
    if (chapters.empty()) {
        return;
    }
    const size_t count = chapters.size();
    // The context frees the array and its chapters, so they come from FFmpeg's allocator.
    m_context->chapters = static_cast<AVChapter**>(av_calloc(count, sizeof(AVChapter*)));
    if (m_context->chapters == nullptr) {
        Throw("cannot add the chapters", AVERROR(ENOMEM));
    }
    for (size_t i = 0; i < count; ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (chapter == nullptr) {
            Throw("cannot add the chapters", AVERROR(ENOMEM));
        }
        m_context->chapters[i] = chapter;
        // Raised one by one after the pointer is stored, so that if a later allocation throws, the
        // context still frees the chapters made so far.
        m_context->nb_chapters = static_cast<unsigned>(i + 1);
        chapter->id = static_cast<int64_t>(i + 1);
        chapter->time_base = AVRational{1, 1000};
        chapter->start = chapters[i].startMs;
        chapter->end = chapters[i].endMs;
        av_dict_set(&chapter->metadata, "title", chapters[i].title.c_str(), 0);
    }
}

void MediaMuxer::Start() {
    AVDictionary* options = nullptr;
    // Matroska's CRC-32 elements cost more than the copy itself.
    if (!m_checksums && !IsMp4()) {
        av_dict_set(&options, "write_crc32", "0", 0);
    }
    // From here on the streams' time bases are final, which Write relies on.
    const int written = avformat_write_header(m_context, &options);
    av_dict_free(&options);
    if (written < 0) {
        Throw(m_file.Failed() ? m_file.Failure() : "cannot write the file's header", written);
    }
}

std::string MediaMuxer::Failure() const {
    std::lock_guard lock(m_writeMutex);
    return m_failure;
}

bool MediaMuxer::Write(AVPacket& packet, int stream, bool interleave) {
    // Held through the whole write, since the muxer's state and the output position are shared by
    // the writing threads.
    std::lock_guard lock(m_writeMutex);
    if (!m_failure.empty()) {
        return false;
    }
    // Changes the packet's times in place, so callers set them anew before each write. A time of
    // 40 in 1/1000 becomes 1920 in a stream that counts 1/48000. An index below 0 or past the last
    // stream makes at() throw.
    av_packet_rescale_ts(&packet, m_timeBases.at(static_cast<size_t>(stream)),
                         m_context->streams[stream]->time_base);
    packet.stream_index = stream;
    const int written = interleave ? av_interleaved_write_frame(m_context, &packet)
                                   : av_write_frame(m_context, &packet);
    if (written < 0) {
        // The file's own reason comes first, because FFmpeg would only see the EIO that
        // WritePacket returned. A packet the interleaving still holds can fail in a later call, so
        // the reason need not concern this packet.
        m_failure = m_file.Failed() ? m_file.Failure()
                                    : "cannot write a packet: " + FfmpegErrorText(written);
        return false;
    }
    return true;
}

// The trailer is written outside the lock, so the other threads must have ended their writes
// before this call.
void MediaMuxer::Finish() {
    const std::string failure = Failure();
    if (!failure.empty()) {
        throw MediaError(m_file.Name(), failure);
    }
    const int written = av_write_trailer(m_context);
    // The order follows the data's path: the trailer fills FFmpeg's buffer, the flush empties it
    // into the chunks, and those go to the file. Only then does m_file.Failed() cover the last
    // bytes.
    avio_flush(m_context->pb);
    if (m_behind) {
        m_behind->Flush();
    }
    if (written < 0 || m_file.Failed()) {
        Throw(m_file.Failed() ? m_file.Failure() : "cannot finish the file", written);
    }
}

}  // namespace localplayer
