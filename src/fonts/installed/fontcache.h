// The font cache: per font folder one file with the records of all fonts found there and a
// digest of the folder's list of font files, which tells whether the cache is current.
//
// The cache lives in "$HOME/.corvane/Caches/Installed Fonts", folders made 0700 and used only
// when they are the user's own directories (not links, not writable by others). Without a
// usable home folder there is no cache: a shared temporary folder would let anyone plant the
// records that decide which fonts stand in. The file is written through a temporary file that
// is renamed over the name when complete, so readers never meet a half-written file and a
// link planted at the name is replaced, not written through.
//
// Records are read with bounds: every length is checked against the named limits below and
// against the bytes left in the file before anything is allocated, and a record whose path is
// not one of the folder's font files ends the cache as invalid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace BSE {
class CBufferedInputStream;
class CBufferedOutputStream;
} // namespace BSE

namespace PDF {

class CInstalledFont;
class CInstalledFontCollection;

namespace FontCache {

constexpr int kVersion = 7;
// The longest path (bytes) and name (UTF-16 units) a record may hold, and the most other
// names of one font.
constexpr std::int64_t kMaxPathLength = 4096;
constexpr std::int64_t kMaxNameLength = 1024;
constexpr std::int64_t kMaxOtherNames = 4096;

// The cache folder, made where missing; empty when there is no usable home folder or a folder
// on the way is not the user's own.
std::string GetCacheFolder(bool bCreate);
// The cache file's name for a folder's absolute path: 40 hexadecimal digits and ".dat".
std::string GetCacheFileName(const std::string& directory);
// The digest of a font-file list (20 bytes).
std::vector<unsigned char> ComputeDirectoryDigest(const std::vector<std::string>& files);

// The number of fonts added from the cache file, -1 when it cannot be used.
int ReadCache(CInstalledFontCollection& collection, const std::vector<std::string>& files,
              const std::string& cachePath);
// Adds the folder's fonts from their files and writes the cache (an empty cache path: none).
// The number of fonts added, -1 when writing the cache failed.
int CreateCache(CInstalledFontCollection& collection, const std::vector<std::string>& files,
                const std::string& cachePath, const std::string& directory);

bool WriteFontRecord(const CInstalledFont& font, BSE::CBufferedOutputStream& out);
// Reads one record; the bytes left in the file bound every length. The path must be one of
// the listed files when a list is given.
bool ReadFontRecord(CInstalledFont& font, BSE::CBufferedInputStream& in);

} // namespace FontCache
} // namespace PDF
