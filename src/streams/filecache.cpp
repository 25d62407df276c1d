/*
 * Stores byte strings as files, one per key, in a folder per cache, and hands them back as streams
 * after checking a SHA-1 digest. Put builds a header in front of the data and WriteEntry stores
 * both; Get loads the whole file through ReadEntry, checks the header and delivers only the data
 * behind it. The true variant puts a UTC time stamp before the digest, so Get can refuse old
 * entries; the false variant has the digest alone. Writers and readers of one cache object share
 * its lock, and a failed check looks to the caller like a missing entry.
 */
#include "streams/filecache.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/hash.h"
#include "base/object.h"
#include "base/trace.h"
#include "streams/file.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"

namespace BSE {

namespace {

void Digest(const void* data, std::size_t length, unsigned char digest[20]) {
    // With length 0 the data pointer may be null, so the hash gets the address of a real byte
    // instead, of which it reads none.
    static const unsigned char kNothing = 0;
    CHashSHA1 sha1;
    sha1.Compute(length ? data : &kNothing, length, digest);
}

IBasicStream<unsigned char>* StreamOver(const std::vector<unsigned char>& bytes, std::size_t offset) {
    return new CMemoryStream(bytes.data() + offset, bytes.size() - offset);
}

} // namespace

// Only works out the folder's path, below the home directory or else the temporary one. Nothing is
// created on disk until MakeFolder runs.
CFileCacheBase::CFileCacheBase(const char* name) {
    CFile folder;
    if (folder.SetToHomeDirectory()) {
        folder.Append(".corvane");
    } else {
        folder.SetToTempDirectory();
        folder.Append("corvane");
    }
    folder.Append("Caches");
    folder.Append(name);
    if (folder.HasPath())
        m_folder = folder.GetPath();
}

// A key is used as a file name directly in the cache folder. A slash, "." or ".." would lead to
// another directory, so such keys are refused.
bool CFileCacheBase::IsValidKey(const char* key) {
    return key != nullptr && *key != 0 && std::strchr(key, '/') == nullptr &&
           std::strcmp(key, ".") != 0 && std::strcmp(key, "..") != 0;
}

bool CFileCacheBase::MakeFolder() const {
    return !m_folder.empty() && CFile(m_folder.c_str()).MakeDirectory(true);
}

std::string CFileCacheBase::GetEntryPath(const char* key) const { return m_folder + "/" + key; }

// Writes a temporary file and renames it over the entry, so a reader finds either the old entry or
// the complete new one, never a half-written file. The temporary file lies in the same folder
// because rename cannot cross file systems.
bool CFileCacheBase::WriteEntry(const char* key, const unsigned char* header,
                                std::size_t headerLength, const void* data, std::size_t length) {
    static std::atomic<unsigned> s_counter{0};
    std::string path = GetEntryPath(key);
    char suffix[64];
    // The process id separates processes, and the counter, shared by all caches, separates calls
    // within one, so two writers do not meet in the same temporary file.
    std::snprintf(suffix, sizeof suffix, "/.put-%ld-%u", static_cast<long>(::getpid()),
                  s_counter.fetch_add(1));
    std::string temporary = m_folder + suffix;

    CWriteLock lock(m_lock);
    CObjectPtr<CFileStream> file(new CFileStream(temporary.c_str(), CFileStream::eWrite, nullptr));
    if (!file->IsValid()) {
        BSE_TRACE("E", "File Cache", "Unable to add data to cache: %s", path.c_str());
        return false;
    }
    bool ok = (headerLength == 0 || file->WriteAll(header, headerLength)) &&
              (length == 0 || file->WriteAll(static_cast<const unsigned char*>(data), length));
    // Close stands first so that it runs even after a failed write; its own failure also keeps the
    // file from being renamed into place.
    ok = file->Close() && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        BSE_TRACE("E", "File Cache", "Unable to add data to cache: %s", path.c_str());
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

bool CFileCacheBase::ReadEntry(const char* key, std::vector<unsigned char>& bytes) {
    std::string path = GetEntryPath(key);
    CReadLock lock(m_lock);
    CObjectPtr<CFileStream> file(new CFileStream(path.c_str(), CFileStream::eRead, nullptr));
    if (!file->IsValid())
        return false;
    std::int64_t length = file->GetLength();
    // The size is checked before the buffer grows, so an oversized file costs no memory.
    if (length < 0 || length > kMaxEntrySize)
        return false;
    bytes.resize(static_cast<std::size_t>(length));
    return file->ReadAll(bytes.data(), bytes.size()) == bytes.size();
}

IBasicStream<unsigned char>* CFileCache<true>::Get(const char* key, std::int64_t maxAge) {
    if (!IsValidKey(key) || !MakeFolder())
        return nullptr;
    std::vector<unsigned char> bytes;
    if (!ReadEntry(key, bytes) || bytes.size() < kStampLength + kDigestLength)
        return nullptr;
    // A negative maxAge skips the age test. Otherwise an entry exactly maxAge seconds old is still
    // delivered: with 3600, an age of 3600 passes and 3601 does not.
    if (maxAge >= 0) {
        char stamp[kStampLength + 1];
        std::memcpy(stamp, bytes.data(), kStampLength);
        stamp[kStampLength] = 0;
        struct tm when = {};
        if (std::sscanf(stamp, "%4d%2d%2d%2d%2d%2d", &when.tm_year, &when.tm_mon, &when.tm_mday,
                        &when.tm_hour, &when.tm_min, &when.tm_sec) != 6)
            return nullptr;
        // struct tm counts years from 1900 and months from 0, while the stamp holds the calendar
        // values.
        when.tm_year -= 1900;
        when.tm_mon -= 1;
        std::int64_t written = static_cast<std::int64_t>(::timegm(&when));
        std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        // The distance counts in both directions, so a stamp 500 seconds ahead of the clock, as
        // after a clock change, is refused when maxAge is 60.
        std::int64_t age = now >= written ? now - written : written - now;
        if (age > maxAge)
            return nullptr;
    }
    unsigned char digest[kDigestLength];
    std::size_t offset = kStampLength + kDigestLength;
    Digest(bytes.data() + offset, bytes.size() - offset, digest);
    if (std::memcmp(digest, bytes.data() + kStampLength, kDigestLength) != 0)
        return nullptr;
    return StreamOver(bytes, offset);
}

bool CFileCache<true>::Put(const char* key, const void* data, std::size_t length) {
    if (!IsValidKey(key) || (data == nullptr && length != 0) || !MakeFolder())
        return false;
    unsigned char header[kStampLength + kDigestLength];
    std::time_t now = std::time(nullptr);
    struct tm utc = {};
    if (::gmtime_r(&now, &utc) == nullptr)
        return false;
    char stamp[64];
    // Fixed widths keep each field where Get's sscanf expects it, and the remainder holds the year
    // to four digits. gmtime_r here and timegm in Get both work in UTC, so a change of time zone
    // does not alter the age.
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02dZ", (utc.tm_year + 1900) % 10000,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    std::memcpy(header, stamp, kStampLength);
    Digest(data, length, header + kStampLength);
    return WriteEntry(key, header, kStampLength + kDigestLength, data, length);
}

bool CFileCache<true>::Clear() {
    if (m_folder.empty())
        return false;
    CWriteLock lock(m_lock);
    bool ok = true;
    // The finder skips directories, so only the files directly in the folder go. Remove stands
    // before ok, so one failure does not stop the rest; a folder that does not exist yet has no
    // entries and counts as success.
    for (CFileFinder finder(CFile(m_folder.c_str()), true); finder.HasEntry(); finder.Next())
        ok = finder.GetFile().Remove() && ok;
    return ok;
}

// Unlike the stamped variant, a lookup creates no folder; when it is missing, opening the entry
// fails and the answer is null.
IBasicStream<unsigned char>* CFileCache<false>::Get(const char* key) {
    if (!IsValidKey(key) || m_folder.empty())
        return nullptr;
    std::vector<unsigned char> bytes;
    if (!ReadEntry(key, bytes) || bytes.size() < kDigestLength)
        return nullptr;
    unsigned char digest[kDigestLength];
    Digest(bytes.data() + kDigestLength, bytes.size() - kDigestLength, digest);
    if (std::memcmp(digest, bytes.data(), kDigestLength) != 0)
        return nullptr;
    return StreamOver(bytes, kDigestLength);
}

bool CFileCache<false>::Put(const char* key, const void* data, std::size_t length) {
    if (!IsValidKey(key) || (data == nullptr && length != 0) || !MakeFolder())
        return false;
    unsigned char digest[kDigestLength];
    Digest(data, length, digest);
    return WriteEntry(key, digest, kDigestLength, data, length);
}

CFileCache<true>& GetTimeStampCache() {
    // Created on the first call, which C++ makes thread-safe, and never deleted, so the cache
    // stays usable while other static objects are destroyed at exit. The two functions below do
    // the same.
    static CFileCache<true>* s_cache = new CFileCache<true>("Time Stamps");
    return *s_cache;
}

CFileCache<true>& GetCRLCache() {
    static CFileCache<true>* s_cache = new CFileCache<true>("CRLs");
    return *s_cache;
}

CFileCache<true>& GetOCSPResponseCache() {
    static CFileCache<true>* s_cache = new CFileCache<true>("OCSP Responses");
    return *s_cache;
}

} // namespace BSE
