// Image-file commands through the codecs:
//   decode IMAGE [INDEX] OUT.pam   reads image INDEX (1) of a file, codec by contents; prints
//                                  the format, size, colour type, bits and resolution and
//                                  writes the rows as PAM (palettes expanded to RGB, depths
//                                  below 8 one sample a byte)
//   encode IN.pam OUT.ext [--compression N] [--quality Q]
//                                  writes a PAM (or PGM, PPM) file with the codec the name
//                                  chooses
//   import IMAGE OUT.pdf           imports the first image of a file into a one-page PDF
//   export FILE NUM OUT.ext        writes the image XObject NUM of a PDF as an image file
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "images/codecs/codec.h"
#include "images/object/image.h"
#include "pdf/document/btree.h"
#include "pdf/document/document.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"
#include "../common/toollog.h"

namespace imgtool {
namespace {

using Stream = BSE::IBasicStream<unsigned char>;

using SLog = tooltable::SLog;

// For the printed line only. A type without a case here prints as "other" and does not stop the
// decoding.
const char* ColorTypeName(int t) {
    switch (t) {
    case PDF::eCodecGray: return "gray";
    case PDF::eCodecGrayAlpha: return "gray-alpha";
    case PDF::eCodecRGB: return "rgb";
    case PDF::eCodecRGBAlpha: return "rgb-alpha";
    case PDF::eCodecCMYK: return "cmyk";
    case PDF::eCodecPalette: return "palette";
    case PDF::eCodecLab: return "lab";
    case PDF::eCodecCMYKAlpha: return "cmyk-alpha";
    default: return "other";
    }
}

// Picks the codec, selects the image, prints its properties, then converts row by row: read,
// unpack to whole bytes, expand the palette, write. The properties are printed before the output
// is opened, so they appear even when the samples cannot be written.
int Decode(int argc, char** argv) {
    if (argc != 2 && argc != 3)
        return 2;
    // Images count from 1. OUT is always the last argument, and the index stands between the two
    // names when given.
    const int iIndex = argc == 3 ? std::atoi(argv[1]) : 1;
    const char* szOut = argv[argc - 1];
    SLog log;
    BSE::CObjectPtr<Stream> pFile(new BSE::CFileStream(argv[0], BSE::CFileStream::eRead, &log.m_handler));
    if (!pFile->IsValid())
        return 1;
    BSE::CObjectPtr<BSE::CBufferedInputStream> pInput(new BSE::CBufferedInputStream(pFile.Get()));
    // Declared after the input stream it reads from, so it is destroyed first.
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CreateCodecForStream(&log.m_handler, pInput.Get()));
    if (!pCodec) {
        std::fprintf(stderr, "imgtool: no codec reads %s\n", argv[0]);
        return 1;
    }
    // ReadImage selects the image that the size, colour and row calls below refer to, so it has to
    // come before them.
    if (!pCodec->Open(pInput.Get()) || !pCodec->ReadImage(iIndex)) {
        std::fprintf(stderr, "imgtool: cannot read image %d of %s\n", iIndex, argv[0]);
        return 1;
    }
    const int w = pCodec->GetWidth(), h = pCodec->GetHeight(), bits = pCodec->GetBitsPerComponent();
    const int type = pCodec->GetColorType();
    const int n = pCodec->GetComponents();
    std::printf("format=%s images=%d width=%d height=%d colortype=%s components=%d bits=%d resolution=%g,%g\n",
                pCodec->GetFormatName(), pCodec->GetImageCount(), w, h, ColorTypeName(type), n, bits,
                pCodec->GetResolutionX(), pCodec->GetResolutionY());
    // The unpacking below relies on these depths: samples under 8 bits never cross a byte
    // boundary, and larger ones fill whole bytes.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return 1;
    // Palette images are written as their colours, three components of 8 bits, whatever the width
    // of the index. Other images keep their depth: 4 bits give a maxval of 15, 16 bits give 65535.
    const bool bPalette = type == PDF::eCodecPalette;
    const int depth = bPalette ? 3 : n;
    const int maxval = bPalette ? 255 : (1 << bits) - 1;
    const char* szTuple = bPalette || type == PDF::eCodecRGB ? "RGB"
                          : type == PDF::eCodecRGBAlpha        ? "RGB_ALPHA"
                          : type == PDF::eCodecGrayAlpha       ? "GRAYSCALE_ALPHA"
                          : type == PDF::eCodecCMYK            ? "CMYK"
                                                               : "GRAYSCALE";
    FILE* f = std::fopen(szOut, "wb");
    if (f == nullptr)
        return 1;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n", w, h, depth, maxval, szTuple);
    // Sized by the codec, which may need more than the samples take; the conversion below picks
    // out just width * components samples.
    std::vector<unsigned char> row(pCodec->GetRowBytes());
    std::vector<unsigned char> out;
    int nFailed = 0;
    for (int y = 0; y < h; ++y) {
        // An unreadable row is replaced by zeros, so the file still holds the number of rows its
        // header promises. The failure is counted and turns the exit code to 1 at the end.
        if (!pCodec->ReadRow(y, row.data())) {
            std::fill(row.begin(), row.end(), 0);
            ++nFailed;
        }
        out.clear();
        if (bits >= 8) {
            out.assign(row.begin(), row.begin() + static_cast<long>(static_cast<size_t>(w) * n * (bits / 8)));
        } else {
            // Samples are unpacked from the high bits down. With 2 bits, the byte 1B hex (00 01 10
            // 11) gives 0, 1, 2, 3: for the second sample bit is 2, the shift is 8 - 2 - 2 = 4 and
            // the mask is 3.
            for (size_t i = 0, bit = 0; i < static_cast<size_t>(w) * n; ++i, bit += static_cast<size_t>(bits))
                out.push_back(static_cast<unsigned char>((row[bit >> 3] >> (8 - bits - static_cast<int>(bit & 7))) & ((1 << bits) - 1)));
        }
        if (bPalette) {
            std::vector<unsigned char> rgb;
            const unsigned char* pal = pCodec->GetPalette();
            const int nPal = pCodec->GetPaletteSize();
            for (unsigned char i : out) {
                // An index past the end of the palette takes the last entry; with 10 entries,
                // index 12 reads entry 9. Entries are three bytes each.
                const int e = std::min<int>(i, nPal - 1);
                rgb.insert(rgb.end(), pal + e * 3, pal + e * 3 + 3);
            }
            out.swap(rgb);
        }
        std::fwrite(out.data(), 1, out.size(), f);
    }
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    const bool bClosed = std::fclose(f) == 0;
    if (nFailed > 0)
        std::fprintf(stderr, "imgtool: %d rows could not be read\n", nFailed);
    pCodec->Close();
    return bClosed && nFailed == 0 ? 0 : 1;
}

// A PAM, PGM or PPM file.
struct SPam {
    // Taken from the file header. Read checks them before sizing data, so after it returns true
    // they are positive and data holds exactly h rows.
    int w = 0, h = 0, depth = 0, maxval = 0;
    // The TUPLTYPE of a PAM file; it stays empty for PGM and PPM, whose headers have no such
    // field.
    std::string tuple;
    std::vector<unsigned char> data;
    // Parses either header form, checks the numbers and then reads the samples in one go. It is
    // meant for a fresh object, since fields the header does not mention keep their values.
    bool Read(const char* szPath) {
        FILE* f = std::fopen(szPath, "rb");
        if (f == nullptr)
            return false;
        // The third byte stays zero and ends the string for strcmp.
        char magic[3] = {};
        bool bOK = std::fread(magic, 1, 2, f) == 2;
        if (bOK && std::strcmp(magic, "P7") == 0) {
            char key[64];
            // The header is read word by word, so its fields may come in any order. The width of
            // 63 leaves room for the terminator in key.
            while (std::fscanf(f, "%63s", key) == 1 && std::strcmp(key, "ENDHDR") != 0) {
                if (std::strcmp(key, "WIDTH") == 0) bOK &= std::fscanf(f, "%d", &w) == 1;
                else if (std::strcmp(key, "HEIGHT") == 0) bOK &= std::fscanf(f, "%d", &h) == 1;
                else if (std::strcmp(key, "DEPTH") == 0) bOK &= std::fscanf(f, "%d", &depth) == 1;
                else if (std::strcmp(key, "MAXVAL") == 0) bOK &= std::fscanf(f, "%d", &maxval) == 1;
                else if (std::strcmp(key, "TUPLTYPE") == 0 && std::fscanf(f, "%63s", key) == 1) tuple = key;
            }
        } else if (bOK && (std::strcmp(magic, "P5") == 0 || std::strcmp(magic, "P6") == 0)) {
            depth = magic[1] == '5' ? 1 : 3;
            bOK = std::fscanf(f, "%d %d %d", &w, &h, &maxval) == 3;
        } else {
            bOK = false;
        }
        // fscanf stops in front of the white space that ends the header. Exactly one byte is
        // skipped, because the next may already be a sample that happens to look like white space.
        std::fgetc(f);
        // Five components are CMYK with alpha, and 65535 is the largest value two bytes hold. The
        // count is worked out in 64 bits because width times height can exceed an int, as with
        // 100000 * 50000.
        bOK = bOK && w > 0 && h > 0 && depth > 0 && depth <= 5 && maxval > 0 && maxval <= 65535 &&
              int64_t(w) * h * depth <= (int64_t(1) << 30);
        if (bOK) {
            // Samples take two bytes once maxval is above 255. A file with fewer bytes than the
            // header calls for is refused.
            data.resize(static_cast<size_t>(w) * h * depth * (maxval > 255 ? 2 : 1));
            bOK = std::fread(data.data(), 1, data.size(), f) == data.size();
        }
        std::fclose(f);
        return bOK;
    }
};

// Reads the whole input into memory before it creates the output, so an unreadable input leaves
// OUT alone. Errors after that return without Commit.
int Encode(int argc, char** argv) {
    if (argc < 2)
        return 2;
    int iCompression = PDF::kCodecCompressionAutomatic, iQuality = 75;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compression") == 0 && i + 1 < argc)
            iCompression = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc)
            iQuality = std::atoi(argv[++i]);
        else
            return 2;
    }
    SPam pam;
    if (!pam.Read(argv[0])) {
        std::fprintf(stderr, "imgtool: cannot read %s\n", argv[0]);
        return 1;
    }
    // A maxval of 1 gives one bit a sample, 255 gives 8 and 65535 gives 16.
    const int bits = pam.maxval == 1 ? 1 : pam.maxval > 255 ? 16 : 8;
    int type = PDF::eCodecGray;
    switch (pam.depth) {
    case 1: type = PDF::eCodecGray; break;
    case 2: type = PDF::eCodecGrayAlpha; break;
    case 3: type = PDF::eCodecRGB; break;
    // Four components may be CMYK or RGB with alpha, and the tuple type is the one thing that
    // tells them apart. The default case is depth 5, as Read lets nothing larger through.
    case 4: type = pam.tuple == "CMYK" ? PDF::eCodecCMYK : PDF::eCodecRGBAlpha; break;
    default: type = PDF::eCodecCMYKAlpha; break;
    }
    SLog log;
    // Declared before the codec, which writes to it, so that it outlives the codec.
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(argv[1], &log.m_handler));
    std::unique_ptr<PDF::CCodec> pCodec(PDF::CreateCodecForFileName(&log.m_handler, argv[1]));
    if (!pCodec || !pOutput->IsValid() || !pCodec->Create(pOutput.Get())) {
        std::fprintf(stderr, "imgtool: no codec writes %s\n", argv[1]);
        return 1;
    }
    // The image is described in full before BeginImage, which can refuse the combination. The row
    // size is asked for only afterwards.
    pCodec->SetWidth(pam.w);
    pCodec->SetHeight(pam.h);
    pCodec->SetBitsPerComponent(bits);
    pCodec->SetComponents(pam.depth);
    pCodec->SetColorType(type);
    pCodec->SetCompression(iCompression);
    pCodec->SetQuality(iQuality);
    pCodec->SetResolutionX(72);
    pCodec->SetResolutionY(72);
    if (!pCodec->BeginImage()) {
        std::fprintf(stderr, "imgtool: the codec refuses the image\n");
        return 1;
    }
    // Bytes in one row of the input: 10 pixels of RGB take 30, or 60 with 16-bit samples. With one
    // bit a sample the input still spends a byte on each, so this is the sample count as well.
    const size_t nIn = static_cast<size_t>(pam.w) * pam.depth * (bits == 16 ? 2 : 1);
    std::vector<unsigned char> row(pCodec->GetRowBytes());
    bool bOK = true;
    for (int y = 0; y < pam.h && bOK; ++y) {
        const unsigned char* p = pam.data.data() + static_cast<size_t>(y) * nIn;
        if (bits == 1) {
            // The packing below only sets bits, so what the previous row left must be cleared.
            std::fill(row.begin(), row.end(), 0);
            for (size_t i = 0; i < nIn; ++i)
                if (p[i] != 0)
                    row[i >> 3] |= static_cast<unsigned char>(0x80u >> (i & 7));
            bOK = pCodec->WriteRow(y, row.data());
        } else {
            bOK = pCodec->WriteRow(y, p);
        }
    }
    // The calls stand on the left of && so that the image is ended and the codec closed even after
    // a row failed, while the earlier failure is kept in bOK.
    bOK = pCodec->EndImage() && bOK;
    bOK = pCodec->Close() && bOK;
    return bOK && pOutput->Commit() ? 0 : 1;
}

PDF::CObjectPtr Num(double d) { return PDF::CObjectPtr(new PDF::CRealObject(d)); }

// Builds the document bottom up: the image object, the content that draws it, then the page that
// refers to both. The output is committed only if the page was added and the document closed
// without error.
int Import(int argc, char** argv) {
    if (argc != 2)
        return 2;
    SLog log;
    BSE::CObjectPtr<Stream> pFile(new BSE::CFileStream(argv[0], BSE::CFileStream::eRead, &log.m_handler));
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(argv[1], &log.m_handler));
    if (!pFile->IsValid() || !pOutput->IsValid())
        return 1;
    bool bOK = false;
    {
        PDF::CDocument document(&log.m_handler);
        if (!document.Create(pOutput, PDF::CString(""), PDF::CString(""), -2, 0, nullptr, nullptr, PDF::CString(),
                             false, false))
            return 1;
        PDF::CObjectPtr pImage = document.GetFile()->CreateIndirectObject(0, 0, 3);
        // The image wraps the new object, and the import fills it. The page resources below
        // therefore refer to pImage itself.
        PDF::CImage image(pImage);
        if (pImage.IsNull() || !image.ImportFromStream(pFile.Get())) {
            std::fprintf(stderr, "imgtool: cannot import %s\n", argv[0]);
            document.Close();
            return 1;
        }
        image.SetDefaultCompression();
        // The page shows the image at its resolution.
        const double dx = image.GetResolutionX() > 0 ? image.GetResolutionX() : 72;
        const double dy = image.GetResolutionY() > 0 ? image.GetResolutionY() : 72;
        // Pixels to points: 600 pixels at 300 dpi make 144 points. Without a resolution, 72 is
        // assumed and a pixel is one point.
        const double W = image.GetWidth() * 72.0 / dx, H = image.GetHeight() * 72.0 / dy;
        char content[256];
        // An image XObject is drawn into the unit square, so the matrix needs just the page size
        // as its scale. Im0 must match the key in the XObject resources.
        std::snprintf(content, sizeof content, "q %.4f 0 0 %.4f 0 0 cm /Im0 Do Q\n", W, H);
        PDF::CObjectPtr pContent = document.GetFile()->CreateIndirectObject(0, 0, 3);
        BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(content, std::strlen(content)));
        pContent->Encode(pData.Get(), "FlateDecode", nullptr);
        PDF::CObjectPtr pPage = document.GetPageTree()->CreatePageObject();
        PDF::CObjectPtr pBox(new PDF::CArrayObject());
        pBox->Add(Num(0));
        pBox->Add(Num(0));
        pBox->Add(Num(W));
        pBox->Add(Num(H));
        // The same W and H as in the content matrix, so the image covers the page exactly.
        pPage->AddEntry("MediaBox", pBox);
        PDF::CObjectPtr pXObjects(new PDF::CDictionaryObject());
        pXObjects->AddEntry("Im0", pImage);
        PDF::CObjectPtr pResources(new PDF::CDictionaryObject());
        pResources->AddEntry("XObject", pXObjects);
        pPage->AddEntry("Resources", pResources);
        pPage->AddEntry("Contents", pContent);
        bOK = document.AppendPage(PDF::CPage(pPage));
        // Close comes first in the expression so that it runs even if the page could not be added.
        bOK = document.Close() && bOK;
    }
    // The document has gone out of scope by now, so nothing of it still uses the output when it is
    // committed.
    return bOK && pOutput->Commit() ? 0 : 1;
}

// The output is opened only after the object was found to be a stream, so a wrong number leaves
// OUT untouched.
int Export(int argc, char** argv) {
    if (argc != 3)
        return 2;
    SLog log;
    BSE::CObjectPtr<Stream> pInput(new BSE::CFileStream(argv[0], BSE::CFileStream::eRead, &log.m_handler));
    PDF::CDocument document(&log.m_handler);
    if (!pInput->IsValid() || !document.Open(pInput, PDF::CTextString(PDF::CString("")), false)) {
        std::fprintf(stderr, "imgtool: cannot open %s\n", argv[0]);
        return 1;
    }
    PDF::CObjectPtr pObject = document.GetFile()->GetObject(std::atoi(argv[1]), 0);
    // This checks for a stream, not for an image; whether it can be exported is left to the result
    // of ExportToStream.
    if (pObject.IsNull() || !pObject->IsStream()) {
        std::fprintf(stderr, "imgtool: object %s is no stream\n", argv[1]);
        return 1;
    }
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(argv[2], &log.m_handler));
    PDF::CImage image(pObject);
    const bool bOK = pOutput->IsValid() && image.ExportToStream(pOutput.Get(), argv[2], PDF::kCodecCompressionAutomatic);
    if (!bOK) {
        std::fprintf(stderr, "imgtool: cannot export object %s\n", argv[1]);
        return 1;
    }
    return pOutput->Commit() ? 0 : 1;
}

// Constructing these static objects enters the commands in the table, so a new command needs just
// its function and one such line.
const ImgToolCommand g_decode("decode", "IMAGE [INDEX] OUT.pam", Decode);
const ImgToolCommand g_encode("encode", "IN.pam OUT.ext [--compression N] [--quality Q]", Encode);
const ImgToolCommand g_import("import", "IMAGE OUT.pdf", Import);
const ImgToolCommand g_export("export", "FILE NUM OUT.ext", Export);

} // namespace
} // namespace imgtool
