// Reads arbitrary data as the records of a font cache file (after a current header) of a folder
// holding one font, and as a font file of
// the installed fonts (the first byte chooses).
// fuzz-libs: fonts_installed fonts_programs fonts_truetype fonts_cffconv fonts_cff fonts_type1 text_cmaps text_encodings pdf_objects
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fonts/installed/fontcache.h"
#include "fonts/installed/fontcollection.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace {

struct SFolder {
    SFolder() {
        char name[] = "/tmp/fuzz-fonts-XXXXXX";
        folder = ::mkdtemp(name) != nullptr ? name : "/tmp";
        font = folder + "/a.ttf";
        std::size_t size = 0;
        const unsigned char* data = PDF::CInstalledFontCollection::GetBuiltInFontData(size);
        if (std::FILE* f = std::fopen(font.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        cache = folder + "/cache.dat";
    }
    ~SFolder() {
        if (folder != "/tmp")
            std::filesystem::remove_all(folder);
    }
    std::string folder, font, cache;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFolder s;
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        // A current header, so that the data reaches the count and the records.
        const std::vector<unsigned char> digest = PDF::FontCache::ComputeDirectoryDigest({s.font});
        std::vector<unsigned char> bytes = {7, 72, 0, 0, 0, 20, 0, 0, 0};
        bytes.insert(bytes.end(), digest.begin(), digest.end());
        bytes.insert(bytes.end(), data + 1, data + size);
        if (std::FILE* f = std::fopen(s.cache.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        PDF::CInstalledFontCollection collection(false);
        PDF::FontCache::ReadCache(collection, {s.font}, s.cache);
    } else {
        BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(data + 1, size - 1));
        BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(memory.Get(), false, 8192));
        PDF::CInstalledFont font(in.Get(), data[0] & 2 ? reinterpret_cast<const unsigned short*>(u"X") : nullptr);
    }
    return 0;
}
