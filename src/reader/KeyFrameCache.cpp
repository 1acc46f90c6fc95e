/*
 * Turns a KeyFrameIndex::Saved into a checksummed little-endian byte image and back, and ties that
 * image to one recording. The constructor fixes the absolute path and derives the cache file's
 * name from its hash, and Load and Save both work from these two. Save goes from KeyOf through
 * Encode to a temporary file and a rename. Load runs the other way: it bounds and reads the file,
 * decodes it, then asks KeyOf for the recording's present key and compares. The chosen directory
 * is the only state shared between instances here, apart from the counter behind temporary names,
 * and has its own mutex.
 */
#include "reader/KeyFrameCache.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "frame/ByteOrder.h"

namespace {

constexpr char kMagic[8] = {'L', 'P', 'S', 'E', 'E', 'K', 'I', 'X'};
// Decode refuses other versions, so a change to the order or width of what Encode writes needs a
// new number here.
constexpr std::uint32_t kVersion = 1;
// Magic, version, path length, the key's six words and the index's six.
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 6 * 8 + 6 * 8;
// Position, elapsed and largestElapsed as written. An image with a 20-byte path and 3 entries
// takes 112 + 20 + 72 + 8 = 212 bytes.
constexpr std::size_t kEntryBytes = 3 * 8;
constexpr std::size_t kChecksumBytes = 8;

// FNV-1a, 64 bits: a checksum and a name, not a defence against anyone.
std::uint64_t Hash(const unsigned char* bytes, std::size_t length,
                   std::uint64_t hash = 14695981039346656037ULL) {
    for (std::size_t i = 0; i < length; ++i) {
        // The product wraps modulo 2^64, as FNV-1a needs. Cache file names and stored checksums
        // both come from this function, so altering it orphans the existing cache files.
        hash = (hash ^ bytes[i]) * 1099511628211ULL;
    }
    return hash;
}

std::uint64_t HashText(const std::string& text) {
    return Hash(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Appends fields least significant byte first whatever the host's order: U32(1) gives 01 00 00 00.
// Decode must take them in the same order.
class Writer {
public:
    void Bytes(const void* data, std::size_t length) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    }
    void U32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    void U64(std::uint64_t value) {
        unsigned char bytes[8];
        StoreLE64(bytes, value);
        Bytes(bytes, sizeof bytes);
    }
    void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
    std::vector<unsigned char>& Result() { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
};

// Reads fields in order; every read is checked against what is left.
class Reader {
public:
    explicit Reader(const std::vector<unsigned char>& bytes) : m_bytes(bytes) {}
    // Compares with the remainder instead of adding to m_at, so a huge length cannot wrap the sum.
    // The subtraction holds as long as m_at never passes the end.
    bool Fits(std::size_t length) const { return length <= m_bytes.size() - m_at; }
    // Advances without a check of its own, so a Fits that covers these bytes has to come first.
    const unsigned char* Take(std::size_t length) {
        const unsigned char* at = m_bytes.data() + m_at;
        m_at += length;
        return at;
    }
    std::uint32_t U32() { return LoadLE32(Take(4)); }
    std::uint64_t U64() { return LoadLE64(Take(8)); }
    std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
    std::size_t At() const { return m_at; }

private:
    const std::vector<unsigned char>& m_bytes;
    std::size_t m_at = 0;
};

// Guards ChosenDirectory. Both are function-local statics, built on first use, so a call made
// during another file's static initialisation still finds them ready.
std::mutex& DirectoryLock() {
    static std::mutex lock;
    return lock;
}

std::string& ChosenDirectory() {
    static std::string directory;
    return directory;
}

// Resolves against the working directory of the moment and tidies the text, so "/a/./b/../c"
// becomes "/a/c". Symbolic links are not followed: a link and its target get separate cache files.
// On an error the path is used as given.
std::string AbsolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// Needs from <= to and a range that fits an int; KeyOf asks for at most kHashedBytes. An empty
// range reads nothing and still yields a hash, which keeps it distinct from a failed read.
std::optional<std::uint64_t> HashOfRange(BaseFile_IO& file, std::int64_t from, std::int64_t to) {
    std::vector<char> bytes(static_cast<std::size_t>(to - from));
    if (!bytes.empty() && !file.ReadExactlyAt(from, bytes.data(), static_cast<int>(bytes.size()))) {
        return std::nullopt;
    }
    return Hash(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// A name no other writer uses at the same time: the process, the thread
// and a count.
std::string TemporaryName(const std::string& target) {
    static std::atomic<unsigned> count{0};
    const auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    return target + ".tmp-" + std::to_string(thread) + "-" + std::to_string(++count) + "-" +
           std::to_string(reinterpret_cast<std::uintptr_t>(&count));
}

}  // namespace

std::string KeyFrameCache::DefaultDirectory() {
#if defined(_WIN32)
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || *local == '\0') return {};
    return (std::filesystem::path(local) / "localplayer" / "seek-index").string();
#else
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::filesystem::path base;
    // The XDG rule: a relative path is no cache directory.
    if (cache != nullptr && *cache == '/') {
        // A relative XDG_CACHE_HOME falls through to HOME: "cache" with HOME=/home/u gives
        // /home/u/.cache/localplayer/seek-index.
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        base = std::filesystem::path(home) / ".cache";
    } else {
        return {};
    }
    return (base / "localplayer" / "seek-index").string();
#endif
}

void KeyFrameCache::SetDirectory(const std::string& directory) {
    const std::lock_guard lock(DirectoryLock());
    ChosenDirectory() = directory;
}

std::string KeyFrameCache::Directory() {
    const std::lock_guard lock(DirectoryLock());
    // The copy is made before the lock is released, so the caller's string is unaffected by a
    // later SetDirectory.
    return ChosenDirectory();
}

KeyFrameCache::KeyFrameCache(std::string directory, const std::string& path)
    : m_directory(std::move(directory)), m_path(AbsolutePath(path)) {
    char name[32];
    // Sixteen hex digits, zero-padded, plus ".idx" and the terminator are 21 characters. Two paths
    // whose hashes collide share a file; the path stored inside tells them apart in Load.
    std::snprintf(name, sizeof name, "%016llx.idx",
                  static_cast<unsigned long long>(HashText(m_path)));
    m_cachePath = (std::filesystem::path(m_directory) / name).string();
}

std::uint64_t KeyFrameCache::Checksum(const unsigned char* bytes, std::size_t length) {
    return Hash(bytes, length);
}

std::vector<unsigned char> KeyFrameCache::Encode(const Key& key,
                                                 const KeyFrameIndex::Saved& saved) {
    Writer out;
    out.Bytes(kMagic, sizeof kMagic);
    out.U32(kVersion);
    out.U32(static_cast<std::uint32_t>(key.path.size()));
    out.U64(key.identity.device);
    out.U64(key.identity.inode);
    out.I64(key.identity.size);
    out.I64(key.identity.modified);
    out.U64(key.headHash);
    out.U64(key.tailHash);
    out.I64(saved.zeroPoint);
    out.I64(saved.end);
    out.I64(saved.endLargest);
    out.U64(saved.keysPassed);
    out.U64(saved.stride);
    out.U64(saved.keys.size());
    out.Bytes(key.path.data(), key.path.size());
    for (const KeyFrameEntry& entry : saved.keys) {
        out.I64(entry.position);
        out.I64(entry.elapsed);
        out.I64(entry.largestElapsed);
    }
    const std::vector<unsigned char>& body = out.Result();
    // The checksum is computed before U64 appends it, so it covers exactly the bytes ahead of it.
    out.U64(Checksum(body.data(), body.size()));
    return std::move(out.Result());
}

std::optional<std::pair<KeyFrameCache::Key, KeyFrameIndex::Saved>> KeyFrameCache::Decode(
    const std::vector<unsigned char>& bytes) {
    Reader in(bytes);
    // The order matters: Fits covers the whole fixed header, and the reads up to the entry count
    // rely on it.
    if (!in.Fits(kHeaderBytes) || std::memcmp(in.Take(8), kMagic, sizeof kMagic) != 0 ||
        in.U32() != kVersion) {
        return std::nullopt;
    }
    const std::uint32_t pathLength = in.U32();
    Key key;
    key.identity.device = in.U64();
    key.identity.inode = in.U64();
    key.identity.size = in.I64();
    key.identity.modified = in.I64();
    key.headHash = in.U64();
    key.tailHash = in.U64();
    KeyFrameIndex::Saved saved;
    saved.zeroPoint = in.I64();
    saved.end = in.I64();
    saved.endLargest = in.I64();
    saved.keysPassed = in.U64();
    saved.stride = in.U64();
    const std::uint64_t count = in.U64();
    // Bounding both numbers first keeps the sum below from overflowing: at most 4096 + 2^20 * 24 +
    // 8 bytes.
    if (pathLength > kLongestPath || count > kMostEntries) return std::nullopt;
    const std::size_t rest = pathLength + count * kEntryBytes + kChecksumBytes;
    // The remainder must match exactly, so trailing bytes are refused as well as missing ones.
    // After this the path and entries can be taken without further checks.
    if (!in.Fits(rest) || bytes.size() - in.At() != rest) return std::nullopt;
    if (LoadLE64(bytes.data() + bytes.size() - kChecksumBytes) !=
        Checksum(bytes.data(), bytes.size() - kChecksumBytes)) {
        return std::nullopt;
    }
    const unsigned char* path = in.Take(pathLength);
    key.path.assign(reinterpret_cast<const char*>(path), pathLength);
    saved.keys.resize(static_cast<std::size_t>(count));
    for (KeyFrameEntry& entry : saved.keys) {
        entry.position = in.I64();
        entry.elapsed = in.I64();
        entry.largestElapsed = in.I64();
    }
    // Only the form has been checked. Whether stride, count and entries agree with each other is
    // tested by KeyFrameIndex::Adopt.
    return std::make_pair(std::move(key), std::move(saved));
}

std::optional<KeyFrameCache::Key> KeyFrameCache::KeyOf(const std::string& path, BaseFile_IO& file,
                                                       std::int64_t size) {
    Key key;
    key.path = path;
    // A recording now shorter than size has no key, which is how Load rejects a truncated one.
    if (!file.Identify(key.identity) || size < 0 || size > key.identity.size) return std::nullopt;
    const std::int64_t head = std::min<std::int64_t>(size, kHashedBytes);
    const std::optional<std::uint64_t> headHash = HashOfRange(file, 0, head);
    // For size 10000 the head is bytes 0 to 4096 and the tail 5904 to 10000. At 4096 bytes or
    // fewer both ranges are the whole of it.
    const std::optional<std::uint64_t> tailHash =
        HashOfRange(file, std::max<std::int64_t>(0, size - kHashedBytes), size);
    if (!headHash || !tailHash) return std::nullopt;
    key.headHash = *headHash;
    key.tailHash = *tailHash;
    return key;
}

std::optional<KeyFrameIndex::Saved> KeyFrameCache::Load(BaseFile_IO& file) const {
    std::ifstream in(m_cachePath, std::ios::binary);
    if (!in) return std::nullopt;
    // No more than the largest file Encode writes.
    constexpr std::uint64_t kLargest =
        kHeaderBytes + kLongestPath + kMostEntries * kEntryBytes + kChecksumBytes;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    // A failed tellg gives -1 and is caught here, and the upper bound is applied before the buffer
    // is allocated.
    if (length <= 0 || static_cast<std::uint64_t>(length) > kLargest) return std::nullopt;
    in.seekg(0);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return std::nullopt;
    auto decoded = Decode(bytes);
    if (!decoded || decoded->first.path != m_path) return std::nullopt;
    const Key& saved = decoded->first;
    // Hashes up to the old size, not the present one. If 10000 bytes were saved and the file now
    // has 50000, the tail is again 5904 to 10000 and can equal the saved hash, while now->identity
    // carries the new size.
    const std::optional<Key> now = KeyOf(m_path, file, saved.identity.size);
    if (!now) return std::nullopt;
    // The same file, or the same grown at its end.
    const bool sameFile = now->identity.device == saved.identity.device &&
                          now->identity.inode == saved.identity.inode;
    const bool unchanged = now->identity == saved.identity;
    // Growth must be strict and the modification time must not go back. At an equal size only an
    // equal identity passes.
    const bool grown = now->identity.size > saved.identity.size &&
                       now->identity.modified >= saved.identity.modified;
    if (!sameFile || !(unchanged || grown) || now->headHash != saved.headHash ||
        now->tailHash != saved.tailHash) {
        return std::nullopt;
    }
    return std::move(decoded->second);
}

bool KeyFrameCache::Save(BaseFile_IO& file, const KeyFrameIndex::Saved& saved) const {
    if (m_directory.empty()) return false;
    FileIdentity identity;
    if (!file.Identify(identity)) return false;
    const std::optional<Key> key = KeyOf(m_path, file, identity.size);
    if (!key) return false;
    const std::vector<unsigned char> bytes = Encode(*key, saved);
    std::error_code error;
    // The error is not examined: if the directory is missing, the stream below fails to open and
    // Save returns false there.
    std::filesystem::create_directories(m_directory, error);
    const std::string temporary = TemporaryName(m_cachePath);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing flushes, so a late write error shows in the stream's state before the test, and
        // the file is closed before it is renamed.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    // The temporary name lies in the same directory as the target, so the rename stays within one
    // file system. If it fails, the earlier cache file is left and the temporary one is removed.
    std::filesystem::rename(temporary, m_cachePath, error);
    if (!error) return true;
    std::filesystem::remove(temporary, error);
    return false;
}
