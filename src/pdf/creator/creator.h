// The object creator: a document that builds new PDF objects in its own file.
//
// Colour spaces (device, calibrated, Lab, ICC-based, indexed, separation, DeviceN) and the gray,
// RGB and CMYK spaces that a PDF/A document may use under its output intent; functions, soft
// masks, form, reference and PostScript XObjects, a function shading, transparency groups, OPI
// dictionaries, image masks and signature images; Type 3 fonts and ToUnicode CMaps; outline
// items. Each operation writes its entries in a fixed order and reports no errors of its own:
// a new indirect object that the file cannot make is reported by the file, and the operation
// answers null.
//
// The library also installs the standard Type 1 fonts of every document
// (PDF::CDocument::GetStandardFont and GetHelvetica) through the document's standard-font hook:
// InstallCreatorServices, called by PDF::InstallServices.
//
// Fonts from font programs (creatorfont.cpp) are simple TrueType/Type1 fonts or Type0 fonts over
// a CIDFont; those made as subsets wait, locked, until Save or Close completes them
// (creatorfontcomplete.cpp).
//
// Not available yet (traced "... not available."):
// - a TrueType font that is neither embedded nor symbolic stays a WinAnsiEncoding simple font:
//   the fonts of further code pages are not added to it;
// - CreateAnnotation answers null until the annotation layer installs its annotation builder
//   (SetAnnotationBuilder).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/geometry.h"
#include "colour/cie.h"
#include "colour/devicen.h"
#include "colour/iccbased.h"
#include "colour/indexed.h"
#include "colour/separation.h"
#include "colour/values/colorvalue.h"
#include "images/object/image.h"
#include "pdf/document/document.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/document/outline.h"
#include "text/fonts/font.h"

namespace PDF {

class CAnnotation;
class CInstalledFont;

// Nested colour-space arrays deeper than this are left as they are by ReplaceDeviceColorSpaces.
constexpr int kMaxReplaceDepth = 16;

class CCreator : public CDocument {
public:
    explicit CCreator(BSE::IErrorContext* pErrorContext);
    ~CCreator() override;

    // Completes the pending objects, then saves; true when both succeed.
    bool Save() override;
    // Forgets the colour spaces, completes the pending objects, closes; true when both succeed.
    bool Close() override;
    // Completes the fonts made as subsets and flushes a locked Collection dictionary; true when
    // everything that had to be flushed was flushed. Empties the font caches.
    bool CompletePendingObjects();
    // Completion of one pending font: false when the text used nothing of it.
    bool CompleteCompositeFont(CFont* pFont);
    bool CompleteSimpleFont(CFont* pFont);

    // Colour spaces: each answers a colour space the document owns, or null -----------------
    CColorSpace* CreateColorSpace(const char* szName);
    CCalGrayColorSpace* CreateCalGray(const double whitePoint[3], const double* pBlackPoint, double dGamma);
    CCalGrayColorSpace* CreateDefaultCalGray();
    CCalRGBColorSpace* CreateCalRGB(const double matrix[9], const double whitePoint[3], const double* pBlackPoint,
                                    const double gamma[3]);
    CCalRGBColorSpace* CreateDefaultCalRGB();
    CLabColorSpace* CreateLab(const double whitePoint[3], const double* pBlackPoint, const double* pRange);
    CICCBasedColorSpace* CreateICCBased(BSE::IBasicStream<unsigned char>* pProfile, CColorSpace* pAlternate);
    // nEntries = hival + 1; the lookup table holds nEntries x (components of the base) bytes.
    CIndexedColorSpace* CreateIndexed(int nEntries, const unsigned char* pLookup, CColorSpace* pBase);
    CSeparationColorSpace* CreateSeparation(const unsigned short* szColorant, CColorSpace* pAlternate,
                                            const CObjectPtr& pTintTransform);
    // A separation over DeviceCMYK whose tint 1 is the four-component colour; null for any
    // other number of components.
    CSeparationColorSpace* CreateCMYKSeparation(const unsigned short* szColorant, const DOC::CColorValue& color);
    CColorSpace* CreateDeviceN(int nCount, const unsigned short* const* pColorants, CColorSpace* pAlternate,
                               const CObjectPtr& pTintTransform);
    // 0 gray, 1 RGB, 2 CMYK: the device space, or under PDF/A the space the output intent allows.
    CColorSpace* GetColorSpace(int nKind);
    // The colour-space object with its device spaces replaced by those of GetColorSpace;
    // arrays are changed in place.
    CObjectPtr ReplaceDeviceColorSpaces(const CObjectPtr& pColorSpace);

    // Functions, masks, XObjects, shadings, images ------------------------------------------
    CObjectPtr CreateSampledFunction(int m, int n, const double* pDomain, const double* pRange, const int* pSize,
                                     int nBitsPerSample, BSE::IBasicStream<unsigned char>* pSamples);
    CObjectPtr CreatePostScriptFunction(int m, int n, const double* pDomain, const double* pRange,
                                        BSE::IBasicStream<unsigned char>* pProgram);
    CObjectPtr CreateSoftMask(bool bAlpha, const CObjectPtr& pGroup);
    CObjectPtr CreateAlternateImage(bool bDefaultForPrinting, const CObjectPtr& pImage,
                                    const CObjectPtr& pOptionalContent);
    CObjectPtr CreateReferenceXObject(const BSE::CRect& bbox, const CObjectPtr& pFileSpec, int nPage);
    CObjectPtr CreatePostScriptXObject(const BSE::CRect& bbox, BSE::IBasicStream<unsigned char>* pData,
                                       const CObjectPtr& pLevel1, bool bForm);
    CObjectPtr CreateExternalFormXObject(const BSE::CRect& bbox, const CObjectPtr& pFileSpec, const char* szFilter,
                                         const CObjectPtr& pDecodeParms);
    CObjectPtr CreateFunctionShading(const BSE::CRect& bbox, CColorSpace* pColorSpace,
                                     const DOC::CColorValue& background, const CObjectPtr& pFunction);
    CObjectPtr CreateTransparencyGroup(CColorSpace* pColorSpace, bool bIsolated, bool bKnockout);
    CObjectPtr CreateOPI(const char* szFileName, int nWidth, int nHeight, const double position[8]);
    // An image mask from a bitonal image file; an image over null when the file is not one.
    CImage CreateImageMask(BSE::IBasicStream<unsigned char>* pStream);
    // The image of a signature appearance, made to suit the document's PDF/A part.
    CImage CreateSignatureImage(BSE::IBasicStream<unsigned char>* pStream);

    // Outlines and annotations ----------------------------------------------------------------
    COutline* CreateOutline();
    BSE::CObjectPtr<COutlineItem> CreateOutlineItem(const CString& title, const CObjectPtr& pDestination);
    // Appends a new item to the parent; the item (held by the parent) or null.
    COutlineItem* AddOutlineItem(COutline* pParent, const CString& title, const CObjectPtr& pDestination);
    // Not available yet: null, traced, until the annotation layer installs its builder.
    CAnnotation* CreateAnnotation(const char* szSubtype, const BSE::CRect& rect, const CObjectPtr& pAppearance);
    typedef CAnnotation* (*TAnnotationBuilder)(CCreator* pCreator, const char* szSubtype, const BSE::CRect& rect,
                                               const CObjectPtr& pAppearance);
    static void SetAnnotationBuilder(TAnnotationBuilder pfnBuilder);
    static TAnnotationBuilder GetAnnotationBuilder();

    // Fonts ----------------------------------------------------------------------------------
    CObjectPtr CreateType3Font(const unsigned short* szName, const BSE::CRect& bbox,
                               const BSE::CTransformMatrix& matrix);
    // Codes outside 0 to 255 are refused (nothing changes).
    void AddType3Glyph(const CObjectPtr& pFont, int nCode, const unsigned short* szGlyphName,
                       const CObjectPtr& pProcedure, double dWidth);
    // A ToUnicode CMap stream of nCount codes (at most 65536), or null when no code has a value.
    static CObjectPtr CreateToUnicodeCMap(CDocument* pDocument, const unsigned char* pUsed, int nCount,
                                          const unsigned short* pUnicode, bool bTwoByte, bool bUsedOnly,
                                          const unsigned short* szRegistry);

    // A new font from a font program (TrueType, OpenType, CFF or Type 1, read from its start),
    // under "WinAnsiEncoding", a code-page file's name, "Identity-H", "Identity-V" or a predefined
    // CJK CMap; null when the program cannot serve. The same program bytes, face, encoding and
    // flags give the same font until the fonts are completed.
    CFont* CreateFont(BSE::IBasicStream<unsigned char>* pStream, const unsigned short* szFaceName,
                      const char* szEncoding, bool bSubset, bool bEmbed);
    // CreateFont over an installed font's file or data, cached under the installed font too.
    CFont* GetFontFromInstalled(const CInstalledFont* pInstalled, const char* szEncoding, bool bSubset,
                                bool bEmbed);
    // The folder of the code-page files ("<name>.txt"; empty: the working directory).
    static void SetCodePageFolder(const std::string& folder);
    static std::string GetCodePageFolder();

    int TakeFieldOrder() { return m_nextFieldOrder++; }

    // Portable collections (collection.cpp) --------------------------------------------------
    // The catalog's Collection, or a new one (kept in memory until the document is completed)
    // for the view 1 tile, 2 navigator with details, 3 navigator with tiles, other: none. The
    // compliance is set to the code; a document without pages gets a cover page.
    CObjectPtr CreateCollection(TPDFCompliance nCompliance, int nView);
    // Sets the collection's initial document (adding the file first when needed); false
    // without a collection or when it has one already.
    bool SetInitialDocument(CEmbeddedFile* pFile);
    // Adds a schema field of a kind (0 text, 1 date, 2 number, 3 file name, 4 description,
    // 5 modification date, 6 creation date, 7 size, 8 compressed size); sort 0 none, 1
    // ascending, other descending.
    bool AddSchemaField(const unsigned short* szName, int nKind, int nSort, bool bVisible);
    // Writes out the collection that CreateCollection keeps in memory.
    bool FlushCollection();

private:
    CColorSpace* MakeColorSpace(const CObjectPtr& pObject);
    CObjectPtr ColorSpaceObject(CColorSpace* pColorSpace);
    CObjectPtr NewObject();
    CObjectPtr Replace(const CObjectPtr& pColorSpace, int nDepth);

    CColorSpace* m_pGrayColorSpace = nullptr;
    CColorSpace* m_pRGBColorSpace = nullptr;
    CColorSpace* m_pCMYKColorSpace = nullptr;
    std::vector<CFont*> m_pendingFonts;
    std::unordered_map<std::string, CFont*> m_fontCache;
    std::unordered_map<std::string, CFontDescriptor*> m_descriptorCache;
    int32_t m_nextFieldOrder = 0;
    CObjectPtr m_pCollection; // locked until FlushCollection
};

// The character of a singleton canonical decomposition, or 0 (the table of
// PDF::GetCanonicalEquivalent).
unsigned int GetCanonicalSingleton(unsigned int c);

// The ordering callback of records that begin with a signed 32-bit key.
int CompareIntKeys(const void* pFirst, const void* pSecond);

// Installs the standard Type 1 fonts into the document's standard-font hook (idempotent).
void InstallCreatorServices();

} // namespace PDF
