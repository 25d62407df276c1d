// Text showing of the lazily writing content writer: Unicode text encoded for the requested
// font, with replacements for missing characters, Tj or TJ, and the text matrix moved
// as a reader moves it.
#include <cmath>
#include <string>
#include <string_view>

#include "base/trace.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/content/contentgeneratorex.h"
#include "text/encodings/codepages.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

const char kComponent[] = "PDF Content Generator";

int Length(const unsigned short* pText, int nCount) {
    if (nCount >= 0)
        return nCount;
    int n = 0;
    while (pText[n] != 0)
        ++n;
    return n;
}

// The font's own Unicode map: its ToUnicode over the encoding, else the encoding.
const IToUnicode* MappingOf(CFont* pFont) {
    const IToUnicode* p = pFont->GetToUnicode();
    return p != nullptr ? p : pFont->GetEncoding();
}

struct SCodePageBit {
    unsigned int m_nBit;
    int m_nCodePage;
};

// The code page of a unit by the code-page range table: -1 for the units that select none,
// 0 when no known code page (or none the family's program has) encodes it.
int CodePageOf(unsigned short nUnit, ICodePageFamily& family) {
    const SCodePageRange* pRange = FindCodePageRange(nUnit);
    if (pRange == nullptr)
        return 0;
    static const SCodePageBit s_aWestern[] = {{0, 1252}, {1, 1250}, {2, 1251}, {3, 1253}, {4, 1254},
                                              {5, 1255}, {6, 1256}, {7, 1257}, {16, 874}, {24, -1}};
    // The first bit in table order wins, so a range carrying bits 0 and 2 gives 1252. Only the
    // East Asian bits below are masked with the family's own.
    for (const SCodePageBit& b : s_aWestern)
        if ((pRange->m_nCodePages & (1u << b.m_nBit)) != 0)
            return b.m_nCodePage;
    if (family.IsPDFA1())
        return 0;
    const unsigned int nBits = pRange->m_nCodePages & family.GetCodePageBits();
    static const SCodePageBit s_aEastAsian[] = {{17, 932}, {18, 936}, {19, 949}, {20, 950}};
    for (const SCodePageBit& b : s_aEastAsian)
        if ((nBits & (1u << b.m_nBit)) != 0)
            return b.m_nCodePage;
    return 0;
}

} // namespace

// Cuts the text wherever the code page changes and calls run with the start and length of each
// piece. The pieces are shown or measured with the requested font, so the member is switched
// between two calls of run. The font is not set back at the end: the last member chosen stays
// requested.
bool CContentGeneratorEx::ForEachCodePageRun(const unsigned short* pText, int nCount, bool bUnicode,
                                             const std::function<bool(int, int)>& run) {
    const int n = Length(pText, nCount);
    ICodePageFamily* pFamily =
        m_requested.m_pFont != nullptr ? GetCodePageFamily(m_requested.m_pFont) : nullptr;
    // Character codes belong to the current font: one run.
    if (pFamily == nullptr || !bUnicode)
        return run(0, n);
    int nCurrent = pFamily->GetCodePage(m_requested.m_pFont);
    bool bOk = true;
    int nStart = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned short nUnit = pText[i];
        // ASCII stays with a known code page, and a space with -1 as well, so spaces and ASCII
        // punctuation do not split such a run. With 0 as the current page every unit is looked up.
        if ((nCurrent != 0 && nUnit == 0x20) || (nUnit < 0x80 && nCurrent > 0))
            continue;
        const int nCodePage = CodePageOf(nUnit, *pFamily);
        if (nCodePage == nCurrent)
            continue;
        // The finished piece must go out before SetFont, as run reads the requested font. The
        // length check avoids an empty run when the first unit already changes the code page, and
        // run stands before bOk so that an earlier failure does not skip it.
        if (i > nStart)
            bOk = run(nStart, i - nStart) && bOk;
        if (CFont* pMember = pFamily->GetMember(nCodePage))
            SetFont(pMember);
        nCurrent = nCodePage;
        nStart = i;
    }
    if (n > nStart || n == 0)
        bOk = run(nStart, n - nStart) && bOk;
    return bOk;
}

int CContentGeneratorEx::SGlyphCheck::GlyphOf(int nCode) const {
    if (m_pGlyphMap == nullptr)
        return m_bComposite ? nCode : 0;
    // A code outside the map gets 0xFFFF, which IsUsable rejects because it is not below the glyph
    // count: with 300 glyphs, 65535 < 300 fails.
    return nCode >= 0 && nCode < m_nMapped ? m_pGlyphMap[nCode] : 0xFFFF;
}

bool CContentGeneratorEx::SGlyphCheck::IsUsable(int nCode) const {
    // A simple font whose codes the program cannot resolve is not checked.
    if (!HasProgram() || (m_pGlyphMap == nullptr && !m_bComposite))
        return true;
    const int nGlyph = GlyphOf(nCode);
    return nGlyph < m_nGlyphs && !(nGlyph == 0 && m_bAvoidNotdef);
}

// Marks the glyph shown and, where codes are gathered, the code as well. A glyph or code out of
// range is counted as entry 0.
void CContentGeneratorEx::SGlyphCheck::Mark(int nCode) {
    if (m_pUsedGlyphs != nullptr) {
        const int nGlyph = GlyphOf(nCode);
        m_pUsedGlyphs[nGlyph >= 0 && nGlyph < m_nGlyphs ? nGlyph : 0] = 1;
    }
    if (m_pUsedCodes != nullptr && m_nCodes > 0)
        m_pUsedCodes->Set(nCode >= 0 && nCode < m_nCodes ? nCode : 0);
}

// Gathers what the checks need for the requested font, which must not be null. Without a program
// buffer the glyph fields stay unset, and only the used codes can still be marked.
CContentGeneratorEx::SGlyphCheck CContentGeneratorEx::MakeGlyphCheck() const {
    SGlyphCheck check;
    CFont* pFont = m_requested.m_pFont;
    check.m_bAvoidNotdef = m_compliance.GetPart() > 1;
    check.m_bComposite = pFont->IsComposite();
    // The used codes of a simple font whose object is locked for writing.
    CObject* pObject = pFont->GetObject();
    if (!check.m_bComposite && pObject != nullptr && pObject->IsLocked()) {
        check.m_nCodes = pFont->GetCodeCount();
        check.m_pUsedCodes = check.m_nCodes > 0 ? &pFont->GetUsedCodes() : nullptr;
    }
    CFontProgram* pProgram = pFont->GetFontDescriptor() != nullptr ? pFont->GetFontProgram() : nullptr;
    unsigned char* pUsed = pProgram != nullptr ? pProgram->GetBuffer() : nullptr;
    // The check marks glyphs in the program's buffer: the program stays with its font file.
    if (pUsed != nullptr)
        CFontFile::KeepFontProgram(pFont);
    if (pUsed == nullptr)
        return check;
    check.m_pUsedGlyphs = pUsed;
    check.m_nGlyphs = pProgram->GetBufferLength();
    check.m_pGlyphMap = pFont->GetGlyphMap();
    check.m_nMapped = check.m_pGlyphMap != nullptr ? pFont->GetCodeCount() : 0;
    return check;
}

// Gives the one-byte code for a unit, or a replacement: the first of bullet, space and question
// mark that the font's map has and the check accepts. A replacement clears bOk, yet the text is
// still shown. When none fits the result is 0, which ShowTextRun writes or drops by the compliance
// part.
int CContentGeneratorEx::CodeOf(unsigned short nUnit, bool bUnicode, bool& bOk, const SGlyphCheck* pCheck) const {
    CFont* pFont = m_requested.m_pFont;
    const bool bAvoidNotdef = m_compliance.GetPart() > 1;
    const IToUnicode* pMapping = MappingOf(pFont);
    auto code = [&](unsigned short nValue) { return pMapping != nullptr ? pMapping->GetCode(nValue) : -1; };
    int nCode = bUnicode ? code(nUnit) : nUnit;
    if (nCode < 0 || nCode >= 256) {
        BSE_TRACE("D", kComponent, "Font's encoding does not contain Unicode U+%04X", nUnit);
    } else if (nCode == 0 || pCheck == nullptr || pCheck->IsUsable(nCode)) {
        // Code 0 is never checked: where it must be avoided it is dropped when written.
        return nCode;
    } else {
        BSE_TRACE("D", kComponent, "Font program does not contain glyph for %s U+%04X",
                  bUnicode ? "Unicode" : "code", nUnit);
    }
    bOk = false;
    for (unsigned short nFallback : {0x2022, 0x0020, 0x003F}) {
        nCode = code(nFallback);
        if (nCode >= 0 && nCode < 256 && !(nCode == 0 && bAvoidNotdef) &&
            (pCheck == nullptr || pCheck->IsUsable(nCode)))
            return nCode;
    }
    return 0;
}

// Follows the PDF rule for horizontal text: glyph width and spacings are added before the
// horizontal scaling. A width of 500 with glyph scale 0.001, size 12, character spacing 1 and
// scaling 0.5 gives (6 + 1) * 0.5 = 3.5. Word spacing belongs to code 32 alone.
double CContentGeneratorEx::Advance(int nCode) const {
    const CGraphicsState& r = m_requested;
    double d = r.m_pFont->GetWidths()[nCode & 0xFF] * r.m_dGlyphScale * r.m_dFontSize + r.m_dCharSpacing;
    if (nCode == 32)
        d += r.m_dWordSpacing;
    return d * r.m_dHorizontalScaling;
}

// The composite-font counterpart of CodeOf, without its limit of 256. In a symbolic font a Unicode
// value not found is tried again in the private-use area, U+0041 as U+F041, before it counts as
// missing. CID 0 is final only where notdef is allowed; otherwise the replacements are tried for
// it as well.
int CContentGeneratorEx::CIDOf(unsigned short nUnit, bool bUnicode, bool& bOk, const SGlyphCheck* pCheck) const {
    CFont* pFont = m_requested.m_pFont;
    const bool bAvoidNotdef = m_compliance.GetPart() > 1;
    const IToUnicode* pMapping = pFont->GetToUnicode();
    auto code = [&](unsigned short nValue) { return pMapping != nullptr ? pMapping->GetCode(nValue) : -1; };
    int nCID = bUnicode ? code(nUnit) : nUnit;
    if (!bUnicode && pCheck != nullptr && pCheck->HasProgram() && nCID >= pCheck->m_nGlyphs) {
        BSE_TRACE("D", kComponent, "Font program does not contain glyph for %s U+%04X", "code", nUnit);
        bOk = false;
        nCID = 0;
    }
    // Symbol fonts map their characters in the private-use area from U+F000 on.
    if (bUnicode && nCID < 0 && pFont->IsSymbolic())
        nCID = code(static_cast<unsigned short>(nUnit + 0xF000));
    if (nCID < 0) {
        BSE_TRACE("D", kComponent, "Font encoding does not contain Unicode U+%04X", nUnit);
        bOk = false;
    } else if (nCID != 0 || !bAvoidNotdef) {
        return nCID;
    }
    for (unsigned short nFallback : {0x2022, 0x0020, 0x003F}) {
        nCID = code(nFallback);
        if (nCID >= 0 && !(nCID == 0 && bAvoidNotdef) && (pCheck == nullptr || pCheck->IsUsable(nCID)))
            return nCID;
    }
    return 0;
}

// Turns the CID into the bytes the font's encoding expects and returns their number, 0 when there
// is no code for it. Without an encoding the two-byte identity form is used, high byte first:
// 0x1234 becomes 12 and 34.
int CContentGeneratorEx::EncodeCID(int nCID, unsigned char aBytes[2], bool& bOk) const {
    const CEncoding* pEncoding = m_requested.m_pFont->GetEncoding();
    if (pEncoding == nullptr || pEncoding->IsIdentity()) {
        if (pEncoding != nullptr && pEncoding->GetCodeLength() == 1) {
            aBytes[0] = static_cast<unsigned char>(nCID);
            return 1;
        }
        aBytes[0] = static_cast<unsigned char>(nCID >> 8);
        aBytes[1] = static_cast<unsigned char>(nCID);
        return 2;
    }
    unsigned char aCode[2] = {0, 0};
    const int n = pEncoding->GetCodeFromCID(nCID, aCode);
    if (n == 1) {
        aBytes[0] = aCode[0];
        return 1;
    }
    if (n == 2) {
        // The two-byte code comes low byte first.
        aBytes[0] = aCode[1];
        aBytes[1] = aCode[0];
        return 2;
    }
    BSE_TRACE("D", kComponent, "No encoding found for cid 0x%04X", nCID);
    bOk = false;
    return 0;
}

// In vertical writing the horizontal scaling has no part: a vertical width of -1000 at size 12 and
// no spacing moves by -12. Horizontally, a width of 500, size 12, no spacing and scaling 0.5 give
// 3.
double CContentGeneratorEx::AdvanceOfCID(int nCID, bool bSpace) const {
    const CGraphicsState& r = m_requested;
    const double dSpacing = r.m_dCharSpacing + (bSpace ? r.m_dWordSpacing : 0);
    if (r.m_bVertical)
        return r.m_pFont->GetVerticalWidth(nCID) * 0.001 * r.m_dFontSize + dSpacing;
    return (r.m_pFont->GetWidth(nCID) * 0.001 * r.m_dFontSize + dSpacing) * r.m_dHorizontalScaling;
}

// Moves the origin along the x axis of the matrix or, in vertical writing, its y axis. With the
// matrix [2 0 0 2 50 100] a horizontal advance of 10 takes the origin from 50 to 70.
void CContentGeneratorEx::AdvanceTextMatrix(double dAdvance) {
    double* m = m_requested.m_aTextMatrix;
    const int k = m_requested.m_bVertical ? 2 : 0;
    m[4] += dAdvance * m[k];
    m[5] += dAdvance * m[k + 1];
    // The operator just written has moved the reader's matrix by the same amount, so the written
    // copy follows; otherwise the two would differ and the matrix would count as changed.
    for (int i = 0; i < 6; ++i)
        m_written.m_aTextMatrix[i] = m[i];
}

// pPositions holds the advance wanted for each unit, not a coordinate, so a run gets its slice by
// the same offset as its text.
bool CContentGeneratorEx::ShowText(const unsigned short* pText, const double* pPositions, int nCount,
                                   bool bUnicode) {
    if (pText == nullptr)
        return false;
    return ForEachCodePageRun(pText, nCount, bUnicode, [&](int nFirst, int n) {
        return ShowTextRun(pText + nFirst, pPositions != nullptr ? pPositions + nFirst : nullptr, n,
                           bUnicode);
    });
}

bool CContentGeneratorEx::ShowTextRun(const unsigned short* pText, const double* pPositions, int nCount,
                                      bool bUnicode) {
    if (pText == nullptr)
        return false;
    // The flush comes first, as the operator below must find the font and text matrix already in
    // the output. It happens for empty text too.
    FlushGraphicsState(true, false);
    const int n = Length(pText, nCount);
    if (n == 0)
        return true;
    CFont* pFont = m_requested.m_pFont;
    if (pFont == nullptr) {
        BSE_TRACE("D", kComponent, "Text in this font cannot be shown");
        return false;
    }
    const bool bComposite = pFont->IsComposite();
    const bool bAvoidNotdef = m_compliance.GetPart() > 1;
    bool bOk = true;
    bool bZero = false;
    std::string codes;
    codes.reserve(static_cast<size_t>(n) * (bComposite ? 2 : 1));
    m_advances.assign(static_cast<size_t>(n), 0.0);
    m_codeEnds.assign(static_cast<size_t>(n), 0);
    double dCarry = 0; // the advance of units that produced no byte
    // The embedded program: its glyph count, the glyph of each code and the marks of shown ones.
    SGlyphCheck check = MakeGlyphCheck();
    for (int i = 0; i < n; ++i) {
        double dAdvance;
        int nCode;
        if (bComposite) {
            nCode = CIDOf(pText[i], bUnicode, bOk, &check);
            check.Mark(nCode);
            unsigned char aBytes[2];
            const int nBytes = EncodeCID(nCode, aBytes, bOk);
            codes.append(reinterpret_cast<const char*>(aBytes), static_cast<size_t>(nBytes));
            dAdvance = AdvanceOfCID(nCode, nBytes == 1 && aBytes[0] == 32);
            if (nBytes == 0) {
                dCarry += dAdvance;
                dAdvance = 0;
            } else {
                dAdvance += dCarry;
                dCarry = 0;
            }
        } else {
            nCode = CodeOf(pText[i], bUnicode, bOk, &check);
            // A code 0 that must be avoided is dropped below: nothing of it is shown.
            if (nCode != 0 || !bAvoidNotdef)
                check.Mark(nCode);
            codes.push_back(static_cast<char>(nCode));
            dAdvance = Advance(nCode);
        }
        // The byte offset behind each unit lets the TJ loop find its bytes again, since a
        // composite font can give 0, 1 or 2 of them: ends of 2, 2 and 4 mean that the second unit
        // wrote nothing.
        m_codeEnds[static_cast<size_t>(i)] = static_cast<int>(codes.size());
        m_advances[static_cast<size_t>(i)] = dAdvance;
        bZero = bZero || nCode == 0;
    }
    // A plain Tj is enough when the glyphs keep their own advances and no code is 0. A 0 needs the
    // loop below, where it may be dropped.
    if (pPositions == nullptr && !bZero) {
        WriteString(CString(codes.data(), static_cast<int>(codes.size())));
        double dSum = 0;
        for (double d : m_advances)
            dSum += d;
        AdvanceTextMatrix(dSum);
        return bOk;
    }
    // TJ: the numbers bring each written glyph to the position asked for. The reader's position
    // is kept exactly (the rounding of each number is carried on), so glyphs do not drift.
    const double dProduct =
        m_requested.m_dFontSize * (m_requested.m_bVertical ? 1.0 : m_requested.m_dHorizontalScaling);
    const double dScale = dProduct != 0 ? 1 / dProduct : 0;
    Line("[");
    std::string pending;
    double dReader = 0; // where a reader's position is, relative to the run's start
    double dWanted = 0; // the sum of the positions
    bool bDropped = false;
    bool bLastNumber = false;
    auto adjust = [&]() {
        // TJ numbers are thousandths of the font size and are subtracted, hence reader minus
        // wanted. At size 10 and scaling 1, a glyph that ends at 6 where 6.5 is wanted gives (6 -
        // 6.5) * 0.1 * 1000 = -50, and dReader then becomes 6.5.
        const double dUnits = (dReader - dWanted) * dScale * 1000;
        // Rounded to the nearest integer (also for negative values).
        const long nAdjust = static_cast<long>(std::floor(dUnits + 0.5));
        // A rest too small for a number is not lost: it stays in dReader - dWanted, so 0.4 twice
        // gives 0.8 and the number 1.
        if (nAdjust == 0)
            return;
        // The collected glyphs go out first, so the number acts behind them. Two numbers in a row
        // need the space, or 50 and 20 would read as 5020.
        if (!pending.empty()) {
            CGenerator::WriteString(reinterpret_cast<const unsigned char*>(pending.data()),
                                    static_cast<int>(pending.size()));
            pending.clear();
        } else if (bLastNumber) {
            Line(" ");
        }
        WriteInteger(nAdjust);
        bLastNumber = true;
        if (dScale != 0)
            dReader -= nAdjust / (dScale * 1000);
    };
    int nBegin = 0;
    for (int i = 0; i < n; ++i) {
        const int nEnd = m_codeEnds[static_cast<size_t>(i)];
        const std::string_view bytes(codes.data() + nBegin, static_cast<size_t>(nEnd - nBegin));
        nBegin = nEnd;
        const bool bCodeZero = bytes.find_first_not_of('\0') == std::string_view::npos && !bytes.empty();
        const double dAdvance = m_advances[static_cast<size_t>(i)];
        const double dPosition = pPositions != nullptr ? pPositions[i] : dAdvance;
        // A dropped unit moves only the wanted position. The gap is closed by one number before
        // the next unit that is kept, or after the loop if none follows, so neighbouring dropped
        // units share it.
        if (bCodeZero && bAvoidNotdef) {
            dWanted += dPosition;
            bDropped = true;
            continue;
        }
        // Glyphs after dropped ones are first brought to their place.
        if (bDropped) {
            adjust();
            bDropped = false;
        }
        pending.append(bytes);
        bLastNumber = bLastNumber && bytes.empty();
        dReader += dAdvance;
        dWanted += dPosition;
        adjust();
    }
    if (bDropped)
        adjust();
    if (!pending.empty())
        CGenerator::WriteString(reinterpret_cast<const unsigned char*>(pending.data()), static_cast<int>(pending.size()));
    // The matrix then moves by dReader, not dWanted, as the rounding of the numbers has left the
    // reader there.
    Line("] TJ\n");
    // The text matrix moves as a reader's does.
    AdvanceTextMatrix(dReader);
    return bOk;
}

void CContentGeneratorEx::AdvanceByString(const CString& string) {
    CFont* pFont = m_requested.m_pFont;
    if (pFont == nullptr)
        return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(string.GetData());
    const int n = p != nullptr ? string.GetLength() : 0;
    double dSum = 0;
    if (!pFont->IsComposite()) {
        for (int i = 0; i < n; ++i)
            dSum += Advance(p[i]);
        AdvanceTextMatrix(dSum);
        return;
    }
    // A byte that is a whole one-byte code gives its CID, else it and the next byte are a
    // two-byte code (an unmapped code counts as CID 0).
    const CEncoding* pEncoding = pFont->GetEncoding();
    for (int i = 0; i < n; ++i) {
        int nCID = pEncoding != nullptr ? pEncoding->GetCIDFromCode1(p[i]) : -1;
        bool bSpace = false;
        if (nCID >= 0) {
            bSpace = p[i] == 32;
        } else if (i + 1 < n) {
            // If 0x81 is no one-byte code, the bytes 81 40 are read as 0x8140 and both are used
            // up. Without an encoding the pair is the CID itself. A lone last byte skips this
            // branch with -1 and counts as CID 0.
            const unsigned short nCode = static_cast<unsigned short>(p[i] << 8 | p[i + 1]);
            nCID = pEncoding != nullptr ? pEncoding->GetCIDFromCode2(nCode) : nCode;
            ++i;
        }
        dSum += AdvanceOfCID(nCID < 0 ? 0 : nCID, bSpace);
    }
    AdvanceTextMatrix(dSum);
}

void CContentGeneratorEx::ShowString(const CString& string) {
    FlushGraphicsState(true, false);
    WriteString(string);
    AdvanceByString(string);
}

void CContentGeneratorEx::ShowStringArray(const CContentParserBase::SOperand* pOperands, int nCount) {
    FlushGraphicsState(true, false);
    WriteStringArray(pOperands, nCount);
    if (m_requested.m_pFont == nullptr)
        return;
    for (int i = 0; pOperands != nullptr && i < nCount; ++i) {
        // Strings move by their glyphs, the other operands as TJ numbers: 120 at size 10 and
        // scaling 1 moves by -1.2, which is back.
        if (pOperands[i].m_nType == 6)
            AdvanceByString(pOperands[i].m_string);
        else
            AdvanceTextMatrix(-pOperands[i].m_dValue * 0.001 * m_requested.m_dFontSize *
                              (m_requested.m_bVertical ? 1.0 : m_requested.m_dHorizontalScaling));
    }
}

bool CContentGeneratorEx::GetCharWidths(const unsigned short* pText, double* pWidths, int nCount,
                                        bool bUnicode) {
    if (pText == nullptr)
        return false;
    return ForEachCodePageRun(pText, nCount, bUnicode, [&](int nFirst, int n) {
        return GetCharWidthsRun(pText + nFirst, pWidths != nullptr ? pWidths + nFirst : nullptr, n, bUnicode);
    });
}

bool CContentGeneratorEx::GetCharWidthsRun(const unsigned short* pText, double* pWidths, int nCount,
                                           bool bUnicode) {
    const int n = Length(pText, nCount);
    CFont* pFont = m_requested.m_pFont;
    if (pFont == nullptr)
        return n == 0;
    const bool bComposite = pFont->IsComposite();
    bool bOk = true;
    for (int i = 0; i < n; ++i) {
        // No glyph check is passed, so measuring marks nothing as used and does not replace glyphs
        // the program lacks.
        const double d = bComposite ? AdvanceOfCID(CIDOf(pText[i], bUnicode, bOk), bUnicode && pText[i] == 0x20)
                                    : Advance(CodeOf(pText[i], bUnicode, bOk));
        if (pWidths != nullptr)
            pWidths[i] = d;
    }
    return bOk;
}

double CContentGeneratorEx::GetTextWidth(const unsigned short* pText, int nCount, bool bUnicode) {
    if (pText == nullptr)
        return 0;
    const int n = Length(pText, nCount);
    m_advances.assign(static_cast<size_t>(n), 0.0);
    // m_advances is lent out as the result buffer, so nothing on the measuring path may resize it.
    GetCharWidths(pText, m_advances.data(), n, bUnicode);
    double dSum = 0;
    for (double d : m_advances)
        dSum += d;
    return dSum;
}

} // namespace PDF
