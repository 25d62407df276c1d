// The OCR result model: the tree of one recognised page image (regions, text blocks,
// paragraphs, words, runs of text with their font attributes, pictures, barcodes, tables and
// lists), with boxes in pixels of the recognised image (origin top left, y downwards).
//
// Engine plug-ins build these trees with the same classes, so the class layouts, base orders
// and the order of the virtual operations are part of the engines' binary interface: change
// nothing here without changing the plug-ins. All processing is done by visitors
// (ocrvisitor.h); the model only builds, owns, iterates and dispatches.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/string.h"

#define TIFF_OCR_API __attribute__((visibility("default")))

namespace TIFF {

class IOcrVisitor;

// The one element sub-object of every element (all interfaces derive from it virtually).
class TIFF_OCR_API IOcrElement {
public:
    virtual ~IOcrElement();
    // Calls the visitor operation of the element's own class with the element.
    virtual void Accept(IOcrVisitor& visitor) = 0;
};

// Where an element may stand.
class TIFF_OCR_API IOcrPageElement : public virtual IOcrElement {};
class TIFF_OCR_API IOcrPageSectionElement : public virtual IOcrPageElement {};
class TIFF_OCR_API IOcrContentElement : public IOcrPageSectionElement {};
class TIFF_OCR_API IOcrTableElement : public virtual IOcrElement {};
class TIFF_OCR_API IOcrTextElement : public virtual IOcrElement {};
class TIFF_OCR_API IOcrParagraphElement : public IOcrTextElement {};

// The bounding box of an element; normalised when left <= right and top <= bottom.
class TIFF_OCR_API COcrBlock {
public:
    int32_t m_iLeft = 0;
    int32_t m_iTop = 0;
    int32_t m_iRight = 0;
    int32_t m_iBottom = 0;

    void SetBox(int32_t iLeft, int32_t iTop, int32_t iRight, int32_t iBottom) {
        m_iLeft = iLeft;
        m_iTop = iTop;
        m_iRight = iRight;
        m_iBottom = iBottom;
    }
};

// The owning, ordered child list of an element. Children are deleted through their virtual
// destructor when the container is cleared or destroyed. The iteration cursor lives in the
// container, so two iterations of one container cannot be interleaved.
template <class T> class COcrContainer : public virtual IOcrElement {
public:
    COcrContainer() = default;
    COcrContainer(const COcrContainer&) = delete;
    COcrContainer& operator=(const COcrContainer&) = delete;
    ~COcrContainer() override { RemoveAll(); }

    // Appends a child and takes ownership (a null child is ignored).
    void Add(T* pChild) {
        if (pChild != nullptr)
            m_children.Add(pChild);
    }
    int GetCount() const { return m_children.GetCount(); }
    // The child at an index, null out of range.
    T* GetAt(int i) const { return m_children.GetAt(i); }
    // Child 0 (cursor then 1), or null.
    T* GetFirst() {
        m_iCursor = 0;
        return GetNext();
    }
    // The child at the cursor (the cursor advances), or null at the end.
    T* GetNext() {
        if (m_iCursor < 0 || m_iCursor >= m_children.GetCount())
            return nullptr;
        return m_children.GetAt(m_iCursor++);
    }
    void ResetCursor() { m_iCursor = 0; }
    // Deletes every child in order and releases the storage.
    void RemoveAll() {
        BSE::CBasicArray<T*> children(static_cast<BSE::CBasicArray<T*>&&>(m_children));
        m_children = BSE::CBasicArray<T*>();
        m_iCursor = 0;
        for (T* p : children)
            delete p;
    }

    BSE::CBasicArray<T*> m_children;
    int32_t m_iCursor = 0;
};

class COcrCaption;
class COcrTableCell;
class COcrIncut;
class COcrListItem;
class COcrTextFragment;

class TIFF_OCR_API COCRResult : public COcrContainer<IOcrPageElement>, public virtual IOcrElement {
public:
    COCRResult();
    ~COCRResult() override;
    void Accept(IOcrVisitor& visitor) override;
    // Deletes the page elements; blank-page flag false; the three texts empty.
    void Clear();
    bool IsBlankPage() const { return m_bBlankPage; }

    bool m_bBlankPage = false;
    BSE::CBasicString<unsigned short> m_sPluginName;
    BSE::CBasicString<unsigned short> m_sPluginVersion;
    BSE::CBasicString<unsigned short> m_sEngineVersion;
};

class TIFF_OCR_API COcrHeader : public COcrContainer<IOcrContentElement>, public IOcrPageElement {
public:
    ~COcrHeader() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrFooter : public COcrContainer<IOcrContentElement>, public IOcrPageElement {
public:
    ~COcrFooter() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrPageSection : public COcrContainer<IOcrPageSectionElement>, public IOcrPageElement {
public:
    ~COcrPageSection() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrArtifact : public COcrContainer<IOcrContentElement>, public IOcrPageElement {
public:
    ~COcrArtifact() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrIncut : public COcrContainer<IOcrContentElement>, public IOcrPageSectionElement {
public:
    ~COcrIncut() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrIncutGroup : public COcrContainer<COcrIncut>, public IOcrPageSectionElement {
public:
    ~COcrIncutGroup() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrFootnote : public COcrContainer<IOcrContentElement>, public IOcrPageSectionElement {
public:
    ~COcrFootnote() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrCaption : public COcrContainer<IOcrContentElement>, public IOcrTableElement {
public:
    ~COcrCaption() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrPicture : public COcrBlock, public COcrContainer<COcrCaption>, public IOcrContentElement {
public:
    ~COcrPicture() override;
    void Accept(IOcrVisitor& visitor) override;
    bool IsVector() const { return m_bVector != 0; }

    // 0 raster, non-zero vector graphics.
    int32_t m_bVector = 0;
};

class TIFF_OCR_API COcrBarcode : public COcrBlock, public IOcrContentElement {
public:
    COcrBarcode() = default;
    COcrBarcode(const COcrBarcode&) = delete;
    COcrBarcode& operator=(const COcrBarcode&) = delete;
    ~COcrBarcode() override;
    void Accept(IOcrVisitor& visitor) override;
    // Replaces the data text by a copy of nLength units (-1: up to the terminator); null
    // gives none.
    void SetData(const unsigned short* szData, int64_t nLength = -1);

    // Set: the data is written as hexadecimal digits.
    bool m_bHex = false;
    // Owned, may be null.
    unsigned short* m_pData = nullptr;
    // The symbology code (GetBarcodeTypeName); 0 none recognised.
    int32_t m_iType = 0;
};

class TIFF_OCR_API COcrTable : public COcrContainer<IOcrTableElement>, public IOcrContentElement {
public:
    ~COcrTable() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrTableCell : public COcrContainer<IOcrContentElement>, public virtual IOcrElement {
public:
    ~COcrTableCell() override;
    void Accept(IOcrVisitor& visitor) override;
    bool IsHeading() const { return m_bHeading; }

    bool m_bHeading = false;
    int32_t m_iRowSpan = 1;
    int32_t m_iColSpan = 1;
};

class TIFF_OCR_API COcrTableRow : public COcrContainer<COcrTableCell>, public IOcrTableElement {
public:
    ~COcrTableRow() override;
    void Accept(IOcrVisitor& visitor) override;
};

// A text block.
class TIFF_OCR_API COcrText : public COcrContainer<IOcrTextElement>, public IOcrContentElement {
public:
    ~COcrText() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrListItem : public COcrContainer<IOcrTextElement>, public virtual IOcrElement {
public:
    ~COcrListItem() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrList : public COcrContainer<COcrListItem>, public IOcrTextElement {
public:
    ~COcrList() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrParagraph : public COcrBlock,
                                   public COcrContainer<IOcrParagraphElement>,
                                   public IOcrTextElement {
public:
    ~COcrParagraph() override;
    void Accept(IOcrVisitor& visitor) override;
};

class TIFF_OCR_API COcrHeading : public COcrParagraph {
public:
    ~COcrHeading() override;
    void Accept(IOcrVisitor& visitor) override;
};

// Font styles of a text run.
enum EOcrFontStyle : uint32_t {
    eOcrStyleBarcode = 0x01,
    eOcrStyleBold = 0x02,
    eOcrStyleItalic = 0x04,
    eOcrStyleUnderline = 0x08,
    eOcrStyleStrikeout = 0x10,
};
// Per-code-unit flags of a text run.
enum EOcrCharFlag : uint32_t {
    eOcrCharSuspicious = 0x1,
    eOcrCharSubscript = 0x2,
    eOcrCharSuperscript = 0x4,
};

// One run of recognised text in one font. The box is in image pixels whatever the rotation;
// the baseline is the y of the reading frame (the image turned so that the text runs left to
// right); character edges are offsets along the reading direction from the box edge where
// reading starts.
class TIFF_OCR_API COcrTextFragment : public COcrBlock, public IOcrParagraphElement {
public:
    static constexpr int kFontNameUnits = 40;
    static constexpr int kLocaleUnits = 10;

    COcrTextFragment();
    // Copies box, font, baseline, rotation, locale and text; each per-code-unit array that
    // the source has.
    COcrTextFragment(const COcrTextFragment& other);
    COcrTextFragment& operator=(const COcrTextFragment&) = delete;
    ~COcrTextFragment() override;
    void Accept(IOcrVisitor& visitor) override;

    // Replaces the text by nLength units (-1: up to the terminator) and drops the
    // per-code-unit arrays (their length follows the text).
    void SetText(const unsigned short* szText, int64_t nLength = -1);
    // Copies a name or locale, cut at a whole character to fit the inline array.
    void SetFontName(const unsigned short* szName);
    void SetLocale(const unsigned short* szLocale);
    // The per-code-unit arrays (m_nLength entries, zeroed), made when missing.
    int32_t* GetCharLeft();
    int32_t* GetCharRight();
    uint32_t* GetCharFlags();

    double m_dFontSize = 0;
    unsigned short m_szFontName[kFontNameUnits] = {};
    // 0 serif, 1 sans, 2 mono.
    int32_t m_iFontFamily = 0;
    // EOcrFontStyle bits.
    uint32_t m_nFontStyles = 0;
    int32_t m_iBaseline = 0;
    // 0, 90, 180 or 270.
    int32_t m_iRotation = 0;
    unsigned short m_szLocale[kLocaleUnits] = {};
    int32_t m_nLength = 0;
    unsigned short* m_pText = nullptr;
    int32_t* m_pCharLeft = nullptr;
    int32_t* m_pCharRight = nullptr;
    int32_t* m_pExtra1 = nullptr;
    int32_t* m_pExtra2 = nullptr;
    int16_t* m_pExtra3 = nullptr;
    uint32_t* m_pCharFlags = nullptr;

private:
    void FreeArrays();
};

class TIFF_OCR_API COcrWord : public COcrBlock, public COcrContainer<COcrTextFragment>, public IOcrParagraphElement {
public:
    ~COcrWord() override;
    void Accept(IOcrVisitor& visitor) override;
};

// The barcode symbology of a name (case-sensitive; 0 for null, empty or unlisted names), and
// the name of a code (null outside the table).
TIFF_OCR_API int GetBarcodeType(const unsigned short* szName);
TIFF_OCR_API int GetBarcodeType(const char* szName);
TIFF_OCR_API const char* GetBarcodeTypeName(int iType);

// Copies at most nUnits - 1 code units of a text into an inline array, cut so that no
// surrogate pair is split, and zero-fills the rest.
TIFF_OCR_API void CopyTextCut(unsigned short* pTarget, int nUnits, const unsigned short* szText);

} // namespace TIFF
