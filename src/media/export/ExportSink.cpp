#include "ExportSink.h"

#include <utility>

#include "AnnexB.h"
#include "MediaError.h"

namespace localplayer {
namespace {

// Half the muxer's interleaving limit (10 s): a picture this far past the
// last sound could make the muxer write out what it holds, and what it holds
// would depend on how far the AAC thread has come.
constexpr long long kMostAudioBehindMs = 5000;

}  // namespace

ExportSink::ExportSink(std::string subject, const ExportPlan& plan, PlannedRecordWalk& records,
                       MediaMuxer& muxer, const ExportStreams& streams,
                       LocalPlayerInterface& player)
    : m_subject(std::move(subject)),
      m_plan(plan),
      m_records(records),
      m_planned(records.Next()),
      m_muxer(muxer),
      m_streams(streams),
      m_player(player),
      m_packet(av_packet_alloc()) {
    if (m_packet == nullptr) {
        throw MediaError(m_subject, "out of memory");
    }
    if (m_streams.audio >= 0) {
        m_audioTimeline.emplace(m_streams.audioFormat.rate, plan.durationMs);
    }
}

long long ExportSink::TrimmedAudioMs() const {
    return m_audioTimeline ? m_audioTimeline->TrimmedMs() : 0;
}

ExportSink::~ExportSink() { av_packet_free(&m_packet); }

bool ExportSink::Matches(const PlannedRecord& planned, const _DECODEINFO& info) const {
    const RecordInfo& r = planned.record;
    return r.timeSec == info.timeSec && r.timeMs == info.timeMs &&
           r.videoLength == info.videoLength && r.audioLength == info.audioLength;
}

void ExportSink::OnFrame(const _DECODEINFO& info, std::span<const unsigned char> video,
                         std::span<const unsigned char> audio) {
    if (m_done || m_failed) {
        return;
    }
    if (!m_planned) {
        Fail("the frame records changed while they were exported");
        return;
    }
    const auto index = static_cast<size_t>(m_next.load());
    const PlannedRecord& planned = *m_planned;
    // A seek lands on the second's first key frame; the plan may start later.
    if (!m_started && !Matches(planned, info)) {
        return;
    }
    m_started = true;
    if (!Matches(planned, info)) {
        Fail("the frame records changed while they were exported");
        return;
    }
    Write(planned, video, audio);
    m_next = static_cast<long long>(index + 1);
    if (index + 1 == m_plan.recordCount) {
        m_done = true;
        // Callbacks may stop the player; its end report then ends the wait at once.
        m_player.Stop();
        return;
    }
    m_planned = m_records.Next();
}

void ExportSink::Write(const PlannedRecord& planned, std::span<const unsigned char> video,
                       std::span<const unsigned char> audio) {
    if (!video.empty() && !WriteVideo(planned, video)) {
        return;
    }
    if (!audio.empty() && m_streams.audio >= 0) {
        WriteAudio(planned, audio);
    }
}

// Lets the AAC thread deliver all it was given before a picture far past
// it (after a gap, or a stretch without sound), so that the file's layout is
// the same on every run.
bool ExportSink::CatchUpAudio(const PlannedRecord& planned) {
    if (m_streams.aacThread == nullptr || m_audioDrained ||
        planned.timeMs - m_lastAudioMs <= kMostAudioBehindMs) {
        return true;
    }
    m_audioDrained = true;
    if (!m_streams.aacThread->Drain()) {
        FailAudio();
        return false;
    }
    return true;
}

bool ExportSink::WriteVideo(const PlannedRecord& planned, std::span<const unsigned char> video) {
    if (!CatchUpAudio(planned)) {
        return false;
    }
    if (m_streams.lengthPrefixed) {
        m_converted.clear();
        AppendLengthPrefixed(video, m_converted);
        video = m_converted;
    }
    AVPacket& p = *m_packet;
    // The muxer copies the bytes out before the callback returns.
    p.data = const_cast<uint8_t*>(video.data());
    p.size = static_cast<int>(video.size());
    p.pts = planned.timeMs;
    p.dts = planned.timeMs;
    p.duration = planned.durationMs;
    p.flags = planned.record.keyFrame || m_streams.everyFrameKey ? AV_PKT_FLAG_KEY : 0;
    const bool interleave = m_streams.audio >= 0 || m_streams.clock != nullptr;
    const bool written = m_muxer.Write(p, m_streams.video, interleave);
    // An interleaving write has copied the data and blanked the packet.
    p.data = nullptr;
    p.size = 0;
    if (!written) {
        Fail(m_muxer.Failure());
        return false;
    }
    ++m_videoFrames;
    if (m_streams.clock != nullptr && !m_streams.clock->Write(planned)) {
        Fail(m_muxer.Failure());
        return false;
    }
    return true;
}

bool ExportSink::WriteAudio(const PlannedRecord& planned, std::span<const unsigned char> audio) {
    const auto frameBytes = static_cast<size_t>(m_streams.audioFormat.BytesPerFrame());
    const AudioTimeline::Kept kept =
        m_audioTimeline->Place(planned.timeMs, static_cast<long long>(audio.size() / frameBytes));
    if (kept.count == 0) {
        return true;
    }
    audio = audio.subspan(static_cast<size_t>(kept.skip) * frameBytes,
                          static_cast<size_t>(kept.count) * frameBytes);
    if (m_streams.aacThread != nullptr) {
        const bool added = m_streams.aacThread->Add(audio, kept.startMs);
        m_lastAudioMs = kept.startMs;
        m_audioDrained = false;
        if (!added) {
            FailAudio();
        }
        return added;
    }
    AVPacket& p = *m_packet;
    p.data = const_cast<uint8_t*>(audio.data());
    p.size = static_cast<int>(audio.size());
    p.pts = kept.startMs;
    p.dts = kept.startMs;
    p.duration = kept.count * 1000 / m_streams.audioFormat.rate;
    p.flags = AV_PKT_FLAG_KEY;
    const bool written = m_muxer.Write(p, m_streams.audio, true);
    p.data = nullptr;
    p.size = 0;
    if (!written) {
        Fail(m_muxer.Failure());
    }
    return written;
}

void ExportSink::Fail(const std::string& why) {
    {
        std::lock_guard lock(m_failureMutex);
        if (!m_failure.empty()) {
            return;
        }
        m_failure = why;
    }
    m_failed = true;
    m_player.Pause();
}

std::string ExportSink::Failure() const {
    std::lock_guard lock(m_failureMutex);
    return m_failure;
}

void ExportSink::FailAudio() {
    const std::string muxing = m_muxer.Failure();
    Fail(muxing.empty() ? m_streams.aacThread->Failure() : muxing);
}

void ExportSink::Finish() {
    if (m_streams.aacThread != nullptr && !m_streams.aacThread->Finish()) {
        FailAudio();
    }
    if (m_failed) {
        throw MediaError(m_subject, Failure());
    }
    m_muxer.Finish();
}

}  // namespace localplayer
