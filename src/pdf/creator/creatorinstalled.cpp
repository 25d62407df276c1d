// Fonts of any document made from installed fonts (CDocument::GetInstalledFont): never
// embedded, never completed; a Type0 font over an Identity-H CIDFont or a simple font over the
// codes 32 to 255.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/trace.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/creator/creator.h"
#include "pdf/creator/creatorfontdetail.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/library.h"
#include "pdf/objects/values.h"
#include "text/cmaps/cjktables.h"
#include "text/encodings/encoding.h"

namespace PDF {

using namespace CreatorFontDetail;

namespace {

// Builds a document font from a font installed on the system. The factory finds the face by name,
// loads its program, fills an SFontRequest with metrics and widths, writes a descriptor, then
// takes the Type0 or the simple path and hands the dictionary to CDocument::GetFont. The simple
// path maps codes to glyphs, through encoding names unless the font is symbolic, and reads each
// width from the mapped glyph. The request only borrows the program, so the program must outlive
// its use. A face that cannot be found, opened or parsed gives null.
CObjectPtr BuildSimple(CDocument* pDocument, SFontRequest& r, const CObjectPtr& pDescriptor, const char* szEncoding) {
    const unsigned nFlags = r.pProgram->GetFlags();
    std::vector<const char*> names(256, nullptr);
    std::unique_ptr<CEncoding> pEncoding;
    CObjectPtr pEncodingValue;
    // Without bit 32 no encoding is loaded: the names stay null and the finished font gets no
    // Encoding entry.
    if ((nFlags & 32) != 0) {
        pEncoding.reset(CEncoding::Create(szEncoding, false));
        if (pEncoding == nullptr) {
            // An unknown encoding name: the font keeps WinAnsiEncoding.
            szEncoding = "WinAnsiEncoding";
            pEncoding.reset(CEncoding::Create(szEncoding, false));
        }
        pEncodingValue = EncodingValue(pDocument, szEncoding);
        for (int c = 0; c < 256 && pEncoding != nullptr; ++c) {
            const char* sz = pEncoding->GetGlyphName(c);
            names[c] = sz != nullptr && *sz != 0 ? sz : nullptr;
        }
    }
    const bool bSymbolic = (nFlags & 4) != 0;
    // 0xFFFF stands for an unmapped code. It lies outside the program's glyphs, so Width answers
    // with the width of glyph 0.
    std::vector<unsigned short> map(256, 0xFFFF);
    if (const unsigned short* p = r.pProgram->GetCodeToGlyphMap(256, bSymbolic, bSymbolic ? nullptr : names.data()))
        map.assign(p, p + 256);
    CObjectPtr pWidths(new CArrayObject());
    for (int c = 32; c < 256; ++c)
        pWidths->Add(Integer(RoundWidth(Width(r, map[c]))));
    return WriteSimpleFont(pDocument, r, pDescriptor, (nFlags & 32) != 0 ? pEncodingValue : CObjectPtr(), 32, pWidths);
}

CFont* MakeInstalledFont(CDocument* pDocument, const unsigned short* szName, const char* szEncoding) {
    if (pDocument->GetFile() == nullptr)
        return nullptr;
    CLibrary* pLibrary = CLibrary::GetInstance();
    CInstalledFontCollection* pCollection = pLibrary != nullptr ? pLibrary->GetInstalledFontCollection() : nullptr;
    const CInstalledFont* pInstalled = pCollection != nullptr ? pCollection->FindFont(szName) : nullptr;
    if (pInstalled == nullptr)
        return nullptr;
    BSE::IBasicStream<unsigned char>* pData = pInstalled->OpenData();
    if (pData == nullptr)
        return nullptr;
    // The holder must be in place before Release gives back the reference from OpenData; pHeld
    // then keeps the stream alive through every return below.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pHeld(pData);
    pData->Release();
    const unsigned short* szFace = pInstalled->m_mainName.IsEmpty() ? nullptr : pInstalled->m_mainName.GetData();
    std::unique_ptr<CFontProgram> pProgram(CFontProgram::Create(pData, szFace, false));
    if (pProgram == nullptr)
        return nullptr;
    pProgram->Normalize();

    SFontRequest r;
    r.pProgram = r.pMetrics = pProgram.get();
    r.nGlyphs = pProgram->GetGlyphCount();
    if (r.nGlyphs <= 0)
        return nullptr;
    const int nKind = pProgram->GetOutlineFormat();
    r.bTrueType = nKind == 2;
    // Outline format 1 is never made a Type0 font. For it the requested encoding is ignored, so
    // even Identity-H ends as a simple font with WinAnsiEncoding; a null encoding name gives the
    // same result for the other formats.
    r.bType0 = szEncoding != nullptr && std::strcmp(szEncoding, "Identity-H") == 0 && nKind != 1;
    r.encoding = r.bType0 ? "Identity-H" : nKind == 1 || szEncoding == nullptr ? "WinAnsiEncoding" : szEncoding;
    r.pCMap = r.bType0 ? CCJKTables::GetCMap("Identity-H") : nullptr;
    r.bIdentity = true;
    r.psName = Utf8Of(pProgram->GetFontName());
    if (r.psName.empty())
        r.psName = "Unnamed";
    if (const double* p = pProgram->GetWidths())
        r.widths.assign(p, p + r.nGlyphs);
    else
        r.widths.assign(static_cast<size_t>(r.nGlyphs), 0.0);
    // A fixed-pitch font with a widest glyph of 600.7 gets MissingWidth 600 but MaxWidth 601.
    // Reading widths[0] relies on the glyph count check above.
    const double dMax = pProgram->GetMaxWidth();
    // A fixed-pitch font's missing width is its widest glyph, truncated.
    r.nDefault = (pProgram->GetFlags() & 1) != 0 ? static_cast<int>(dMax) : RoundWidth(r.widths[0]);

    CObjectPtr pDescriptor = WriteDescriptorEntries(pDocument, r);
    if (pDescriptor.IsNull())
        return nullptr;
    pDescriptor->AddEntry("MaxWidth", Integer(RoundWidth(dMax)));
    pDescriptor->AddEntry("MissingWidth", Integer(r.nDefault));
    CObjectPtr pDictionary =
        r.bType0 ? BuildType0Font(pDocument, r, pDescriptor) : BuildSimple(pDocument, r, pDescriptor, r.encoding.c_str());
    if (pDictionary.IsNull())
        return nullptr;
    return pDocument->GetFont(pDictionary.Get());
}

} // namespace

void InstallInstalledFontFactory() {
    CDocument::SetInstalledFontFactory(&MakeInstalledFont);
}

} // namespace PDF
