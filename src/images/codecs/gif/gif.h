// A small GIF library with a plain function interface: reads and writes GIF87a and GIF89a
// files and the JIF99a variant (image data as a zlib stream). All input and output goes
// through two caller-supplied functions; errors become status codes, each reported to the
// context's error handler (by default a "GIF Error: %s\n" line on standard error). The pixels
// of the logical screen live in one bottom-up buffer of palette indices: the pixel at screen
// row y (0 = top) and column x lies at (height - 1 - y) x row stride + x.
//
// Hostile data stay inside the buffers: every pixel store is checked against the buffer as it
// was allocated, codes above the next free code end the image with GIF_ERR_DECODE, and the
// joined data of a JIF image never exceed their buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum {
    GIF_OK = 1,
    GIF_ERR_HEADER = -1,
    GIF_ERR_MEMORY = -2,
    GIF_ERR_HANDLE = -3,
    GIF_ERR_TAG = -4,
    GIF_ERR_DESCRIPTOR = -5,
    GIF_ERR_READ = -6,
    GIF_ERR_WRITE = -7,
    GIF_ERR_DECODE = -8,
    GIF_ERR_ENCODE = -9,
};

struct GifContext;
typedef void (*GifErrorHandler)(GifContext* pContext);
typedef size_t (*GifReadFunc)(void* pUser, unsigned char* pBuffer, size_t n);
typedef size_t (*GifWriteFunc)(void* pUser, const unsigned char* pData, size_t n);

struct GifContext {
    GifErrorHandler errorHandler;
    int32_t status;
    void* user;
    GifReadFunc read;
    GifWriteFunc write;
    uint16_t screenWidth, screenHeight;
    uint16_t imageLeft, imageTop, imageWidth, imageHeight;
    uint32_t rowStride; // screen width rounded up to a multiple of 4 (wider than 16 bits)
    uint16_t globalBits, localBits;
    uint16_t colorResolution;
    uint8_t background, aspect;
    int32_t interlaced;
    int32_t sorted;
    unsigned char* globalTable;
    unsigned char* localTable;
    unsigned char* pixels;
    uint32_t pixelStride, pixelRows; // the pixel buffer as allocated
    int32_t headerWritten;
    uint16_t delay;
    uint8_t previousDisposal, disposal;
    uint16_t loopCount;
    int32_t transparency;
    uint8_t transparentIndex;
    char text[4096];
    int32_t jif;
    uint32_t bitBuffer;
    uint16_t bitCount;
    uint16_t codeSize;
    uint8_t blockLength;
    uint16_t readPosition;
    unsigned char block[256];
    size_t maxBuffer; // the largest pixel or JIF buffer allocated (GIF_ERR_MEMORY beyond); 0: any
};

// Set-up and teardown.
int GifCreate(GifContext** ppContext);
int GifSetIO(GifContext* p, void* pUser, GifReadFunc pfnRead, GifWriteFunc pfnWrite);
int GifSetFile(GifContext* p, FILE* pFile);
void GifFree(GifContext* p);
int GifSetStatus(GifContext* p, int iStatus);
void GifDefaultErrorHandler(GifContext* p);
const char* GifStatusText(int iStatus);

// Reading.
int GifProbe(GifContext* p);
int GifReadHeader(GifContext* p);
int GifReadBlockType(GifContext* p);
int GifReadExtension(GifContext* p);
int GifReadImage(GifContext* p);
int GifGetWidth(GifContext* p);
int GifGetHeight(GifContext* p);
unsigned char* GifGetColorTable(GifContext* p, int* pBits);
int GifGetTransparent(GifContext* p, int* pIndex);
int GifGetDelay(GifContext* p);
const char* GifGetComment(GifContext* p);
unsigned char* GifGetImageData(GifContext* p);

// Writing.
int GifSetWidth(GifContext* p, int w);
int GifSetHeight(GifContext* p, int h);
unsigned char* GifAllocColorTable(GifContext* p, int iBits);
int GifSetColorTable(GifContext* p, int iBits, unsigned char* pTable);
int GifSetTransparent(GifContext* p, int iValue);
int GifSetInterlace(GifContext* p, int bInterlace);
int GifSetDelay(GifContext* p, int iDelay);
int GifSetComment(GifContext* p, const char* szText);
int GifSetImageData(GifContext* p, const unsigned char* pPixels);
int GifWriteHeader(GifContext* p, int bGIF89a);
int GifWriteByte(GifContext* p, int iByte);
int GifWriteExtension(GifContext* p, int iLabel);
int GifWriteImage(GifContext* p);
