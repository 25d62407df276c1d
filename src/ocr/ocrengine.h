// The OCR engine interface that plug-ins implement, the recognition job through which the
// system drives an engine, and the image record that crosses the interface both ways.
//
// These classes cross the plug-in boundary: their layouts and the order of their virtual
// operations are fixed (Itanium ABI); plug-ins are built against this header with the same
// compiler and standard library. Keep the headers lean: only the result model and the base
// stream interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/object.h"
#include "ocr/ocrresult.h"

namespace BSE {
template <class T> class IBasicStream;
}

namespace TIFF {

// An image handed to an engine or returned by one: rows from top to bottom, 1 bit (packed from
// the most significant bit, 0 black), 8 bits gray (0 black) or 24 bits R, G, B.
class COCRImage {
public:
    COCRImage() = default;
    COCRImage(const COCRImage&) = delete;
    COCRImage& operator=(const COCRImage&) = delete;
    virtual ~COCRImage();

    // Turns the image upright for a TIFF Orientation value (1 to 8; others copy unchanged).
    // False when memory ran out (a 1-bit image may then stay expanded to 8 bits).
    bool ApplyOrientation(int orientation);
    // One page of a TIFF file: Deflate when compress is set, else uncompressed.
    bool SaveAsTiff(BSE::IBasicStream<unsigned char>* stream, bool compress);
    // The first image of a TIFF file: 1-bit or 8-bit BlackIsZero, or 8-bit RGB, orientation 1
    // or unset, no extra samples, within the image limits of the streams layer.
    bool LoadFromTiff(BSE::IBasicStream<unsigned char>* stream);
    // Frees the samples.
    void FreeSamples();

    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    int32_t m_iBitsPerPixel = 0;
    int32_t m_iBytesPerRow = 0;
    double m_dResX = 0;
    double m_dResY = 0;
    bool m_bWantProcessedImage = true;
    bool m_bEngineOption = true;
    // For an image returned by an engine: the right-angle rotation it applied (degrees) and the
    // remaining skew (radians).
    int32_t m_iRotation = 0;
    double m_dSkew = 0;
    // Owned, allocated with new[].
    unsigned char* m_pSamples = nullptr;
};

// An OCR engine, made and destroyed only by its plug-in.
class COCREngine {
public:
    virtual ~COCREngine() {}
    virtual void Reserved1() = 0;
    // Whether the engine was built completely; asked once after creation.
    virtual bool IsOk() = 0;
    // The engine's last failure (owned by the engine).
    virtual const unsigned short* GetErrorText() = 0;
    virtual int Reserved2() { return 0; }
    virtual bool SetLanguages(const char* languages) = 0;
    virtual bool SetParameters(const char* parameters) = 0;
    // A job id; 0 when the job did not start.
    virtual int32_t StartJob(COCRImage* image, bool option) = 0;
    // With wait: returns when the job ended; 0 succeeded, 2 failed, others not finished.
    virtual int32_t WaitJob(int job, bool wait) = 0;
    // Owned by the engine, valid until the job is released.
    virtual COCRResult* GetResult(int job) = 0;
    virtual COCRImage* GetImage(int job) = 0;
    virtual void Reserved3(int job) = 0;
    virtual void ReleaseJob(int job) = 0;
};

// One recognition job: started, awaited, read, released (also by the destructor).
class COcrJob {
public:
    COcrJob() = default;
    ~COcrJob() { Release(); }
    COcrJob(const COcrJob&) = delete;
    COcrJob& operator=(const COcrJob&) = delete;

    // False when the engine gave no job id: the thread's last error is then 0x8A0E0002 with
    // the engine's text; else the empty error.
    bool Start(COCREngine* engine, COCRImage* image, bool option);
    // The engine's status; 2 sets the same error as a failed start.
    int Wait(bool wait);
    COCRResult* GetResult() const;
    COCRImage* GetImage() const;
    void Release();

    COCREngine* m_pEngine = nullptr;
    int32_t m_iJob = 0;
};

} // namespace TIFF
