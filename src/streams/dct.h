// The DCT (JPEG) filters over libjpeg.
//
// Decoding delivers the rows top row first, the components of a pixel
// interleaved, one byte per sample: grey, RGB (YCbCr data converted), CMYK
// (YCCK data converted) or, for other component counts, the samples as stored.
// CMYK samples come as libjpeg decodes them; inverting Adobe-style CMYK is the
// caller's business.
//
// Colour transform on decoding: an Adobe APP14 segment in the data decides
// whether 3- and 4-component data are YCbCr / YCCK; without one the settings'
// colour transform does (0 none, 1 convert, -1 automatic: YCbCr for JFIF data
// and for 3 components not named 'R', 'G', 'B', plain CMYK for 4 components).
// After the header is read the settings hold what was found: size, component
// count, the JPEG colour space of the data (0 unknown, 1 grey, 2 RGB, 3 YCbCr,
// 4 CMYK, 5 YCCK), the colour transform applied (1 when YCbCr or YCCK data are
// converted, else 0), the resolution in pixels per inch (JFIF density with
// units, else the Exif resolution; 0 when the data give none) and the Exif
// orientation (1 when there is none).
//
// Errors and warnings of libjpeg go to the error context: an error as
// 0x80300032, a warning as 0x00308032, each with the property "msg" (libjpeg's
// message); every warning code is reported once per pass. Warnings that do not
// mean damaged data (extraneous bytes before a marker, an unknown JFIF revision
// or Adobe transform, a bad ICC marker, irregular scan parameters) are reported
// only with the strict flag. An error ends the data. A header whose size exceeds
// the image limits, or whose coefficient buffer (progressive data) exceeds the
// decoder memory limit, is refused with 0x80300040; more than 1000 scans end the
// data with an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "base/object.h"
#include "streams/filter.h"

namespace BSE {

constexpr std::uint32_t kDCTError = MSG::kErrorInJPEGData;
constexpr std::uint32_t kDCTWarning = MSG::kWarningInJPEGData;

// JPEG colour-space codes of CDCTParameters::m_iColorSpace.
enum EDCTColorSpace : std::int32_t {
    eDCTUnknown = 0,
    eDCTGray = 1,
    eDCTRGB = 2,
    eDCTYCbCr = 3,
    eDCTCMYK = 4,
    eDCTYCCK = 5,
};

class CDCTParameters {
public:
    CDCTParameters() = default;

    // Pixels per inch (0: not known).
    double m_dXResolution = 0;
    double m_dYResolution = 0;
    std::int32_t m_iWidth = 0;
    std::int32_t m_iHeight = 0;
    std::int32_t m_iComponents = 0;
    // EDCTColorSpace.
    std::int32_t m_iColorSpace = eDCTUnknown;
    // -1 automatic, 0 none, 1 RGB/YCbCr (CMYK/YCCK) conversion.
    std::int32_t m_iColorTransform = -1;
    // 1 to 100, for the encoder.
    std::int32_t m_iQuality = 75;
    // For the encoder: the colour components keep the full resolution of the image (by default
    // they are kept at half resolution across and down, which smears sharp colour edges).
    bool m_bFullColourResolution = false;
    // The Exif Orientation value, 1 to 8.
    std::int32_t m_iOrientation = 1;
    // Report every libjpeg warning, not only those that mean damaged data.
    bool m_bStrict = false;
};

// What the Exif reader finds in an APP1 segment.
struct SExifInfo {
    int iOrientation = 0; // 0: none
    double dXResolution = 0; // pixels per inch, 0: none
    double dYResolution = 0;
};

// Reads the orientation and resolution from the body of an APP1 segment (it
// starts with "Exif\0\0"). False when it is no Exif segment or its TIFF header
// is broken; entries that cannot be read are left out.
bool ReadExif(const unsigned char* data, std::size_t size, SExifInfo& info);

class CDCTDecodeFilter : public CBufferedDecodeFilter {
public:
    // Reads the header (after the tables of the tables stream when one is
    // given: abbreviated JPEG data) and fills the settings.
    CDCTDecodeFilter(IBasicStream<unsigned char>* inner, CDCTParameters& params,
                     IErrorContext* errorContext, IBasicStream<unsigned char>* tables = nullptr);

    // False when the header could not be read or was refused.
    bool IsValid() const override;

    const CDCTParameters& GetParameters() const { return m_params; }

    struct SState;
    // Called by libjpeg.
    void OnMessage(int level);
    void OnFatal();
    void OnTooManyScans();
    std::size_t FillSource(const unsigned char*& data);

protected:
    ~CDCTDecodeFilter() override;

    bool DecodeMore() override;
    bool OnReset() override;

private:
    bool Open();
    bool ApplyHeader();
    void Close();
    // Reports the error; with endData the data end with it (ReadEx answers -1).
    void Failed(std::uint32_t code, bool endData);

    CDCTParameters m_params;
    CObjectPtr<IBasicStream<unsigned char>> m_pTables;
    // The bytes of the image its dictionary describes (0: not known), which bound the decoder.
    std::int64_t m_nImageBytes;
    std::unique_ptr<SState> m_pState;
    std::vector<unsigned char> m_source;
    IBasicStream<unsigned char>* m_pSource = nullptr;
    bool m_bValid = false;
    bool m_bFinished = false;
    std::size_t m_nRowBytes = 0;
    std::vector<int> m_reported; // warning codes reported in this pass
};

// Takes interleaved 8-bit rows of the settings' width and component count.
// Colour spaces: grey (1 component), RGB (3; stored as YCbCr unless the colour
// transform is 0, then as RGB with an Adobe segment), YCbCr (3, stored as
// they are), CMYK (4; stored as YCCK when the colour transform is 1), YCCK (4)
// and unknown (1 to 4 components stored as they are). A resolution above 0 goes
// into the JFIF density (grey and YCbCr data). The JPEG data is complete when
// the filter is closed or released; missing rows are written as zero samples
// and reported with 0x80300040.
class CDCTEncodeFilter : public CBufferedEncodeFilter {
public:
    CDCTEncodeFilter(IBasicStream<unsigned char>* output, const CDCTParameters& params,
                     IErrorContext* errorContext);

    // False when the settings cannot be encoded or libjpeg failed to start.
    bool IsValid() const override;

    // The component count used.
    int GetComponents() const { return m_iComponents; }

    struct SState;
    void OnMessage(int level);
    void OnFatal();
    bool FlushDestination(std::size_t n);

protected:
    ~CDCTEncodeFilter() override;

    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    bool Start();
    bool StartCompress();
    bool WriteRow();
    bool FinishCompress();

    CDCTParameters m_params;
    std::unique_ptr<SState> m_pState;
    bool m_bStarted = false;
    bool m_bFailed = false;
    int m_iComponents = 0;
    int m_iInputSpace = 0;
    bool m_bIncomplete = false;
    std::vector<unsigned char> m_row;
    std::size_t m_nRowFill = 0;
    int m_iRows = 0;
    std::vector<unsigned char> m_dest;
};

} // namespace BSE
