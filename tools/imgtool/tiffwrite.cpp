// tiffwrite IN.pam... OUT.tif [--compression N] [--quality Q]
//   writes one TIFF page per input (PAM, PGM or PPM; MAXVAL 1 gives a bilevel page) with the
//   TIFF Compression N (1 by default) and JPEG or Deflate quality Q (80 by default); pages
//   carry PageNumber i of n and 300 pixels per inch.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"

namespace imgtool {
namespace {

// Builds a TIFF file from Netpbm images, one page for each input. Each image is read whole into
// memory, its samples are rearranged into the layout TIFF expects, and the page is written before
// the next input is read. The output is committed only after all pages were written and flushed,
// so an unreadable input or a failed page leaves it uncommitted.
struct SPamImage {
    int w = 0, h = 0, depth = 0, maxval = 0;
    std::string tuple;
    std::vector<unsigned char> data;
};

bool ReadPamImage(const char* szPath, SPamImage& pam) {
    FILE* f = std::fopen(szPath, "rb");
    if (f == nullptr)
        return false;
    // The first two bytes choose the header form: P7 has named fields up to ENDHDR, while P5 and
    // P6 have three bare numbers and a depth implied by the type.
    char magic[3] = {};
    bool ok = std::fread(magic, 1, 2, f) == 2;
    if (ok && magic[0] == 'P' && magic[1] == '7') {
        char key[64];
        // Reads word by word, with the width limit keeping each word inside the buffer. Unknown
        // words are passed over. A field that never appears stays 0 and is refused by the range
        // check below.
        while (std::fscanf(f, "%63s", key) == 1 && std::strcmp(key, "ENDHDR") != 0) {
            int* target = std::strcmp(key, "WIDTH") == 0    ? &pam.w
                          : std::strcmp(key, "HEIGHT") == 0 ? &pam.h
                          : std::strcmp(key, "DEPTH") == 0  ? &pam.depth
                          : std::strcmp(key, "MAXVAL") == 0 ? &pam.maxval
                                                            : nullptr;
            if (target != nullptr)
                ok = std::fscanf(f, "%d", target) == 1 && ok;
            else if (std::strcmp(key, "TUPLTYPE") == 0 && std::fscanf(f, "%63s", key) == 1)
                pam.tuple = key;
        }
    } else if (ok && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6')) {
        pam.depth = magic[1] == '5' ? 1 : 3;
        ok = std::fscanf(f, "%d %d %d", &pam.w, &pam.h, &pam.maxval) == 3;
    } else {
        ok = false;
    }
    // Exactly one whitespace byte separates the header from the samples. Left unread, it would
    // shift all of them by one byte.
    std::fgetc(f);
    // The depth limit of 5 matches the cases SetUpPage can describe. The size limit counts
    // samples, not bytes, so 16-bit data may take up to twice 2^30 bytes.
    ok = ok && pam.w > 0 && pam.h > 0 && pam.depth > 0 && pam.depth <= 5 && pam.maxval > 0 &&
         pam.maxval <= 65535 && std::int64_t(pam.w) * pam.h * pam.depth <= (std::int64_t(1) << 30);
    if (ok) {
        pam.data.resize(static_cast<std::size_t>(pam.w) * pam.h * pam.depth * (pam.maxval > 255 ? 2 : 1));
        // A file that ends early is refused; extra bytes after the samples are ignored.
        ok = std::fread(pam.data.data(), 1, pam.data.size(), f) == pam.data.size();
    }
    std::fclose(f);
    return ok;
}

// The page's samples as TIFF stores them: 1-bit rows packed (WhiteIsZero for the fax
// compressions, else BlackIsZero), 16-bit samples little-endian.
bool SetUpPage(TIFF::CPage* page, SPamImage& pam, int compression) {
    // Both conditions are needed: only a single channel with maximum 1 is packed to one bit a
    // pixel.
    const bool bilevel = pam.maxval == 1 && pam.depth == 1;
    const int bits = bilevel ? 1 : pam.maxval > 255 ? 16 : 8;
    std::vector<unsigned char> samples;
    int photometric = TIFF::ePhotometricBlackIsZero;
    int extra = 0;
    if (bilevel) {
        // TIFF compressions 2 to 4 are the CCITT fax codings.
        const bool fax = compression >= 2 && compression <= 4;
        photometric = fax ? TIFF::ePhotometricWhiteIsZero : TIFF::ePhotometricBlackIsZero;
        // Rows start on a byte boundary, so the width is rounded up: 10 pixels take 17 / 8 = 2
        // bytes.
        const std::size_t rowBytes = (static_cast<std::size_t>(pam.w) + 7) / 8;
        samples.assign(rowBytes * static_cast<std::size_t>(pam.h), 0);
        for (int y = 0; y < pam.h; ++y)
            for (int x = 0; x < pam.w; ++x) {
                const bool white = pam.data[static_cast<std::size_t>(y) * pam.w + x] != 0;
                // Sets the bit for white pixels normally and for black ones under a fax coding.
                // Bits fill from the high end: pixel 10 is in byte 1 under mask 0x80 >> 2 = 0x20.
                if (white != fax)
                    samples[static_cast<std::size_t>(y) * rowBytes + x / 8] |= static_cast<unsigned char>(0x80u >> (x & 7));
            }
    } else {
        samples = pam.data;
        // Netpbm stores the high byte first, so each pair is swapped: 0x12 0x34 becomes 0x34 0x12.
        if (bits == 16)
            for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
                std::swap(samples[i], samples[i + 1]);
        // Tests only the start of the tuple type, so "CMYK_ALPHA" counts as well. It matters at
        // depth 4, which is either CMYK or RGB with one extra channel.
        const bool cmyk = pam.tuple.rfind("CMYK", 0) == 0 || pam.depth == 5;
        switch (pam.depth) {
        case 1: photometric = TIFF::ePhotometricBlackIsZero; break;
        case 2: photometric = TIFF::ePhotometricBlackIsZero; extra = 1; break;
        case 3: photometric = TIFF::ePhotometricRGB; break;
        case 4: photometric = cmyk ? TIFF::ePhotometricSeparated : TIFF::ePhotometricRGB; extra = cmyk ? 0 : 1; break;
        default: photometric = TIFF::ePhotometricSeparated; extra = 1; break;
        }
    }
    page->SetSize(pam.w, pam.h);
    page->SetSamples(pam.depth, bits);
    page->SetPhotometric(photometric);
    page->SetCompression(compression);
    // In TIFF the value 2 marks unassociated alpha, whose colour values are not premultiplied.
    // With extra at 0 the count says that there is none.
    const std::int32_t unassociated = 2;
    page->SetExtraSamples(&unassociated, extra);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> data(new BSE::CMemoryStream(samples.data(), samples.size()));
    page->SetDataStream(data, true);
    return true;
}

// Options may stand anywhere among the file names, and the last name is the output. An option that
// comes last without its value is taken as a file name.
int TiffWrite(int argc, char** argv) {
    std::vector<const char*> inputs;
    int compression = TIFF::eCompressionNone, quality = 80, rowsPerStrip = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compression") == 0 && i + 1 < argc)
            compression = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc)
            quality = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rows-per-strip") == 0 && i + 1 < argc)
            rowsPerStrip = std::atoi(argv[++i]);
        else
            inputs.push_back(argv[i]);
    }
    // At least one input and the output are required.
    if (inputs.size() < 2)
        return 2;
    const char* szOut = inputs.back();
    inputs.pop_back();
    BSE::CObjectPtr<BSE::CFileStream> log(new BSE::CFileStream(nullptr, BSE::CFileStream::eWriteStdErr));
    BSE::CStreamErrorHandler handler(log, 1);
    BSE::CObjectPtr<BSE::COutputFileStream> output(new BSE::COutputFileStream(szOut, &handler));
    if (!output->IsValid())
        return 1;
    bool ok = true;
    {
        BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(output, &handler, true));
        for (std::size_t n = 0; n < inputs.size() && ok; ++n) {
            SPamImage pam;
            if (!ReadPamImage(inputs[n], pam)) {
                std::fprintf(stderr, "imgtool: cannot read %s\n", inputs[n]);
                return 1;
            }
            // The page's properties are all set before Write, which puts it into the file.
            BSE::CObjectPtr<TIFF::CPage> page(document->CreatePage());
            SetUpPage(page, pam, compression);
            page->m_nJPEGQuality = quality;
            page->SetRowsPerStrip(rowsPerStrip);
            page->SetResolution(300, 300);
            // The page index counts from 0, so three inputs give 0, 1 and 2 of 3; the error
            // message below counts from 1.
            page->SetPageNumber(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(inputs.size()));
            if (!page->Write()) {
                std::fprintf(stderr, "imgtool: cannot write page %zu\n", n + 1);
                ok = false;
            }
        }
        // Evaluated left to right, so nothing is flushed after a failed page, and the stream's
        // state is checked once the flush has succeeded.
        ok = ok && document->GetOutputStream()->Flush() && document->GetOutputStream()->IsValid();
    }
    return ok && output->Commit() ? 0 : 1;
}

const ImgToolCommand kTiffWrite("tiffwrite", "IN.pam... OUT.tif [--compression N] [--quality Q] [--rows-per-strip R]",
                                TiffWrite);

}  // namespace
}  // namespace imgtool
