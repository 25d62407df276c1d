// The PDF/A validator: the document traverser with checks in its hooks, the machinery of a run
// (opening with a compliance, the file-level hooks, the walk from the catalog, the pass over the
// objects the walk did not reach, the end-of-run report) and the findings it hands to its caller
// (per-object flags, font properties, structure types).
//
// Every finding is a BSE::CError reported to the validator's error context, which adds
// "Object No.", "Page No." and "ContextDesc". The validator's observer, attached to the error
// handler during a run, gives each finding its issue category ("PdfIssueCat"), decides
// conformance, records it (repeats counted) and stops the run at the first error on request.
//
// The checks of each area live in the files beside this one (content, colour, images, fonts,
// metadata, structure, annotations and actions, outlines, embedded files, signatures, custom
// checks).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <unordered_map>
#include <vector>

#include "base/codeset.h"
#include "base/palettevector.h"
#include "fonts/truetype/cmap.h"
#include "pdf/objects/error.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/textstring.h"
#include "validator/contextdesc.h"
#include "validator/doctraverser.h"
#include "validator/profile.h"
#include "validator/programfacts.h"
#include "xmp/schema.h"

class CSignatureSettings;

namespace PDF {

class CCMapParser;
class CColorSpace;
class CFont;
class CFontDescriptor;
class CFontProgram;
class CGraphicsState;
class CValidator;

// Sets "PdfIssueCat" and answers the error.
BSE::IError* SetIssueCategory(BSE::IError* pError, uint32_t nCategory);
uint32_t GetIssueCategory(const BSE::IError* pError);
void SetContextDesc(BSE::IError* pError, const unsigned short* szText);
// "(null)" for an error without it.
CDescText GetContextDesc(const BSE::IError* pError);
// The default issue category of a code (0 for the codes that keep none).
uint32_t GetDefaultIssueCategory(uint32_t nCode);
// Whether the code is one of a stream's data that do not decode (Flate, ASCIIHex, ASCII85, LZW,
// JPEG 2000 data): the object whose data they are is marked for writing anew.
bool IsStreamDataError(uint32_t nCode);
// Whether the filters of a stream's Filter entry (a name or an array of names) are among the
// names: every one of them (bAll, and at least one), or any one.
bool FiltersAmong(CObject* pFilter, std::initializer_list<const char*> names, bool bAll);
// Whether every filter of a stream (its Filter entry) is one whose data are read quickly and
// whose corruption the analysis finds: Flate, LZW, ASCIIHex, ASCII85 and run-length data (at
// least one of them).
bool HasOnlyPlainFilters(CObject* pFilter);

// While it lives, the errors of stream data that do not decode (IsStreamDataError) that the
// handler takes are kept from it (and from its observers: they are no findings), each handed to
// OnStreamDataError; other errors go on.
class CStreamDataErrorProbe : public BSE::IErrorObserver {
public:
    // With bCodecErrors, the image codecs' own errors (invalid codes, errors of their data) are
    // taken as well.
    explicit CStreamDataErrorProbe(BSE::CErrorHandler* pHandler, bool bCodecErrors = false);
    ~CStreamDataErrorProbe() override;
    CStreamDataErrorProbe(const CStreamDataErrorProbe&) = delete;
    CStreamDataErrorProbe& operator=(const CStreamDataErrorProbe&) = delete;

    void Notify(BSE::IError* pError) override;
    // Whether such an error came.
    bool HasSeenError() const { return m_bSeen; }

protected:
    virtual void OnStreamDataError(BSE::IError* pError) { (void)pError; }

private:
    BSE::CErrorHandler* m_pHandler;
    BSE::IErrorObserver* m_pPrevious = nullptr;
    bool m_bCodecErrors;
    bool m_bSeen = false;
};

// The object flag of an image or font file whose data the analysis decoded to their end with
// nothing reported (the copy need not decode them again to find data that decode only part way).
constexpr uint32_t kObjectDecodesCleanly = 0x2000000;
// The object flag of an image whose data the analysis read (CheckImageData): the findings of
// that reading are in the flags (0x100 short or unsized, 0x80 damaged data, kObjectDecodesCleanly).
constexpr uint32_t kObjectImageDataRead = 0x8000;

// The images whose data an analysis decoded to their end with nothing reported, by a digest of
// their encoded data and of the entries their decoding depends on: an analysis handed the same
// record (the output's, after the input's) need not decode such data again, as they decode the
// same. Past kMaxEntries digests no more are added.
class CDecodedImageRecord {
public:
    using CDigest = std::array<unsigned char, 16>;
    static constexpr size_t kMaxEntries = size_t(1) << 16;
    bool Has(const CDigest& digest) const { return m_digests.count(digest) != 0; }
    void Add(const CDigest& digest) {
        if (m_digests.size() < kMaxEntries)
            m_digests.insert(digest);
    }

    // The samples of JPEG 2000 images that the analysis decoded whole and cleanly, kept for the
    // copy that writes such data anew (an output that may not hold them), so that it need not
    // decode them again: by the image's object number in the analysed file, at most
    // kMaxKeptSampleBytes in all (images beyond that are decoded again), each taken once.
    // Nothing is kept until the conversion asks for it, nor after it stops.
    static constexpr int64_t kMaxKeptSampleBytes = int64_t(32) << 20;
    void KeepJPXSamples(bool bKeep) {
        m_bKeepSamples = bKeep;
        if (!bKeep) {
            m_kept.clear();
            m_nKeptBytes = 0;
        }
    }
    // Whether the samples of nBytes of a JPEG 2000 image (no other filter, no opacity channel
    // in the data) have room to be kept.
    bool KeepsSamplesOf(CObject* pImage, int64_t nBytes) const;
    void Keep(int nObject, std::vector<unsigned char> samples) {
        const int64_t n = static_cast<int64_t>(samples.size());
        if (!m_bKeepSamples || nObject <= 0 || m_nKeptBytes + n > kMaxKeptSampleBytes || m_kept.count(nObject) != 0)
            return;
        m_nKeptBytes += n;
        m_kept.emplace(nObject, std::move(samples));
    }
    // Hands over the kept samples of the image; false when none are kept.
    bool Take(int nObject, std::vector<unsigned char>& samples) {
        auto it = m_kept.find(nObject);
        if (it == m_kept.end())
            return false;
        samples = std::move(it->second);
        m_nKeptBytes -= static_cast<int64_t>(samples.size());
        m_kept.erase(it);
        return true;
    }

private:
    std::set<CDigest> m_digests;
    bool m_bKeepSamples = false;
    std::map<int, std::vector<unsigned char>> m_kept;
    int64_t m_nKeptBytes = 0;
};
// The PDF/A-2 upgrade state: 0 becomes 3, 2 becomes 1, 1 and 3 stay.
void UpdateUpgradeState(int& nState);
// Deep comparison: numbers within a relative 0.0001, dictionaries without Filter, Length and
// DecodeParms, streams by their decoded data; indirect objects being compared already (a
// cycle) are unequal, and so is anything nested deeper than the comparison's bound.
bool ObjectsEqual(CObject* a, CObject* b);
// True when a byte of the string's value is 0.
bool StringHasNul(CObject* pString);

// The first subtable of a parsed cmap with the platform and encoding identifiers, or null.
const TTF::CCMap::SRecord* FindCmapSubtable(const TTF::CCMap& cmap, uint16_t nPlatformID, uint16_t nEncodingID);
// A key predicate that accepts every key (for the tree walks that are to see all keys).
bool AcceptAnyKey(const char* szKey);

// References followed in an integer position before the file counts as corrupt.
constexpr int kMaxIntegerReferenceChain = 128;
// Type 3 glyph procedures validated inside each other (a glyph showing text in its own font).
constexpr int kMaxGlyphProcedureDepth = 8;
// Actions checked inside each other along Next; a longer chain ends with a trace.
constexpr int kMaxActionDepth = 256;
// Outline levels checked below the outline root; deeper items are traced and not checked.
constexpr int kMaxOutlineCheckDepth = 256;
// Embedded PDF files validated inside each other; a file at this depth is not validated and
// counts as not shown to be PDF/A.
constexpr int kMaxEmbeddedDepth = 4;
// The largest in-memory copy of an embedded file; beyond it the copy goes on in a temporary file.
constexpr int64_t kMaxEmbeddedInMemory = int64_t(64) << 20;

// The font problem and usage bits (CFont::m_nProblems).
namespace fontproblems {
constexpr uint32_t kGlyphMissing = 0x1, kEncodingNotAllowed = 0x2, kNeedsToUnicode = 0x4, kNotEmbedded = 0x8,
                   kCmapDuplicate = 0x10, kCIDSet = 0x20, kCharSet = 0x40, kWidths = 0x80, kRewrite = 0x100,
                   kWrongKind = 0x200, kToUnicodeInvalid = 0x400, kUnicodeUnknown = 0x800,
                   kCIDToGIDMapStream = 0x1000, kChecked = 0x10000000, kClipping = 0x20000000,
                   kVisible = 0x40000000, kUsed = 0x80000000;
} // namespace fontproblems

// Whether a name is one of the predefined CMaps PDF/A-2 and PDF/A-3 allow.
bool IsListedPredefinedCMap(const char* szName);
// Whether a UTF-16 name is one of the standard-font names and their aliases (case-sensitive).
bool IsStandardFontName(const unsigned short* szName);
// Whether a simple font dictionary may go without its widths and descriptor at a conformance
// level: a standard font's name below PDF 2.0.
bool IsExemptStandardFont(const CObjectPtr& pFont, TPDFCompliance nCode);

class CValidatorErrorObserver : public CErrorRecorder {
public:
    explicit CValidatorErrorObserver(CValidator* pValidator);
    ~CValidatorErrorObserver() override;

    void OnError(BSE::IError* pError) override;
    virtual void Start();
    virtual void Stop();

    bool IsActive() const { return m_bAttached; }
    int GetLevel() const { return m_nLevel; }
    void SetLevelOverride(int nLevel) { m_nLevelOverride = nLevel; }
    // The handler observed (null when the validator has no error context).
    BSE::CErrorHandler* GetHandler() const { return m_pHandler; }
    void SetHandler(BSE::CErrorHandler* pHandler) { m_pHandler = pHandler; }

private:
    CValidator* m_pValidator;
    bool m_bPDFA = false;
    int m_nPreviousLevel = -1;
    int m_nLevelOverride = -1;
    int m_nLevel = 0;
    uint32_t m_nCodeMask = 0;
};

class CValidator : public CDocTraverser, public CFileEventListener {
public:
    // A key-table row: key, kinds, minimum compliance code, expected value.
    struct KeySpec {
        const char* m_szKey;
        uint32_t m_nKinds;
        int16_t m_nMinVersion;
        const char* m_szExpected;
    };
    struct KeyTable {
        const KeySpec* m_pRows;
        int m_nRows;
    };
    // The codes (CIDs for a composite font) a font showed outside ActualText, out of the codes
    // recorded (the font's code count when first shown, grown when a higher code is shown).
    // Filled by the text checks, read by the document-wide font checks and the font repair.
    using CFontProps = CCodeSet;

    // Sets the current object number for the scope (indirect objects only).
    class CObjectScope {
    public:
        CObjectScope(CValidator* pValidator, CObject* pObject);
        ~CObjectScope();
        CObjectScope(const CObjectScope&) = delete;
        CObjectScope& operator=(const CObjectScope&) = delete;

    private:
        CValidator* m_pValidator;
        int m_nSaved;
        bool m_bSet;
    };

    explicit CValidator(CDocument* pDocument);
    ~CValidator() override;

    void Reset();
    void SetStopOnFirstError(bool b) { m_bStopOnFirstError = b; }
    void SetRecordFindings(bool b) { m_bRecordFindings = m_bReportDetails = b; }
    void SetReportSummary(bool b) { m_bReportSummary = b; }
    void SetEmbeddedFilesInMemory(bool b) { m_bEmbeddedFilesInMemory = b; }
    void SetMarkErrorObjects(bool b) { m_bMarkErrorObjects = b; }
    // The record of cleanly decoded image data that the run consults and adds to (none: each
    // image's data are decoded).
    void SetDecodedImages(std::shared_ptr<CDecodedImageRecord> pRecord) { m_pDecodedImages = std::move(pRecord); }

    bool Open(IByteStream* pStream, const CTextString& password, TPDFCompliance nCompliance);
    // Reads a custom-check profile (an INI file); null removes the profile. False, reported as
    // 0x8041080C, when it cannot be read (the validator then runs without custom checks).
    bool SetCustomChecks(IByteStream* pStream);
    CValProfile* GetProfile() const { return m_pProfile.Get(); }
    bool Validate();

    // Hands the objects' flags over; until the next run the validator records no more (the
    // objects read later would only fill a second table that nobody reads).
    void TakeObjectFlags(BSE::CPaletteVector& flags);
    // The fonts' shown codes, by font (a record stays where it is while others are added).
    using CFontPropsMap = std::unordered_map<CFont*, CFontProps>;
    void GetFontProps(CFontPropsMap& props) const { props = m_FontProps; }
    // Hands the fonts' shown codes over (the run's record of them is then empty).
    void TakeFontProps(CFontPropsMap& props) {
        props = std::move(m_FontProps);
        m_FontProps.clear();
    }
    void GetStructTypes(std::set<std::string>& types) const { types = m_StructTypes; }
    // The structure types met with their result: 1 standard for the target, 2 not.
    const std::map<std::string, int>& GetStructTypeResults() const { return m_StructTypeCache; }
    uint32_t GetSummaryCategories() const;
    // Fonts of the document's font cache that are not descendants of a Type 0 font.
    int CountTopLevelFonts() const;
    bool ClearFindings();

    BSE::CError* NewIssue(uint32_t nCode, uint32_t nCategory);
    BSE::CError* NewIssue(uint32_t nCode, uint32_t nCategory, const char* szName, const char* szText);
    // Builds and reports in one step.
    void Issue(uint32_t nCode, uint32_t nCategory, const char* szName = nullptr, const char* szText = nullptr);
    void SetObjectFlags(int nObjNo, uint32_t nBits);
    uint32_t GetObjectFlags(int nObjNo) const;

    bool CheckKeys(const KeyTable& table, CObject* pDict, uint32_t nCategory);
    void CheckNumber(bool bInteger, bool bNumberKind, double dValue);
    void CheckInteger(CObject* pObject);
    void CheckIntegerRange(int64_t n);
    void CheckArrayLength(CObject* pArray, const char* szName, int nRequired);
    // At level a: a Lang entry (of the catalog, a structure element or a marked-content
    // property list) must be a language identifier.
    void CheckLanguage(const CObjectPtr& pLang);
    bool CheckAdditionalActions(const CObjectPtr& pAA);
    // Reports the code (category 0x80000000, "neg") when a tri-state setting (1 required,
    // 2 prohibited) disagrees with the fact.
    void CheckTriState(int nSetting, bool bFact, uint32_t nCode);
    bool CheckPageTree(const CObjectPtr& pRoot);
    void CheckPageBox(CObject* pRect, const char* szName);
    // Pre-analysis: flags the page's annotations that need an appearance none can be made for.
    void MarkAnnotationsWithoutAppearance(const CObjectPtr& pPage, const CObjectPtr& pAnnots);
    // Pre-analysis: the annotation's appearance ("N", else "R", else "D", else the first
    // entry; each state of a state dictionary) validated with a fresh graphics state.
    void CheckAnnotationAppearances(const CObjectPtr& pAnnot, bool bVariableText);

    // Hooks.
    CContentParser* CreateContentParser(IByteStream* pStream, const BSE::CRect& box, int nRotation) override;
    virtual bool OnFile(CFileImpl* pFile);
    bool OnEncrypt(const CObjectPtr& pEncrypt) override;
    bool OnCatalog(const CObjectPtr& pCatalog) override;
    bool OnPageTreeNode(const CObjectPtr& pNode, const CObjectPtr& pParent, int& nPages) override;
    bool OnPage(const CObjectPtr& pPage, const CObjectPtr& pParent) override;
    bool OnContents(const CObjectPtr& pContents, BSE::CObjectPtr<IByteStream>& pStream) override;
    bool OnContentStream(const CObjectPtr& pContent, BSE::CObjectPtr<IByteStream>& pStream) override;
    bool OnRenderingIntent(const char* szIntent) override;
    void OnAddContextInfo(BSE::IError* pError) override;
    // Ends the run with 0x80410601 when the observer asked for a stop.
    void OnCheckpoint() override;
    virtual bool OnEndValidation();
    virtual void OnObjectRead(int nObjNo);
    virtual void OnXrefRepaired();

    // File events.
    void OnLoadObject(CFileImpl* pFile, int nObjNumber, int nGenNumber) override;
    void OnObjectLoaded(CFileImpl* pFile, int nObjNumber) override;
    void OnRepair(CFileImpl* pFile) override;
    void OnStructureRepaired(CFileImpl* pFile, uint32_t nCode) override;

    // Content, colour, image, graphics-state, transparency, form, pattern, shading and
    // output-intent checks (contentvalidator.cpp and the files beside it).
    bool OnColorSpace(const CObjectPtr& p) override;
    bool CheckColorSpace(CColorSpace* pSpace, bool bReportDevice, bool bInline);
    bool CheckColorSpaceObject(const CObjectPtr& pObject, bool bReportDevice, bool bInline);
    bool OnImage(const CObjectPtr& pImage) override;
    bool CheckImage(const CObjectPtr& pImage, bool bThumbnail, bool bSoftMask, bool bStencilMask);
    // Reads an image's sample data once per image object, as far as its size (and a bounded
    // part past it); an image without a valid size is not decoded. The findings mark the object
    // for the copy (0x100 short or unsized, 0x80 damaged data, kObjectDecodesCleanly); for an
    // image that content draws (bDrawn) a size that is not valid or data that give less are
    // reported too (the errors of the decoders are reported for any). False when the object's
    // data were checked before.
    bool CheckImageData(const CObjectPtr& pImage, bool bDrawn);
    // The kind of an XObject as it is drawn: 1 a form, 2 an image, 0 neither.
    static int XObjectKind(const CObjectPtr& pXObject);
    bool OnXObject(const CObjectPtr& pXObject) override;
    bool OnForm(const CObjectPtr& pForm) override;
    bool OnPattern(const CObjectPtr& pPattern) override;
    bool OnShading(const CObjectPtr& pShading) override;
    bool OnFunction(const CObjectPtr& pFunction) override;
    bool OnExtGState(const CObjectPtr& pExtGState) override;
    void CheckHalftoneTransfer(const CObjectPtr& pHT);
    bool CheckSoftMask(const CObjectPtr& pSoftMask);
    bool OnTransparencyGroup(const CObjectPtr& pGroup) override;
    bool OnOutputIntents(const CObjectPtr& pIntents) override;
    bool CheckIccProfile(const CObjectPtr& pProfile, int& nModel, bool bOutputIntent);
    // The profiles whose Alternate is being checked (CheckIccProfile), innermost last.
    std::vector<CObject*> m_profilesInCheck;
    // The blending colour space a PDF/A-2 or -3 page with transparency needs without an
    // output intent.
    void CheckPageBlendingSpace(const CObjectPtr& pPage);
    // Font checks (fontchecks.cpp, fontfilechecks.cpp): the whole check of one font
    // dictionary, once per font object and run; false only when a font-kind hook stopped.
    virtual bool CheckFont(const CObjectPtr& pFont);
    bool OnResources(const CObjectPtr& pResources) override;
    bool CheckFontEncoding(const CObjectPtr& pEncoding, CFont* pFont);
    bool OnType1Font(const CObjectPtr& pFont) override;
    bool OnTrueTypeFont(const CObjectPtr& pFont) override;
    bool OnType3Font(const CObjectPtr& pFont) override;
    bool OnType0Font(const CObjectPtr& pFont) override;
    bool CheckCIDFontType0(const CObjectPtr& pCIDFont, const CObjectPtr& pFont);
    bool CheckCIDFontType2(const CObjectPtr& pCIDFont, const CObjectPtr& pFont);
    // nKind: 0 CIDFontType0, 1 Type 1, 2 TrueType, 3 Type 3; pFont is the Type 0 font of a
    // CIDFont.
    bool CheckFontDescriptor(const CObjectPtr& pDescriptor, const CObjectPtr& pFont, bool bComposite, int nKind);
    bool CheckType1FontFile(const CObjectPtr& pFile, const CObjectPtr& pDescriptor, const CObjectPtr& pFont);
    bool CheckTrueTypeFontFile(const CObjectPtr& pFile, const CObjectPtr& pDescriptor, const CObjectPtr& pFont);
    bool CheckFontFile3(const CObjectPtr& pFile, const CObjectPtr& pDescriptor, const CObjectPtr& pFont);
    // The encoding check of a Type 0 font (cmapchecks.cpp): predefined CMap names by part,
    // embedded CMap streams.
    bool CheckCompositeEncoding(const CObjectPtr& pEncoding, const CObjectPtr& pFont, CFont* pObject);
    bool IsAllowedPredefinedCMap(const char* szName);
    // Codespace ranges, mappings and WMode of a parsed embedded CMap.
    void CheckCMapProgram(const CCMapParser& parser, const CObjectPtr& pStream, CFont* pObject);
    // Whether the document-wide pass asks the font for a ToUnicode CMap.
    bool NeedsToUnicode(CFont* pFont);
    // The font object of a dictionary (null when the document has none for it).
    CFont* FontOf(const CObjectPtr& pFont);
    // The record of shown codes of a font (made on first use with the font's code count).
    CFontProps& FontPropsOf(CFont* pFont);
    // Document-wide font checks after the walk (fontpass.cpp): the fonts, then the
    // descriptors with embedded programs.
    void CheckDocumentFonts();
    void CheckSubsetSets(const std::vector<CFont*>& fonts);
    // A release point of the document's parsed font programs (after a page, after a font).
    void ReleaseFontPrograms();
    // The fonts whose objects stay loaded between pages are the kFontObjectsKept used last
    // (the font check notes each use); after a page the objects of the others are unloaded
    // (ReleaseFontObjects), so that memory stays flat in the fonts of a document. A font's
    // object keeps what the checks noted in it and reads its dictionary again when asked.
    static constexpr size_t kFontObjectsKept = 32;
    void NoteFontInUse(CFont* pFont);
    void ReleaseIdleFontObjects();
    // Unloads the font's loaded dictionary and the loaded objects it reaches (descriptor, font
    // file, descendant, widths, encoding, ToUnicode...): a bounded walk that loads nothing and
    // leaves locked and changed objects alone.
    void ReleaseFontObjects(CFont* pFont);
    // The same walk from any object (a descriptor read by itself, say).
    void ReleaseLoadedObjects(CObject* pObject);
    // Releases the objects of the fonts (ReleaseFontObjects) and those that the other object
    // reaches when the scope ends, after a document-wide check of them.
    struct SFontObjectsRelease {
        CValidator* m_pValidator;
        CFont* const* m_pFonts;
        size_t m_nFonts;
        CObject* m_pOther = nullptr;
        ~SFontObjectsRelease() {
            m_pValidator->ReleaseLoadedObjects(m_pOther);
            for (size_t i = 0; i < m_nFonts; ++i)
                m_pValidator->ReleaseFontObjects(m_pFonts[i]);
        }
    };
    virtual void MarkOCUsage(const CObjectPtr& pOC);
    // The profile's image-resolution and scan-colour rules (customchecks.cpp).
    virtual bool CheckImageResolution(const CObjectPtr& pImage, bool bScanned);
    void CheckCustomFile(CFileImpl* pFile);
    void CheckCustomPage(const CObjectPtr& pPage);
    void CheckCustomFilters(CObject* pStream);
    // The profile's font lists, embedding of non-standard fonts and subsetting (font check),
    // and its embedding rule for used fonts (document-wide pass).
    void CheckCustomFont(const CObjectPtr& pFont, CFont* pObject);
    void CheckCustomEmbedding(CFont* pFont, bool bUsed, bool bProgram);
    // An Indexed lookup shorter than components x (hival + 1); layers and hidden layers.
    void CheckLookupSize(const CObjectPtr& pLookup, int nComponents, int64_t nHival);
    void CheckCustomLayers(const CObjectPtr& pProperties);

    // Annotations, actions, the interactive form and destinations (interactive.cpp).
    bool OnAnnotation(const CObjectPtr& pAnnot) override;
    bool OnAction(const CObjectPtr& pAction) override;
    bool OnAcroForm(const CObjectPtr& pForm) override;
    bool OnDestination(const CObjectPtr& pDest) override;
    bool CheckDestination(const CObjectPtr& pDest, bool bRemote);
    // "Dest" with "A" (0x0041860C), then each checked: of an annotation or outline item.
    void CheckDestinationAndAction(const CObjectPtr& pObject);
    // An appearance stream validated as a form XObject under the annotation's placement.
    void CheckAppearanceStream(const CObjectPtr& pAnnot, const CObjectPtr& pStream);
    // Outlines (outlinecheck.cpp).
    bool OnOutlines(const CObjectPtr& pOutlines) override;
    bool OnOutlineItem(const CObjectPtr& pItem, const CObjectPtr& pParent) override;
    // File specifications, embedded and associated files (embeddedcheck.cpp).
    bool CheckFileSpec(const CObjectPtr& pSpec, bool bRecommendDesc, bool bThroughAF);
    bool CheckEmbeddedFile(const CObjectPtr& pStream, const CTextString& name);
    virtual bool CheckAssociatedFiles(const CObjectPtr& pAF);
    bool OnEmbeddedFilesTree(const CObjectPtr& pNode);
    // One embedded file stream with the file name of its specification; validates an embedded
    // PDF file in a PDF/A-2 run.
    virtual bool OnEmbeddedFile(const CObjectPtr& pStream, const CTextString& name);
    // Validates the PDF file in the stream for the compliance by a nested validator; true when
    // the nested run went through without an error. Its findings join this run's.
    virtual bool ValidateEmbeddedPdf(IByteStream* pStream, const std::u16string& name, TPDFCompliance nCompliance);
    // End of a PDF/A-3 run: file specifications that no AF entry associates.
    void CheckUnassociatedFileSpecs();
    // Signatures (signaturecheck.cpp): true when the signature verifies; else msg says why.
    bool CheckSignature(const CSignatureSettings& settings, std::u16string& msg);
    // The ParentTree value of a StructParents key (bArray: of a content stream, an array of
    // elements) or a StructParent key (an element), checked; null when there is none.
    virtual CObjectPtr LookupParentTree(int nKey, const CObjectPtr& pObject, bool bArray);

    // Metadata (metadatacheck.cpp).
    bool OnInfo(const CObjectPtr& pInfo) override;
    bool OnDocumentMetadata(const CObjectPtr& pMetadata) override;
    bool OnMetadata(const CObjectPtr& pMetadata) override;
    // Structure (structurecheck.cpp).
    struct StructElemTask {
        CObjectPtr m_pElement;
        CObjectPtr m_pParent;
        int m_nDepth;
    };
    bool OnStructTreeRoot(const CObjectPtr& pRoot) override;
    // OnStructTreeRoot, then the pages it loaded are released.
    bool CheckStructTreeReleasingPages(const CObjectPtr& pStructTreeRoot);
    bool CheckStructElem(const CObjectPtr& pElement, const CObjectPtr& pParent, int nDepth);
    bool IsStandardStructType(const char* szName);
    bool HasObjectReference(const CObjectPtr& pElement, const CObjectPtr& pPage, const CObjectPtr& pObject);
    bool HasMarkedContentReference(const CObjectPtr& pElement, const CObjectPtr& pPage, const CObjectPtr& pStream,
                                   const CObjectPtr& pOwner, int64_t nMcid);
    // The object and marked-content references among the kids of an element of many kids, by the
    // keys of the objects they name (ReferenceKey), so that the checks above of each annotation
    // and each marked-content sequence of the element do not scan all its kids.
    struct SElementReferences {
        bool m_bScanned = false; // a kid names a direct or unnumbered object: the kids are scanned
        std::set<std::array<int64_t, 2>> m_objects; // page, object
        std::set<std::array<int64_t, 4>> m_marked; // page, MCID, stream, owner (see structurecheck.cpp)
    };
    // The references of the element, made on the first call for it; null when its kids are to
    // be scanned (few kids, or a direct element).
    const SElementReferences* ElementReferences(const CObjectPtr& pElement);
    // Trees (treecheck.cpp): false when a cycle ended the walk of the tree.
    bool CheckNumberTreeNode(const CObjectPtr& pNode, const CObjectPtr& pRoot);
    virtual bool OnNameTreeNode(const CObjectPtr& pNode, const CObjectPtr& pRoot);
    // The field hierarchy from the form's Fields array; each field's kids are walked once.
    void CheckFields(const CObjectPtr& pFields);
    bool CheckFieldNode(const CObjectPtr& pField, const CObjectPtr& pParent);
    // Optional content, collections and measurement (occheck.cpp).
    bool CheckOCProperties(const CObjectPtr& pProperties);
    bool CheckOCConfig(const CObjectPtr& pConfig, const CObjectPtr& pOCGs);
    bool CheckCollection(const CObjectPtr& pCollection);
    bool CheckViewports(const CObjectPtr& pViewports);
    bool CheckNumberFormats(const CObjectPtr& pFormats);
    // The page being checked (null outside a page).
    CObjectPtr CurrentPage();
    // Extension schemas of the document metadata (PDF/A-2 and -3), for the other metadata.
    BSE::CObjectPtr<XMP::CSchemaDescriptionPool> m_pCustomSchemas;
    // The output intent of the run (reset by every run).
    CObjectPtr m_pOutputIntentProfile;
    CColorSpace* m_pOutputIntentColorSpace = nullptr;
    // The graphics state in force in the content being validated (none outside content).
    CGraphicsState* m_pGraphicsState = nullptr;
    // The resources of the content whose Do paints the form being reached (null for forms
    // reached otherwise, such as appearances): names the form lacks are looked up there.
    const CResources* m_pPaintingResources = nullptr;
    // The colour spaces this run marked as checked (their marks are cleared when a run starts).
    std::vector<CColorSpace*> m_CheckedColorSpaces;
    // Nested form and pattern parses of the current page (a bound on hostile nesting).
    long long m_nNestedParses = 0;
    int m_iNestedParsesPage = -1;

    const CErrorRecorder& GetRecorder() const { return m_Observer; }

    // Run settings.
    bool m_bStopOnFirstError = false;
    bool m_bRecordFindings = true;
    bool m_bReportDetails = false;
    bool m_bReportSummary = false;
    bool m_bEmbeddedFilesInMemory = false;
    bool m_bMarkErrorObjects = false;
    std::shared_ptr<CDecodedImageRecord> m_pDecodedImages;
    bool m_bConversionHints = false;
    // The largest in-memory copy of an embedded file (kMaxEmbeddedInMemory unless lowered).
    int64_t m_nMaxEmbeddedInMemory = kMaxEmbeddedInMemory;
    // Embedded PDF files this validator is nested in (0 for the outer run).
    int m_iEmbeddedDepth = 0;
    // The annotation whose appearance is being validated (null otherwise).
    CObjectPtr m_pCurrentAnnotation;
    // Run state.
    bool m_bValidating = false;
    // Stop-on-first-error met a finding; the run ends at the next checkpoint.
    bool m_bStopRequested = false;
    bool m_bConforming = true;
    bool m_bErrorFound = false;
    uint32_t m_iIssueCategories = 0;
    bool m_bSavedConforming = true;
    bool m_bSavedErrorFound = false;
    uint32_t m_iSavedIssueCategories = 0;
    int m_iObjectNo = 0;
    CContextDescription* m_pContextDesc = nullptr;
    // State of the checks that later areas fill.
    bool m_bSignaturePresent = false;
    bool m_bAnyPageText = false;
    int m_iVisualChange = 0;
    bool m_bStructTreeUsable = false;
    int m_iStructureFlags = 0;
    // By page number: whether the page is typed Page (1) or not (2), 0 not yet looked at.
    std::vector<uint8_t> m_pageTypes;
    bool m_bInStructTree = false;
    bool m_bAppearanceUnfixable = false;
    bool m_bGStateNestingExceeded = false;
    // A content whose reading stopped before its end (at an operator or token it could not
    // read): what follows, which a copy may read on, is not known to nest within the limit.
    bool m_bContentReadShort = false;
    bool m_bLimitTracking = true;
    int m_iFormDepth = 0;
    bool m_bTransparency = false;
    bool m_bBlankPage = true;
    bool m_bUnicodeText = false;
    bool m_bScannedImage = false;
    bool m_bColored = false;
    std::vector<std::u16string> m_InconsistentColorants;
    // Type 3 glyph procedures being validated inside each other (bounded by
    // kMaxGlyphProcedureDepth).
    int m_iGlyphProcedureDepth = 0;
    // Embedded CMaps followed through UseCMap (outside PDF/A).
    int m_iUseCMapDepth = 0;

protected:
    friend class CValidatorErrorObserver;
    friend class CContentValidator;
    void StartFileEvents();
    // Before a run: objects lose their user data (the cached fonts and colour spaces hang
    // there) and the document's colour spaces their checked marks, so every run checks anew.
    // With report details: the recorded findings, in the order they came.
    void ReportRecordedFindings();
    // At an early end of a run: the stop as a finding when no finding rejects the file yet.
    void ReportStopUnlessRejected();
    void ForgetCachedState();

    CValidatorErrorObserver m_Observer;
    BSE::CPaletteVector m_ObjectFlags;
    bool m_bObjectFlagsTaken = false;
    CFontPropsMap m_FontProps;
    // The fonts used last, oldest first (see NoteFontInUse).
    std::vector<CFont*> m_RecentFonts;
    // By object number: the objects the run unloaded after reading them (ReleaseFontObjects).
    // What reading such an object again reports was told when it was first read, and is not
    // counted again: per load under way (innermost last), whether it reads a released object
    // (or, within such a read, one read before).
    std::vector<bool> m_ReleasedObjects;
    std::vector<bool> m_ReleasedReads;
    bool IsRereadingReleased() const { return !m_ReleasedReads.empty() && m_ReleasedReads.back(); }
    // The font objects the document held before this run (skipped by the document-wide pass).
    std::set<CFont*> m_EarlierFonts;
    // What the document-wide font checks read of the embedded program of a descriptor, taken
    // when the program is first read in the run (so that it is not read again after the
    // document released it): whether it could be read, whether it is OpenType, its format,
    // glyph count, glyph widths (PDF/A only) and, for a descriptor with a CharSet, what the
    // CharSet misses of the program's glyph names (the CharSet and the names are known at
    // that read; which glyphs are shown only at the end). Emptied at the start of a run and by
    // the subset-set checks.
    struct SProgramFacts {
        // The widths' block (WidthTable; null: none noted).
        const unsigned char* m_pWidths = nullptr;
        // The glyph names the CharSet lacks, then the CharSet's names no glyph has (see
        // CharSetMisses in fontpass.cpp; null: none).
        const unsigned char* m_pCharSetMisses = nullptr;
        int m_nGlyphs = 0;
        uint8_t m_nFormat = 0;
        bool m_bProgram = false;
        bool m_bOpenType = false;
        bool m_bNames = false; // the CharSet was held against the glyph names
        bool HasWidths() const { return m_pWidths != nullptr; }
        // The width of a glyph below m_nGlyphs, as the program gave it.
        double GetWidth(int nGlyph) const { return WidthTable::WidthOf(m_pWidths, static_cast<size_t>(nGlyph)); }
        // The facts as one block (for m_FactsStore) and back; a null block: no program.
        std::vector<unsigned char> Encode(const std::vector<unsigned char>& widths,
                                          const std::vector<unsigned char>& misses) const;
        static SProgramFacts Decode(const unsigned char* pBlock);
    };
    // By descriptor (its identity, CFontDescriptor::GetIdentity: descriptors may go as idle ones
    // and come again), the block of its program's facts in m_FactsStore (null: no program); a
    // node of a few bytes per descriptor of the run.
    std::unordered_map<uint64_t, const unsigned char*> m_ProgramFacts;
    CBlockStore m_FactsStore;
    // Frees the noted facts.
    void ForgetProgramFacts();
    // The program of a font's descriptor, read now (null: none or unreadable), with its facts
    // noted on the first read of the run.
    CFontProgram* ReadProgramNotingFacts(CFont* pFont);
    // The noted facts of a font's program; read (and noted) when not noted yet. False for a
    // font without a descriptor.
    bool ProgramFactsOf(CFont* pFont, SProgramFacts& facts);
    // The identity of the descriptor last asked for with its facts (the strings of a page mostly
    // show in one font after another); none when none.
    std::optional<uint64_t> m_lastFactsDescriptor;
    SProgramFacts m_lastFacts;
    std::set<std::string> m_StructTypes;
    std::set<int> m_FileSpecObjects;
    // Pending element checks of the structure-tree walk (empty between walks).
    std::deque<StructElemTask> m_StructElemTasks;
    // By the element's object number, for the run.
    std::unordered_map<int, SElementReferences> m_ElementReferences;
    // Structure types met: 1 standard for the target, 2 not.
    std::map<std::string, int> m_StructTypeCache;
    // A number tree (bNumbers) or name tree node with its kids.
    bool CheckTreeNode(const CObjectPtr& pNode, const CObjectPtr& pRoot, bool bNumbers);
    int m_iFieldDepth = 0;
    // The fields (object numbers) whose kids the field walk has entered.
    std::unordered_set<int> m_FieldsWalked;
    // The nodes entered by the current number, name or embedded-files tree walk.
    std::unordered_set<int> m_TreeNodesWalked;
    int m_iTreeNodeDepth = 0;
    int m_iOutlineDepth = 0;
    // The outline items (object numbers) met by the outline walk.
    std::unordered_set<int> m_OutlineItemsWalked;
    // The page-tree nodes and pages met by the page-tree walk, by object number.
    std::vector<bool> m_PageNodesWalked;
    // The length of the Next chain being checked (the actions on it: m_actionsOnPath).
    int m_iActionDepth = 0;
    // The actions (object numbers) checked by the current action walk.
    std::unordered_set<int> m_actionsWalked;
    BSE::CObjectPtr<CValProfile> m_pProfile;
    // The sibling chain of an outline parent from its first item.
    void CheckOutlineChain(const CObjectPtr& pParent, CObjectPtr pFirst);
    void OutlineLinkIssue(const char* szKey, const CObjectPtr& pFound, const CObjectPtr& pExpected);
    // Copies decoded embedded data into memory (bounded) or a temporary file; false on failure.
    bool CopyEmbeddedData(IByteStream* pData, BSE::CObjectPtr<IByteStream>& pScratch);
};

} // namespace PDF
