// A PDF image made ready for an OCR engine: its sizes, colour space and resolution on the
// page, the pixel format the engine gets (1 bit, 8-bit gray or 24-bit RGB), an optional
// conversion to one bit and a resampling to the recognition resolution. The samples are read
// row by row only when the engine image is filled, into one buffer of the engine image's
// size, which is checked against an allocation limit first.
#pragma once

#include <cstdint>

#include "converter/ocr/ocrengine.h"
#include "images/object/image.h"

namespace PDF {

class COcrPreparedImage {
public:
    // Prepares the image drawn under the matrix (its unit square to the page). False when the
    // samples cannot be read or the sizes are unusable.
    bool Prepare(CImage& image, CDocument* pDocument, const double* pMatrix);

    int GetWidth() const { return m_nTargetWidth; }
    int GetHeight() const { return m_nTargetHeight; }
    int GetBitsPerComponent() const { return m_nBitsPerComponent; }
    CColorSpace* GetColorSpace() const { return m_pColorSpace; }
    bool IsImageMask() const { return m_bImageMask; }
    double GetResolutionX() const { return m_dResolutionX; }
    double GetResolutionY() const { return m_dResolutionY; }
    bool IsBitonal() const;
    bool IsIndexed() const;
    bool IsModified() const { return m_bModified; }

    void ConvertToBitonal();
    // To the resolution when x or y resolution is at least the threshold and above the
    // resolution; never with a negative threshold. True when resampled.
    bool Resample(double dResolution, double dThreshold);
    // Chooses the engine's pixel format; false when the colour space cannot be converted.
    bool ConvertToEngineFormat();
    int GetEngineBitsPerPixel() const { return m_nEngineBits; }
    // Reads the samples into the engine image; false when its buffer exceeds the limit or
    // cannot be allocated (AllocationFailed), or when the samples cannot be read.
    bool FillEngineImage(TIFF::COCRImage& image);
    bool AllocationFailed() const { return m_bAllocationFailed; }

    // The largest engine image buffer in bytes (for tests; 0 restores the default).
    static void SetAllocationLimit(int64_t nBytes);
    static int64_t GetAllocationLimit();

private:
    bool ConvertRow(const unsigned char* pSource, unsigned char* pComponents, unsigned char* pOut);

    BSE::CObjectPtr<IImageStream> m_pSamples;
    CColorSpace* m_pColorSpace = nullptr;
    int m_nComponents = 1;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nTargetWidth = 0;
    int m_nTargetHeight = 0;
    int m_nBitsPerComponent = 0;
    bool m_bImageMask = false;
    double m_dResolutionX = 0;
    double m_dResolutionY = 0;
    bool m_bModified = false;
    bool m_bToBitonal = false;
    int m_nEngineBits = 0;
    bool m_bAllocationFailed = false;
};

} // namespace PDF
