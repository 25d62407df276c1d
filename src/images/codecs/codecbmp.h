// The Windows bitmap codec, in two modes: BMP files (with the 14-byte file header) and DIB
// data (the info header first; only writing differs). A file holds one image, decoded in full
// when it is read: palettes of 1 to 8 bits, RLE8 and RLE4, 16 and 32 bits with or without
// bit fields, 24 bits, and alpha from 108- and 124-byte headers. The pixel data are read from
// the file header's offset when it lies after the colour table. Pixels the data never set
// (RLE gaps, missing rows) are 0.
//
// Writing collects the rows and writes the file when the image ends: grey of 1, 4 and 8 bits
// with a grey ramp (2 bits as 4-bit and 3, 5, 6, 7 bits as 8-bit indices into a ramp of their
// own size, 16 bits as the high bytes), palettes of 1, 2 (as 4), 4 and 8 bits (3, 5, 6 and 7
// as 8), 24-bit RGB (16-bit samples are
// reduced to their high byte) and 32-bit grey and alpha, RGB and alpha, or CMYK turned into
// RGB by the colour management, in a 108-byte header. Other depths are refused.
#pragma once

#include <memory>
#include <vector>

#include "images/codecs/codec.h"

namespace DOC {
class CCMS;
}

namespace PDF {

class CCodecBMP : public CCodec {
public:
    // bFileHeader: true for BMP files, false for DIB data.
    CCodecBMP(BSE::IErrorContext* pErrorContext, bool bFileHeader = true);
    ~CCodecBMP() override;

    // True when the stream starts with "BM".
    bool Probe(BSE::CBufferedInputStream* pStream) override;
    const char* GetFormatName() override { return m_bFileHeader ? "BMP" : "DIB"; }
    // 8-bit grey, or 8-bit RGB with no two components more than 3 apart, passing the
    // histogram test.
    bool IsRadiograph() override;

protected:
    bool DoOpen(BSE::CBufferedInputStream* pStream) override;
    bool DoCreate(BSE::IBasicStream<unsigned char>* pStream) override;
    bool DoClose() override;
    bool DoReadImage(int iIndex) override;
    bool DoBeginImage() override;
    bool DoEndImage() override;
    bool DoWriteRow(int iRow, const unsigned char* pData) override;
    bool DoReadRow(int iRow, unsigned char* pBuffer) override;
    BSE::IBasicStream<unsigned char>* DoGetEncodedStream() override { return nullptr; }

private:
    struct SHeader;
    bool DecodeRows(const SHeader& h);
    bool DecodeRLE(const SHeader& h);

    std::vector<unsigned char> m_image; // buffer row r: the r-th row of the file from the bottom
    bool m_bHaveBuffer = false;
    bool m_bFileHeader = true;
    bool m_bBottomUp = true;
    std::unique_ptr<DOC::CCMS> m_pCMS; // writing CMYK: made on first use, kept to the end
    int64_t m_nOffBits = 0; // the file header's offset of the pixel data
};

} // namespace PDF
