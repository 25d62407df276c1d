// The rendering engine's colour generators: reference-counted handles on one span generator
// each, made by a colour-generator factory bound to a target raster surface. The CPU factory
// builds the raster layer's generators itself; the generators of soft-mask sources, rendered
// forms and groups, glyphs and shadings belong to the page renderer, which installs their
// constructors (SetColGenConstructors); until then those operations answer null (traced "not
// available"). The OpenGL factory is an empty stub that answers null for everything.
#pragma once

#include "base/geometry.h"
#include "base/object.h"
#include "colour/values/colorvalue.h"
#include "render/engine/spangen.h"

namespace DOC {
// A declaration is enough, since the header handles colour spaces by pointer.
class IColorSpace;
}
namespace PDF {
// Incomplete in this header, so code that deletes a function has to sit where the full definition
// is included.
class CFunction;
}

namespace EREI {

class CShadingStream; // the mesh shading data reader of the page renderer

// Common base of the handles that pass between the factory and its users. The destructor is
// protected here and in the derived classes, so objects cannot live on the stack or be deleted
// from outside; they go when their last reference is released.
class CColGen : public BSE::CObject {
public:
    // A property of the underlying span generator, passed up so that callers can ask for it
    // without knowing which kind of colour generator they hold.
    virtual bool GetSpanFlag() = 0;
    bool IsValid() const override { return true; }

protected:
    ~CColGen() override = default;
};

// Ties a colour generator to one span generator for its whole life: the pointer is set in the
// constructor and no method here changes it. The factory gets back at it through GetSpanGenerator
// when it combines two generators into a masked or shaped one.
class CColGenCpu : public CColGen {
public:
    // The smart pointer takes its own reference to the raw argument. Null is accepted and gives an
    // object whose flag is false, though the CPU factory answers an empty handle before it comes
    // to that.
    explicit CColGenCpu(REN::CSpanGenerator* pSpanGenerator) : m_pSpanGenerator(pSpanGenerator) {}
    // The flag is asked for anew on every call and not cached, so it follows the span generator.
    bool GetSpanFlag() override { return m_pSpanGenerator ? m_pSpanGenerator->GetFlag() : false; }
    // Returned by value as a counted handle, so a caller that keeps it can go on using the span
    // generator after this object is gone.
    BSE::CObjectPtr<REN::CSpanGenerator> GetSpanGenerator() const { return m_pSpanGenerator; }

protected:
    ~CColGenCpu() override = default;
    BSE::CObjectPtr<REN::CSpanGenerator> m_pSpanGenerator;
};

// Stamps out classes that add no data and no behaviour; they differ in type alone, so dynamic_cast
// can tell the kinds apart. The one-argument constructor is the form the factory's Wrap template
// calls, so a hand-written replacement for one of them has to keep it.
#define EREI_COLGEN_CPU(name)                                                                                       \
    class name : public CColGenCpu {                                                                               \
    public:                                                                                                        \
        explicit name(REN::CSpanGenerator* p) : CColGenCpu(p) {}                                                   \
                                                                                                                   \
    protected:                                                                                                     \
        ~name() override = default;                                                                                \
    };
// CImageColGenCpu and CUncoloredImageColGenCpu cover both the plain and the pattern accessor, so
// the type does not reveal which was used. The shading classes, in contrast, have one per shading
// type, even where types share a constructor.
EREI_COLGEN_CPU(CSolidColGenCpu)
EREI_COLGEN_CPU(CImageColGenCpu)
EREI_COLGEN_CPU(CUncoloredImageColGenCpu)
EREI_COLGEN_CPU(CMaskedColGenCpu)
EREI_COLGEN_CPU(CShapedColGenCpu)
EREI_COLGEN_CPU(CLuminosityColGenCpu)
EREI_COLGEN_CPU(CAlphaColGenCpu)
EREI_COLGEN_CPU(CXObjectColGenCpu)
EREI_COLGEN_CPU(CGlyphColGenCpu)
EREI_COLGEN_CPU(CType1ShadingColGenCpu)
EREI_COLGEN_CPU(CType2ShadingColGenCpu)
EREI_COLGEN_CPU(CType3ShadingColGenCpu)
EREI_COLGEN_CPU(CType4ShadingColGenCpu)
EREI_COLGEN_CPU(CType5ShadingColGenCpu)
EREI_COLGEN_CPU(CType6ShadingColGenCpu)
EREI_COLGEN_CPU(CType7ShadingColGenCpu)
#undef EREI_COLGEN_CPU

// The OpenGL colour generator: no span generator.
class CColGenOpenGL : public CColGen {
public:
    // Constant, as there is no span generator to ask. For the same reason such an object cannot be
    // an input of the CPU factory's CreateMasked or CreateShaped; they answer null for it.
    bool GetSpanFlag() override { return false; }

protected:
    ~CColGenOpenGL() override = default;
};

// An empty handle is the factories' one sign of failure, so it has to be tested before use.
typedef BSE::CObjectPtr<CColGen> CColGenPtr;

// The operations a page renderer asks for, independent of the backend. Null is a normal answer to
// any of them and means that this paint cannot be made. IObject is a virtual base because
// implementations mix this interface with BSE::CObject, as CColGenFactory does, and a virtual base
// can be shared in such a mix.
class IColGenFactory : public virtual BSE::IObject {
public:
    // The colour value and the colour space go together: the components are passed on as they are,
    // along with the space, and are not converted by the factory.
    virtual CColGenPtr CreateSolid(const DOC::CColorValue& color, DOC::IColorSpace* pColorSpace) = 0;
    // The accessor and nFlags are handed to the span generator unchanged by the CPU factory, which
    // does not check them.
    virtual CColGenPtr CreateImage(REN::ISurface* pSource, const REN::CImageAccessor& accessor, int nFlags) = 0;
    virtual CColGenPtr CreatePatternImage(REN::ISurface* pSource, const REN::CPatternAccessor& accessor, int nFlags) = 0;
    // The uncoloured variants take the same arguments as the coloured ones; in the CPU factory the
    // span generator gets no target surface.
    virtual CColGenPtr CreateUncoloredImage(REN::ISurface* pSource, const REN::CImageAccessor& accessor, int nFlags) = 0;
    virtual CColGenPtr CreateUncoloredPatternImage(REN::ISurface* pSource, const REN::CPatternAccessor& accessor,
                                                   int nFlags) = 0;
    // Both inputs have to come from a factory of the same backend. The CPU factory reads their
    // span generators and answers null if either is missing, so a null argument is allowed.
    virtual CColGenPtr CreateMasked(CColGen* pColor, CColGen* pMask) = 0;
    // The argument order matters: the colour source comes first and the shape second, and both
    // have the same type, so the compiler will not notice a swap.
    virtual CColGenPtr CreateShaped(CColGen* pColor, CColGen* pShape) = 0;
    // Takes a backdrop colour, which CreateAlpha does not. Unlike for the type 1 shading, no
    // passing of ownership is declared for pTransfer, and the CPU factory itself never frees it.
    virtual CColGenPtr CreateLuminosity(REN::ISurface* pSource, const REN::CImageAccessor& accessor,
                                        PDF::CFunction* pTransfer, const DOC::CColorValue& backdrop) = 0;
    virtual CColGenPtr CreateAlpha(REN::ISurface* pSource, const REN::CImageAccessor& accessor,
                                   PDF::CFunction* pTransfer) = 0;
    // The position is in whole numbers here, while CreateGlyph takes doubles and so can place a
    // bitmap at a fraction, such as 10.25.
    virtual CColGenPtr CreateXObject(REN::ISurface* pSource, int x, int y) = 0;
    virtual CColGenPtr CreateGlyph(REN::ISurface* pBitmap, double x, double y) = 0;
    // Device to domain space, background, Domain (x0 x1 y0 y1), function (ownership passes).
    virtual CColGenPtr CreateType1Shading(DOC::IColorSpace* pColorSpace, const BSE::CTransformMatrix& matrix,
                                          const DOC::CColorValue& background, const double domain[4],
                                          PDF::CFunction* pFunction) = 0;
    // Area, device to shading space, background, x0 y0 x1 y1, Extend, 256-entry colour table.
    virtual CColGenPtr CreateType2Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                          const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                          const double coords[4], bool bExtend0, bool bExtend1,
                                          const DOC::CColorValue* pTable) = 0;
    // As type 2 with x0 y0 r0 x1 y1 r1.
    virtual CColGenPtr CreateType3Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                          const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                          const double coords[6], bool bExtend0, bool bExtend1,
                                          const DOC::CColorValue* pTable) = 0;
    // Shading area, shading space to device, background, shading stream (types 4, 6, 7; 5 with
    // the vertices per row).
    virtual CColGenPtr CreateType4Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                          const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                          CShadingStream* pStream) = 0;
    // The row length is needed because this type's vertices form a grid. With 4 per row, for
    // instance, 12 vertices make 3 rows, and that is 2 by 3 cells.
    virtual CColGenPtr CreateType5Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                          const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                          CShadingStream* pStream, int nVerticesPerRow) = 0;
    virtual CColGenPtr CreateType6Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                          const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                          CShadingStream* pStream) = 0;
    virtual CColGenPtr CreateType7Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                          const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                          CShadingStream* pStream) = 0;

protected:
    // Protected, so a factory is given up by releasing its reference and not by delete through the
    // interface.
    ~IColGenFactory() override = default;
};

// The constructors of the span generators that the page renderer provides. Each gets the
// factory's target first and answers a new generator (the caller takes the first reference) or
// null; a missing entry means the generator is not available.
struct SColGenConstructors {
    // The arguments after pTarget follow those of the factory method in the same order, so a call
    // passes them straight through; a change to one signature has to be made in the other as well.
    REN::CSpanGenerator* (*pfnLuminosity)(REN::ISurface* pTarget, REN::ISurface* pSource,
                                          const REN::CImageAccessor& accessor, PDF::CFunction* pTransfer,
                                          const DOC::CColorValue& backdrop) = nullptr;
    // Checked on its own: a table may offer this entry without pfnLuminosity, and the other
    // operation then answers null.
    REN::CSpanGenerator* (*pfnAlpha)(REN::ISurface* pTarget, REN::ISurface* pSource,
                                     const REN::CImageAccessor& accessor, PDF::CFunction* pTransfer) = nullptr;
    REN::CSpanGenerator* (*pfnXObject)(REN::ISurface* pTarget, REN::ISurface* pSource, int x, int y) = nullptr;
    REN::CSpanGenerator* (*pfnGlyph)(REN::ISurface* pTarget, REN::ISurface* pBitmap, double x, double y) = nullptr;
    // Takes over pFunction along with the call, also when it answers null, as the factory does not
    // free the function after calling.
    REN::CSpanGenerator* (*pfnType1)(REN::ISurface* pTarget, DOC::IColorSpace* pColorSpace,
                                     const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                     const double domain[4], PDF::CFunction* pFunction) = nullptr;
    // nType decides how much of pCoords may be read: four values for 2 (x0 y0 x1 y1), six for 3
    // (x0 y0 r0 x1 y1 r1). Reading six for type 2 would run past the caller's array.
    REN::CSpanGenerator* (*pfnAxial)(REN::ISurface* pTarget, int nType, DOC::IColorSpace* pColorSpace,
                                     const BSE::CRect& area, const BSE::CTransformMatrix& matrix,
                                     const DOC::CColorValue& background, const double* pCoords, bool bExtend0,
                                     bool bExtend1, const DOC::CColorValue* pTable) = nullptr; // types 2 and 3
    // The matrix runs from shading space to device, the opposite direction to pfnType1 and
    // pfnAxial. nVerticesPerRow is 0 for types 4, 6 and 7, so it must not be used as a divisor
    // without looking at nType first.
    REN::CSpanGenerator* (*pfnMesh)(REN::ISurface* pTarget, int nType, DOC::IColorSpace* pColorSpace,
                                    const BSE::CRect& area, const BSE::CTransformMatrix& matrix,
                                    const DOC::CColorValue& background, CShadingStream* pStream,
                                    int nVerticesPerRow) = nullptr; // types 4 to 7
};

// Installs the page renderer's constructors (a copy is kept); null removes them.
void SetColGenConstructors(const SColGenConstructors* pConstructors);
// The reference stays valid for the rest of the program, but its entries change with the next
// SetColGenConstructors. Entries may be null and need a test before the call.
const SColGenConstructors& GetColGenConstructors();

// Joins the interface with the reference counting of BSE::CObject and keeps the target surface,
// which is fixed at construction. Another surface needs another factory.
class CColGenFactory : public IColGenFactory, public BSE::CObject {
public:
    explicit CColGenFactory(REN::ISurface* pDestination) : m_pDestination(pDestination) {}
    bool IsValid() const override { return true; }
    // Adds no reference; the caller gets the same borrowed pointer that the factory holds.
    REN::ISurface* GetDestination() const { return m_pDestination; }

protected:
    ~CColGenFactory() override = default;
    // Since no reference is taken, the surface has to outlive the factory's use: the CPU factory
    // hands this pointer to nearly every span generator it makes.
    REN::ISurface* m_pDestination; // not owned
};

// Makes generators for the raster layer. Solid, image, masked and shaped paints work without any
// set-up; the rest look in the installed constructor table at the moment of the call, so a factory
// made before the installation profits from it too.
class CColGenCpuFactory : public CColGenFactory {
public:
    explicit CColGenCpuFactory(REN::ISurface* pDestination) : CColGenFactory(pDestination) {}

    // Needs no table entry, so it works before SetColGenConstructors has been called.
    CColGenPtr CreateSolid(const DOC::CColorValue& color, DOC::IColorSpace* pColorSpace) override;
    CColGenPtr CreateImage(REN::ISurface* pSource, const REN::CImageAccessor& accessor, int nFlags) override;
    CColGenPtr CreatePatternImage(REN::ISurface* pSource, const REN::CPatternAccessor& accessor, int nFlags) override;
    CColGenPtr CreateUncoloredImage(REN::ISurface* pSource, const REN::CImageAccessor& accessor, int nFlags) override;
    CColGenPtr CreateUncoloredPatternImage(REN::ISurface* pSource, const REN::CPatternAccessor& accessor,
                                           int nFlags) override;
    // The result is a CPU colour generator itself, so it can be an input of a further CreateMasked
    // or CreateShaped.
    CColGenPtr CreateMasked(CColGen* pColor, CColGen* pMask) override;
    CColGenPtr CreateShaped(CColGen* pColor, CColGen* pShape) override;
    CColGenPtr CreateLuminosity(REN::ISurface* pSource, const REN::CImageAccessor& accessor, PDF::CFunction* pTransfer,
                                const DOC::CColorValue& backdrop) override;
    CColGenPtr CreateAlpha(REN::ISurface* pSource, const REN::CImageAccessor& accessor,
                           PDF::CFunction* pTransfer) override;
    CColGenPtr CreateXObject(REN::ISurface* pSource, int x, int y) override;
    CColGenPtr CreateGlyph(REN::ISurface* pBitmap, double x, double y) override;
    // Frees pFunction when the table has no entry for it, so the caller must not touch the
    // function after this call, whatever the answer is.
    CColGenPtr CreateType1Shading(DOC::IColorSpace* pColorSpace, const BSE::CTransformMatrix& matrix,
                                  const DOC::CColorValue& background, const double domain[4],
                                  PDF::CFunction* pFunction) override;
    // Shares its table entry with CreateType3Shading; the two differ in the type number and in the
    // class of the result.
    CColGenPtr CreateType2Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                  const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                  const double coords[4], bool bExtend0, bool bExtend1,
                                  const DOC::CColorValue* pTable) override;
    CColGenPtr CreateType3Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                  const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                  const double coords[6], bool bExtend0, bool bExtend1,
                                  const DOC::CColorValue* pTable) override;
    CColGenPtr CreateType4Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                  const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                  CShadingStream* pStream) override;
    CColGenPtr CreateType5Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                  const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                  CShadingStream* pStream, int nVerticesPerRow) override;
    CColGenPtr CreateType6Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                  const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                  CShadingStream* pStream) override;
    CColGenPtr CreateType7Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                  const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                  CShadingStream* pStream) override;

protected:
    ~CColGenCpuFactory() override = default;

private:
    // Common path of types 4 to 7. It makes one table call for all four and then picks the class
    // of the result by nType; the callers other than type 5 pass 0 for the row length.
    CColGenPtr Mesh(int nType, DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                    const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background, CShadingStream* pStream,
                    int nVerticesPerRow);
};

// Every request answers null.
class CColGenOpenGLFactory : public CColGenFactory {
public:
    explicit CColGenOpenGLFactory(REN::ISurface* pDestination) : CColGenFactory(pDestination) {}

    CColGenPtr CreateSolid(const DOC::CColorValue&, DOC::IColorSpace*) override { return {}; }
    CColGenPtr CreateImage(REN::ISurface*, const REN::CImageAccessor&, int) override { return {}; }
    CColGenPtr CreatePatternImage(REN::ISurface*, const REN::CPatternAccessor&, int) override { return {}; }
    CColGenPtr CreateUncoloredImage(REN::ISurface*, const REN::CImageAccessor&, int) override { return {}; }
    CColGenPtr CreateUncoloredPatternImage(REN::ISurface*, const REN::CPatternAccessor&, int) override { return {}; }
    // Ignores its inputs, so even two valid generators give null here.
    CColGenPtr CreateMasked(CColGen*, CColGen*) override { return {}; }
    CColGenPtr CreateShaped(CColGen*, CColGen*) override { return {}; }
    CColGenPtr CreateLuminosity(REN::ISurface*, const REN::CImageAccessor&, PDF::CFunction*,
                                const DOC::CColorValue&) override {
        return {};
    }
    CColGenPtr CreateAlpha(REN::ISurface*, const REN::CImageAccessor&, PDF::CFunction*) override { return {}; }
    CColGenPtr CreateXObject(REN::ISurface*, int, int) override { return {}; }
    CColGenPtr CreateGlyph(REN::ISurface*, double, double) override { return {}; }
    // The one operation here with a side effect: it takes ownership of the function and has to
    // free it, although nothing is made. Its body is in the source file, where the function class
    // is complete.
    CColGenPtr CreateType1Shading(DOC::IColorSpace*, const BSE::CTransformMatrix&, const DOC::CColorValue&,
                                  const double[4], PDF::CFunction*) override;
    // The colour table is neither read nor freed here, so it stays the caller's concern.
    CColGenPtr CreateType2Shading(DOC::IColorSpace*, const BSE::CRect&, const BSE::CTransformMatrix&,
                                  const DOC::CColorValue&, const double[4], bool, bool,
                                  const DOC::CColorValue*) override {
        return {};
    }
    CColGenPtr CreateType3Shading(DOC::IColorSpace*, const BSE::CRect&, const BSE::CTransformMatrix&,
                                  const DOC::CColorValue&, const double[6], bool, bool,
                                  const DOC::CColorValue*) override {
        return {};
    }
    // Leaves the stream where it is: nothing is read from it and it is not freed, and the same
    // holds for the other mesh types below.
    CColGenPtr CreateType4Shading(DOC::IColorSpace*, const BSE::CRect&, const BSE::CTransformMatrix&,
                                  const DOC::CColorValue&, CShadingStream*) override {
        return {};
    }
    CColGenPtr CreateType5Shading(DOC::IColorSpace*, const BSE::CRect&, const BSE::CTransformMatrix&,
                                  const DOC::CColorValue&, CShadingStream*, int) override {
        return {};
    }
    CColGenPtr CreateType6Shading(DOC::IColorSpace*, const BSE::CRect&, const BSE::CTransformMatrix&,
                                  const DOC::CColorValue&, CShadingStream*) override {
        return {};
    }
    CColGenPtr CreateType7Shading(DOC::IColorSpace*, const BSE::CRect&, const BSE::CTransformMatrix&,
                                  const DOC::CColorValue&, CShadingStream*) override {
        return {};
    }

protected:
    ~CColGenOpenGLFactory() override = default;
};

} // namespace EREI
