// The OCR XML format, versions 1 to 4: one recognised page with the descriptions of the page
// image, the deskewed image and the mask image, and the whole result tree.
//
// Version 1 holds text runs and images, 2 adds barcodes, 3 tables, paragraphs, headings and
// flat text blocks ("div"), 4 page regions, sections, lists, words, captions and nested text
// blocks. The writer skips what the chosen version cannot express and writes the children into
// the nearest written ancestor. The reader parses in the XML layer's untrusted-input mode and
// fails as a whole on the first element it cannot place; every problem is traced (severity E,
// component "OCR XML").
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/object.h"
#include "base/string.h"
#include "ocr/ocrimageinfo.h"
#include "ocr/ocrresult.h"
#include "ocr/ocrvisitor.h"
#include "streams/stream.h"

namespace XML {
class CElement;
class CUri;
} // namespace XML

namespace TIFF {

// The namespace of every element of the format.
extern const char* const kOcrXmlNamespace;
// Nesting of elements the reader follows (the XML layer itself stops at 256).
constexpr int kMaxOcrXmlDepth = 256;

class CXmlSerializer : public COcrTraverser {
public:
    // Writes the result as a document of the version (1 to 4); deskewed and mask may be null.
    // True when the document was saved.
    static bool Save(const COCRResult& result, int iVersion, BSE::IBasicStream<unsigned char>& stream,
                     const COcrImageInfo& page, const COcrImageInfo* pDeskewed, const COcrImageInfo* pMask);
    // Reads a document into the result (not cleared first) and the image descriptions
    // (deskewed and mask may be null). On failure the elements appended before it stay.
    static bool Load(COCRResult& result, BSE::IBasicStream<unsigned char>& stream, COcrImageInfo& page,
                     COcrImageInfo* pDeskewed, COcrImageInfo* pMask);

    void VisitResult(COCRResult& e) override;
    void VisitHeader(COcrHeader& e) override;
    void VisitFooter(COcrFooter& e) override;
    void VisitPageSection(COcrPageSection& e) override;
    void VisitArtifact(COcrArtifact& e) override;
    void VisitIncutGroup(COcrIncutGroup& e) override;
    void VisitIncut(COcrIncut& e) override;
    void VisitFootnote(COcrFootnote& e) override;
    void VisitPicture(COcrPicture& e) override;
    void VisitBarcode(COcrBarcode& e) override;
    void VisitTable(COcrTable& e) override;
    void VisitTableRow(COcrTableRow& e) override;
    void VisitTableCell(COcrTableCell& e) override;
    void VisitCaption(COcrCaption& e) override;
    void VisitText(COcrText& e) override;
    void VisitList(COcrList& e) override;
    void VisitListItem(COcrListItem& e) override;
    void VisitHeading(COcrHeading& e) override;
    void VisitParagraph(COcrParagraph& e) override;
    void VisitWord(COcrWord& e) override;
    void VisitTextFragment(COcrTextFragment& e) override;

    virtual ~CXmlSerializer();

private:
    CXmlSerializer() = default;
    // Adds a child of the current element and makes it current.
    void Open(const char* szName);
    // Promotes the font attributes on the current element and makes its parent current.
    void Close();
    // Writes a text run (a fragment, or a version-1 barcode).
    void WriteText(const COcrTextFragment& f);

    int32_t m_iVersion = 4;
    BSE::CRect m_rcContent;
    BSE::CObjectPtr<XML::CElement> m_pCurrent;
};

// The reading context of one load.
class COcrXmlReader {
public:
    COcrXmlReader(COCRResult& result, COcrImageInfo& page, COcrImageInfo* pDeskewed, COcrImageInfo* pMask);
    COcrXmlReader(const COcrXmlReader&) = delete;
    COcrXmlReader& operator=(const COcrXmlReader&) = delete;

    // A "document" element holding "page" elements (the first is read).
    bool ReadDocument(XML::CElement* pElement);
    // A "page" element, whatever its name.
    bool ReadPage(XML::CElement* pElement);

    COCRResult* m_pResult;
    COcrImageInfo* m_pPage;
    COcrImageInfo* m_pDeskewed;
    COcrImageInfo* m_pMask;
    int32_t m_iVersion = 1;
    bool m_bDetect = false;
    // The inherited state, saved when an element is entered and restored when it is left.
    BSE::CTransformMatrix m_mCurrent;
    BSE::CBasicString<unsigned short> m_sFontName;
    double m_dFontSize = 0;
    int32_t m_iFontFamily = 0;
    uint32_t m_nFontStyles = 0;
    BSE::CBasicString<unsigned short> m_sLocale;

    class CScope;
    class CBuild;

private:
    XML::CUri* m_pNamespace = nullptr;
    int m_nDepth = 0;
};

} // namespace TIFF
