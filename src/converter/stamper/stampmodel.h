// The stamp model: the in-memory form of an XML stamp file. A stamp (CXOStamp) carries its
// placement attributes and a small drawing program of stamp operators (transform, save,
// restore, text, image, rectangle) in its own coordinate space; visitors walk the program to
// format text fields, create fonts and images, lay out and measure the content and write it.
// A stamp realised for one page, or for all pages at once, is a CXOStampInstance.
//
// Every class is reference counted and lives on the heap; lists hold a reference on each
// element. Fields described as back pointers hold none.
#pragma once

#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/object.h"
#include "colour/values/colorvalue.h"
#include "pdf/document/pagerange.h"
#include "pdf/objects/object.h"

namespace PDF {

class CFont;
class CStamper;
class CStampOperatorVisitor;
class CXOStamp;

// UTF-16 text as the stamper keeps it.
using StampText = std::u16string;
inline const unsigned short* U16(const StampText& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }
inline StampText ToStampText(const unsigned short* sz) {
    return sz != nullptr ? StampText(reinterpret_cast<const char16_t*>(sz)) : StampText();
}
StampText StampTextFromUtf8(const std::string& text);
std::string StampTextToUtf8(const StampText& text);

template <class T> using StampList = std::vector<BSE::CObjectPtr<T>>;

// An RGB colour value (black by default).
DOC::CColorValue StampRGB(double r = 0, double g = 0, double b = 0);

class CStampOperator : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    virtual bool Accept(CStampOperatorVisitor& visitor) = 0;
};

class CSOpTransform : public CStampOperator {
public:
    explicit CSOpTransform(const BSE::CTransformMatrix& matrix) : m_matrix(matrix) {}
    bool Accept(CStampOperatorVisitor& visitor) override;
    BSE::CTransformMatrix m_matrix;
};

class CSOpSave : public CStampOperator {
public:
    bool Accept(CStampOperatorVisitor& visitor) override;
};

class CSOpRestore : public CStampOperator {
public:
    bool Accept(CStampOperatorVisitor& visitor) override;
};

// The values a text element or span sets, inherited by nested elements.
struct CTextAttributes {
    int m_nEncoding = 0; // 0 Unicode, 1 WinAnsi
    StampText m_fontName;
    double m_dFontSize = 0;          // in use
    double m_dRequestedFontSize = 0; // 0: automatic
    int m_nMode = 0;                 // 0 fill, 1 stroke, 2 both, 3 invisible
    double m_dLineWidth = 1.0;
    DOC::CColorValue m_color = StampRGB();
    int m_nDecoration = 0; // bit 0 underline
    bool m_bFormat = false;
    CFont* m_pFont = nullptr;
};

class CSOpTextSpan : public BSE::CObject, public CTextAttributes {
public:
    explicit CSOpTextSpan(const CTextAttributes& attributes) : CTextAttributes(attributes) {}
    bool IsValid() const override { return true; }
    StampText m_rawText;
    StampText m_formattedText;
    BSE::CRect m_box;
};

class CSOpTextLine : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    StampList<CSOpTextSpan> m_spans;
    double m_dWidth = 0;
    double m_dHeight = 0;
};

class CSOpText : public CStampOperator {
public:
    bool Accept(CStampOperatorVisitor& visitor) override;
    double m_x = -1;
    double m_y = -1;
    int m_nHAlign = 0; // 0 left, 1 center, 2 right
    int m_nVAlign = 0; // 0 top, 1 middle, 2 bottom
    StampList<CSOpTextLine> m_lines;
    BSE::CRect m_rect;
    BSE::CTransformMatrix m_matrix;
};

class CSOpImage : public CStampOperator {
public:
    bool Accept(CStampOperatorVisitor& visitor) override;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_pSource;
    BSE::CRect m_rect;
    int m_nCompression = 10; // 1 DCT, 2 Flate, 6 CCITT fax, 10 automatic
    CObjectPtr m_pImage;
};

class CSOpRectangle : public CStampOperator {
public:
    bool Accept(CStampOperatorVisitor& visitor) override;
    bool m_bFill = false;
    bool m_bStroke = false;
    double m_dAlpha = 1.0;
    BSE::CRect m_rect;
    double m_dLineWidth = 1.0;
    DOC::CColorValue m_color = StampRGB();
};

// A link of a stamp text: the spans it covers and its URI.
class CSOpLink : public BSE::CObject {
public:
    explicit CSOpLink(CSOpText* pText) : m_pText(pText) {}
    bool IsValid() const override { return true; }
    CSOpText* m_pText;
    StampList<CSOpTextSpan> m_spans;
    std::string m_uri;
};

// One link area of an instance, in the stamp's coordinates.
class CStampLink : public BSE::CObject {
public:
    explicit CStampLink(const char* szUri) : m_uri(szUri != nullptr ? szUri : "") {}
    bool IsValid() const override { return true; }
    std::string m_uri;
    std::vector<double> m_quadPoints;
    BSE::CRect m_rect;
};

class CXOStampInstance : public BSE::CObject {
public:
    CXOStampInstance(int nPage, CXOStamp* pStamp);
    bool IsValid() const override { return true; }
    bool GetBBox(BSE::CRect& rect) const {
        rect = BSE::CRect(0, 0, m_dWidth, m_dHeight);
        return true;
    }
    int m_nPage;
    CXOStamp* m_pStamp;
    double m_dWidth;
    double m_dHeight;
    StampText m_plainText;
    bool m_bTransparency;
    StampList<CStampLink> m_links;
    CObjectPtr m_pForm;
    CObjectPtr m_pExistingForm;
};

class CXOStamp : public BSE::CObject {
public:
    bool IsValid() const override { return true; }
    void SetName(const StampText& name);

    // The matrix that puts a stamp of the given size onto a page box of a page rotation.
    bool ComputePlacement(const BSE::CRect& size, const BSE::CRect& pageBox, int nRotation,
                          BSE::CTransformMatrix& out) const;
    // The instance for a page (0: the one shared by all pages); null on failure (traced).
    BSE::CObjectPtr<CXOStampInstance> CreateInstance(int nPage, CStamper* pStamper);
    BSE::CObjectPtr<CXOStampInstance> FindExistingInstance(PDF::CObject* pPage);
    BSE::CObjectPtr<CXOStampInstance> FindInstanceInResources(PDF::CObject* pResources, int nDepth);

    CPageRangeSet m_pages;
    double m_relX = 0, m_relY = 0;
    double m_dWidth = 0, m_dHeight = 0;
    bool m_bCenter = false, m_bMiddle = false, m_bTransverse = false;
    int m_nScale = 0; // 0 none, 1 relative to A4, 2 shrink relative to A4
    bool m_bAutoOrientation = false;
    int m_nRotate = 0;
    double m_dAlpha = 1.0;
    int m_nType = 0; // 0 annotation, 1 foreground, 2 background
    StampText m_name;
    std::string m_nameUtf8;
    int m_nAnnotationFlags = 196;
    StampText m_layer;
    bool m_bModifiesExisting = false;
    bool m_bPageSpecific = false;
    StampList<CStampOperator> m_operators;
    StampList<CSOpLink> m_links;
    CObjectPtr m_pEntry;
    CObjectPtr m_pExistingEntry;
    CObjectPtr m_pOptionalContent;
    bool m_bNewLayer = false;
    StampList<CXOStampInstance> m_instances;
};

class CStampOperatorVisitor {
public:
    virtual ~CStampOperatorVisitor() = default;
    virtual bool VisitTransform(CSOpTransform&) { return true; }
    virtual bool VisitText(CSOpText& text);
    virtual bool VisitTextLine(CSOpTextLine& line);
    virtual bool VisitTextSpan(CSOpTextSpan&) { return true; }
    virtual bool VisitImage(CSOpImage&) { return true; }
    virtual bool VisitRectangle(CSOpRectangle&) { return true; }
    virtual bool VisitSave(CSOpSave&) { return true; }
    virtual bool VisitRestore(CSOpRestore&) { return true; }
};

// Accepts each operator in order; false at the first visit that answers false.
bool VisitStampOperators(CStampOperatorVisitor& visitor, const StampList<CStampOperator>& operators);

} // namespace PDF
