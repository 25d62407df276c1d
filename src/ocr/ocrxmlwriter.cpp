// The OCR XML writer: a traverser that builds the document while it walks the result.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/format.h"
#include "base/trace.h"
#include "ocr/ocrxml.h"
#include "ocr/ocrxmlutil.h"
#include "streams/memorystream.h"
#include "xmp/xmlnode.h"

namespace TIFF {

using namespace ocrxml;

const char* const kOcrXmlNamespace = "http://ns.pdfa-converter.org/ocr";

namespace {

// "%lg" of each value, blank-separated.
U16 FormatRealList(const double* pValues, int n) {
    U16 s;
    for (int i = 0; i < n; ++i) {
        // The format keeps six significant digits: 123.45678 becomes 123.457.
        unsigned short buffer[64];
        // A negative zero (from an inverted matrix) is written as 0.
        BSE::SPrintfU16(buffer, 64, Lit(u"%lg"), pValues[i] == 0 ? 0.0 : pValues[i]);
        if (i > 0)
            s += ' ';
        s += buffer;
    }
    return s;
}

U16 FormatBox(double x1, double y1, double x2, double y2) {
    // Sorting the corners gives left, top, right, bottom order even when the caller passes them
    // swapped.
    const double v[4] = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return FormatRealList(v, 4);
}

U16 FormatMatrix(const BSE::CTransformMatrix& m) {
    const double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    return FormatRealList(v, 6);
}

U16 FormatInt(int64_t n) {
    unsigned short buffer[32];
    BSE::SPrintfU16(buffer, 32, Lit(u"%lld"), static_cast<long long>(n));
    return U16(buffer);
}

void SetBoxAttr(XML::CElement* p, const COcrBlock& b) {
    SetAttr(p, "bb", FormatBox(b.m_iLeft, b.m_iTop, b.m_iRight, b.m_iBottom).GetData());
}

// These names must match the attributes that WriteText sets, since promotion finds them by name
// alone.
const char* const kFontAttributes[] = {"font-name", "font-family", "font-styles", "font-size", "locale"};
// The position of a word is the number of its bit in m_nFontStyles. WriteText loops over exactly
// five bits, so a new word needs that limit changed as well.
const char* const kStyleWords[] = {"barcode", "bold", "italic", "underline", "strikeout"};

// Moves each font attribute that most direct children share (the first on ties) onto the
// element and removes it from the children that have that value.
void PromoteFontAttributes(XML::CElement* pElement) {
    // Each attribute is voted on separately, so an element may take its font name from one child
    // and its size from another. Children with the names A, B, B give the element B, and only the
    // first child keeps its own. A child without the attribute has no vote, so a single child that
    // carries a value is enough to move it up.
    for (const char* szName : kFontAttributes) {
        // Values in order of first occurrence, with their counts.
        std::vector<std::pair<U16, int>> counts;
        // Maps a value to its position in counts. The map has no order of its own, so the vector
        // keeps the order of first occurrence that decides ties.
        std::unordered_map<std::u16string, size_t> index;
        for (XML::CElement* pChild = pElement->GetFirstChildElement(); pChild != nullptr;
             pChild = pChild->GetNextSiblingElement()) {
            U16 value;
            if (!GetAttr(pChild, szName, value))
                continue;
            std::u16string key(reinterpret_cast<const char16_t*>(value.GetData()), value.GetLength());
            auto it = index.find(key);
            if (it != index.end()) {
                ++counts[it->second].second;
            } else {
                index.emplace(std::move(key), counts.size());
                counts.emplace_back(value, 1);
            }
        }
        if (counts.empty())
            continue;
        size_t iBest = 0;
        // The strict comparison lets the earliest value win a tie, which keeps the output the same
        // from run to run.
        for (size_t i = 1; i < counts.size(); ++i)
            if (counts[i].second > counts[iBest].second)
                iBest = i;
        const U16& chosen = counts[iBest].first;
        SetAttr(pElement, szName, chosen.GetData());
        U16 name(szName);
        for (XML::CElement* pChild = pElement->GetFirstChildElement(); pChild != nullptr;
             pChild = pChild->GetNextSiblingElement()) {
            U16 value;
            if (GetAttr(pChild, szName, value) && value == chosen)
                pChild->RemoveAttribute(name.GetData());
        }
    }
}

// The deskew transform: deskewed-image pixels to page-image pixels.
BSE::CTransformMatrix DeskewTransform(const COcrImageInfo& page, const COcrImageInfo& deskewed) {
    // A matrix call made later acts on a point earlier, so read the steps from the bottom up. A
    // deskewed pixel is first taken relative to the centre of the deskewed image, then turned by
    // the negative skew, then moved to the centre of the turned page, and last turned back by the
    // inverse of the quarter-turn matrix. The centre of the deskewed image thus always lands on
    // the centre of the page, even when the two sizes differ.
    BSE::CTransformMatrix t;
    const double W = page.m_iWidth;
    const double H = page.m_iHeight;
    BSE::CRect b(0, 0, W, H);
    const int r = deskewed.m_iRotation;
    if (r != 0) {
        BSE::CTransformMatrix m;
        if (r == 90)
            m = BSE::CTransformMatrix(0, -1, 1, 0, 0, W);
        else if (r == 180)
            m = BSE::CTransformMatrix(-1, 0, 0, -1, W, H);
        else if (r == 270)
            m = BSE::CTransformMatrix(0, 1, -1, 0, H, 0);
        // The box follows the quarter turn, since the centre used below is that of the turned
        // page: a page of 2000 by 3000 turned by 90 measures 3000 by 2000.
        m.TransformRect(b);
        if (m.Invert())
            t = m;
    }
    t.Translate(b.GetWidth() / 2, b.GetHeight() / 2);
    t.Rotate(-deskewed.m_dSkew);
    t.Translate(-deskewed.m_iWidth / 2.0, -deskewed.m_iHeight / 2.0);
    return t;
}

} // namespace

CXmlSerializer::~CXmlSerializer() = default;

// Builds the page element and its attributes, lets a serializer of its own walk the result below
// page-content, then writes the finished bytes in one call. Until that last write the target
// stream is untouched, so a failure while building leaves no partial output. Returns false for an
// unusable stream, for a page or page-content element that cannot be made, and for a failed or
// short transfer of the bytes.
bool CXmlSerializer::Save(const COCRResult& result, int iVersion, BSE::IBasicStream<unsigned char>& stream,
                          const COcrImageInfo& page, const COcrImageInfo* pDeskewed, const COcrImageInfo* pMask) {
    if (BSE::IsNull(&stream) || !stream.IsValid())
        return false;
    BSE_TRACE("D", kComponent, "Create document structure.");
    BSE::CObjectPtr<XML::CDocument> pDoc(new XML::CDocument());
    U16 ns(kOcrXmlNamespace);
    BSE::CObjectPtr<XML::CElement> pPage(pDoc->CreateElement(Lit(u"page")));
    if (!pPage.Get())
        return false;
    XML::CNamespaceDecl* pDecl = pPage->DeclareNamespace(pDoc->GetUri(ns.GetData()), nullptr);
    pPage->SetNamespace(pDecl);
    SetAttr(pPage.Get(), "version", FormatInt(iVersion).GetData());
    SetAttr(pPage.Get(), "plugin-name", result.m_sPluginName.GetData());
    SetAttr(pPage.Get(), "plugin-version", result.m_sPluginVersion.GetData());
    SetAttr(pPage.Get(), "engine-version", result.m_sEngineVersion.GetData());

    BSE_TRACE("D", kComponent, "Create deskewed content element.");
    XML::CElement* pContent = pPage->AddChildElement(Lit(u"page-content"));
    if (pContent == nullptr)
        return false;
    const double res[2] = {page.m_dResX, page.m_dResY};
    const U16 pageBox = FormatBox(0, 0, page.m_iWidth, page.m_iHeight);
    SetAttr(pPage.Get(), "bb", pageBox.GetData());
    SetAttr(pPage.Get(), "res", FormatRealList(res, 2).GetData());
    if (page.m_szName[0] != 0)
        SetAttr(pPage.Get(), "img", page.m_szName);

    CXmlSerializer s;
    s.m_iVersion = iVersion;
    // Without a deskewed image the content shares the page's pixels and needs no tf. With one,
    // block coordinates are written as deskewed pixels and tf leads back to the page. In both
    // cases m_rcContent has to be the same box as the bb of page-content, because WriteText
    // derives the reading frames from its width and height.
    if (pDeskewed == nullptr) {
        SetAttr(pContent, "bb", pageBox.GetData());
        s.m_rcContent = BSE::CRect(0, 0, page.m_iWidth, page.m_iHeight);
    } else {
        SetAttr(pContent, "tf", FormatMatrix(DeskewTransform(page, *pDeskewed)).GetData());
        SetAttr(pContent, "bb", FormatBox(0, 0, pDeskewed->m_iWidth, pDeskewed->m_iHeight).GetData());
        const double dres[2] = {pDeskewed->m_dResX, pDeskewed->m_dResY};
        SetAttr(pContent, "res", FormatRealList(dres, 2).GetData());
        if (pDeskewed->m_szName[0] != 0)
            SetAttr(pContent, "img", pDeskewed->m_szName);
        s.m_rcContent = BSE::CRect(0, 0, pDeskewed->m_iWidth, pDeskewed->m_iHeight);
    }
    if (pMask != nullptr && pMask->m_szName[0] != 0)
        SetAttr(pContent, "mask", pMask->m_szName);

    BSE_TRACE("D", kComponent, "Create block objects.");
    // m_pCurrent is the insertion point of the walk: each visit adds its element below it, so it
    // must be set before Accept is called.
    s.m_pCurrent = pContent;
    // The walk moves the containers' cursors only.
    const_cast<COCRResult&>(result).Accept(s);
    s.m_pCurrent = nullptr;

    pDoc->AppendChild(pPage.Get());
    BSE_TRACE("D", kComponent, "Serialize.");
    // The document is serialised into memory first, so that a failing write of the target
    // stream is seen (the XML layer's save does not report it).
    BSE::CObjectPtr<BSE::CMemoryStream> pBuffer(new BSE::CMemoryStream());
    if (!pDoc->Save(pBuffer.Get()))
        return false;
    const size_t n = static_cast<size_t>(pBuffer->GetLength());
    std::vector<unsigned char> bytes(n);
    if (pBuffer->ReadAt(0, bytes.data(), n) != n)
        return false;
    return stream.Write(bytes.data(), n) == n;
}

// Makes the new child the insertion point. Each Open needs one matching Close, which is why the
// visits test the same bOpen before and after their content.
void CXmlSerializer::Open(const char* szName) {
    U16 name(szName);
    XML::CElement* p = m_pCurrent->AddChildElement(name.GetData());
    if (p != nullptr)
        m_pCurrent = p;
}

void CXmlSerializer::Close() {
    // Promotion has to wait until all children are written and closed. Running it before the step
    // to the parent means that the values gathered here take part in the parent's own vote later,
    // so a font shared by a whole page climbs level by level up to page-content.
    PromoteFontAttributes(m_pCurrent.Get());
    XML::CElement* pParent = m_pCurrent->GetParentElement();
    if (pParent != nullptr)
        m_pCurrent = pParent;
}

void CXmlSerializer::VisitResult(COCRResult& e) {
    if (e.m_bBlankPage)
        SetAttr(m_pCurrent.Get(), "blank-page", "true");
    COcrTraverser::VisitResult(e);
    // page-content is not entered through Open and so gets no Close; its promotion is done here,
    // once the whole walk below it has ended.
    PromoteFontAttributes(m_pCurrent.Get());
}

// Defines a visit that writes an element only from minVersion on. Below that version the content
// is still walked and lands directly in the enclosing element, so no text is lost: in version 3 a
// list adds neither "list" nor "item", and its paragraphs go where the list stood.
#define OCR_XML_REGION(Visit, Class, minVersion, name)                                                       \
    void CXmlSerializer::Visit(Class& e) {                                                                   \
        const bool bOpen = m_iVersion >= (minVersion);                                                       \
        if (bOpen)                                                                                           \
            Open(name);                                                                                      \
        COcrTraverser::Visit(e);                                                                             \
        if (bOpen)                                                                                           \
            Close();                                                                                         \
    }

OCR_XML_REGION(VisitHeader, COcrHeader, 4, "header")
OCR_XML_REGION(VisitFooter, COcrFooter, 4, "footer")
OCR_XML_REGION(VisitPageSection, COcrPageSection, 4, "section")
OCR_XML_REGION(VisitArtifact, COcrArtifact, 4, "artifact")
OCR_XML_REGION(VisitIncutGroup, COcrIncutGroup, 4, "incut-group")
OCR_XML_REGION(VisitIncut, COcrIncut, 4, "incut")
OCR_XML_REGION(VisitFootnote, COcrFootnote, 4, "footnote")
OCR_XML_REGION(VisitCaption, COcrCaption, 4, "caption")
OCR_XML_REGION(VisitList, COcrList, 4, "list")
OCR_XML_REGION(VisitListItem, COcrListItem, 4, "item")
OCR_XML_REGION(VisitTableRow, COcrTableRow, 3, "row")

#undef OCR_XML_REGION

void CXmlSerializer::VisitTable(COcrTable& e) {
    // Without a table element the rows and cells add none either, as both also start at version 3,
    // and the cell content flows into the parent.
    if (m_iVersion < 3) {
        COcrTraverser::VisitTable(e);
        return;
    }
    Open("table");
    if (m_iVersion >= 4) {
        COcrTraverser::VisitTable(e);
        Close();
        return;
    }
    // Version 3 has no table captions: their content follows the table in its parent.
    for (IOcrTableElement* p = e.GetFirst(); p != nullptr; p = e.GetNext())
        if (dynamic_cast<COcrCaption*>(p) == nullptr)
            p->Accept(*this);
    // The table must be closed between the two passes, so that the captions of the second pass
    // attach to its parent. VisitCaption opens no element in version 3, so only their content
    // appears there. GetFirst restarts the container's cursor for the second pass.
    Close();
    for (IOcrTableElement* p = e.GetFirst(); p != nullptr; p = e.GetNext())
        if (dynamic_cast<COcrCaption*>(p) != nullptr)
            p->Accept(*this);
}

void CXmlSerializer::VisitText(COcrText& e) {
    const bool bOpen = m_iVersion >= 3;
    // Version 3 calls this element "div" and later versions "textblock"; earlier ones have
    // neither.
    if (bOpen)
        Open(m_iVersion > 3 ? "textblock" : "div");
    COcrTraverser::VisitText(e);
    if (bOpen)
        Close();
}

void CXmlSerializer::VisitTableCell(COcrTableCell& e) {
    const bool bOpen = m_iVersion >= 3;
    if (bOpen) {
        Open("cell");
        if (e.m_bHeading)
            SetAttr(m_pCurrent.Get(), "type", "heading");
        if (e.m_iRowSpan != 1)
            SetAttr(m_pCurrent.Get(), "row-span", FormatInt(e.m_iRowSpan).GetData());
        if (e.m_iColSpan != 1)
            SetAttr(m_pCurrent.Get(), "col-span", FormatInt(e.m_iColSpan).GetData());
    }
    COcrTraverser::VisitTableCell(e);
    if (bOpen)
        Close();
}

void CXmlSerializer::VisitHeading(COcrHeading& e) {
    const bool bOpen = m_iVersion >= 3;
    if (bOpen) {
        Open("heading");
        SetBoxAttr(m_pCurrent.Get(), e);
    }
    COcrTraverser::VisitHeading(e);
    if (bOpen)
        Close();
}

void CXmlSerializer::VisitParagraph(COcrParagraph& e) {
    const bool bOpen = m_iVersion >= 3;
    if (bOpen) {
        Open("paragraph");
        SetBoxAttr(m_pCurrent.Get(), e);
    }
    COcrTraverser::VisitParagraph(e);
    if (bOpen)
        Close();
}

void CXmlSerializer::VisitWord(COcrWord& e) {
    // In version 3 the text elements of a word sit directly in the paragraph or heading around it.
    const bool bOpen = m_iVersion >= 4;
    if (bOpen) {
        Open("word");
        SetBoxAttr(m_pCurrent.Get(), e);
    }
    COcrTraverser::VisitWord(e);
    if (bOpen)
        Close();
}

void CXmlSerializer::VisitPicture(COcrPicture& e) {
    bool bOpen = false;
    // Versions below 3 write raster pictures only, as they have no type attribute to tell the two
    // kinds apart. Version 3 writes both, but whatever the picture contains follows as siblings of
    // the image; from version 4 on it is nested inside. bOpen is set only once the element exists,
    // so Close cannot climb a level too far.
    if (!e.IsVector() || m_iVersion >= 3) {
        XML::CElement* p = m_pCurrent->AddChildElement(Lit(u"image"));
        if (p != nullptr) {
            SetBoxAttr(p, e);
            if (m_iVersion >= 3)
                SetAttr(p, "type", e.IsVector() ? "vector" : "raster");
            if (m_iVersion >= 4) {
                m_pCurrent = p;
                bOpen = true;
            }
        }
    }
    COcrTraverser::VisitPicture(e);
    if (bOpen)
        Close();
}

void CXmlSerializer::VisitBarcode(COcrBarcode& e) {
    if (m_iVersion >= 2) {
        XML::CElement* p = m_pCurrent->AddChildElement(Lit(u"barcode"));
        if (p == nullptr)
            return;
        SetBoxAttr(p, e);
        if (e.m_pData != nullptr && e.m_pData[0] != 0) {
            BSE::CObjectPtr<XML::CDocument> pDoc(p->GetOwnerDocument());
            p->AppendChild(pDoc->CreateTextNode(e.m_pData));
        }
        if (const char* szType = GetBarcodeTypeName(e.m_iType))
            SetAttr(p, "type", szType);
        if (e.m_bHex)
            SetAttr(p, "encoding", "hex");
        return;
    }
    // Version 1 has no barcode element, so the barcode is written as a run of text. The font name
    // tells hex data from plain data, the style bit marks the run as a barcode, and the bottom of
    // the box serves as the baseline.
    COcrTextFragment f;
    f.SetBox(e.m_iLeft, e.m_iTop, e.m_iRight, e.m_iBottom);
    f.m_iBaseline = e.m_iBottom;
    f.m_dFontSize = 11;
    f.SetFontName(e.m_bHex ? Lit(u"BarcodeHex") : Lit(u"Barcode"));
    f.m_iFontFamily = 2;
    f.m_nFontStyles = eOcrStyleBarcode;
    f.SetText(e.m_pData != nullptr ? e.m_pData : Lit(u""));
    WriteText(f);
}

void CXmlSerializer::VisitTextFragment(COcrTextFragment& e) { WriteText(e); }

// Writes one run with a matrix, a box in the run's own coordinates, its font and its characters.
// The font attributes are set on every run; Close later moves the shared ones up.
void CXmlSerializer::WriteText(const COcrTextFragment& f) {
    XML::CElement* p = m_pCurrent->AddChildElement(Lit(u"text"));
    if (p == nullptr)
        return;
    const double w = m_rcContent.GetWidth();
    const double h = m_rcContent.GetHeight();
    const BSE::CTransformMatrix R = ReadingFrame(f.m_iRotation, w, h);
    // s is the start of the run along the reading direction, so the edge it comes from depends on
    // the rotation. The baseline is used as it stands and must therefore already be measured in
    // the reading frame.
    double s = f.m_iLeft;
    switch (f.m_iRotation) {
    case 90:
        s = h - f.m_iBottom;
        break;
    case 180:
        s = w - f.m_iRight;
        break;
    case 270:
        s = f.m_iTop;
        break;
    default:
        break;
    }
    // tf: the run's own coordinates (origin at the start of the baseline) to content pixels.
    BSE::CTransformMatrix tf = R;
    tf.Invert();
    // The shift applies before the inverted frame. With rotation 90, h = 1000, bottom 800 and
    // baseline 150, s is 200 and the run's origin lands on the content pixel (150, 800).
    tf.Translate(s, f.m_iBaseline);
    SetAttr(p, "tf", FormatMatrix(tf).GetData());
    // Unlike the bb of blocks, the bb of a run is relative to its origin. An unrotated run with
    // left 100, top 50, right 300, bottom 80 and baseline 75 gets "0 -25 200 5".
    BSE::CTransformMatrix inv = tf;
    inv.Invert();
    BSE::CRect box(f.m_iLeft, f.m_iTop, f.m_iRight, f.m_iBottom);
    inv.TransformRect(box);
    {
        const double v[4] = {box.x1, box.y1, box.x2, box.y2};
        SetAttr(p, "bb", FormatRealList(v, 4).GetData());
    }
    SetAttr(p, "font-name", f.m_szFontName);
    SetAttr(p, "font-family", f.m_iFontFamily == 2 ? "mono" : f.m_iFontFamily == 1 ? "sans" : "serif");
    {
        std::string styles;
        for (int i = 0; i < 5; ++i) {
            if ((f.m_nFontStyles & (1u << i)) == 0)
                continue;
            if (!styles.empty())
                styles += ' ';
            styles += kStyleWords[i];
        }
        // Written even when no style is set, so that plain runs count as a value of their own in
        // the promotion vote.
        SetAttr(p, "font-styles", styles.c_str());
    }
    {
        const double size = f.m_dFontSize;
        SetAttr(p, "font-size", FormatRealList(&size, 1).GetData());
    }
    // A null text or a negative length counts as empty. n bounds all the loops below, so the flag
    // and position arrays need at least n entries when they are present.
    const int32_t n = f.m_pText != nullptr && f.m_nLength > 0 ? f.m_nLength : 0;
    if (f.m_pCharFlags != nullptr) {
        static const char* const kFlagAttributes[] = {"suspicious-chars", "subscript-chars", "superscript-chars"};
        // Each attribute lists the indexes of the characters that have its bit, counted from 0.
        // Flags of 1, 0, 3 give "0 2" for suspicious-chars, "2" for subscript-chars and an empty
        // superscript-chars.
        for (int k = 0; k < 3; ++k) {
            U16 list;
            for (int32_t i = 0; i < n; ++i) {
                if ((f.m_pCharFlags[i] & (1u << k)) == 0)
                    continue;
                if (!list.IsEmpty())
                    list += ' ';
                list += FormatInt(i);
            }
            SetAttr(p, kFlagAttributes[k], list.GetData());
        }
    }
    const int32_t* const arrays[2] = {f.m_pCharLeft, f.m_pCharRight};
    const char* const names[2] = {"char-left-pos", "char-right-pos"};
    // These lists hold one number per character, in text order, so entry i belongs to character i.
    // A missing array leaves its attribute out.
    for (int k = 0; k < 2; ++k) {
        if (arrays[k] == nullptr)
            continue;
        U16 list;
        for (int32_t i = 0; i < n; ++i) {
            if (i > 0)
                list += ' ';
            list += FormatInt(arrays[k][i]);
        }
        SetAttr(p, names[k], list.GetData());
    }
    SetAttr(p, "locale", f.m_szLocale);
    // An empty run keeps its element with box and font but gets no text node.
    if (n > 0) {
        BSE::CObjectPtr<XML::CDocument> pDoc(p->GetOwnerDocument());
        // CreateTextNode is given no length, so the text is first copied to a string of exactly n
        // units.
        U16 text(f.m_pText, static_cast<size_t>(n));
        p->AppendChild(pDoc->CreateTextNode(text.GetData()));
    }
}

} // namespace TIFF
