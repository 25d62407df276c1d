/*
 * Builds a reference-counted colour generator for a paint request by making a span generator for
 * the factory's target surface and wrapping it in the matching class. Solid colours, images, masks
 * and shapes are built directly from raster layer classes. The other kinds go through a table of
 * function pointers held in one process-wide static, which has to be filled before they are asked
 * for. A missing table entry is traced and gives a null handle; a constructor that answers null
 * also gives one. The mesh shadings share a single path that carries the type number along and
 * picks the wrapper class by it.
 */
#include "render/engine/colgen.h"

#include "base/trace.h"
#include "colour/function.h"

namespace EREI {

namespace {

// The table is a function-local static, so it exists from the first call on, even when that call
// comes from another file's static initialisation. It starts with null entries through the member
// initialisers of the struct. All factories share it, and no lock is taken, so installation
// belongs before any concurrent rendering.
SColGenConstructors& Constructors() {
    static SColGenConstructors table;
    return table;
}

// A missing constructor is reported here and then answered with an empty handle, so the caller
// sees null and not an exception.
void NotAvailable(const char* what) { BSE_TRACE("D", "Renderer", "%s: not available", what); }

// Wraps a new span generator (null: none) in a new colour generator of the class.
template <class T> CColGenPtr Wrap(REN::CSpanGenerator* pSpan) {
    // Passing null straight through lets callers hand over a constructor's result unchecked; a
    // wrapper around nothing would look like a usable colour generator.
    if (!pSpan)
        return {};
    // Holds a reference while the wrapper is being made, so the span generator is released if that
    // allocation throws. The wrapper takes its own reference, which keeps the generator alive
    // after this one goes at return.
    BSE::CObjectPtr<REN::CSpanGenerator> hold(pSpan);
    return CColGenPtr(new T(pSpan));
}

// Answers null for a null handle, for a generator that is not a CPU one (such as CColGenOpenGL)
// and for a CPU one without a span generator. The raw pointer adds no reference: it stays good as
// long as the colour generator it came from is alive.
REN::CSpanGenerator* SpanOf(CColGen* p) {
    CColGenCpu* cpu = p ? dynamic_cast<CColGenCpu*>(p) : nullptr;
    return cpu ? cpu->GetSpanGenerator().Get() : nullptr;
}

} // namespace

// Replaces the whole table and does not merge: an entry left null in the new table turns that
// operation off even if it was installed before. Generators already made are not touched.
void SetColGenConstructors(const SColGenConstructors* pConstructors) {
    Constructors() = pConstructors ? *pConstructors : SColGenConstructors();
}

// Gives the live table and not a snapshot, so a reference kept across SetColGenConstructors shows
// the new entries.
const SColGenConstructors& GetColGenConstructors() { return Constructors(); }

CColGenPtr CColGenCpuFactory::CreateSolid(const DOC::CColorValue& color, DOC::IColorSpace* pColorSpace) {
    return Wrap<CSolidColGenCpu>(new REN::CSolidColorSpanGenerator(m_pDestination, pColorSpace, color));
}

// The accessor type selects the instantiation of the span generator; the wrapper class is the same
// for plain and pattern images.
CColGenPtr CColGenCpuFactory::CreateImage(REN::ISurface* pSource, const REN::CImageAccessor& accessor, int nFlags) {
    return Wrap<CImageColGenCpu>(
        new REN::CImageSpanGenerator<REN::CImageAccessor>(m_pDestination, pSource, accessor, nFlags));
}

CColGenPtr CColGenCpuFactory::CreatePatternImage(REN::ISurface* pSource, const REN::CPatternAccessor& accessor,
                                                 int nFlags) {
    return Wrap<CImageColGenCpu>(
        new REN::CImageSpanGenerator<REN::CPatternAccessor>(m_pDestination, pSource, accessor, nFlags));
}

// Differs from CreateImage in two ways: the span generator gets null in place of the factory's
// target, and the result has the uncoloured wrapper class.
CColGenPtr CColGenCpuFactory::CreateUncoloredImage(REN::ISurface* pSource, const REN::CImageAccessor& accessor,
                                                   int nFlags) {
    return Wrap<CUncoloredImageColGenCpu>(
        new REN::CImageSpanGenerator<REN::CImageAccessor>(nullptr, pSource, accessor, nFlags));
}

CColGenPtr CColGenCpuFactory::CreateUncoloredPatternImage(REN::ISurface* pSource,
                                                          const REN::CPatternAccessor& accessor, int nFlags) {
    return Wrap<CUncoloredImageColGenCpu>(
        new REN::CImageSpanGenerator<REN::CPatternAccessor>(nullptr, pSource, accessor, nFlags));
}

// Needs a span generator from both inputs. If either has none the answer is null, without a trace,
// so a failed earlier Create call can be passed in and simply carries its null forward.
CColGenPtr CColGenCpuFactory::CreateMasked(CColGen* pColor, CColGen* pMask) {
    REN::CSpanGenerator* color = SpanOf(pColor);
    REN::CSpanGenerator* mask = SpanOf(pMask);
    if (!color || !mask)
        return {};
    return Wrap<CMaskedColGenCpu>(new REN::CMaskedColorSpanGenerator(m_pDestination, color, mask));
}

// Works as CreateMasked does. Since the inputs are reduced to their span generators, results can
// be nested: a handle from CreateMasked may serve as pColor here.
CColGenPtr CColGenCpuFactory::CreateShaped(CColGen* pColor, CColGen* pShape) {
    REN::CSpanGenerator* color = SpanOf(pColor);
    REN::CSpanGenerator* shape = SpanOf(pShape);
    if (!color || !shape)
        return {};
    return Wrap<CShapedColGenCpu>(new REN::CShapedColorSpanGenerator(m_pDestination, color, shape));
}

// When the entry is missing, pTransfer is left untouched, unlike the function given to
// CreateType1Shading.
CColGenPtr CColGenCpuFactory::CreateLuminosity(REN::ISurface* pSource, const REN::CImageAccessor& accessor,
                                               PDF::CFunction* pTransfer, const DOC::CColorValue& backdrop) {
    if (!Constructors().pfnLuminosity) {
        NotAvailable("CreateLuminosity");
        return {};
    }
    return Wrap<CLuminosityColGenCpu>(
        Constructors().pfnLuminosity(m_pDestination, pSource, accessor, pTransfer, backdrop));
}

CColGenPtr CColGenCpuFactory::CreateAlpha(REN::ISurface* pSource, const REN::CImageAccessor& accessor,
                                          PDF::CFunction* pTransfer) {
    if (!Constructors().pfnAlpha) {
        NotAvailable("CreateAlpha");
        return {};
    }
    return Wrap<CAlphaColGenCpu>(Constructors().pfnAlpha(m_pDestination, pSource, accessor, pTransfer));
}

CColGenPtr CColGenCpuFactory::CreateXObject(REN::ISurface* pSource, int x, int y) {
    if (!Constructors().pfnXObject) {
        NotAvailable("CreateXObject");
        return {};
    }
    return Wrap<CXObjectColGenCpu>(Constructors().pfnXObject(m_pDestination, pSource, x, y));
}

CColGenPtr CColGenCpuFactory::CreateGlyph(REN::ISurface* pBitmap, double x, double y) {
    if (!Constructors().pfnGlyph) {
        NotAvailable("CreateGlyph");
        return {};
    }
    return Wrap<CGlyphColGenCpu>(Constructors().pfnGlyph(m_pDestination, pBitmap, x, y));
}

CColGenPtr CColGenCpuFactory::CreateType1Shading(DOC::IColorSpace* pColorSpace, const BSE::CTransformMatrix& matrix,
                                                 const DOC::CColorValue& background, const double domain[4],
                                                 PDF::CFunction* pFunction) {
    if (!Constructors().pfnType1) {
        NotAvailable("CreateType1Shading");
        // The caller gave up the function with this call, so it has to be freed on this early exit
        // too. Deleting null is harmless.
        delete pFunction;
        return {};
    }
    // From here the function belongs to the constructor. Nothing is freed afterwards, so a
    // constructor that answers null has to deal with the function itself.
    return Wrap<CType1ShadingColGenCpu>(
        Constructors().pfnType1(m_pDestination, pColorSpace, matrix, background, domain, pFunction));
}

CColGenPtr CColGenCpuFactory::CreateType2Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                                 const BSE::CTransformMatrix& matrix,
                                                 const DOC::CColorValue& background, const double coords[4],
                                                 bool bExtend0, bool bExtend1, const DOC::CColorValue* pTable) {
    if (!Constructors().pfnAxial) {
        NotAvailable("CreateType2Shading");
        return {};
    }
    // The literal 2 tells the shared constructor to read four coordinates; the array arrives as a
    // bare pointer and does not carry its length.
    return Wrap<CType2ShadingColGenCpu>(Constructors().pfnAxial(m_pDestination, 2, pColorSpace, area, matrix,
                                                                background, coords, bExtend0, bExtend1, pTable));
}

CColGenPtr CColGenCpuFactory::CreateType3Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                                 const BSE::CTransformMatrix& matrix,
                                                 const DOC::CColorValue& background, const double coords[6],
                                                 bool bExtend0, bool bExtend1, const DOC::CColorValue* pTable) {
    if (!Constructors().pfnAxial) {
        NotAvailable("CreateType3Shading");
        return {};
    }
    // Same table entry as type 2, so installing or removing it affects both. The literal 3
    // announces six coordinates, with the radii at indexes 2 and 5.
    return Wrap<CType3ShadingColGenCpu>(Constructors().pfnAxial(m_pDestination, 3, pColorSpace, area, matrix,
                                                                background, coords, bExtend0, bExtend1, pTable));
}

// Expects nType to be 4 to 7, as the four callers below pass it. The stream is not freed when the
// entry is missing.
CColGenPtr CColGenCpuFactory::Mesh(int nType, DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                   const BSE::CTransformMatrix& matrix, const DOC::CColorValue& background,
                                   CShadingStream* pStream, int nVerticesPerRow) {
    if (!Constructors().pfnMesh) {
        NotAvailable("Mesh shading");
        return {};
    }
    REN::CSpanGenerator* p =
        Constructors().pfnMesh(m_pDestination, nType, pColorSpace, area, matrix, background, pStream, nVerticesPerRow);
    // The generator may be null here; Wrap turns that into an empty handle in every branch. The
    // default branch stands for type 7, so a further mesh type would need its own case or it would
    // get the type 7 class.
    switch (nType) {
    case 4: return Wrap<CType4ShadingColGenCpu>(p);
    case 5: return Wrap<CType5ShadingColGenCpu>(p);
    case 6: return Wrap<CType6ShadingColGenCpu>(p);
    default: return Wrap<CType7ShadingColGenCpu>(p);
    }
}

CColGenPtr CColGenCpuFactory::CreateType4Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                                 const BSE::CTransformMatrix& matrix,
                                                 const DOC::CColorValue& background, CShadingStream* pStream) {
    // Zero fills the vertices-per-row argument, which has a meaning for type 5 alone.
    return Mesh(4, pColorSpace, area, matrix, background, pStream, 0);
}

CColGenPtr CColGenCpuFactory::CreateType5Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                                 const BSE::CTransformMatrix& matrix,
                                                 const DOC::CColorValue& background, CShadingStream* pStream,
                                                 int nVerticesPerRow) {
    // The row length goes through unchecked: a value of 10 reaches pfnMesh as 10, and so would 0
    // or a negative number.
    return Mesh(5, pColorSpace, area, matrix, background, pStream, nVerticesPerRow);
}

CColGenPtr CColGenCpuFactory::CreateType6Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                                 const BSE::CTransformMatrix& matrix,
                                                 const DOC::CColorValue& background, CShadingStream* pStream) {
    return Mesh(6, pColorSpace, area, matrix, background, pStream, 0);
}

CColGenPtr CColGenCpuFactory::CreateType7Shading(DOC::IColorSpace* pColorSpace, const BSE::CRect& area,
                                                 const BSE::CTransformMatrix& matrix,
                                                 const DOC::CColorValue& background, CShadingStream* pStream) {
    return Mesh(7, pColorSpace, area, matrix, background, pStream, 0);
}

CColGenPtr CColGenOpenGLFactory::CreateType1Shading(DOC::IColorSpace*, const BSE::CTransformMatrix&,
                                                    const DOC::CColorValue&, const double[4],
                                                    PDF::CFunction* pFunction) {
    // Defined here and not inline in the header because delete needs the complete PDF::CFunction,
    // which the header merely declares.
    delete pFunction; // ownership passed
    return {};
}

} // namespace EREI
