/*
 * Turns the XML tree of a stamp file into lists of graphics operators. The constructor sets the
 * path policy and parses the file; the traversal then walks the tree depth first, with a start
 * step before an element's children and an end step after them. A current-stamp pointer links the
 * steps: a second-level element sets or clears it, and deeper elements append to the stamp it
 * points to. Missing numbers fall back to defaults, while a text or image whose file cannot be
 * opened is left out.
 */
#include "converter/stamper/stamploader.h"

#include <cmath>
#include <string>

#include "converter/stamper/stampvisitors.h"
#include "pdf/creator/creator.h"
#include "streams/filestream.h"

namespace PDF {

namespace {

// Leaves value untouched when the attribute is absent, so a caller that reuses a string has to
// test the result.
bool LegacyAttribute(XML::CElement* pElement, const char16_t* szName, std::string& value) {
    XML::CAttr* pAttr = pElement->GetAttributeNodeIfValid(reinterpret_cast<const unsigned short*>(szName));
    if (pAttr == nullptr)
        return false;
    value = StampTextToUtf8(ToStampText(pAttr->GetNodeValue()));
    return true;
}

// The numbers of an attribute, or the defaults when it is absent or does not give them all.
void LegacyNumbers(XML::CElement* pElement, const char16_t* szName, double* pValues, int n) {
    // Scans into a local array first, so a list that is too short leaves all the caller's defaults
    // in place. The array has six slots, enough for a matrix, so n must not exceed 6.
    std::string value;
    double read[6];
    if (LegacyAttribute(pElement, szName, value) && ScanStampNumbers(value, read, n))
        for (int i = 0; i < n; ++i)
            pValues[i] = read[i];
}

int LegacyPageFlags(const std::string& pages) {
    // Matches substrings, so "not_first", which also contains "first", has to be tested before it.
    // The text "even not_last" gives 4 + 32 = 36; an empty text gives 0.
    auto has = [&](const char* sz) { return pages.find(sz) != std::string::npos; };
    int n = 0;
    if (has("all"))
        n |= 12;
    if (has("even"))
        n |= 4;
    if (has("odd"))
        n |= 8;
    n |= has("not_first") ? 16 : has("first") ? 1 : 0;
    n |= has("not_last") ? 32 : has("last") ? 2 : 0;
    return n;
}

} // namespace

CStamps::CStamps(CCreator* pDocument) : m_pDocument(pDocument), m_pGraphics(new CGraphics(pDocument)) {}

CStampLoader::CStampLoader(CStamps* pStamps, const char* szPath, const CStampPathPolicy* pPolicy)
    : m_pStamps(pStamps) {
    m_handler.SetEcho(false);
    const std::string path = szPath != nullptr ? szPath : "";
    if (pPolicy != nullptr) {
        m_policy = *pPolicy;
    } else {
        // Without a policy the stamp file's folder is the base: "a/b.xml" gives "a", "b.xml" gives
        // "." and "/b.xml" gives "/".
        const std::size_t n = path.rfind('/');
        m_policy.SetBaseFolder(n == std::string::npos ? std::string(".") : n == 0 ? std::string("/") : path.substr(0, n));
    }
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, &m_handler));
    std::string failure;
    if (pFile->IsValid())
        m_pDocument = ReadStampDocument(pFile.Get(), &m_handler, failure);
}

bool CStampLoader::Traverse() {
    if (!m_pDocument || !m_pDocument->IsValid() || m_pStamps == nullptr)
        return false;
    XML::CElement* pRoot = m_pDocument->GetDocumentElement();
    if (pRoot == nullptr)
        return false;
    Walk(pRoot, 1);
    return true;
}

// The root has depth 1, stamps depth 2 and their content depth 3 or more. OnEnd has to follow the
// children, because the restore it appends ends the state they draw in.
void CStampLoader::Walk(XML::CElement* pElement, int nDepth) {
    OnStart(pElement, nDepth);
    for (XML::CElement* pChild = pElement->GetFirstChildElement(); pChild != nullptr;
         pChild = pChild->GetNextSiblingElement())
        Walk(pChild, nDepth + 1);
    OnEnd(pElement, nDepth);
}

// Gives null both when the policy does not find the path and when the file does not open.
BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> CStampLoader::OpenFile(const std::string& value) const {
    std::string resolved;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pStream;
    if (m_policy.Resolve(value, resolved) != CStampPathPolicy::eFound)
        return pStream;
    BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(resolved.c_str(), BSE::CFileStream::eRead));
    if (pFile->IsValid())
        pStream = pFile.Get();
    return pStream;
}

void CStampLoader::OnStart(XML::CElement* pElement, int nDepth) {
    const StampText name = ToStampText(pElement->GetLocalName());
    std::string value;
    if (nDepth == 2) {
        // Cleared first, so that the children of a second-level element that is not a stamp find
        // no target and are skipped.
        m_pStamp = nullptr;
        if (name != u"stamp")
            return;
        LegacyAttribute(pElement, u"page", value);
        m_pStamps->emplace_back(new CStamp(LegacyPageFlags(value)));
        // A borrowed pointer: the list owns the stamp on the heap, so it stays valid when the list
        // grows.
        m_pStamp = m_pStamps->back().get();
        return;
    }
    if (nDepth < 3 || m_pStamp == nullptr)
        return;
    CGraphics& graphics = *m_pStamps->m_pGraphics;
    auto add = [&](COperator* p) { m_pStamp->emplace_back(p); };
    if (name == u"translate" || name == u"rotate" || name == u"transform") {
        // Paired with the restore in OnEnd, which tests the same three names; both places have to
        // change together.
        add(new CSaveOperator());
        double v[6] = {1, 0, 0, 1, 0, 0};
        if (name == u"translate") {
            double offset[2] = {0, 0};
            LegacyNumbers(pElement, u"offset", offset, 2);
            v[4] = offset[0], v[5] = offset[1];
        } else if (name == u"rotate") {
            double angle = 0, origin[2] = {0, 0};
            LegacyNumbers(pElement, u"angle", &angle, 1);
            LegacyNumbers(pElement, u"origin", origin, 2);
            // The result of lround is unspecified outside the range of long, so the angle is
            // limited first; 44.6 becomes 45.
            const BSE::CTransformMatrix m =
                StampRotationAbout(std::lround(std::fmax(-1e6, std::fmin(1e6, angle))), origin[0], origin[1]);
            v[0] = m.a, v[1] = m.b, v[2] = m.c, v[3] = m.d, v[4] = m.e, v[5] = m.f;
        } else {
            LegacyNumbers(pElement, u"matrix", v, 6);
        }
        add(new CTransformOperator(v[0], v[1], v[2], v[3], v[4], v[5]));
        return;
    }
    if (name == u"filltext" || name == u"stroketext") {
        if (!LegacyAttribute(pElement, u"font", value))
            return;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pFontFile = OpenFile(value);
        if (!pFontFile)
            return;
        CFont* pFont = m_pStamps->m_pDocument->CreateFont(pFontFile.Get(), nullptr, "Identity-H", true, true);
        if (pFont == nullptr)
            return;
        double size = 1, position[2] = {0, 0}, color[3] = {0, 0, 0}, lineWidth = 1;
        LegacyNumbers(pElement, u"size", &size, 1);
        LegacyNumbers(pElement, u"position", position, 2);
        LegacyNumbers(pElement, u"color", color, 3);
        std::string text;
        LegacyAttribute(pElement, u"text", text);
        const StampText utf16 = StampTextFromUtf8(text);
        CPaint* pPaint = graphics.NewRGBPaint(nullptr, color[0], color[1], color[2]);
        if (name == u"filltext") {
            add(new CTextOperator(pFont, U16(utf16), pPaint, nullptr, nullptr, size, position[0], position[1]));
        } else {
            LegacyNumbers(pElement, u"linewidth", &lineWidth, 1);
            CStroke* pStroke = graphics.NewStroke(0, 0, 0, nullptr, lineWidth, 10, 0);
            add(new CTextOperator(pFont, U16(utf16), nullptr, pStroke, pPaint, size, position[0], position[1]));
        }
        return;
    }
    if (name == u"image") {
        if (!LegacyAttribute(pElement, u"filename", value))
            return;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pFile = OpenFile(value);
        if (!pFile)
            return;
        int nCompression = 10;
        if (LegacyAttribute(pElement, u"compression", value))
            nCompression = value == "Flate" ? 2 : value == "DCT" ? 1 : value == "CCITTFax" ? 6 : 10;
        CObjectPtr pImage = CreateStampImage(m_pStamps->m_pDocument, pFile.Get(), nCompression);
        if (pImage.IsNull())
            return;
        double rect[4] = {0, 0, 1, 1};
        LegacyNumbers(pElement, u"rect", rect, 4);
        add(new CSaveOperator());
        // Images are drawn in the unit square, so width and height become the scale and x and y
        // the shift: rect 10 20 100 50 takes the corner (1, 1) to (110, 70).
        add(new CTransformOperator(rect[2], 0, 0, rect[3], rect[0], rect[1]));
        add(new CImageOperator(pImage));
        // Closed here and not in OnEnd, so the image's scale does not reach elements nested in it.
        add(new CRestoreOperator());
    }
}

void CStampLoader::OnEnd(XML::CElement* pElement, int nDepth) {
    if (nDepth < 3 || m_pStamp == nullptr)
        return;
    const StampText name = ToStampText(pElement->GetLocalName());
    if (name == u"translate" || name == u"rotate" || name == u"transform")
        m_pStamp->emplace_back(new CRestoreOperator());
}

// When this gives false, nothing has been added to stamps, because Traverse makes its checks
// before the walk.
bool LoadStamps(CStamps& stamps, const char* szPath, const CStampPathPolicy* pPolicy) {
    CStampLoader loader(&stamps, szPath, pPolicy);
    return loader.Traverse();
}

} // namespace PDF
