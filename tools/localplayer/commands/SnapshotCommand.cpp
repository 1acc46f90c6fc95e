#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "CommandError.h"
#include "Commands.h"
#include "Console.h"
#include "Interrupt.h"
#include "MediaError.h"
#include "OutputFile.h"
#include "PictureChooser.h"
#include "PictureError.h"
#include "PicturePlan.h"
#include "PictureRecords.h"
#include "PictureTaker.h"
#include "PlaybackMonitor.h"
#include "Recording.h"
#include "Terminal.h"
#include "TimeRange.h"
#include "TimeText.h"
#include "reader/KeyFrameCache.h"
#include "time/TimeArgument.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(LOCALPLAYER_HAVE_FFMPEG)
#include "ContactSheet.h"
#include "PictureCodec.h"
#include "RecordPicture.h"
#include "SheetOfPictures.h"

extern "C" {
#include <libavutil/log.h>
}
#endif

namespace localplayer {
namespace {

#if defined(__GLIBC__)
// glibc's default.
constexpr int kMappedFrom = 128 << 10;
#endif

struct Shot {
    std::size_t record = 0;
    std::filesystem::path target;  // empty for a sheet's thumbnail
    // The records from `record` to before this one may stand in for it.
    std::size_t before = 0;
};

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool IsPng(const std::filesystem::path& path) { return Lower(path.extension().string()) == ".png"; }
bool IsBitmap(const std::filesystem::path& path) {
    return Lower(path.extension().string()) == ".bmp";
}

enum class PictureFormat { Bmp, Png, Jpeg };

std::optional<PictureFormat> FormatNamed(const std::string& name) {
    const std::string n = Lower(name);
    if (n == "bmp") {
        return PictureFormat::Bmp;
    }
    if (n == "png") {
        return PictureFormat::Png;
    }
    if (n == "jpeg" || n == "jpg") {
        return PictureFormat::Jpeg;
    }
    return std::nullopt;
}

const char* ExtensionOf(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bmp:
            return ".bmp";
        case PictureFormat::Png:
            return ".png";
        case PictureFormat::Jpeg:
            return ".jpg";
    }
    return "";
}

#if defined(_WIN32)
// The pictures of --every where --format names none.
constexpr PictureFormat kFolderFormat = PictureFormat::Bmp;
#else
constexpr PictureFormat kFolderFormat = PictureFormat::Png;
#endif

// --format, else the name's extension; standard output takes a bitmap
// unless --format says otherwise. Names of other formats are refused.
PictureFormat FormatOf(const SnapshotOptions& o, const std::string& target) {
    const std::optional<PictureFormat> asked = FormatNamed(o.format);
    if (target.empty()) {
        return asked.value_or(kFolderFormat);
    }
    if (target == "-") {
        return asked.value_or(PictureFormat::Bmp);
    }
    const std::string extension = std::filesystem::path(target).extension().string();
    const std::optional<PictureFormat> named =
        extension.empty() ? std::nullopt : FormatNamed(extension.substr(1));
    if (!extension.empty() && !named) {
        throw UsageError("-o: snapshot writes no '" + extension +
                         "' pictures: name the file .png, .jpg or .bmp");
    }
    if (asked && named && *asked != *named) {
        throw UsageError("-o: --format " + o.format + " does not match the name " + target);
    }
    if (!asked && !named) {
        throw UsageError("-o: cannot tell the picture format from '" + target +
                         "': name it .png, .jpg or .bmp, or give --format");
    }
    return asked ? *asked : *named;
}

// "0:10.040" after the first video frame.
std::string OffsetText(long long ms) { return FormatPositionMs(ms); }

std::string TimeOf(const RecordInfo& r) { return RecordTimeText(r); }

// "2024-01-15_08-00-10.040": sorts by time and suits every file system.
std::string FileNameTime(const RecordInfo& r) {
    std::string text = TimeOf(r);
    std::replace(text.begin(), text.end(), ' ', '_');
    std::replace(text.begin(), text.end(), ':', '-');
    return text;
}

void CheckModes(const SnapshotOptions& o) {
    const int modes = !o.at.empty() + (!o.every.empty() && o.sheet.empty()) + !o.sheet.empty();
    if (modes != 1) {
        throw UsageError("give one of --at TIME, --every INTERVAL or --sheet FILE.png");
    }
    if (o.sheet.empty() == o.output.empty()) {
        throw UsageError(o.sheet.empty() ? "-o names the picture (--at) or the folder (--every)"
                                         : "--sheet names its file itself; leave out -o");
    }
    if (!o.at.empty() &&
        (!o.range.from.empty() || !o.range.to.empty() || !o.range.duration.empty())) {
        throw UsageError("--at takes no --from, --to or -t");
    }
    const bool folder = !o.every.empty() && o.sheet.empty();
    if (!folder && SameFile(o.sheet.empty() ? o.output : o.sheet, o.file)) {
        throw UsageError("an output file would replace the recording " + o.file);
    }
    if (!o.sheet.empty() && !IsPng(o.sheet) && !IsBitmap(o.sheet)) {
        throw UsageError("--sheet writes PNG or BMP: name the file ....png or ....bmp");
    }
    // Refuses a name of no format it writes before anything is read.
    const PictureFormat format = FormatOf(o, o.at.empty() ? std::string() : o.output);
#if !defined(LOCALPLAYER_HAVE_FFMPEG)
    if (!o.sheet.empty() || format != PictureFormat::Bmp) {
        throw UsageError(
            "PNG and JPEG pictures and sheets need a build with FFmpeg's libraries; "
            "write bitmaps (.bmp, --format bmp)");
    }
#elif defined(_WIN32)
    // The Windows build's FFmpeg has the bitmap encoder alone.
    if (o.sheet.empty() ? format != PictureFormat::Bmp : !IsBitmap(o.sheet)) {
        throw UsageError("the Windows build writes bitmaps only: name the file .bmp");
    }
#else
    (void)format;
#endif
}

// The times of the command line over the pictures of the recording.
class Pictures {
public:
    Pictures(PictureTaker& taker, const RecordingSummary& summary)
        : m_taker(taker), m_summary(summary) {}

    long long LastOffset() const { return m_taker.LastOffset(); }
    long long FirstMs() const { return m_taker.FirstMs(); }

    // A time that may lie past the last picture.
    long long OffsetUpTo(const char* option, const std::string& text) const {
        return ResolveOffset(option, text, m_summary, m_taker.FirstMs());
    }

    long long Offset(const char* option, const std::string& text) const {
        const long long ms = OffsetUpTo(option, text);
        if (ms > LastOffset()) {
            throw CommandError(m_summary.path, std::string(option) + " " + text +
                                                   " lies after the last picture, at " +
                                                   OffsetText(LastOffset()) +
                                                   BeyondTheEnd(text, m_summary));
        }
        return ms;
    }

    std::optional<std::size_t> At(long long offset) const { return m_taker.At(offset); }

private:
    PictureTaker& m_taker;
    const RecordingSummary& m_summary;
};

// The times --every and --sheet cover, after the first video frame: from
// `from` (the range's first frame, or the first frame) to before the
// range's end, or to the last picture.
PictureTimes Offsets(const SnapshotOptions& o, long long firstMs, long long lastOffset,
                     const TimeRange& range, long long from) {
    long long end = lastOffset + 1;
    if (range.endUnixMs) {
        end = std::min(end, *range.endUnixMs - firstMs);
    }
    if (end <= from) {
        throw CommandError(o.file, "no picture " + std::string(range.endUnixMs ? "in" : "from") +
                                       " the range: the last is at " + OffsetText(lastOffset));
    }
    long long step = (end - from + kSheetPictures - 1) / kSheetPictures;
    if (!o.every.empty()) {
        const auto every = ParseDurationMs(o.every);
        if (!every || *every <= 0) {
            throw UsageError(every ? "--every: the interval must be longer than 0"
                                   : TimeArgumentError("--every", o.every));
        }
        step = *every;
    }
    step = std::max(step, 1LL);
    if (!o.sheet.empty() &&
        (end - from + step - 1) / step > static_cast<long long>(kMostThumbnails)) {
        throw UsageError("--every " + o.every + " gives more than " +
                         std::to_string(kMostThumbnails) +
                         " thumbnails for one sheet; take a longer interval");
    }
    return {from, end, step, range.endUnixMs};
}

// The file of --every for the picture of `record`; none for a sheet.
std::filesystem::path PictureFile(const SnapshotOptions& o, const RecordInfo& record,
                                  const std::string& extension) {
    if (!o.sheet.empty()) return {};
    return std::filesystem::path(o.output) / (FileNameTime(record) + extension);
}

std::vector<Shot> PlanShots(const SnapshotOptions& o, const Pictures& pictures) {
    const long long offset = pictures.Offset("--at", o.at);
    const auto record = pictures.At(offset);
    if (!record) {
        throw CommandError(o.file, "no picture at or after " + o.at);
    }
    return {{*record, o.output, *record + 1}};
}

// The shots of the pictures of `plan`, whose records `taker` now holds.
std::vector<Shot> PlannedShots(const SnapshotOptions& o, PictureTaker& taker,
                               const std::vector<std::size_t>& pictures, std::size_t end) {
    const std::string extension = ExtensionOf(FormatOf(o, {}));
    std::vector<Shot> shots;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        shots.push_back({pictures[i],
                         PictureFile(o, taker.Stepper().Record(pictures[i]), extension),
                         i + 1 < pictures.size() ? pictures[i + 1] : end});
    }
    return shots;
}

// Every target is checked before anything is decoded.
void PrepareFolder(const SnapshotOptions& o, const std::vector<Shot>& shots) {
    std::error_code ec;
    std::filesystem::create_directories(o.output, ec);
    if (!std::filesystem::is_directory(o.output, ec)) {
        throw CommandError(o.output, "cannot create the folder for the pictures" +
                                         (ec ? ": " + ec.message() : std::string()));
    }
    for (const Shot& shot : shots) {
        if (!o.overwrite && std::filesystem::is_regular_file(shot.target, ec)) {
            throw CommandError(shot.target.string(), "exists; -y replaces it");
        }
    }
}

// Takes the bitmap and lets it go once its pixels are read: a 1080p picture
// is 6 MB in each form.
std::vector<std::uint8_t> Encoded(std::vector<std::uint8_t>&& bitmap, PictureFormat format) {
#if defined(LOCALPLAYER_HAVE_FFMPEG)
    if (format != PictureFormat::Bmp) {
        const Picture picture = DecodeBitmap(std::move(bitmap));
        return format == PictureFormat::Png ? EncodePng(picture) : EncodeJpeg(picture);
    }
#else
    (void)format;
#endif
    return std::move(bitmap);
}

void WritePicture(const std::vector<std::uint8_t>& bytes, OutputFile& out) {
    out.Write(bytes.data(), bytes.size());
    out.Commit();
}

class ShotProgress {
public:
    explicit ShotProgress(std::size_t total)
        : m_total(total), m_terminal(!Quiet() && ProgressIsTerminal()) {}
    // Clears the progress line for a warning; the next Draw redraws it.
    void Warn(const std::string& subject, const std::string& text) {
        if (m_drawn) RedrawLine("");
        localplayer::Warn(subject, text);
    }
    void Draw(std::size_t done, const RecordInfo& record) {
        if (m_terminal && m_total > 1) {
            RedrawLine("picture " + std::to_string(done + 1) + " of " + std::to_string(m_total) +
                       "  " + TimeOf(record));
            m_drawn = true;
        }
    }
    ~ShotProgress() {
        if (m_drawn) {
            EndRedrawnLine();
        }
    }
    ShotProgress(const ShotProgress&) = delete;
    ShotProgress& operator=(const ShotProgress&) = delete;

private:
    std::size_t m_total;
    bool m_terminal;
    bool m_drawn = false;
};

// What a warning says of a picture that is not the one asked for.
std::string StandIn(const ChosenPicture& chosen, const RecordInfo& asked, const RecordInfo& taken) {
    if (chosen.outcome == PictureOutcome::Clean) {
        return "the picture at " + TimeOf(asked) + " does not decode: took the next one, at " +
               TimeOf(taken);
    }
    return "the picture at " + TimeOf(asked) +
           " does not decode cleanly: took FFmpeg's concealed picture of " + TimeOf(taken);
}

// What a warning says of a time whose interval no picture decodes in.
std::string Skipped(PictureTaker& taker, const Shot& shot) {
    const RecordInfo* last = &taker.Stepper().Record(shot.record);
    for (std::size_t i = shot.record; i < shot.before; ++i) last = &taker.Stepper().Record(i);
    return "no picture from " + TimeOf(taker.Stepper().Record(shot.record)) + " to " +
           TimeOf(*last) + " decodes: skipped";
}

// The warnings of the pictures taken. The times skipped are told once a
// picture is taken: when none is, the error alone says so.
class ShotWarnings {
public:
    ShotWarnings(const SnapshotOptions& o, PictureTaker& taker, ShotProgress& progress)
        : m_options(o), m_taker(taker), m_progress(progress) {}

    // False when no picture stands for the one of `shot`.
    bool Report(const Shot& shot, const ChosenPicture& chosen) {
        if (chosen.outcome == PictureOutcome::None) {
            m_skipped.push_back(Skipped(m_taker, shot));
            if (m_taken) Flush();
            return false;
        }
        m_taken = true;
        Flush();
        const RecordInfo& asked = m_taker.Stepper().Record(shot.record);
        if (chosen.record != shot.record || chosen.outcome == PictureOutcome::Concealed) {
            m_progress.Warn(m_options.file,
                            StandIn(chosen, asked, m_taker.Stepper().Record(chosen.record)));
        }
        return true;
    }

private:
    void Flush() {
        for (const std::string& text : m_skipped) m_progress.Warn(m_options.file, text);
        m_skipped.clear();
    }

    const SnapshotOptions& m_options;
    PictureTaker& m_taker;
    ShotProgress& m_progress;
    std::vector<std::string> m_skipped;
    bool m_taken = false;
};

int TakeOne(const SnapshotOptions& o, PictureTaker& taker, const Shot& shot) {
    OutputFile out(shot.target, o.overwrite, InterruptRequested);
    taker.Start();
    PictureChooser chooser(taker, o.file);
    ChosenPicture chosen = chooser.Exactly(shot.record);
    const RecordInfo& record = taker.Stepper().Record(shot.record);
    if (chosen.outcome == PictureOutcome::None) {
        throw CommandError(o.file, "no picture at " + TimeOf(record) +
                                       ": its frame does not decode (check --decode lists the "
                                       "frames that do not)");
    }
    WritePicture(Encoded(std::move(chosen.bitmap), FormatOf(o, o.output)), out);
    const bool concealed = chosen.outcome == PictureOutcome::Concealed;
    if (concealed) {
        Warn(o.file, "the picture of " + TimeOf(record) +
                         " does not decode cleanly: wrote FFmpeg's concealed picture");
    }
    Tell("wrote the " + std::string(concealed ? "concealed " : "") + "picture of " +
         TimeOf(record) + " (" + OffsetText(record.TimeMs() - taker.FirstMs()) + ") to " +
         out.Name());
    return kExitOk;
}

int TakeEvery(const SnapshotOptions& o, PictureTaker& taker, const std::vector<Shot>& shots) {
    PrepareFolder(o, shots);
    const PictureFormat format = FormatOf(o, {});
    const std::string extension = ExtensionOf(format);
    taker.Start();
    PictureChooser chooser(taker, o.file);
    ShotProgress progress(shots.size());
    ShotWarnings warnings(o, taker, progress);
    std::size_t written = 0;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        // The records of the pictures before are read again should one be asked for.
        taker.Stepper().Release(shots[i].record);
        progress.Draw(i, taker.Stepper().Record(shots[i].record));
        ChosenPicture chosen = chooser.Within(shots[i].record, shots[i].before);
        if (!warnings.Report(shots[i], chosen)) continue;
        const std::vector<std::uint8_t> bytes = Encoded(std::move(chosen.bitmap), format);
        OutputFile out(PictureFile(o, taker.Stepper().Record(chosen.record), extension),
                       o.overwrite, InterruptRequested);
        WritePicture(bytes, out);
        ++written;
        Tell("wrote " + out.Name(), true);
    }
    if (written == 0) {
        throw CommandError(o.file, "no picture in the times asked for decodes");
    }
    Tell("wrote " + std::to_string(written) + " pictures to " + o.output);
    return kExitOk;
}

// The offset --at asks for from the first video frame at `firstMs`;
// nothing when it does not read, for the whole run to give its error.
std::optional<long long> AtOffset(const SnapshotOptions& o, const RecordingSummary& summary,
                                  long long firstMs) {
    try {
        return ResolveOffset("--at", o.at, summary, firstMs);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

#if defined(LOCALPLAYER_HAVE_FFMPEG)
int TakeSheet(const SnapshotOptions& o, PictureTaker& taker, const std::vector<Shot>& shots) {
    OutputFile out(o.sheet, o.overwrite, InterruptRequested);
    taker.Start();
    PictureChooser chooser(taker, o.file);
    ShotProgress progress(shots.size());
    std::vector<std::size_t> records;
    for (const Shot& shot : shots) {
        records.push_back(shot.record);
    }
    const SheetOutcome sheet =
        ComposeSheet(chooser, taker, records, shots.back().before, SheetLayout{o.columns, o.width},
                     [&](std::size_t i) { progress.Draw(i, taker.Stepper().Record(records[i])); });
    ShotWarnings warnings(o, taker, progress);
    std::size_t taken = 0;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        taken += warnings.Report(shots[i], sheet.pictures[i]) ? 1 : 0;
    }
    if (taken == 0) {
        throw CommandError(o.file, "no picture in the times asked for decodes");
    }
    const Picture& composed = sheet.sheet;
    WritePicture(IsBitmap(o.sheet) ? EncodeBitmap(composed) : EncodePng(composed), out);
    Tell("wrote a sheet of " + std::to_string(taken) + " pictures, " +
         std::to_string(composed.width) + "x" + std::to_string(composed.height) + ", to " +
         out.Name());
    return kExitOk;
}

std::vector<std::uint8_t> EncodedPicture(const Picture& picture, PictureFormat format) {
    return format == PictureFormat::Png    ? EncodePng(picture)
           : format == PictureFormat::Jpeg ? EncodeJpeg(picture)
                                           : EncodeBitmap(picture);
}

// The pictures of --every and --sheet among the records of the salvage
// scan: for each time the first picture at or after it, a picture that does
// not decode giving way to the first after the next key frame of its
// interval (up to the next time), and the time skipped with a warning when
// none does.
class SalvagedPictures {
public:
    SalvagedPictures(const SnapshotOptions& o, const std::vector<RecordInfo>& records)
        : m_options(o), m_records(records) {}

    // The shots of the command line's times; firstMs: where they count from.
    std::vector<Shot> Plan(const RecordingSummary& summary, long long firstMs) const {
        const SnapshotOptions& o = m_options;
        TimeRange range = ResolveRange(o.range, o.file, summary, m_records, TellDetail);
        const RangeFrames frames = FramesIn(range, m_records, o.range, summary, TellDetail);
        const long long from = range.startUnixMs ? m_records[frames.first].TimeMs() - firstMs : 0;
        const PictureTimes times = Offsets(o, firstMs, LastMs() - firstMs, range, from);
        const std::string extension = ExtensionOf(FormatOf(o, {}));
        std::vector<Shot> shots;
        for (long long offset = times.from; offset < times.end; offset += times.step) {
            const std::size_t at = PictureRecordAtTime(m_records, firstMs + offset);
            if (at == m_records.size() || (!shots.empty() && shots.back().record == at) ||
                (range.endUnixMs && m_records[at].TimeMs() >= *range.endUnixMs)) {
                continue;
            }
            if (!shots.empty()) shots.back().before = at;
            shots.push_back({at, PictureFile(o, m_records[at], extension)});
        }
        if (!shots.empty())
            shots.back().before = PictureRecordAtTime(m_records, firstMs + times.end);
        return shots;
    }

    // The picture standing for `shot` and its record, or nothing.
    std::optional<std::pair<std::size_t, Picture>> Take(const Shot& shot) const {
        for (std::size_t at = shot.record; at < shot.before && at < m_records.size();
             at = AfterNextKey(at)) {
            try {
                Picture picture = DecodeRecordPicture(m_options.file, m_records, at);
                if (at != shot.record) {
                    Warn(m_options.file, "the picture at " + TimeOf(m_records[shot.record]) +
                                             " does not decode: took the next one, at " +
                                             TimeOf(m_records[at]));
                }
                return std::make_pair(at, std::move(picture));
            } catch (const MediaError&) {
                // The next key frame may start a picture that decodes.
            }
        }
        Warn(m_options.file,
             "no picture from " + TimeOf(m_records[shot.record]) + " on decodes: skipped");
        return std::nullopt;
    }

private:
    long long LastMs() const {
        for (std::size_t i = m_records.size(); i-- > 0;) {
            if (PictureRecordAt(m_records, i) == i) return m_records[i].TimeMs();
        }
        return 0;
    }

    // The first picture from the key frame after `at` on.
    std::size_t AfterNextKey(std::size_t at) const {
        std::size_t key = at + 1;
        while (key < m_records.size() && !m_records[key].CountedKeyFrame()) ++key;
        return PictureRecordAt(m_records, key);
    }

    const SnapshotOptions& m_options;
    const std::vector<RecordInfo>& m_records;
};

int TakeSalvagedEvery(const SnapshotOptions& o, const SalvagedPictures& pictures,
                      const std::vector<RecordInfo>& records, const std::vector<Shot>& shots) {
    PrepareFolder(o, shots);
    const PictureFormat format = FormatOf(o, {});
    const std::string extension = ExtensionOf(format);
    std::size_t written = 0;
    for (const Shot& shot : shots) {
        const auto taken = pictures.Take(shot);
        if (!taken) continue;
        OutputFile out(PictureFile(o, records[taken->first], extension), o.overwrite,
                       InterruptRequested);
        WritePicture(EncodedPicture(taken->second, format), out);
        ++written;
        Tell("wrote " + out.Name(), true);
    }
    if (written == 0) throw CommandError(o.file, "no picture in the times asked for decodes");
    Tell("wrote " + std::to_string(written) + " pictures to " + o.output);
    return kExitOk;
}

int TakeSalvagedSheet(const SnapshotOptions& o, const SalvagedPictures& pictures,
                      const std::vector<RecordInfo>& records, const std::vector<Shot>& shots) {
    OutputFile out(o.sheet, o.overwrite, InterruptRequested);
    std::optional<ContactSheet> sheet;
    for (const Shot& shot : shots) {
        const auto taken = pictures.Take(shot);
        if (!taken) continue;
        const Picture& picture = taken->second;
        if (!sheet) sheet.emplace(SheetLayout{o.columns, o.width}, picture.width, picture.height);
        const RecordInfo& r = records[taken->first];
        sheet->Add(picture, FormatLocalTimeMs(r.timeSec, r.timeMs));
    }
    if (!sheet) throw CommandError(o.file, "no picture in the times asked for decodes");
    const Picture composed = sheet->Compose();
    WritePicture(IsBitmap(o.sheet) ? EncodeBitmap(composed) : EncodePng(composed), out);
    Tell("wrote a sheet of " + std::to_string(sheet->Count()) + " pictures, " +
         std::to_string(composed.width) + "x" + std::to_string(composed.height) + ", to " +
         out.Name());
    return kExitOk;
}

// The pictures of the records of the salvage scan, decoded by FFmpeg
// straight from the file: no player opens a recording without its
// description, so neither does the decoder library.
int TakeSalvaged(const SnapshotOptions& o) {
    OpenUnlessSalvaged(o.file, true);
    const std::vector<RecordInfo> records =
        RecordIndex(o.file, RecordIndex::Mode::Salvage).ReadAll();
    const std::size_t first = PictureRecordAt(records, 0);
    if (first == records.size()) throw CommandError(o.file, "the salvage scan finds no picture");
    const RecordingSummary summary = SalvagedSummary(o.file, records);
    const long long firstMs = records[first].TimeMs();
    if (o.at.empty()) {
        const SalvagedPictures pictures(o, records);
        const std::vector<Shot> shots = pictures.Plan(summary, firstMs);
        if (shots.empty()) throw CommandError(o.file, "no picture in the times asked for");
        return o.sheet.empty() ? TakeSalvagedEvery(o, pictures, records, shots)
                               : TakeSalvagedSheet(o, pictures, records, shots);
    }
    const long long wanted = firstMs + ResolveOffset("--at", o.at, summary, firstMs);
    const std::size_t at = PictureRecordAtTime(records, wanted);
    if (at == records.size()) {
        throw CommandError(o.file, "--at " + o.at + " lies after the last picture");
    }
    OutputFile out(o.output, o.overwrite, InterruptRequested);
    const Picture picture = DecodeRecordPicture(o.file, records, at);
    WritePicture(EncodedPicture(picture, FormatOf(o, o.output)), out);
    Tell("wrote the picture of " + TimeOf(records[at]) + " (" +
         OffsetText(records[at].TimeMs() - firstMs) + ") to " + out.Name());
    return kExitOk;
}
#endif

// The walk's list of records, freed before the picture is decoded, would
// have glibc raise the size from which it maps blocks of their own to the
// list's; the decoder's picture buffers would then come from the heap, which
// keeps their memory once they are freed (4.5 MB more at the peak of an hour).
void KeepLargeBuffersMapped() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kMappedFrom);
#endif
}

// The picture codecs name no file: their failures are said of the recording.
template <class Take>
int NamingTheFile(const SnapshotOptions& o, Take take) {
    try {
        return take();
    } catch (const CommandError&) {
        throw;
    } catch (const PictureError&) {
        throw;
    } catch (const RequestError&) {
        throw;
    } catch (const std::runtime_error& e) {
        throw CommandError(o.file, e.what());
    }
}

void Prepare(PictureTaker& taker, const std::string& cache) {
    taker.Stepper().UseKeyFrameCache(cache);
    taker.Stepper().SetPoll([] {
        if (InterruptRequested()) {
            throw Interrupted{};
        }
    });
}

// Milliseconds from the first video frame at `firstMs` to the first record
// of the range: 0 without --from.
long long RangeFrom(const SnapshotOptions& o, TimeRange& range, const RecordingSummary& summary,
                    long long firstMs) {
    if (!range.startUnixMs && !range.endUnixMs) return 0;
    RangeFinder finder(range.startUnixMs, range.endUnixMs);
    RecordIndex index(o.file);
    finder.Walk(index);
    FramesIn(range, finder, o.range, summary, TellDetail);
    return range.startUnixMs ? finder.First()->TimeMs() - firstMs : 0;
}

// The plan of --every and --sheet, with the outline of the run: the times
// of a sheet, or of a range, need the outline first; --every over the
// whole run learns it in the one walk that finds its pictures.
PicturePlan PlanTimes(const SnapshotOptions& o, const RecordingSummary& summary,
                      RunOutline& outline) {
    const bool ranged = !o.range.from.empty() || !o.range.to.empty() || !o.range.duration.empty();
    const auto every = ParseDurationMs(o.every);
    if (o.sheet.empty() && !ranged && every && *every > 0) {
        PicturePlan plan = PlanPicturesToLast(o.file, outline, [&](long long) {
            return PictureTimes{0, std::numeric_limits<long long>::max(), *every, std::nullopt};
        });
        if (!outline.HasPicture()) throw NoKeyFrame(o.file);
        return plan;
    }
    outline = OutlineRun(o.file);
    if (!outline.HasPicture()) throw NoKeyFrame(o.file);
    const long long firstMs = outline.firstVideoMs;
    TimeRange range =
        ResolveRange(o.range, o.file, summary, std::optional<long long>(firstMs), TellDetail);
    const long long from = RangeFrom(o, range, summary, firstMs);
    const PictureTimes times = Offsets(o, firstMs, outline.lastPictureMs - firstMs, range, from);
    return PlanPictures(o.file, outline, times);
}

// --every and --sheet: only the records of their pictures are kept.
int TakeOverTimes(const SnapshotOptions& o, Recording& recording, PlaybackMonitor& monitor,
                  const RecordingSummary& summary, const std::string& cache) {
    RunOutline outline;
    PicturePlan plan = PlanTimes(o, summary, outline);
    PictureTaker taker(recording.Player(), monitor, o.file, plan, outline);
    Prepare(taker, cache);
    const std::vector<Shot> shots = PlannedShots(o, taker, plan.pictures, plan.end);
    if (shots.empty()) {
        throw CommandError(o.file, "no picture in the times asked for");
    }
#if defined(LOCALPLAYER_HAVE_FFMPEG)
    if (!o.sheet.empty()) {
        return TakeSheet(o, taker, shots);
    }
#endif
    return TakeEvery(o, taker, shots);
}

}  // namespace

int RunSnapshot(const SnapshotOptions& options) {
    CheckModes(options);
#if defined(LOCALPLAYER_HAVE_FFMPEG)
    // A damaged payload is reported in our words; FFmpeg's lines about it
    // only with -v.
    av_log_set_level(Verbose() ? AV_LOG_ERROR : AV_LOG_QUIET);
#endif
    if (options.salvage) {
#if defined(LOCALPLAYER_HAVE_FFMPEG)
        return TakeSalvaged(options);
#else
        throw UsageError(
            "snapshot --salvage decodes with FFmpeg's libraries, which this build lacks");
#endif
    }
    // Declared before the recording: the worker thread uses it until it ends.
    PlaybackMonitor monitor;
    const std::unique_ptr<Recording> opened = OpenUnlessSalvaged(options.file, false);
    Recording& recording = *opened;
    const RecordingSummary summary = recording.Describe();
    // The cache that every run of the command line keeps its seek indexes in.
    const std::string cache = KeyFrameCache::DefaultDirectory();
    if (options.at.empty()) {
        return NamingTheFile(
            options, [&] { return TakeOverTimes(options, recording, monitor, summary, cache); });
    }
    KeepLargeBuffersMapped();
    PictureRecords bounded(options.file, cache,
                           [&](long long firstMs) { return AtOffset(options, summary, firstMs); });
    std::vector<RecordInfo> records = std::move(bounded.Records());
    PictureTaker taker(recording.Player(), monitor, options.file, std::move(records),
                       bounded.FirstVideoMs());
    Prepare(taker, cache);
    const Pictures pictures(taker, summary);
    const std::vector<Shot> shots = PlanShots(options, pictures);
    return NamingTheFile(options, [&] { return TakeOne(options, taker, shots.front()); });
}

}  // namespace localplayer
