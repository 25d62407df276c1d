// The document: one PDF file seen as a document with its catalog, page tree, claimed
// conformance, optional content, signature fields and the per-document caches that the colour,
// font, page and annotation code share.
//
// A document made with an error context creates and owns its file; one made over an open file
// never closes or deletes it. The file points back to the document that uses it
// (PDF::CFileImpl::GetDocument), which is how code that holds only a PDF object finds its
// document.
//
// Not available yet (each answers null or false and traces "... not available."):
// - fonts: GetFont, GetHelvetica, GetFontDescriptor and GetFontFile until the font layer installs
//   its factory (SetFontsFactory); GetStandardFont until the object creator installs its
//   standard-font factory (SetStandardFontFactory);
// - annotations: no annotation objects are built until the annotation layer installs its
//   factory (CAnnotation::SetFactory), AddHighlight included;
// - the form-field root and FDF input come from the form layer (SetFormFieldServices); until
//   it installs them GetFormFieldRoot answers null, HasFormFields false (PrepareSave then keeps
//   an existing AcroForm as it is), and a stream that does not open as PDF is not tried as FDF.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/event.h"
#include "base/map.h"
#include "colour/pdfcolorspace.h"
#include "pdf/document/btree.h"
#include "pdf/document/destination.h"
#include "pdf/document/docparts.h"
#include "pdf/document/metadata.h"
#include "pdf/document/nametree.h"
#include "pdf/document/ocg.h"
#include "pdf/document/outline.h"
#include "pdf/document/page.h"
#include "pdf/document/xmpenvironment.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/textstring.h"

namespace DOC {
class CCMS;
}

namespace PDF {

class CDPartRoot;
class CEmbeddedFile;
class CDestination;
class CDocument;
class CFont;
class CFontDescriptor;
class CFontFile;
class CAnnotation;
class CFormFieldRoot;
class CMetadata;
class COutline;

// The standard Type 1 fonts of a document (GetStandardFont): the dictionary for a font name and
// an encoding name (null: no Encoding entry), made into a font; installed by the object creator.
typedef CFont* (*TStandardFontFactory)(CDocument* pDocument, const unsigned short* szName, const char* szEncoding);
// A font of the document made, without embedding, from the installed font of a name
// (GetInstalledFont); installed by the object creator.
typedef CFont* (*TInstalledFontFactory)(CDocument* pDocument, const unsigned short* szName, const char* szEncoding);
// Corrects the Unicode mappings of the document's fonts from a correction file
// (UpdateFontUnicodes); installed by the object creator.
typedef bool (*TFontUnicodeUpdater)(CDocument* pDocument, BSE::IBasicStream<unsigned char>* pFile);

// The font layer's fonts of one document: made by the installed factory on the first font
// request and owned by the document until it closes.
class IDocumentFonts {
public:
    virtual ~IDocumentFonts() = default;
    virtual CFont* GetFont(CObject* pFontDictionary) = 0;
    virtual CFont* GetHelvetica() = 0;
    // The shared wrappers of a /FontDescriptor dictionary and of an embedded font file, keyed by
    // the object and the kind of font using it (the font may be null); null when not available.
    virtual CFontDescriptor* GetFontDescriptor(CFont* pFont, CObject* pDescriptor) {
        (void)pFont;
        (void)pDescriptor;
        return nullptr;
    }
    virtual CFontFile* GetFontFile(CFont* pFont, CObject* pFontFile) {
        (void)pFont;
        (void)pFontFile;
        return nullptr;
    }
    // Calls the function for every font made so far, in the order made.
    virtual void ForEachFont(const std::function<void(CFont*)>& fn) { (void)fn; }
    // What the font layer knows of the program data read so far (an opaque handle, null
    // without it): given to the fonts of another document of the run, their reads use it and
    // add to it.
    virtual std::shared_ptr<void> GetKnownProgramData() { return nullptr; }
    virtual void SetKnownProgramData(const std::shared_ptr<void>& pKnown) { (void)pKnown; }
    // A release point: parsed font-file programs beyond the document's bound are deleted
    // (GetFontProgramBound); nothing without a bound.
    virtual void ReleaseFontPrograms() {}
    // Whether one more font file of the document may keep the data that a read decoded from
    // its stream (CFontFile::GetDecodedLength), and the note that one does: the first
    // kKeptDecodedFontFiles files that keep them do, so that what a long document keeps
    // does not grow with it.
    static constexpr int kKeptDecodedFontFiles = 16;
    virtual bool MayKeepDecodedFontData() const { return false; }
    virtual void NoteDecodedFontDataKept() {}
    // A release point of the fonts not requested since the previous release point (with bAll
    // of every font requested so far): those marked releasable (CFont::m_bReleasable) are
    // deleted with the descriptors and font files that no other font uses, the next request
    // making them anew; all of them unload their clean, unlocked objects. The number of fonts
    // deleted.
    virtual int ReleaseUnusedFonts(bool bAll) {
        (void)bAll;
        return 0;
    }
    // A release point of the given fonts, which nobody holds a pointer to any more: those that
    // are quiet (indirect, unlocked, clean) and neither composite nor a descendant of one are
    // deleted with the descriptors and font files that no other font uses, the next request
    // making them anew. The list keeps the fonts deleted.
    virtual void DeleteFonts(std::vector<CFont*>& fonts) { fonts.clear(); }
    // A release point of one font that stays: it lets go of its objects that are not loaded
    // (UnpinFontObjects), the next request finding it by its dictionary's number.
    virtual void UnpinObjects(CFont* pFont) { (void)pFont; }
    // The fonts made so far are not found again by their dictionaries' numbers: with the user
    // data of the objects cleared, the next requests make new fonts.
    virtual void ForgetFontsByNumber() {}
    // From now on, at a release point, a font that stays also lets go of its descriptor when
    // nothing else holds it and it is not kept (CFontDescriptor::Keep), and of its font file
    // when nothing but the wrapper is left of it (CFontFile::IsIdle); the next request makes
    // them again. The caller keeps no pointer to a descriptor or font file across release
    // points.
    virtual void ReleaseIdleDescriptors() {}
    // From now on, at a release point, a font that stays lets a descriptor that stays go of its
    // font file when nothing but the wrapper is left of it and the descriptor alone holds it
    // (ReleaseIdleDescriptors includes this).
    virtual void ReleaseIdleFontFiles() {}
    // A font whose direct dictionary was changed in place (a new BaseFont) is found by the
    // dictionary's new content as well as by its old: direct dictionaries are found by content.
    virtual void NoteDictionaryChanged(CFont* pFont) { (void)pFont; }
    // A hash of the text that a cache key holds under the number (0 for 0): it stays the same
    // when the text is given up and held again under another number.
    virtual uint64_t HashOfKeyText(uint32_t nText) const {
        (void)nText;
        return 0;
    }
};
typedef IDocumentFonts* (*TDocumentFontsFactory)(CDocument* pDocument);

// The form layer's services to the document: the form-field root and FDF input.
struct SFormFieldServices {
    // A new root over the catalog's AcroForm, not yet loaded (a reference of its own).
    CFormFieldRoot* (*pfnCreateRoot)(CDocument* pDocument);
    bool (*pfnLoadRoot)(CFormFieldRoot* pRoot);
    void (*pfnReleaseRoot)(CFormFieldRoot* pRoot);
    int (*pfnGetFieldCount)(CFormFieldRoot* pRoot);
    // The AcroForm dictionary rebuilt from the fields, or null when a field could not be saved.
    CObjectPtr (*pfnWriteFields)(CFormFieldRoot* pRoot);
    // FDF input. The FDF stream is opened by the form layer; the result is a temporary stream
    // with the merged PDF (a reference of its own) or null; the name receives the file name
    // the document is to carry. MergeFile merges into the PDF stream; ResolveSource into the
    // PDF file the FDF names (szFdfName: the name of the FDF input, may be null).
    IByteStream* (*pfnMergeFile)(BSE::IErrorContext* pContext, IByteStream* pFdf, IByteStream* pPdf,
                                 const CTextString& password, std::string& name);
    IByteStream* (*pfnResolveSource)(BSE::IErrorContext* pContext, IByteStream* pFdf, const char* szFdfName,
                                     const CTextString& password, std::string& name);
};

// Told when a document closes.
class CDocumentEventListener : public BSE::CEventListener<CDocumentEventListener> {
public:
    virtual void OnClose(CDocument* pDocument) { (void)pDocument; }
};

class CDocument : public BSE::CEventCaller<CDocumentEventListener>, public IColorSpaceOwner, public IFileDocument {
public:
    // A document that creates and owns its file, reporting to the error context.
    explicit CDocument(BSE::IErrorContext* pErrorContext);
    // A document over an open file (opened at once, without password), or over no file (then
    // only a context in which colour spaces are made).
    explicit CDocument(CFileImpl* pFile);
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // Lifecycle ---------------------------------------------------------------------------
    // Opens the stream (null: takes the catalog of the already open file). False, with the
    // document closed, when the file does not open, the password is wrong or the payload of
    // an unencrypted wrapper cannot be opened.
    bool Open(IByteStream* pStream, const CTextString& password, bool bForUpdate);
    bool OpenFile(IByteStream* pStream, IByteStream* pFdfStream, const CTextString& password,
                  bool bForUpdate);
    // A new document on the stream. Permissions -1 or -2 with two empty passwords: no
    // encryption; otherwise the standard security handler (permissions 3900 when none are
    // given), which a PDF/A compliance record refuses (0x0341860D).
    bool Create(IByteStream* pStream, const CString& userPassword, const CString& ownerPassword,
                int nPermissions, int nKeyBits, const char* szStreamCipher, const char* szStringCipher,
                const CString& fileID, bool bDirectWrite, bool bCompressed);
    // When changed: PrepareSave, then the file's pending objects are written.
    virtual bool Save();
    bool PrepareSave();
    // Tells the listeners, writes a changed document that owns its file, empties the caches;
    // the result of closing the file (true when nothing had to be closed).
    virtual bool Close();

    bool HasCatalog() const { return !m_catalog.IsNull(); }
    CObjectPtr GetCatalog() const { return m_catalog; }
    CFileImpl* GetFile() override { return m_pFile; }
    bool IsChanged() const { return m_bChanged; }
    // True when the document was opened from a file for reading only (not for an update): its
    // clean objects can always be read again from the file.
    bool IsOpenedForReading() const { return m_bOpenedForReading; }
    void SetChanged(bool bChanged = true) { m_bChanged = bChanged; }
    void SetOpenInitialDocument(bool b) { m_bOpenInitialDocument = b; }
    // The file that was opened when the document stands in for an embedded document (the
    // initial document of a collection or the payload of a wrapper), else null.
    CFileImpl* GetWrapperFile() const { return m_pWrapperFile; }
    // True when the document is the payload of an unencrypted wrapper document.
    bool IsWrappedPayload() const { return m_pWrapperFile != nullptr && m_bWrappedPayload; }
    // True when the document is the initial document opened in place of its collection.
    bool IsCollectionInitialDocument() const { return m_pWrapperFile != nullptr && !m_bWrappedPayload; }

    // Compliance ---------------------------------------------------------------------------
    // The conformance the document claims in its XMP (pdfaid part and conformance), else its
    // header version; or the value set.
    const CCompliance* GetCompliance();
    TPDFCompliance GetComplianceCode() { return GetCompliance()->GetCode(); }
    void ReadClaimedCompliance();
    void SetCompliance(TPDFCompliance nCode);
    void SetCompliance(const CCompliance& compliance);
    void MergeCompliance(TPDFCompliance nCode);
    void RequireVersion(int nMajor, int nMinor);

    // Pages --------------------------------------------------------------------------------
    int GetPageCount() { return m_pPageTree ? m_pPageTree->GetCount() : 0; }
    CBTree* GetPageTree() const { return m_pPageTree.get(); }
    // Page n (from 1), registered; a page over null outside 1 .. count.
    CPage GetPage(int nPage);
    // The registered page object of a page of this document, or null.
    CPage_new* FindPage(const CObjectPtr& pPage);
    int GetPageNumber(const CPage& page) {
        return m_pPageTree ? m_pPageTree->GetIndexOf(page.GetObjectPtr()) : 0;
    }
    // Appends to the page tree; sets the changed flag whatever the outcome.
    bool AppendPage(const CPage& page);
    // Drops the registered page object of the number (CPage::Unload).
    void ReleasePage(int nObjNumber);
    // A new page dictionary with its registered page object, numbered after the pages made so
    // far; not yet in the page tree (AppendPage adds it).
    CPage CreatePage();
    // The page that stands for a page of another file in this file (made when missing); one
    // registered page object per page dictionary.
    CPage CreatePage(const CPage& sourcePage);
    // Page n has an Annots array with at least one entry / an entry of Subtype Popup.
    bool PageHasAnnotations(int nPage);
    bool PageHasPopup(int nPage);
    // A highlight annotation on page n over the rectangle of the visible page, with its
    // flags, colour (RGB; yellow when null), T (the further property), Contents and QuadPoints,
    // and a normal appearance that multiplies the colour over the rectangle. Null for a page
    // outside the range and while the annotation layer has not installed its factory.
    CAnnotation* AddHighlight(int nPage, const BSE::CRect& rect, const double* pColor, int nFlags,
                              const CTextString& property, const CTextString& contents);

    // Destinations and document parts --------------------------------------------------------
    // By name in the catalog's Dests dictionary, or (without one) in the Names Dests tree.
    CDestination GetNamedDestination(const char* szName);
    // The document-part hierarchy, loaded on first use; null (traced) when there is none.
    CDPartRoot* GetDocumentPartRoot();

    // Resources --------------------------------------------------------------------------
    // The number for the next generated resource name; each call hands out a new one.
    uint32_t TakeResourceNumber() { return m_nextResourceNumber++; }
    uint32_t GetResourceCounter() const { return m_nextResourceNumber; }
    // A new form XObject (Type, Subtype, FormType 1, BBox) whose content is one space.
    CObjectPtr CreateFormXObject(const BSE::CRect& bbox);

    // Registry and events -----------------------------------------------------------------
    CSemanticObject* FindSemanticObject(int nObjNumber) const;
    bool RegisterSemanticObject(int nObjNumber, CSemanticObject* pObject);
    bool UnregisterSemanticObject(int nObjNumber);

    // Optional content ---------------------------------------------------------------------
    int GetOCGCount() const { return static_cast<int>(m_ocgs.size()); }
    COCG* GetOCG(int nIndex) const;
    // Moves the groups that the order names to the front of the list (from the position on),
    // gives them the level, inserts labels; nested arrays at most kMaxOrderDepth deep, an
    // array met again inside itself is not entered. Always true.
    bool ApplyOCGOrder(CObject* pOrder, std::vector<COCG*>& list, int& nPosition, int nLevel);
    bool IsContentVisible(CObject* pObject);
    // 0 View, 1 Print.
    void ApplyUsageApplication(int nEvent);

    // Signature fields and forms ------------------------------------------------------------
    int GetFieldCount();
    // The signature field (borrowed from the file), or null.
    CObjectPtr GetField(int nIndex);
    void CollectSignatureFields(CObject* pObject);
    // The form-field root, loaded on the first call and kept until the document closes. Without
    // AcroForm: null, or with bCreate an AcroForm with an empty Fields array is added first.
    // Null (traced) while the form layer has not installed its services.
    CFormFieldRoot* GetFormFieldRoot(bool bCreate);
    CFormFieldRoot* GetFormFields(bool bCreate) { return GetFormFieldRoot(bCreate); }
    // The root (not created) has at least one top-level field.
    bool HasFormFields();
    static void SetFormFieldServices(const SFormFieldServices* pServices);
    static const SFormFieldServices* GetFormFieldServices();

    // Queries -------------------------------------------------------------------------------
    bool IsPortfolio() const { return m_bPortfolio; }
    bool IsEncrypted() const;
    bool NeedsRendering();
    void SetUpdateMetadata(bool b) { m_bUpdateMetadata = b; }
    // The entry of the structure's parent tree under the key itself (see CNumberTreeIndex), from
    // an index made on the first call and again when the catalog names another tree.
    CObjectPtr GetParentTree(int nKey);
    CObjectPtr GetOrCreateStructTreeRoot();
    void SetTagged(bool bTagged);
    CXMPEnvironment* GetXMPEnvironment();
    // The document's metadata (Info and XMP), made on first use from the trailer's Info and the
    // catalog's Metadata stream; null without a file.
    CMetadata* GetMetadata();
    // Takes a reference to the metadata (may be null), releasing the one held. True.
    bool SetMetadata(CMetadata* pMetadata);
    bool ReleaseMetadata();
    // Through the font layer's hook (SetFontsFactory); null (traced) until it is installed.
    CFont* GetFont(CObject* pFontDictionary);
    CFont* GetHelvetica();
    CFontDescriptor* GetFontDescriptor(CFont* pFont, CObject* pDescriptor);
    CFontFile* GetFontFile(CFont* pFont, CObject* pFontFile);
    static void SetFontsFactory(TDocumentFontsFactory pfnFactory);
    static TDocumentFontsFactory GetFontsFactory();
    // The number of parsed font-file programs the font layer keeps at its release points
    // (ReleaseFontPrograms); 0, the default, keeps every one. Set before the first font request.
    void SetFontProgramBound(int nBound) { m_nFontProgramBound = nBound > 0 ? nBound : 0; }
    int GetFontProgramBound() const { return m_nFontProgramBound; }
    bool MayKeepDecodedFontData() const { return m_pFonts != nullptr && m_pFonts->MayKeepDecodedFontData(); }
    void NoteDecodedFontDataKept() {
        if (m_pFonts != nullptr)
            m_pFonts->NoteDecodedFontDataKept();
    }
    void ReleaseFontPrograms() {
        if (m_pFonts != nullptr)
            m_pFonts->ReleaseFontPrograms();
    }
    // The fonts' release point (IDocumentFonts::ReleaseUnusedFonts); 0 without fonts.
    int ReleaseUnusedFonts(bool bAll = false) { return m_pFonts != nullptr ? m_pFonts->ReleaseUnusedFonts(bAll) : 0; }
    // IDocumentFonts::DeleteFonts; nothing deleted without fonts.
    void DeleteFonts(std::vector<CFont*>& fonts) {
        if (m_pFonts != nullptr)
            m_pFonts->DeleteFonts(fonts);
        else
            fonts.clear();
    }
    // A font's release point (IDocumentFonts::UnpinObjects).
    void UnpinFontObjects(CFont* pFont) {
        if (m_pFonts != nullptr)
            m_pFonts->UnpinObjects(pFont);
    }
    void ForgetFontsByNumber() {
        if (m_pFonts != nullptr)
            m_pFonts->ForgetFontsByNumber();
    }
    // IDocumentFonts::NoteDictionaryChanged.
    void NoteFontDictionaryChanged(CFont* pFont) {
        if (m_pFonts != nullptr)
            m_pFonts->NoteDictionaryChanged(pFont);
    }
    // IDocumentFonts::ReleaseIdleDescriptors and ReleaseIdleFontFiles (for the fonts made so
    // far and those made later).
    void ReleaseIdleDescriptors();
    void ReleaseIdleFontFiles();
    // IDocumentFonts::HashOfKeyText; 0 without fonts.
    uint64_t HashOfFontKeyText(uint32_t nText) const { return m_pFonts != nullptr ? m_pFonts->HashOfKeyText(nText) : 0; }
    // IDocumentFonts::GetKnownProgramData and SetKnownProgramData (the fonts made first).
    std::shared_ptr<void> GetKnownFontProgramData() {
        IDocumentFonts* pFonts = Fonts();
        return pFonts != nullptr ? pFonts->GetKnownProgramData() : nullptr;
    }
    void SetKnownFontProgramData(const std::shared_ptr<void>& pKnown) {
        if (IDocumentFonts* pFonts = Fonts())
            pFonts->SetKnownProgramData(pKnown);
    }
    // Every font of the font cache, in the order made (none before the first font).
    void ForEachCachedFont(const std::function<void(CFont*)>& fn) {
        if (m_pFonts != nullptr)
            m_pFonts->ForEachFont(fn);
    }
    // A Type 1 font of a standard name with an encoding, made once per name and encoding
    // (case-insensitive) through the installed standard-font factory; null (traced) until one
    // is installed. GetHelvetica is Helvetica with WinAnsiEncoding; without a standard-font
    // factory it falls back to the font layer's own.
    CFont* GetStandardFont(const unsigned short* szName, const char* szEncoding);
    static void SetStandardFontFactory(TStandardFontFactory pfnFactory);
    static TStandardFontFactory GetStandardFontFactory();
    // A font from the installed font of the name, made once per name and encoding through the
    // installed factory; null when there is no such font, or (traced) no factory.
    CFont* GetInstalledFont(const unsigned short* szName, const char* szEncoding);
    static void SetInstalledFontFactory(TInstalledFontFactory pfnFactory);
    static TInstalledFontFactory GetInstalledFontFactory();
    // Applies a Unicode correction file (an INI file, a section per font name, code = units) to
    // the fonts loaded so far; false when the file cannot be read or an entry could not be
    // applied, and (traced) without an installed updater.
    bool UpdateFontUnicodes(BSE::IBasicStream<unsigned char>* pFile);
    static void SetFontUnicodeUpdater(TFontUnicodeUpdater pfnUpdater);
    static TFontUnicodeUpdater GetFontUnicodeUpdater();
    // The Encoding dictionary made for an encoding name, shared by every font of it; null when
    // none was stored.
    CObjectPtr GetEncodingDictionary(const char* szEncoding) const;
    void SetEncodingDictionary(const char* szEncoding, const CObjectPtr& pEncoding);

    // Output intents and extensions -----------------------------------------------------------
    // Writes a GTS_PDFA1 output intent for an RGB or CMYK ICC profile and adds it to the
    // catalog; the profile stream, or null when nothing was added.
    CObjectPtr CreateOutputIntent(BSE::IBasicStream<unsigned char>* pProfile);
    CObjectPtr CreateOutputIntentFromFile(const char* szPath);
    // Appends the intent to the catalog's OutputIntents when the profile version suits the
    // claimed PDF/A part and the colour model (2 RGB, 3 CMYK) is usable.
    bool AddOutputIntent(const CObjectPtr& pIntent, uint32_t nICCVersion, int nColorModel);
    // Reads the colour model of the first GTS_PDFA1 output intent: 0 gray, 2 RGB, 4 CMYK,
    // 11 none usable.
    void GetOutputIntentProfile();
    bool IsOutputIntentKnown() const { return m_bOutputIntentKnown; }
    int GetOutputIntentModel() {
        if (!m_bOutputIntentKnown)
            GetOutputIntentProfile();
        return m_outputIntentModel;
    }
    // Records a developer extension in the catalog's Extensions, raising the version first.
    void AddExtension(const char* szPrefix, const CVersion& version, int nLevel);

    // Outlines --------------------------------------------------------------------------------
    // The outline root: the one set, or the catalog's Outlines loaded on first use; null
    // without either.
    COutline* GetOutlines();
    // The outline root set or loaded so far, without reading the catalog.
    COutline* GetOutlinesSet() const { return m_pOutlines.Get(); }
    // Replaces the outline root (null allowed).
    void SetOutlines(COutline* pOutlines);
    CObjectPtr GetColorants() const { return m_colorants; }
    // The icon cache: finished annotation appearance forms by an 8-bit key, shared by equal
    // icons and stamps for the document's whole life (entries are never removed).
    std::unordered_map<std::string, CObjectPtr>& GetIconCache() { return m_iconCache; }
    void SetColorants(const CObjectPtr& p) { m_colorants = p; }

    // Colour -------------------------------------------------------------------------------
    DOC::CCMS* GetCMS(bool bGiveUp) override;
    void SetCMS(DOC::CCMS* pCMS);
    DOC::CCMS* ResetCMS(const char* szEngine);
    // The shared standard spaces: 0 DeviceGray, 1 DeviceRGB, 2 DeviceCMYK, 5 Lab with default
    // parameters, 9 Pattern; made once, owned by the document; null for any other kind.
    CColorSpace* GetStandardColorSpace(int nKind) override;
    CColorSpace* GetCachedDeviceGray();
    void AddCreatedColorSpace(CColorSpace* pColorSpace) override;
    // Clears the checked mark of every colour space made, the standard spaces included.
    void ClearColorSpaceMarks();
    // The colour spaces made for the document's objects, in the order they were made.
    int GetCreatedColorSpaceCount() { return m_colorSpaces.GetCount(); }
    CColorSpace* GetCreatedColorSpace(int i) { return dynamic_cast<CColorSpace*>(m_colorSpaces.GetAt(i)); }
    // The document was opened as PDF 1.4 based (set before opening; nothing here reads it).
    void SetPdf14Based(bool b) { m_bPdf14Based = b; }
    bool IsPdf14Based() const { return m_bPdf14Based; }
    BSE::CBasicMap* GetColorSpaceMap() override { return &m_colorSpacesByKey; }

    // The embedded files added to the document, written by PrepareSave.
    COutputNameTree& GetEmbeddedFilesTree() { return *m_pEmbeddedFilesTree; }

    // Embedded files (docembedded.cpp) ----------------------------------------------------------
    // Saves the file into this document, associates it (PDF/A-3: with the document when it
    // has no association; below PDF 2.0 otherwise: none) and enters it in the EmbeddedFiles
    // tree under its name, preceded by "<number>" when the number is not 0. A file added
    // before answers true and changes nothing.
    bool AddEmbeddedFile(CEmbeddedFile* pFile, unsigned int nNumber = 0);
    // The specification under the key: in the files added when there are any, else in the
    // catalog's EmbeddedFiles tree; null when absent.
    CObjectPtr FindEmbeddedFile(const CString& key);
    CObjectPtr FindEmbeddedFileByObject(CObject* pObject);
    // Every file specification of the EmbeddedFiles tree and of file-attachment annotations,
    // in collection order; built on first use.
    int GetEmbeddedFileCount();
    CObjectPtr GetEmbeddedFile(int nIndex);
    // Enters the specification in the EmbeddedFiles tree under the key or a free "key (n)"
    // (the key then holds the form used); with the list flag also in the list.
    bool AddEmbeddedFileEntry(CTextString& key, CObject* pSpec, bool bAddToList);
    // Appends the values of the name-tree node's Names, or of its Kids, to the list; a node
    // met again or deeper than kMaxTreeDepth is not entered.
    void CollectEmbeddedFiles(CObject* pNode);
    // The last page whose AF array holds the specification itself; -1 for none. The pages
    // are walked once per document.
    int FindAssociatedPage(CObject* pSpec);
    // Collections (collection.cpp) ---------------------------------------------------------------
    // Sorts the embedded-file list by the collection's sort key (file names without one),
    // keeping each specification object once.
    void SortEmbeddedFiles();
    // True when the catalog's Collection is a dictionary.
    bool HasCollection();
    // True when the collection's D names this very specification.
    bool IsInitialDocument(CObject* pSpec);
    // Invoices (invoice.cpp) ---------------------------------------------------------------------
    // Attaches an XML invoice to a PDF/A-3 document with its XMP declaration; false with the
    // thread's last error 0x80410812 and its reason otherwise.
    bool AddInvoice(uint32_t nAcceptedTypes, CEmbeddedFile* pFile, const char* szRelationship);

    static constexpr int kStandardColorSpaces = 14;

private:
    void Init();
    bool OpenPayload(CObjectPtr pStream, bool bPayload, const CTextString& password, bool bForUpdate);
    bool HandleCollection(const CTextString& password, bool bForUpdate);
    void ReadOptionalContent();
    void CreateCatalog();
    bool Authenticate(const CTextString& password);
    void RaiseFileVersion();
    void CloseContents();
    COCG* FindGroup(CObject* pObject) const;
    struct SOrder;
    void ApplyOrder(CObject* pOrder, SOrder& order, int nLevel);

    BSE::CIObjectArray m_colorSpaces;
    BSE::CBasicMap m_colorSpacesByKey;
    CObjectPtr m_colorants;
    std::unordered_map<std::string, CObjectPtr> m_iconCache;
    bool m_bChanged = false;
    bool m_bUpdateMetadata = true;
    CObjectPtr m_catalog;
    CFileImpl* m_pFile = nullptr;
    uint32_t m_nextResourceNumber = 0;
    std::vector<COCG*> m_ocgs;
    std::unordered_map<uintptr_t, COCG*> m_groupsByObject; // the groups (not the labels) by ObjectKey
    CFileImpl* m_pOwnedFile = nullptr;
    CFileImpl* m_pWrapperFile = nullptr;
    bool m_bWrappedPayload = false;
    bool m_bOpenInitialDocument = true;
    BSE::CObjectPtr<IByteStream> m_payloadStream;
    std::unique_ptr<CBTree> m_pPageTree;
    std::unique_ptr<CNumberTreeIndex> m_pParentTreeIndex;
    std::unordered_map<int, BSE::CObjectPtr<CPage_new>> m_pages;
    CCompliance m_compliance;
    bool m_bComplianceKnown = false;
    BSE::CObjectPtr<CXMPEnvironment> m_pXMPEnvironment;
    std::unordered_map<int, CSemanticObject*> m_semanticObjects;
    std::vector<int> m_signatureFieldNumbers;
    bool m_bSignatureFieldsCollected = false;
    BSE::CObjectPtr<COutputNameTree> m_pEmbeddedFilesTree;
    CObjectPtr m_embeddedFiles;                           // the embedded-file list, or null
    std::unordered_map<int, int> m_associatedPages;       // object number -> last page whose AF holds it
    bool m_bAssociatedPagesKnown = false;
    bool m_bPortfolio = false;
    bool m_bOpenedForReading = false;
    BSE::CObjectPtr<CColorSpace> m_standardColorSpaces[kStandardColorSpaces];
    DOC::CCMS* m_pCMS = nullptr;
    BSE::CObjectPtr<CDPartRoot> m_pDocumentParts;
    std::unique_ptr<IDocumentFonts> m_pFonts;
    // The font cache, made by the installed factory on first use; null (traced) without one.
    IDocumentFonts* Fonts();
    int m_nFontProgramBound = 0;
    BSE::CObjectPtr<CMetadata> m_pMetadata;
    bool m_bPdf14Based = false;
    int32_t m_outputIntentModel = 11;
    bool m_bOutputIntentKnown = false;
    BSE::CObjectPtr<COutline> m_pOutlines;
    bool m_bOutlinesRead = false;
    std::unordered_map<std::u16string, CFont*> m_fontsByName; // keys lower-cased
    std::unordered_map<std::string, CObjectPtr> m_encodingsByName;
    CFont* m_pHelvetica = nullptr;
    CFormFieldRoot* m_pFormFields = nullptr; // a reference of its own
    bool m_bLoadingFormFields = false;
    void ReleaseFormFields();
};

// "DefaultGray", "DefaultRGB" or "DefaultCMYK" for the device space names, else null.
const char* GetDefaultColorSpaceName(const char* szName);

// The certificate fingerprint of the signature settings: 20 bytes read from hexadecimal
// digits (other characters skipped, high half first, at most 20 bytes; the rest 0), and
// written as 20 lower-case pairs separated by blanks (60 units with the terminator). The text
// form answers 60 for a null buffer or size 0, 0 for a buffer of fewer than 60 units, else
// non-zero.
void SetFingerprint(unsigned char (&bytes)[20], const unsigned short* szText);
int GetFingerprintText(const unsigned char (&bytes)[20], unsigned short* pBuffer, int nSize);

// Installs the document level's services in the lower layers (the colour-space component
// count of the stream filters); PDF::InstallServices calls it.
void InstallDocumentServices();

// The document that uses the file (its pointer back), or null.
inline CDocument* DocumentOfFile(const CFileImpl* pFile) {
    return pFile != nullptr ? static_cast<CDocument*>(pFile->GetDocument()) : nullptr;
}

} // namespace PDF
