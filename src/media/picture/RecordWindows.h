// The frame records that pictures need, by their numbers in the whole run
// of the recording: either the whole run, or windows of it (from a key
// frame to a picture) that a walk put together, read on from the file
// where a record between or around them is asked for. A picture of a day's
// recording then holds its own run of records, not the day's 2 million.
// References stay valid until Release drops their window. Used by one
// thread at a time.
#ifndef LOCALPLAYER_MEDIA_PICTURE_RECORD_WINDOWS_H
#define LOCALPLAYER_MEDIA_PICTURE_RECORD_WINDOWS_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "reader/RecordIndex.h"

namespace localplayer {

class RecordWindows {
public:
    // Where a record of the run starts, and its number: the key frames a
    // walk of the headers passed, from which windows are read.
    struct Place {
        std::int64_t offset = 0;
        std::size_t number = 0;
    };

    // The whole run, read already.
    explicit RecordWindows(std::vector<RecordInfo> records);
    // The `count` records of the run of `path`, none held yet.
    RecordWindows(std::string path, std::size_t count);

    // Holds `records`, the run's from number `first` on. Windows come in
    // the order of the run and do not overlap.
    void Add(std::size_t first, std::vector<RecordInfo> records);
    // Lets the windows that end at or before record `below` go.
    void Release(std::size_t below);
    // Lets every record before `below` go, also from the window holding it.
    void Trim(std::size_t below);
    // Reads a record not held from the place at or before it, in the order
    // of the run, instead of from the start or the window before; and finds
    // where a seek lands from the place at or before its offset. Playing a
    // day holds a table of its key frames, not the run read up to a seek.
    void UsePlaces(std::vector<Place> places) { m_places = std::move(places); }

    std::size_t size() const { return m_count; }
    // Throws PictureError when the file no longer gives the record.
    const RecordInfo& operator[](std::size_t index) const;
    // The number of the first record at or after file offset `offset`, a
    // record that the run passes through (where a seek lands); size() past
    // the last.
    std::size_t AtOrAfter(std::int64_t offset) const;
    // The records held, in order, until `visit` returns false.
    void Visit(const std::function<bool(const RecordInfo&)>& visit) const;

private:
    using Windows = std::map<std::size_t, std::deque<RecordInfo>>;

    // The window holding record `index`, read on to it where needed.
    Windows::iterator Reach(std::size_t index) const;
    // Reads the run on from the last record of `window` up to `index`, or to
    // the window after it.
    void ReadOn(Windows::iterator window, std::size_t index) const;
    // A window from the start of the run up to `index`.
    Windows::iterator ReadFromStart(std::size_t index) const;
    // Puts the records from `offset` before `window`.
    Windows::iterator ReadBefore(Windows::iterator window, std::int64_t offset) const;
    // The place at or before record `index`; end() when none is.
    std::vector<Place>::const_iterator PlaceOf(std::size_t index) const;
    // A window from `place`, up to `index` or the window after it.
    Windows::iterator ReadFromPlace(const Place& place, std::size_t index) const;
    std::size_t AtOrAfterPlace(std::int64_t offset) const;
    [[noreturn]] void Lost(const std::string& what) const;

    std::string m_path;  // empty: the whole run is held
    std::size_t m_count = 0;
    mutable Windows m_windows;    // by the number of their first record
    std::vector<Place> m_places;  // in the order of the run
};

}  // namespace localplayer

#endif
