// The PNG codec.
//
// Every libpng call runs inside one of the small functions below that install libpng's jump
// buffer first and hold no object with a destructor; an error of libpng returns there with
// false. The callbacks hold no such object either when libpng may leave them by a jump.
#include "images/codecs/codecpng.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/trace.h"
#include "base/limits.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PNG Codec";
// Bytes libpng may allocate for one ancillary chunk (also decompressed text and profiles).
constexpr png_alloc_size_t kChunkLimit = 8u << 20;
constexpr png_uint_32 kChunkCacheLimit = 1000;
// The known ancillary chunks the codec has no use for (five bytes a name, with its zero).
constexpr png_byte kSkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0sBIT\0"
                                      "sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";

// Shared by all PNG codecs of the process. DoBeginImage reads it, so a change affects the images
// begun afterwards.
std::string& DescriptionText() {
    static std::string text = "https://www.corvane.com/vellumar";
    return text;
}

void Report(png_structp png, uint32_t code, png_const_charp szMessage) {
    // The error pointer is the context that was handed to libpng when the read or write structure
    // was created.
    auto* pContext = static_cast<BSE::IErrorContext*>(png_get_error_ptr(png));
    BSE::ReportError(pContext, new BSE::CError(code, "msg", szMessage != nullptr ? szMessage : ""));
}

void OnError(png_structp png, png_const_charp szMessage) {
    Report(png, kPNGError, szMessage);
    // An error callback must not return to libpng. The jump lands in the wrapper function that
    // last called setjmp, which is why each wrapper sets the jump buffer anew: one set by a
    // function that has returned is no longer valid.
    png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp szMessage) { Report(png, kPNGWarning, szMessage); }

void OnRead(png_structp png, png_bytep pData, size_t n) {
    auto* pStream = static_cast<BSE::CBufferedInputStream*>(png_get_io_ptr(png));
    // libpng takes it for granted that all n bytes are there when this returns. A short read
    // therefore ends in png_error, which does not come back.
    if (pStream->ReadAll(pData, n) != n)
        png_error(png, "Read error: the data end too early");
}

void OnWrite(png_structp png, png_bytep pData, size_t n) {
    auto* pStream = static_cast<BSE::IBasicStream<unsigned char>*>(png_get_io_ptr(png));
    if (!pStream->WriteAll(pData, n))
        png_error(png, "Write error");
}

void OnFlush(png_structp png) {
    auto* pStream = static_cast<BSE::CBufferedOutputStream*>(png_get_io_ptr(png));
    pStream->Flush();
}

// The header as the codec maps it.
struct SHeader {
    png_uint_32 width, height;
    // Depth and colour type as stored in the file; bits, components and codecType below describe
    // the rows after libpng's conversions.
    int bitDepth, colorType, interlace;
    int bits, components, codecType;
    size_t rowBytes;
    double resX, resY;
    // Points into memory that libpng owns and is valid until the structures are destroyed, so
    // DoReadImage copies the entries.
    png_colorp palette;
    int paletteSize;
};

// Reads everything before the image data, chooses the conversions and reports the resulting row
// format. It runs once per read structure, also when DoReadRow starts over, because the
// conversions belong to the structure and are lost with it.
bool ReadHeader(png_structp png, png_infop info, double dDefault, SHeader* h) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int compression = 0, filter = 0;
    png_get_IHDR(png, info, &h->width, &h->height, &h->bitDepth, &h->colorType, &h->interlace, &compression, &filter);
    h->bits = h->bitDepth;
    h->palette = nullptr;
    h->paletteSize = 0;
    bool bMapped = false;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        // Grey with a transparent value becomes grey plus alpha, and depths below 8 bits are
        // widened to 8: a 4-bit image is delivered as two bytes per pixel.
        if (h->colorType == PNG_COLOR_TYPE_GRAY) {
            if (h->bitDepth < 8) {
                png_set_expand_gray_1_2_4_to_8(png);
                h->bits = 8;
            }
            h->codecType = eCodecGrayAlpha;
            h->components = 2;
            bMapped = true;
        } else if (h->colorType == PNG_COLOR_TYPE_RGB || h->colorType == PNG_COLOR_TYPE_PALETTE) {
            if (h->colorType == PNG_COLOR_TYPE_PALETTE)
                png_set_palette_to_rgb(png);
            h->bits = 8;
            h->codecType = eCodecRGBAlpha;
            h->components = 4;
            bMapped = true;
        }
    }
    if (!bMapped) {
        switch (h->colorType) {
        case PNG_COLOR_TYPE_GRAY: h->codecType = eCodecGray; h->components = 1; break;
        case PNG_COLOR_TYPE_RGB: h->codecType = eCodecRGB; h->components = 3; break;
        case PNG_COLOR_TYPE_PALETTE:
            h->codecType = eCodecPalette;
            h->components = 1;
            // Without palette entries the size is 0, and DoReadImage then sets no palette.
            if (!png_get_PLTE(png, info, &h->palette, &h->paletteSize))
                h->paletteSize = 0;
            break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: h->codecType = eCodecGrayAlpha; h->components = 2; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: h->codecType = eCodecRGBAlpha; h->components = 4; break;
        default: return false;
        }
    }
    h->resX = h->resY = dDefault;
    png_uint_32 xppm = 0, yppm = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xppm, &yppm, &unit) && unit == PNG_RESOLUTION_METER) {
        // Turns pixels per metre into pixels per inch: 11811 gives about 300. Values below 12 are
        // replaced by the default, for each axis on its own; 400 per metre, about 10, is such a
        // case. Other units than the metre give no absolute size and leave the default.
        h->resX = xppm * 0.0254;
        h->resY = yppm * 0.0254;
        if (h->resX < 12)
            h->resX = dDefault;
        if (h->resY < 12)
            h->resY = dDefault;
    }
    // Plain grey alone keeps 16 bits; the other 16-bit forms are reduced to 8, so an RGB row of
    // 100 pixels takes 300 bytes instead of 600.
    if (h->codecType != eCodecGray && h->bits > 8) {
        h->bits = 8;
        // Scaled with rounding (not the high byte alone), as image viewers reduce 16 bits.
        png_set_scale_16(png);
    }
    // Image data with a wrong checksum are still used, with a warning, so a damaged file yields
    // what can be decoded. Damaged ancillary chunks are dropped. As png_read_info is already done,
    // this governs the chunks from the image data on.
    png_set_crc_action(png, PNG_CRC_WARN_USE, PNG_CRC_WARN_DISCARD);
    if (h->interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    // Must follow all the conversion settings above: it applies them to the info structure, and
    // the row size asked for next is then that of the converted rows.
    png_read_update_info(png, info);
    h->rowBytes = png_get_rowbytes(png, info);
    return true;
}

// The pointer array belongs to the caller, so a jump out of libpng passes over no destructor. Rows
// decoded before an error remain in the caller's memory.
bool ReadRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    return true;
}

bool ReadOneRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    // libpng delivers rows strictly from top to bottom and cannot go back; DoReadRow keeps count
    // of the position.
    png_read_row(png, row, nullptr);
    return true;
}

// What WriteHeader needs, all of it borrowed: the palette (three bytes an entry, red first) and
// the description must stay valid during the call.
struct SWriteHeader {
    png_uint_32 width, height;
    int bitDepth, colorType;
    png_const_bytep palette;
    int paletteSize;
    double resX, resY;
    const char* description;
};

// The palette copy is handed out through a pointer to the caller's field as soon as it is
// allocated. If a later call jumps back to the setjmp, the caller still knows the memory and can
// free it.
bool WriteHeader(png_structp png, png_infop info, const SWriteHeader* h, png_colorp* pPaletteCopy) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, h->width, h->height, h->bitDepth, h->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (h->palette != nullptr && h->paletteSize > 0) {
        *pPaletteCopy = static_cast<png_colorp>(png_malloc(png, static_cast<png_alloc_size_t>(h->paletteSize) * sizeof(png_color)));
        for (int i = 0; i < h->paletteSize; ++i) {
            (*pPaletteCopy)[i].red = h->palette[i * 3];
            (*pPaletteCopy)[i].green = h->palette[i * 3 + 1];
            (*pPaletteCopy)[i].blue = h->palette[i * 3 + 2];
        }
        png_set_PLTE(png, info, *pPaletteCopy, h->paletteSize);
    }
    png_text text[3];
    // libpng looks at more fields of a text entry than are set here, so the rest must be zero.
    std::memset(text, 0, sizeof text);
    text[0].compression = PNG_TEXT_COMPRESSION_NONE;
    text[0].key = const_cast<png_charp>("Title");
    text[0].text = const_cast<png_charp>("Vellumar");
    text[1].compression = PNG_TEXT_COMPRESSION_NONE;
    text[1].key = const_cast<png_charp>("Author");
    text[1].text = const_cast<png_charp>("Corvane AG");
    // Compressed text is asked for here, while the two short entries above are stored as they are.
    text[2].compression = PNG_TEXT_COMPRESSION_zTXt;
    text[2].key = const_cast<png_charp>("Description");
    text[2].text = const_cast<png_charp>(h->description);
    png_set_text(png, info, text, 3);
    // Pixels per inch become pixels per metre, with the fraction cut off: 300 gives 11811 and 72
    // gives 2834. If either value is not positive, the chunk is left out.
    if (h->resX > 0 && h->resY > 0)
        png_set_pHYs(png, info, static_cast<png_uint_32>(h->resX * 39.37007874015748),
                     static_cast<png_uint_32>(h->resY * 39.37007874015748), PNG_RESOLUTION_METER);
    // Everything set above goes to the output here, so later changes to the header fields have no
    // effect on the file.
    png_write_info(png, info);
    return true;
}

bool WriteOneRow(png_structp png, png_const_bytep row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_row(png, row);
    return true;
}

bool WriteEnd(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    // libpng raises an error when no image data were written, so an image that was begun but got
    // no rows ends with false.
    png_write_end(png, info);
    return true;
}

} // namespace

// The libpng side of one open file, for reading or for writing. At most one of m_bRead and
// m_bWrite is set, and it decides which destroy function fits. The structure has no destructor of
// its own, so DestroyStructures must run before it is deleted.
struct CCodecPNG::SState {
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    bool m_bRead = false;
    bool m_bWrite = false;
    // Allocated by libpng's allocator and owned here; it has to be freed while m_png still exists.
    png_colorp m_paletteCopy = nullptr;
    bool m_bInterlaced = false;
    bool m_bFailed = false;     // a read error: later rows are not decoded
    int m_iNextRow = 0;         // the next row libpng delivers (non-interlaced)
    std::vector<unsigned char> m_data; // the whole image (interlaced)
    // Takes the rows that are decoded just to get past them.
    std::vector<unsigned char> m_row;  // scratch row
    // In reading, the header has been mapped and rows may be asked for; in writing, the header is
    // out. When writing it is not cleared at the end of the image, which keeps a second image from
    // being begun.
    bool m_bHeaderDone = false;
};

void CCodecPNG::SetDescription(const char* szText) { DescriptionText() = szText != nullptr ? szText : ""; }
const char* CCodecPNG::GetDescription() { return DescriptionText().c_str(); }

CCodecPNG::CCodecPNG(BSE::IErrorContext* pErrorContext) : CCodec(pErrorContext) {}

// The base class destructor could no longer reach this class's DoClose, so the libpng structures
// are freed here. After an earlier close the call does nothing.
CCodecPNG::~CCodecPNG() { DoClose(); }

bool CCodecPNG::Probe(BSE::CBufferedInputStream* pStream) {
    if (BSE::IsNull(pStream))
        return false;
    unsigned char sig[4];
    // Compares the first 4 of the 8 signature bytes, at the stream's current position. Fewer than
    // 4 bytes count as no match.
    return pStream->ReadAll(sig, 4) == 4 && png_sig_cmp(sig, 0, 4) == 0;
}

// Frees the libpng structures but keeps the state object, so StartReading can build new ones in
// it. The pointers and flags are cleared at the end, which makes a second call harmless.
void CCodecPNG::DestroyStructures() {
    if (!m_pState)
        return;
    SState& s = *m_pState;
    if (s.m_bRead) {
        png_destroy_read_struct(&s.m_png, s.m_info != nullptr ? &s.m_info : nullptr, nullptr);
    } else if (s.m_bWrite) {
        // The copy must go first, since png_free needs the structure that is destroyed next.
        if (s.m_paletteCopy != nullptr && s.m_png != nullptr)
            png_free(s.m_png, s.m_paletteCopy);
        png_destroy_write_struct(&s.m_png, s.m_info != nullptr ? &s.m_info : nullptr);
    }
    s.m_paletteCopy = nullptr;
    s.m_png = nullptr;
    s.m_info = nullptr;
    s.m_bRead = s.m_bWrite = false;
}

bool CCodecPNG::DoOpen(BSE::CBufferedInputStream* pStream) {
    unsigned char sig[4];
    if (pStream->ReadAll(sig, 4) != 4 || png_sig_cmp(sig, 0, 4) != 0)
        return false;
    // Opening checks just the signature; the structures are created when the image is read.
    m_pState = std::make_unique<SState>();
    m_iImageCount = 1;
    return true;
}

// Puts the codec back at the top of the file with a fresh read structure, as libpng cannot rewind.
// DoReadImage uses it for the first decode and DoReadRow for going back. The caller must run
// ReadHeader next before any row is read.
bool CCodecPNG::StartReading() {
    SState& s = *m_pState;
    DestroyStructures();
    s.m_bFailed = false;
    s.m_iNextRow = 0;
    s.m_data.clear();
    s.m_data.shrink_to_fit();
    // Goes past the 4 signature bytes that png_set_sig_bytes below declares as already read. The
    // two numbers must agree, or libpng would look for the rest of the signature at the wrong
    // place.
    if (!m_pInput->Reset() || !m_pInput->Skip(4))
        return false;
    s.m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, static_cast<BSE::IErrorContext*>(m_pErrorContext), OnError, OnWarning);
    if (s.m_png == nullptr)
        return false;
    s.m_bRead = true;
    s.m_info = png_create_info_struct(s.m_png);
    if (s.m_info == nullptr) {
        // The read structure exists already, and m_bRead was set before this point so that it is
        // freed here.
        DestroyStructures();
        return false;
    }
    // A limit beyond 0x7FFFFFFF would be cut by the cast to 32 bits, and a PNG side cannot be
    // larger than that anyway.
    const int64_t nMaxWidth = std::min<int64_t>(BSE::GetLimit(BSE::ELimit::ImageWidth), 0x7FFFFFFF);
    const int64_t nMaxHeight = std::min<int64_t>(BSE::GetLimit(BSE::ELimit::ImageHeight), 0x7FFFFFFF);
    png_set_user_limits(s.m_png, static_cast<png_uint_32>(nMaxWidth), static_cast<png_uint_32>(nMaxHeight));
    png_set_chunk_malloc_max(s.m_png, kChunkLimit);
    png_set_chunk_cache_max(s.m_png, kChunkCacheLimit);
    // Only the chunks the codec uses are read; the others (text, profiles, private chunks)
    // are skipped without being buffered, whatever length they claim.
    png_set_keep_unknown_chunks(s.m_png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // Each name takes five bytes, the last one using the zero that ends the literal: 80 bytes give
    // 16 names. A name added without its zero would shift all that follow it.
    png_set_keep_unknown_chunks(s.m_png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                                static_cast<int>(sizeof kSkippedChunks / 5));
    png_set_read_fn(s.m_png, m_pInput.Get(), OnRead);
    png_set_sig_bytes(s.m_png, 4);
    return true;
}

bool CCodecPNG::DoReadImage(int iIndex) {
    if (!m_pState)
        return false;
    // The header is already mapped; rows can be read without starting again.
    if (iIndex == m_iCurrentImage && m_pState->m_bHeaderDone)
        return true;
    ClearImage();
    m_pState->m_bHeaderDone = false;
    if (!StartReading())
        return false;
    SState& s = *m_pState;
    SHeader h{};
    if (!ReadHeader(s.m_png, s.m_info, m_dDefaultResolution, &h)) {
        DestroyStructures();
        return false;
    }
    const size_t nRowBytes = (static_cast<size_t>(h.bits) * static_cast<size_t>(h.components) * h.width + 7) / 8;
    // The row size worked out from the mapped format must equal libpng's, because libpng writes
    // whole rows into buffers sized by m_nRowBytes. A 4-bit palette image 10 pixels wide needs 5
    // bytes in both counts. The size limits are checked here too, before the casts and the
    // allocations below.
    if (h.rowBytes != nRowBytes || !CheckImageSize(h.width, h.height, static_cast<int64_t>(nRowBytes))) {
        DestroyStructures();
        return false;
    }
    m_iWidth = static_cast<int32_t>(h.width);
    m_iHeight = static_cast<int32_t>(h.height);
    m_iBitsPerComponent = h.bits;
    m_iComponents = h.components;
    m_iColorType = h.codecType;
    m_dResolutionX = h.resX;
    m_dResolutionY = h.resY;
    m_nRowBytes = nRowBytes;
    m_nRowStride = h.rowBytes;
    // The entries are copied because libpng's palette goes away when the structures are destroyed,
    // which can happen as early as the next step back in DoReadRow.
    if (h.codecType == eCodecPalette && h.paletteSize > 0) {
        m_iPaletteSize = h.paletteSize;
        m_pPalette = new unsigned char[static_cast<size_t>(h.paletteSize) * 3];
        for (int i = 0; i < h.paletteSize; ++i) {
            m_pPalette[i * 3] = h.palette[i].red;
            m_pPalette[i * 3 + 1] = h.palette[i].green;
            m_pPalette[i * 3 + 2] = h.palette[i].blue;
        }
    }
    s.m_row.assign(nRowBytes, 0);
    s.m_bInterlaced = h.interlace != PNG_INTERLACE_NONE;
    if (s.m_bInterlaced) {
        // Every pass touches every row: the whole image is decoded at once.
        s.m_data.assign(nRowBytes * h.height, 0);
        // libpng wants one pointer per row; they all point into the single block m_data, so row y
        // starts at y times the row size.
        std::vector<png_bytep> rows(h.height);
        for (png_uint_32 y = 0; y < h.height; ++y)
            rows[y] = s.m_data.data() + y * nRowBytes;
        // The image still counts as read. DoReadRow then copies what there is for each row but
        // returns false.
        if (!ReadRows(s.m_png, rows.data()))
            s.m_bFailed = true; // rows decoded so far stay; the rest are zeros
    }
    s.m_bHeaderDone = true;
    m_iCompression = 0;
    return true;
}

bool CCodecPNG::DoReadRow(int iRow, unsigned char* pBuffer) {
    if (!m_pState || !m_pState->m_bHeaderDone)
        return false;
    SState& s = *m_pState;
    if (s.m_bInterlaced) {
        std::memcpy(pBuffer, s.m_data.data() + static_cast<size_t>(iRow) * m_nRowBytes, m_nRowBytes);
        return !s.m_bFailed;
    }
    // With row 8 next and row 3 wanted, the decoder starts over, skips rows 0 to 2 and delivers
    // row 3, leaving row 4 as the next. Reading from bottom to top thus decodes the rows above
    // again for each row.
    if (iRow < s.m_iNextRow) {
        // Back to the top: decode again from the start.
        SHeader h{};
        // The header is mapped again because the new structure knows none of the conversions. The
        // row size must come out as before, since the caller's buffer was sized by it.
        if (!StartReading() || !ReadHeader(s.m_png, s.m_info, m_dDefaultResolution, &h) || h.rowBytes != m_nRowBytes) {
            DestroyStructures();
            s.m_bFailed = true;
            return false;
        }
    }
    // After an error the rows not yet reached are refused. A row before the position still works,
    // as the restart above clears the mark; if that restart fails, the position is 0 and no row
    // can be had any more.
    if (s.m_bFailed || s.m_png == nullptr)
        return false;
    while (s.m_iNextRow < iRow) {
        if (!ReadOneRow(s.m_png, s.m_row.data())) {
            s.m_bFailed = true;
            return false;
        }
        ++s.m_iNextRow;
    }
    // The wanted row is decoded straight into the caller's buffer, which must hold m_nRowBytes
    // bytes.
    if (!ReadOneRow(s.m_png, pBuffer)) {
        s.m_bFailed = true;
        return false;
    }
    ++s.m_iNextRow;
    return true;
}

bool CCodecPNG::DoCreate(BSE::IBasicStream<unsigned char>* pStream) {
    m_pState = std::make_unique<SState>();
    SState& s = *m_pState;
    // Unlike reading, writing has one structure for the whole life of the file, made here and used
    // by DoBeginImage and the row calls.
    s.m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, static_cast<BSE::IErrorContext*>(m_pErrorContext), OnError, OnWarning);
    if (s.m_png == nullptr) {
        m_pState.reset();
        return false;
    }
    s.m_bWrite = true;
    s.m_info = png_create_info_struct(s.m_png);
    if (s.m_info == nullptr) {
        DestroyStructures();
        m_pState.reset();
        return false;
    }
    png_set_write_fn(s.m_png, pStream, OnWrite, OnFlush);
    return true;
}

bool CCodecPNG::DoClose() {
    if (!m_pState)
        return false;
    // Must come before the reset, as the state object does not free the libpng memory itself.
    DestroyStructures();
    m_pState.reset();
    return true;
}

bool CCodecPNG::DoBeginImage() {
    // Refuses files opened for reading and a second image, since a PNG file holds one.
    if (!m_pState || !m_pState->m_bWrite || m_iImageCount >= 1 || m_pState->m_bHeaderDone)
        return false;
    int colorType = 0;
    switch (m_iColorType) {
    case eCodecGray: colorType = PNG_COLOR_TYPE_GRAY; break;
    case eCodecGrayAlpha: colorType = PNG_COLOR_TYPE_GRAY_ALPHA; break;
    case eCodecRGB: colorType = PNG_COLOR_TYPE_RGB; break;
    case eCodecRGBAlpha: colorType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    case eCodecPalette: colorType = PNG_COLOR_TYPE_PALETTE; break;
    default:
        BSE_TRACE("E", kComponent, "Invalid colorspace.");
        return false;
    }
    if (m_iWidth <= 0 || m_iHeight <= 0 || m_iBitsPerComponent <= 0)
        return false;
    SWriteHeader h{};
    h.width = static_cast<png_uint_32>(m_iWidth);
    h.height = static_cast<png_uint_32>(m_iHeight);
    h.bitDepth = m_iBitsPerComponent;
    h.colorType = colorType;
    h.palette = m_pPalette;
    // A PNG palette has at most 256 entries; further ones are left out.
    h.paletteSize = m_pPalette != nullptr ? std::min(m_iPaletteSize, 256) : 0;
    h.resX = m_dResolutionX;
    h.resY = m_dResolutionY;
    h.description = DescriptionText().c_str();
    // On failure the palette copy may already exist. It stays in the state, and DestroyStructures
    // frees it.
    if (!WriteHeader(m_pState->m_png, m_pState->m_info, &h, &m_pState->m_paletteCopy))
        return false;
    m_nRowBytes = m_nRowStride =
        (static_cast<size_t>(m_iBitsPerComponent) * static_cast<size_t>(m_iComponents) * static_cast<size_t>(m_iWidth) + 7) / 8;
    m_pState->m_bHeaderDone = true;
    return true;
}

// The row number is not used: libpng appends rows in the order they come, so the caller must
// supply each row once, from top to bottom.
bool CCodecPNG::DoWriteRow(int, const unsigned char* pData) {
    if (!m_pState || !m_pState->m_bHeaderDone || !m_pState->m_bWrite)
        return false;
    return WriteOneRow(m_pState->m_png, pData);
}

bool CCodecPNG::DoEndImage() {
    if (!m_pState || !m_pState->m_bHeaderDone || !m_pState->m_bWrite)
        return false;
    const bool bOK = WriteEnd(m_pState->m_png, m_pState->m_info);
    // Freed whether the end was written or not, and set to null so that DestroyStructures does not
    // free it a second time.
    if (m_pState->m_paletteCopy != nullptr) {
        png_free(m_pState->m_png, m_pState->m_paletteCopy);
        m_pState->m_paletteCopy = nullptr;
    }
    return bOK;
}

// Holds for 8-bit images whose content is grey and whose histogram matches the reference. Grey
// images go straight to the histogram; RGB images are first checked pixel by pixel. Palette images
// and those with alpha give false.
bool CCodecPNG::IsRadiograph() {
    if (m_iBitsPerComponent != 8 || m_iCurrentImage <= 0)
        return false;
    if (m_iComponents == 3 && m_iColorType == eCodecRGB) {
        std::vector<unsigned char> row(m_nRowBytes);
        for (int y = 0; y < m_iHeight; ++y) {
            if (!ReadRow(y, row.data()))
                return false;
            for (size_t x = 0; x + 2 < row.size(); x += 3) {
                const int r = row[x], g = row[x + 1], b = row[x + 2];
                // Small differences between the channels still count as grey: (100, 102, 103)
                // passes, while (100, 104, 100) fails with a difference of 4. One such pixel, or a
                // row that cannot be read, settles the answer as false.
                if (std::abs(r - g) > 3 || std::abs(r - b) > 3 || std::abs(g - b) > 3)
                    return false;
            }
        }
        return MatchesReferenceHistogram();
    }
    if (m_iComponents == 1 && m_iColorType == eCodecGray)
        return MatchesReferenceHistogram();
    return false;
}

} // namespace PDF
