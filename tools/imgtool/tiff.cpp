// TIFF commands: "tiff FILE" lists each page's attributes; "tiffpage FILE N OUT.pam" writes
// the decoded rows of page N as a PAM file (16-bit and palette pages through the integer
// and index streams, samples of fewer than 8 bits widened to bytes, WhiteIsZero inverted).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "command.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "images/tiff/samplefilters.h"
#include "images/tiff/samplestreams.h"
#include "streams/filestream.h"

namespace imgtool {
namespace {

using Stream = BSE::IBasicStream<unsigned char>;

// Reads TIFF files for two commands, one listing the attributes of the pages and one writing the
// decoded rows of a single page as PAM. Both open the file through the same helper, which prints
// the reason and returns null on failure. For decoding, a page's sample stream is wrapped in
// whatever filters bring it to whole bytes or 16-bit values, and the resulting channel count and
// maximum value determine both the PAM header and the size of a row.
BSE::CObjectPtr<TIFF::CDocument> OpenDocument(const char* path) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path, BSE::CFileStream::eRead));
    if (!file->IsValid()) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return nullptr;
    }
    BSE::CObjectPtr<TIFF::CDocument> doc(new TIFF::CDocument(file, nullptr, false));
    if (!doc->IsValid()) {
        std::fprintf(stderr, "%s: not a TIFF file with pages\n", path);
        return nullptr;
    }
    return doc;
}

int ListPages(int argc, char** argv) {
    if (argc != 1)
        return 2;
    BSE::CObjectPtr<TIFF::CDocument> doc = OpenDocument(argv[0]);
    if (!doc)
        return 1;
    const int pages = doc->GetPageCount();
    std::printf("pages=%d\n", pages);
    // Pages count from 1. One that cannot be loaded is reported and skipped, so the pages after it
    // are still listed and the command returns 0.
    for (int n = 1; n <= pages; ++n) {
        TIFF::CPage* page = doc->GetPage(n);
        if (page == nullptr) {
            std::printf("page %d: unreadable\n", n);
            continue;
        }
        std::printf("page %d: width=%d height=%d samples=%d bits=%d photometric=%d compression=%d planar=%d",
                    n, page->GetWidth(), page->GetHeight(), page->GetSamplesPerPixel(), page->GetBitsPerSample(),
                    page->GetPhotometric(), page->GetCompression(), page->GetPlanarConfiguration());
        // A TIFF page is stored either in tiles or in strips, so a tile count above zero decides
        // which set of fields is printed.
        if (page->GetTileCount() > 0)
            std::printf(" tiles=%d tilewidth=%d tilelength=%d", page->GetTileCount(), page->GetTileWidth(),
                        page->GetTileLength());
        else
            std::printf(" strips=%d rowsperstrip=%d", page->GetStripCount(), page->GetRowsPerStrip());
        std::printf(" xres=%g yres=%g extra=%d", page->GetXResolution(), page->GetYResolution(),
                    page->GetExtraSamplesCount());
        // The values follow the count, after a colon and then commas: two extra samples with
        // values 0 and 2 print as "extra=2:0,2".
        for (int i = 0; i < page->GetExtraSamplesCount(); ++i)
            std::printf("%c%d", i == 0 ? ':' : ',', page->GetExtraSamples()[i]);
        std::printf(" valid=%d\n", page->IsValid() ? 1 : 0);
    }
    return 0;
}

// The rows of a page as whole samples of 8 or 16 bits; channels and maximum value out.
Stream* PageRows(TIFF::CPage* page, int& channels, int& maxval) {
    BSE::CObjectPtr<Stream> rows;
    // Attach takes over the reference the page hands out, and each Detach below passes the
    // finished chain on to the caller, who must attach it in turn.
    rows.Attach(page->GetSamplesStream());
    if (!rows)
        return nullptr;
    const int compression = page->GetCompression();
    const int photometric = page->GetPhotometric();
    const int bits = page->GetBitsPerSample();
    channels = page->GetSamplesPerPixel();
    maxval = 255;
    // Tested before the depth and palette cases, because these rows are returned as the decoder
    // gives them, with no further filter.
    if (compression == TIFF::eCompressionOJPEG || photometric == TIFF::ePhotometricYCbCr) {
        // The JPEG decoder gives one sample a component (YCbCr as RGB); only uncompressed
        // subsampled YCbCr is widened to RGB here.
        const bool jpeg = compression == TIFF::eCompressionJPEG || compression == TIFF::eCompressionOJPEG;
        channels = jpeg ? channels : 3;
        return rows.Detach();
    }
    // Indexes narrower than a byte are unpacked first, and the palette filter is then told that
    // they are 8 bits wide. A 4-bit page becomes one byte per index and then three channels with
    // maximum 255; a 16-bit one gives a maximum of 65535.
    if (photometric == TIFF::ePhotometricPalette) {
        if (bits < 8)
            rows = new TIFF::CUnpackStream(rows, page);
        rows = new TIFF::CIndexDecodeFilter(rows, page, bits < 8 ? 8 : 0);
        channels = 3;
        maxval = bits > 8 ? 65535 : 255;
        return rows.Detach();
    }
    // Deeper samples come out as 16-bit integers, shallower ones as bytes; exactly 8 bits needs no
    // filter.
    if (bits > 8) {
        rows = page->CreateIntegerSampleStream(rows);
        maxval = 65535;
    } else if (bits < 8) {
        rows = new TIFF::CUnpackStream(rows, page);
    }
    return rows.Detach();
}

int WritePage(int argc, char** argv) {
    if (argc != 3)
        return 2;
    BSE::CObjectPtr<TIFF::CDocument> doc = OpenDocument(argv[0]);
    if (!doc)
        return 1;
    TIFF::CPage* page = doc->GetPage(std::atoi(argv[1]));
    if (page == nullptr || !page->IsValid()) {
        std::fprintf(stderr, "page %s cannot be read\n", argv[1]);
        return 1;
    }
    int channels = 0, maxval = 0;
    BSE::CObjectPtr<Stream> rows;
    // Also fills in channels and maxval, which the header and the row buffer below depend on.
    rows.Attach(PageRows(page, channels, maxval));
    if (!rows || !rows->IsValid()) {
        std::fprintf(stderr, "page %s has no decodable rows\n", argv[1]);
        return 1;
    }
    const int photometric = page->GetPhotometric();
    // CMYK is tested before the plain count of four, which would otherwise label it RGB_ALPHA.
    // Five or more channels leave the text empty, and the TUPLTYPE line is then omitted.
    const char* tuple = channels == 1 ? "GRAYSCALE" : channels == 2 ? "GRAYSCALE_ALPHA" : "";
    if (photometric == TIFF::ePhotometricSeparated && channels == 4)
        tuple = "CMYK";
    else if (channels == 3)
        tuple = "RGB";
    else if (channels == 4)
        tuple = "RGB_ALPHA";
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot create %s\n", argv[2]);
        return 1;
    }
    const int width = page->GetWidth(), height = page->GetHeight();
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\n", width, height, channels, maxval);
    if (*tuple != 0)
        std::fprintf(out, "TUPLTYPE %s\n", tuple);
    std::fprintf(out, "ENDHDR\n");
    const std::size_t bytes = static_cast<std::size_t>(maxval > 255 ? 2 : 1);
    // One full row: 100 pixels of three 16-bit channels take 100 * 3 * 2 = 600 bytes.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels) * bytes);
    const bool invert = photometric == TIFF::ePhotometricWhiteIsZero && page->GetCompression() != TIFF::eCompressionJPEG;
    int done = 0;
    for (; done < height; ++done) {
        // A short row ends the loop and is not written. The file then holds fewer rows than its
        // header states, and the command returns 1.
        if (rows->ReadAll(row.data(), row.size()) != row.size())
            break;
        // Flipping every bit of a sample is the same as subtracting it from the maximum, at either
        // width: 0x1234 becomes 0xEDCB. Only the first channel of each pixel is changed, so an
        // extra channel such as alpha keeps its values.
        if (invert)
            for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
                for (std::size_t b = 0; b < bytes; ++b)
                    row[x * static_cast<std::size_t>(channels) * bytes + b] ^= 0xFF;
        std::fwrite(row.data(), 1, row.size(), out);
    }
    std::fclose(out);
    if (done < height) {
        std::fprintf(stderr, "page %s: %d of %d rows decoded\n", argv[1], done, height);
        return 1;
    }
    return 0;
}

const ImgToolCommand kTiff("tiff", "FILE", ListPages);
const ImgToolCommand kTiffPage("tiffpage", "FILE N OUT.pam", WritePage);

}  // namespace
}  // namespace imgtool
