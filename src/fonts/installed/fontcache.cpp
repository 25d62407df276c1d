// The font cache file of a font folder.
#include "fonts/installed/fontcache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "base/hash.h"
#include "base/trace.h"
#include "fonts/installed/fontcollection.h"
#include "streams/bufferedstream.h"
#include "streams/file.h"
#include "streams/filestream.h"
#include "streams/outputfilestream.h"

namespace PDF::FontCache {

namespace {

// Keeps the fonts of a folder in a cache file, so that they can be loaded without opening each
// font file. The file holds a version byte, the record size, a digest of the file list, the font
// count and then the records; CreateCache lays this out and ReadCache checks it in the same order.
// WriteFontRecord and ReadFontRecord define one record and must stay in step field by field, as
// must the text helpers beneath them. The final count is written last, over a placeholder that
// ReadCache refuses.
constexpr const char* kComponent = kFontCollectionComponent;

// std::clock counts processor time, so time spent waiting for the disk is not in the figure.
double Seconds(std::clock_t start) {
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// True when the path is a directory of the user's own (not a link) that others cannot write.
bool IsOwnDirectory(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so a symbolic link to a directory fails the S_ISDIR test.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Mode 0755 passes, 0775 and 0777 do not.
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Makes the folder 0700 when it is missing; true when it is (then) the user's own.
bool MakeOwnDirectory(const std::string& path, bool create) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        // Only a missing entry is created; other lstat errors, such as a parent that cannot be
        // searched, end here. errno has to be read before mkdir can change it.
        if (!create || errno != ENOENT || ::mkdir(path.c_str(), 0700) != 0)
            return false;
    }
    return IsOwnDirectory(path);
}

// Low byte first whatever the host's byte order: 0x01020304 gives 04 03 02 01, so the hashes fed
// with it do not depend on the machine.
void PutU32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool WriteText(BSE::CBufferedOutputStream& out, const BSE::CBasicString<unsigned short>& text) {
    const std::size_t n = text.GetLength();
    if (!out.WriteUInt32(static_cast<std::uint32_t>(n)))
        return false;
    // Empty text is its length alone, without a terminator; ReadLength and ReadText count on that.
    if (n == 0)
        return true;
    // One round more than the length writes the terminator. The text AB becomes the length 2 and
    // the bytes 41 00 42 00 00 00.
    for (std::size_t i = 0; i <= n; ++i) {
        const unsigned short u = i < n ? text[i] : 0;
        if (!out.WriteByte(static_cast<unsigned char>(u)) || !out.WriteByte(static_cast<unsigned char>(u >> 8)))
            return false;
    }
    return true;
}

std::int64_t Remaining(BSE::CBufferedInputStream& in) {
    const std::int64_t length = in.GetLength(), at = in.Tell();
    return length < 0 || at < 0 ? -1 : length - at;
}

// A length field: -1 when the data ends, the value is above the limit or the bytes it needs
// (units of unitSize plus a terminator) are not left in the file.
std::int64_t ReadLength(BSE::CBufferedInputStream& in, std::int64_t limit, int unitSize) {
    const std::int64_t n = in.ReadUInt32();
    if (n < 0 || n > limit)
        return -1;
    if (n > 0) {
        const std::int64_t left = Remaining(in);
        // Ten UTF-16 units need 22 bytes with their terminator, so the length is refused when 21
        // are left. When the stream cannot tell how much is left, the limit alone applies.
        if (left >= 0 && (n + 1) * unitSize > left)
            return -1;
    }
    return n;
}

bool ReadText(BSE::CBufferedInputStream& in, BSE::CBasicString<unsigned short>& text) {
    const std::int64_t n = ReadLength(in, kMaxNameLength, 2);
    if (n < 0)
        return false;
    text.Clear();
    if (n == 0)
        return true;
    text.Resize(static_cast<std::size_t>(n));
    // The terminator is read and dropped; left in the stream, it would shift every later field by
    // two bytes.
    for (std::int64_t i = 0; i <= n; ++i) {
        const int u = in.ReadUInt16();
        if (u < 0)
            return false;
        if (i < n)
            text[static_cast<std::size_t>(i)] = static_cast<unsigned short>(u);
    }
    return true;
}

} // namespace

std::string GetCacheFolder(bool bCreate) {
    BSE::CFile home;
    if (!home.SetToHomeDirectory() || home.GetPath() == nullptr)
        return std::string();
    std::string path = home.GetPath();
    // Stops at one character, so that a home of "/" does not become an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    // stat follows links, so the home folder itself may be a link, unlike the folders below it,
    // which are checked with lstat.
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();
    for (const char* part : {".corvane", "Caches", "Installed Fonts"}) {
        path += '/';
        path += part;
        // Goes from parent to child because mkdir makes one level only. With bCreate false, a
        // missing level gives an empty result.
        if (!MakeOwnDirectory(path, bCreate))
            return std::string();
    }
    return path;
}

std::string GetCacheFileName(const std::string& directory) {
    BSE::CHashSHA1 sha;
    unsigned char head[12];
    // Version and record size go into the name, so changing either leads to a different file
    // instead of one that has to be refused. The path is hashed byte for byte: /fonts and /fonts/
    // get different names.
    PutU32(head, kVersion);
    const std::uint64_t size = CFontCharacteristics::kRecordSize;
    for (int i = 0; i < 8; ++i)
        head[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    sha.Update(head, sizeof head);
    sha.Update(directory.data(), directory.size());
    unsigned char digest[20];
    sha.Final(digest);
    std::string name;
    char hex[3];
    for (unsigned char b : digest) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        name += hex;
    }
    return name + ".dat";
}

std::vector<unsigned char> ComputeDirectoryDigest(const std::vector<std::string>& files) {
    BSE::CHashSHA1 sha;
    for (const std::string& f : files) {
        unsigned char length[4];
        // The length in front keeps the boundaries between paths: without it, the lists ab, c and
        // a, bc would hash alike. Order counts too, so the files must be listed in the same order
        // when the cache is written and when it is read. The digest covers the paths, not the
        // files' contents or times.
        PutU32(length, static_cast<std::uint32_t>(f.size()));
        sha.Update(length, 4);
        sha.Update(f.data(), f.size());
    }
    std::vector<unsigned char> digest(20);
    sha.Final(digest.data());
    return digest;
}

bool WriteFontRecord(const CInstalledFont& font, BSE::CBufferedOutputStream& out) {
    unsigned char record[CFontCharacteristics::kRecordSize];
    font.Store(record);
    // Once a write fails, ok stays false and the remaining fields are skipped, so one message at
    // the end covers them all.
    bool ok = out.WriteAll(record, sizeof record);
    const std::size_t p = font.m_path.GetLength();
    ok = ok && out.WriteUInt32(static_cast<std::uint32_t>(p));
    // The terminator goes out with the path, hence p + 1; a zero length stands alone, as in
    // WriteText.
    if (ok && p > 0)
        ok = out.WriteAll(reinterpret_cast<const unsigned char*>(font.m_path.GetData()), p + 1);
    ok = ok && WriteText(out, font.m_familyName) && WriteText(out, font.m_styleName) &&
         WriteText(out, font.m_mainName) &&
         out.WriteUInt32(static_cast<std::uint32_t>(font.m_aOtherNames.size()));
    for (std::size_t i = 0; ok && i < font.m_aOtherNames.size(); ++i)
        ok = WriteText(out, font.m_aOtherNames[i]);
    if (!ok)
        BSE_TRACE("E", kComponent, "Error writing to font cache.");
    return ok;
}

bool ReadFontRecord(CInstalledFont& font, BSE::CBufferedInputStream& in) {
    unsigned char record[CFontCharacteristics::kRecordSize];
    if (in.ReadAll(record, sizeof record) != sizeof record)
        return false;
    font.Load(record);
    const std::int64_t p = ReadLength(in, kMaxPathLength, 1);
    if (p < 0)
        return false;
    font.m_path.Clear();
    if (p > 0) {
        // Has room for the terminator, which ReadLength already counted among the bytes that must
        // be left.
        std::string path(static_cast<std::size_t>(p + 1), '\0');
        if (in.ReadAll(reinterpret_cast<unsigned char*>(path.data()), path.size()) != path.size())
            return false;
        font.m_path.Assign(path.c_str(), static_cast<std::size_t>(p));
    }
    if (!ReadText(in, font.m_familyName) || !ReadText(in, font.m_styleName) || !ReadText(in, font.m_mainName))
        return false;
    const std::int64_t k = in.ReadUInt32();
    if (k < 0 || k > kMaxOtherNames)
        return false;
    font.m_aOtherNames.clear();
    // Names are stored one by one as they are read, so a large count by itself sets no memory
    // aside.
    for (std::int64_t i = 0; i < k; ++i) {
        BSE::CBasicString<unsigned short> name;
        if (!ReadText(in, name))
            return false;
        font.m_aOtherNames.push_back(std::move(name));
    }
    return true;
}

int ReadCache(CInstalledFontCollection& collection, const std::vector<std::string>& files,
              const std::string& cachePath) {
    if (cachePath.empty())
        return -1;
    // Only a regular file of the user's own is read.
    struct stat st;
    if (::lstat(cachePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return -1;
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(cachePath.c_str(), BSE::CFileStream::eRead));
    if (!file->IsValid())
        return -1;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get(), false, 8192));
    if (!in->IsValid())
        return -1;
    const std::clock_t start = std::clock();
    BSE_TRACE("D", kComponent, "Reading font cache from file %s ...", cachePath.c_str());
    // The version comes first, so a file of another layout is refused before its other fields are
    // interpreted.
    const int version = in->ReadByte();
    if (version != kVersion) {
        BSE_TRACE("E", kComponent, "Font cache has incompatible version.");
        return -1;
    }
    if (in->ReadUInt32() != static_cast<std::int64_t>(CFontCharacteristics::kRecordSize)) {
        BSE_TRACE("E", kComponent, "Font cache has incompatible size of font characteristics structure.");
        return -1;
    }
    const std::vector<unsigned char> digest = ComputeDirectoryDigest(files);
    if (in->ReadUInt32() != static_cast<std::int64_t>(digest.size())) {
        BSE_TRACE("E", kComponent, "Font cache has incompatible digest length.");
        return -1;
    }
    std::vector<unsigned char> stored(digest.size());
    if (in->ReadAll(stored.data(), stored.size()) != stored.size()) {
        BSE_TRACE("E", kComponent, "Error reading from font cache.");
        return -1;
    }
    // Differs when a font file was added, removed or renamed, or when the list came in another
    // order.
    if (stored != digest) {
        BSE_TRACE("I", kComponent, "Font cache is outdated (different digest).");
        return -1;
    }
    const std::int64_t n64 = in->ReadUInt32();
    // 0xFFFFFFFF is the placeholder from CreateCache, still there if the count was never filled
    // in; a negative value means the data ended.
    if (n64 < 0 || n64 == 0xFFFFFFFF) {
        BSE_TRACE("E", kComponent, "Error reading from font cache.");
        return -1;
    }
    // The count is returned as an int, so a larger one could not be reported.
    if (n64 > 0x7FFFFFFF) {
        BSE_TRACE("E", kComponent, "Invalid number of fonts in cache.");
        return -1;
    }
    const std::int64_t n = n64;
    const std::unordered_set<std::string> listed(files.begin(), files.end());
    std::int64_t count = 0;
    // Reads until a record fails rather than stopping after n, so that missing and surplus records
    // are both noticed. With n 2, two good records and a failed third read return 2; a failure
    // after one record, or a third good one, gives -1. With n 0 and no records the result is 0.
    for (;;) {
        std::unique_ptr<CInstalledFont> font(new CInstalledFont());
        // A record whose path is not one of the folder's font files ends the cache as well.
        if (!ReadFontRecord(*font, *in) || listed.count(font->m_path.GetData()) == 0) {
            if (count == n) {
                BSE_TRACE("D", kComponent, "Loaded %d fonts from cache: %f sec\n", static_cast<int>(n),
                          Seconds(start));
                return static_cast<int>(n);
            }
            BSE_TRACE("E", kComponent, "Invalid number of fonts in cache.");
            return -1;
        }
        // The collection takes over the pointer. Fonts go in as they are read, so some may already
        // be there when a later record leads to -1.
        collection.AddFont(font.release());
        if (++count > n) {
            BSE_TRACE("E", kComponent, "Invalid number of fonts in cache.");
            return -1;
        }
    }
}

int CreateCache(CInstalledFontCollection& collection, const std::vector<std::string>& files,
                const std::string& cachePath, const std::string& directory) {
    BSE_TRACE("D", kComponent, "Creating font cache %s ...", cachePath.c_str());
    // Declared before out and so destroyed after it, because out writes into this stream.
    BSE::CObjectPtr<BSE::COutputFileStream> file;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> out;
    if (!cachePath.empty()) {
        file = new BSE::COutputFileStream(cachePath.c_str());
        if (file->IsValid())
            out = new BSE::CBufferedOutputStream(file.Get(), false);
    }
    if (out == nullptr || !out->IsValid()) {
        BSE_TRACE("E", kComponent, "Error creating font cache %s.", cachePath.c_str());
        // From here on a null out means that no cache is written; the fonts are still added and
        // counted.
        out = nullptr;
    }
    std::int64_t countPosition = -1;
    if (out != nullptr) {
        const std::vector<unsigned char> digest = ComputeDirectoryDigest(files);
        bool ok = out->WriteByte(static_cast<unsigned char>(kVersion)) &&
                  out->WriteUInt32(static_cast<std::uint32_t>(CFontCharacteristics::kRecordSize)) &&
                  out->WriteUInt32(static_cast<std::uint32_t>(digest.size())) &&
                  out->WriteAll(digest.data(), digest.size());
        // Remembers where the count belongs: offset 29, after the version byte, two four-byte
        // fields and the 20 digest bytes.
        countPosition = out->Tell();
        ok = ok && countPosition >= 0 && out->WriteUInt32(0xFFFFFFFF);
        if (!ok) {
            BSE_TRACE("E", kComponent, "Error writing to font cache.");
            return -1;
        }
    }
    BSE_TRACE("D", kComponent, "Adding fonts from %s ...", directory.c_str());
    int sum = 0;
    for (const std::string& path : files) {
        BSE::CObjectPtr<BSE::CFileStream> font(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
        // The number stored at the end is the sum of these results, so each must equal the number
        // of records put into out for that file; otherwise ReadCache refuses the cache.
        const int added = collection.AddFontFile(font.Get(), out.Get());
        // A zero or negative result adds nothing and does not stop the remaining files.
        if (added > 0)
            sum += added;
    }
    BSE_TRACE("D", kComponent, "Successfully added %d font(s) from %s", sum, directory.c_str());
    if (out != nullptr) {
        // The order matters: the count replaces the placeholder, Flush hands the buffered bytes to
        // file, and only then does Commit put the finished file in place. Committing before the
        // flush could leave the last bytes out.
        if (!out->Seek(countPosition) || !out->WriteUInt32(static_cast<std::uint32_t>(sum)) || !out->Flush() ||
            !file->Commit()) {
            BSE_TRACE("E", kComponent, "Error writing to font cache.");
            return -1;
        }
    }
    BSE_TRACE("D", kComponent, "Successfully created font cache %s", cachePath.c_str());
    return sum;
}

} // namespace PDF::FontCache
