// Text showing of the lazily writing content writer: Unicode text encoded for the requested
// simple font, with replacements for missing characters, Tj or TJ, and the text matrix moved
// as a reader moves it.
#include <cmath>
#include <string>

#include "base/trace.h"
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

const IToUnicode* MappingOf(CFont* pFont) {
    const IToUnicode* p = pFont->GetEncoding();
    return p != nullptr ? p : pFont->GetToUnicode();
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
        if ((nCurrent != 0 && nUnit == 0x20) || (nUnit < 0x80 && nCurrent > 0))
            continue;
        const int nCodePage = CodePageOf(nUnit, *pFamily);
        if (nCodePage == nCurrent)
            continue;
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

int CContentGeneratorEx::CodeOf(unsigned short nUnit, bool bUnicode, bool& bOk) const {
    CFont* pFont = m_requested.m_pFont;
    const bool bAvoidNotdef = m_compliance.GetPart() > 1;
    const IToUnicode* pMapping = MappingOf(pFont);
    if (!bUnicode)
        return nUnit < 256 ? nUnit : 0;
    int nCode = pMapping != nullptr ? pMapping->GetCode(nUnit) : -1;
    if (nCode >= 0 && nCode < 256)
        return nCode;
    BSE_TRACE("D", kComponent, "Font's encoding does not contain Unicode U+%04X", nUnit);
    bOk = false;
    for (unsigned short nFallback : {0x2022, 0x0020, 0x003F}) {
        nCode = pMapping != nullptr ? pMapping->GetCode(nFallback) : -1;
        if (nCode >= 0 && nCode < 256 && !(nCode == 0 && bAvoidNotdef))
            return nCode;
    }
    return 0;
}

double CContentGeneratorEx::Advance(int nCode) const {
    const CGraphicsState& r = m_requested;
    double d = r.m_pFont->GetWidths()[nCode & 0xFF] * r.m_dGlyphScale * r.m_dFontSize + r.m_dCharSpacing;
    if (nCode == 32)
        d += r.m_dWordSpacing;
    return d * r.m_dHorizontalScaling;
}

void CContentGeneratorEx::AdvanceTextMatrix(double dAdvance) {
    double* m = m_requested.m_aTextMatrix;
    m[4] += dAdvance * m[0];
    m[5] += dAdvance * m[1];
    for (int i = 0; i < 6; ++i)
        m_written.m_aTextMatrix[i] = m[i];
}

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
    FlushGraphicsState(true, false);
    const int n = Length(pText, nCount);
    if (n == 0)
        return true;
    CFont* pFont = m_requested.m_pFont;
    if (pFont == nullptr || pFont->IsComposite()) {
        // Composite fonts are not available yet.
        BSE_TRACE("D", kComponent, "Text in this font cannot be shown");
        return false;
    }
    const bool bAvoidNotdef = m_compliance.GetPart() > 1;
    bool bOk = true;
    bool bZero = false;
    std::string codes(static_cast<size_t>(n), '\0');
    m_advances.assign(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        const int nCode = CodeOf(pText[i], bUnicode, bOk);
        codes[static_cast<size_t>(i)] = static_cast<char>(nCode);
        m_advances[static_cast<size_t>(i)] = Advance(nCode);
        bZero = bZero || nCode == 0;
    }
    if (pPositions == nullptr && !bZero) {
        WriteString(CString(codes.data(), n));
        double dSum = 0;
        for (double d : m_advances)
            dSum += d;
        AdvanceTextMatrix(dSum);
        return bOk;
    }
    // TJ: the numbers bring each written glyph to the position asked for. The reader's position
    // is kept exactly (the rounding of each number is carried on), so glyphs do not drift.
    const double dProduct = m_requested.m_dFontSize * m_requested.m_dHorizontalScaling;
    const double dScale = dProduct != 0 ? 1 / dProduct : 0;
    Line("[");
    std::string pending;
    double dReader = 0; // where a reader's position is, relative to the run's start
    double dWanted = 0; // the sum of the positions
    bool bDropped = false;
    bool bLastNumber = false;
    auto adjust = [&]() {
        const double dUnits = (dReader - dWanted) * dScale * 1000;
        // Rounded to the nearest integer (also for negative values).
        const long nAdjust = static_cast<long>(std::floor(dUnits + 0.5));
        if (nAdjust == 0)
            return;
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
    for (int i = 0; i < n; ++i) {
        const unsigned char nCode = static_cast<unsigned char>(codes[static_cast<size_t>(i)]);
        const double dAdvance = m_advances[static_cast<size_t>(i)];
        const double dPosition = pPositions != nullptr ? pPositions[i] : dAdvance;
        if (nCode == 0 && bAvoidNotdef) {
            dWanted += dPosition;
            bDropped = true;
            continue;
        }
        // Glyphs after dropped ones are first brought to their place.
        if (bDropped) {
            adjust();
            bDropped = false;
        }
        pending.push_back(static_cast<char>(nCode));
        bLastNumber = false;
        dReader += dAdvance;
        dWanted += dPosition;
        adjust();
    }
    if (bDropped)
        adjust();
    if (!pending.empty())
        CGenerator::WriteString(reinterpret_cast<const unsigned char*>(pending.data()), static_cast<int>(pending.size()));
    Line("] TJ\n");
    // The text matrix moves as a reader's does.
    AdvanceTextMatrix(dReader);
    return bOk;
}

void CContentGeneratorEx::AdvanceByString(const CString& string) {
    CFont* pFont = m_requested.m_pFont;
    if (pFont == nullptr)
        return;
    if (pFont->IsComposite()) {
        // The advance of composite codes is not available: the next positioning writes the
        // text matrix in full.
        m_bTextMatrixDirty = true;
        return;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(string.GetData());
    double dSum = 0;
    for (int i = 0; p != nullptr && i < string.GetLength(); ++i)
        dSum += Advance(p[i]);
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
        if (pOperands[i].m_nType == 6)
            AdvanceByString(pOperands[i].m_string);
        else
            AdvanceTextMatrix(-pOperands[i].m_dValue * 0.001 * m_requested.m_dFontSize *
                              m_requested.m_dHorizontalScaling);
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
    if (pFont == nullptr || pFont->IsComposite())
        return n == 0;
    bool bOk = true;
    for (int i = 0; i < n; ++i) {
        const double d = Advance(CodeOf(pText[i], bUnicode, bOk));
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
    GetCharWidths(pText, m_advances.data(), n, bUnicode);
    double dSum = 0;
    for (double d : m_advances)
        dSum += d;
    return dSum;
}

} // namespace PDF
