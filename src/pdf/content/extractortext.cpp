// The content extractor's text runs: every shown code is decoded into its Unicode text, its
// glyph width and its advance, and appended to the run that it continues (one baseline, one
// text state), or to a new one. Runs split at gaps, blanks, backward jumps and changes of
// state, as the text options say; gaps may be filled with spaces instead.
#include <cmath>
#include <cstring>
#include <vector>

#include "colour/values/colorvalue.h"
#include "pdf/content/contentextractor.h"
#include "pdf/content/pathbuffer.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "text/fonts/text.h"

namespace PDF {

namespace {

// Units one code may map to.
constexpr int kMaxCodeUnits = 32;
// Spaces one gap may be filled with.
constexpr int kMaxGapSpaces = 10000;

// The space, no-break space, tab and thin space count as blank. Other Unicode spaces and line ends
// are treated as text.
bool IsBlank(unsigned short c) {
    return c == 0x20 || c == 0xA0 || c == 0x09 || c == 0x2009;
}

// The ligatures U+FB00 to U+FB04 written out.
const char* const kLigatures[] = {"ff", "fi", "fl", "ffi", "ffl"};

// Appends one unit with its metrics; the arrays grow by doubling.
void AppendUnit(CText& run, unsigned short c, double dWidth, double dAdvance) {
    const int n = run.GetCount();
    // The count is raised to twice the capacity less one and put back to n at once, so the growth
    // leaves the run's length unchanged: with capacity 64 and 63 units it goes to 127 and back.
    // Runs of smaller capacity skip this.
    if (n + 1 >= run.m_nCapacity && run.m_nCapacity >= 64) {
        run.SetCount(2 * run.m_nCapacity - 1);
        run.SetCount(n);
    }
    run.SetCount(n + 1);
    // Both arrays are reached through the run after SetCount, so no pointer from before the growth
    // is used.
    run.m_pChars[n] = c;
    run.m_pMetrics[n].m_dWidth = dWidth;
    run.m_pMetrics[n].m_dAdvance = dAdvance;
}

} // namespace

// One decoded code: its text, the code byte of a simple font, widths in text space.
struct CContentParserEx::SGlyph {
    unsigned short m_aUnits[kMaxCodeUnits];
    // Stays 0 when text is not extracted; the glyph then only moves the text matrix.
    int m_nUnits = 0;
    // Stays -1 for a composite font, which tells StoreGlyph to record no code byte.
    int m_nCodeByte = -1;
    // The width leaves out character and word spacing and the advance includes them, so their
    // difference is the gap that ShowString tests.
    double m_dWidth = 0;
    double m_dAdvance = 0;
};

// The end point of a run: the translation of the text matrix after its last glyph.
void CContentParserEx::SetRunEnd(CText& run, double x, double y) {
    // ContinuedRun measures the next text position from this point, so it has to be renewed after
    // every move that is already counted in an advance.
    run.m_aReserved[0] = x;
    run.m_aReserved[1] = y;
}

const IToUnicode* CContentParserEx::UnicodeMap(CFont* pFont) const {
    // The guessed mapping: the ToUnicode map laid over the encoding (the encoding alone without
    // one). The font's own mapping: only a ToUnicode map.
    const IToUnicode* pMap = pFont->GetToUnicode();
    // Null makes ShowString write the codes themselves as text.
    if (!m_bGuessedUnicode && pMap == pFont->GetEncoding())
        return nullptr;
    return pMap;
}

CText* CContentParserEx::GetLastRun() const {
    CContentItem* pLast = m_queue.Back();
    // An item without text at the back of the queue ends the run as well, since only the last item
    // can be continued.
    if (m_bRunClosed || pLast == nullptr || !pLast->m_pText)
        return nullptr;
    return pLast->m_pText.get();
}

CText* CContentParserEx::ContinuedRun() {
    CText* pRun = GetLastRun();
    // A missing or empty run returns before the change flags are read, so a pending new position
    // stays pending.
    if (pRun == nullptr || pRun->GetCount() == 0)
        return pRun;
    CContentItem* pItem = m_queue.Back();
    bool bNew = false;
    if (m_bTextStateChanged) {
        // A change of rise or CTM splits the run whatever the options; font, size and horizontal
        // scaling count only with option bit 1.
        bool bDiffers = pRun->m_dRise != m_state.m_dTextRise;
        if ((m_nTextOptions & 1) != 0)
            bDiffers = bDiffers || pItem->m_state.m_pFont != m_state.m_pFont ||
                       pItem->m_state.m_dFontSize != m_state.m_dFontSize ||
                       pRun->m_dHorizontalScaling != m_state.m_dHorizontalScaling;
        m_bTextStateChanged = false;
        if (bDiffers || std::memcmp(pRun->m_aCTM, m_state.m_aCTM, sizeof pRun->m_aCTM) != 0) {
            m_bNewTextPosition = false;
            bNew = true;
        }
    }
    if (!bNew && m_bNewTextPosition) {
        const double* t = m_state.m_aTextMatrix;
        double* r = pRun->m_aTextMatrix;
        bool bExamine = true;
        // Only the four linear entries are compared here; the translation is handled below as a
        // move from the run's end.
        for (int i = 0; i < 4; ++i)
            bExamine = bExamine && std::fabs(t[i] - r[i]) < 0.001;
        if (!bExamine) {
            if ((m_nTextOptions & 1) != 0) {
                bNew = true;
            } else {
                // Without option bit 1 a change of scale may stay in the run, as long as the
                // orientation is the same.
                const BSE::CTransformMatrix mt(t[0], t[1], t[2], t[3], t[4], t[5]);
                const BSE::CTransformMatrix mr(r[0], r[1], r[2], r[3], r[4], r[5]);
                bExamine = mt.GetOrientation() == mr.GetOrientation();
                bNew = !bExamine;
            }
        }
        if (bExamine) {
            const double a = t[0], b = t[1], c = t[2], d = t[3];
            const double det = a * d - c * b;
            // A matrix this close to singular cannot be inverted to measure the move.
            if (std::fabs(det) <= 0.001) {
                bNew = true;
            } else {
                const double dx = t[4] - pRun->m_aReserved[0], dy = t[5] - pRun->m_aReserved[1];
                // Solves (dx, dy) = u * (a, b) + v * (c, d), which gives the move in text space.
                // With the matrix 2 0 0 2 and a move of (3, 0), det is 4, u is 1.5 and v is 0.
                const double u = (dx * d - c * dy) / det, v = (dy * a - b * dx) / det;
                const int nLast = pRun->GetCount() - 1;
                // A move along the baseline goes into the last glyph's advance, even when
                // negative; ShowString then decides whether it is a gap or a backward jump. A move
                // off the baseline starts a new run.
                if (!m_state.m_bVertical && std::fabs(v) < 0.001)
                    pRun->m_pMetrics[nLast].m_dAdvance += u;
                else if (m_state.m_bVertical && std::fabs(u) < 0.001)
                    pRun->m_pMetrics[nLast].m_dAdvance += v;
                else
                    bNew = true;
                // The run takes over the smaller scale: with r[0] at 12 and a at 10 the ratio is
                // 1.2, so r[0] becomes 10 and r[3] becomes d.
                if (!bNew && std::fabs(a) > 0.001 && r[0] / a > 1) {
                    r[0] = a;
                    r[3] = d;
                }
            }
        }
    }
    m_bNewTextPosition = false;
    // Colours are compared only with option bit 2, and only after a change was flagged; setting
    // the same colour again does not split the run.
    if (!bNew && (m_nTextOptions & 2) != 0 && m_bColorChanged)
        bNew = !(pItem->m_state.m_strokeColor == m_state.m_strokeColor) ||
               !(pItem->m_state.m_fillColor == m_state.m_fillColor);
    m_bColorChanged = false;
    if (bNew) {
        CloseRun();
        return nullptr;
    }
    return pRun;
}

void CContentParserEx::CloseRun() {
    // The item stays in the queue. The flag alone makes GetLastRun return null until StartRun
    // clears it.
    m_bRunClosed = true;
    m_bColorChanged = false;
}

CText* CContentParserEx::StartRun() {
    CContentItem* pItem = m_queue.Push();
    auto* pRun = new CText(m_state.m_pFont);
    // The item owns the run from here on; the returned pointer is only borrowed.
    pItem->m_pText.reset(pRun);
    pItem->m_state = m_state;
    pItem->m_nAnnotationFlags = m_nAnnotationFlags;
    // These copies are what ContinuedRun later compares with the current state.
    std::memcpy(pRun->m_aCTM, m_state.m_aCTM, sizeof pRun->m_aCTM);
    std::memcpy(pRun->m_aTextMatrix, m_state.m_aTextMatrix, sizeof pRun->m_aTextMatrix);
    // The run ends where it starts until ShowString has moved the matrix past the first glyph.
    SetRunEnd(*pRun, m_state.m_aTextMatrix[4], m_state.m_aTextMatrix[5]);
    pRun->m_dFontSize = m_state.m_dFontSize;
    pRun->m_dHorizontalScaling = m_state.m_dHorizontalScaling;
    pRun->m_dRise = m_state.m_dTextRise;
    pRun->m_dCharSpacing = m_state.m_dCharSpacing;
    pRun->m_dWordSpacing = m_state.m_dWordSpacing;
    pRun->m_dLeading = m_state.m_dNegatedLeading;
    pRun->m_bVertical = m_state.m_bVertical;
    m_bRunClosed = false;
    m_bColorChanged = false;
    return pRun;
}

// The code byte a simple font records for an inserted space.
static int SpaceCode(const IToUnicode* pMap) {
    // The first of the three spaces that has a one-byte code wins; without a map or such a code
    // the result is 32.
    if (pMap != nullptr)
        for (unsigned int u : {0x20u, 0xA0u, 0x2009u}) {
            const int code = CEncoding::GetCodeFromUnicode(pMap, u);
            if (code >= 0 && code < 256)
                return code;
        }
    return 32;
}

void CContentParserEx::ShowString(const CString& text) {
    if (m_bExtractPaths)
        FlushPaths();
    CFont* pFont = m_state.m_pFont;
    CEncoding* pEncoding = pFont != nullptr ? pFont->GetEncoding() : nullptr;
    // Without an encoding nothing is shown and the text position stays.
    if (pEncoding == nullptr)
        return;
    const bool bExtract = m_bExtractText;
    const IToUnicode* pMap = bExtract ? UnicodeMap(pFont) : nullptr;
    // A map without entries is treated like no map, so the codes become the text.
    if (pMap != nullptr && !pMap->HasMappings())
        pMap = nullptr;
    const bool bComposite = m_state.m_bCompositeFont;
    const bool bVertical = m_state.m_bVertical;
    const double size = m_state.m_dFontSize, th = m_state.m_dHorizontalScaling;
    const double tc = m_state.m_dCharSpacing, tw = m_state.m_dWordSpacing;
    const double* pWidths = bComposite ? nullptr : pFont->GetWidths();

    // Decode every code first: the blank test needs the whole string.
    const unsigned char* p = text.GetData();
    const int n = text.GetLength();
    std::vector<SGlyph> glyphs;
    glyphs.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        SGlyph g;
        int code = p[i];
        // Word spacing applies to the single-byte code 32 only, so a two-byte code clears this
        // flag.
        bool bSingle32 = p[i] == 32;
        double w;
        if (bComposite) {
            const int cid1 = pEncoding->GetCIDFromCode1(p[i]);
            // A one-byte code is tried first, and two bytes are read if it has no CID or the
            // encoding is fixed at two bytes. A lone last byte is taken as the high byte: 0x41
            // becomes 0x4100.
            if (pEncoding->GetCodeLength() == 2 || cid1 < 0 || cid1 == 0xFFFF) {
                const unsigned int two = i + 1 < n ? (p[i] << 8) | p[i + 1] : p[i] << 8;
                ++i;
                code = pEncoding->GetCIDFromCode2(static_cast<unsigned short>(two));
                // A code without a CID shows CID 0, so its width still moves the text.
                if (code < 0 || code == 0xFFFF)
                    code = 0;
                bSingle32 = false;
            } else {
                code = cid1;
            }
            w = (bVertical ? pFont->GetVerticalWidth(code) : pFont->GetWidth(code)) * 0.001 * size;
        } else {
            w = (pWidths != nullptr ? pWidths[p[i]] : 0) * m_state.m_dGlyphScale * size;
            g.m_nCodeByte = p[i];
        }
        const double extra = tc + (bSingle32 ? tw : 0);
        // Horizontal scaling applies to horizontal text only. With w 6, character spacing 0.5 and
        // scaling 0.8, the width is 4.8 and the advance 5.2.
        if (bVertical) {
            g.m_dWidth = w;
            g.m_dAdvance = extra + w;
        } else {
            g.m_dWidth = w * th;
            g.m_dAdvance = (extra + w) * th;
        }
        if (bExtract) {
            if (pMap == nullptr) {
                g.m_aUnits[0] = bComposite && code == 0 ? 0x20 : static_cast<unsigned short>(code);
                g.m_nUnits = 1;
            } else {
                g.m_nUnits = pMap->GetUnicode(static_cast<unsigned short>(code), g.m_aUnits, kMaxCodeUnits);
                if (g.m_nUnits < 0 || g.m_nUnits > kMaxCodeUnits)
                    g.m_nUnits = 0;
                // A code without text falls back to its CID in a composite font and to a space
                // otherwise, so each extracted glyph has at least one unit.
                if (g.m_nUnits == 0) {
                    g.m_aUnits[0] = bComposite && code != 0 ? static_cast<unsigned short>(code) : 0x20;
                    g.m_nUnits = 1;
                } else if (!bComposite && g.m_nUnits == 1 && g.m_aUnits[0] == 0) {
                    g.m_aUnits[0] = 0x20;
                }
            }
        }
        glyphs.push_back(g);
    }

    // Called once for the whole string and before any glyph moves the matrix, because it compares
    // the matrix with the run's end and clears the change flags.
    CText* pRun = bExtract ? ContinuedRun() : nullptr;
    // A string of blanks only skips the gap rules, so it neither splits the run nor has spaces
    // filled in before it.
    bool bBlank = true;
    for (const SGlyph& g : glyphs)
        bBlank = bBlank && g.m_nUnits <= 1 && (g.m_nUnits == 0 || IsBlank(g.m_aUnits[0]));

    // Values of the gap rules.
    const double s = m_state.m_dRepresentativeWidth;
    const double f = bVertical ? 1 : th;
    // With s 3, character spacing 0.5, word spacing 1 and f 1, the space is 3 wide, separation is
    // 3.5 and spaceAdvance is 4.5.
    const double spaceWidth = s * f, separation = (s + tc) * f, spaceAdvance = (s + tc + tw) * f;
    int nSpaceCode = -1;

    double* m = m_state.m_aTextMatrix;
    for (const SGlyph& g : glyphs) {
        if (bExtract && !bBlank && pRun != nullptr && pRun->GetCount() > 0 && th != 0) {
            const int nLast = pRun->GetCount() - 1;
            const double w = pRun->m_pMetrics[nLast].m_dWidth, a = pRun->m_pMetrics[nLast].m_dAdvance;
            const bool bSpace = pRun->m_pChars[nLast] == 0x20;
            const double factor = bSpace ? 1 : m_dWordGap, unit = bSpace ? spaceAdvance : separation;
            // With those values, w 6 and m_dWordGap 0.5, an advance above 7.75 is a gap. After a
            // stored space a whole spaceAdvance beyond its width is needed.
            if (a > factor * unit + w) {
                // Spaces filled in since the reset are bounded, so that no content makes them
                // without end; past the bound a gap starts a new run.
                const bool bFill = spaceAdvance > 0.1 && m_nInsertedSpaces < kMaxInsertedSpaces &&
                                   ((m_nTextOptions & 16) != 0 ||
                                                          ((m_nTextOptions & 8) != 0 && a <= (m_dWordGap + 1) * unit + w));
                // Option bit 16 fills a gap of any size, bit 8 only one up to m_dWordGap + 1
                // units, which is an advance of 11.25 in the same example.
                if (bFill) {
                    // At least one space; more while the gap holds another.
                    if (!bComposite && nSpaceCode < 0)
                        nSpaceCode = SpaceCode(pMap);
                    int nSpaces = 0;
                    do {
                        // Each space takes its advance from the glyph before the gap, so the run's
                        // total length stays the same. An advance of 15.5 with w 6 and
                        // spaceAdvance 4.5 drops to 11, then to 6.5, and gives two spaces.
                        pRun->m_pMetrics[nLast].m_dAdvance -= spaceAdvance;
                        AppendUnit(*pRun, 0x20, spaceWidth, spaceAdvance);
                        if (!bComposite)
                            pRun->m_spare += static_cast<char>(nSpaceCode);
                        ++nSpaces;
                        ++m_nInsertedSpaces;
                    } while (pRun->m_pMetrics[nLast].m_dAdvance >= spaceAdvance + w && nSpaces < kMaxGapSpaces &&
                             m_nInsertedSpaces < kMaxInsertedSpaces);
                } else {
                    CloseRun();
                    pRun = nullptr;
                }
            } else if (a < -0.001) {
                CloseRun();
                pRun = nullptr;
            }
        }
        if (bExtract)
            pRun = StoreGlyph(pRun, g);
        // The matrix moves after the glyph is stored, because StartRun copies it as the origin of
        // the new run. It moves without extraction too.
        if (bVertical) {
            m[4] += g.m_dAdvance * m[2];
            m[5] += g.m_dAdvance * m[3];
        } else {
            m[4] += g.m_dAdvance * m[0];
            m[5] += g.m_dAdvance * m[1];
        }
        if (bExtract && pRun != nullptr)
            SetRunEnd(*pRun, m[4], m[5]);
    }
}

CText* CContentParserEx::StoreGlyph(CText* pRun, const SGlyph& glyph) {
    SGlyph g = glyph;
    // The low byte is read as a WinAnsi code: 0xF041 becomes 0x41, the letter A. If the encoding
    // has no single unit for it, the bare low byte stays.
    if (m_bRemapPrivateUse && g.m_nUnits == 1 && g.m_aUnits[0] >= 0xF000 && g.m_aUnits[0] <= 0xF0FF) {
        const unsigned short b = g.m_aUnits[0] & 0xFF;
        unsigned short u[4];
        g.m_aUnits[0] = b;
        if (g_winAnsiEncoding.GetGlyphName(b) != nullptr && g_winAnsiEncoding.GetUnicode(b, u, 4) == 1)
            g.m_aUnits[0] = u[0];
    }
    // The blank's advance still moves the matrix in ShowString, so the next run starts behind it.
    if ((m_nTextOptions & 4) != 0 && g.m_nUnits == 1 && IsBlank(g.m_aUnits[0])) {
        // A blank ends the run and is not stored.
        if (pRun != nullptr && pRun->GetCount() > 0) {
            CloseRun();
            return nullptr;
        }
        return pRun;
    }
    if (pRun == nullptr)
        pRun = StartRun();
    const int nBefore = pRun->GetCount();
    const double w = g.m_dWidth, adv = g.m_dAdvance;
    if (g.m_nUnits == 1) {
        const unsigned short c = g.m_aUnits[0];
        if (m_bExpandLigatures && c >= 0xFB00 && c <= 0xFB04) {
            // The width is shared equally and the last letter takes the spacing: "ffi" with width
            // 6 and advance 6.5 gives advances of 2, 2 and 2.5.
            const char* sz = kLigatures[c - 0xFB00];
            const int k = static_cast<int>(std::strlen(sz));
            for (int i = 0; i < k; ++i)
                AppendUnit(*pRun, static_cast<unsigned char>(sz[i]), w / k, w / k + (i == k - 1 ? adv - w : 0));
        } else {
            if (nBefore > 0) {
                CText::SMetrics& prev = pRun->m_pMetrics[nBefore - 1];
                // The same glyph drawn again at the same place.
                if (pRun->m_pChars[nBefore - 1] == c && std::fabs(prev.m_dAdvance) < 0.001) {
                    prev.m_dWidth = w;
                    prev.m_dAdvance = adv;
                    return pRun;
                }
                // A space that only undoes a step back.
                if (c == 0x20 && std::fabs(adv) > 0.001 && std::fabs(prev.m_dWidth - prev.m_dAdvance - adv) < 0.001) {
                    prev.m_dAdvance += adv;
                    return pRun;
                }
            }
            AppendUnit(*pRun, c, w, adv);
        }
    } else {
        const int k = g.m_nUnits;
        for (int i = 0; i < k; ++i)
            AppendUnit(*pRun, g.m_aUnits[i], w / k, w / k + (i == k - 1 ? adv - w : 0));
    }
    // One byte is added per code, not per unit, so an expanded ligature still adds one.
    if (g.m_nCodeByte >= 0)
        pRun->m_spare += static_cast<char>(g.m_nCodeByte);
    return pRun;
}

void CContentParserEx::AdjustTextPosition(double d) {
    if (m_bExtractPaths)
        FlushPaths();
    // The base call comes first, since the run's end is taken from the text matrix below.
    CContentParser::AdjustTextPosition(d);
    // While a new position is pending, ContinuedRun will measure the whole move from the run's
    // end; adding this part here would count it twice.
    if (!m_bExtractText || m_bNewTextPosition)
        return;
    CText* pRun = GetLastRun();
    if (pRun == nullptr || pRun->GetCount() == 0)
        return;
    // The operand is in thousandths of the font size and positive values move back: -250 at size
    // 12 adds 3 to the advance.
    double t = -d * 0.001 * m_state.m_dFontSize;
    if (!m_state.m_bVertical)
        t *= m_state.m_dHorizontalScaling;
    pRun->m_pMetrics[pRun->GetCount() - 1].m_dAdvance += t;
    SetRunEnd(*pRun, m_state.m_aTextMatrix[4], m_state.m_aTextMatrix[5]);
}

} // namespace PDF
