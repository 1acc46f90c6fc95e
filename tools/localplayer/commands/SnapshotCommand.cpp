#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "CommandError.h"
#include "Commands.h"
#include "Console.h"
#include "Interrupt.h"
#include "OutputFile.h"
#include "PictureError.h"
#include "PictureTaker.h"
#include "PlaybackMonitor.h"
#include "Recording.h"
#include "Terminal.h"
#include "TimeRange.h"
#include "TimeText.h"
#include "time/TimeArgument.h"

#if defined(LOCALPLAYER_HAVE_FFMPEG)
#include "PictureCodec.h"
#include "RecordPicture.h"
#include "SheetOfPictures.h"
#endif

namespace lpcli {
namespace {

struct Shot {
    std::size_t record = 0;
    std::filesystem::path target;  // empty for a sheet's thumbnail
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

// The offsets --every and --sheet cover, after the first video frame: from
// the range's first frame (or the first frame) to before its end, or to the
// last picture.
std::vector<long long> Offsets(const SnapshotOptions& o, const Pictures& pictures,
                               const TimeRange& range, const RangeFrames& frames,
                               const std::vector<RecordInfo>& records) {
    const long long firstMs = pictures.FirstMs();
    const long long from = range.startUnixMs ? records[frames.first].TimeMs() - firstMs : 0;
    long long end = pictures.LastOffset() + 1;
    if (range.endUnixMs) {
        end = std::min(end, *range.endUnixMs - firstMs);
    }
    if (end <= from) {
        throw CommandError(o.file, "no picture " + std::string(range.endUnixMs ? "in" : "from") +
                                       " the range: the last is at " +
                                       OffsetText(pictures.LastOffset()));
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
    std::vector<long long> offsets;
    for (long long t = from; t < end; t += std::max(step, 1LL)) {
        offsets.push_back(t);
        if (!o.sheet.empty() && offsets.size() > kMostThumbnails) {
            throw UsageError("--every " + o.every + " gives more than " +
                             std::to_string(kMostThumbnails) +
                             " thumbnails for one sheet; take a longer interval");
        }
    }
    return offsets;
}

std::vector<Shot> PlanShots(const SnapshotOptions& o, const Pictures& pictures, PictureTaker& taker,
                            const std::vector<RecordInfo>& records,
                            const RecordingSummary& summary) {
    std::vector<Shot> shots;
    if (!o.at.empty()) {
        const long long offset = pictures.Offset("--at", o.at);
        const auto record = pictures.At(offset);
        if (!record) {
            throw CommandError(o.file, "no picture at or after " + o.at);
        }
        shots.push_back({*record, o.output});
        return shots;
    }
    TimeRange range = ResolveRange(o.range, o.file, summary, records, TellDetail);
    const RangeFrames frames = FramesIn(range, records, o.range, summary, TellDetail);
    const std::string extension = ExtensionOf(FormatOf(o, {}));
    for (const long long offset : Offsets(o, pictures, range, frames, records)) {
        const auto record = pictures.At(offset);
        // Times in a gap share the first picture after it; none is taken
        // from past the range's end.
        if (!record || (!shots.empty() && shots.back().record == *record) ||
            (range.endUnixMs && taker.Stepper().Record(*record).TimeMs() >= *range.endUnixMs)) {
            continue;
        }
        std::filesystem::path target;
        if (o.sheet.empty()) {
            target = std::filesystem::path(o.output) /
                     (FileNameTime(taker.Stepper().Record(*record)) + extension);
        }
        shots.push_back({*record, target});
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

std::vector<std::uint8_t> Encoded(const std::vector<std::uint8_t>& bitmap, PictureFormat format) {
#if defined(LOCALPLAYER_HAVE_FFMPEG)
    if (format == PictureFormat::Png) {
        return EncodePng(DecodeBitmap(bitmap));
    }
    if (format == PictureFormat::Jpeg) {
        return EncodeJpeg(DecodeBitmap(bitmap));
    }
#else
    (void)format;
#endif
    return bitmap;
}

void WritePicture(const std::vector<std::uint8_t>& bytes, OutputFile& out) {
    out.Write(bytes.data(), bytes.size());
    out.Commit();
}

class ShotProgress {
public:
    explicit ShotProgress(std::size_t total)
        : m_total(total), m_terminal(!Quiet() && ProgressIsTerminal()) {}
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

int TakeOne(const SnapshotOptions& o, PictureTaker& taker, const Shot& shot) {
    OutputFile out(shot.target, o.overwrite, InterruptRequested);
    taker.Start();
    const std::vector<std::uint8_t> bitmap = taker.Take(shot.record);
    const RecordInfo& record = taker.Stepper().Record(shot.record);
    WritePicture(Encoded(bitmap, FormatOf(o, o.output)), out);
    Tell("wrote the picture of " + TimeOf(record) + " (" +
         OffsetText(record.TimeMs() - taker.FirstMs()) + ") to " + out.Name());
    return kExitOk;
}

int TakeEvery(const SnapshotOptions& o, PictureTaker& taker, const std::vector<Shot>& shots) {
    PrepareFolder(o, shots);
    const PictureFormat format = FormatOf(o, {});
    taker.Start();
    ShotProgress progress(shots.size());
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const RecordInfo& record = taker.Stepper().Record(shots[i].record);
        progress.Draw(i, record);
        const std::vector<std::uint8_t> bytes = Encoded(taker.Take(shots[i].record), format);
        OutputFile out(shots[i].target, o.overwrite, InterruptRequested);
        WritePicture(bytes, out);
        Tell("wrote " + out.Name(), true);
    }
    Tell("wrote " + std::to_string(shots.size()) + " pictures to " + o.output);
    return kExitOk;
}

#if defined(LOCALPLAYER_HAVE_FFMPEG)
int TakeSheet(const SnapshotOptions& o, PictureTaker& taker, const std::vector<Shot>& shots) {
    OutputFile out(o.sheet, o.overwrite, InterruptRequested);
    taker.Start();
    ShotProgress progress(shots.size());
    std::vector<std::size_t> records;
    for (const Shot& shot : shots) {
        records.push_back(shot.record);
    }
    const Picture composed =
        ComposeSheet(taker, records, SheetLayout{o.columns, o.width},
                     [&](std::size_t i) { progress.Draw(i, taker.Stepper().Record(records[i])); });
    WritePicture(IsBitmap(o.sheet) ? EncodeBitmap(composed) : EncodePng(composed), out);
    Tell("wrote a sheet of " + std::to_string(records.size()) + " pictures, " +
         std::to_string(composed.width) + "x" + std::to_string(composed.height) + ", to " +
         out.Name());
    return kExitOk;
}

// The --at picture of the records of the salvage scan, decoded by FFmpeg
// straight from the file: no player opens a recording without its
// description, so neither does the decoder library.
int TakeSalvaged(const SnapshotOptions& o) {
    if (o.at.empty()) throw UsageError("--salvage takes --at; --every and --sheet need the player");
    OpenUnlessSalvaged(o.file, true);
    const std::vector<RecordInfo> records =
        RecordIndex(o.file, RecordIndex::Mode::Salvage).ReadAll();
    const std::size_t first = PictureRecordAt(records, 0);
    if (first == records.size()) throw CommandError(o.file, "the salvage scan finds no picture");
    const RecordingSummary summary = SalvagedSummary(o.file, records);
    const long long firstMs = records[first].TimeMs();
    const long long wanted = firstMs + ResolveOffset("--at", o.at, summary, firstMs);
    const std::size_t at = PictureRecordAtTime(records, wanted);
    if (at == records.size()) {
        throw CommandError(o.file, "--at " + o.at + " lies after the last picture");
    }
    OutputFile out(o.output, o.overwrite, InterruptRequested);
    const Picture picture = DecodeRecordPicture(o.file, records, at);
    const PictureFormat format = FormatOf(o, o.output);
    WritePicture(format == PictureFormat::Png    ? EncodePng(picture)
                 : format == PictureFormat::Jpeg ? EncodeJpeg(picture)
                                                 : EncodeBitmap(picture),
                 out);
    Tell("wrote the picture of " + TimeOf(records[at]) + " (" +
         OffsetText(records[at].TimeMs() - firstMs) + ") to " + out.Name());
    return kExitOk;
}
#endif

}  // namespace

int RunSnapshot(const SnapshotOptions& options) {
    CheckModes(options);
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
    const std::vector<RecordInfo> records = RecordIndex(options.file).ReadAll();
    PictureTaker taker(recording.Player(), monitor, options.file, records);
    taker.Stepper().SetPoll([] {
        if (InterruptRequested()) {
            throw Interrupted{};
        }
    });
    const Pictures pictures(taker, summary);
    const std::vector<Shot> shots = PlanShots(options, pictures, taker, records, summary);
    if (shots.empty()) {
        throw CommandError(options.file, "no picture in the times asked for");
    }
    try {
        if (!options.at.empty()) {
            return TakeOne(options, taker, shots.front());
        }
#if defined(LOCALPLAYER_HAVE_FFMPEG)
        if (!options.sheet.empty()) {
            return TakeSheet(options, taker, shots);
        }
#endif
        return TakeEvery(options, taker, shots);
    } catch (const CommandError&) {
        throw;
    } catch (const PictureError&) {
        throw;
    } catch (const RequestError&) {
        throw;
    } catch (const std::runtime_error& e) {
        // The picture codecs name no file.
        throw CommandError(options.file, e.what());
    }
}

}  // namespace lpcli
