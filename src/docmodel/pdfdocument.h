// The PDF-backed document of the document model: a PDF document (the object creator) that
// presents itself as a DOC::IDocument and DOC::IResourceContainer, with the caches that give
// one model object per PDF object for the life of the document.
//
// Opened from an input stream or created on an output stream by OpenDocument,
// OpenDocumentWithFdf and CreateDocument. The document reports to its own error context, whose
// parent is the caller's context only while it is opened or created.
//
// Pages, extractors and generators made by the document point back to it without a reference:
// the caller keeps the document alive while it uses them. One thread at a time uses a document
// and everything made from it.
//
// Fonts, encodings and CMaps are in pdffonts.h, forms, groups, tiling patterns and soft masks in
// pdfcontexts.h, images in pdfimages.h. Not available yet (null): the content extractors and
// generators of pages, forms and patterns, the resource extractor and Type 3 fonts.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>
#include <unordered_set>

#include "base/errorcontext.h"
#include "base/string.h"
#include "docmodel/interfaces/fontinterfaces.h"
#include "docmodel/interfaces/interfaces.h"
#include "pdf/creator/creator.h"
#include "pdf/document/resources.h"

namespace PDFDOC {

class CFunction;
class CShading;
class CShadingPattern;
class CJbig2Compression;
class CDocument;
class CFont;
class CForm;
class CTilingPattern;
class CType3Font;
class CCharProc;
class CSoftMask;
class CImageBase;
struct SGraphicsState;

// The document's own error context: it passes everything to a parent that may change.
class CErrorContextPlug : public BSE::CBasicErrorContext, public BSE::CObject {
public:
    CErrorContextPlug() : BSE::CBasicErrorContext(nullptr) {}
    bool IsValid() const override { return true; }
};

// Sets a new parent of a plug and puts the previous one back when it ends.
class CErrorContextPlugGuard {
public:
    CErrorContextPlugGuard(CErrorContextPlug* pPlug, BSE::IErrorContext* pParent)
        : m_pPlug(pPlug), m_pPrevious(pPlug->SetParent(pParent)) {}
    ~CErrorContextPlugGuard() { m_pPlug->SetParent(m_pPrevious); }
    CErrorContextPlugGuard(const CErrorContextPlugGuard&) = delete;
    CErrorContextPlugGuard& operator=(const CErrorContextPlugGuard&) = delete;

private:
    CErrorContextPlug* m_pPlug;
    BSE::IErrorContext* m_pPrevious;
};

// Chains of filters split by GetImageCompression are at most this long.
constexpr int kMaxCompressionChain = 32;

// The caches of a PDF-backed document and the lookups that fill them. Entries are only ever
// added; the cached objects are released when the document goes, while its file is open.
class CResources {
public:
    explicit CResources(CDocument* pDocument);
    virtual ~CResources();
    CResources(const CResources&) = delete;
    CResources& operator=(const CResources&) = delete;

    // The conformance code the document claims (0 for none), set when it is opened or created.
    int GetModelCompliance() const { return m_nCompliance; }
    void SetModelCompliance(int nCode) { m_nCompliance = nCode; }

    // The model function of a PDF function object (cached), or null with the
    // "unknown function type" report.
    BSE::CObjectPtr<CFunction> GetFunction(PDF::CObject* pObject, BSE::IErrorContext* pContext);
    // The colour space made fit for the model: ICC-based spaces without a usable profile become
    // their alternate, nested spaces are prepared, tint spaces get their tint transforms as
    // model functions. Null for null, and when a tint transform, a base or an alternate cannot
    // be prepared.
    BSE::CObjectPtr<PDF::CColorSpace> PrepareColorSpace(PDF::CColorSpace* pColorSpace, BSE::IErrorContext* pContext);
    // The model shading of a PDF shading object (cached), or null.
    BSE::CObjectPtr<CShading> GetShading(PDF::CObject* pObject, BSE::IErrorContext* pContext);
    // The model pattern of a PatternType 2 pattern object (cached), or null.
    BSE::CObjectPtr<CShadingPattern> GetShadingPattern(PDF::CObject* pObject, BSE::IErrorContext* pContext);
    // The compression of an image stream: every filter but the last is decoded away into data,
    // the last becomes the compression. Null when the data is unencoded (data then holds the
    // decoded samples), or when a filter of the chain cannot be set up (data null); chains
    // longer than kMaxCompressionChain count as such.
    BSE::CObjectPtr<DOC::IImageCompression> GetImageCompression(PDF::CObject* pImage,
                                                                BSE::CObjectPtr<PDF::IByteStream>& pData,
                                                                BSE::IErrorContext* pContext);
    // The compression of one filter, or null (data decoded through the filter when it is none
    // of the image compressions).
    BSE::CObjectPtr<DOC::IImageCompression> CreateImageCompression(PDF::CObject* pFilter, PDF::CObject* pParameters,
                                                                   BSE::CObjectPtr<PDF::IByteStream>& pData);

    // The wrapper of a simple font's library encoding (a new one each call): a Differences
    // encoding (its base only when predefined) or MacRoman, MacExpert, WinAnsi; null for the
    // others (standard, symbol, built-in encodings).
    BSE::CObjectPtr<DOC::ISimpleEncoding> GetSimpleEncoding(PDF::CEncoding* pEncoding, BSE::IErrorContext* pContext);
    // The wrapper of a Type 0 font's library CMap (a new one each call) with the font's
    // /Encoding object; its used CMap wrapped likewise. Null for none and built-in encodings.
    BSE::CObjectPtr<DOC::ICmapEncoding> GetCmapEncoding(PDF::CObject* pObject, PDF::CEncoding* pEncoding,
                                                       BSE::IErrorContext* pContext, int nDepth = 0);
    // The one model font of a library font (cached for the document's life): simple fonts and
    // Type 0 fonts; null for others. Type 3 fonts have one instance per context
    // (GetType3Font): here they answer null, traced.
    BSE::CObjectPtr<CFont> GetFont(PDF::CFont* pFont, BSE::IErrorContext* pContext);
    // The instance of a Type 3 font for the current graphics state and knockout: the first of
    // the font's instances whose context agrees on its dependency mask, else a new one.
    BSE::CObjectPtr<CType3Font> GetType3Font(PDF::CFont* pFont, const SGraphicsState& current, bool bKnockout,
                                             BSE::IErrorContext* pContext);
    // The instance of a glyph procedure (by stream object) for the font's context and knockout.
    BSE::CObjectPtr<CCharProc> GetCharProc(const char* szName, PDF::CObject* pStream, PDF::CObject* pResources,
                                           const SGraphicsState& context, bool bKnockout, const BSE::CRect& fontBox);
    // The same for a font dictionary through the document's library fonts.
    BSE::CObjectPtr<CFont> GetFontOfDictionary(PDF::CObject* pDictionary, BSE::IErrorContext* pContext);

    // The instance of a form XObject for the current graphics state and knockout (pdfcontexts.h):
    // the first of the form's instances whose recorded context agrees on its dependency mask
    // (and, for a form that is no group, whose knockout is the same), else a new one.
    BSE::CObjectPtr<CForm> GetForm(PDF::CObject* pForm, PDF::CObject* pParentResources, const SGraphicsState& current,
                                   bool bKnockout);
    // The instance of a soft-mask dictionary (indirect ones by object number, direct ones by
    // digest) for the matrix and state; null when its G is no transparency group.
    BSE::CObjectPtr<CSoftMask> GetSoftMask(PDF::CObject* pDictionary, const BSE::CTransformMatrix& matrix,
                                           PDF::CObject* pParentResources, const SGraphicsState& current,
                                           BSE::IErrorContext* pContext);
    // A pattern: PatternType 1 per context (paint type 1 or 2, else null, traced), PatternType 2
    // the shading pattern; other types null (traced).
    BSE::CObjectPtr<DOC::IPattern> GetPattern(PDF::CObject* pPattern, const SGraphicsState& current,
                                              BSE::IErrorContext* pContext);
    // The model image or image mask of an image XObject (cached), with its compression, its
    // prepared colour space and its mask (an SMask image, a stencil Mask or a colour key; masks
    // of masks are not followed). Inline images are made anew each time and never cached.
    BSE::CObjectPtr<CImageBase> GetImage(PDF::CObject* pImage, BSE::IErrorContext* pContext, int nDepth = 0,
                                         bool bInline = false);

private:
    BSE::CObjectPtr<PDF::CColorSpace> Prepare(PDF::CColorSpace* pColorSpace, BSE::IErrorContext* pContext,
                                              int nDepth);
    bool PrepareColorants(BSE::CIObjectMap<char*>& colorants, BSE::IErrorContext* pContext, int nDepth);
    BSE::CObjectPtr<CFunction> MakeFunction(PDF::CObject* pObject, BSE::IErrorContext* pContext);

protected:
    // Releases every cached object (the document does it while its file is still open).
    void ClearCaches();

private:

    CDocument* m_pOwner;
    int m_nCompliance = 0;
    std::unordered_map<PDF::CObject*, BSE::CObjectPtr<CFunction>> m_functions;
    std::unordered_set<PDF::CObject*> m_functionsUnderWay;
    std::unordered_map<PDF::CObject*, BSE::CObjectPtr<CShading>> m_shadings;
    std::unordered_map<PDF::CObject*, BSE::CObjectPtr<CShadingPattern>> m_shadingPatterns;
    std::unordered_map<PDF::CObject*, BSE::CObjectPtr<CJbig2Compression>> m_jbig2;
    std::unordered_map<PDF::CFont*, BSE::CObjectPtr<CFont>> m_fonts;
    std::unordered_map<PDF::CFont*, std::vector<BSE::CObjectPtr<CType3Font>>> m_type3Fonts;
    std::unordered_map<PDF::CObject*, std::vector<BSE::CObjectPtr<CCharProc>>> m_charProcs;
    std::unordered_map<PDF::CObject*, std::vector<BSE::CObjectPtr<CForm>>> m_forms;
    std::unordered_map<PDF::CObject*, std::vector<BSE::CObjectPtr<CTilingPattern>>> m_tilingPatterns;
    std::unordered_map<int, std::vector<BSE::CObjectPtr<CSoftMask>>> m_softMasksByNumber;
    std::unordered_map<std::string, std::vector<BSE::CObjectPtr<CSoftMask>>> m_softMasksByDigest;
    std::unordered_map<PDF::CObject*, BSE::CObjectPtr<CImageBase>> m_images;
    std::vector<BSE::CObjectPtr<PDF::CColorSpace>> m_imageSpaces;
};

class CDocument : public PDF::CCreator,
                  public CResources,
                  public BSE::CObject,
                  public DOC::IDocument,
                  public DOC::IResourceContainer {
public:
    explicit CDocument(BSE::IErrorContext* pContext);
    ~CDocument() override;

    // True while the PDF document is open.
    bool IsValid() const override { return HasCatalog(); }
    BSE::IErrorContext* GetErrorContext() const { return m_pContext; }
    // The plug made by the creation functions, or null; the document keeps it.
    CErrorContextPlug* GetPlug() const { return m_pPlug.Get(); }
    void AdoptPlug(CErrorContextPlug* pPlug) { m_pPlug = pPlug; }

    // DOC::IDocument
    BSE::CObjectPtr<DOC::IExtractor<BSE::CObjectPtr<DOC::IPage>>>
    CreatePageExtractor(BSE::IErrorContext* pContext) override;
    BSE::CObjectPtr<DOC::IPage> CreatePage(const BSE::CRect& mediaBox) override;
    BSE::CObjectPtr<DOC::IExtractor<DOC::CMetadataEntry>> CreateMetadataExtractor(BSE::IErrorContext*) override;
    BSE::CObjectPtr<DOC::IGenerator<DOC::CMetadataEntry>> CreateMetadataGenerator() override;
    bool FlushSharedResources() override;

    // DOC::IResourceContainer
    void GetId(BSE::CBasicString<unsigned short>& id) override;
    bool GetResourceKey(DOC::IResource* pResource, BSE::CBasicString<unsigned short>& key) override;
    BSE::CObjectPtr<DOC::IColorSpace> GetDeviceColorSpace(int nKind) override;
    BSE::CObjectPtr<DOC::IColorSpace> CreateICCBasedColorSpace(BSE::IBasicStream<unsigned char>* pProfile,
                                                              DOC::IColorSpace* pAlternate) override;
    BSE::CObjectPtr<DOC::IColorSpace> CreateCalGrayColorSpace(const double* pWhite, const double* pBlack,
                                                             const double* pGamma) override;
    BSE::CObjectPtr<DOC::IColorSpace> CreateCalRGBColorSpace(const double* pMatrix, int nMatrix, const double* pWhite,
                                                            const double* pBlack, const double* pGamma) override;
    BSE::CObjectPtr<DOC::IColorSpace> CreateLabColorSpace(const double* pWhite, const double* pBlack,
                                                         const double* pRange) override;
    BSE::CObjectPtr<DOC::IColorSpace> CreateIndexedColorSpace(const unsigned char* pLookup, int nLength,
                                                             DOC::IColorSpace* pBase) override;
    BSE::CObjectPtr<DOC::ISeparationColorSpace> CreateSeparationColorSpace(const char* szColorant,
                                                                          DOC::IColorSpace* pAlternate,
                                                                          DOC::IFunction* pTintTransform) override;
    BSE::CObjectPtr<DOC::INChannelColorSpace>
    CreateNChannelColorSpace(const char* const* pColorants, int nColorants, DOC::IColorSpace* pAlternate,
                             DOC::IFunction* pTintTransform, DOC::IColorSpace* pProcess,
                             const char* const* pComponents, int nComponents) override;
    BSE::CObjectPtr<DOC::IPath> CreatePath() override;

    BSE::CObjectPtr<DOC::IJpegCompression> CreateJpegCompression(int nTransform) override;
    BSE::CObjectPtr<DOC::IGenericDataCompression> CreateGenericDataCompression(int nKind, int nPredictor, int nColors,
                                                                              int nBits, int nColumns,
                                                                              bool bEarlyChange) override;
    BSE::CObjectPtr<DOC::ICcittFaxCompression> CreateCcittFaxCompression(int nK, int nFlags, int nColumns) override;
    BSE::CObjectPtr<DOC::IJbig2Compression> CreateJbig2Compression(BSE::IBasicStream<unsigned char>* pGlobals) override;
    BSE::CObjectPtr<DOC::IJpeg2000Compression> CreateJpeg2000Compression() override;

    BSE::CObjectPtr<DOC::IShadingPattern> CreateShadingPattern(DOC::IShading* pShading,
                                                              const BSE::CTransformMatrix& matrix) override;
    BSE::CObjectPtr<DOC::IMeshShading> CreateMeshShading(int nType, DOC::IColorSpace* pColorSpace,
                                                        int nBitsPerCoordinate, int nBitsPerComponent,
                                                        int nBitsPerFlag, BSE::IBasicStream<unsigned char>* pData,
                                                        DOC::IFunction* pFunction, int nVerticesPerRow) override;
    BSE::CObjectPtr<DOC::IFunctionBasedShading> CreateFunctionBasedShading(DOC::IColorSpace* pColorSpace,
                                                                          const BSE::CRect& domain,
                                                                          const BSE::CTransformMatrix& matrix,
                                                                          DOC::IFunction* pFunction) override;
    BSE::CObjectPtr<DOC::IGradientShading> CreateGradientShading(int nType, DOC::IColorSpace* pColorSpace,
                                                                DOC::IFunction* pFunction, const double p0[2],
                                                                double r0, double r1, double t0, double t1,
                                                                const double p1[2], bool bExtendStart,
                                                                bool bExtendEnd) override;

    BSE::CObjectPtr<DOC::ISampledFunction>
    CreateSampledFunction(const double* pDomainLo, int m, const double* pDomainHi, int, const double* pRangeLo, int n,
                          const double* pRangeHi, int, const int* pSize, int nSize, int nBitsPerSample, int nOrder,
                          const double* pEncodeLo, int nEncode, const double* pEncodeHi, int,
                          const double* pDecodeLo, int nDecode, const double* pDecodeHi, int,
                          BSE::IBasicStream<unsigned char>* pSamples) override;
    BSE::CObjectPtr<DOC::IExponentialFunction>
    CreateExponentialFunction(const double* pDomainLo, int m, const double* pDomainHi, int, const double* pRangeLo,
                              int n, const double* pRangeHi, int, const double* pC0, int nC0, const double* pC1,
                              int nC1, double dN) override;
    BSE::CObjectPtr<DOC::IStitchingFunction>
    CreateStitchingFunction(const double* pDomainLo, int m, const double* pDomainHi, int, const double* pRangeLo,
                            int n, const double* pRangeHi, int, const BSE::CIObjectArray& functions,
                            const double* pBounds, int nBounds, const double* pEncodeLo, int nEncode,
                            const double* pEncodeHi, int) override;
    BSE::CObjectPtr<DOC::IPostScriptFunction>
    CreatePostScriptFunction(const double* pDomainLo, int m, const double* pDomainHi, int, const double* pRangeLo,
                             int n, const double* pRangeHi, int, BSE::IBasicStream<unsigned char>* pProgram) override;
    BSE::CObjectPtr<DOC::IArrayFunction> CreateArrayFunction(const BSE::CIObjectArray& functions) override;

    // Groups, tiling patterns and soft masks (pdfcontexts.h), images and image masks
    // (pdfimages.h).
    BSE::CObjectPtr<DOC::ITransparencyGroup> CreateTransparencyGroup(const BSE::CRect& box,
                                                                    const BSE::CTransformMatrix& matrix,
                                                                    DOC::IColorSpace* pColorSpace, int nFlags) override;
    BSE::CObjectPtr<DOC::ITilingPattern> CreateTilingPattern(bool bColoured, int nTilingType, const BSE::CRect& box,
                                                            const BSE::CTransformMatrix& matrix, double dXStep,
                                                            double dYStep) override;
    BSE::CObjectPtr<DOC::IImage> CreateImage(int nWidth, int nHeight, int nBitsPerComponent,
                                            DOC::IColorSpace* pColorSpace, DOC::IImageCompression* pCompression,
                                            BSE::IBasicStream<unsigned char>* pData,
                                            BSE::IBasicStream<unsigned char>* pSamples, DOC::CMask* pMask,
                                            const DOC::CColorValue* pMatte, bool bShared) override;
    BSE::CObjectPtr<DOC::IImageMask> CreateImageMask(int nWidth, int nHeight, DOC::IImageCompression* pCompression,
                                                    BSE::IBasicStream<unsigned char>* pData,
                                                    BSE::IBasicStream<unsigned char>* pSamples, bool bInverted,
                                                    bool bShared) override;
    BSE::CObjectPtr<DOC::ISoftMask> CreateSoftMask(const double matrix[6], DOC::ITransparencyGroup* pGroup,
                                                  int nSubtype, DOC::IFunction* pTransfer) override;

    // Encodings, CMaps, ToUnicode maps and fonts (pdffonts.h).
    BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding> CreatePredefinedSimpleEncoding(int nKind) override;
    BSE::CObjectPtr<DOC::IDifferenceEncoding> CreateDifferenceEncoding(const char* const* pNames,
                                                                      DOC::IPredefinedSimpleEncoding* pBase) override;
    BSE::CObjectPtr<DOC::IStandardCmapEncoding> CreateStandardCmapEncoding(const char* szName) override;
    BSE::CObjectPtr<DOC::ICustomCmapEncoding> CreateCustomCmapEncoding(const char* szName,
                                                                      BSE::IBasicStream<unsigned char>* pProgram,
                                                                      DOC::ICmapEncoding* pUsed, bool bVertical,
                                                                      const DOC::CCidSystemInfo& info) override;
    BSE::CObjectPtr<DOC::IToUnicode> CreateToUnicode(BSE::IBasicStream<unsigned char>* pProgram,
                                                    DOC::IToUnicode* pUsed) override;
    BSE::CObjectPtr<DOC::ISimpleStreamFont>
    CreateSimpleFont(const unsigned short* szName, const DOC::CFontDescriptorInfo& descriptor,
                     DOC::ISimpleEncoding* pEncoding, DOC::IToUnicode* pToUnicode, int nFormat,
                     BSE::IBasicStream<unsigned char>* pProgram, const DOC::CWidthTable& widths, bool bEmbed) override;
    BSE::CObjectPtr<DOC::ICidKeyedFont>
    CreateCidKeyedFont(const unsigned short* szName, const DOC::CFontDescriptorInfo& descriptor,
                       DOC::ICmapEncoding* pEncoding, DOC::IToUnicode* pToUnicode, int nFormat,
                       BSE::IBasicStream<unsigned char>* pProgram, const DOC::CWidthTable& widths,
                       const DOC::CVerticalMetricsTable& vertical, const DOC::CCidSystemInfo& info,
                       const unsigned short* pCidToGid, int nCidToGid, bool bEmbed) override;
    BSE::CObjectPtr<DOC::IType3Font> CreateType3Font(const unsigned short* szName,
                                                    const DOC::CFontDescriptorInfo& descriptor,
                                                    DOC::ISimpleEncoding* pEncoding, DOC::IToUnicode* pToUnicode,
                                                    const DOC::CWidthTable& widths, const BSE::CRect& box,
                                                    const BSE::CTransformMatrix& matrix) override;
    BSE::CObjectPtr<DOC::ICharProc> CreateCharProc(const char* szName, bool bColoured, const BSE::CRect& box,
                                                  double dWidth) override;

    // The pieces the font factories write: a FontDescriptor, the Widths of a simple font
    // (MissingWidth always; false, traced, unless one list range within codes 0 to 255), DW, W,
    // DW2 and W2 of a CID font, a CIDToGIDMap (the name Identity without a table) and a
    // CIDSystemInfo dictionary.
    PDF::CObjectPtr CreateFontDescriptor(const unsigned short* szName, const DOC::CFontDescriptorInfo& values);
    bool SetSimpleFontWidths(const DOC::CWidthTable& widths, PDF::CObject* pFont, PDF::CObject* pDescriptor);
    bool SetCidFontWidths(PDF::CObject* pFont, const DOC::CWidthTable& widths,
                          const DOC::CVerticalMetricsTable& vertical);
    PDF::CObjectPtr CreateCidToGidMap(const unsigned short* pTable, int nCount);
    PDF::CObjectPtr CreateCidSystemInfo(const DOC::CCidSystemInfo& info);
    // The /Encoding or /UseCMap value of a CMap wrapper: a predefined CMap's name, an embedded
    // CMap's stream; null (traced) for other implementations.
    PDF::CObjectPtr GetCmapEncodingObject(DOC::ICmapEncoding* pEncoding);

    // Releases the matte places of gray images that never served as soft-mask images (they
    // are written as null), then saves.
    bool Save() override;
    void ReleaseMattePlaces();

    using PDF::CCreator::GetFont;
    using CResources::GetFont;

    // A new indirect object of the document's file (null when the file cannot make one).
    PDF::CObjectPtr NewIndirectObject();
    // The shared resource dictionary of glyph procedures and Type 3 fonts, made (and locked)
    // on first use.
    PDF::CObjectPtr GetSharedResources();

private:

    BSE::IErrorContext* m_pContext;
    BSE::CObjectPtr<CErrorContextPlug> m_pPlug;
    BSE::CBasicString<char> m_id;
    PDF::CResources m_sharedResources;
    std::vector<PDF::CObjectPtr> m_mattePlaces;

};

// Opens a PDF from the stream. The option is the PDF document's open-for-update flag (non-zero
// opens for update). A file that does not open throws a PDF::CError with the last error code of
// the caller's handler (0 without one).
BSE::CObjectPtr<CDocument> OpenDocument(PDF::IByteStream* pInput, const PDF::CTextString& password,
                                        BSE::IErrorContext* pContext, int nOption);
// The same, merging the FDF stream into the document.
BSE::CObjectPtr<CDocument> OpenDocumentWithFdf(PDF::IByteStream* pInput, PDF::IByteStream* pFdf,
                                               const PDF::CTextString& password, BSE::IErrorContext* pContext,
                                               int nOption);
// A new empty unencrypted document on the output stream, or null.
BSE::CObjectPtr<CDocument> CreateDocument(PDF::IByteStream* pOutput, BSE::IErrorContext* pContext);

// Reports 0x80300050 with the feature text to the context.
void ReportNotImplemented(BSE::IErrorContext* pContext, const char* szFeature);

} // namespace PDFDOC
