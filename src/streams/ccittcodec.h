// Group 3 and Group 4 fax coding: modified Huffman (one-dimensional), the mixed
// one- and two-dimensional Group 3 coding and the pure two-dimensional Group 4
// coding, over rows of packed 1-bit pixels (most significant bit first, each row
// padded to a whole byte).
//
// The decoder pulls coded bytes from an ICCITTSource and hands out one row at a
// time; it keeps only the reference row and the current row, so its memory is
// bounded by the row width whatever the data claim. The encoder takes rows and
// collects whole coded bytes in a buffer that its user empties.
//
// Pixel values: with BlackIs1 false a 0 bit is black, with BlackIs1 true a 1 bit.
//
// Decoding rules:
// - The decoder stops after Rows rows (when not 0) or at an end of block, which
//   it always recognises: two end-of-line patterns in a row (the end-of-block
//   pattern of Group 4, the start of the return-to-control sequence of Group 3),
//   fill zeros allowed before each.
// - End-of-line patterns are accepted before any row, with any number of fill
//   zeros. Where rows start on byte boundaries (EncodedByteAlign before each
//   row, row-end alignment after each row) and EndOfLine is set, the pattern is
//   looked for before aligning, since fill bits may put it anywhere in its
//   byte; without EndOfLine the decoder aligns first, because fill zeros and
//   the zeros a row may start with can look like a pattern.
// - DamagedRowsBeforeError counts the damaged rows of the whole image. A
//   tolerated row is replaced by the row before when that was good, else by a
//   white row, and decoding resumes at the next end-of-line pattern.
//
// Encoding writes an end-of-line pattern before each row with EndOfLine; with
// either alignment flag fill zeros make each pattern end on a byte boundary,
// without EndOfLine the rows start on byte boundaries (EncodedByteAlign) or end
// with fill bits (row-end alignment). EndOfBlock adds the end-of-block pattern
// (K < 0) or the return-to-control sequence of six patterns (K >= 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace BSE {

// The settings of the fax coders.
class CCCITTFaxParameters {
public:
    // < 0: Group 4; 0: Group 3 one-dimensional; > 0: Group 3 two-dimensional, at
    // most K - 1 two-dimensional rows after each one-dimensional row.
    int m_iK = 0;
    int m_iColumns = 1728;
    // Rows to decode (0: until the data end).
    int m_iRows = 0;
    // Damaged rows tolerated (replaced) before decoding stops with an error;
    // applies when EndOfLine is set and K is not negative.
    int m_iDamagedRowsBeforeError = 0;
    bool m_bBlackIs1 = false;
    // Each coded row starts on a byte boundary (fill bits before it).
    bool m_bEncodedByteAlign = false;
    // After each row the data move on to the next byte boundary.
    bool m_bRowEndByteAlign = false;
    // An end-of-line pattern precedes each row.
    bool m_bEndOfLine = false;
    // The data end with an end-of-block pattern (Group 4) or a return-to-control
    // sequence (Group 3).
    bool m_bEndOfBlock = true;
    // The bits of each coded byte run from the least significant to the most
    // significant.
    bool m_bLSBFirst = false;
};

// Supplies coded bytes to the decoder.
class ICCITTSource {
public:
    // Up to size bytes into the buffer; 0 at the end of the data.
    virtual std::size_t ReadCoded(unsigned char* buffer, std::size_t size) = 0;

protected:
    ~ICCITTSource() = default;
};

class CCCITTDecoder {
public:
    enum EResult {
        eRow,  // a row was written
        eEnd,  // the data ended; no row
        eError // the data are damaged beyond the tolerated rows; no row
    };

    // The decoder clears EndOfLine and the row-end alignment for a negative K.
    CCCITTDecoder(const CCCITTFaxParameters& params, ICCITTSource* source);
    CCCITTDecoder(const CCCITTDecoder&) = delete;
    CCCITTDecoder& operator=(const CCCITTDecoder&) = delete;

    // False for a width outside 1 to the image width limit or a missing source.
    bool IsValid() const { return m_bValid; }
    std::size_t GetRowBytes() const { return m_nRowBytes; }
    int GetColumns() const { return m_iColumns; }

    // Decodes the next row into GetRowBytes bytes. After eEnd or eError every
    // further call answers the same.
    EResult DecodeRow(unsigned char* row);

    // Rows handed out so far (including replaced damaged rows).
    int GetRowCount() const { return m_iRow; }
    // Damaged rows replaced so far.
    int GetDamagedRowCount() const { return m_iDamaged; }
    // After eError: what was wrong, and the zero-based row it was found in.
    const char* GetErrorText() const { return m_errorText.c_str(); }
    int GetErrorRow() const { return m_iErrorRow; }
    // True when the data ended inside a row (eError) or before Rows rows (eEnd).
    bool IsTruncated() const { return m_bTruncated; }
    // The coded bits taken by the rows and patterns decoded so far (the source may have handed
    // out more: the decoder reads ahead).
    std::uint64_t GetBitPosition() const { return m_nBitPos; }

    // Back to the first row; the caller rewinds the source first.
    void Restart();

private:
    enum EStatus { eOk, eBad, eEndOfData };

    // Bit input.
    bool Fill();
    std::uint32_t Peek(int n);
    void Consume(int n);
    int Available();
    void Align();

    int TryEndOfLine();
    bool EndOfBlockAhead();
    EStatus DecodeRun(int color, int& run);
    EStatus Decode1D();
    EStatus Decode2D();
    bool AddChange(int position);
    void SkipToEndOfLine();
    void MakeRow(const std::vector<int>& changes, unsigned char* row) const;
    EResult Fail(const char* text, bool truncated);

    CCCITTFaxParameters m_params;
    ICCITTSource* m_pSource;
    bool m_bValid = false;
    int m_iColumns = 0;
    std::size_t m_nRowBytes = 0;

    unsigned char m_input[4096];
    std::size_t m_nInPos = 0;
    std::size_t m_nInLen = 0;
    bool m_bSourceEnd = false;
    std::uint64_t m_acc = 0; // valid bits left-aligned
    int m_nBits = 0;
    std::uint64_t m_nBitPos = 0;
    bool m_bOverrun = false;

    std::vector<int> m_ref; // changing elements of the reference row, with sentinels
    std::vector<int> m_cur; // changing elements of the row being decoded
    std::vector<unsigned char> m_lastRow;
    bool m_bLastDamaged = false;
    int m_iRow = 0;
    int m_iDamaged = 0;
    int m_iErrorRow = -1;
    bool m_bTruncated = false;
    bool m_bDone = false;
    EResult m_final = eEnd;
    std::string m_errorText;
};

class CCCITTEncoder {
public:
    // The encoder clears EndOfLine and the row-end alignment for a negative K, as
    // the decoder does.
    explicit CCCITTEncoder(const CCCITTFaxParameters& params);
    CCCITTEncoder(const CCCITTEncoder&) = delete;
    CCCITTEncoder& operator=(const CCCITTEncoder&) = delete;

    // False for a width outside 1 to the image width limit.
    bool IsValid() const { return m_bValid; }
    std::size_t GetRowBytes() const { return m_nRowBytes; }

    // Codes one row of GetRowBytes bytes.
    void EncodeRow(const unsigned char* row);
    // Writes the end-of-block pattern (when EndOfBlock is set) and the last bits.
    void Finish();

    // The whole coded bytes not yet taken; ClearOutput empties the buffer.
    const std::vector<unsigned char>& GetOutput() const { return m_out; }
    void ClearOutput() { m_out.clear(); }
    int GetRowCount() const { return m_iRow; }

private:
    void PutBits(std::uint32_t code, int length);
    void PadTo(int bitInByte);
    void PutEndOfLine();
    void PutRun(int color, int run);
    void Encode1D();
    void Encode2D();

    CCCITTFaxParameters m_params;
    bool m_bValid = false;
    bool m_bFinished = false;
    int m_iColumns = 0;
    std::size_t m_nRowBytes = 0;
    std::vector<int> m_ref;
    std::vector<int> m_cur;
    std::vector<unsigned char> m_out;
    std::uint32_t m_acc = 0;
    int m_nBits = 0;
    int m_iRow = 0;
};

// The changing elements of a packed row (positions where the colour differs from
// the pixel before, the pixel before the first counting as white).
void FindChangingElements(const unsigned char* row, int columns, bool blackIs1, std::vector<int>& changes);

} // namespace BSE
