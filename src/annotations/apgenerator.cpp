// The appearance generator: font selection, colour spaces and the text-box layout.
#include "annotations/apgenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "annotations/daparser.h"
#include "base/trace.h"
#include "colour/pdfcolorspace.h"
#include "fonts/installed/fontcollection.h"
#include "pdf/creator/creator.h"
#include "pdf/document/document.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/library.h"
#include "text/encodings/codepages.h"
#include "text/encodings/encoding.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

constexpr const char* kApComponent = "PDF Annotation";

// A negative count means zero-terminated text. A null pointer gives 0 whatever the count says.
int TextLength(const unsigned short* pText, int nCount) {
    if (pText == nullptr)
        return 0;
    if (nCount >= 0)
        return nCount;
    int n = 0;
    while (pText[n] != 0)
        ++n;
    return n;
}

// Reinterprets the pointer without copying, so the string it came from has to outlive the result.
const unsigned short* Utf16(const char16_t* sz) { return reinterpret_cast<const unsigned short*>(sz); }

// The PostScript name of a standard-font entry as UTF-16.
std::u16string EntryName(const SStandardFontMetrics* pEntry) {
    std::u16string s;
    for (const char* p = pEntry->m_szName; *p != 0; ++p)
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return s;
}

// Zero counts as a line end too, so a zero inside text with an explicit count breaks the line.
bool IsLineEnd(unsigned short c) { return c == 0 || c == 0x0A || c == 0x0D; }

} // namespace

// The result points into g_standardFonts, and SelectFont relies on that to recover the index by
// pointer subtraction. An unknown family gives null, which SelectFont answers with null.
const SStandardFontMetrics* GetStandardFontEntry(int nFamily, bool bBold, bool bItalic) {
    int n = -1;
    switch (nFamily) {
    case 0: n = bBold && bItalic ? eHelveticaBoldOblique : bBold ? eHelveticaBold : bItalic ? eHelveticaOblique : eHelvetica; break;
    case 1: n = bBold && bItalic ? eTimesBoldItalic : bBold ? eTimesBold : bItalic ? eTimesItalic : eTimesRoman; break;
    case 2: n = eCourier; break;
    case 3: n = eSymbol; break;
    case 4: n = eZapfDingbats; break;
    default: break;
    }
    return n < 0 ? nullptr : &g_standardFonts[n];
}

CAPGenerator::CAPGenerator(CDocument* pDocument, CObject* pResources, IByteStream* pStream, bool bStandardFonts)
    : CContentGeneratorEx(pDocument, pResources, pStream), m_bStandardFonts(bStandardFonts) {
    m_nPrecision = 6;
}

CAPGenerator::~CAPGenerator() = default;

namespace {

// In a document being created, a space of family 0 to 2 is exchanged for the one the creator
// supplies. Other families, other documents and a creator that supplies none keep the given space.
CColorSpace* OutputSpace(CDocument* pDocument, CColorSpace* pSpace) {
    auto* pCreator = dynamic_cast<CCreator*>(pDocument);
    if (pSpace == nullptr || pCreator == nullptr)
        return pSpace;
    const int nFamily = pSpace->GetFamily();
    if (nFamily < 0 || nFamily > 2)
        return pSpace;
    CColorSpace* p = pCreator->GetColorSpace(nFamily);
    return p != nullptr ? p : pSpace;
}

CColorSpace* DeviceSpaceFor(CDocument* pDocument, int nComponents) {
    if (pDocument == nullptr)
        return nullptr;
    switch (nComponents) {
    case 1: return pDocument->GetStandardColorSpace(0);
    case 3: return pDocument->GetStandardColorSpace(1);
    case 4: return pDocument->GetStandardColorSpace(2);
    default: return nullptr;
    }
}

} // namespace

void CAPGenerator::SetOutputStrokeColorSpace(CColorSpace* pSpace) { SetStrokeColorSpace(OutputSpace(m_pDocument, pSpace)); }

void CAPGenerator::SetOutputFillColorSpace(CColorSpace* pSpace) { SetFillColorSpace(OutputSpace(m_pDocument, pSpace)); }

// Returns false and leaves the current fill unchanged when the colour does not have 1, 3 or 4
// components, as with an empty colour.
bool CAPGenerator::SetOutputFillColor(const DOC::CColorValue& color) {
    CColorSpace* pSpace = DeviceSpaceFor(m_pDocument, color.m_nCount);
    if (pSpace == nullptr)
        return false;
    // The space is set before the colour because the components are given in that space.
    SetOutputFillColorSpace(pSpace);
    SetFillColor(color);
    return true;
}

bool CAPGenerator::SetOutputStrokeColor(const DOC::CColorValue& color) {
    CColorSpace* pSpace = DeviceSpaceFor(m_pDocument, color.m_nCount);
    if (pSpace == nullptr)
        return false;
    SetOutputStrokeColorSpace(pSpace);
    SetStrokeColor(color);
    return true;
}

// The answer is handed to both GetCharWidths and ShowText, so text is measured and shown under the
// same reading of its codes. No font counts as non-symbolic.
bool CAPGenerator::IsFontNonSymbolic() {
    CFont* pFont = m_requested.m_pFont;
    if (pFont == nullptr)
        return true;
    const int n = pFont->FindStandardFont();
    if (n == eSymbol || n == eZapfDingbats) {
        // A standard symbolic font by its name.
        char szName[256];
        pFont->GetNameWithoutSubsetTag(szName, sizeof szName);
        // The name has to match exactly; a font that merely resembles the standard one is judged
        // by ComputeIsSymbolic below.
        if (std::strcmp(szName, g_standardFonts[n].m_szName) == 0)
            return false;
    }
    return !pFont->ComputeIsSymbolic();
}

// Picks a font able to show the text, makes it current and registers it with the target. It tries
// an installed font first unless standard fonts are requested, then falls back by encoding. On
// failure it returns null before SetFont, so the previous font stays current.
CFont* CAPGenerator::SelectFont(const SStandardFontMetrics* pEntry, const unsigned short* pText, int nCount) {
    if (pEntry == nullptr || m_pDocument == nullptr)
        return nullptr;
    const int n = TextLength(pText, nCount);
    const bool bStandardEncoding = pEntry->m_szEncoding == kStandardEncodingName;
    const std::u16string name = EntryName(pEntry);
    const int nIndex = static_cast<int>(pEntry - g_standardFonts);
    CFont* pFont = nullptr;
    auto* pCreator = dynamic_cast<CCreator*>(m_pDocument);
    if (!m_bStandardFonts && pCreator != nullptr && bStandardEncoding) {
        // The mask collects the code pages shared by the characters: 0x5 and 0x3 leave 0x1. Empty
        // text starts with 1, which skips the CJK search below. Characters without a known range
        // do not narrow the mask.
        unsigned int nMask = n > 0 ? 0xFFFFFFFFu : 1u;
        for (int i = 0; i < n; ++i) {
            const SCodePageRange* pRow = FindCodePageRange(pText[i]);
            if (pRow == nullptr) {
                BSE_TRACE("I", kApComponent, "No code page found for Unicode U+%04X.", static_cast<unsigned>(pText[i]));
                continue;
            }
            nMask &= pRow->m_nCodePages;
            if (nMask == 0) {
                BSE_TRACE("I", kApComponent, "Abort, text cannot be represented using single code page.");
                break;
            }
        }
        const CCompliance* pCompliance = m_pDocument->GetCompliance();
        const bool bPDFA = pCompliance != nullptr && pCompliance->IsPDFA();
        const char* szEncoding = bPDFA ? "Identity-H" : "WinAnsiEncoding";
        CInstalledFontCollection* pCollection = CLibrary::GetInstance()->GetInstalledFontCollection();
        const CInstalledFont* pInstalled = nullptr;
        if (pCollection != nullptr) {
            // None of the low six bits being left, which includes an empty mask, leads to the CJK
            // search first; the standard match follows if that finds nothing.
            if ((nMask & 0x3F) == 0) {
                CFontCharacteristics wanted;
                wanted.m_nCodePages1 = static_cast<std::int32_t>(nMask);
                pInstalled = pCollection->FindCJKFont(wanted);
            }
            if (pInstalled == nullptr)
                pInstalled = pCollection->FindStandardFont(nIndex);
        }
        if (pInstalled != nullptr)
            pFont = pCreator->GetFontFromInstalled(pInstalled, szEncoding, true, true);
    } else if (!m_bStandardFonts && !bStandardEncoding) {
        pFont = m_pDocument->GetStandardFont(Utf16(name.c_str()), nullptr);
    }
    // Reached with no font either because standard fonts were requested or because the attempts
    // above failed.
    if (pFont == nullptr) {
        if (!bStandardEncoding) {
            pFont = m_pDocument->GetStandardFont(Utf16(name.c_str()), nullptr);
        } else {
            bool bEncodable = true;
            // Codes up to 0x20 pass without a lookup, so line ends and spaces do not force an
            // installed font on otherwise encodable text.
            for (int i = 0; i < n && bEncodable; ++i)
                bEncodable = pText[i] <= 0x20 || g_pdfDocEncoding.GetCode(pText[i]) >= 0;
            if (!bEncodable) {
                // An installed font by name with Identity-H; a creator embeds it (as a subset
                // completed when the document is saved).
                CInstalledFontCollection* pCollection = CLibrary::GetInstance()->GetInstalledFontCollection();
                // Other documents ask for the font by name; a creator has to find it in the
                // collection before it can embed it.
                auto installed = [&](const unsigned short* szName) -> CFont* {
                    if (szName == nullptr || *szName == 0)
                        return nullptr;
                    if (pCreator == nullptr)
                        return m_pDocument->GetInstalledFont(szName, "Identity-H");
                    const CInstalledFont* p = pCollection != nullptr ? pCollection->FindFont(szName) : nullptr;
                    return p != nullptr ? pCreator->GetFontFromInstalled(p, "Identity-H", true, true) : nullptr;
                };
                // Tried in order: the entry's substitute, the collection's match for the standard
                // font, then the PostScript name itself. The last resort is the standard font with
                // WinAnsiEncoding, even though some characters may have no code there.
                pFont = installed(Utf16(pEntry->m_szSubstituteName));
                if (pFont == nullptr) {
                    const CInstalledFont* pInstalled = pCollection != nullptr ? pCollection->FindStandardFont(nIndex) : nullptr;
                    if (pInstalled != nullptr)
                        pFont = installed(pInstalled->m_mainName.GetData());
                }
                if (pFont == nullptr)
                    pFont = installed(Utf16(name.c_str()));
                if (pFont == nullptr)
                    pFont = m_pDocument->GetStandardFont(Utf16(name.c_str()), "WinAnsiEncoding");
            } else {
                pFont = m_pDocument->GetStandardFont(Utf16(name.c_str()), "PDFDocEncoding");
            }
        }
    }
    if (pFont == nullptr)
        return nullptr;
    if (m_pTarget != nullptr && pFont->GetDictionary() != nullptr)
        m_pTarget->AddFont(m_pDocument, pFont->GetDictionary());
    SetFont(pFont);
    return pFont;
}

// Takes font, size and colours from a default appearance string. The text is passed along because
// the choice of font depends on its characters. If no font results, size and colours stay as they
// were.
bool CAPGenerator::ApplyDefaultAppearance(const CString& da, const unsigned short* pText) {
    CDAParser parser(m_pDocument, reinterpret_cast<const char*>(da.GetData()), static_cast<int>(da.GetLength()));
    parser.Parse();
    if (SelectFont(parser.GetStandardFont(), pText, -1) == nullptr) {
        BSE_TRACE("E", kApComponent, "Failed to create font.");
        return false;
    }
    SetFontSize(parser.GetFontSize());
    CGraphicsState& state = parser.GetGraphicsState();
    // A colour the string does not set leaves the generator's current one in force.
    if (state.m_pStrokeColorSpace != nullptr) {
        SetOutputStrokeColorSpace(state.m_pStrokeColorSpace);
        SetStrokeColor(state.m_strokeColor, state.m_pStrokePattern.Get());
    }
    if (state.m_pFillColorSpace != nullptr) {
        SetOutputFillColorSpace(state.m_pFillColorSpace);
        SetFillColor(state.m_fillColor, state.m_pFillPattern.Get());
    }
    return true;
}

// At size 10 this gives 6 and 14 for multi-line text, and 3.2005 and -0.4995 for a single line.
// The single-line sum, 0.27 * s + 0.001, is what DrawTextBox solves for the size, so the two must
// change together.
void CAPGenerator::SetPaddings(bool bMultiLine, double s, double& dTop, double& dBottom) const {
    if (bMultiLine) {
        dTop = 0.4 * s + 2;
        dBottom = 0.8 * s + 6;
    } else {
        dTop = 0.32 * s + 0.0005;
        dBottom = -0.05 * s + 0.0005;
    }
}

// Breaks the text into m_lines and measures the space needed at the current font size, without
// drawing. Lines refer to the text by index, so the same text has to be passed when drawing.
// Automatic wrapping happens just for multi-line text; line ends break in both modes.
void CAPGenerator::LayoutText(const BSE::CRect& box, const unsigned short* pText, int nCount, bool bMultiLine,
                              bool bCompress) {
    const int n = TextLength(pText, nCount);
    const double s = m_requested.m_dFontSize;
    const double pad = HorizontalPadding(s);
    m_lines.clear();
    m_dMaxLineWidth = 0;
    m_dLineDistance = 1.15 * s;
    m_widths.assign(static_cast<size_t>(n), 0.0);
    if (n > 0 && m_requested.m_pFont != nullptr)
        GetCharWidths(pText, m_widths.data(), n, IsFontNonSymbolic());
    // Line ends take no room, and a width that is not finite would spoil the sums that follow.
    for (int i = 0; i < n; ++i)
        if (IsLineEnd(pText[i]) || !std::isfinite(m_widths[static_cast<size_t>(i)]))
            m_widths[static_cast<size_t>(i)] = 0;
    auto record = [this](int nFirst, int nLength, double dWidth) {
        m_lines.push_back(SLine{nFirst, nLength, dWidth});
        m_dMaxLineWidth = std::max(m_dMaxLineWidth, dWidth);
    };
    const double A = (box.x2 - box.x1) - 2 * pad;
    int i = 0, nStart = 0, nLastSpace = -1;
    // Wl is the width up to the last space, Ww the width from that space onward, so a break at the
    // space knows its line width without measuring again.
    double Wl = 0, Ww = 0;
    bool bAfterLineEnd = false;
    while (i < n) {
        const unsigned short c = pText[i];
        if (IsLineEnd(c)) {
            // A zero directly after another line end does not add an empty line.
            if (!(c == 0 && bAfterLineEnd && nStart == i))
                record(nStart, i - nStart, Wl + Ww);
            ++i;
            // CR followed by LF is a single line end.
            if (c == 0x0D && i < n && pText[i] == 0x0A)
                ++i;
            nStart = i, nLastSpace = -1, Wl = Ww = 0;
            bAfterLineEnd = true;
            continue;
        }
        bAfterLineEnd = false;
        const double w = m_widths[static_cast<size_t>(i)];
        if (bMultiLine) {
            if (c == 0x20) {
                Wl += Ww;
                Ww = 0;
                nLastSpace = i;
            }
            if (Wl + Ww + w > A) {
                int nNext;
                // Breaks at the last space, which is dropped, and continues behind it. With A = 30
                // and 10 per character, "ab cd" overflows at c: "ab" is recorded with width 20 and
                // the next line starts at c.
                if (nLastSpace >= nStart && nLastSpace >= 0) {
                    record(nStart, nLastSpace - nStart, Wl);
                    nNext = nLastSpace + 1;
                } else if (i == nStart) {
                    // A character wider than the box gets a line of its own; without this the loop
                    // would make no progress.
                    record(nStart, 1, w);
                    nNext = i + 1;
                } else {
                    // A word too long for the line is split before the character that overflows.
                    record(nStart, i - nStart, Wl + Ww);
                    nNext = i;
                }
                i = nStart = nNext;
                nLastSpace = -1, Wl = Ww = 0;
                continue;
            }
        }
        Ww += w;
        ++i;
    }
    // Text that ends with a line end adds no empty last line.
    if (nStart < n)
        record(nStart, n - nStart, Wl + Ww);
    double t, o;
    SetPaddings(bMultiLine, s, t, o);
    const size_t nLines = m_lines.size();
    if (bCompress && nLines > 1) {
        const double F = (box.y2 - box.y1) - t;
        // Tightens the line distance when the lines do not fit below the top padding, but not
        // under the font size. With size 10, three lines and F = 31, the 33 needed exceed F and
        // the distance becomes 10.5.
        if ((static_cast<double>(nLines) - 1) * 1.15 * s + s > F)
            m_dLineDistance = std::max(s, (F - s) / (static_cast<double>(nLines) - 1));
    }
    m_dTextHeight = m_dLineDistance * static_cast<double>(nLines);
    m_dNeededWidth = 2 * pad + m_dMaxLineWidth;
    m_dNeededHeight = t + m_dTextHeight + o;
}

// Rescales the measured lines instead of laying them out again. That holds for single-line text,
// whose breaks do not depend on the size; wrapped text would need new breaks.
void CAPGenerator::ScaleText(bool bMultiLine, double dNewSize) {
    const double dOld = m_requested.m_dFontSize;
    const double f = dOld != 0 ? dNewSize / dOld : 1.0;
    m_dMaxLineWidth = 0;
    for (SLine& line : m_lines) {
        line.m_dWidth *= f;
        m_dMaxLineWidth = std::max(m_dMaxLineWidth, line.m_dWidth);
    }
    SetFontSize(dNewSize);
    m_dLineDistance = 1.15 * dNewSize;
    m_dTextHeight = static_cast<double>(m_lines.size()) * m_dLineDistance;
    double t, o;
    SetPaddings(bMultiLine, dNewSize, t, o);
    m_dNeededWidth = 2 * HorizontalPadding(dNewSize) + m_dMaxLineWidth;
    m_dNeededHeight = t + m_dTextHeight + o;
}

bool CAPGenerator::DrawTextBox(const BSE::CRect& box, const unsigned short* pText, int nCount, bool bMultiLine,
                               int nAlignment) {
    if (m_requested.m_pFont == nullptr)
        return false;
    const double W = box.x2 - box.x1, H = box.y2 - box.y1;
    // Size 0 asks for automatic sizing. The size found stays set, so a later call uses it as a
    // fixed size unless it is reset to 0.
    if (m_requested.m_dFontSize != 0) {
        LayoutText(box, pText, nCount, bMultiLine, true);
    } else {
        SetFontSize(12);
        LayoutText(box, pText, nCount, bMultiLine, false);
        if (bMultiLine) {
            // Text that fits at 12 is kept at 12; it is not enlarged to fill the box.
            if (W < m_dNeededWidth || H < m_dNeededHeight) {
                double dSize = 12;
                // Narrows the size in shrinking steps, judging each by the layout of the step
                // before. The first step gives 6; if that fits, the next gives 7.5, otherwise 4.5.
                // The size ends between 4 and about 9.5.
                for (int k = 1; k <= 9; ++k) {
                    const bool bFits = W >= m_dNeededWidth && H >= m_dNeededHeight;
                    const double dStep = std::ldexp(1.0, -k);
                    dSize = std::max(4.0, dSize * (bFits ? 1 + dStep : 1 - dStep));
                    SetFontSize(dSize);
                    LayoutText(box, pText, nCount, bMultiLine, true);
                    if (dSize == 4.0)
                        break;
                }
            }
        } else {
            // Height and width grow linearly with the size, so one layout at 12 is enough to solve
            // for it. One line has h12 = 13.8, so H = 20 allows 19.999 / 1.42, about 14.08.
            const double w12 = m_dMaxLineWidth, h12 = m_dTextHeight;
            double dSize = std::min((H - 0.001) / (h12 / 12 + 0.27), (W - 3.4) / (w12 / 12 + 0.05));
            // Written as a negation so that a result that is not a number also becomes 4.
            if (!(dSize >= 4.0))
                dSize = 4.0;
            ScaleText(bMultiLine, dSize);
        }
    }
    return DrawTextLines(box, pText, nCount, bMultiLine, nAlignment);
}

// Draws the lines left by the last layout, so LayoutText must have run for this same text. A line
// that fails to show makes the result false, but the remaining ones are still drawn.
bool CAPGenerator::DrawTextLines(const BSE::CRect& box, const unsigned short* pText, int /*nCount*/,
                                 bool bMultiLine, int nAlignment) {
    const double c = m_requested.m_dFontSize;
    const double d = 0.75 * c;
    const double H = box.y2 - box.y1, W = box.x2 - box.x1;
    BeginText();
    // Gives the first baseline for a wanted padding h, reducing the padding as the box gets lower.
    // With size 10 and h = 6, a height of 20 puts it 13.5 below the top, a height of 15 puts it
    // 11.25 below, and a height of 7 puts it 3.148 above the bottom.
    auto lowered = [&](double h) {
        if (H > 2 * h + d)
            return box.y2 - d - h;
        if (H > d)
            return box.y2 - d - (H - d) / 2;
        return box.y1 + 0.2898 * c + 0.25;
    };
    double y;
    if (bMultiLine) {
        y = lowered(0.4 * c + 2);
    } else {
        const double l = 0.32 * c + 0.0005;
        // Spare height is shared between top and bottom. One line at size 10 needs 14.201, so in a
        // box 20 high the baseline lies 13.6 below the top.
        y = H >= m_dNeededHeight ? box.y2 - d - l - std::max(0.0, (H - m_dNeededHeight) / 2) : lowered(l);
    }
    const double pad = HorizontalPadding(c);
    const bool bNonSymbolic = IsFontNonSymbolic();
    bool bOK = true;
    for (const SLine& line : m_lines) {
        int nShown = line.m_nCount;
        // Trailing blanks and control characters are not shown; a line left with nothing still
        // moves the position down.
        while (nShown > 0 && pText[line.m_nFirst + nShown - 1] <= 0x20)
            --nShown;
        if (nShown > 0) {
            double x = box.x1 + pad;
            if (nAlignment == 1) {
                x = box.x1 + (W - line.m_dWidth) / 2;
                // Text wider than a single-line box starts at the left padding, so its beginning
                // stays in view.
                if (!bMultiLine)
                    x = std::max(x, box.x1 + pad);
            } else if (nAlignment == 2) {
                x = box.x2 - line.m_dWidth - pad;
                if (!bMultiLine)
                    x = std::max(x, box.x1 + pad);
            }
            SetTextPosition(x, y);
            if (!ShowText(pText + line.m_nFirst, nullptr, nShown, bNonSymbolic))
                bOK = false;
        }
        y -= 1.15 * c;
    }
    EndText();
    return bOK;
}

// Centres each character in its own cell of equal width. With W = 100 and 5 cells, a cell is 20
// wide, size 0 becomes 14, and a first character 8 wide starts 6 from the left edge.
void CAPGenerator::DrawCombText(const BSE::CRect& box, const unsigned short* pText, int nCount, int nCells) {
    const int n = TextLength(pText, nCount);
    if (nCells <= 0)
        return;
    const double W = box.x2 - box.x1, H = box.y2 - box.y1;
    const double cw = W / nCells;
    if (m_requested.m_dFontSize == 0)
        SetFontSize(std::max(4.0, 0.7 * cw));
    const double s = m_requested.m_dFontSize;
    // Centres a body of 0.75 times the size: at size 14 in a height of 20, the baseline is 4.75
    // above the bottom and 4.75 remain at the top.
    const double y = box.y2 - (0.75 * s + H) / 2;
    const bool bNonSymbolic = IsFontNonSymbolic();
    m_widths.assign(static_cast<size_t>(n), 0.0);
    // Measured after the size is settled, because the widths depend on it.
    if (n > 0)
        GetCharWidths(pText, m_widths.data(), n, bNonSymbolic);
    BeginText();
    for (int i = 0; i < n; ++i) {
        const double w = std::isfinite(m_widths[static_cast<size_t>(i)]) ? m_widths[static_cast<size_t>(i)] : 0;
        SetTextPosition(box.x1 + (i + 0.5) * cw - w / 2, y);
        ShowText(pText + i, nullptr, 1, bNonSymbolic);
    }
    EndText();
}

// Switches the current font to ZapfDingbats and leaves it selected. A size already set is used as
// it is, even if the symbol then exceeds the box.
void CAPGenerator::DrawCheckSymbol(const BSE::CRect& box, unsigned short nCode) {
    if (SelectFont(&g_standardFonts[eZapfDingbats], nullptr, 0) == nullptr)
        return;
    const double W = box.x2 - box.x1, H = box.y2 - box.y1;
    // The symbol is taken as 0.83 wide and 0.65 high per unit of size. In a 20 by 20 box the
    // height limit wins with 18, and the symbol starts 2.53 from the left and 4.15 from the
    // bottom.
    if (m_requested.m_dFontSize == 0)
        SetFontSize(std::min(0.8 * W / 0.83, 0.9 * H));
    const double s = m_requested.m_dFontSize;
    BeginText();
    SetTextPosition(box.x1 + (W - 0.83 * s) / 2, box.y1 + (H - 0.65 * s) / 2);
    ShowText(&nCode, nullptr, 1, false);
    EndText();
}

} // namespace PDF
