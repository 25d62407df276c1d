// The GIF library.
#include "gif.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

// Reads and writes GIF data, and reads the zlib-packed JIF variant, through a GifContext holding
// the callbacks, colour tables, sub-block buffer and screen pixels. A reader calls GifReadHeader,
// then repeats GifReadBlockType, answering '!' with GifReadExtension and ',' with GifReadImage,
// which draws over one shared screen buffer. A writer sets size, colour table and pixels, calls
// GifWriteHeader, then GifWriteExtension and GifWriteImage, sending the introducer bytes itself
// with GifWriteByte. Screen pixels are one byte each, bottom row first. Reading and writing share
// the block and bit fields, so they must not be interleaved on one context.
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Succeeds only when the callback delivers all n bytes; a partial read counts as a failure. Zero
// bytes succeed even without a callback.
bool ReadN(GifContext* p, unsigned char* pBuffer, size_t n) {
    return n == 0 || (p->read != nullptr && p->read(p->user, pBuffer, n) == n);
}

bool WriteN(GifContext* p, const unsigned char* pData, size_t n) {
    return n == 0 || (p->write != nullptr && p->write(p->user, pData, n) == n);
}

// Rounds a row up to a multiple of four bytes: 5 becomes 8, and 8 stays 8.
uint32_t StrideOf(uint32_t w) { return (w + 3u) & ~3u; }

// One data sub-block into the sub-block buffer; its length (0 ends a sequence), -1 when short.
int ReadSubBlock(GifContext* p) {
    unsigned char n = 0;
    // The length is a single byte, so a sub-block holds at most 255 bytes.
    if (!ReadN(p, &n, 1) || !ReadN(p, p->block, n)) {
        p->blockLength = 0;
        p->readPosition = 0;
        return -1;
    }
    p->blockLength = n;
    p->readPosition = 0;
    return n;
}

// Skips sub-blocks up to the terminator; false when the data end first.
bool SkipSubBlocks(GifContext* p) {
    for (;;) {
        const int n = ReadSubBlock(p);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
    }
}

// An empty buffer writes nothing, because a zero length byte would end the sub-block sequence. The
// terminator is therefore written separately by the callers.
bool FlushSubBlock(GifContext* p) {
    if (p->blockLength == 0)
        return true;
    const unsigned char n = p->blockLength;
    p->blockLength = 0;
    return WriteN(p, &n, 1) && WriteN(p, p->block, n);
}

bool PutBlockByte(GifContext* p, unsigned char b) {
    p->block[p->blockLength++] = b;
    // The buffer goes out as soon as it holds 255 bytes, the largest length its one-byte prefix
    // can express.
    return p->blockLength < 255 || FlushSubBlock(p);
}

// Appends a code of codeSize bits, lowest bit first, and passes on the completed bytes. At most 7
// bits remain between calls, so with 12-bit codes the buffer never holds more than 19 bits.
bool PutCode(GifContext* p, int code) {
    p->bitBuffer |= static_cast<uint32_t>(code) << p->bitCount;
    p->bitCount = static_cast<uint16_t>(p->bitCount + p->codeSize);
    while (p->bitCount >= 8) {
        if (!PutBlockByte(p, static_cast<unsigned char>(p->bitBuffer)))
            return false;
        p->bitBuffer >>= 8;
        p->bitCount = static_cast<uint16_t>(p->bitCount - 8);
    }
    return true;
}

// Walks the rows of the current image in file order (interlaced or not).
struct SRowWalker {
    // The defaults describe the first interlace pass: every eighth row, starting at row 0.
    uint32_t height, row = 0, pass = 0, step = 8;
    bool interlaced;
    SRowWalker(uint32_t h, bool bInterlaced) : height(h), interlaced(bInterlaced) {}
    // Advances to the next row; false after the last one.
    bool Next() {
        if (!interlaced) {
            ++row;
            return row < height;
        }
        row += step;
        // The passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2. A height of 5 gives the
        // order 0, 4, 2, 1, 3. The loop, rather than a single test, skips passes that have no row
        // in a low image.
        while (row >= height) {
            if (++pass >= 4)
                return false;
            if (pass > 1)
                step /= 2;
            row = step / 2;
            if (pass == 1)
                row = 4;
        }
        return true;
    }
};

// Stores one pixel of the current image at image row and column, inside the buffer only.
void StorePixel(GifContext* p, uint32_t row, uint32_t column, unsigned char v) {
    // A transparent pixel leaves whatever an earlier image or the initial fill put there.
    if (p->transparency && v == p->transparentIndex)
        return;
    // The position is checked against the size the buffer was allocated with, since GifReadImage
    // may enlarge the screen fields after the allocation.
    const uint32_t y = p->imageTop + row, x = p->imageLeft + column;
    if (p->pixels == nullptr || y >= p->pixelRows || x >= p->pixelStride)
        return;
    // Screen row 0 is the last row in memory.
    p->pixels[static_cast<size_t>(p->pixelRows - 1 - y) * p->pixelStride + x] = v;
}

// Decodes the LZW data of the current image straight into the screen buffer. The data must start
// with a clear code. Pixels beyond the image area are an error, while an end code that comes early
// is accepted and leaves the remaining pixels untouched.
int LzwDecode(GifContext* p) {
    unsigned char m = 0;
    if (!ReadN(p, &m, 1))
        return GifSetStatus(p, GIF_ERR_READ);
    p->blockLength = 0;
    p->readPosition = 0;
    p->bitBuffer = 0;
    p->bitCount = 0;
    if (m < 1 || m > 8) {
        GifSetStatus(p, GIF_ERR_DECODE);
        // The sub-blocks are consumed even though they cannot be decoded, so the stream stands at
        // the next block.
        SkipSubBlocks(p);
        return GIF_ERR_DECODE;
    }
    // With m = 8 the codes 0 to 255 are plain pixels, 256 clears the table, 257 ends the data and
    // strings start at 258.
    const int clear = 1 << m, end = clear + 1;
    static_assert(sizeof(uint16_t) == 2);
    uint16_t prefix[4096];
    unsigned char suffix[4096];
    unsigned char stack[4100];
    for (int i = 0; i < clear; ++i) {
        prefix[i] = 0;
        suffix[i] = static_cast<unsigned char>(i);
    }
    p->codeSize = static_cast<uint16_t>(m + 1);
    // previous is -1 while there is no preceding code, that is at the start and after a clear; the
    // next code then adds no table entry.
    int max = (1 << p->codeSize) - 1, next = clear + 2, previous = -1;
    int status = GIF_OK;
    const uint64_t nPixels = uint64_t(p->imageWidth) * p->imageHeight;
    uint64_t nCount = 0;
    uint32_t column = 0;
    SRowWalker rows(p->imageHeight, p->interlaced != 0);
    bool bFirst = true, bDone = false;
    while (!bDone) {
        // One code.
        while (p->bitCount < p->codeSize) {
            if (p->readPosition >= p->blockLength) {
                // Running out here means that the end code never came, whether the terminator or
                // the end of the input was met.
                if (ReadSubBlock(p) <= 0) {
                    GifSetStatus(p, GIF_ERR_READ);
                    return GIF_ERR_READ;
                }
            }
            // New bytes enter above the bits still waiting, matching the order in which PutCode
            // sends them.
            p->bitBuffer |= static_cast<uint32_t>(p->block[p->readPosition++]) << p->bitCount;
            p->bitCount = static_cast<uint16_t>(p->bitCount + 8);
        }
        const int code = static_cast<int>(p->bitBuffer & ((1u << p->codeSize) - 1));
        p->bitBuffer >>= p->codeSize;
        p->bitCount = static_cast<uint16_t>(p->bitCount - p->codeSize);
        if (bFirst && code != clear) {
            status = GifSetStatus(p, GIF_ERR_DECODE);
            break;
        }
        bFirst = false;
        if (code == end)
            break;
        if (code == clear) {
            p->codeSize = static_cast<uint16_t>(m + 1);
            max = (1 << p->codeSize) - 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        int top = 0, first = 0, c = code;
        if (code >= next) {
            // Only the next free code can stand for a string not yet in the table.
            if (code > next || previous < 0) {
                status = GifSetStatus(p, GIF_ERR_DECODE);
                break;
            }
            c = previous;
        }
        // Follows the prefixes back to a plain pixel, so the string is stacked with its last pixel
        // at the bottom. Each prefix is smaller than its own code, which is why the walk ends.
        while (c > end && top < 4096) {
            stack[top++] = suffix[c];
            c = prefix[c];
        }
        first = c;
        stack[top++] = static_cast<unsigned char>(first);
        if (code >= next) {
            // previous's string followed by its own first character
            for (int i = top; i > 0; --i)
                stack[i] = stack[i - 1];
            stack[0] = static_cast<unsigned char>(first);
            ++top;
        }
        // The new entry is the previous string plus the first pixel of this one. Once 4096 entries
        // exist the table is frozen until a clear code arrives.
        if (previous >= 0 && next <= max && next < 4096) {
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = static_cast<unsigned char>(first);
            ++next;
            // The code width grows as soon as the next free code no longer fits: with 9-bit codes,
            // filling entry 511 makes next 512 and the width 10. It stops at 12 bits.
            if (next > max && p->codeSize <= 11) {
                ++p->codeSize;
                max = (1 << p->codeSize) - 1;
            }
        }
        while (top > 0) {
            const unsigned char v = stack[--top];
            if (nCount >= nPixels) {
                status = GifSetStatus(p, GIF_ERR_DECODE);
                bDone = true;
                break;
            }
            ++nCount;
            StorePixel(p, rows.row, column, v);
            if (++column >= p->imageWidth) {
                column = 0;
                rows.Next();
            }
        }
        previous = code;
    }
    // Consumes the rest of the image data, including the terminator. An earlier decoding error
    // keeps precedence over a failure here.
    if (!SkipSubBlocks(p) && status == GIF_OK)
        status = GifSetStatus(p, GIF_ERR_READ);
    return status;
}

// Collects all sub-blocks, inflates them with zlib in one call and stores the result row by row,
// top to bottom; the interlace flag plays no part. Fewer pixels than the image area are accepted.
int JifDecode(GifContext* p) {
    unsigned char skipped = 0;
    // The first byte is consumed but not used. LZW data carry the code size in this place.
    if (!ReadN(p, &skipped, 1))
        return GifSetStatus(p, GIF_ERR_READ);
    const size_t nPixels = static_cast<size_t>(p->imageWidth) * p->imageHeight;
    // The input buffer is allowed 1000 bytes more than the pixel count, since packed data can be
    // larger than what they hold.
    const size_t nCapacity = nPixels + 1000;
    if (p->maxBuffer != 0 && nCapacity > p->maxBuffer)
        return GifSetStatus(p, GIF_ERR_MEMORY);
    unsigned char* pIn = static_cast<unsigned char*>(std::malloc(nCapacity));
    unsigned char* pOut = static_cast<unsigned char*>(std::malloc(nPixels > 0 ? nPixels : 1));
    if (pIn == nullptr || pOut == nullptr) {
        std::free(pIn);
        std::free(pOut);
        return GifSetStatus(p, GIF_ERR_MEMORY);
    }
    size_t nIn = 0;
    for (;;) {
        const int n = ReadSubBlock(p);
        if (n <= 0)
            break;
        // Data beyond the buffer are dropped (the inflation then fails or ends early).
        const size_t k = nCapacity - nIn < static_cast<size_t>(n) ? nCapacity - nIn : static_cast<size_t>(n);
        std::memcpy(pIn + nIn, p->block, k);
        nIn += k;
    }
    // On entry nOut is the room in the output buffer and on return the number of bytes inflated;
    // uncompress fails if the data would need more.
    uLongf nOut = static_cast<uLongf>(nPixels);
    const int z = uncompress(pOut, &nOut, pIn, static_cast<uLong>(nIn));
    int status = GIF_OK;
    if (z != Z_OK) {
        status = GifSetStatus(p, GIF_ERR_DECODE);
    } else {
        for (size_t i = 0; i < nOut; ++i)
            StorePixel(p, static_cast<uint32_t>(i / p->imageWidth), static_cast<uint32_t>(i % p->imageWidth), pOut[i]);
    }
    std::free(pIn);
    std::free(pOut);
    return status;
}

// Encodes the image rectangle of the screen buffer as LZW sub-blocks, terminator included. The
// rectangle and localBits must be set beforehand, and pixel values are cut to the code size.
int LzwEncode(GifContext* p) {
    // GIF allows no LZW code size below 2, so two-colour images are coded as if they had 2 bits.
    const int m = p->localBits < 2 ? 2 : p->localBits;
    const int clear = 1 << m, end = clear + 1;
    unsigned char b = static_cast<unsigned char>(m);
    if (!WriteN(p, &b, 1))
        return GifSetStatus(p, GIF_ERR_WRITE);
    p->blockLength = 0;
    p->bitBuffer = 0;
    p->bitCount = 0;
    p->codeSize = static_cast<uint16_t>(m + 1);
    constexpr int kSlots = 6143;
    // The hash table maps a string, stored as its prefix code and next pixel, to its own code. It
    // is kept per thread and off the stack, and is emptied at the start of each image.
    static thread_local int32_t keys[kSlots];
    static thread_local int16_t codes[kSlots];
    std::memset(keys, 0xFF, sizeof keys);
    // All bits set makes every code -1, the mark of a free slot.
    std::memset(codes, 0xFF, sizeof codes);
    bool bOK = PutCode(p, clear);
    int max = (1 << p->codeSize) - 1, next = clear + 2;
    // Positions outside the buffer read as 0, so a rectangle larger than the pixels still encodes.
    auto pixel = [&](uint32_t row, uint32_t column) {
        const uint32_t y = p->imageTop + row, x = p->imageLeft + column;
        if (p->pixels == nullptr || y >= p->pixelRows || x >= p->pixelStride)
            return 0;
        return static_cast<int>(p->pixels[static_cast<size_t>(p->pixelRows - 1 - y) * p->pixelStride + x]) & (clear - 1);
    };
    SRowWalker rows(p->imageHeight, p->interlaced != 0);
    // The first pixel starts the first string, which is why the first row continues at column 1
    // and the others at 0. Strings run on across row ends.
    int current = pixel(0, 0);
    uint32_t column = 1;
    for (;;) {
        for (; bOK && column < p->imageWidth; ++column) {
            const int px = pixel(rows.row, column);
            // The code takes the low 12 bits and the pixel the bits above, so each pair has its
            // own key. The starting slot stays below 4096, inside the table.
            const int32_t key = current | (px << 12);
            int h = current ^ (px << 4);
            while (codes[h] >= 0 && keys[h] != key) {
                h -= h == 0 ? 1 : kSlots - h;
                if (h < 0)
                    h += kSlots;
            }
            if (codes[h] >= 0) {
                // The longer string is already known, so nothing is written and matching goes on
                // from its code.
                current = codes[h];
                continue;
            }
            bOK = PutCode(p, current);
            // Tested before the new entry is added, because a decoder learns each entry one code
            // later. For 8-bit pixels both sides move to 10 bits when their next free code is 512.
            if (next > max) {
                ++p->codeSize;
                max = (1 << p->codeSize) - 1;
            }
            if (next < 4095) {
                keys[h] = key;
                codes[h] = static_cast<int16_t>(next++);
            } else {
                // The table is given up before code 4095 would be assigned. The clear code still
                // goes out at the old width; only after it does the width start again at m + 1.
                bOK = bOK && PutCode(p, clear);
                std::memset(keys, 0xFF, sizeof keys);
                std::memset(codes, 0xFF, sizeof codes);
                p->codeSize = static_cast<uint16_t>(m + 1);
                max = (1 << p->codeSize) - 1;
                next = clear + 2;
            }
            // The pixel that broke the match begins the next string.
            current = px;
        }
        column = 0;
        if (!bOK || !rows.Next())
            break;
    }
    // The last string has been matched but not yet written.
    bOK = bOK && PutCode(p, current);
    bOK = bOK && PutCode(p, end);
    // The final incomplete byte is sent with its upper bits zero.
    if (bOK && p->bitCount > 0) {
        bOK = PutBlockByte(p, static_cast<unsigned char>(p->bitBuffer));
        p->bitBuffer = 0;
        p->bitCount = 0;
    }
    const unsigned char zero = 0;
    bOK = bOK && FlushSubBlock(p) && WriteN(p, &zero, 1);
    return bOK ? GIF_OK : GifSetStatus(p, GIF_ERR_WRITE);
}

} // namespace

const char* GifStatusText(int iStatus) {
    switch (iStatus) {
    case GIF_OK: return "Success";
    case GIF_ERR_HEADER: return "Invalid header";
    case GIF_ERR_MEMORY: return "Out of memory";
    case GIF_ERR_HANDLE: return "Invalid handle";
    case GIF_ERR_TAG: return "Invalid tag read";
    case GIF_ERR_DESCRIPTOR: return "Invalid image descriptor";
    case GIF_ERR_READ: return "Error during reading from file or reading beyond end of file";
    case GIF_ERR_WRITE: return "Error during writing to file";
    case GIF_ERR_DECODE: return "Error during decoding";
    case GIF_ERR_ENCODE: return "Error during encoding";
    default: return "Unknown error";
    }
}

// Installed by GifCreate; an application may replace it through the errorHandler field.
void GifDefaultErrorHandler(GifContext* p) {
    std::fprintf(stderr, "GIF Error: %s\n", GifStatusText(p != nullptr ? p->status : GIF_ERR_HANDLE));
}

// Records the status, calls the error handler for anything but GIF_OK and returns the status, so
// callers can report and return in one statement. Without a context the message goes to stderr.
int GifSetStatus(GifContext* p, int iStatus) {
    if (p == nullptr) {
        if (iStatus != GIF_OK)
            std::fprintf(stderr, "GIF Error: %s\n", GifStatusText(iStatus));
        return iStatus;
    }
    p->status = iStatus;
    if (iStatus != GIF_OK && p->errorHandler != nullptr)
        p->errorHandler(p);
    return iStatus;
}

// Creates a zeroed context with the default error handler. If memory runs out, the caller's
// pointer is set to null.
int GifCreate(GifContext** ppContext) {
    if (ppContext == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    auto* p = static_cast<GifContext*>(std::calloc(1, sizeof(GifContext)));
    *ppContext = p;
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_MEMORY);
    p->errorHandler = &GifDefaultErrorHandler;
    p->colorResolution = 8;
    p->status = GIF_OK;
    return GIF_OK;
}

// The callbacks return the number of bytes handled, and anything other than the requested count is
// treated as an error. pUser is handed to them unchanged.
int GifSetIO(GifContext* p, void* pUser, GifReadFunc pfnRead, GifWriteFunc pfnWrite) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    p->user = pUser;
    p->read = pfnRead;
    p->write = pfnWrite;
    return GIF_OK;
}

namespace {
size_t FileRead(void* pUser, unsigned char* pBuffer, size_t n) { return std::fread(pBuffer, 1, n, static_cast<FILE*>(pUser)); }
size_t FileWrite(void* pUser, const unsigned char* pData, size_t n) { return std::fwrite(pData, 1, n, static_cast<FILE*>(pUser)); }
} // namespace

int GifSetFile(GifContext* p, FILE* pFile) { return GifSetIO(p, pFile, &FileRead, &FileWrite); }

// Releases the context with its tables and pixels, so pointers obtained from the getters end here
// too. The file or user data behind the callbacks is not closed.
void GifFree(GifContext* p) {
    if (p == nullptr)
        return;
    std::free(p->localTable);
    std::free(p->globalTable);
    std::free(p->pixels);
    std::free(p);
}

// Checks the signature without setting the status or calling the error handler, so trying a stream
// that is no GIF stays quiet. Its 13 bytes are consumed, and the caller must rewind before
// GifReadHeader.
int GifProbe(GifContext* p) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    unsigned char h[13];
    if (!ReadN(p, h, 13))
        return GIF_ERR_READ;
    if (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0 && std::memcmp(h, "JIF99a", 6) != 0)
        return GIF_ERR_HEADER;
    return GIF_OK;
}

int GifReadHeader(GifContext* p) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    unsigned char h[13];
    if (!ReadN(p, h, 13))
        return GifSetStatus(p, GIF_ERR_READ);
    p->jif = std::memcmp(h, "JIF99a", 6) == 0;
    if (!p->jif && std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0)
        return GifSetStatus(p, GIF_ERR_HEADER);
    p->screenWidth = Le16(h + 6);
    p->screenHeight = Le16(h + 8);
    const unsigned packed = h[10];
    // The three bits hold the depth minus one. A value of 7 means 8 bits, and so a table of 3 << 8
    // = 768 bytes.
    p->globalBits = static_cast<uint16_t>((packed & 7) + 1);
    p->sorted = (packed >> 3) & 1;
    p->colorResolution = static_cast<uint16_t>(((packed >> 4) & 7) + 1);
    p->background = h[11];
    p->aspect = h[12];
    if (packed & 0x80) {
        const size_t n = 3u << p->globalBits;
        std::free(p->globalTable);
        p->globalTable = static_cast<unsigned char*>(std::malloc(n));
        if (p->globalTable == nullptr)
            return GifSetStatus(p, GIF_ERR_MEMORY);
        if (!ReadN(p, p->globalTable, n))
            return GifSetStatus(p, GIF_ERR_READ);
    }
    return GifSetStatus(p, GIF_OK);
}

// Returns '!', ',' or ';'. A zero byte and the end of the input count as the trailer, so a file
// cut off between blocks ends normally; an unknown byte is reported and also ends the reading.
int GifReadBlockType(GifContext* p) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    unsigned char b = 0;
    if (!ReadN(p, &b, 1) || b == 0)
        return ';';
    if (b == '!' || b == ',' || b == ';')
        return b;
    GifSetStatus(p, GIF_ERR_TAG);
    return ';';
}

// Reads one extension after its '!' has been consumed, up to and including the terminator. Graphic
// control values stay in the context for the next image, the text of comments and plain text goes
// to the text field, and other extensions are skipped.
int GifReadExtension(GifContext* p) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    unsigned char label = 0;
    if (!ReadN(p, &label, 1))
        return GifSetStatus(p, GIF_ERR_READ);
    int n = ReadSubBlock(p);
    if (n < 0)
        return GifSetStatus(p, GIF_ERR_READ);
    // Keeps at most 4095 characters plus the closing zero. Further text is dropped, though its
    // sub-blocks are still read.
    auto append = [p](const unsigned char* s, size_t k, size_t& nText) {
        for (size_t i = 0; i < k && nText < 4095; ++i)
            p->text[nText++] = static_cast<char>(s[i]);
        p->text[nText] = 0;
    };
    // In a plain text extension the first 12 bytes describe the text grid, so characters found in
    // the same sub-block start at offset 12.
    if (label == 0x01 && n >= 13) {
        size_t nText = 0;
        append(p->block + 12, static_cast<size_t>(n) - 12, nText);
        while ((n = ReadSubBlock(p)) > 0)
            append(p->block, static_cast<size_t>(n), nText);
        if (n < 0)
            return GifSetStatus(p, GIF_ERR_READ);
        return GIF_OK;
    }
    if (label == 0xF9 && n >= 4) {
        // Saved before being overwritten: when the next image is drawn, it is the disposal of the
        // image before it that matters.
        p->previousDisposal = p->disposal;
        // The first byte holds the transparency flag in bit 0 and the disposal method in bits 2 to
        // 4; the delay follows as two bytes, low byte first.
        p->transparency = p->block[0] & 1;
        p->disposal = static_cast<uint8_t>((p->block[0] >> 2) & 7);
        p->delay = Le16(p->block + 1);
        p->transparentIndex = p->block[3];
    } else if (label == 0xFE) {
        size_t nText = 0;
        p->text[0] = 0;
        while (n > 0) {
            append(p->block, static_cast<size_t>(n), nText);
            n = ReadSubBlock(p);
        }
        if (n < 0)
            return GifSetStatus(p, GIF_ERR_READ);
        return GIF_OK;
    } else if (label == 0xFF && n == 11 && std::memcmp(p->block, "NETSCAPE2.0", 11) == 0) {
        // The name is followed by a sub-block of three bytes: the value 1 and the loop count, low
        // byte first.
        n = ReadSubBlock(p);
        if (n < 0)
            return GifSetStatus(p, GIF_ERR_READ);
        if (n == 3 && p->block[0] == 1)
            p->loopCount = Le16(p->block + 1);
    }
    // If n is 0 the terminator has already been read, and skipping more would swallow the
    // following block.
    if (n > 0 && !SkipSubBlocks(p))
        return GifSetStatus(p, GIF_ERR_READ);
    return GIF_OK;
}

// Reads the image descriptor after its ',' has been consumed, then the optional local colour table
// and the pixels. The screen buffer is allocated for the first image and kept for the later ones,
// so their pixels add up to the full picture.
int GifReadImage(GifContext* p) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    unsigned char d[9];
    if (!ReadN(p, d, 9))
        return GifSetStatus(p, GIF_ERR_READ);
    p->imageLeft = Le16(d);
    p->imageTop = Le16(d + 2);
    p->imageWidth = Le16(d + 4);
    p->imageHeight = Le16(d + 6);
    // An image reaching past the screen is reported, but reading goes on with a larger screen:
    // left 10 and width 100 on a screen of 80 make it 110.
    if (uint32_t(p->imageLeft) + p->imageWidth > p->screenWidth) {
        GifSetStatus(p, GIF_ERR_DESCRIPTOR);
        const uint32_t w = uint32_t(p->imageLeft) + p->imageWidth;
        p->screenWidth = static_cast<uint16_t>(w > 0xFFFF ? 0xFFFF : w);
    }
    if (uint32_t(p->imageTop) + p->imageHeight > p->screenHeight) {
        GifSetStatus(p, GIF_ERR_DESCRIPTOR);
        const uint32_t h = uint32_t(p->imageTop) + p->imageHeight;
        p->screenHeight = static_cast<uint16_t>(h > 0xFFFF ? 0xFFFF : h);
    }
    const unsigned packed = d[8];
    p->localBits = static_cast<uint16_t>((packed & 7) + 1);
    p->sorted = (packed >> 5) & 1;
    p->interlaced = (packed >> 6) & 1;
    // A local table belongs to one image only, so the previous one must go even if this image
    // brings none.
    std::free(p->localTable);
    p->localTable = nullptr;
    if (packed & 0x80) {
        const size_t n = 3u << p->localBits;
        p->localTable = static_cast<unsigned char*>(std::malloc(n));
        if (p->localTable == nullptr)
            return GifSetStatus(p, GIF_ERR_MEMORY);
        if (!ReadN(p, p->localTable, n))
            return GifSetStatus(p, GIF_ERR_READ);
    }
    p->rowStride = StrideOf(p->screenWidth);
    // The buffer keeps the size it gets here. Later images that reach beyond it are clipped by
    // StorePixel.
    if (p->pixels == nullptr) {
        const size_t n = static_cast<size_t>(p->screenHeight) * p->rowStride;
        if (p->maxBuffer != 0 && n > p->maxBuffer)
            return GifSetStatus(p, GIF_ERR_MEMORY);
        p->pixels = static_cast<unsigned char*>(std::malloc(n > 0 ? n : 1));
        if (p->pixels == nullptr)
            return GifSetStatus(p, GIF_ERR_MEMORY);
        p->pixelStride = p->rowStride;
        p->pixelRows = p->screenHeight;
        // The screen outside the first image: the transparent index, else the background.
        std::memset(p->pixels, p->transparency ? p->transparentIndex : p->background, n);
    } else if (p->previousDisposal == 2) {
        std::memset(p->pixels, p->transparentIndex, static_cast<size_t>(p->pixelRows) * p->pixelStride);
    }
    return p->jif ? JifDecode(p) : LzwDecode(p);
}

int GifGetWidth(GifContext* p) { return p != nullptr ? p->screenWidth : 0; }
int GifGetHeight(GifContext* p) { return p != nullptr ? p->screenHeight : 0; }

// The local table takes precedence over the global one; with neither, the result is null and the
// depth 0. The table stays the property of the context, and a local one lasts only until the next
// image is read or written or another table is set.
unsigned char* GifGetColorTable(GifContext* p, int* pBits) {
    if (p == nullptr) {
        GifSetStatus(nullptr, GIF_ERR_HANDLE);
        return nullptr;
    }
    if (p->localTable != nullptr) {
        if (pBits != nullptr)
            *pBits = p->localBits;
        return p->localTable;
    }
    if (pBits != nullptr)
        *pBits = p->globalTable != nullptr ? p->globalBits : 0;
    return p->globalTable;
}

// Gives -1 when no index is transparent.
int GifGetTransparent(GifContext* p, int* pIndex) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    if (pIndex != nullptr)
        *pIndex = p->transparency ? p->transparentIndex : -1;
    return GIF_OK;
}

int GifGetDelay(GifContext* p) { return p != nullptr ? p->delay : 0; }
const char* GifGetComment(GifContext* p) { return p != nullptr ? p->text : nullptr; }
unsigned char* GifGetImageData(GifContext* p) { return p != nullptr ? p->pixels : nullptr; }

// Sets screen and image width together and moves the image to the left edge. Only the low 16 bits
// are kept.
int GifSetWidth(GifContext* p, int w) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    p->screenWidth = p->imageWidth = static_cast<uint16_t>(w);
    p->imageLeft = 0;
    return GIF_OK;
}

int GifSetHeight(GifContext* p, int h) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    p->screenHeight = p->imageHeight = static_cast<uint16_t>(h);
    p->imageTop = 0;
    return GIF_OK;
}

// Returns a zeroed table of 3 << iBits bytes, or null for a depth outside 1 to 8. The caller fills
// it and hands it to GifSetColorTable, which takes it over.
unsigned char* GifAllocColorTable(GifContext* p, int iBits) {
    if (iBits < 1 || iBits > 8)
        return nullptr;
    auto* t = static_cast<unsigned char*>(std::calloc(3u << iBits, 1));
    if (t == nullptr)
        GifSetStatus(p, GIF_ERR_MEMORY);
    return t;
}

// Takes ownership of pTable, even without a context, so it must come from malloc or calloc and
// must not be used by the caller afterwards. Before the header is written the table becomes the
// global one; after that it applies to the next image only.
int GifSetColorTable(GifContext* p, int iBits, unsigned char* pTable) {
    if (p == nullptr) {
        std::free(pTable);
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    }
    if (!p->headerWritten) {
        std::free(p->globalTable);
        std::free(p->localTable);
        p->localTable = nullptr;
        p->globalTable = pTable;
        p->globalBits = static_cast<uint16_t>(iBits);
    } else {
        std::free(p->localTable);
        p->localTable = nullptr;
        // A table equal to the start of the global one is dropped, saving its bytes in the file:
        // with iBits = 4 the first 48 bytes are compared.
        if (p->globalTable != nullptr && iBits <= p->globalBits &&
            std::memcmp(p->globalTable, pTable, 3u << iBits) == 0)
            std::free(pTable);
        else
            p->localTable = pTable;
    }
    // Set in every case, because LzwEncode takes its code size from here even when the image uses
    // the global table.
    p->localBits = static_cast<uint16_t>(iBits);
    return GIF_OK;
}

int GifSetTransparent(GifContext* p, int iValue) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    // Bit 15 means no transparency, so -1 turns it off, matching what GifGetTransparent returns; 5
    // makes index 5 transparent.
    p->transparency = (iValue & 0x8000) == 0;
    p->transparentIndex = static_cast<uint8_t>(iValue);
    return GIF_OK;
}

int GifSetInterlace(GifContext* p, int bInterlace) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    p->interlaced = bInterlace != 0;
    return GIF_OK;
}

int GifSetDelay(GifContext* p, int iDelay) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    p->delay = static_cast<uint16_t>(iDelay);
    return GIF_OK;
}

// Longer text is cut to 4095 characters, and a null pointer clears the comment.
int GifSetComment(GifContext* p, const char* szText) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    size_t n = 0;
    for (; szText != nullptr && szText[n] != 0 && n < 4095; ++n)
        p->text[n] = szText[n];
    p->text[n] = 0;
    return GIF_OK;
}

// Copies a full screen of pixels, bottom row first and with rows padded to four bytes, so the size
// must be set beforehand. With transparency on and no local table waiting, the image is narrowed
// to the rectangle that holds visible pixels, which makes the encoded data smaller.
int GifSetImageData(GifContext* p, const unsigned char* pPixels) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    p->imageLeft = p->imageTop = 0;
    p->imageWidth = p->screenWidth;
    p->imageHeight = p->screenHeight;
    p->rowStride = StrideOf(p->screenWidth);
    // Disposal 2 has the area cleared before the next image, so pixels of this one do not show
    // through transparent parts of the next.
    p->disposal = 2;
    const uint32_t w = p->screenWidth, h = p->screenHeight, s = p->rowStride;
    if (p->transparency && p->localTable == nullptr && pPixels != nullptr) {
        const unsigned char t = p->transparentIndex;
        // Screen row y (0 = top) lies at buffer row h - 1 - y.
        auto clearRow = [&](uint32_t y) {
            const unsigned char* r = pPixels + static_cast<size_t>(h - 1 - y) * s;
            for (uint32_t x = 0; x < w; ++x)
                if (r[x] != t)
                    return false;
            return true;
        };
        uint32_t top = 0, bottom = h;
        while (top < h && clearRow(top))
            ++top;
        if (top == h) {
            // A fully transparent picture still needs an image, so a single pixel is kept.
            p->imageWidth = p->imageHeight = 1;
        } else {
            while (bottom > top && clearRow(bottom - 1))
                --bottom;
            // The box starts inverted and grows with each visible pixel; right is one past the
            // last column. Visible columns 3 to 7 give left = 3, right = 8 and a width of 5.
            uint32_t left = w, right = 0;
            for (uint32_t y = top; y < bottom; ++y) {
                const unsigned char* r = pPixels + static_cast<size_t>(h - 1 - y) * s;
                for (uint32_t x = 0; x < w; ++x)
                    if (r[x] != t) {
                        if (x < left)
                            left = x;
                        if (x + 1 > right)
                            right = x + 1;
                    }
            }
            p->imageTop = static_cast<uint16_t>(top);
            p->imageHeight = static_cast<uint16_t>(bottom - top);
            p->imageLeft = static_cast<uint16_t>(left);
            p->imageWidth = static_cast<uint16_t>(right - left);
        }
    }
    const size_t n = static_cast<size_t>(h) * s;
    // The buffer is reused while the layout is unchanged. It keeps the whole screen, not just the
    // rectangle, because LzwEncode addresses it by screen position.
    if (p->pixels == nullptr || p->pixelStride != s || p->pixelRows != h) {
        std::free(p->pixels);
        p->pixels = static_cast<unsigned char*>(std::malloc(n > 0 ? n : 1));
        if (p->pixels == nullptr)
            return GifSetStatus(p, GIF_ERR_MEMORY);
        p->pixelStride = s;
        p->pixelRows = h;
    }
    if (pPixels != nullptr && n > 0)
        std::memcpy(p->pixels, pPixels, n);
    return GIF_OK;
}

// Writes the screen descriptor and the global table, so size and colours must be set first.
int GifWriteHeader(GifContext* p, int bGIF89a) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    unsigned char h[13];
    std::memcpy(h, p->jif ? "JIF99a" : bGIF89a ? "GIF89a" : "GIF87a", 6);
    h[6] = static_cast<unsigned char>(p->screenWidth);
    h[7] = static_cast<unsigned char>(p->screenWidth >> 8);
    h[8] = static_cast<unsigned char>(p->screenHeight);
    h[9] = static_cast<unsigned char>(p->screenHeight >> 8);
    unsigned packed = 0;
    if (p->globalBits != 0)
        packed |= (p->globalBits - 1u) & 7u;
    if (p->sorted)
        packed |= 8;
    if (p->colorResolution != 0)
        packed |= ((p->colorResolution - 1u) & 7u) << 4;
    if (p->globalTable != nullptr)
        packed |= 0x80;
    h[10] = static_cast<unsigned char>(packed);
    h[11] = p->background;
    h[12] = p->aspect;
    if (!WriteN(p, h, 13) || (p->globalTable != nullptr && !WriteN(p, p->globalTable, 3u << p->globalBits)))
        return GifSetStatus(p, GIF_ERR_WRITE);
    // From here on GifSetColorTable can no longer change the global table and creates local ones.
    p->headerWritten = 1;
    return GIF_OK;
}

int GifWriteByte(GifContext* p, int iByte) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    const unsigned char b = static_cast<unsigned char>(iByte);
    return WriteN(p, &b, 1) ? GIF_OK : GifSetStatus(p, GIF_ERR_WRITE);
}

// Writes the label, its sub-blocks and the terminator from the values in the context. The '!'
// before the label is not written here; the caller sends it first.
int GifWriteExtension(GifContext* p, int iLabel) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    bool bOK = GifWriteByte(p, iLabel) == GIF_OK;
    p->blockLength = 0;
    if (iLabel == 0xFE) {
        // PutBlockByte splits text longer than 255 characters into several sub-blocks.
        for (const char* s = p->text; bOK && *s != 0; ++s)
            bOK = PutBlockByte(p, static_cast<unsigned char>(*s));
        bOK = bOK && FlushSubBlock(p);
    } else if (iLabel == 0xFF) {
        std::memcpy(p->block, "NETSCAPE2.0", 11);
        p->blockLength = 11;
        bOK = bOK && FlushSubBlock(p);
        p->block[0] = 1;
        p->block[1] = static_cast<unsigned char>(p->loopCount);
        p->block[2] = static_cast<unsigned char>(p->loopCount >> 8);
        p->blockLength = 3;
        bOK = bOK && FlushSubBlock(p);
    } else if (iLabel == 0xF9) {
        p->block[0] = static_cast<unsigned char>((p->transparency ? 1 : 0) | (p->disposal << 2));
        p->block[1] = static_cast<unsigned char>(p->delay);
        p->block[2] = static_cast<unsigned char>(p->delay >> 8);
        p->block[3] = p->transparentIndex;
        p->blockLength = 4;
        bOK = bOK && FlushSubBlock(p);
    }
    bOK = bOK && GifWriteByte(p, 0) == GIF_OK;
    return bOK ? GIF_OK : GifSetStatus(p, GIF_ERR_WRITE);
}

// Writes the descriptor, the local table if there is one, and the encoded pixels of the current
// rectangle. The ',' in front must already have been sent by the caller.
int GifWriteImage(GifContext* p) {
    if (p == nullptr)
        return GifSetStatus(nullptr, GIF_ERR_HANDLE);
    unsigned char d[9];
    d[0] = static_cast<unsigned char>(p->imageLeft);
    d[1] = static_cast<unsigned char>(p->imageLeft >> 8);
    d[2] = static_cast<unsigned char>(p->imageTop);
    d[3] = static_cast<unsigned char>(p->imageTop >> 8);
    d[4] = static_cast<unsigned char>(p->imageWidth);
    d[5] = static_cast<unsigned char>(p->imageWidth >> 8);
    d[6] = static_cast<unsigned char>(p->imageHeight);
    d[7] = static_cast<unsigned char>(p->imageHeight >> 8);
    unsigned packed = 0;
    if (p->localBits != 0)
        packed |= (p->localBits - 1u) & 7u;
    // The sort flag is bit 5 here but bit 3 in the screen descriptor, as GifReadImage and
    // GifReadHeader also expect.
    if (p->sorted)
        packed |= 0x20;
    if (p->interlaced)
        packed |= 0x40;
    if (p->localTable != nullptr)
        packed |= 0x80;
    d[8] = static_cast<unsigned char>(packed);
    if (!WriteN(p, d, 9) || (p->localTable != nullptr && !WriteN(p, p->localTable, 3u << p->localBits)))
        return GifSetStatus(p, GIF_ERR_WRITE);
    // The local table served this image only; without releasing it, the next image would carry it
    // again.
    std::free(p->localTable);
    p->localTable = nullptr;
    return LzwEncode(p);
}
