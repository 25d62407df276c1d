// Context descriptions: words that say where a finding lies ("content of page", "font
// 'Helvetica'", "appearance of widget of text field"). A description is made on its owner's
// current-description slot, lives on the stack of the code that made it and puts the slot back
// when it ends, so that descriptions form a chain from the innermost object outwards.
#pragma once

#include "base/object.h"
#include "base/string.h"
#include "pdf/objects/object.h"

namespace PDF {

class CColorSpace;
class CDocument;

typedef BSE::CBasicString<unsigned short> CDescText;

class CContextDescription {
public:
    explicit CContextDescription(CContextDescription** ppSlot);
    virtual ~CContextDescription();
    CContextDescription(const CContextDescription&) = delete;
    CContextDescription& operator=(const CContextDescription&) = delete;

    // Writes this description's text into text (replacing it); false when it cannot be built.
    virtual bool Describe(CDescText& text) = 0;
    // The text, built once on first use.
    const CDescText& GetText();
    CContextDescription* GetParent() const { return m_pParent; }

    // Kind tests used by the texts of the descendants.
    virtual bool IsPage() const { return false; }
    virtual bool IsForm() const { return false; }
    virtual bool IsAnnotation() const { return false; }
    virtual bool IsSoftMask() const { return false; }
    virtual bool IsFont() const { return false; }
    virtual bool IsAction() const { return false; }

protected:
    // The text of the nearest ancestor for which the test holds; null when none.
    template <class F> CContextDescription* FindAncestor(F&& test) const {
        for (CContextDescription* p = m_pParent; p != nullptr; p = p->m_pParent)
            if (test(p))
                return p;
        return nullptr;
    }

private:
    CContextDescription* m_pParent;
    CContextDescription** m_ppSlot;
    CContextDescription* m_pSaved;
    bool m_bDescribed = false;
    CDescText m_text;
};

// A fixed text (8-bit, in the locale's encoding; the caller passes a literal).
class CStaticContextDescription : public CContextDescription {
public:
    CStaticContextDescription(CContextDescription** ppSlot, const char* szText)
        : CContextDescription(ppSlot), m_szText(szText) {}
    bool Describe(CDescText& text) override;

private:
    const char* m_szText;
};

class CPageContextDescription : public CContextDescription {
public:
    CPageContextDescription(CContextDescription** ppSlot, int nPage)
        : CContextDescription(ppSlot), m_nPage(nPage) {}
    bool Describe(CDescText& text) override;
    bool IsPage() const override { return true; }
    int GetPageNo() const { return m_nPage; }

private:
    int m_nPage;
};

class CContentContextDescription : public CContextDescription {
public:
    using CContextDescription::CContextDescription;
    bool Describe(CDescText& text) override;
};

class CExtGStateContextDescription : public CContextDescription {
public:
    using CContextDescription::CContextDescription;
    bool Describe(CDescText& text) override;
};

// A font; the name is the font dictionary's BaseFont (none: "font" alone).
class CFontContextDescription : public CContextDescription {
public:
    CFontContextDescription(CContextDescription** ppSlot, CObject* pFontDict);
    bool Describe(CDescText& text) override;
    bool IsFont() const override { return true; }

private:
    BSE::CBasicString<char> m_name;
};

class CFontDescriptorContextDescription : public CContextDescription {
public:
    using CContextDescription::CContextDescription;
    bool Describe(CDescText& text) override;
};

class CFontFileContextDescription : public CContextDescription {
public:
    using CContextDescription::CContextDescription;
    bool Describe(CDescText& text) override;
};

class CFormContextDescription : public CContextDescription {
public:
    using CContextDescription::CContextDescription;
    bool Describe(CDescText& text) override;
    bool IsForm() const override { return true; }
};

class CCharProcContextDescription : public CFormContextDescription {
public:
    using CFormContextDescription::CFormContextDescription;
    bool Describe(CDescText& text) override;
};

class CTilingPatternContextDescription : public CFormContextDescription {
public:
    using CFormContextDescription::CFormContextDescription;
    bool Describe(CDescText& text) override;
};

class CSMaskContextDescription : public CContextDescription {
public:
    using CContextDescription::CContextDescription;
    bool Describe(CDescText& text) override;
    bool IsSoftMask() const override { return true; }
};

// Image kinds: 0 image, 1 image mask, 2 soft-mask image, 3 thumbnail.
class CImageContextDescription : public CContextDescription {
public:
    CImageContextDescription(CContextDescription** ppSlot, CObject* pImage, int nKind);
    bool Describe(CDescText& text) override;

private:
    bool m_bInline;
    int m_nKind;
};

class CAnnotContextDescription : public CContextDescription {
public:
    CAnnotContextDescription(CContextDescription** ppSlot, CObject* pAnnot);
    bool Describe(CDescText& text) override;
    bool IsAnnotation() const override { return true; }

private:
    BSE::CBasicString<char> m_subtype;
    BSE::CBasicString<char> m_fieldType;
    int m_nFieldFlags = 0;
};

class CFormFieldContextDescription : public CContextDescription {
public:
    using CContextDescription::CContextDescription;
    bool Describe(CDescText& text) override;
};

class CActionContextDescription : public CContextDescription {
public:
    using CContextDescription::CContextDescription;
    bool Describe(CDescText& text) override;
    bool IsAction() const override { return true; }
};

// A colour space, named by its kind ("device RGB color space", "separation colorant 'Gold'").
// Made from the defining PDF object (the space is created on first description, through the
// document) or from a colour space already made (borrowed).
class CColorSpaceContextDescription : public CContextDescription {
public:
    CColorSpaceContextDescription(CContextDescription** ppSlot, CDocument* pDocument, CObject* pObject);
    CColorSpaceContextDescription(CContextDescription** ppSlot, CColorSpace* pColorSpace);
    ~CColorSpaceContextDescription() override;
    // False, with an empty text, without a colour space or when none can be made.
    bool Describe(CDescText& text) override;

private:
    CColorSpace* m_pColorSpace;
    CDocument* m_pDocument;
    CObjectPtr m_pObject;
    // The reference taken on the space made from the object.
    BSE::CObjectPtr<CColorSpace> m_pCreated;
};

class CMetadataContextDescription : public CContextDescription {
public:
    using CContextDescription::CContextDescription;
    bool Describe(CDescText& text) override;
};

class CDocumentMetadataContextDescription : public CMetadataContextDescription {
public:
    using CMetadataContextDescription::CMetadataContextDescription;
    bool Describe(CDescText& text) override;
};

} // namespace PDF
