/*
 * Codes and decodes bilevel rows in the one- and two-dimensional CCITT fax schemes. Both
 * directions describe a row by its changing elements, the pixel positions where the colour
 * changes, starting from an imagined white pixel before the row. The decoder reads codes from a
 * bit accumulator into m_cur, paints the row from them and keeps them in m_ref as the reference
 * for the next row. The encoder finds the changes of each row, codes them against m_ref and
 * collects whole bytes in m_out. Rows therefore depend on their predecessors and must be handled
 * in order, with Finish after the last one encoded.
 */
#include "streams/ccittcodec.h"

#include <algorithm>
#include <cstring>

#include "base/limits.h"

namespace BSE {

namespace {

// ---------------------------------------------------------------------------
// Code tables: run lengths with their code words, written as bit strings.

struct SRunCode {
    int run;
    const char* bits;
};

// Entry i must hold run i, because the encoder's copy of this table is indexed by the run length
// itself.
const SRunCode kWhiteTerminating[64] = {
    {0, "00110101"},  {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},
    {5, "1100"},      {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},
    {10, "00111"},    {11, "01000"},    {12, "001000"},   {13, "000011"},   {14, "110100"},
    {15, "110101"},   {16, "101010"},   {17, "101011"},   {18, "0100111"},  {19, "0001100"},
    {20, "0001000"},  {21, "0010111"},  {22, "0000011"},  {23, "0000100"},  {24, "0101000"},
    {25, "0101011"},  {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"},
    {35, "00010100"}, {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"},
    {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"}, {44, "00101101"},
    {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"},
    {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"},
    {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
};

// Entry i must hold run 64 * (i + 1); PutRun finds 64 * m at index m - 1.
const SRunCode kWhiteMakeUp[27] = {
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},    {320, "00110110"},
    {384, "00110111"},   {448, "01100100"},   {512, "01100101"},   {576, "01101000"},   {640, "01100111"},
    {704, "011001100"},  {768, "011001101"},  {832, "011010010"},  {896, "011010011"},  {960, "011010100"},
    {1024, "011010101"}, {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"},
    {1664, "011000"},    {1728, "010011011"},
};

const SRunCode kBlackTerminating[64] = {
    {0, "0000110111"},
    {1, "010"},
    {2, "11"},
    {3, "10"},
    {4, "011"},
    {5, "0011"},
    {6, "0010"},
    {7, "00011"},
    {8, "000101"},
    {9, "000100"},
    {10, "0000100"},
    {11, "0000101"},
    {12, "0000111"},
    {13, "00000100"},
    {14, "00000111"},
    {15, "000011000"},
    {16, "0000010111"},
    {17, "0000011000"},
    {18, "0000001000"},
    {19, "00001100111"},
    {20, "00001101000"},
    {21, "00001101100"},
    {22, "00000110111"},
    {23, "00000101000"},
    {24, "00000010111"},
    {25, "00000011000"},
    {26, "000011001010"},
    {27, "000011001011"},
    {28, "000011001100"},
    {29, "000011001101"},
    {30, "000001101000"},
    {31, "000001101001"},
    {32, "000001101010"},
    {33, "000001101011"},
    {34, "000011010010"},
    {35, "000011010011"},
    {36, "000011010100"},
    {37, "000011010101"},
    {38, "000011010110"},
    {39, "000011010111"},
    {40, "000001101100"},
    {41, "000001101101"},
    {42, "000011011010"},
    {43, "000011011011"},
    {44, "000001010100"},
    {45, "000001010101"},
    {46, "000001010110"},
    {47, "000001010111"},
    {48, "000001100100"},
    {49, "000001100101"},
    {50, "000001010010"},
    {51, "000001010011"},
    {52, "000000100100"},
    {53, "000000110111"},
    {54, "000000111000"},
    {55, "000000100111"},
    {56, "000000101000"},
    {57, "000001011000"},
    {58, "000001011001"},
    {59, "000000101011"},
    {60, "000000101100"},
    {61, "000001011010"},
    {62, "000001100110"},
    {63, "000001100111"},
};

const SRunCode kBlackMakeUp[27] = {
    {64, "0000001111"},      {128, "000011001000"},   {192, "000011001001"},   {256, "000001011011"},
    {320, "000000110011"},   {384, "000000110100"},   {448, "000000110101"},   {512, "0000001101100"},
    {576, "0000001101101"},  {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},  {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes shared by both colours.
const SRunCode kExtendedMakeUp[13] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

constexpr std::uint32_t kEndOfLine = 0x001; // 000000000001
// Eleven zeros and a 1. The decoder uses kEndOfLineLength - 1 as the number of zeros that marks
// the pattern.
constexpr int kEndOfLineLength = 12;
constexpr int kLargestMakeUp = 2560;

// Two-dimensional modes.
enum EMode : unsigned char {
    eModeInvalid,
    eModePass,
    eModeHorizontal,
    eModeV0,
    eModeVR1,
    eModeVR2,
    eModeVR3,
    eModeVL1,
    eModeVL2,
    eModeVL3,
    eModeExtension
};

struct SModeCode {
    EMode mode;
    const char* bits;
};

// The extension code is known to the table, but Decode2D refuses it like an invalid one.
const SModeCode kModeCodes[] = {
    {eModePass, "0001"},   {eModeHorizontal, "001"},    {eModeV0, "1"},    {eModeVR1, "011"},
    {eModeVR2, "000011"},  {eModeVR3, "0000011"},       {eModeVL1, "010"}, {eModeVL2, "000010"},
    {eModeVL3, "0000010"}, {eModeExtension, "0000001"},
};

// The length of the longest run code, such as the black 512. A longer code would make the shift in
// AddRuns negative.
constexpr int kRunLookupBits = 13;
// The length of the longest mode code, for example 0000011 for eModeVR3.
constexpr int kModeLookupBits = 7;

struct SRunEntry {
    std::int16_t run = 0;
    unsigned char length = 0; // 0: no code
    // True when the run goes on with another code; a terminating code ends it.
    bool makeUp = false;
};

struct SModeEntry {
    EMode mode = eModeInvalid;
    unsigned char length = 0;
};

struct SCodeWord {
    std::uint32_t code = 0;
    int length = 0;
};

// Leading zeros are part of a code but vanish in its value, so the length is returned too: "0011"
// gives code 3 and length 4.
std::uint32_t ParseBits(const char* bits, int& length) {
    std::uint32_t code = 0;
    length = 0;
    for (; *bits; ++bits, ++length)
        code = (code << 1) | static_cast<std::uint32_t>(*bits == '1');
    return code;
}

// Holds the tables for both directions. The decoder looks up the next bits directly in runs and
// modes, where a code fills every index that begins with it. The encoder takes code words by run
// length from the other arrays.
class CTables {
public:
    // The first index is the colour, 0 for white and 1 for black; the second is the next 13 bits.
    SRunEntry runs[2][1 << kRunLookupBits];
    SModeEntry modes[1 << kModeLookupBits];
    SCodeWord terminating[2][64];
    SCodeWord makeUp[2][27]; // 64 .. 1728
    SCodeWord extended[13];  // 1792 .. 2560
    unsigned char reverse[256];

    CTables() {
        AddRuns(0, kWhiteTerminating, 64, false);
        AddRuns(0, kWhiteMakeUp, 27, true);
        AddRuns(0, kExtendedMakeUp, 13, true);
        AddRuns(1, kBlackTerminating, 64, false);
        AddRuns(1, kBlackMakeUp, 27, true);
        AddRuns(1, kExtendedMakeUp, 13, true);
        for (int c = 0; c < 2; ++c) {
            const SRunCode* t = c ? kBlackTerminating : kWhiteTerminating;
            const SRunCode* m = c ? kBlackMakeUp : kWhiteMakeUp;
            for (int i = 0; i < 64; ++i)
                terminating[c][i].code = ParseBits(t[i].bits, terminating[c][i].length);
            for (int i = 0; i < 27; ++i)
                makeUp[c][i].code = ParseBits(m[i].bits, makeUp[c][i].length);
        }
        for (int i = 0; i < 13; ++i)
            extended[i].code = ParseBits(kExtendedMakeUp[i].bits, extended[i].length);
        for (const SModeCode& m : kModeCodes) {
            int length = 0;
            std::uint32_t code = ParseBits(m.bits, length);
            int shift = kModeLookupBits - length;
            // The code 011 has value 3 and length 3, so with a shift of 4 it fills the indexes 48
            // to 63. Whatever bits follow the code, the lookup finds it.
            for (std::uint32_t k = code << shift; k < ((code + 1) << shift); ++k) {
                modes[k].mode = m.mode;
                modes[k].length = static_cast<unsigned char>(length);
            }
        }
        // Mirrors the bit order of each byte value, so 0x03 becomes 0xC0.
        for (int b = 0; b < 256; ++b) {
            unsigned r = 0;
            for (int i = 0; i < 8; ++i)
                if (b & (1 << i))
                    r |= 0x80u >> i;
            reverse[b] = static_cast<unsigned char>(r);
        }
    }

private:
    void AddRuns(int color, const SRunCode* codes, int count, bool makeUpCodes) {
        for (int i = 0; i < count; ++i) {
            int length = 0;
            std::uint32_t code = ParseBits(codes[i].bits, length);
            int shift = kRunLookupBits - length;
            // White run 2 is 0111: value 7, length 4 and shift 9 fill the indexes 3584 to 4095.
            // Indexes that no code reaches keep length 0 and mark invalid data.
            for (std::uint32_t k = code << shift; k < ((code + 1) << shift); ++k) {
                SRunEntry& e = runs[color][k];
                e.run = static_cast<std::int16_t>(codes[i].run);
                e.length = static_cast<unsigned char>(length);
                e.makeUp = makeUpCodes;
            }
        }
    }
};

const CTables& Tables() {
    // Built on the first call; C++ guarantees a single initialization even when several threads
    // arrive together.
    static const CTables tables;
    return tables;
}

int CountLeadingZeros32(std::uint32_t v) {
    // The result of __builtin_clz is undefined for 0, so that case is answered here.
    return v ? __builtin_clz(v) : 32;
}

// Sets the bits [from, to) of a packed row to 1.
void SetBits(unsigned char* row, int from, int to) {
    if (from >= to)
        return;
    int firstByte = from >> 3;
    int lastByte = (to - 1) >> 3;
    // The masks keep the bits from the start to the byte end and from the byte start to the last
    // pixel. For [3, 13) they are 0x1F in byte 0 and 0xF8 in byte 1.
    unsigned char firstMask = static_cast<unsigned char>(0xFF >> (from & 7));
    unsigned char lastMask = static_cast<unsigned char>(0xFF << (7 - ((to - 1) & 7)));
    // With both ends in one byte the masks must be combined: [2, 5) gives 0x3F & 0xF8 = 0x38.
    if (firstByte == lastByte) {
        row[firstByte] |= firstMask & lastMask;
        return;
    }
    row[firstByte] |= firstMask;
    if (lastByte > firstByte + 1)
        std::memset(row + firstByte + 1, 0xFF, static_cast<std::size_t>(lastByte - firstByte - 1));
    row[lastByte] |= lastMask;
}

// Appends the sentinels that stop the searches for b1 and b2 at the row end.
void AddSentinels(std::vector<int>& changes, int columns) {
    // Three are needed: the search for b1 can stop at the first sentinel, step one further to
    // match the colour, and b2 is the element after that.
    changes.push_back(columns);
    changes.push_back(columns);
    changes.push_back(columns);
}

} // namespace

// ---------------------------------------------------------------------------

void FindChangingElements(const unsigned char* row, int columns, bool blackIs1, std::vector<int>& changes) {
    // Positions at even indexes start black runs and those at odd indexes end them. The row
    // 00111100 (1 = black) gives 2 and 6; a row that starts black gives 0 first.
    changes.clear();
    // Work on "1 = black" bytes.
    const unsigned char flip = blackIs1 ? 0x00 : 0xFF;
    int color = 0;
    int pos = 0;
    while (pos < columns) {
        // Find the next pixel whose colour differs from color.
        int byteIndex = pos >> 3;
        unsigned char b = static_cast<unsigned char>(row[byteIndex] ^ flip);
        if (color)
            b = static_cast<unsigned char>(~b);
        // Bits before pos do not count.
        b = static_cast<unsigned char>(b & (0xFF >> (pos & 7)));
        // A zero byte holds no pixel of the other colour, so long runs are passed eight pixels at
        // a time.
        while (b == 0) {
            ++byteIndex;
            if (byteIndex * 8 >= columns)
                return;
            b = static_cast<unsigned char>(row[byteIndex] ^ flip);
            if (color)
                b = static_cast<unsigned char>(~b);
        }
        // The byte sits in the low end of a 32-bit value, hence the 24 extra zeros: 0x20 has 26
        // leading zeros and means pixel 2 of the byte.
        int next = byteIndex * 8 + (CountLeadingZeros32(b) - 24);
        // A change found in the padding bits behind the last column does not belong to the row.
        if (next >= columns)
            return;
        changes.push_back(next);
        color ^= 1;
        pos = next;
    }
}

// ---------------------------------------------------------------------------
// Decoder

CCCITTDecoder::CCCITTDecoder(const CCCITTFaxParameters& params, ICCITTSource* source)
    : m_params(params), m_pSource(source) {
    // With K below 0 these two options are switched off, so the branches of DecodeRow for expected
    // end-of-line patterns serve only K of 0 or more.
    if (m_params.m_iK < 0) {
        m_params.m_bEndOfLine = false;
        m_params.m_bRowEndByteAlign = false;
    }
    m_iColumns = m_params.m_iColumns;
    // The width check comes before the row buffers are sized from it. An invalid decoder answers
    // eError to every DecodeRow.
    m_bValid = source != nullptr && m_iColumns > 0 && m_iColumns <= GetLimit(ELimit::ImageWidth);
    if (!m_bValid)
        return;
    m_nRowBytes = (static_cast<std::size_t>(m_iColumns) + 7) / 8;
    Restart();
}

// Brings the decoder back to the state before the first row. The source is not rewound here, so
// the caller has to see to it that it delivers its data from the start.
void CCCITTDecoder::Restart() {
    m_nInPos = m_nInLen = 0;
    m_bSourceEnd = false;
    m_acc = 0;
    m_nBits = 0;
    m_nBitPos = 0;
    m_bOverrun = false;
    m_ref.clear();
    // Sentinels alone describe a white row, the reference for the first two-dimensional row.
    AddSentinels(m_ref, m_iColumns);
    m_cur.clear();
    // Before the first row a damaged row is replaced by a white one.
    m_lastRow.assign(m_nRowBytes, 0);
    MakeRow(std::vector<int>(), m_lastRow.data());
    m_bLastDamaged = false;
    m_iRow = 0;
    m_iDamaged = 0;
    m_iErrorRow = -1;
    m_bTruncated = false;
    m_bDone = false;
    m_final = eEnd;
    m_errorText.clear();
}

// Tops up the accumulator, which holds its m_nBits valid bits at the high end and zeros below.
// Afterwards 57 to 64 bits are there, unless the source has ended.
bool CCCITTDecoder::Fill() {
    bool any = false;
    while (m_nBits <= 56) {
        if (m_nInPos == m_nInLen) {
            if (m_bSourceEnd)
                break;
            m_nInLen = m_pSource->ReadCoded(m_input, sizeof m_input);
            m_nInPos = 0;
            if (m_nInLen == 0) {
                m_bSourceEnd = true;
                break;
            }
        }
        unsigned char b = m_input[m_nInPos++];
        // Mirrored input is turned round here, so the rest of the decoder always finds the first
        // bit at the high end.
        if (m_params.m_bLSBFirst)
            b = Tables().reverse[b];
        // With 10 bits present the byte is shifted by 46 and lands right below them.
        m_acc |= static_cast<std::uint64_t>(b) << (56 - m_nBits);
        m_nBits += 8;
        any = true;
    }
    return any;
}

// The next n (1 to 32) bits; bits beyond the end of the data read as 0.
std::uint32_t CCCITTDecoder::Peek(int n) {
    if (m_nBits < n)
        Fill();
    // Because the unused low part is zero, bits missing at the end of the data read as zeros; n
    // must not be 0, as a shift by 64 is undefined.
    return static_cast<std::uint32_t>(m_acc >> (64 - n));
}

void CCCITTDecoder::Consume(int n) {
    // Taking more bits than are left empties the accumulator and sets m_bOverrun, which makes
    // DecodeRow treat the row as cut off.
    if (n > m_nBits) {
        m_bOverrun = true;
        m_nBitPos += static_cast<std::uint64_t>(m_nBits);
        m_acc = 0;
        m_nBits = 0;
        return;
    }
    m_acc = n == 64 ? 0 : m_acc << n;
    m_nBits -= n;
    m_nBitPos += static_cast<std::uint64_t>(n);
}

// The bits available now, at most 57 (fewer only at the end of the data).
int CCCITTDecoder::Available() {
    if (m_nBits < 32)
        Fill();
    return m_nBits;
}

void CCCITTDecoder::Align() {
    // m_nBitPos counts all consumed bits, so its low three bits give the place in the current
    // source byte: after 13 bits, r is 5 and 3 more are dropped.
    int r = static_cast<int>(m_nBitPos & 7);
    if (r && Available() > 0)
        Consume(std::min(8 - r, m_nBits));
}

// At the current position: 1 when an end-of-line pattern (any number of fill zeros,
// at least 11 zeros, a 1) was consumed, 0 when none is there (nothing consumed),
// -1 when only zero bits are left (all consumed).
int CCCITTDecoder::TryEndOfLine() {
    // Remembers that 32 or more zeros were already consumed, so that the next 1 completes the
    // pattern however few zeros stand before it.
    bool fill = false;
    for (;;) {
        int avail = Available();
        if (avail == 0)
            return -1;
        int window = std::min(avail, 32);
        // Bits beyond the data read as zeros; the cut at window keeps them from being counted as
        // real ones.
        int z = std::min(CountLeadingZeros32(Peek(32)), window);
        if (z == window) {
            Consume(window);
            if (window < 32)
                return -1; // zero bits up to the end of the data
            // 32 zeros are more than any code word starts with: fill bits.
            fill = true;
            continue;
        }
        if (fill || z >= kEndOfLineLength - 1) {
            // Takes the zeros and the closing 1: a pattern with three fill bits has 14 zeros, so
            // 15 bits go.
            Consume(z + 1);
            return 1;
        }
        return 0;
    }
}

// True when an end of block comes next: two end-of-line patterns (with the tag
// bit between them for K > 0), fill zeros allowed before each; nothing is consumed.
bool CCCITTDecoder::EndOfBlockAhead() {
    // Works on a copy of the accumulator. Available leaves at least 32 bits while data last,
    // enough for two patterns and a tag bit without fill (25 bits).
    const int avail = Available();
    std::uint64_t v = m_acc;
    int used = 0;
    for (int eol = 0; eol < 2; ++eol) {
        if (v == 0)
            return false;
        int z = __builtin_clzll(v);
        if (z < kEndOfLineLength - 1)
            return false;
        used += z + 1;
        // Stops before bits that are not real data and before a shift by 64, which is undefined.
        if (used > avail || used >= 64)
            return false;
        v <<= z + 1;
        if (eol == 0 && m_params.m_iK > 0) {
            ++used;
            v <<= 1;
        }
    }
    return true;
}

CCCITTDecoder::EStatus CCCITTDecoder::DecodeRun(int color, int& run) {
    // Adds up make-up codes until a terminating code ends the run. A white run of 100 arrives as
    // 11011 for 64 and 00010101 for 36.
    const SRunEntry* table = Tables().runs[color];
    run = 0;
    for (;;) {
        std::uint32_t bits = Peek(kRunLookupBits);
        const SRunEntry& e = table[bits];
        // When fewer than 13 real bits were left, the zeros filled in may have caused the
        // mismatch, so the data count as ended, not as invalid.
        if (e.length == 0)
            return Available() < kRunLookupBits ? eEndOfData : eBad;
        // The match relied on filled-in zeros behind the last real bit, so it is no complete code.
        if (e.length > m_nBits) {
            m_bOverrun = true;
            return eEndOfData;
        }
        Consume(e.length);
        run += e.run;
        // Tested after every code, which also stops an endless chain of make-up codes before the
        // sum can overflow.
        if (run > m_iColumns)
            return eBad;
        if (!e.makeUp)
            return eOk;
    }
}

bool CCCITTDecoder::AddChange(int position) {
    // No valid row has more changes than pixels; zero-length runs are allowed but
    // bounded by this too.
    if (m_cur.size() > static_cast<std::size_t>(m_iColumns) + 2)
        return false;
    m_cur.push_back(position);
    return true;
}

// Runs alternate from white, so a row that starts black begins with a white run of 0. The stored
// changes are running sums: runs 3, 2, 3 in 8 columns give 3, 5, 8.
CCCITTDecoder::EStatus CCCITTDecoder::Decode1D() {
    int pos = 0;
    int color = 0;
    while (pos < m_iColumns) {
        int run = 0;
        EStatus s = DecodeRun(color, run);
        if (s != eOk)
            return s;
        pos += run;
        if (pos > m_iColumns)
            return eBad;
        if (!AddChange(pos))
            return eBad;
        color ^= 1;
    }
    return eOk;
}

CCCITTDecoder::EStatus CCCITTDecoder::Decode2D() {
    const SModeEntry* modes = Tables().modes;
    const int columns = m_iColumns;
    // Relies on m_ref always ending in its three sentinels.
    const std::size_t refCount = m_ref.size() - 3; // without sentinels
    // The row starts at an imagined white pixel before column 0, so a reference change at column 0
    // can still be b1.
    int a0 = -1;
    int color = 0;
    // Index of the last b1, where the next search resumes. It starts one element earlier, because
    // after a shift to the left the preceding change can lie right of the new a0.
    std::size_t bi = 0;
    while (a0 < columns) {
        // b1: the first changing element of the reference row right of a0 whose
        // colour is opposite to a0's colour (even indexes start black runs).
        std::size_t i = bi > 0 ? bi - 1 : 0;
        while (i < refCount && m_ref[i] <= a0)
            ++i;
        // The parity of the index gives the colour. With the reference 2, 6 and a0 = 2 in black,
        // the search stops at index 1, so b1 is 6 and b2 the first sentinel.
        if ((i & 1) != static_cast<std::size_t>(color))
            ++i;
        bi = i;
        const int b1 = m_ref[i];
        const int b2 = m_ref[i + 1];

        std::uint32_t bits = Peek(kModeLookupBits);
        const SModeEntry& e = modes[bits];
        if (e.mode == eModeInvalid || e.mode == eModeExtension)
            return Available() < kModeLookupBits ? eEndOfData : eBad;
        if (e.length > m_nBits) {
            m_bOverrun = true;
            return eEndOfData;
        }
        Consume(e.length);

        switch (e.mode) {
        case eModePass:
            // A pass moves a0 below b2 without a change of colour, so nothing is recorded and the
            // current run goes on.
            a0 = b2;
            break;
        case eModeHorizontal: {
            // The first run counts from column 0, not from the imagined pixel at -1.
            int start = a0 < 0 ? 0 : a0;
            int run1 = 0;
            int run2 = 0;
            EStatus s = DecodeRun(color, run1);
            if (s != eOk)
                return s;
            s = DecodeRun(color ^ 1, run2);
            if (s != eOk)
                return s;
            int a1 = start + run1;
            int a2 = a1 + run2;
            if (a2 > columns)
                return eBad;
            if (!AddChange(a1) || !AddChange(a2))
                return eBad;
            // Two runs were read, so the colour after them is the same as before.
            a0 = a2;
            break;
        }
        default: {
            int delta = 0;
            switch (e.mode) {
            case eModeVR1:
                delta = 1;
                break;
            case eModeVR2:
                delta = 2;
                break;
            case eModeVR3:
                delta = 3;
                break;
            case eModeVL1:
                delta = -1;
                break;
            case eModeVL2:
                delta = -2;
                break;
            case eModeVL3:
                delta = -3;
                break;
            // eModeV0 comes here and keeps delta at 0.
            default:
                break;
            }
            int a1 = b1 + delta;
            // A change may fall on a0 itself, giving a run of no pixels, but not before it. Codes
            // that do not move a0 forward are still bounded by AddChange.
            if (a1 < (a0 < 0 ? 0 : a0) || a1 > columns)
                return eBad;
            if (!AddChange(a1))
                return eBad;
            a0 = a1;
            color ^= 1;
            break;
        }
        }
    }
    return eOk;
}

// Moves to the next end-of-line pattern (not consumed) or the end of the data.
void CCCITTDecoder::SkipToEndOfLine() {
    for (;;) {
        int avail = Available();
        if (avail == 0)
            return;
        std::uint32_t v = Peek(32);
        int z = CountLeadingZeros32(v);
        // Eleven zeros count only when a real 1 follows inside the window; zeros that merely reach
        // its end are handled below.
        if (z >= kEndOfLineLength - 1 && z < std::min(avail, 32))
            return;
        if (z >= std::min(avail, 32)) {
            // Zeros to the end of the window: keep the last 11 of them.
            int skip = std::min(avail, 32) - (kEndOfLineLength - 1);
            if (skip <= 0) {
                Consume(avail);
                return;
            }
            Consume(skip);
            continue;
        }
        // No pattern can start before this 1, as too few zeros lead up to it.
        Consume(z + 1);
    }
}

// Paints the black runs between pairs of changes. With an odd count the last run reaches the row
// end: the single change 3 in 8 columns gives 0x1F, or 0xE0 when black is 0.
void CCCITTDecoder::MakeRow(const std::vector<int>& changes, unsigned char* row) const {
    // Built as "1 = black", then flipped for BlackIs1 false.
    std::memset(row, 0, m_nRowBytes);
    std::size_t n = changes.size();
    for (std::size_t k = 0; k < n; k += 2) {
        int from = changes[k];
        int to = k + 1 < n ? changes[k + 1] : m_iColumns;
        SetBits(row, std::min(from, m_iColumns), std::min(to, m_iColumns));
    }
    if (!m_params.m_bBlackIs1) {
        for (std::size_t k = 0; k < m_nRowBytes; ++k)
            row[k] = static_cast<unsigned char>(~row[k]);
        // Padding bits of the last byte stay 0.
        int tail = m_iColumns & 7;
        // For 10 columns two bits of the last byte are used and the mask is 0xC0.
        if (tail)
            row[m_nRowBytes - 1] &= static_cast<unsigned char>(0xFF << (8 - tail));
    }
}

// Ends the decoding: m_final makes every later DecodeRow repeat the error. The error row counts
// from 0.
CCCITTDecoder::EResult CCCITTDecoder::Fail(const char* text, bool truncated) {
    m_errorText = text;
    m_iErrorRow = m_iRow;
    m_bTruncated = truncated;
    m_bDone = true;
    m_final = eError;
    return eError;
}

// Reads what stands before the row, chooses the scheme, decodes the changes into m_cur and paints
// them into row, which must have room for m_nRowBytes bytes.
CCCITTDecoder::EResult CCCITTDecoder::DecodeRow(unsigned char* row) {
    if (!m_bValid)
        return eError;
    if (m_bDone)
        return m_final;
    // With a given row count the decoder stops here, whatever data follow.
    if (m_params.m_iRows > 0 && m_iRow >= m_params.m_iRows) {
        m_bDone = true;
        return eEnd;
    }

    const int k = m_params.m_iK;
    const bool endOfLine = m_params.m_bEndOfLine;
    const bool align = m_params.m_bEncodedByteAlign || (m_params.m_bRowEndByteAlign && m_iRow > 0);

    // Fill bits and end-of-line patterns before the row. Where end-of-line
    // patterns are expected they are looked for before aligning, because fill
    // bits put before them can reach into the byte of the pattern.
    if (align && !endOfLine) {
        // Looked for before aligning, since Align could drop leading zeros of an end of block that
        // starts inside a byte.
        if (EndOfBlockAhead()) {
            m_bDone = true;
            return eEnd;
        }
        Align();
    }
    int eol = TryEndOfLine();
    if (eol == 0 && align && endOfLine) {
        Align();
        eol = TryEndOfLine();
    }
    bool twoD = k < 0;
    // Only zero bits or nothing at all were left. This is an ordinary end, marked as truncated
    // when the given row count was not reached.
    if (eol < 0) {
        m_bDone = true;
        m_bTruncated = m_params.m_iRows > 0 && m_iRow < m_params.m_iRows;
        return eEnd;
    }
    if (eol > 0) {
        if (k > 0) {
            std::uint32_t tag = Peek(1);
            Consume(1);
            // For K above 0 a tag bit precedes the row: 1 means one-dimensional, 0
            // two-dimensional.
            twoD = tag == 0;
        }
        // A second end-of-line ends the block (end of block, or return to control).
        if (TryEndOfLine() != 0) {
            m_bDone = true;
            return eEnd;
        }
    } else if (k > 0) {
        std::uint32_t tag = Peek(1);
        Consume(1);
        twoD = tag == 0;
    }

    m_cur.clear();
    EStatus status = twoD ? Decode2D() : Decode1D();
    // Zeros filled in behind the data can look like valid codes, so a row that used them is not
    // accepted.
    if (status == eOk && m_bOverrun)
        status = eEndOfData;

    if (status != eOk) {
        bool truncated = status == eEndOfData;
        // A damaged row is tolerated only where end-of-line patterns give a place to resume; data
        // that simply end are not.
        if (!truncated && endOfLine && k >= 0 && m_iDamaged < m_params.m_iDamagedRowsBeforeError) {
            // Tolerated: resume at the next end-of-line pattern, repeat the row
            // before when it was good, else give a white row.
            ++m_iDamaged;
            SkipToEndOfLine();
            // After a good row both m_lastRow and m_ref still describe that row. After a second
            // damaged row in succession both are set to white, so the picture and the reference
            // keep agreeing.
            if (m_bLastDamaged) {
                MakeRow(std::vector<int>(), m_lastRow.data());
                m_ref.assign(3, m_iColumns);
            }
            std::memcpy(row, m_lastRow.data(), m_nRowBytes);
            m_bLastDamaged = true;
            ++m_iRow;
            return eRow;
        }
        return Fail(truncated ? "The data end inside a row." : "Invalid code in the coded data.", truncated);
    }

    // The decoded row becomes the reference: equal neighbours (zero-length runs)
    // cancel out, and nothing at or beyond the row end counts.
    m_ref.clear();
    // Changes cancel in pairs, so even indexes keep starting black runs: 0, 0, 5 becomes 5, a
    // white run of five pixels.
    for (int p : m_cur) {
        if (p >= m_iColumns)
            break;
        if (!m_ref.empty() && m_ref.back() == p)
            m_ref.pop_back();
        else
            m_ref.push_back(p);
    }
    MakeRow(m_ref, row);
    AddSentinels(m_ref, m_iColumns);
    // The copy is needed only when a damaged row may have to be replaced.
    if (m_params.m_iDamagedRowsBeforeError > 0)
        std::memcpy(m_lastRow.data(), row, m_nRowBytes);
    m_bLastDamaged = false;
    ++m_iRow;
    return eRow;
}

// ---------------------------------------------------------------------------
// Encoder

CCCITTEncoder::CCCITTEncoder(const CCCITTFaxParameters& params) : m_params(params) {
    if (m_params.m_iK < 0) {
        m_params.m_bEndOfLine = false;
        m_params.m_bRowEndByteAlign = false;
    }
    m_iColumns = m_params.m_iColumns;
    m_bValid = m_iColumns > 0 && m_iColumns <= GetLimit(ELimit::ImageWidth);
    if (!m_bValid)
        return;
    m_nRowBytes = (static_cast<std::size_t>(m_iColumns) + 7) / 8;
    // As in the decoder, the first row is coded against an imagined white one.
    AddSentinels(m_ref, m_iColumns);
}

// Appends the low length bits of code and moves whole bytes to m_out. Fewer than 8 bits stay
// pending, so at most 7 + 24 = 31 bits are in use: 3 pending bits and 13 new ones give two bytes.
void CCCITTEncoder::PutBits(std::uint32_t code, int length) {
    // length <= 24
    m_acc = (m_acc << length) | (code & ((1u << length) - 1));
    m_nBits += length;
    while (m_nBits >= 8) {
        m_nBits -= 8;
        unsigned char b = static_cast<unsigned char>(m_acc >> m_nBits);
        if (m_params.m_bLSBFirst)
            b = Tables().reverse[b];
        m_out.push_back(b);
    }
    // Clears the bits already put out, leaving the pending ones.
    m_acc &= (1u << m_nBits) - 1;
}

// Zero bits until the position within the current byte is bitInByte (0 to 7).
void CCCITTEncoder::PadTo(int bitInByte) {
    // With 6 bits pending and a target of 4, six zeros complete one byte and leave 4 bits in the
    // next.
    int pad = (bitInByte - m_nBits + 8) % 8;
    if (pad)
        PutBits(0, pad);
}

void CCCITTEncoder::PutEndOfLine() {
    // With alignment the fill bits make each pattern end on a byte boundary.
    if (m_params.m_bEncodedByteAlign || m_params.m_bRowEndByteAlign)
        PadTo(4);
    // Starting at bit 4, the 12 bits end at 16, a byte boundary.
    PutBits(kEndOfLine, kEndOfLineLength);
}

// A white run of 3000 becomes 2560, then 384 from the make-up table, then the terminating code for
// 56.
void CCCITTEncoder::PutRun(int color, int run) {
    const CTables& t = Tables();
    while (run > kLargestMakeUp) {
        PutBits(t.extended[12].code, t.extended[12].length);
        run -= kLargestMakeUp;
    }
    if (run >= 64) {
        int m = run / 64; // 1 .. 40
        if (m <= 27)
            PutBits(t.makeUp[color][m - 1].code, t.makeUp[color][m - 1].length);
        else
            PutBits(t.extended[m - 28].code, t.extended[m - 28].length);
        run -= m * 64;
    }
    // The terminating code is always written, for a run of exactly 64 as run 0, because the
    // decoder reads on until it finds one.
    PutBits(t.terminating[color][run].code, t.terminating[color][run].length);
}

// Expects m_cur without sentinels, which would be coded as further runs.
void CCCITTEncoder::Encode1D() {
    int pos = 0;
    int color = 0;
    for (int c : m_cur) {
        PutRun(color, c - pos);
        pos = c;
        color ^= 1;
    }
    // Codes the run up to the row end, which for a row without changes is the whole width in
    // white.
    if (pos < m_iColumns || m_cur.empty())
        PutRun(color, m_iColumns - pos);
}

// In 8 columns the row 2, 6 against the reference 3, 6 gives d = -1 (010), then d = 0 (1) for the
// change at 6 and again d = 0 (1) for the row end: 01011 in all.
void CCCITTEncoder::Encode2D() {
    const int columns = m_iColumns;
    const std::size_t refCount = m_ref.size() - 3;
    std::vector<int>& cur = m_cur; // with sentinels
    int a0 = -1;
    int color = 0;
    std::size_t ci = 0; // index of a1 in cur
    std::size_t bi = 0;
    while (a0 < columns) {
        // The bound keeps ci + 1 inside the vector, where a2 is read.
        while (cur[ci] <= a0 && ci + 2 < cur.size())
            ++ci;
        const int a1 = cur[ci];
        // One step back, because a1 may lie left of the old b1 and the reference change before it
        // can be the next b1.
        std::size_t i = bi > 0 ? bi - 1 : 0;
        while (i < refCount && m_ref[i] <= a0)
            ++i;
        if ((i & 1) != static_cast<std::size_t>(color))
            ++i;
        bi = i;
        const int b1 = m_ref[i];
        const int b2 = m_ref[i + 1];
        // Strictly less: with b2 directly above a1 the vertical or horizontal mode is used.
        if (b2 < a1) {
            PutBits(0x1, 4); // pass
            a0 = b2;
            continue;
        }
        int d = a1 - b1;
        if (d >= -3 && d <= 3) {
            // Indexed by d + 3: d = -2 takes entry 1, six bits with value 2, which is 000010. The
            // entries must match kModeCodes.
            static const std::uint32_t codes[7] = {0x02, 0x02, 0x2, 0x1, 0x3, 0x03, 0x03};
            static const int lengths[7] = {7, 6, 3, 1, 3, 6, 7};
            PutBits(codes[d + 3], lengths[d + 3]);
            a0 = a1;
            color ^= 1;
            continue;
        }
        const int a2 = cur[ci + 1];
        PutBits(0x1, 3); // horizontal
        PutRun(color, a1 - (a0 < 0 ? 0 : a0));
        PutRun(color ^ 1, a2 - a1);
        a0 = a2;
    }
}

void CCCITTEncoder::EncodeRow(const unsigned char* row) {
    if (!m_bValid || m_bFinished)
        return;
    FindChangingElements(row, m_iColumns, m_params.m_bBlackIs1, m_cur);
    const int k = m_params.m_iK;
    // With K = 4 the rows 0, 4 and 8 are one-dimensional and can be decoded without the row before
    // them.
    bool twoD = k < 0 || (k > 0 && m_iRow % k != 0);
    if (m_params.m_bEndOfLine)
        PutEndOfLine();
    else if (m_params.m_bEncodedByteAlign)
        PadTo(0);
    if (k > 0)
        PutBits(twoD ? 0 : 1, 1);
    if (twoD) {
        // Encode2D needs the sentinels on the current row as well, and the swap then passes them
        // on with the reference. In the other branch they are added only after Encode1D.
        AddSentinels(m_cur, m_iColumns);
        Encode2D();
        m_ref.swap(m_cur);
    } else {
        Encode1D();
        m_ref.swap(m_cur);
        AddSentinels(m_ref, m_iColumns);
    }
    if (m_params.m_bRowEndByteAlign && !m_params.m_bEndOfLine)
        PadTo(0);
    ++m_iRow;
}

// Writes the end of block and the last partial byte. A second call does nothing, and rows given
// after the first are ignored.
void CCCITTEncoder::Finish() {
    if (!m_bValid || m_bFinished)
        return;
    m_bFinished = true;
    if (m_params.m_bEndOfBlock) {
        if (m_params.m_iK < 0) {
            if (m_params.m_bEncodedByteAlign)
                PadTo(0);
            PutBits(kEndOfLine, kEndOfLineLength);
            PutBits(kEndOfLine, kEndOfLineLength);
        } else {
            // Six patterns end the data for K of 0 or more, each followed by the tag bit 1 when K
            // is above 0; with K below 0 two patterns do.
            for (int i = 0; i < 6; ++i) {
                PutEndOfLine();
                if (m_params.m_iK > 0)
                    PutBits(1, 1);
            }
        }
    }
    // Up to 7 bits may still be pending and would be missing from m_out without this fill.
    PadTo(0);
}

} // namespace BSE
