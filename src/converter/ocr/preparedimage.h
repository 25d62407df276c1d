// The bound of the image an OCR engine is handed: the largest sample buffer in bytes. Images
// are prepared by PDF::COcrImageSource (ocr/pdf/ocrimagesource.h); one whose buffer would exceed
// the bound is not recognised ("Failed to allocate memory").
#pragma once

#include <cstdint>

namespace PDF {

class COcrPreparedImage {
public:
    // The largest engine image buffer in bytes (for tests; 0 restores the default, 1 GiB).
    static void SetAllocationLimit(int64_t nBytes);
    static int64_t GetAllocationLimit();
};

} // namespace PDF
