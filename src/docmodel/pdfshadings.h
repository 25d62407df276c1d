// The shadings and shading patterns of the PDF-backed document model: typed views over PDF
// shading dictionaries (types 1 to 3) and streams (types 4 to 7) and over PatternType 2
// patterns. A shading holds its colour space and, where its kind has one, its function as
// model objects; every other entry is read from the PDF object when asked.
#pragma once

#include "colour/pdfcolorspace.h"
#include "docmodel/interfaces/interfaces.h"
#include "docmodel/pdffunctions.h"
#include "pdf/objects/object.h"

namespace PDFDOC {

// Base of the shading kinds, answering the entries they share. The setters use the PDF object
// without testing it, so they may be called only while IsValid is true. The virtual base lets a
// kind's own interface share a single IShading with this class when it derives from it virtually
// too.
class CShading : public BSE::CObject, public virtual DOC::IShading {
public:
    CShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace) : m_pObject(pObject), m_pColorSpace(pColorSpace) {}
    bool IsValid() const override { return !m_pObject.IsNull(); }

    BSE::CObjectPtr<DOC::IColorSpace> GetColorSpace() override { return m_pColorSpace; }
    bool GetBackground(DOC::CColorValue& background) override;
    bool GetBBox(BSE::CRect& box) override;
    bool GetAntiAlias() override;
    void SetBackground(const DOC::CColorValue& background) override;
    void SetBBox(const BSE::CRect& box) override;
    void SetAntiAlias(bool bAntiAlias) override;
    // A shading without an object has nothing to write and counts as success.
    bool Flush() override { return m_pObject.IsNull() || m_pObject->Flush(true); }

    PDF::CObject* GetPdfObject() const { return m_pObject.Get(); }
    int GetType();
    // Null for a null pointer and for a shading that is not of this class. The cast has to be
    // dynamic, since a static cast cannot go down from a virtual base.
    static CShading* From(DOC::IShading* p) { return dynamic_cast<CShading*>(p); }

protected:
    // Protected, so that outside code can neither delete a shading directly nor make one as a
    // local object.
    ~CShading() override = default;
    // Without a colour space the count is 0, so GetBackground gives a colour of no components.
    int ComponentCount() { return m_pColorSpace ? m_pColorSpace->GetComponentCount() : 0; }
    int IntegerEntry(const char* szKey);

    PDF::CObjectPtr m_pObject;
    BSE::CObjectPtr<DOC::IColorSpace> m_pColorSpace;
};

// A type 1 shading, whose colour is a function of two coordinates. Its Matrix maps the Domain
// rectangle into the shading's target space.
class CFunctionBasedShading : public CShading, public DOC::IFunctionBasedShading {
public:
    CFunctionBasedShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace, CFunction* pFunction)
        : CShading(pObject, pColorSpace), m_pFunction(pFunction) {}
    void GetDomain(BSE::CRect& domain) override;
    BSE::CTransformMatrix GetMatrix() override;
    DOC::IFunction* GetFunction() override { return m_pFunction.Get(); }

protected:
    // The function is let go here, before the base class releases the colour space and the PDF
    // object.
    ~CFunctionBasedShading() override { m_pFunction = nullptr; }

private:
    BSE::CObjectPtr<CFunction> m_pFunction;
};

// Serves both axial (type 2) and radial (type 3) shadings. GetShadingType reports the dictionary's
// type, while GetCoords and GetRadii go by the length of Coords alone.
class CGradientShading : public CShading, public DOC::IGradientShading {
public:
    CGradientShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace, CFunction* pFunction)
        : CShading(pObject, pColorSpace), m_pFunction(pFunction) {}
    int GetShadingType() override { return GetType(); }
    DOC::IFunction* GetFunction() override { return m_pFunction.Get(); }
    void GetCoords(double p0[2], double p1[2]) override;
    void GetDomain(double& t0, double& t1) override;
    void GetExtend(bool& bStart, bool& bEnd) override;
    void GetRadii(double& r0, double& r1) override;

protected:
    ~CGradientShading() override { m_pFunction = nullptr; }

private:
    BSE::CObjectPtr<CFunction> m_pFunction;
};

// A mesh keeps what its kind needs: the Function of a parametric mesh and VerticesPerRow of
// a lattice.
class CMeshShading : public CShading, public DOC::IMeshShading {
public:
    CMeshShading(PDF::CObject* pObject, DOC::IColorSpace* pColorSpace, CFunction* pFunction)
        : CShading(pObject, pColorSpace), m_pFunction(pFunction) {}
    int GetShadingType() override { return GetType(); }
    int GetBitsPerCoordinate() override { return IntegerEntry("BitsPerCoordinate"); }
    int GetBitsPerComponent() override { return IntegerEntry("BitsPerComponent"); }
    // Lattice meshes (type 5) have no edge flags, so 0 is the normal answer for them.
    int GetBitsPerFlag() override { return IntegerEntry("BitsPerFlag"); }
    bool GetDecode(double xyMin[2], double xyMax[2], DOC::CColorValue& cMin, DOC::CColorValue& cMax) override;
    BSE::IBasicStream<unsigned char>* GetStream() override;
    void SetDecode(const double xyMin[2], const double xyMax[2], const DOC::CColorValue& cMin,
                   const DOC::CColorValue& cMax) override;
    DOC::IFunction* GetFunction() override { return m_pFunction.Get(); }
    // Other mesh types answer 0 even if their dictionary happens to hold the entry.
    int GetVerticesPerRow() override { return GetType() == 5 ? IntegerEntry("VerticesPerRow") : 0; }

protected:
    ~CMeshShading() override { m_pFunction = nullptr; }

private:
    // Its presence also makes GetDecode read one parameter range instead of a range for each
    // colour component.
    BSE::CObjectPtr<CFunction> m_pFunction;
};

// Pairs the pattern's dictionary with the model object of its shading. Flush is called on the
// pattern's object only; the shading has a Flush of its own.
class CShadingPattern : public BSE::CObject, public DOC::IShadingPattern {
public:
    CShadingPattern(PDF::CObject* pObject, CShading* pShading) : m_pObject(pObject), m_pShading(pShading) {}
    bool IsValid() const override { return !m_pObject.IsNull(); }
    // This is the pattern's own Matrix, separate from the one a type 1 shading may carry in its
    // dictionary.
    BSE::CTransformMatrix GetMatrix() override;
    BSE::CObjectPtr<DOC::IShading> GetShading() override { return BSE::CObjectPtr<DOC::IShading>(m_pShading.Get()); }
    bool Flush() override { return m_pObject.IsNull() || m_pObject->Flush(true); }
    PDF::CObject* GetPdfObject() const { return m_pObject.Get(); }

protected:
    ~CShadingPattern() override = default;

private:
    PDF::CObjectPtr m_pObject;
    BSE::CObjectPtr<CShading> m_pShading;
};

} // namespace PDFDOC
