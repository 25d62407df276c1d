// A reader of the JP2 / JPX file boxes that describe an image ('ihdr', 'bpcc',
// 'colr', 'pclr', 'cmap', 'cdef', 'res ' with 'resc' and 'resd', all inside
// 'jp2h') and of the main-header SIZ segment of the codestream, for what the
// JPEG 2000 library does not tell: each colour specification's method,
// precedence, approximation and enumerated space, the palette, the channel
// definitions and the resolution.
//
// The reader reads the data sequentially from the current position up to the
// end of the SIZ segment of the first codestream (a 'jp2c' box, or bare
// codestream data) and keeps the codestream bytes it read, so that a decoder
// can be given the codestream without reading the data twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "streams/stream.h"

namespace BSE {

constexpr std::uint32_t JP2BoxType(const char (&name)[5]) {
    return std::uint32_t(static_cast<unsigned char>(name[0])) << 24 |
           std::uint32_t(static_cast<unsigned char>(name[1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(name[2])) << 8 |
           std::uint32_t(static_cast<unsigned char>(name[3]));
}

// One 'colr' box.
struct SJP2ColourSpec {
    int iMethod = 0;     // METH: 1 enumerated, 2 restricted ICC, 3 any ICC, 4 vendor
    int iPrecedence = 0; // PREC, signed
    int iApprox = 0;     // APPROX
    std::uint32_t uEnumCS = 0;
    // The CIELab parameters RL, OL, RA, OA, RB, OB, IL when the box has them.
    bool bHasLabParams = false;
    std::uint32_t uLab[7] = {};
    // The colour-space signature of an ICC profile's header (e.g. 'RGB '), 0 when none.
    std::uint32_t uProfileSpace = 0;
    std::uint32_t uProfileLength = 0;
    // The ICC profile's bytes (METH 2 or 3).
    std::vector<unsigned char> profile;
};

// One entry of the 'cdef' box.
struct SJP2ChannelDef {
    unsigned uChannel = 0;
    unsigned uType = 0;        // 0 colour, 1 opacity, 2 premultiplied opacity, 65535 unspecified
    unsigned uAssociation = 0; // 0 the whole image, 1.. a colour, 65535 none
};

// The 'pclr' box: entries x columns values, each column with its depth byte
// (bits 0 to 6 the bit depth - 1, bit 7 signed).
struct SJP2Palette {
    int iEntries = 0;
    int iColumns = 0;
    std::vector<unsigned char> depths;
    std::vector<std::uint32_t> values; // row by row
};

// One entry of the 'cmap' box.
struct SJP2Mapping {
    unsigned uComponent = 0;
    unsigned uType = 0; // 0 direct, 1 palette
    unsigned uColumn = 0;
};

// One component of the SIZ segment.
struct SJ2KComponent {
    int iPrecision = 0; // 1 to 128
    bool bSigned = false;
    int iDx = 1;
    int iDy = 1;
};

// The SIZ segment.
struct SJ2KSize {
    unsigned uCapabilities = 0; // Rsiz
    std::uint32_t uX1 = 0, uY1 = 0, uX0 = 0, uY0 = 0;
    std::uint32_t uTileWidth = 0, uTileHeight = 0, uTileX0 = 0, uTileY0 = 0;
    std::vector<SJ2KComponent> components;

    std::int64_t Width() const { return std::int64_t(uX1) - uX0; }
    std::int64_t Height() const { return std::int64_t(uY1) - uY0; }
    std::int64_t TilesAcross() const { return (std::int64_t(uX1) - uTileX0 + uTileWidth - 1) / uTileWidth; }
    std::int64_t TilesDown() const { return (std::int64_t(uY1) - uTileY0 + uTileHeight - 1) / uTileHeight; }
    // The samples of component c over the whole image (for sizes within the image limits).
    std::int64_t ComponentSamples(std::size_t c) const;
};

class CJP2Reader {
public:
    // Reads from the stream's current position. False, with m_error, when the
    // data are no JPEG 2000 data, a box or the SIZ segment is broken, a box
    // exceeds the buffer size limit, or no codestream follows.
    bool Read(IBasicStream<unsigned char>* input);

    // True for JP2 / JPX boxes, false for a bare codestream.
    bool m_bBoxes = false;
    bool m_bHasHeaderBox = false; // 'jp2h'
    // 'ihdr' (when m_bHasImageHeader).
    bool m_bHasImageHeader = false;
    std::uint32_t m_uHeight = 0;
    std::uint32_t m_uWidth = 0;
    unsigned m_uComponents = 0;
    unsigned m_uBitsPerComponent = 0; // the raw byte: 255 when 'bpcc' gives the depths
    // 'bpcc': one raw depth byte per component.
    std::vector<unsigned char> m_bitsPerComponent;
    std::vector<SJP2ColourSpec> m_colourSpecs;
    bool m_bHasPalette = false;
    SJP2Palette m_palette;
    std::vector<SJP2Mapping> m_mappings;
    bool m_bHasChannelDefs = false;
    std::vector<SJP2ChannelDef> m_channelDefs;
    // Pixels per inch of 'resc' (capture) and 'resd' (display); 0 when absent.
    double m_dCaptureX = 0, m_dCaptureY = 0, m_dDisplayX = 0, m_dDisplayY = 0;

    SJ2KSize m_size;
    // The bytes of the codestream that were read (its start up to the end of SIZ).
    std::vector<unsigned char> m_codestreamStart;
    // The codestream's length, -1 when it runs to the end of the data.
    std::int64_t m_nCodestreamLength = -1;

    std::string m_error;
    // Irregularities that do not stop decoding (a box after which the rest of
    // 'jp2h' cannot be read, entries that name missing channels, 'ihdr'
    // disagreeing with the codestream).
    std::vector<std::string> m_problems;

private:
    bool Fail(const char* text);
    bool ReadCodestreamHeader(IBasicStream<unsigned char>* input, std::int64_t length);
    bool ReadHeaderBox(const unsigned char* data, std::size_t size);
    bool ReadResolution(const unsigned char* data, std::size_t size);
};

} // namespace BSE
