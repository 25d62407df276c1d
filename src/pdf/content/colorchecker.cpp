// The colour checker: colour operators, shadings, patterns, images and forms of a page.
#include <cstring>
#include <memory>
#include <vector>

#include "base/messagecodes.h"
#include "colour/pdfcolorspace.h"
#include "pdf/content/contentcheckers.h"
#include "pdf/document/document.h"
#include "pdf/objects/streamdata.h"

namespace PDF {

using DOC::eFamilyDeviceGray;
using DOC::eFamilyDeviceRGB;
using DOC::eFamilyDeviceCMYK;
using DOC::eFamilyCalGray;
using DOC::eFamilyCalRGB;
using DOC::eFamilyLab;

namespace {

// Integers and reals both count as numbers. An absent entry or one of another type gives the
// fallback, so a missing BitsPerComponent reads as 8 and a missing Width as 0.
int64_t IntegerOf(const CObjectPtr& p, int64_t fallback) {
    return !p.IsNull() && (p->IsInteger() || p->IsReal()) ? p->GetIntegerValue() : fallback;
}

// The second key is tried only when the first is absent. Despite the parameter names,
// ImageColorSpace passes the abbreviation "CS" first and "ColorSpace" second.
CObjectPtr EntryOf(CObject* p, const char* szLong, const char* szShort) {
    CObjectPtr v = (*p)[szLong];
    return v.IsNull() && szShort != nullptr ? (*p)[szShort] : v;
}

// Device spaces compare their first three components; the others convert.
bool NeutralPixels(CColorSpace* pSpace, const unsigned char* row, size_t nPixels, std::vector<unsigned char>& work) {
    const int nFamily = pSpace->GetFamily();
    const int n = pSpace->GetComponentCount();
    // The fourth DeviceCMYK component is not compared: 10 10 10 200 is neutral, 10 10 12 0 is
    // colour. The first differing pixel ends the test.
    if (nFamily == eFamilyDeviceRGB || nFamily == eFamilyDeviceCMYK || nFamily == eFamilyCalRGB) {
        for (size_t i = 0; i < nPixels; ++i) {
            const unsigned char* p = row + i * static_cast<size_t>(n);
            if (p[0] != p[1] || p[1] != p[2])
                return false;
        }
        return true;
    }
    // The buffer has four bytes per pixel for either conversion. The caller passes the same vector
    // for each row, so it is not allocated anew each time.
    work.resize(nPixels * 4);
    // The space underneath decides the conversion: a base space is taken before an alternate one,
    // and DeviceCMYK there selects CMYK. Everything else, also a space with neither, goes through
    // RGB.
    CColorSpace* pTarget = pSpace->GetBase() != nullptr ? pSpace->GetBase() : pSpace->GetAlternate();
    const bool bCMYK = pTarget != nullptr && pTarget->GetFamily() == eFamilyDeviceCMYK;
    const bool bOk = bCMYK ? pSpace->ConvertToCMYK(row, work.data(), nPixels)
                           : pSpace->ConvertToRGB(row, work.data(), nPixels, 3);
    if (!bOk)
        return false;  // cannot tell: counted as colour
    for (size_t i = 0; i < nPixels; ++i) {
        const unsigned char* p = work.data() + i * 4;
        if (p[0] != p[1] || p[1] != p[2])
            return false;
    }
    return true;
}

} // namespace

CColorChecker::CColorChecker(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box, int nRotation)
    : CContentParser(pDocument, pStream, box, nRotation) {
    SetIgnoreOptionalContent(true);
}

bool CColorChecker::PageUsesColor(CDocument* pDocument, int nPage) {
    if (pDocument == nullptr || nPage < 1 || nPage > pDocument->GetPageCount())
        return false;
    CPage page = pDocument->GetPage(nPage);
    BSE::CObjectPtr<IByteStream> pContents = page.GetContents();
    if (pContents.IsNull())
        return false;
    BSE::CRect box;
    page.GetCropBox(box);
    std::unique_ptr<CColorChecker> pChecker(new CColorChecker(pDocument, pContents.Get(), box, page.GetRotate()));
    CObjectPtr pResources = page.GetResourcesDict();
    CParserContext context(pDocument, pResources.Get());
    // The parse's answer is not used: content that stops halfway is judged by what was found up to
    // there.
    pChecker->Parse(&context, false);
    return pChecker->FoundColor();
}

int CColorChecker::NextOperator() {
    // The flag may have been set by a nested checker. As it is shared, each enclosing parse also
    // ends when it asks for its next operator.
    if (*m_pFound) {
        // The parse is cut short: a text object or path still open here is not missing its end.
        m_nState = 0;
        m_bPathOpen = false;
        return eTokEnd;
    }
    return CContentParser::NextOperator();
}

CContentParser* CColorChecker::CreateParser(CDocument* pDocument, IByteStream* pStream, const BSE::CRect& box,
                                            int nRotation) {
    auto* p = new CColorChecker(pDocument, pStream, box, nRotation);
    // Without the shared pointer a colour inside a form or pattern would stay in the child's own
    // flag and the page would be reported as grey. The image cache is not shared; a child starts
    // with an empty one.
    p->m_pFound = m_pFound;
    return p;
}

void CColorChecker::SetStrokeColorSpace(const char* szName) {
    CContentParser::SetStrokeColorSpace(szName);
    // The base call comes first, because it puts the new space and its initial colour into
    // m_state, which is what gets tested. Selecting a space selects no pattern, hence the null
    // pattern.
    TestColor(m_state.m_pStrokeColorSpace, m_state.m_strokeColor, CObjectPtr(), nullptr);
}

void CColorChecker::SetFillColorSpace(const char* szName) {
    CContentParser::SetFillColorSpace(szName);
    TestColor(m_state.m_pFillColorSpace, m_state.m_fillColor, CObjectPtr(), nullptr);
}

void CColorChecker::SetStrokeColor(const DOC::CColorValue& color, const char* szPattern) {
    CContentParser::SetStrokeColor(color, szPattern);
    TestColor(m_state.m_pStrokeColorSpace, color, m_state.m_pStrokePattern, szPattern);
}

void CColorChecker::SetFillColor(const DOC::CColorValue& color, const char* szPattern) {
    CContentParser::SetFillColor(color, szPattern);
    TestColor(m_state.m_pFillColorSpace, color, m_state.m_pFillPattern, szPattern);
}

void CColorChecker::TestColor(CColorSpace* pSpace, const DOC::CColorValue& color, const CObjectPtr& pPattern,
                              const char* szPattern) {
    if (pSpace == nullptr)
        return;
    if (pSpace->IsColored()) {
        const double* c = color.m_aComponents;
        bool bNeutral = true;
        switch (pSpace->GetFamily()) {
        case eFamilyDeviceGray:
        case eFamilyCalGray:
            break;
        case eFamilyDeviceRGB:
        case eFamilyDeviceCMYK:
        case eFamilyCalRGB:
            bNeutral = color.m_nCount < 3 || (c[0] == c[1] && c[1] == c[2]);
            break;
        case eFamilyLab:
            bNeutral = color.m_nCount < 3 || (c[1] == 0 && c[2] == 0);
            break;
        default: {
            // A Pattern space without components has no colour of its own, so the pattern test
            // further down decides. With components (the tint of an uncoloured tiling pattern) the
            // value is converted through the base space.
            if (std::strcmp(pSpace->GetName(), "Pattern") == 0 && color.m_nCount == 0)
                break;
            CColorSpace* pTarget = pSpace->GetBase() != nullptr ? pSpace->GetBase() : pSpace->GetAlternate();
            double v[4] = {0, 0, 0, 0};
            const bool bRGB = pTarget == nullptr || pTarget->GetFamily() == eFamilyDeviceRGB;
            const bool bOk = bRGB ? pSpace->ToRGB(c, v) : pSpace->ToCMYK(c, v);
            // A conversion that fails counts as colour, as it does for image pixels. For CMYK,
            // v[3] is left out of the comparison.
            bNeutral = bOk && v[0] == v[1] && v[1] == v[2];
            break;
        }
        }
        if (!bNeutral)
            Found();
    }
    if (*m_pFound || pPattern.IsNull() || std::strcmp(pSpace->GetName(), "Pattern") != 0)
        return;
    // A shading pattern (type 2) counts as colour without a look at its shading. A tiling pattern
    // (type 1) is parsed when it is coloured (PaintType 1); an uncoloured one takes its colour
    // from the components tested above.
    const int64_t nType = IntegerOf((*pPattern.Get())["PatternType"], 0);
    if (nType == 2)
        Found();
    else if (nType == 1 && IntegerOf((*pPattern.Get())["PaintType"], 0) == 1)
        ParsePattern(pPattern, szPattern);
}

void CColorChecker::ParsePattern(const CObjectPtr& pPattern, const char* szName) {
    // A pattern that paints itself ends like a form.
    if (pPattern->IsLocked()) {
        ReportName(MSG::kFormXobjectContainsItself, szName);
        return;
    }
    // Patterns nested in forms or other patterns share one depth count. At the limit the pattern
    // is passed over and adds no colour.
    if (m_nFormDepth >= kMaxFormDepth)
        return;
    // The lock marks the pattern as being parsed, which is how the test above notices a pattern
    // that paints itself. The local guard releases it on each way out, including the return for an
    // unreadable stream.
    pPattern->Lock();
    struct SUnlock {
        CObject* m_p;
        ~SUnlock() { m_p->Unlock(); }
    } unlock{pPattern.Get()};
    BSE::CObjectPtr<IByteStream> pStream(GetDecodedStream(pPattern.Get()));
    if (pStream.IsNull() || !pStream->IsValid())
        return;
    CObjectPtr pResources = (*pPattern.Get())["Resources"];
    // The cast relies on CreateParser above, which makes a CColorChecker. An override that returns
    // another type would break it.
    std::unique_ptr<CColorChecker> pChild(static_cast<CColorChecker*>(CreateParser(m_pDocument, pStream, m_box, 0)));
    CParserContext context(m_pDocument, pResources.Get());
    // The depth must be set before Parse, since patterns met in the child compare it with
    // kMaxFormDepth.
    pChild->m_nFormDepth = m_nFormDepth + 1;
    pChild->Parse(&context, false);
}

void CColorChecker::PaintShading(const char* szName) {
    CContentParser::PaintShading(szName);
    // Any shading counts as colour, even one between two greys, because its colours are not
    // examined.
    Found();
}

CColorSpace* CColorChecker::ImageColorSpace(CObject* pImage, bool bInline) {
    CObjectPtr pSpace = bInline ? EntryOf(pImage, "CS", "ColorSpace") : (*pImage)["ColorSpace"];
    if (pSpace.IsNull())
        return nullptr;
    // A name is looked up in the current resources, and without a context there is no space to
    // find. An array or other object is turned into a space directly, with the document as its
    // owner.
    if (pSpace->IsName())
        return m_pContext != nullptr ? m_pContext->m_resources.GetColorSpace(m_pDocument, pSpace->GetName()) : nullptr;
    return CreateColorSpace(static_cast<IColorSpaceOwner*>(m_pDocument), pSpace.Get());
}

void CColorChecker::TestImage(CObject* pImage, CColorSpace* pSpace, bool bInline) {
    if (pSpace == nullptr || !pSpace->IsColored())
        return;
    // Samples of another depth than 8 bits are not decoded: a coloured space is then enough to
    // count as colour.
    if (IntegerOf(EntryOf(pImage, "BitsPerComponent", bInline ? "BPC" : nullptr), 8) != 8) {
        Found();
        return;
    }
    const int64_t nWidth = IntegerOf(EntryOf(pImage, "Width", bInline ? "W" : nullptr), 0);
    const int nComponents = pSpace->GetComponentCount();
    // These limits keep the row buffer at 2^24 * 32 bytes or less, and keep the component count
    // fit to divide by below.
    if (nWidth <= 0 || nWidth > (int64_t(1) << 24) || nComponents <= 0 || nComponents > 32)
        return;
    // Only indirect image XObjects have a number to be remembered by. Inline and direct images get
    // 0 and are tested at each use.
    const int nObj = bInline || !pImage->IsIndirect() ? 0 : pImage->GetObjNumber();
    auto cached = nObj > 0 ? m_imageCache.find(nObj) : m_imageCache.end();
    if (cached != m_imageCache.end()) {
        if (cached->second)
            Found();
        return;
    }
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pImage));
    if (pData.IsNull() || !pData->IsValid())
        return;
    pData->Reset();
    const size_t nRow = static_cast<size_t>(nWidth) * static_cast<size_t>(nComponents);
    std::vector<unsigned char> row(nRow), work;
    bool bColor = false;
    for (;;) {
        size_t got = 0;
        // Read may deliver less than asked, so the row is filled piece by piece until it is full
        // or the data ends.
        while (got < nRow) {
            const int64_t n = pData->Read(row.data() + got, nRow - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // Less than one pixel left ends the image. A short last row is still tested for its whole
        // pixels: 7 bytes of three components make 2 pixels.
        if (got < static_cast<size_t>(nComponents))
            break;
        if (!NeutralPixels(pSpace, row.data(), got / static_cast<size_t>(nComponents), work)) {
            bColor = true;
            break;
        }
        if (got < nRow)
            break;
    }
    // The verdict is kept only once the data could be read; the returns above leave no entry.
    if (nObj > 0)
        m_imageCache[nObj] = bColor;
    if (bColor)
        Found();
}

void CColorChecker::InlineImage(CObject* pImage) {
    // The parser has already put a named resource's colour space into the dictionary.
    if (pImage != nullptr)
        TestImage(pImage, ImageColorSpace(pImage, true), true);
}

void CColorChecker::PaintImage(const char* szName) {
    CObjectPtr p = m_pContext != nullptr ? m_pContext->m_resources.GetXObject(m_pDocument, szName) : CObjectPtr();
    if (p.IsNull())
        return;
    // This override does not call the base method, so it clears the flag itself.
    m_bNothingPainted = false;
    TestImage(p.Get(), ImageColorSpace(p.Get(), false), false);
}

} // namespace PDF
