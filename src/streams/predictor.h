// Undoing the prediction of image rows behind an LZW or Flate decoder: the TIFF
// predictor (2) and the PNG predictors (10 to 15, a filter-type byte per row).
#pragma once

#include <vector>

#include "streams/filter.h"

namespace BSE {

class CPredictionParameters {
public:
    // 2 TIFF; 10 to 15 PNG (the type byte of each row decides); any other value
    // passes the data through unchanged.
    std::int32_t m_iPredictor = 1;
    std::int32_t m_iColors = 1;
    std::int32_t m_iColumns = 1;
    std::int32_t m_iBitsPerComponent = 8;
};

// Delivers the rows of the inner decoder with the prediction undone. The geometry
// must be sound (Colors and Columns at least 1, BitsPerComponent 1, 2, 4, 8 or 16,
// a row within a quarter of the decoder memory limit), else the filter is invalid; with a
// pass-through predictor it is not checked. A PNG row of an unknown type counts as
// unpredicted. A last row cut short gives its bytes and the error 0x80300040 (none
// when the inner decoder ended with an error of its own, which it reported).
// Without an error context of its own the filter reports to the inner filter's.
class CPredictionDecodeFilter : public CBufferedDecodeFilter {
public:
    CPredictionDecodeFilter(IBasicStream<unsigned char>* inner, const CPredictionParameters& params,
                            IErrorContext* errorContext = nullptr);

    bool IsValid() const override;

protected:
    ~CPredictionDecodeFilter() override = default;
    std::size_t OnRead(unsigned char* buffer, std::size_t n) override;
    bool DecodeMore() override;
    bool OnReset() override;

private:
    bool Finish();
    void UndoTIFF(unsigned char* row, std::size_t length) const;
    void UndoPNG(int type, unsigned char* row, std::size_t length) const;

    CPredictionParameters m_params;
    bool m_bPassThrough;
    bool m_bGeometryValid = false;
    bool m_bPNG = false;
    std::size_t m_nRowBytes = 0;           // decoded bytes of one row
    std::size_t m_nPixelBytes = 1;         // bytes of one pixel, at least 1
    std::vector<unsigned char> m_previous; // the previous decoded row (PNG)
    std::vector<unsigned char> m_row;      // the current row as read, type byte first for PNG
    bool m_bDone = false;
    bool m_bInnerFailed = false;
    std::uint32_t m_uError = 0;
};

} // namespace BSE
