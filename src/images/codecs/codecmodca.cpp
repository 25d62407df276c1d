/*
 * Turns bilevel image data into TIFF pages in two stages. ConvertMODCA walks the structured
 * fields, gathers the contents of the picture data fields in a memory stream and hands that to
 * ConvertIOCA, so an image split over several records is parsed as one run of bytes; a bare
 * segment goes to ConvertIOCA directly. ConvertIOCA loops over code and length fields and keeps
 * the current page, its collected data and a bit reversal flag: a begin field sets up all three,
 * and the end field writes the page. Damaged input ends the loops but leaves the finished pages.
 */
#include "images/codecs/codecmodca.h"

#include <cstdio>
#include <vector>

#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "images/tiff/samplefilters.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"

namespace PDF {

namespace {

using Stream = BSE::IBasicStream<unsigned char>;

constexpr std::size_t kBlockSize = 8192;

// IOCA field codes.
constexpr int kBeginImageContent = 0x91;
constexpr int kEndImageContent = 0x93;
constexpr int kImageSize = 0x94;
constexpr int kImageEncoding = 0x95;
constexpr int kIDESize = 0x96;
constexpr int kImageData = 0xFE92;

// The structured field that carries IOCA data: Image Picture Data.
constexpr int kClassCode = 0xD3;
// Type and category bytes joined as ConvertMODCA compares them: the introducer D3 EE 7B matches.
constexpr int kImagePictureData = 0xEE7B;

// Parameter byte i of a field, 0 beyond its length.
int At(const std::vector<unsigned char>& p, std::size_t i) {
    // A field shorter than expected thus reads as zeros instead of running past the vector, so the
    // callers need no length checks of their own.
    return i < p.size() ? p[i] : 0;
}
int At16(const std::vector<unsigned char>& p, std::size_t i) {
    return At(p, i) << 8 | At(p, i + 1);
}

// Reads n bytes (n < 65536) into the vector; false when the input ends first (the vector
// then holds the bytes there were).
bool ReadBytes(BSE::CBufferedInputStream* in, std::size_t n, std::vector<unsigned char>& bytes) {
    bytes.resize(n);
    // An empty vector may have a null data pointer, so a length of 0 is answered without touching
    // the stream.
    const std::size_t got = n == 0 ? 0 : in->ReadAll(bytes.data(), n);
    bytes.resize(got);
    return got == n;
}

} // namespace

bool ConvertIOCA(Stream* pInput, Stream* pOutput, BSE::IErrorContext* pErrorContext) {
    if (BSE::IsNull(pInput) || BSE::IsNull(pOutput) || !pInput->Reset())
        return false;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pInput, true, kBlockSize));
    BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(pOutput, pErrorContext, true));
    BSE::CObjectPtr<TIFF::CPage> page;
    BSE::CObjectPtr<BSE::CMemoryStream> data;
    bool reverseBits = false;
    int pages = 0;
    std::vector<unsigned char> p;
    for (;;) {
        int code = in->ReadByte();
        if (code < 0)
            break;
        int length = -1;
        // Codes that begin with 0xFE take two bytes and have a two-byte length; the others have
        // one byte of each. FE 92 01 00 is thus image data of 256 bytes, and 94 09 an image size
        // field of 9. If the input ends after 0xFE, the length stays -1 and the loop stops below.
        if (code == 0xFE) {
            const int second = in->ReadByte();
            if (second >= 0) {
                code = 0xFE00 + second;
                length = in->ReadUInt16();
            }
        } else {
            length = in->ReadByte();
        }
        if (length < 0 || !ReadBytes(in, static_cast<std::size_t>(length), p)) {
            // A field cut by the end of the data: the pages finished stay.
            std::fprintf(stderr, " * Invalid sdf field length %d\n", -1);
            break;
        }
        if (code == kBeginImageContent) {
            // A begin without an end before it replaces the unfinished page, which is then never
            // written. The page and its data stream are set together here, so a non-null page
            // implies a non-null stream in the cases below.
            page = document->CreatePage();
            data = new BSE::CMemoryStream(std::size_t(0), kBlockSize);
            reverseBits = false;
            ++pages;
            continue;
        }
        // No page is open before the first begin field, between images, and after an unsupported
        // parameter dropped the page. In the last case the rest of that image, its data and its
        // end field included, is passed over until the next begin.
        if (!page)
            continue;
        switch (code) {
        case kImageSize: {
            const int unit = At(p, 0);
            // The resolutions are stored as whole numbers and scaled by the unit: 2400 in unit 0
            // becomes 240, and 1000 in unit 1 becomes 254 (factor 0.254). With other units the
            // numbers are taken as they are.
            const double factor = unit == 0 ? 0.1 : unit == 1 ? 1 / 3.937007874015748 : 1.0;
            page->SetSize(At16(p, 5), At16(p, 7));
            page->SetResolution(At16(p, 1) * factor, At16(p, 3) * factor);
            break;
        }
        case kImageEncoding: {
            const int compression = At(p, 0), recording = At(p, 1);
            const int bitOrder = p.size() < 3 ? 0 : p[2];
            page->SetSamples(1, 1);
            page->SetPhotometric(TIFF::ePhotometricWhiteIsZero);
            // This holds for the compressed case, where the fill order tag tells the TIFF reader
            // about the bit order. The uncompressed case below sets it back to 1.
            page->SetFillOrder(bitOrder != 0 ? 2 : 1);
            if (compression == 0x03) {
                page->SetCompression(TIFF::eCompressionNone);
                // Uncompressed samples carry no fill order in the file: their bits are
                // turned around here instead.
                page->SetFillOrder(1);
                reverseBits = bitOrder != 0;
            } else if (compression == 0x82) {
                page->SetCompression(TIFF::eCompressionCCITTT6);
                reverseBits = false;
            } else {
                std::fprintf(stderr, " * Compression type %d not suppported - Page %d skipped.\n",
                             compression, pages);
                page = nullptr;
                // Leaves the switch, so that a page already dropped gets no second message from
                // the recording order check.
                break;
            }
            if (recording != 1) {
                std::fprintf(stderr, " * Recording order %d not supported - Page %d skipped.\n", recording,
                             pages);
                page = nullptr;
            }
            break;
        }
        case kIDESize:
            // Bits per sample: the page is set up with one sample of one bit, so other depths
            // cannot be stored. A missing parameter reads as 0 and drops the page as well.
            if (At(p, 0) != 1) {
                std::fprintf(stderr, " * IDE Size Parameter must be 1 - Page skipped.\n");
                page = nullptr;
            }
            break;
        case kImageData:
            // One image may come in many data fields; they are joined here in file order.
            if (!p.empty())
                data->Write(p.data(), p.size());
            break;
        case kEndImageContent: {
            // The stream is held by a pointer of its own, so the reversing filter can be put
            // around it without changing what was collected. The page must be written before it
            // and the data are let go.
            BSE::CObjectPtr<Stream> stored(data.Get());
            if (reverseBits)
                stored = new TIFF::CSwapBitsFilter(stored);
            page->SetDataStream(stored, false);
            page->Write();
            page = nullptr;
            data = nullptr;
            break;
        }
        default:
            break;
        }
    }
    // A page still open here had no end field. It is released unwritten, before the output of the
    // finished pages is flushed.
    page = nullptr;
    if (BSE::CBufferedOutputStream* out = document->GetOutputStream())
        out->Flush();
    return pages > 0;
}

bool ConvertMODCA(Stream* pInput, Stream* pOutput, BSE::IErrorContext* pErrorContext) {
    if (BSE::IsNull(pInput) || BSE::IsNull(pOutput) || !pInput->Reset())
        return false;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pInput, true, kBlockSize));
    int byte = in->ReadByte();
    // ConvertIOCA rewinds the input itself, so the byte already read here is not lost to it.
    if (byte == 0x70)
        return ConvertIOCA(pInput, pOutput, pErrorContext);
    if (byte != 0x5A && byte != 0x00)
        return false;
    BSE::CObjectPtr<BSE::CMemoryStream> ioca(new BSE::CMemoryStream(std::size_t(0), kBlockSize));
    std::vector<unsigned char> fieldData;
    for (;;) {
        // The two bytes before the class code are the length.
        int first = byte == 0x5A ? in->ReadByte() : byte;
        int second = in->ReadByte();
        int classCode = in->ReadByte();
        // Finds the next introducer after stray bytes: the window of three bytes moves on by one
        // until its last byte is the class code, and the two before it are then taken as the
        // length. For 00 00 10 D3 it moves once and gives the length 0x0010.
        while (classCode >= 0 && classCode != kClassCode) {
            first = second;
            second = classCode;
            classCode = in->ReadByte();
        }
        if (first < 0 || second < 0 || classCode < 0) {
            std::fprintf(stderr, " * Classcode 0xd3 not found\n");
            break;
        }
        const int type = in->ReadByte();
        const int category = in->ReadByte();
        const int flags = in->ReadByte();
        const int r1 = in->ReadByte();
        const int r2 = in->ReadByte();
        // The length counts the whole introducer: two length bytes, class, type, category, flags
        // and two more bytes. A stored 16 therefore leaves 8 bytes of data, and a stored value
        // below 8 is refused.
        const int length = (first << 8 | second) - 8;
        if (type < 0 || category < 0 || flags < 0 || r1 < 0 || r2 < 0 || length < 0) {
            std::fprintf(stderr, " * Invalid structured field introducer\n");
            break;
        }
        // Data cut by the end of the input are kept as far as they go: the image conversion
        // then reports the field they end in.
        const bool whole = ReadBytes(in, static_cast<std::size_t>(length), fieldData);
        if ((type << 8 | category) == kImagePictureData && !fieldData.empty())
            ioca->Write(fieldData.data(), fieldData.size());
        if (!whole)
            break;
        if ((flags & 0x01) != 0) {
            const int extension = in->ReadByte();
            if (extension < 2) {
                std::fprintf(stderr, " * Ext length < 0\n");
                break;
            }
            in->Skip(extension - 1);
        }
        byte = in->ReadByte();
        if (byte < 0)
            break;
    }
    // What was collected up to the end or the damage.
    return ConvertIOCA(ioca, pOutput, pErrorContext);
}

} // namespace PDF
