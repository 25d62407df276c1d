// The document model's abstract interfaces: the resource base, contents, paths, images and
// their compressions, soft masks, patterns, shadings, functions, transparency groups, glyph
// procedures, pages, documents and the resource container, and the push counterpart of the
// extractor. Beside this header, colorspaces.h declares the colour-space interfaces and
// fontinterfaces.h the font, encoding and CMap interfaces (their metric records are in
// fontmetrics.h); every interface is declared once.
//
// Header only and kept low (reference counting, geometry and the error context), so
// that the content-editing model, the colour layer and their test doubles can use them;
// the document model's library (PDFDOC, in this folder) sits high above and implements
// them over PDF objects. Nothing here includes or calls into that library.
#pragma once

#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/array.h"
#include "base/errorcontext.h"
#include "base/geometry.h"
#include "base/object.h"
#include "base/string.h"
#include "colour/values/colorvalue.h"
#include "docmodel/interfaces/extractor.h"

namespace BSE {
template <class T> class IBasicStream;
}

namespace DOC {

struct COperator;
class IColorSpace;
class ISeparationColorSpace;
class INChannelColorSpace;
class IFunction;
class ISampledFunction;
class IExponentialFunction;
class IStitchingFunction;
class IPostScriptFunction;
class IArrayFunction;
class IPath;
class IShading;
class IMeshShading;
class IFunctionBasedShading;
class IGradientShading;
class IShadingPattern;
class IJpegCompression;
class IGenericDataCompression;
class ICcittFaxCompression;
class IJbig2Compression;
class IJpeg2000Compression;
class IFont;
class ITransparencyGroup;
class ITilingPattern;
class ISoftMask;
class IImage;
class IImageMask;
class IImageCompression;
class CMask;
class ISimpleEncoding;
class IPredefinedSimpleEncoding;
class IDifferenceEncoding;
class ICmapEncoding;
class IStandardCmapEncoding;
class ICustomCmapEncoding;
class IToUnicode;
class IType3Font;
class ICharProc;
class ISimpleStreamFont;
class ICidKeyedFont;
class CFontDescriptorInfo;
class CWidthTable;
class CVerticalMetricsTable;
struct CCidSystemInfo;

// A document-information entry: a key and, for kind 1, a text value, both zero-terminated
// UTF-16 on the C heap and owned by the record. The empty entry (kind 0, no key) ends a
// metadata extractor.
struct CMetadataEntry {
    enum { eNone = 0, eText = 1 };
    unsigned short* m_szKey = nullptr;
    int m_nKind = eNone;
    unsigned short* m_szValue = nullptr;

    CMetadataEntry() = default;
    // A text entry holding heap copies of both texts (null texts count as empty).
    CMetadataEntry(const unsigned short* szKey, const unsigned short* szValue)
        : m_szKey(Copy(szKey)), m_nKind(eText), m_szValue(Copy(szValue)) {}
    CMetadataEntry(CMetadataEntry&& o) noexcept
        : m_szKey(std::exchange(o.m_szKey, nullptr)), m_nKind(std::exchange(o.m_nKind, int(eNone))),
          m_szValue(std::exchange(o.m_szValue, nullptr)) {}
    CMetadataEntry& operator=(CMetadataEntry&& o) noexcept {
        if (this != &o) {
            Free();
            m_szKey = std::exchange(o.m_szKey, nullptr);
            m_nKind = std::exchange(o.m_nKind, int(eNone));
            m_szValue = std::exchange(o.m_szValue, nullptr);
        }
        return *this;
    }
    CMetadataEntry(const CMetadataEntry&) = delete;
    CMetadataEntry& operator=(const CMetadataEntry&) = delete;
    ~CMetadataEntry() { Free(); }

    bool IsEmpty() const { return m_nKind == eNone && m_szKey == nullptr; }

    static unsigned short* Copy(const unsigned short* sz) {
        size_t n = 0;
        while (sz != nullptr && sz[n] != 0)
            ++n;
        auto* p = static_cast<unsigned short*>(std::malloc((n + 1) * sizeof(unsigned short)));
        if (p == nullptr)
            throw std::bad_alloc();
        for (size_t i = 0; i < n; ++i)
            p[i] = sz[i];
        p[n] = 0;
        return p;
    }

private:
    void Free() {
        std::free(m_szKey);
        std::free(m_szValue);
        m_szKey = m_szValue = nullptr;
        m_nKind = eNone;
    }
};

// Every resource of the document model.
class IResource : public virtual BSE::IObject {
public:
    // Writes the resource's PDF object to the output file now and drops its loaded value,
    // answering whether that succeeded. A resource without a PDF object (a path) does
    // nothing and answers true.
    virtual bool Flush() { return true; }
};

// The push iterator: every Put appends one item; the caller keeps its copy.
template <class T> class IGenerator : public virtual BSE::IObject {
public:
    ~IGenerator() override = default;
    virtual void Put(const T& item) = 0;
};

// A document's resource identity; its factories come with the resource kinds they create.
//
// The factories write a new PDF object into the document at once (entries in a fixed order,
// optional entries equal to their default left out, stream data compressed with FlateDecode)
// and answer its model object with one reference, or null when they cannot. Colour spaces and
// functions handed to them must be objects of the same document model.
class IResourceContainer : public virtual BSE::IObject {
public:
    // The document's identifier text.
    virtual void GetId(BSE::CBasicString<unsigned short>& id) = 0;
    // A text key for a shareable resource; false when it has none.
    virtual bool GetResourceKey(IResource* resource, BSE::CBasicString<unsigned short>& key) = 0;

    // Colour spaces: the device space of kind 0 gray, 1 RGB, 2 CMYK (null for any other).
    virtual BSE::CObjectPtr<IColorSpace> GetDeviceColorSpace(int nKind) = 0;
    virtual BSE::CObjectPtr<IColorSpace> CreateICCBasedColorSpace(BSE::IBasicStream<unsigned char>* pProfile,
                                                                 IColorSpace* pAlternate) = 0;
    virtual BSE::CObjectPtr<IColorSpace> CreateCalGrayColorSpace(const double* pWhite, const double* pBlack,
                                                                const double* pGamma) = 0;
    virtual BSE::CObjectPtr<IColorSpace> CreateCalRGBColorSpace(const double* pMatrix, int nMatrix,
                                                               const double* pWhite, const double* pBlack,
                                                               const double* pGamma) = 0;
    // The ranges are L, a and b minimum and maximum; only a and b are written.
    virtual BSE::CObjectPtr<IColorSpace> CreateLabColorSpace(const double* pWhite, const double* pBlack,
                                                            const double* pRange) = 0;
    virtual BSE::CObjectPtr<IColorSpace> CreateIndexedColorSpace(const unsigned char* pLookup, int nLength,
                                                                IColorSpace* pBase) = 0;
    virtual BSE::CObjectPtr<ISeparationColorSpace> CreateSeparationColorSpace(const char* szColorant,
                                                                             IColorSpace* pAlternate,
                                                                             IFunction* pTintTransform) = 0;
    // A process colour space (with its component names) makes an NChannel space.
    virtual BSE::CObjectPtr<INChannelColorSpace>
    CreateNChannelColorSpace(const char* const* pColorants, int nColorants, IColorSpace* pAlternate,
                             IFunction* pTintTransform, IColorSpace* pProcess, const char* const* pComponents,
                             int nComponents) = 0;
    // A new empty path; nothing is written.
    virtual BSE::CObjectPtr<IPath> CreatePath() = 0;

    // Image compressions: parameter dictionaries hold only values that differ from the
    // defaults (none at all when every value is the default).
    virtual BSE::CObjectPtr<IJpegCompression> CreateJpegCompression(int nTransform) = 0;
    virtual BSE::CObjectPtr<IGenericDataCompression> CreateGenericDataCompression(int nKind, int nPredictor,
                                                                                 int nColors, int nBits,
                                                                                 int nColumns,
                                                                                 bool bEarlyChange) = 0;
    virtual BSE::CObjectPtr<ICcittFaxCompression> CreateCcittFaxCompression(int nK, int nFlags, int nColumns) = 0;
    virtual BSE::CObjectPtr<IJbig2Compression> CreateJbig2Compression(BSE::IBasicStream<unsigned char>* pGlobals) = 0;
    virtual BSE::CObjectPtr<IJpeg2000Compression> CreateJpeg2000Compression() = 0;

    // Shadings and shading patterns.
    virtual BSE::CObjectPtr<IShadingPattern> CreateShadingPattern(IShading* pShading,
                                                                 const BSE::CTransformMatrix& matrix) = 0;
    // A lattice (type 5) gets VerticesPerRow, a parametric mesh its Function.
    virtual BSE::CObjectPtr<IMeshShading> CreateMeshShading(int nType, IColorSpace* pColorSpace, int nBitsPerCoordinate,
                                                           int nBitsPerComponent, int nBitsPerFlag,
                                                           BSE::IBasicStream<unsigned char>* pData,
                                                           IFunction* pFunction, int nVerticesPerRow) = 0;
    virtual BSE::CObjectPtr<IFunctionBasedShading> CreateFunctionBasedShading(IColorSpace* pColorSpace,
                                                                             const BSE::CRect& domain,
                                                                             const BSE::CTransformMatrix& matrix,
                                                                             IFunction* pFunction) = 0;
    virtual BSE::CObjectPtr<IGradientShading> CreateGradientShading(int nType, IColorSpace* pColorSpace,
                                                                   IFunction* pFunction, const double p0[2],
                                                                   double r0, double r1, double t0, double t1,
                                                                   const double p1[2], bool bExtendStart,
                                                                   bool bExtendEnd) = 0;

    // Functions. Bounds come as lower and upper arrays; where two counts are given for one
    // pair only the first is used.
    virtual BSE::CObjectPtr<ISampledFunction>
    CreateSampledFunction(const double* pDomainLo, int m, const double* pDomainHi, int, const double* pRangeLo, int n,
                          const double* pRangeHi, int, const int* pSize, int nSize, int nBitsPerSample, int nOrder,
                          const double* pEncodeLo, int nEncode, const double* pEncodeHi, int,
                          const double* pDecodeLo, int nDecode, const double* pDecodeHi, int,
                          BSE::IBasicStream<unsigned char>* pSamples) = 0;
    virtual BSE::CObjectPtr<IExponentialFunction>
    CreateExponentialFunction(const double* pDomainLo, int m, const double* pDomainHi, int, const double* pRangeLo,
                              int n, const double* pRangeHi, int, const double* pC0, int nC0, const double* pC1,
                              int nC1, double dN) = 0;
    virtual BSE::CObjectPtr<IStitchingFunction>
    CreateStitchingFunction(const double* pDomainLo, int m, const double* pDomainHi, int, const double* pRangeLo,
                            int n, const double* pRangeHi, int, const BSE::CIObjectArray& functions,
                            const double* pBounds, int nBounds, const double* pEncodeLo, int nEncode,
                            const double* pEncodeHi, int) = 0;
    virtual BSE::CObjectPtr<IPostScriptFunction>
    CreatePostScriptFunction(const double* pDomainLo, int m, const double* pDomainHi, int, const double* pRangeLo,
                             int n, const double* pRangeHi, int, BSE::IBasicStream<unsigned char>* pProgram) = 0;
    // Null, with the "unknown function type" report, when the members disagree.
    virtual BSE::CObjectPtr<IArrayFunction> CreateArrayFunction(const BSE::CIObjectArray& functions) = 0;

    // A new empty group form (flags: 1 isolated, 2 knockout; the colour space only when it is
    // one of this document model).
    virtual BSE::CObjectPtr<ITransparencyGroup> CreateTransparencyGroup(const BSE::CRect& box,
                                                                       const BSE::CTransformMatrix& matrix,
                                                                       IColorSpace* pColorSpace, int nFlags) = 0;
    // A new tiling pattern whose content is one space until a generator writes it.
    virtual BSE::CObjectPtr<ITilingPattern> CreateTilingPattern(bool bColoured, int nTilingType,
                                                               const BSE::CRect& box,
                                                               const BSE::CTransformMatrix& matrix, double dXStep,
                                                               double dYStep) = 0;
    // Images: encoded data (stored as given) or samples (encoded through the compression); a
    // non-shared image with at most 255 bytes of encoded data is written inline.
    virtual BSE::CObjectPtr<IImage> CreateImage(int nWidth, int nHeight, int nBitsPerComponent,
                                               IColorSpace* pColorSpace, IImageCompression* pCompression,
                                               BSE::IBasicStream<unsigned char>* pData,
                                               BSE::IBasicStream<unsigned char>* pSamples, CMask* pMask,
                                               const CColorValue* pMatte, bool bShared) = 0;
    virtual BSE::CObjectPtr<IImageMask> CreateImageMask(int nWidth, int nHeight, IImageCompression* pCompression,
                                                       BSE::IBasicStream<unsigned char>* pData,
                                                       BSE::IBasicStream<unsigned char>* pSamples, bool bInverted,
                                                       bool bShared) = 0;
    // Subtype 0 Alpha, 1 Luminosity.
    virtual BSE::CObjectPtr<ISoftMask> CreateSoftMask(const double matrix[6], ITransparencyGroup* pGroup,
                                                     int nSubtype, IFunction* pTransfer) = 0;

    // Encodings and CMaps (the font interfaces are declared in fontinterfaces.h).
    // Kind 0 MacRoman, 1 MacExpert, 2 WinAnsi.
    virtual BSE::CObjectPtr<IPredefinedSimpleEncoding> CreatePredefinedSimpleEncoding(int nKind) = 0;
    // 256 glyph names by code (null: none) over an optional base.
    virtual BSE::CObjectPtr<IDifferenceEncoding> CreateDifferenceEncoding(const char* const* pNames,
                                                                         IPredefinedSimpleEncoding* pBase) = 0;
    // Throws 0x80300050 ("encoding type NAME") for a name without a predefined CMap.
    virtual BSE::CObjectPtr<IStandardCmapEncoding> CreateStandardCmapEncoding(const char* szName) = 0;
    virtual BSE::CObjectPtr<ICustomCmapEncoding>
    CreateCustomCmapEncoding(const char* szName, BSE::IBasicStream<unsigned char>* pProgram, ICmapEncoding* pUsed,
                             bool bVertical, const CCidSystemInfo& info) = 0;
    virtual BSE::CObjectPtr<IToUnicode> CreateToUnicode(BSE::IBasicStream<unsigned char>* pProgram,
                                                       IToUnicode* pUsed) = 0;
    // Fonts: format is the font-file kind (1 Type 1, 2 TrueType, 3 CFF, 4 and 5 OpenType with
    // TrueType or CFF outlines); the program is read and written only when embedded. A simple
    // font needs exactly one list range of widths within codes 0 to 255 (null otherwise).
    virtual BSE::CObjectPtr<ISimpleStreamFont>
    CreateSimpleFont(const unsigned short* szName, const CFontDescriptorInfo& descriptor, ISimpleEncoding* pEncoding,
                     IToUnicode* pToUnicode, int nFormat, BSE::IBasicStream<unsigned char>* pProgram,
                     const CWidthTable& widths, bool bEmbed) = 0;
    // The CID-to-glyph table (null: Identity) is written for an embedded CIDFontType2 font.
    virtual BSE::CObjectPtr<ICidKeyedFont>
    CreateCidKeyedFont(const unsigned short* szName, const CFontDescriptorInfo& descriptor, ICmapEncoding* pEncoding,
                       IToUnicode* pToUnicode, int nFormat, BSE::IBasicStream<unsigned char>* pProgram,
                       const CWidthTable& widths, const CVerticalMetricsTable& vertical, const CCidSystemInfo& info,
                       const unsigned short* pCidToGid, int nCidToGid, bool bEmbed) = 0;
    // A Type 3 font over the given metrics (widths as for simple fonts), without glyph
    // procedures until AddCharProc enters them; null when the widths are refused.
    virtual BSE::CObjectPtr<IType3Font> CreateType3Font(const unsigned short* szName,
                                                       const CFontDescriptorInfo& descriptor,
                                                       ISimpleEncoding* pEncoding, IToUnicode* pToUnicode,
                                                       const CWidthTable& widths, const BSE::CRect& box,
                                                       const BSE::CTransformMatrix& matrix) = 0;
    // A glyph procedure whose content is one space until a generator writes it (its generator
    // starts with the d0 or d1 of the metrics).
    virtual BSE::CObjectPtr<ICharProc> CreateCharProc(const char* szName, bool bColoured, const BSE::CRect& box,
                                                     double dWidth) = 0;
};

// A content: a page, a form, a group, a tiling pattern or a glyph procedure. The extractor
// reads its operators (the content extractor), the generator rewrites it (the content
// generator).
class IContentStream : public virtual BSE::IObject {
public:
    virtual BSE::CObjectPtr<IExtractor<COperator>> CreateExtractor(BSE::IErrorContext* context) = 0;
    virtual BSE::CObjectPtr<IGenerator<COperator>> CreateGenerator(BSE::IErrorContext* context) = 0;
    // The resources named in the content's resource dictionary; null when not available.
    virtual BSE::CObjectPtr<IExtractor<BSE::CObjectPtr<IResource>>> CreateResourceExtractor(BSE::IErrorContext*) {
        return nullptr;
    }
    // The owning document's resource container; null when the content belongs to none.
    virtual BSE::CObjectPtr<IResourceContainer> GetResourceContainer() { return nullptr; }
};

// A path given as vertices; the extractor ends with the end vertex (kind 4).
class IPath : public virtual IResource {
public:
    virtual BSE::CObjectPtr<IExtractor<BSE::CVertex>> CreateExtractor(BSE::IErrorContext* context) = 0;
    virtual BSE::CObjectPtr<IGenerator<BSE::CVertex>> CreateGenerator(BSE::IErrorContext* context) = 0;
    // The bounding box over all vertices; false when the path cannot tell it.
    virtual bool GetBBox(BSE::CRect& box) = 0;
};

class IShading : public virtual IResource {
public:
    // The shading's colour space with one reference.
    virtual BSE::CObjectPtr<IColorSpace> GetColorSpace() = 0;
    // False when Background is absent or no array; else one component per colour-space
    // component (0 for a missing element).
    virtual bool GetBackground(CColorValue& background) = 0;
    // The box of the shading's BBox entry; false when absent.
    virtual bool GetBBox(BSE::CRect& box) = 0;
    virtual bool GetAntiAlias() = 0;
    virtual void SetBackground(const CColorValue& background) = 0;
    virtual void SetBBox(const BSE::CRect& box) = 0;
    // False removes the entry.
    virtual void SetAntiAlias(bool bAntiAlias) = 0;
};
// Shading types 4 to 7.
class IMeshShading : public virtual IShading {
public:
    virtual int GetShadingType() = 0;
    virtual int GetBitsPerCoordinate() = 0;
    virtual int GetBitsPerComponent() = 0;
    virtual int GetBitsPerFlag() = 0;
    // False without a Decode array. The colour values get as many pairs as the array holds
    // after the four coordinate bounds (one pair for a shading with a Function), at most the
    // colour space's component count.
    virtual bool GetDecode(double xyMin[2], double xyMax[2], CColorValue& cMin, CColorValue& cMax) = 0;
    // The decoded vertex data (the caller takes the first reference), or null.
    virtual BSE::IBasicStream<unsigned char>* GetStream() = 0;
    // Writes the coordinate bounds, then one pair per component of cMin.
    virtual void SetDecode(const double xyMin[2], const double xyMax[2], const CColorValue& cMin,
                           const CColorValue& cMax) = 0;
    // The Function of a parametric mesh (not counted), or null.
    virtual IFunction* GetFunction() = 0;
    // VerticesPerRow of a lattice (type 5); 0 for the other types.
    virtual int GetVerticesPerRow() = 0;
};
// Shading type 1.
class IFunctionBasedShading : public virtual IShading {
public:
    // {x0, y0, x1, y1} = Domain elements 0, 2, 1, 3 (default 0 0 1 1), not normalised.
    virtual void GetDomain(BSE::CRect& domain) = 0;
    virtual BSE::CTransformMatrix GetMatrix() = 0;
    virtual IFunction* GetFunction() = 0;
};
// Shading types 2 (axial) and 3 (radial).
class IGradientShading : public virtual IShading {
public:
    virtual int GetShadingType() = 0;
    virtual IFunction* GetFunction() = 0;
    // The start and end points (the centres of a radial shading).
    virtual void GetCoords(double p0[2], double p1[2]) = 0;
    virtual void GetDomain(double& t0, double& t1) = 0;
    virtual void GetExtend(bool& bStart, bool& bEnd) = 0;
    // Only for six Coords; otherwise the outputs are left unchanged.
    virtual void GetRadii(double& r0, double& r1) = 0;
};

// A soft mask: its group, subtype (0 Alpha, 1 Luminosity), transfer function and backdrop.
// Until a document implements them the mask has no group (answers of a mask of nothing).
class ISoftMask : public virtual IResource {
public:
    virtual BSE::CTransformMatrix GetMatrix() { return BSE::CTransformMatrix(); }
    // Borrowed, or null.
    virtual ITransparencyGroup* GetGroup() { return nullptr; }
    virtual int GetSubtype() { return 0; }
    // Borrowed, or null.
    virtual IFunction* GetTransferFunction() { return nullptr; }
    // False without a BC array.
    virtual bool GetBackdropColor(CColorValue&) { return false; }
    virtual void SetBackdropColor(const CColorValue&) {}
};

// The mask of an image: kind 0 a colour key (lower and upper values per component), kind 1 a
// stencil mask image, kind 2 a soft-mask image.
class CMask : public BSE::CObject {
public:
    enum { eColorKey = 0, eStencil = 1, eSoftMask = 2 };
    bool IsValid() const override { return true; }
    int m_nKind = eColorKey;
    std::vector<int> m_aLower;
    std::vector<int> m_aUpper;
    BSE::CObjectPtr<IImageMask> m_pImageMask;
    BSE::CObjectPtr<IImage> m_pImage;
};

// Images and stencil masks, and how their data is encoded.
class IImageBase : public virtual IResource {
public:
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual bool GetInterpolate() = 0;
    // Borrowed: null for unencoded data.
    virtual IImageCompression* GetCompression() = 0;
    // The decoded samples (borrowed, cached by the image), or null.
    virtual BSE::IBasicStream<unsigned char>* GetSampleStream() = 0;
    // The data as stored with the compression (borrowed), or null.
    virtual BSE::IBasicStream<unsigned char>* GetDataStream() = 0;
};
class IImage : public virtual IImageBase {
public:
    // Borrowed, or null.
    virtual IColorSpace* GetColorSpace() = 0;
    virtual int GetBitsPerComponent() = 0;
    // Borrowed, or null.
    virtual CMask* GetMask() = 0;
    // The Matte of the image's soft-mask image; false without one.
    virtual bool GetMatte(CColorValue& matte) = 0;
    // False without a Decode array; one pair per colour-space component.
    virtual bool GetDecode(CColorValue& low, CColorValue& high) = 0;
    virtual void SetDecode(const CColorValue& low, const CColorValue& high) = 0;
    // 0 AbsoluteColorimetric, 1 RelativeColorimetric, 2 Saturation, 3 Perceptual; false
    // without a usable Intent.
    virtual bool GetRenderingIntent(int& nIntent) = 0;
    virtual void SetRenderingIntent(int nIntent) = 0;
};
class IImageMask : public virtual IImageBase {
public:
    virtual bool IsInverted() = 0;
};
// Each compression reads its filter's parameters with their PDF defaults.
class IImageCompression : public virtual IResource {};
class IJpegCompression : public virtual IImageCompression {
public:
    // ColorTransform: 0 or 1 (default 1).
    virtual int GetTransform() = 0;
};
class IGenericDataCompression : public virtual IImageCompression {
public:
    enum { eFlate = 0, eLZW = 1 };
    virtual int GetKind() = 0;
    virtual int GetPredictor() = 0;
    virtual int GetColors() = 0;
    virtual int GetBitsPerComponent() = 0;
    virtual int GetColumns() = 0;
    virtual bool GetEarlyChange() = 0;
};
class ICcittFaxCompression : public virtual IImageCompression {
public:
    // Flag bits: EndOfLine, EncodedByteAlign, EndOfBlock (set by default), BlackIs1.
    enum { eEndOfLine = 1, eEncodedByteAlign = 2, eEndOfBlock = 4, eBlackIs1 = 8 };
    virtual int GetK() = 0;
    virtual int GetFlags() = 0;
    virtual int GetColumns() = 0;
};
class IJbig2Compression : public virtual IImageCompression {
public:
    // The decoded JBIG2Globals data (the caller takes the first reference), or null.
    virtual BSE::IBasicStream<unsigned char>* GetGlobals() = 0;
};
class IJpeg2000Compression : public virtual IImageCompression {};

// Functions (the tint transforms of the colour spaces among them).
// Value arrays use the two-call pattern: an operation copies at most the count it is given
// (null copies nothing) and answers the real count.
class IFunction : public virtual IResource {
public:
    // The lower and upper bounds of the Domain pairs; answers m.
    virtual int GetDomain(double* pLower, int nLower, double* pUpper, int nUpper) = 0;
    // The Range pairs; answers n.
    virtual int GetRange(double* pLower, int nLower, double* pUpper, int nUpper) = 0;
};
class ISampledFunction : public virtual IFunction {
public:
    virtual int GetSize(int* pSize, int nCount) = 0;
    virtual int GetBitsPerSample() = 0;
    // 1 or 3.
    virtual int GetOrder() = 0;
    virtual int GetEncode(double* pLower, int nLower, double* pUpper, int nUpper) = 0;
    virtual int GetDecode(double* pLower, int nLower, double* pUpper, int nUpper) = 0;
    // The decoded samples (the caller takes the first reference), or null.
    virtual BSE::IBasicStream<unsigned char>* GetSampleStream() = 0;
};
class IExponentialFunction : public virtual IFunction {
public:
    // Answers n.
    virtual int GetC0C1(double* pC0, int nC0, double* pC1, int nC1) = 0;
    virtual double GetN() = 0;
};
class IStitchingFunction : public virtual IFunction {
public:
    // Fills the array with the sub-functions (null where one could not be read); the count.
    virtual int GetFunctions(BSE::CIObjectArray& functions) = 0;
    // The Bounds without the Domain ends; answers k - 1.
    virtual int GetBounds(double* pBounds, int nCount) = 0;
    // Answers k.
    virtual int GetEncode(double* pLower, int nLower, double* pUpper, int nUpper) = 0;
};
class IPostScriptFunction : public virtual IFunction {
public:
    // The decoded calculator program (the caller takes the first reference), or null.
    virtual BSE::IBasicStream<unsigned char>* GetProgram() = 0;
};
class IArrayFunction : public virtual IFunction {
public:
    virtual int GetFunctions(BSE::CIObjectArray& functions) = 0;
};

// Patterns: tiling patterns carry content, shading patterns a shading.
class IPattern : public virtual IResource {};
class ITilingPattern : public virtual IPattern, public virtual IContentStream {
public:
    virtual BSE::CTransformMatrix GetMatrix() = 0;
    // PaintType 1 (coloured) or 2.
    virtual bool IsColoured() = 0;
    virtual int GetTilingType() = 0;
    virtual bool GetBBox(BSE::CRect& box) = 0;
    virtual void GetStep(double& dX, double& dY) = 0;
};
class IShadingPattern : public virtual IPattern {
public:
    // The pattern's Matrix (identity when absent).
    virtual BSE::CTransformMatrix GetMatrix() = 0;
    // The pattern's shading with one reference, or null.
    virtual BSE::CObjectPtr<IShading> GetShading() = 0;
};

// A glyph procedure of a Type 3 font.
// Coloured glyphs (d0) set their own colours; the others (d1) are stencils within their box.
class ICharProc : public virtual IContentStream, public virtual IResource {
public:
    // The glyph name (the /CharProcs key).
    virtual void GetName(std::string& name) = 0;
    virtual bool IsColoured() = 0;
    virtual double GetWidth() = 0;
    virtual void GetBBox(BSE::CRect& box) = 0;
};

// A form drawn as a group; its content is the form's content.
class ITransparencyGroup : public virtual IResource, public virtual IContentStream {
public:
    enum { eIsolated = 1, eKnockout = 2 };
    // False when the group has no bounding box.
    virtual bool GetBBox(BSE::CRect& box) = 0;
    virtual BSE::CTransformMatrix GetMatrix() = 0;
    virtual int GetGroupFlags() = 0;
    // The group colour space, or none.
    virtual BSE::CObjectPtr<BSE::IObject> GetColorSpace() = 0;
};

// A page; boxes are {left, bottom, right, top}. Until a document implements them the boxes
// are not available: the media box is all zeros, the other getters answer false.
class IPage : public virtual IContentStream {
public:
    // Writing the boxes and the rotation is not available unless a document implements it.
    virtual void SetMediaBox(const BSE::CRect&) {}
    virtual void SetCropBox(const BSE::CRect&) {}
    virtual void SetTrimBox(const BSE::CRect&) {}
    virtual void SetBleedBox(const BSE::CRect&) {}
    virtual void SetArtBox(const BSE::CRect&) {}
    virtual void SetRotate(int) {}
    // A page carries no metadata of its own: the extractor yields none, the generator
    // refuses every entry (null when not available).
    virtual BSE::CObjectPtr<IExtractor<CMetadataEntry>> CreateMetadataExtractor(BSE::IErrorContext*) {
        return nullptr;
    }
    virtual BSE::CObjectPtr<IGenerator<CMetadataEntry>> CreateMetadataGenerator() { return nullptr; }
    virtual void GetMediaBox(BSE::CRect& box) { box = BSE::CRect(); }
    virtual bool GetCropBox(BSE::CRect&) { return false; }
    virtual bool GetTrimBox(BSE::CRect&) { return false; }
    virtual bool GetBleedBox(BSE::CRect&) { return false; }
    virtual bool GetArtBox(BSE::CRect&) { return false; }
    virtual int GetRotate() { return 0; }
    // Adds the page to its document's page tree; false when it cannot (not available
    // unless the document implements it).
    virtual bool AppendToDocument() { return false; }
};

class IDocument : public virtual BSE::IObject {
public:
    virtual BSE::CObjectPtr<IExtractor<BSE::CObjectPtr<IPage>>>
    CreatePageExtractor(BSE::IErrorContext* context) = 0;
    // A new page outside the page tree until AppendToDocument (null when not available).
    virtual BSE::CObjectPtr<IPage> CreatePage(const BSE::CRect&) { return nullptr; }
    // The document-information entries (null when not available).
    virtual BSE::CObjectPtr<IExtractor<CMetadataEntry>> CreateMetadataExtractor(BSE::IErrorContext*) {
        return nullptr;
    }
    virtual BSE::CObjectPtr<IGenerator<CMetadataEntry>> CreateMetadataGenerator() { return nullptr; }
    // Unlocks and flushes the shared resource dictionary; false when it cannot (not
    // available unless the document implements it).
    virtual bool FlushSharedResources() { return false; }
};

} // namespace DOC
