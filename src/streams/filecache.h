// The on-disk file cache: a named folder of entry files, one per key.
//
// The folder is the user's home folder followed by ".corvane/Caches/<name>", or,
// without a home folder, the temporary folder followed by "corvane/Caches/<name>";
// it is named when the cache is constructed. Readers and writers of one cache
// object are serialised by its read/write lock.
//
// A key is the entry's file name: a key that is empty, contains '/' or is "." or
// ".." is refused (Get answers null, Put false), so no key reaches outside the
// folder.
//
// Put writes the entry into a temporary file in the same folder and renames it into
// place, so that readers, other processes and a crash in the middle never see a
// half-written entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/lock.h"
#include "streams/stream.h"

namespace BSE {

// What both kinds of cache share: the folder, the lock and whole-entry reading and
// writing.
class CFileCacheBase {
public:
    // The largest entry file that is read.
    static constexpr std::int64_t kMaxEntrySize = std::int64_t(1) << 28;

    explicit CFileCacheBase(const char* name);
    CFileCacheBase(const CFileCacheBase&) = delete;
    CFileCacheBase& operator=(const CFileCacheBase&) = delete;

    // The folder's path (empty when none could be named).
    const std::string& GetFolder() const { return m_folder; }
    // False for a null or empty key, one with a '/', and "." and "..".
    static bool IsValidKey(const char* key);

protected:
    ~CFileCacheBase() = default;

    // Creates the folder with its parents when missing; false without a path or when
    // it cannot be created.
    bool MakeFolder() const;
    std::string GetEntryPath(const char* key) const;
    // Under the write lock: header and data into a new temporary file, renamed to the
    // key's file. False when a byte could not be written; "Unable to add data to
    // cache: %s" is traced with the entry's path when the file cannot be created.
    bool WriteEntry(const char* key, const unsigned char* header, std::size_t headerLength,
                    const void* data, std::size_t length);
    // Under the read lock: the whole entry file. False when it is absent, larger than
    // kMaxEntrySize or cannot be read.
    bool ReadEntry(const char* key, std::vector<unsigned char>& bytes);

    std::string m_folder;
    CReadWriteLock m_lock;
};

template <bool bTimeStamped> class CFileCache;

// A cache whose entries carry the time they were written: an entry file holds the
// 15-character UTC stamp "YYYYMMDDhhmmssZ", the 20-byte SHA-1 digest of the data,
// then the data.
template <> class CFileCache<true> : public CFileCacheBase {
public:
    static constexpr std::size_t kStampLength = 15;
    static constexpr std::size_t kDigestLength = 20;

    explicit CFileCache(const char* name) : CFileCacheBase(name) {}

    // The entry's data as a new memory stream (count 0) positioned at its start, or
    // null: no folder, a refused key, no entry, a damaged entry (digest), or, with a
    // maximum age of 0 or more (negative: none), a stamp that is not six numbers or
    // lies more than maxAge seconds before or after now. Nothing is deleted.
    IBasicStream<unsigned char>* Get(const char* key, std::int64_t maxAge = -1);
    // Writes the entry with the present time; true only when every byte was written.
    bool Put(const char* key, const void* data, std::size_t length);
    // Deletes every file of the folder; true when every deletion succeeded.
    bool Clear();
};

// A cache without time stamps: an entry file holds the 20-byte SHA-1 digest of the
// data, then the data. The folder is made by the first Put.
template <> class CFileCache<false> : public CFileCacheBase {
public:
    static constexpr std::size_t kDigestLength = 20;

    explicit CFileCache(const char* name) : CFileCacheBase(name) {}

    // The entry's data as a new memory stream (count 0), or null when it is absent,
    // shorter than the digest or damaged, or the key is refused.
    IBasicStream<unsigned char>* Get(const char* key);
    // Writes the entry; true only when every byte was written.
    bool Put(const char* key, const void* data, std::size_t length);
};

// The process-wide caches of time-stamps, CRLs and OCSP responses ("Time Stamps",
// "CRLs", "OCSP Responses"), built on first use and never destroyed.
CFileCache<true>& GetTimeStampCache();
CFileCache<true>& GetCRLCache();
CFileCache<true>& GetOCSPResponseCache();

} // namespace BSE
