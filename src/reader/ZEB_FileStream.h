// The recording stream for both formats: the chunked one (".qrd") and the
// indexed one (".kt7", chosen by the path's last four characters). Opening
// parses the header and leaves the file at the first frame record.
// Not thread-safe: the playback job calls it under its mutex; only
// ExtendKeyFrames may run on another thread at the same time.
#ifndef LOCALPLAYER_READER_ZEB_FILE_STREAM_H
#define LOCALPLAYER_READER_ZEB_FILE_STREAM_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame/FrameHeader.h"
#include "reader/FileStream.h"
#include "reader/KeyFrameIndex.h"
#include "reader/RecordLayouts.h"
#include "reader/RecordResync.h"
#include "reader/RecordWalk.h"

class ZEB_FileStream final : public FileStream {
public:
    // The longest path accepted, in characters.
    static constexpr int kMaxPath = 255;
    // Room for the indexed header and its largest section table.
    static constexpr int kIndexHeaderBytes =
        INDEX_HEADER::kSize + INDEX_HEADER::kMaxSections * SectionEntry::kSize;

    ZEB_FileStream();
    virtual ~ZEB_FileStream();

    bool OpenFile(const char* path) override;
    void CloseFile() override;
    bool ReadFrame(char* buffer, int* length) override;
    bool WriteData(const char* data, int length) override;
    bool SeekToSecond(int* seconds) override;
    // As ReadFrame, but where the record lies whole in the read buffer,
    // *record points at it there, followed by BaseFile_IO::kLoanPadding
    // zero bytes, until ReturnFrame or the next read; else (damage, a
    // record longer than the buffer, a file cut short) it is read into
    // buffer as ReadFrame reads it and *record is null. The same records,
    // lengths and positions as ReadFrame.
    bool ReadFrameInPlace(char* buffer, int* length, const char** record);
    void ReturnFrame() { m_file.EndLoan(); }

    // Start and end as Unix times (-1 when the text does not convert), from
    // a successful OpenFile until the next OpenFile; false before.
    bool GetFileInfo(std::int64_t& start, std::int64_t& end, int& count);
    // Sections count from 1. Outputs are left as they are on failure.
    bool GetSectionInfo(int index, std::int64_t& start, std::int64_t& end);
    bool GetSectionTimes(int index, int& start, int& end);
    bool GetSectionOffset(int index, int& offset);
    bool GetVideoInfo(int& videoFormat, int& encoderType);
    // Points info at the stream's own copy, valid while the stream lives.
    bool GetAudioInfo(AUDIO_INFO*& info);
    int GetPosition();
    std::int64_t GetPosition64() { return m_file.Tell64(); }

    // Reads headers from file, skipping payloads, until it has passed a
    // record with 50 bytes of video or more; header then holds its header.
    bool ScanNextVideoFrame(unsigned char* header, BaseFile_IO* file);
    // Where time seeks begin: the earliest section offset at which a record
    // begins, else the first record.
    std::int64_t SeekStart();
    // Learns up to `frames` more video frames into the seek index, through a
    // handle of its own; false once it has reached the end of the file, or
    // nothing is open. The one call that another thread may make while the
    // owner calls the others (but OpenFile and CloseFile): the results of
    // seeks stay exactly those of a walk from the start.
    bool ExtendKeyFrames(int frames);
    // Keeps the seek index across runs in directory (empty: not at all). The
    // owner calls it before another thread calls ExtendKeyFrames, which
    // loads what was kept at its first call.
    void UseKeyFrameCache(std::string directory);
    // On the thread that calls ExtendKeyFrames: writes the index into the
    // cache when it has learned more than the cache held.
    void SaveKeyFrames();
    // The most memory the seek index takes; beyond, it keeps fewer key frames.
    void SetKeyFrameLimit(std::size_t bytes);
    // Where the index ends, and how many key frames it holds.
    KeyFrameIndex::Mark KeyFramesLearned(std::size_t* count = nullptr);
    // How reading finds sound records again after a damaged one.
    RecordResync Resync() const { return RecordResync(m_timeSpan); }
    // The times the header and the sections announce.
    const RecordTimeSpan& TimeSpan() const { return m_timeSpan; }

    // 14 digits YYYYMMDDhhmmss of local standard time to a Unix time;
    // -1 outside 1970 to 3000 or without digits, 0 for a null text.
    static std::int64_t ParseTimeString(const char* text);

private:
    void ResetParse();
    void ForgetKeyFrames();
    void LoadKeyFrames();
    // The seek's own reading of the cache, through its handle.
    void AdoptKeptKeyFrames(BaseFile_IO& file);
    void ClearMediaDescriptions();
    // Inline: the pump reads every frame record through it.
    bool ReadExactly(void* buffer, int length) {
        return m_file.Read(static_cast<char*>(buffer), length) == length;
    }
    bool SkipForward(int distance);
    bool FindSection(int index, SectionEntry& entry) const;
    // Inline: every record read is judged. bytes: its header.
    bool RecordSound(BaseFile_IO& file, std::int64_t start, const FrameHeader& header,
                     const void* bytes) {
        return RecordWalk::Sound(file, start, header, bytes, m_fileSize, m_timeSpan);
    }
    // Where reading goes on instead of the sound record just read at start
    // (RecordWalk::Inside), else -1 with the file at its end.
    std::int64_t InsteadOf(std::int64_t start, const FrameHeader& header);
    bool HoldWithFollower(int recordLength);
    bool ReadAfterDamage(char* buffer, int* length, std::int64_t start, const FrameHeader& header);
    // The next sound record after the damaged one at start, or -1.
    std::int64_t FindSoundRecord(BaseFile_IO& file, std::int64_t start, const FrameHeader& header);
    void LearnTimeSpan();
    bool FirstRecordInSpan();
    // The caller holds m_keyFrameLock for these but LookUp.
    std::int64_t SeekStartOn(BaseFile_IO& file, RecordWalk& walk);
    std::int64_t FindSeekStart(BaseFile_IO& file, RecordWalk& walk, bool& certain);
    // What the index alone tells; it takes the lock itself.
    std::optional<KeyFrameEntry> LookUp(int seconds, std::int64_t size);
    std::optional<KeyFrameEntry> FindLanding(int seconds, std::int64_t size, BaseFile_IO& scan,
                                             RecordWalk& walk);
    bool StartKeyFrames(BaseFile_IO& scan, RecordWalk& walk);
    std::optional<KeyFrameEntry> WalkToKeyFrame(const KeyFrameIndex::Lookup& from,
                                                std::int64_t target, BaseFile_IO& scan,
                                                RecordWalk& walk);

    // Chunked format.
    bool ParseChunks();
    bool EnterList(bool& isMove);
    bool ParseChunk(const char* tag);
    bool ReadFileInfoChunk(int size);
    bool ReadVideoInfoChunk(int size);
    bool ReadAudioInfoChunk(int size);
    bool ReadSectionChunk(int size);
    bool SkipChunk(int size);
    bool SectionsFitInFile(std::uint32_t count);

    // Indexed format.
    bool ParseIndexedHeader();

    std::int64_t m_fileSize;
    std::unique_ptr<unsigned char[]> m_indexHeader;
    // Raw 14-byte entries: into m_indexHeader, or m_chunkedSections.
    const unsigned char* m_sectionTable;
    std::unique_ptr<unsigned char[]> m_chunkedSections;
    char m_path[kMaxPath + 1];
    int m_sectionCount;
    int m_encoderType;
    int m_videoFormat;
    bool m_isChunked;
    FILE_INFO m_fileInfo;
    VIDEO_INFO m_videoInfo;
    AUDIO_INFO m_audioInfo;
    int m_sectionsRead;
    // The last OpenFile parsed its header.
    bool m_described;
    // Where the header ends and the records begin.
    std::int64_t m_firstRecord;
    // The times the header and the sections announce.
    RecordTimeSpan m_timeSpan;
    // The reading's last search for a sound record, for damage that the
    // check of a record's end and the pass over it both meet.
    RecordSearch m_search;
    // Guards m_seekStart and m_keyFrames.
    std::mutex m_keyFrameLock;
    // SeekStart's answer once it is certain, else -1.
    std::int64_t m_seekStart;
    // Learned by the time seeks and ExtendKeyFrames since the recording was opened.
    KeyFrameIndex m_keyFrames;
    // ExtendKeyFrames' own: its handle of the open file and the key frames
    // of one call.
    BaseFile_IO m_indexFile;
    std::vector<KeyFrameEntry> m_indexKeys;
    // The cache across runs: its directory, whether it was read, and the end
    // of the index it holds.
    std::string m_cacheDirectory;
    bool m_cacheRead = false;
    std::int64_t m_cacheEnd = 0;
    // Whether a seek read the cache: the first seek may come before the
    // other thread has.
    bool m_seekReadCache = false;
};

#endif
