// The codec of the portable bitmap family: bitmaps, graymaps and pixmaps in their plain (P1 to
// P3) and raw (P4 to P6) encodings. A file holds one image, decoded in full when it is read;
// writing collects the rows and writes the file when the image ends (P4 for 1-bit grey, P5
// for 8-bit grey, P6 for 8-bit RGB).
//
// Plain bitmap digits are read one by one, with or without white space between them. The
// bitmaps' 1 = black is turned into the framework's 0 = black on reading and back on
// writing. Maximum values other than 1, 3, 15, 255 and 65535 are scaled to 8 bits (up to 255)
// or 16 bits. Sizes are checked against the image limits, and against the data the stream
// holds, before the image buffer is allocated; raw data that end early read as 0xFF bytes.
//
// Writing puts the header out when the image begins and rows written in order at once, so an
// image written top to bottom needs no storage of its own. A row ahead of the next one makes
// the codec hold the rows from the next one on until the image ends; a row written again
// replaces the earlier one in place (the output must be seekable then); rows never written are
// zero bytes.
#pragma once

#include <vector>

#include "images/codecs/codec.h"

namespace PDF {

class CCodecPBM : public CCodec {
public:
    explicit CCodecPBM(BSE::IErrorContext* pErrorContext);
    ~CCodecPBM() override;

    // Reads one token: true for the magic numbers P1 to P6.
    bool Probe(BSE::CBufferedInputStream* pStream) override;
    const char* GetFormatName() override { return "PBM"; }

    // The text of the comment line written after the magic number (the producer's address).
    static void SetComment(const char* szText);
    static const char* GetComment();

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
    // The next token of the held stream into m_szToken; false at the end of the data.
    bool ReadToken();
    // The next token as a number ("%d" alike, saturated); false when missing or not a number.
    bool ReadNumber(int64_t* pValue);
    // The next digit of a plain bitmap (0 or 1), white space and comments skipped; -1 for
    // anything else or the end of the data.
    int ReadBitDigit();
    bool ReadPlain(int iMagic, int64_t nMax);
    void ReadRaw(int iMagic, int64_t nMax, size_t nRows);
    // Packs one row of sample values into image row bytes.
    void PackRow(const uint32_t* pValues, unsigned char* pRow) const;
    // The magic number that the format fields are written as (4, 5 or 6); 0: not writable.
    int WrittenMagic() const;
    // Writes one row of image row bytes (bitmaps turned to 1 = black) at the output position.
    bool PutRow(const unsigned char* pData);

    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pHeld;
    char m_szToken[24] = {};
    std::vector<unsigned char> m_image; // the stored rows, top row first; in writing the held ones
    std::vector<unsigned char> m_row;   // a bitmap row being written
    size_t m_nWrittenRows = 0;          // rows written in order so far
    size_t m_nFirstHeld = 0;            // the first held row; the height when none is held
    int64_t m_nDataStart = -1;          // the output position of the first row
    std::vector<unsigned char> m_fill;  // the row of rows beyond the stored ones
    size_t m_nStoredRows = 0;
    bool m_bHaveBuffer = false;
    // Scaling of sample values: m_nScaleMax > 0 maps 0..m_nScaleMax to the depth's range.
    int64_t m_nScaleMax = 0;
};

} // namespace PDF
