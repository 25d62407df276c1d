// The text showing checks: per shown string, the colour the rendering mode paints with, the
// codes and CIDs the font uses (with the record of those shown outside ActualText), encodings
// and glyphs that are missing, the page's Unicode text flag, and the glyph procedures of Type 3
// fonts, which are validated as content of their own.
#include <algorithm>
#include <memory>

#include "base/messagecodes.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/content/charprocparser.h"
#include "pdf/objects/streamdata.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "validator/contentchecks.h"
#include "validator/contentvalidator.h"

namespace PDF {

using namespace fontproblems;

namespace {

// Glyph procedures parsed on one page (shared with the form budget).
constexpr long long kMaxGlyphParsesPerPage = 20000;

// Null becomes an empty string, so the issues get text for the font in either case.
const char* FontName(CFont* pFont) {
    const char* sz = pFont->GetBaseFontName();
    return sz != nullptr ? sz : "";
}

bool HasGlyphName(CEncoding* pEncoding, int nCode) {
    if (pEncoding == nullptr)
        return false;
    const char* sz = pEncoding->GetGlyphName(nCode);
    return sz != nullptr && sz[0] != 0;
}

} // namespace

// Finds or creates the record of codes shown outside ActualText. It is keyed by the font's
// address, so an entry has meaning only while that font lives.
CValidator::CFontProps& CValidator::FontPropsOf(CFont* pFont) {
    auto it = m_FontProps.find(pFont);
    if (it == m_FontProps.end()) {
        it = m_FontProps.emplace(pFont, CFontProps()).first;
        it->second.Grow(pFont->GetCodeCount());
    }
    return it->second;
}

// Checks one shown string: first the colours it paints with, then the use of the font, then code
// by code whether encoding and glyph exist. Composite fonts read one or two bytes per code and end
// in their own loop; simple and Type 3 fonts take one byte per code.
void CContentValidator::ShowString(const CString& text) {
    CValidator* v = m_pValidator;
    v->OnCheckpoint();
    CGraphicsState& gs = GetGraphicsState();
    CFont* pFont = gs.m_pFont;
    if (pFont == nullptr)
        return;
    const int nMode = gs.m_nTextRenderingMode & 7;
    const bool bType3 = pFont->IsType3();
    // Even modes fill, and modes whose two low bits differ stroke: 0 fills, 1 strokes, 2 does
    // both, 3 neither. Modes 4 to 7 repeat this with clipping added.
    bool bFill = (nMode & 1) == 0;
    bool bStroke = ((nMode & 1) != 0) != ((nMode & 2) != 0);
    // For a Type 3 font stroking counts as filling, so mode 1 checks the fill colour; mode 3 still
    // checks neither.
    if (bType3) {
        bFill = bFill || bStroke;
        bStroke = false;
    }
    // A pattern of either side was checked when the colour operator selected it.
    if (bFill)
        Painted(false);
    if (bStroke)
        Painted(true);
    pFont->m_nProblems |= kUsed;
    // Mode 3 paints nothing: the font is used but not visible.
    if (nMode != 3)
        pFont->m_nProblems |= kVisible;
    if ((nMode & 4) && !bType3)
        pFont->m_nProblems |= kClipping;

    const int nPart = v->GetComplianceOfRun().GetPart();
    CObjectPtr pFontDict(pFont->GetDictionary());
    CObjectPtr pCharProcs, pType3Resources;
    bool bOwnResources = false;
    if (bType3) {
        pType3Resources = pFontDict["Resources"];
        bOwnResources = !pType3Resources.IsNull() && pType3Resources->IsDictionary();
        // Without resources of its own a glyph procedure uses those of the content showing it. The
        // result then depends on that content, which CheckGlyphProcedure considers before it
        // remembers a procedure as checked.
        if (!bOwnResources) {
            CParserContext* pContext = GetContext();
            pType3Resources = pContext != nullptr ? pContext->m_resources : CObjectPtr();
        }
        pCharProcs = pFontDict["CharProcs"];
    }
    // What the program gives, noted on its first read in the run: a font shown on many pages
    // does not need its program read again after the document released it.
    CValidator::SProgramFacts facts;
    const bool bProgram = !bType3 && v->ProgramFactsOf(pFont, facts) && facts.m_bProgram;
    CEncoding* pEncoding = pFont->GetEncoding();
    const IToUnicode* pToUnicode = pFont->GetToUnicode();
    int nSize = std::max(pFont->GetCodeCount(), 0);
    CCodeSet& used = pFont->GetUsedCodes();
    const unsigned short* pGlyphMap = bProgram ? pFont->GetGlyphMap() : nullptr;
    CValidator::CFontProps& props = v->FontPropsOf(pFont);
    const bool bOutsideActualText = !NoUnicodeNeeded();
    const unsigned char* p = text.GetData();
    const int n = text.GetLength();
    // By now the colours are checked and the font is marked as used, even if the string has no
    // data.
    if (p == nullptr)
        return;

    // Records a code as used and makes room for it: code 300 in a table of 256 grows it to 301.
    // Resizing may replace the glyph map, so the pointer is fetched again; the loops below
    // therefore call this before they index the map.
    auto mark = [&](int nCode) {
        if (nCode >= nSize) {
            pFont->ResizeCodes(nSize, nCode + 1);
            nSize = nCode + 1;
            pGlyphMap = bProgram ? pFont->GetGlyphMap() : nullptr;
        }
        used.Set(nCode);
        if (bOutsideActualText) {
            props.Grow(nSize);
            props.Set(nCode);
        }
        // One code that maps to exactly one non-zero unit is enough to set the flag, after which
        // the look-up is skipped.
        if (!m_bUnicodeText && pToUnicode != nullptr) {
            unsigned short u[4];
            if (pToUnicode->GetUnicode(static_cast<unsigned short>(nCode), u, 4) == 1 && u[0] != 0)
                m_bUnicodeText = true;
        }
    };
    auto missingGlyph = [&](int nCID) {
        pFont->m_nProblems |= kGlyphMissing;
        BSE::CError* pError = v->NewIssue(MSG::kGlyphForCharacterInFontIs, 0x100);
        pError->Add("cid", nCID);
        pError->Add("font", FontName(pFont));
        BSE::ReportError(v, pError);
    };
    auto missingEncoding = [&](int nCode) {
        pFont->m_nProblems |= kGlyphMissing;
        BSE::CError* pError = v->NewIssue(MSG::kEncodingForCharacterCodeInFont, 0x100);
        pError->Add("code", nCode);
        pError->Add("font", FontName(pFont));
        BSE::ReportError(v, pError);
    };

    if (pFont->IsComposite()) {
        const int nGlyphs = bProgram ? facts.m_nGlyphs : 0xFFFF;
        for (int i = 0; i < n; ++i) {
            // The encodings answer -1 for a code without a CID.
            int nCID = pEncoding != nullptr ? pEncoding->GetCIDFromCode1(p[i]) : -1;
            unsigned nCode = p[i];
            // The single byte is tried first. If it has no CID, it joins the next byte: 0x01 and
            // 0x20 give code 0x0120, and the loop moves on by two.
            if (nCID < 0 || nCID == 0xFFFF) {
                if (i + 1 < n) {
                    nCode = (static_cast<unsigned>(p[i]) << 8) | p[i + 1];
                    ++i;
                } else {
                    // The string ends in the middle of a code. After the report the byte is taken
                    // as the high half, so 0x41 becomes 0x4100.
                    BSE::ReportError(v, v->NewIssue(MSG::kValueOfAnOperandIsOut, 0x1, "value", "of the show text string"));
                    nCode = static_cast<unsigned>(p[i]) << 8;
                }
                nCID = pEncoding != nullptr ? pEncoding->GetCIDFromCode2(static_cast<unsigned short>(nCode))
                                            : static_cast<int>(nCode);
            }
            // 0xFFFF counts as no CID. Leaving here also keeps negative values away from the
            // tables that mark and the glyph map index.
            if (nCID < 0 || nCID >= 0xFFFF) {
                missingEncoding(nCode);
                continue;
            }
            mark(nCID);
            // Without a glyph map the CID itself is taken as the glyph number.
            const int nGlyph = pGlyphMap != nullptr ? pGlyphMap[nCID] : nCID;
            bool bMissing = false;
            // From part 2 on, CID 0 and glyph 0 count as missing in every rendering mode. For part
            // 1 a glyph is missing only when its number lies beyond the program, and mode 3 is
            // exempt.
            if (nPart >= 2)
                bMissing = nCID == 0 || (bProgram && (nGlyph >= nGlyphs || nGlyph == 0));
            else if (bProgram && nMode != 3)
                bMissing = nGlyph >= nGlyphs;
            if (bMissing)
                missingGlyph(nCID);
        }
        return;
    }

    // For a symbolic font of type 2 a code without a glyph name is no fault in itself, so a
    // missing glyph is reported as such and not as a missing encoding.
    const bool bNamesMatter = !(pFont->GetFontType() == 2 && pFont->IsSymbolic());
    bool bUnreadableReported = false;
    for (int i = 0; i < n; ++i) {
        const int nCode = p[i];
        mark(nCode);
        if (bType3) {
            CheckGlyphProcedure(pFont, pEncoding, pCharProcs, pType3Resources, bOwnResources, nCode);
        } else if (bProgram) {
            // A program without a glyph map is reported once per string, but the loop goes on so
            // that the remaining codes are still marked as used.
            if (pGlyphMap == nullptr) {
                pFont->m_nProblems |= kNotEmbedded;
                if (!bUnreadableReported)
                    BSE::ReportError(v, v->NewIssue(MSG::kEmbeddedFontProgramCannotBeRead, 0x100, "font", FontName(pFont)));
                bUnreadableReported = true;
                continue;
            }
            const unsigned nGlyph = pGlyphMap[nCode];
            const bool bNoGlyph = nGlyph == 0xFFFF;
            // 0xFFFF means no glyph for every part; glyph 0 is refused only from part 2 on.
            const bool bMissing = nPart >= 2 ? (nGlyph == 0 || bNoGlyph) : (nMode != 3 && bNoGlyph);
            if (bMissing) {
                if (bNamesMatter && !HasGlyphName(pEncoding, nCode))
                    missingEncoding(nCode);
                else
                    missingGlyph(nCode);
            }
        } else if ((nPart >= 2 || nMode != 3) && bNamesMatter && !HasGlyphName(pEncoding, nCode)) {
            // Without a program there is no glyph to look up, so only a missing name can be found.
            missingEncoding(nCode);
        }
    }
}

// Validates the Type 3 glyph procedure of a code as nested content. Flag 0x100000 on its object
// means it need not be parsed again, and 0x200000 that it uses transparency, so a later show gets
// that result without a parse.
void CContentValidator::CheckGlyphProcedure(CFont* pFont, CEncoding* pEncoding, const CObjectPtr& pCharProcs,
                                            const CObjectPtr& pResources, bool bOwnResources, int nCode) {
    (void)pFont;
    if (pCharProcs.IsNull() || !pCharProcs->IsDictionary())
        return;
    CValidator* v = m_pValidator;
    const char* szName = pEncoding != nullptr ? pEncoding->GetGlyphName(nCode) : nullptr;
    if (szName == nullptr || szName[0] == 0)
        szName = ".notdef";
    // A name that CharProcs does not hold falls back to .notdef, like a code without a name; if
    // that is absent too there is nothing to check.
    CObjectPtr pProc = pCharProcs[szName];
    if (pProc.IsNull())
        pProc = pCharProcs[".notdef"];
    if (pProc.IsNull() || !pProc->IsStream())
        return;
    const int nObjNo = ObjectNumber(pProc.Get());
    if (nObjNo == 0 || !(v->GetObjectFlags(nObjNo) & 0x100000)) {
        // A procedure showing text in its own font meets itself locked; deeper chains end at
        // the depth bound, and all of a page's procedure parses share one budget.
        CScopedLock lock(pProc.Get());
        if (!lock.IsEntered() || v->m_iGlyphProcedureDepth >= kMaxGlyphProcedureDepth)
            return;
        if (v->m_iNestedParsesPage != v->GetPageNo()) {
            v->m_iNestedParsesPage = v->GetPageNo();
            v->m_nNestedParses = 0;
        }
        // The 20000th parse on a page still runs, the next does not. Leaving here sets no mark, so
        // another page can still check the procedure.
        if (++v->m_nNestedParses > kMaxGlyphParsesPerPage)
            return;
        CValidator::CObjectScope scope(v, pProc.Get());
        CCharProcContextDescription desc(&v->m_pContextDesc);
        // Cleared for the parse so that afterwards it speaks for this procedure alone, then put
        // back below.
        const bool bSavedTransparency = v->m_bTransparency;
        v->m_bTransparency = false;
        // Taken as coloured unless the metrics at the start of the procedure say otherwise.
        bool bColoured = true;
        {
            BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pProc.Get()));
            if (pData && pData->IsValid()) {
                CCharProcParser metrics(GetDocument(), pData.Get());
                if (metrics.ParseGlyphMetrics() && metrics.m_bMetricsFound)
                    bColoured = metrics.m_bColored;
            }
        }
        bool bResourcesUsed = false;
        // A new stream, as the metrics pass has already read from the first one.
        BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pProc.Get()));
        if (pData && pData->IsValid()) {
            // What the procedure itself paints decides the profile's colour rule.
            const bool bSavedColored = v->m_bColored;
            v->m_bColored = false;
            std::unique_ptr<CContentParser> pParser(v->CreateContentParser(pData.Get(), BSE::CRect(), 0));
            CContentValidatorContext context(GetDocument(), pResources.Get());
            // The glyph inherits the graphics state of the text that shows it, but starts outside
            // a text object, since it may open one of its own.
            context.m_state = GetGraphicsState();
            context.m_state.m_nTextObject = 0;
            if (!bColoured)
                context.m_state.m_bUncolouredGlyph = true;
            context.m_bGlyphProcedure = true;
            context.m_bOwnResources = bOwnResources;
            if (auto* pCurrent = dynamic_cast<CContentValidatorContext*>(GetContext()))
                context.m_bVariableText = pCurrent->m_bVariableText;
            // Counted around the parse, because text shown inside the procedure comes back to this
            // method and is measured against the depth bound.
            ++v->m_iGlyphProcedureDepth;
            pParser->Parse(&context, false);
            --v->m_iGlyphProcedureDepth;
            if (auto* pNested = dynamic_cast<CContentValidator*>(pParser.get()))
                bResourcesUsed = pNested->m_bResourcesUsed;
            // The profile's colour rule for a coloured glyph that paints chromatic colour.
            if (v->GetProfile() != nullptr && v->GetProfile()->m_bProhibitColor && bColoured && v->m_bColored)
                BSE::ReportError(v, v->NewIssue(MSG::kPageNoAgeNoUstNotContainColored, 0));
            // Colour seen before this glyph must not be lost, so the saved value is joined in
            // after the rule has been tested.
            v->m_bColored = v->m_bColored || bSavedColored;
        }
        if (nObjNo != 0) {
            // Remembered only if the result holds everywhere: the font brings its own resources or
            // none were used. Otherwise the next content may supply different ones, and the
            // procedure is parsed again.
            if (bOwnResources || !bResourcesUsed)
                v->SetObjectFlags(nObjNo, 0x100000);
            if (v->m_bTransparency)
                v->SetObjectFlags(nObjNo, 0x200000);
        }
        v->m_bTransparency = bSavedTransparency;
    }
    // Runs for remembered procedures too, so a page that shows an already checked glyph still
    // counts as using transparency.
    if (nObjNo != 0 && (v->GetObjectFlags(nObjNo) & 0x200000))
        v->m_bTransparency = true;
}

} // namespace PDF
