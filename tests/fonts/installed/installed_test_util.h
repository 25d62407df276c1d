// Helpers of the installed-font tests: temporary folders, environment settings, trace capture
// and small TrueType fixtures made by patching the built-in font.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "fonts/installed/fontcollection.h"
#include "../../common/env_guard.h"

namespace installedtest {

using Bytes = std::vector<unsigned char>;

// Answers "" if the folder cannot be made. mkdtemp writes the final name into the array, which
// must therefore be writable and local; the returned string is a copy of it.
inline std::string MakeTempDir() {
    char name[] = "/tmp/pdfa-fonts-XXXXXX";
    const char* p = ::mkdtemp(name);
    return p != nullptr ? p : "";
}

// Uses lstat, so a symbolic link is removed itself and never followed. The tests that link a
// folder into itself, or link to a system font, depend on this. A path that does not exist, ""
// included, is ignored.
inline void RemoveTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = ::opendir(path.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    RemoveTree(path + "/" + e->d_name);
            ::closedir(d);
        }
        ::chmod(path.c_str(), 0700);
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

// A temporary folder removed with its contents at the end.
struct CTempDir {
    // Must not be copied: the destructor of the first copy would remove the folder under the
    // other.
    CTempDir() : path(MakeTempDir()) {}
    ~CTempDir() { RemoveTree(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// An environment variable set (or unset for null) for the helper's lifetime.
using CEnv = pdfa_test::CEnvGuard;

// A copy of the font's bytes, so that a test can patch it without touching the built-in data.
inline Bytes BuiltInFont() {
    std::size_t size = 0;
    const unsigned char* data = PDF::CInstalledFontCollection::GetBuiltInFontData(size);
    return Bytes(data, data + size);
}

// TrueType numbers are big-endian. The caller sees to it that at + 3 is inside the data.
inline std::uint32_t U32(const Bytes& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
// Stores the low 16 bits, high byte first: 700 (0x02BC) becomes 02 BC.
inline void Put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

// The offset of a table of a single font's directory (0 when absent), and of its record.
inline std::size_t TableOffset(const Bytes& font, const char* tag, std::size_t* record = nullptr) {
    const unsigned count = (unsigned(font[4]) << 8) | font[5];
    for (unsigned i = 0; i < count; ++i) {
        // The directory has a header of 12 bytes and records of 16, so record 2 starts at 44. The
        // table's offset stands 8 bytes into its record.
        const std::size_t r = 12 + 16 * i;
        if (std::memcmp(&font[r], tag, 4) == 0) {
            if (record != nullptr)
                *record = r;
            return U32(font, r + 8);
        }
    }
    // *record is left as it was when the tag is missing.
    return 0;
}

// Field offsets within their tables.
constexpr std::size_t kHeadUnitsPerEm = 18;
constexpr std::size_t kOS2Weight = 4;
constexpr std::size_t kOS2FamilyClass = 30;
constexpr std::size_t kOS2TypoAscender = 68;

// The table must exist: for a missing one the offset is 0 and the value would land in the font's
// header.
inline void PatchTable(Bytes& font, const char* tag, std::size_t field, unsigned value) {
    Put16(font, TableOffset(font, tag) + field, value);
}

// Changes only the tag in the directory; the table's data stays in place but is no longer found
// under its old name. The tag must be present, or the first four bytes of the font are
// overwritten.
inline void RenameTable(Bytes& font, const char* tag, const char* to) {
    std::size_t record = 0;
    TableOffset(font, tag, &record);
    std::memcpy(&font[record], to, 4);
}

inline void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Widens byte by byte, so it suits ASCII text and does not decode UTF-8.
inline std::u16string U(const char* s) {
    std::u16string out;
    for (; *s != 0; ++s)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
    return out;
}
// Borrows the string's buffer. With a temporary, as in P(u"Name"), the pointer is good only until
// the end of the full expression.
inline const unsigned short* P(const std::u16string& s) {
    return reinterpret_cast<const unsigned short*>(s.c_str());
}

} // namespace installedtest
