// A resource dictionary (of a page, a form XObject, a pattern or an appearance) for the code
// that parses and generates content: lookups by category and name with cached fonts and
// colour spaces, additions under names unique in the document, and shared ExtGState
// dictionaries for overprint and transparency settings.
#pragma once

#include <set>
#include <string>

#include "base/map.h"
#include "pdf/objects/object.h"

namespace PDF {

class CColorSpace;
class CDocument;
class CFont;

class CResources : public CObjectPtr {
public:
    explicit CResources(const CObjectPtr& pResources = CObjectPtr()) : CObjectPtr(pResources) {}
    virtual ~CResources();
    CResources(const CResources&) = delete;
    CResources& operator=(const CResources&) = delete;

    // Points at another dictionary; every cache is emptied first.
    void SetObject(const CObjectPtr& pResources);

    // The resources a name missing here is looked up in next: those of the content that
    // paints this form (old files leave a form's resources, or some of them, to the page's).
    // Null for none; the parent must outlive this object.
    void SetParent(const CResources* pParent) { m_pParent = pParent; }
    const CResources* GetParent() const { return m_pParent; }
    // The resources of a form painted by content with the outer resources: the outer ones
    // become the parent, or, when the form has none of its own and uses the outer dictionary
    // itself, their parent.
    void InheritFrom(const CResources& outer) {
        m_pParent = outer.Get() != Get() ? &outer : outer.m_pParent;
    }

    // dictionary[category][name] (a null name looks up the empty name), else the parent's, or
    // null.
    CObjectPtr GetResource(const char* szCategory, const char* szName) const;
    // The font of a Font entry, cached by name (null while fonts are not available).
    CFont* GetFont(CDocument* pDocument, const char* szName);
    // The colour space of a ColorSpace entry, cached by name; device names and their
    // abbreviations (and Pattern) give the document's standard colour spaces.
    CColorSpace* GetColorSpace(CDocument* pDocument, const char* szName);
    CObjectPtr GetPattern(CDocument*, const char* szName) const { return GetResource("Pattern", szName); }
    CObjectPtr GetShading(CDocument*, const char* szName) const { return GetResource("Shading", szName); }
    // Traces when missing.
    CObjectPtr GetXObject(CDocument* pDocument, const char* szName) const;
    CObjectPtr GetExtGState(CDocument*, const char* szName) const { return GetResource("ExtGState", szName); }
    CObjectPtr GetProperties(CDocument*, const char* szName) const {
        return GetResource("Properties", szName);
    }

    // The name under which the object stands in the category (the name already used for this
    // very object, else a new one from the format and the document's counter); null without
    // a dictionary. The text is a copy that this object keeps for its lifetime (the keys of a
    // dictionary move when entries are added).
    const char* AddResource(CDocument* pDocument, const char* szCategory, const char* szFormat,
                            CObject* pObject);
    const char* AddFont(CDocument* p, CObject* pObject) { return AddResource(p, "Font", "F%d", pObject); }
    const char* AddColorSpace(CDocument* p, CObject* pObject) {
        return AddResource(p, "ColorSpace", "CS%d", pObject);
    }
    const char* AddPattern(CDocument* p, CObject* pObject) {
        return AddResource(p, "Pattern", "P%d", pObject);
    }
    const char* AddShading(CDocument* p, CObject* pObject) {
        return AddResource(p, "Shading", "Sh%d", pObject);
    }
    const char* AddXObject(CDocument* p, CObject* pObject) {
        return AddResource(p, "XObject", "X%d", pObject);
    }
    const char* AddExtGState(CDocument* p, CObject* pObject) {
        return AddResource(p, "ExtGState", "GS%d", pObject);
    }
    const char* AddProperties(CDocument* p, CObject* pObject) {
        return AddResource(p, "Properties", "P%d", pObject);
    }
    // Stores the object under the name unless the name is taken.
    void SetResource(const char* szCategory, const char* szName, CObject* pObject);

    // The name (kept like those of AddResource) of an ExtGState with these overprint settings
    // (OPM -1: none), one per setting.
    const char* GetOverprintExtGState(CDocument* pDocument, bool bop, bool bOP, int nOPM);
    // The name of an ExtGState with these transparency settings (-1: no ca or CA; null: no BM
    // or no soft mask), one per setting unless the soft mask is a direct dictionary.
    const char* GetTransparencyExtGState(CDocument* pDocument, const char* szBM, bool bAIS, CObject* pSMask,
                                         double dca, double dCA);

private:
    void ClearCaches();
    const char* Keep(const char* szName);

    BSE::CBasicMap m_colorSpaces;       // name with terminator -> CColorSpace*
    BSE::CBasicMap m_fonts;             // name with terminator -> CFont*
    BSE::CStringMap<char> m_extGStates; // settings -> resource name
    std::set<std::string> m_names;      // the names handed out
    const CResources* m_pParent = nullptr;
};

} // namespace PDF
