/*
 * Writes recognised text into a page's content so that each run covers the place where the image
 * shows it. Generate stores the target and geometry and starts the walk; VisitTextFragment then
 * splits a fragment into runs, asking SelectFont again and again for a font and the number of
 * units it can show. The font left in the graphics state by one run is offered as the current font
 * for the next. Each run is stretched to its share of the recognised box. With an export stream
 * set, every written fragment also adds one tab-separated row.
 */
#include "ocr/pdf/ocrtextgenerator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/trace.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/fontprogram.h"
#include "ocr/ocrresult.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/creator/creator.h"
#include "pdf/document/semantic.h"
#include "pdf/objects/library.h"
#include "streams/textstream.h"
#include "text/encodings/codepages.h"
#include "text/encodings/encoding.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

const char kOcrHelper[] = "OCR Helper";
const char kOcrImport[] = "OCR Import";

// These bits share a word with the code-page bits. They are stripped before an installed font is
// searched, as they are markers of this code and not code pages a font declares.
constexpr uint32_t kBitSymbol = 1u << 22;
constexpr uint32_t kBitDingbats = 1u << 23;
constexpr uint32_t kBitAnyRun = 1u << 24;
constexpr uint32_t kOwnBits = kBitSymbol | kBitDingbats | kBitAnyRun;
constexpr int kMaxRunUnits = 256;

// Shared by the whole process. While it is null, Generate does the work itself.
std::atomic<COcrTextGenerator::FWriter> g_pfnTextWriter{nullptr};

using U16Text = std::vector<unsigned short>;

U16Text Text16(const char16_t* sz) {
    U16Text t;
    for (; *sz != 0; ++sz)
        t.push_back(static_cast<unsigned short>(*sz));
    t.push_back(0);
    return t;
}

// Drops the old terminator first, so the text stays one string; an empty vector works too.
void Append(U16Text& t, const char16_t* sz) {
    if (!t.empty() && t.back() == 0)
        t.pop_back();
    for (; *sz != 0; ++sz)
        t.push_back(static_cast<unsigned short>(*sz));
    t.push_back(0);
}

// A negative count means the text ends at a zero unit.
int FragmentLength(const unsigned short* p, int nCount) {
    if (nCount >= 0)
        return nCount;
    int n = 0;
    while (p[n] != 0)
        ++n;
    return n;
}

// The style suffix of the fragment's font styles (bit 0x02 bold, 0x04 italic).
const char16_t* StyleSuffix(uint32_t nStyles) {
    const bool bBold = (nStyles & 0x02) != 0, bItalic = (nStyles & 0x04) != 0;
    return bBold && bItalic ? u",BoldItalic" : bBold ? u",Bold" : bItalic ? u",Italic" : u"";
}

// The font's name as UTF-16 without a leading subset tag.
bool SameName(CFont* pFont, const CInstalledFont& installed) {
    char name[256];
    pFont->GetNameWithoutSubsetTag(name, sizeof name);
    // An installed font without a name matches nothing, so two missing names are not taken for the
    // same font.
    const std::string own = InstalledFontText(installed.m_mainName.GetData());
    return !own.empty() && own == name;
}

// M applied first, then N.
BSE::CTransformMatrix ThenApply(const BSE::CTransformMatrix& m, const BSE::CTransformMatrix& n) {
    BSE::CTransformMatrix r = n;
    r.Multiply(m);
    return r;
}

// True when the installed font's program is a CID-keyed CFF font (read once per installed font;
// the installed fonts live as long as the process).
bool IsCidKeyedCff(const CInstalledFont& installed) {
    static std::mutex s_lock;
    static std::map<const CInstalledFont*, bool> s_known;
    // Held while the program is read, so threads asking for the same font do not load it twice.
    std::lock_guard<std::mutex> guard(s_lock);
    auto it = s_known.find(&installed);
    if (it != s_known.end())
        return it->second;
    std::unique_ptr<CFontProgram> pProgram(installed.CreateProgram());
    // A program that cannot be created is remembered as false and not tried again.
    const bool b = pProgram != nullptr && pProgram->GetOutlineFormat() == 3 && pProgram->IsCIDFont();
    s_known.emplace(&installed, b);
    return b;
}

} // namespace

// COcrTextGeneratorHelper -------------------------------------------------------------------------

COcrTextGeneratorHelper::COcrTextGeneratorHelper(CDocument* pDocument, bool bUnicode)
    : m_pDocument(pDocument), m_bUnicode(bUnicode) {
    CLibrary* pLibrary = CLibrary::GetInstance();
    m_pFonts = pLibrary != nullptr ? pLibrary->GetInstalledFontCollection() : nullptr;
    InitCodePages();
}

// Finds the code pages that the three standard families have in common, so that any of them can
// show a run chosen by these masks. Masks 0x0F, 0x07 and 0x1F would leave 0x07. Fonts that are not
// installed are left out of the intersection.
void COcrTextGeneratorHelper::InitCodePages() {
    m_nCodePages1 = m_nCodePages2 = 0;
    if (m_pFonts == nullptr)
        return;
    bool bAny = false;
    uint32_t n1 = 0xFFFFFFFFu, n2 = 0xFFFFFFFFu;
    for (const char16_t* szName : {u"CourierNew", u"TimesNewRoman", u"Arial"}) {
        const U16Text name = Text16(szName);
        if (const CInstalledFont* p = m_pFonts->FindFont(name.data())) {
            n1 &= static_cast<uint32_t>(p->m_nCodePages1);
            n2 &= p->m_nCodePages2;
            bAny = true;
        }
    }
    // With none of the fonts found the masks would still be all ones, claiming every code page;
    // they stay 0 instead.
    if (bAny) {
        m_nCodePages1 = n1 | kBitAnyRun;
        m_nCodePages2 = n2;
    }
}

// Returns how many leading units share at least one code page, and those shared pages in nMask1.
// The mask starts with all bits and is narrowed unit by unit. Pages 0x3, 0x2 and 0x4 leave 0x3,
// then 0x2, then nothing, so the run is two units with mask 0x2, provided 0x2 is a standard page.
// nMask2 comes back as 0.
int COcrTextGeneratorHelper::GetCodePageRun(const unsigned short* pText, int nCount, uint32_t& nMask1,
                                            uint32_t& nMask2) const {
    nMask2 = 0;
    const int n = FragmentLength(pText, nCount);
    const uint32_t nStandard = m_nCodePages1 | kOwnBits;
    uint32_t nMask = 0xFFFFFFFFu;
    int i = 0;
    for (; i < n; ++i) {
        const SCodePageRange* pRange = FindCodePageRange(pText[i]);
        if (pRange == nullptr) {
            BSE_TRACE("E", kOcrHelper, "No code page found for Unicode U+%04X.", pText[i]);
            break;
        }
        const uint32_t nNew = nMask & pRange->m_nCodePages;
        if (nNew == 0) {
            BSE_TRACE("I", kOcrHelper, "Abort, text cannot be represented using single code page.");
            break;
        }
        // Ends the run where the shared pages stop including one of the standard fonts, so that
        // text they can show is not drawn into another font by what follows. The first unit has
        // nothing to compare with.
        if (i > 0 && ((nNew & nStandard) != 0) != ((nMask & nStandard) != 0)) {
            BSE_TRACE("I", kOcrHelper, "Abort, text cannot be represented using simple code page.");
            break;
        }
        nMask = nNew;
    }
    // With no unit accepted the mask would still be all ones, so it is reported as 0.
    nMask1 = i > 0 ? nMask : 0;
    return i;
}

// Counts leading units up to the first one the font has no code for; code 0 counts as missing. For
// "ab", a Greek omega and "c" in WinAnsiEncoding the result is 2, even though "c" could be shown.
int COcrTextGeneratorHelper::CountEncodable(const unsigned short* pText, int nCount, CFont* pFont) {
    if (pFont == nullptr || pText == nullptr)
        return 0;
    const int n = FragmentLength(pText, nCount);
    if (pFont->IsComposite()) {
        const IToUnicode* pMap = pFont->GetToUnicode();
        if (pMap == nullptr)
            return 0;
        int i = 0;
        while (i < n && pMap->GetCode(pText[i]) >= 1)
            ++i;
        return i;
    }
    // A simple font is asked through its encoding, and through its ToUnicode map when it has none.
    const IToUnicode* pMap = pFont->GetEncoding();
    if (pMap == nullptr)
        pMap = pFont->GetToUnicode();
    int i = 0;
    while (i < n && CEncoding::GetCodeFromUnicode(pMap, pText[i]) > 0)
        ++i;
    return i;
}

CFont* COcrTextGeneratorHelper::CreateFont(const CInstalledFont* pInstalled) {
    // Fonts can be added just to a document that is a CCreator; for others this returns null and
    // SelectFont has to manage with the fonts at hand.
    auto* pCreator = dynamic_cast<CCreator*>(m_pDocument);
    if (pCreator == nullptr || pInstalled == nullptr)
        return nullptr;
    // A CID-keyed CFF program cannot serve a simple font: its composite font instead.
    const bool bComposite = m_bUnicode || IsCidKeyedCff(*pInstalled);
    return pCreator->GetFontFromInstalled(pInstalled, bComposite ? "Identity-H" : "WinAnsiEncoding", bComposite,
                                          true);
}

CFont* COcrTextGeneratorHelper::FindFont(const unsigned short* szName, CFont* pCurrent) {
    if (m_pFonts == nullptr || szName == nullptr)
        return nullptr;
    const CInstalledFont* pInstalled = m_pFonts->FindFont(szName);
    if (pInstalled == nullptr)
        return nullptr;
    // The current font serves when it is the installed font in the encoding asked for.
    if (pCurrent != nullptr && pCurrent->IsComposite() == m_bUnicode && SameName(pCurrent, *pInstalled))
        return pCurrent;
    return CreateFont(pInstalled);
}

// Chooses a font for the text at nStart and sets nCount to the units to show with it. The steps go
// from the preferred font to the last resort, and later ones run while pFont is null. Null comes
// with a count of 0, but a font can also be returned with a count of 0, so callers must test both.
CFont* COcrTextGeneratorHelper::SelectFont(const TIFF::COcrTextFragment& fragment, CFont* pCurrent, int nStart,
                                           int& nCount) {
    nCount = 0;
    if (fragment.m_pText == nullptr || nStart < 0 || nStart >= fragment.m_nLength)
        return nullptr;
    const unsigned short* pText = fragment.m_pText + nStart;
    // A run looks ahead a bounded number of units, so a long text that no font shows costs
    // linear time while it is skipped unit by unit.
    const int nLeft = std::min(fragment.m_nLength - nStart, kMaxRunUnits);
    // 1. The recognised name without spaces, with the style suffix.
    U16Text name;
    // The bound is needed because the name may fill its array without a terminator. "Courier New"
    // in bold becomes "CourierNew,Bold".
    for (int i = 0; i < TIFF::COcrTextFragment::kFontNameUnits && fragment.m_szFontName[i] != 0; ++i)
        if (fragment.m_szFontName[i] != 0x20)
            name.push_back(fragment.m_szFontName[i]);
    name.push_back(0);
    const char16_t* szSuffix = StyleSuffix(fragment.m_nFontStyles);
    if (name.size() > 1)
        Append(name, szSuffix);
    // 2. The code-page run.
    uint32_t nMask1 = 0, nMask2 = 0;
    nCount = GetCodePageRun(pText, nLeft, nMask1, nMask2);
    CFont* pFont = nullptr;
    // 3. The family's standard font for the standard fonts' code pages.
    if ((nMask1 & m_nCodePages1) != 0 || (nMask2 & m_nCodePages2) != 0) {
        // Overwrites the recognised name, so step 7 looks up the family name if this font cannot
        // be created. Families other than 1 and 2 get TimesNewRoman.
        name = Text16(fragment.m_iFontFamily == 1 ? u"Arial" : fragment.m_iFontFamily == 2 ? u"CourierNew"
                                                                                              : u"TimesNewRoman");
        Append(name, szSuffix);
        pFont = FindFont(name.data(), pCurrent);
        if (pFont == nullptr)
            BSE_TRACE("E", kOcrImport, "Unable to create font %s", InstalledFontText(name.data()).c_str());
    }
    // 4. The current font while it can show the text.
    if (pFont == nullptr && pCurrent != nullptr && !pCurrent->IsSymbolic()) {
        // A partial match is enough: the caller comes back for the units after it. This keeps the
        // font from changing while the current one still works.
        const int n = CountEncodable(pText, nLeft, pCurrent);
        if (n > 0) {
            nCount = n;
            return pCurrent;
        }
    }
    // 5. The standard symbol fonts.
    if (pFont == nullptr && !m_bUnicode && m_pDocument != nullptr) {
        // Dingbats are tested first, so a run marked for both fonts uses ZapfDingbats.
        if ((nMask1 & kBitDingbats) != 0)
            pFont = m_pDocument->GetStandardFont(Text16(u"ZapfDingbats").data(), nullptr);
        else if ((nMask1 & kBitSymbol) != 0)
            pFont = m_pDocument->GetStandardFont(Text16(u"Symbol").data(), nullptr);
    }
    // 6. An installed font of the run's code pages.
    const CInstalledFont* pInstalled = nullptr;
    if (pFont == nullptr && m_pFonts != nullptr) {
        // The search uses the pages shared by the whole run, not those of its first unit.
        CFontCharacteristics wanted;
        wanted.m_nCodePages1 = static_cast<int32_t>(nMask1 & ~kOwnBits);
        wanted.m_nCodePages2 = nMask2;
        pInstalled = m_pFonts->FindCJKFont(wanted);
        // A search without a hit passes null on, which CreateFont answers with null.
        pFont = CreateFont(pInstalled);
        if (pFont == nullptr)
            BSE_TRACE("E", kOcrImport, "Unable to find font with necessary code page ranges 0x%08X 0x%08X.",
                      nMask1, nMask2);
    }
    // 7. The current font, else the standard font of the name.
    if (pFont == nullptr) {
        // The current font was passed over in step 4 but is still better than none; step 8 finds
        // out whether it shows anything.
        if (pCurrent != nullptr) {
            pFont = pCurrent;
        } else if ((nMask1 & 1u) != 0) {
            int nIndex = FindStandardFontAlias(name.data());
            // The index goes into g_standardFonts next, so an unknown name or a value outside the
            // table falls back to Helvetica.
            if (nIndex < 0 || nIndex >= kStandardFontCount)
                nIndex = eHelvetica;
            const SStandardFontMetrics& standard = g_standardFonts[nIndex];
            const U16Text installedName = Text16(standard.m_szSubstituteName);
            // The substitute's name is tried before the standard font's own name.
            pFont = FindFont(installedName.data(), pCurrent);
            if (pFont == nullptr) {
                U16Text standardName;
                for (const char* p = standard.m_szName; *p != 0; ++p)
                    standardName.push_back(static_cast<unsigned char>(*p));
                standardName.push_back(0);
                pFont = FindFont(standardName.data(), pCurrent);
            }
        }
    }
    if (pFont == nullptr) {
        nCount = 0;
        return nullptr;
    }
    // 8. The units the font shows.
    nCount = CountEncodable(pText, nLeft, pFont);
    // A simple font of an installed font that cannot encode the run (Greek, Cyrillic, CJK under
    // WinAnsiEncoding): the composite font of the same installed font, so no text is lost.
    if (nCount == 0 && !m_bUnicode && !pFont->IsComposite() && m_pFonts != nullptr) {
        // Step 6 may already have found the installed font; otherwise it is looked up by the name
        // of the chosen one.
        if (pInstalled == nullptr) {
            char szName[256];
            pFont->GetNameWithoutSubsetTag(szName, sizeof szName);
            U16Text u;
            for (const char* p = szName; *p != 0; ++p)
                u.push_back(static_cast<unsigned char>(*p));
            u.push_back(0);
            pInstalled = m_pFonts->FindFont(u.data());
        }
        auto* pCreator = dynamic_cast<CCreator*>(m_pDocument);
        if (pInstalled != nullptr && pCreator != nullptr) {
            if (CFont* pComposite = pCreator->GetFontFromInstalled(pInstalled, "Identity-H", true, true)) {
                const int n = CountEncodable(pText, nLeft, pComposite);
                // The composite font is taken when it shows at least one unit. If not, the simple
                // font goes back with a count of 0 and the caller skips a unit.
                if (n > 0) {
                    nCount = n;
                    return pComposite;
                }
            }
        }
    }
    return pFont;
}

// COcrTextGenerator ------------------------------------------------------------------------------

COcrTextGenerator::COcrTextGenerator(CDocument* pDocument, bool bUnicode)
    : COcrTextGeneratorHelper(pDocument, bUnicode) {}

void COcrTextGenerator::SetWriter(FWriter pfnWriter) { g_pfnTextWriter = pfnWriter; }

// An installed writer gets the layer before any check, so it must handle null members itself.
bool COcrTextGenerator::Generate(const SOcrTextLayer& layer) {
    if (FWriter pfn = g_pfnTextWriter.load())
        return pfn(m_pDocument, layer);
    if (layer.m_pGenerator == nullptr || layer.m_pResult == nullptr)
        return false;
    return Generate(layer.m_pGenerator, const_cast<TIFF::COCRResult&>(*layer.m_pResult), layer.m_nWidthPixels,
                    layer.m_nHeightPixels, layer.m_pExport, layer.m_dWidthPoints, layer.m_dHeightPoints,
                    layer.m_matrix, layer.m_nPage, layer.m_nImage);
}

// Checks the sizes, stores what the visits need and walks the result. The negated comparisons also
// reject NaN. True means the walk took place, not that text was written.
bool COcrTextGenerator::Generate(CContentGeneratorEx* pGenerator, TIFF::COCRResult& result, int nWidthPx,
                                 int nHeightPx, BSE::CTextOutputStream* pExport, double dWidthPt, double dHeightPt,
                                 const BSE::CTransformMatrix& toPage, int nPage, int nImage) {
    // Without a size nothing can be placed.
    if (pGenerator == nullptr || nWidthPx <= 0 || nHeightPx <= 0 || !(dWidthPt > 0) || !(dHeightPt > 0) ||
        !std::isfinite(dWidthPt) || !std::isfinite(dHeightPt)) {
        BSE_TRACE("E", kOcrImport, "OCR text layer without image size.");
        return false;
    }
    // Set before Accept, since the visits read these members.
    m_pGenerator = pGenerator;
    m_iWidth = nWidthPx;
    m_iHeight = nHeightPx;
    m_dWidth = dWidthPt;
    m_dHeight = dHeightPt;
    m_pExport = pExport;
    m_mToPage = toPage;
    m_iPage = nPage;
    m_iImage = nImage;
    result.Accept(*this);
    return true;
}

// Places one fragment as runs along its baseline. For rotated text the box is first turned
// upright, the layout is done horizontally, and each start point is turned back through the
// inverse matrix.
void COcrTextGenerator::VisitTextFragment(TIFF::COcrTextFragment& e) {
    if (e.m_nLength <= 0 || e.m_pText == nullptr || m_pGenerator == nullptr)
        return;
    CContentGeneratorEx& gen = *m_pGenerator;
    double saved[6];
    // The base text matrix is kept because rotated text replaces it; without restoring it the
    // rotation would add up over the fragments.
    std::memcpy(saved, gen.GetRequestedState().m_aTextMatrix, sizeof saved);
    const double W = m_iWidth, H = m_iHeight;
    BSE::CRect box(e.m_iLeft / W, (H - e.m_iBottom) / H, e.m_iRight / W, (H - e.m_iTop) / H);
    const int nRotation = e.m_iRotation;
    const bool bRotated = nRotation == 90 || nRotation == 180 || nRotation == 270;
    double dReference = H, dMeasure = m_dWidth;
    BSE::CTransformMatrix inverse;
    if (bRotated) {
        BSE::CTransformMatrix r;
        MakeRotationMatrix(r, nRotation, BSE::CRect(0, 0, 1, 1));
        r.TransformRect(box);
        inverse = r;
        inverse.Invert();
        const BSE::CTransformMatrix tm(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
        // Takes the turning part of the inverse without its translation, as the position is set
        // separately for each run.
        const BSE::CTransformMatrix m = ThenApply(BSE::CTransformMatrix(inverse.a, inverse.b, inverse.c, inverse.d, 0, 0), tm);
        gen.SetTextMatrix(m.a, m.b, m.c, m.d, m.e, m.f);
        // At 90 and 270 degrees the text runs along the image's height, so its length is measured
        // against the height in points, and the baseline is a distance across the width.
        if (nRotation != 180) {
            dReference = W;
            dMeasure = m_dHeight;
        }
    }
    const double x0 = std::min(box.x1, box.x2);
    // The baseline as a fraction counted from below: row 300 of 2000 gives 0.85.
    const double y0 = (dReference - e.m_iBaseline) / dReference;
    const double dBoxWidth = std::fabs(box.x2 - box.x1);
    const int n = e.m_nLength;
    double dOffset = 0;
    int i = 0;
    while (i < n) {
        int nCount = 0;
        // Passing the font of the graphics state lets SelectFont carry on with the font of the
        // previous run.
        CFont* pFont = SelectFont(e, gen.GetRequestedState().m_pFont, i, nCount);
        if (nCount > n - i)
            nCount = n - i;
        if (pFont == nullptr || nCount <= 0) {
            // The unit keeps its share of the box, so the rest stays where the image shows it.
            dOffset += dBoxWidth / n;
            ++i;
            continue;
        }
        gen.SetFont(pFont);
        gen.SetFontSize(e.m_dFontSize);
        // Back to 1 before measuring, so the stretch of the previous run does not enter the width.
        // It also stays 1 when no usable factor comes out below.
        gen.SetHorizontalScaling(1);
        const double w = gen.GetTextWidth(e.m_pText + i, nCount, true) / dMeasure;
        // The run's share of the box goes by its number of units. With a box 0.4 wide, 4 of 10
        // units get 0.16; if their natural width is 0.2, they are scaled by 0.8.
        const double s = dBoxWidth * nCount / n;
        if (w != 0 && s != 0 && std::isfinite(s / w))
            gen.SetHorizontalScaling(s / w);
        double x = x0 + dOffset, y = y0;
        // The position was laid out in the upright frame and is turned back to where the image
        // shows the run.
        if (bRotated)
            inverse.TransformPoint(x, y);
        gen.SetTextPosition(x, y);
        gen.ShowText(e.m_pText + i, nullptr, nCount, true);
        // Advances by the share and not by the measured width, so differences between fonts do not
        // add up along the line.
        dOffset += s;
        i += nCount;
    }
    // Done before the return below, so the matrix is restored with and without an export stream.
    if (bRotated)
        gen.SetTextMatrix(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    if (m_pExport == nullptr)
        return;
    // Computed afresh, because box has been turned upright for rotated text.
    BSE::CRect page(e.m_iLeft / W, (H - e.m_iBottom) / H, e.m_iRight / W, (H - e.m_iTop) / H);
    m_mToPage.TransformRect(page);
    page.Normalize();
    // Uses just the vertical scale and offset of the matrix: 0.85 with scale 800 and offset 10
    // gives 690.
    const double dBaseline = (H - e.m_iBaseline) / H * m_mToPage.d + m_mToPage.f;
    // TAB, CR and LF inside the text would break the row: written as blanks.
    std::vector<unsigned short> text(e.m_pText, e.m_pText + n);
    for (unsigned short& u : text)
        if (u == 0x09 || u == 0x0A || u == 0x0D)
            u = 0x20;
    text.push_back(0);
    // One unit longer than the source and zeroed, so the copy ends in a terminator even when the
    // name fills its array.
    unsigned short name[TIFF::COcrTextFragment::kFontNameUnits + 1] = {};
    std::memcpy(name, e.m_szFontName, sizeof e.m_szFontName);
    // The box goes out as left, top, right, bottom: y2 before y1, because the upper edge has the
    // larger y. The text comes last in the row.
    BSE::CTextOutputStream::Printf(m_pExport, "%d\t%d\t%f\t%S\t%d\t%d\t%f\t%f\t%f\t%f\t%f\t%S\n", m_iPage, m_iImage,
                                   e.m_dFontSize, name, e.m_iFontFamily, static_cast<int>(e.m_nFontStyles),
                                   dBaseline, page.x1, page.y2, page.x2, page.y1, text.data());
}

// Turns the barcode's data into a text fragment and sends it the same way as recognised text,
// including the export row. Barcodes without data are left out.
void COcrTextGenerator::VisitBarcode(TIFF::COcrBarcode& e) {
    if (e.m_pData == nullptr || e.m_pData[0] == 0)
        return;
    TIFF::COcrTextFragment fragment;
    fragment.SetText(e.m_pData);
    fragment.m_dFontSize = 11;
    // The name marks the row in the export and tells hex data from plain text. Family 2 is what
    // leads step 3 of SelectFont to CourierNew.
    fragment.SetFontName(Text16(e.m_bHex ? u"BarcodeHex" : u"Barcode").data());
    fragment.m_iFontFamily = 2;
    // Neither the bold nor the italic bit is set, so no style suffix is added to the font name.
    fragment.m_nFontStyles = 0x01;
    fragment.SetBox(e.m_iLeft, e.m_iTop, e.m_iRight, e.m_iBottom);
    // The baseline lies on the lower edge of the box, and the width scaling spreads the text over
    // the whole barcode.
    fragment.m_iBaseline = e.m_iBottom;
    fragment.m_iRotation = 0;
    VisitTextFragment(fragment);
}

} // namespace PDF
