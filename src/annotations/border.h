// The border of an annotation (the Border array or the BS dictionary) and a widget's
// appearance characteristics (MK).
#pragma once

#include "colour/values/colorvalue.h"
#include "pdf/document/semantic.h"
#include "pdf/objects/object.h"
#include "pdf/objects/string.h"

namespace PDF {

class CAnnotationModel;

class CBaseAnnotBorder : public BSE::CObject {
public:
    static constexpr int kMaxDashes = 16;

    explicit CBaseAnnotBorder(CAnnotationModel* pOwner) : m_pOwner(pOwner) {}
    bool IsValid() const override { return true; }

    virtual bool Load(PDF::CObject* pObject) = 0;
    virtual CObjectPtr CreateObject() = 0;
    virtual bool IsDashed() const { return m_nDashCount > 0; }
    virtual bool IsDefault() const { return m_dWidth == 1.0 && m_nDashCount == 0; }
    // Copies at most kMaxDashes values.
    virtual void SetDashArray(const double* pValues, int nCount);

    void SetWidth(double dWidth);
    bool HasBorderStyle() const { return !IsDefault(); }
    void MarkOwnerModified();

    double m_dWidth = 0;
    double m_aDashes[kMaxDashes] = {};
    int m_nDashCount = 0;

protected:
    ~CBaseAnnotBorder() override = default;
    CAnnotationModel* m_pOwner;
};

// The Border array.
class CAnnotBorder : public CBaseAnnotBorder {
public:
    explicit CAnnotBorder(CAnnotationModel* pOwner) : CBaseAnnotBorder(pOwner) {}
    CAnnotBorder(CAnnotationModel* pOwner, PDF::CObject* pArray);
    bool Load(PDF::CObject* pObject) override;
    CObjectPtr CreateObject() override;
};

// The BS dictionary; style 0 S, 1 D, 2 B, 3 I, 4 U.
class CAnnotBorderStyle : public CBaseAnnotBorder {
public:
    explicit CAnnotBorderStyle(CAnnotationModel* pOwner) : CBaseAnnotBorder(pOwner) {}
    CAnnotBorderStyle(CAnnotationModel* pOwner, PDF::CObject* pDictionary);
    bool Load(PDF::CObject* pObject) override;
    CObjectPtr CreateObject() override;
    bool IsDashed() const override { return m_nStyle == 1 && m_nDashCount > 0; }
    bool IsDefault() const override { return CBaseAnnotBorder::IsDefault() && m_nStyle == 0; }
    void SetDashArray(const double* pValues, int nCount) override;
    void SetStyle(int nStyle);

    int m_nStyle = 0;
};

// A widget's appearance characteristics.
class CAppearanceCharacts : public CSemanticObject {
public:
    bool Load(PDF::CObject* pObject, CDocument* pDocument) override;
    // Writes the set entries into the dictionary when modified; without a dictionary a new
    // indirect one of the document's file, registered with the document (which the caller
    // unregisters before this object goes); null without a document.
    PDF::CObject* Store(CDocument* pDocument);

    int GetRotation() const { return m_nRotation; }
    const CString& GetCaption() const { return m_caption; }
    CObjectPtr GetIcon() const { return m_pIcon; }
    int GetTextPosition() const { return m_nTextPosition; }
    const DOC::CColorValue* GetBackgroundColor() const { return m_background.IsSet() ? &m_background : nullptr; }
    const DOC::CColorValue* GetBorderColor() const { return m_border.IsSet() ? &m_border : nullptr; }
    void SetBackgroundColor(const DOC::CColorValue& color);
    void SetBorderColor(const DOC::CColorValue& color);

    int m_nRotation = 0;
    CString m_caption;
    CObjectPtr m_pIcon;
    int m_nTextPosition = 0;
    DOC::CColorValue m_background;
    DOC::CColorValue m_border;

protected:
    // Clears the dictionary's user data when it still names this object.
    ~CAppearanceCharacts() override;
};

} // namespace PDF
