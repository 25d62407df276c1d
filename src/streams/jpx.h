// The JPX (JPEG 2000) filters over OpenJPEG, with our own reader of the JP2
// header boxes (jp2boxes.h).
//
// Decoding: the decoder reads the boxes and the codestream header when it is
// made and fills the settings; the codestream is decoded on the first read.
// It delivers the codestream's components in their order, interleaved, in rows
// padded to a whole byte, with the data bit depth: the smallest of 1, 2, 4, 8
// and 16 that holds the deepest component (components of other depths are
// scaled to it; signed samples are made unsigned by adding 2^(depth-1)). With
// a palette the indices are delivered as they are and the palette goes into
// the settings. Subsampled components are repeated to the full size.
//
// Check flags: the caller sets the checks it wants in m_iCheckFlags; the
// decoder clears each requested check that fails:
//   0x01  several colour specifications without exactly one with APPROX 1
//   0x02  the colour specification's METH is not 1, 2 or 3
//   0x04  the enumerated colour space 19 (CIEJab) is used
//   0x08  the colour channels differ in bit depth
//   0x10  a bit depth outside 1 to 38
//   0x20  opacity channels that /SMaskInData cannot stand for (more than one,
//         or one not associated with the whole image)
// and sets, whatever was requested:
//   0x40  on an error: the header or the codestream header cannot be read, the
//         data need a feature the decoder lacks, or a limit refuses them
//   0x80  on a recoverable error: a channel of undefined type, or header boxes
//         that are irregular but do not stop decoding
// The PDF layer reports 0x40 as an error and 0x80 as a warning, so a
// recoverable problem is never flagged 0x40.
//
// Colour-space kinds of m_iColorSpace: 0 grey, 1 RGB, 2 CMYK, 3 YCbCr (sYCC),
// 4 CIELab, 5 an ICC profile, 6 another space; -1 unknown. Without a usable
// colour specification the kind follows the component count (1 or 2 grey, 3
// RGB, 4 CMYK).
//
// Errors of OpenJPEG go to the error context as 0x80300033 with the property
// "msg"; header boxes that cannot be read as 0x80300033 too; a size beyond the
// image limits or a working memory estimate beyond the decoder memory limit (or
// beyond what the image's size in the settings needs; without that size, beyond
// what the data can back: 16 Mi samples, or 1024 a byte of data) as 0x80300040,
// before OpenJPEG allocates anything for the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/messagecodes.h"
#include "base/object.h"
#include "streams/filter.h"

struct opj_image;

namespace BSE {

constexpr std::uint32_t kJPXError = MSG::kErrorInJPEG2000Data_80300033;

enum EJPXCheck : std::int32_t {
    eJPXCheckApprox = 0x01,
    eJPXCheckMethod = 0x02,
    eJPXCheckNoCIEJab = 0x04,
    eJPXCheckColorDepths = 0x08,
    eJPXCheckDepthRange = 0x10,
    eJPXCheckOpacity = 0x20,
    eJPXCheckAll = 0x3F,
    eJPXFlagError = 0x40,
    eJPXFlagRecoverable = 0x80,
};

enum EJPXColorSpace : std::int32_t {
    eJPXUnknown = -1,
    eJPXGray = 0,
    eJPXRGB = 1,
    eJPXCMYK = 2,
    eJPXYCbCr = 3,
    eJPXLab = 4,
    eJPXICC = 5,
    eJPXOther = 6,
};

class CJPXParameters {
public:
    CJPXParameters() = default;
    ~CJPXParameters();
    CJPXParameters(const CJPXParameters&) = default;
    CJPXParameters& operator=(const CJPXParameters&) = default;

    // Pixels per inch (0: not known).
    double m_dXResolution = 0;
    double m_dYResolution = 0;
    // The size of the codestream; given to the decoder, the size of the image its dictionary
    // describes (0: not known), which bounds the decoder's memory.
    std::int32_t m_iWidth = 0;
    std::int32_t m_iHeight = 0;
    // The precision of the codestream's first component (encoder: of every component).
    std::int32_t m_iBitsPerComponent = 0;
    // The codestream's component count.
    std::int32_t m_iComponents = 0;
    // EJPXColorSpace.
    std::int32_t m_iColorSpace = eJPXUnknown;
    // The palette: entries x components bytes (8 bits each), or empty.
    std::vector<unsigned char> m_palette;
    std::int32_t m_iPaletteEntries = 0;
    std::int32_t m_iPaletteComponents = 0;
    // CIELab ranges: L min and max, a min and max, b min and max.
    double m_dLabRange[6] = {0, 100, -100, 100, -100, 100};
    // 100 encodes losslessly; below, the lower the smaller.
    std::int32_t m_iQuality = 100;
    // What the decoder delivers: channels per pixel and bits per channel.
    std::int32_t m_iChannels = 0;
    std::int32_t m_iBitDepth = 0;
    // EJPXCheck bits.
    std::int32_t m_iCheckFlags = 0;
    // Decoder: the colour-space signature of the ICC profile used (e.g. 'RGB '), 0 when none,
    // and the profile's bytes.
    std::uint32_t m_uProfileSpace = 0;
    std::vector<unsigned char> m_profile;
    // Decoder: three sYCC components of 8 or 16 bits are delivered as RGB (set by a caller whose
    // image has no colour space of its own, so that the data's colour applies). m_iColorSpace
    // stays eJPXYCbCr; m_bYCCAsRGB is cleared when the data are delivered as they are.
    bool m_bYCCAsRGB = false;
    // Encoder: the file-type brand is "jpx " whatever the colour space (CMYK and CIELab
    // always have it).
    bool m_bJPXBrand = false;
};

class CJPXDecodeFilter : public CBufferedDecodeFilter {
public:
    CJPXDecodeFilter(IBasicStream<unsigned char>* inner, CJPXParameters& params, IErrorContext* errorContext);

    // True while the decoder holds an open codestream.
    bool IsValid() const override;

    // The channels per pixel, the codestream's bits per component and the
    // index of the opacity channel (-1 when there is none).
    int GetChannelCount() const { return m_params.m_iChannels; }
    int GetBitsPerComponent() const { return m_params.m_iBitsPerComponent; }
    int GetOpacityChannel() const { return m_iOpacity; }
    const CJPXParameters& GetParameters() const { return m_params; }

    // Called by OpenJPEG.
    std::size_t ReadCodestream(unsigned char* buffer, std::size_t n);
    std::int64_t SkipCodestream(std::int64_t n);
    bool SeekCodestream(std::int64_t position);
    void OnLibraryMessage(const char* message, bool error);

protected:
    ~CJPXDecodeFilter() override;

    bool DecodeMore() override;
    bool OnReset() override;

private:
    bool Open(bool first);
    void ReleaseCodec();
    bool Decode();
    void Fail(std::uint32_t code, const std::string& text, bool endData);
    static void YCCToRGB(unsigned char* row, int width, int depth);

    CJPXParameters m_params;
    // The pixels of the image its dictionary describes (0: not known), which bound the decoder.
    std::int64_t m_nImagePixels;
    void** m_pCodec = nullptr;  // opj_codec_t*
    void** m_pStream = nullptr; // opj_stream_t*
    opj_image* m_pImage = nullptr;
    bool m_bOpen = false;
    bool m_bDecoded = false;
    bool m_bPalette = false;
    int m_iOpacity = -1;
    int m_iRow = 0;
    std::size_t m_nRowBytes = 0;
    std::string m_error;
    // The codestream as OpenJPEG sees it: the bytes the box reader took, then
    // the input; positions count from the codestream's start.
    std::vector<unsigned char> m_peek;
    std::int64_t m_nCodestreamPos = 0;
    std::int64_t m_nInputPos = 0;       // the input's position in codestream terms
    std::int64_t m_nInputStart = -1;    // the input's position of the codestream start, -1 unknown
    std::int64_t m_nCodestreamLength = -1;
};

// Takes interleaved rows of the settings' width and component count, packed at
// the settings' bits per component (1, 2, 4, 8 or 16, big-endian), and writes a
// JP2 file (JPX for CMYK and CIELab): the header boxes (with a palette and its
// mapping when the settings have one, and the capture resolution when they have
// one) and a codestream of horizontal bands, each band one tile, encoded as the
// rows arrive. Quality 100 (and any palette image) is lossless (reversible 5/3
// wavelet); below, the irreversible 9/7 wavelet at a compression ratio of
// (100 - quality) / 2 to 1. The file is complete when the filter is closed or
// released; missing rows are written as zero samples and reported with
// 0x80300040.
class CJPXEncodeFilter : public CBufferedEncodeFilter {
public:
    CJPXEncodeFilter(IBasicStream<unsigned char>* output, const CJPXParameters& params,
                     IErrorContext* errorContext);

    // False when the settings cannot be encoded or OpenJPEG failed.
    bool IsValid() const override;

    // Called by OpenJPEG.
    std::size_t WriteCodestream(const unsigned char* data, std::size_t n);
    void OnLibraryMessage(const char* message, bool error);

protected:
    ~CJPXEncodeFilter() override;

    std::size_t OnWrite(const unsigned char* data, std::size_t n) override;
    bool OnClose() override;

private:
    bool Start();
    bool WriteBoxes();
    void TakeRow();
    bool EncodeBand();
    void ReleaseCodec();

    CJPXParameters m_params;
    void** m_pCodec = nullptr;  // opj_codec_t*
    void** m_pStream = nullptr; // opj_stream_t*
    opj_image* m_pImage = nullptr;
    bool m_bStarted = false;
    bool m_bFailed = false;
    int m_iKind = eJPXUnknown;
    int m_iBandRows = 0;
    int m_iRow = 0;       // rows taken
    int m_iBandFill = 0;  // rows in the current band
    unsigned m_uTile = 0; // the next tile's index
    std::size_t m_nSampleBytes = 1;
    std::vector<unsigned char> m_row;
    std::size_t m_nRowFill = 0;
    std::vector<unsigned char> m_band; // planar samples of the current band
    std::string m_error;
};

} // namespace BSE
