// The PDF/A converter: a document copier on the signer layer that opens an input, has the
// validator analyse it, and then only analyses, copies a conforming input or converts it
// through the copy stage. Every change it makes is a conversion event; the events are
// summarised at the end and weighed against the conversion error mask.
//
// Choices made here:
// - A linearized rewrite goes into a temporary file made with mkstemp in the output's folder
//   and replaces the output by one rename; a failure keeps the complete unlinearized output and
//   removes the temporary file. A failure to make or write the rewrite (a full disk) ends the
//   conversion with the system's error and counts as a failed write of an output file stream.
// - The input is never written: with stamps or a signature and no output, the copy road writes
//   into a temporary file.
// - A failed save on the copy road gives 4; files to embed and the invoice are kept for the
//   restart after an upgrade; document-information entries to set make the run convert; the
//   size limit holds on the copy road and for linearized output too.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "converter/fonts/fontref.h"
#include "converter/reporting.h"
#include "converter/signer/signer.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/installed/installedfont.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/document/embeddedfile.h"
#include "pdf/document/page.h"
#include "pdf/objects/compliance.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/probedtable.h"
#include "validator/contextdesc.h"
#include "validator/validator.h"

namespace PDF {

class CConverter;
class CConverterContentCopier;
class CDeviceNColorSpace;
class CParserContext;
class CGeneratorContext;

// The main name of an installed font.
std::u16string GetInstalledFontName(const CInstalledFont* pInstalled);
// The last message of the handler (empty when it is not the API handler or has none).
std::u16string LastHandlerMessage(BSE::CErrorHandler* pHandler);

// One recorded conversion event.
struct CConversionEvent {
    int32_t index = 0;
    std::u16string fileName;
    bool hasFileName = false;
    int32_t category = 0;
    uint32_t code = 0;
    std::u16string context;
    std::u16string text;
    int32_t page = 0;
    int32_t count = 1;
};

// The events of a run, kept sorted by (code, page, text, file name) for lookup.
class CConversionEventList {
public:
    void Clear() {
        m_events.clear();
        m_nSortState = 0;
    }
    CConversionEvent* FindOrAdd(const std::u16string* pFileName, int32_t nCategory, uint32_t nCode,
                                const std::u16string* pContext, int32_t nPage, const std::u16string& text);
    // Moves every event of the other list to the end of this one.
    void AppendAll(CConversionEventList& other);
    void Sort();
    int GetCount() const { return static_cast<int>(m_events.size()); }
    const CConversionEvent* GetAt(int i) const { return m_events[static_cast<size_t>(i)].get(); }

private:
    int m_nSortState = 0;
    std::vector<std::unique_ptr<CConversionEvent>> m_events;
};

// The mask bit of an event category (0 for none) and its log tag ("" for none).
uint32_t GetEventMaskBit(int32_t nCategory, uint32_t nCode);
const char* GetEventTag(int32_t nCategory, uint32_t nCode);

// The summary lines of the error-mask bits, in their order.
struct SEventSummaryLine {
    uint32_t bit;
    uint32_t message;
};
extern const SEventSummaryLine kEventSummaryLines[11];

// An embedded file found by the pre analysis.
struct CEmbeddedFileRecord {
    CObjectPtr stream;
    std::u16string name;
    bool isPdf = false;
    bool processed = false;
    bool keep = false;
    bool unchanged = false;
    // The output stream of the kept file, made once by the copy.
    CObjectPtr outputStream;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> data;
};

// A check result of the text mappings: severity 0, 1 or 2 and its message.
struct STextCheckResult {
    int severity = 0;
    std::u16string message;
};

// The validator of the pre analysis: registers every embedded file it meets.
class CConverterValidator : public CValidator {
public:
    CConverterValidator(CConverter* pConverter, CDocument* pDocument);
    ~CConverterValidator() override;
    bool OnEmbeddedFile(const CObjectPtr& pStream, const CTextString& name) override;
    // A conversion's content check sees the fonts the copy draws with (an analysis only checks
    // as a validation does).
    CContentParser* CreateContentParser(IByteStream* pStream, const BSE::CRect& box, int nRotation) override;
    // A conversion's check of a form nested beyond the bound leaves that form unread and reads
    // on, as the copy draws on without it (an analysis only stops there, as a validation does).
    bool OnForm(const CObjectPtr& pForm) override;
    // A conversion's check reads a page's content as the copy opens it (a stream before an
    // array: a damaged object of both kinds).
    bool OnContents(const CObjectPtr& pContents, BSE::CObjectPtr<IByteStream>& pStream) override;
    // A conversion's check reads first what the conversion reads of the input before the checks
    // (CConverter::ReadInputBeforeChecks), so that what those objects hold is found.
    bool OnFile(CFileImpl* pFile) override;
    int RegisterEmbeddedFile(const CObjectPtr& pStream, const std::u16string& name);

    bool HasErrors() const { return !m_bConforming; }

private:
    CConverter* m_pConverter;
};

class CConverter : public CSigner, public CFileEventListener {
public:
    explicit CConverter(BSE::IErrorContext* pErrorContext);
    ~CConverter() override;
    CConverter(const CConverter&) = delete;
    CConverter& operator=(const CConverter&) = delete;

    // Settings ------------------------------------------------------------------------------
    void SetCompliance(TPDFCompliance nCode) { m_compliance.Set(nCode); }
    void SetKeepEmbeddedFontPrograms(bool b) { m_keepEmbeddedFontPrograms = b; }
    void ResetColorProfiles();
    // The XMP metadata to add (a packet file), kept for the decision to convert.
    bool SetMetadataToAdd(const char* szPath);

    CCompliance m_compliance;
    uint32_t m_errorMask = 0x10F4;
    bool m_forceConversion = false;
    bool m_postAnalysis = true;
    bool m_reportDetails = false;
    bool m_reportSummary = false;
    bool m_keepEmbeddedFontPrograms = true;
    bool m_embedAllFonts = false;
    bool m_embedType1AsCff = false;
    bool m_signedFieldsToStamps = false;
    bool m_embedPredefinedCMaps = false;
    // The input font programs kept parsed at the release points of a conversion (the input's
    // font-program bound); tests set other values.
    static constexpr int kFontProgramBound = 128;
    int m_fontProgramBound = kFontProgramBound;
    // Set while a conversion starts again on an input that is scanned for its objects as it
    // opens (RunConversion).
    bool m_scanInputAtOpen = false;
    // Whether the font programs that the fonts' references keep are held compactly (as their
    // written bytes) while no page uses them; tests switch it off.
    bool m_parkFontPrograms = true;
    // The files to add: association -1 none, 0 the document, n page n; the copy has attached
    // the items before m_nextFileToEmbed.
    std::vector<BSE::CObjectPtr<CEmbeddedFile>> m_filesToEmbed;
    size_t m_nextFileToEmbed = 0;
    uint32_t m_invoiceType = 0;
    BSE::CObjectPtr<CEmbeddedFile> m_invoiceFile;
    std::string m_invoiceRelationship;
    int64_t m_outputSizeLimit = 0;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> m_fontEncodingUpdate;
    bool m_useLibraryProfiles = false;
    std::vector<std::string> m_profilePaths;
    int m_outputIntentProfileKind = -1;

    // Per-run state -----------------------------------------------------------------------
    std::u16string m_inputName;
    std::u16string m_outputName;
    CContextDescription* m_contextDescription = nullptr;
    uint32_t m_occurredEvents = 0;
    CConversionEventList m_events;
    std::map<int, std::unique_ptr<CEmbeddedFileRecord>> m_embeddedFiles;
    BSE::CPaletteVector m_objectFlags;
    // The codes the analysis saw shown outside ActualText, per font, until the fonts are
    // prepared: sorted by font, taken from the validator's record (which is left empty).
    class CShownCodes {
    public:
        void Take(CValidator::CFontPropsMap& props);
        // The font's record, null without one.
        const CCodeSet* Find(const CFont* pFont) const;
        // The font's record when it records codes, null without one or for an empty one.
        const CCodeSet* FindRecorded(const CFont* pFont) const {
            const CCodeSet* p = Find(pFont);
            return p != nullptr && p->GetCount() > 0 ? p : nullptr;
        }
        void Clear() { std::vector<std::pair<const CFont*, CCodeSet>>().swap(m_entries); }

    private:
        std::vector<std::pair<const CFont*, CCodeSet>> m_entries;
    };
    CShownCodes m_usedCodes;
    std::map<std::string, int> m_analysisList;
    bool m_dropStructure = false;
    bool m_reduceNesting = false;
    CObjectPtr m_associatedFilesOwner;
    const void* m_keyTag = nullptr;
    CObjectPtr m_referringObject;
    int m_outputIntentKind = -1;
    CColorSpace* m_outputIntentColorSpace = nullptr;
    std::vector<CObjectPtr> m_profileStreams;
    std::vector<CObjectPtr> m_substitutes;
    CObjectPtr m_separationsByColorant;
    std::vector<CObjectPtr> m_pendingWidgets;
    bool m_inputContainsText = false;
    // The page being copied (1-based), 0 outside pages.
    int m_currentPage = 0;

    // The run -------------------------------------------------------------------------------
    // Converts the input into the output; never throws. The output pointer may be replaced.
    int Convert(BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>& pInput, const CTextString& password,
                BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>& pOutput);
    int RunConversion(BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>& pInput, const CTextString& password,
                      BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>& pOutput);
    int CopyAndConvert(CConverterValidator* pValidator,
                       BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>& pOutput);
    bool ApplySignature(CSignatureSettings* pSettings, bool bCreateField, bool bPrepare, bool bSign,
                        bool bIncremental);
    void Finish();

    void DowngradeLevel(const STextCheckResult& tagging, const STextCheckResult& unicode);
    void RaiseLevel(const STextCheckResult& tagging, const STextCheckResult& unicode);
    // An error object (owned by the caller) when the level cannot be reached, else null.
    BSE::IError* CheckLevelReachable(const STextCheckResult& tagging, const STextCheckResult& unicode) const;

    // Analysis ----------------------------------------------------------------------------
    virtual CConverterValidator* CreateValidator(CDocument* pDocument);
    CConverterValidator* CreateAnalyzer(BSE::IBasicStream<unsigned char>* pInput,
                                        const CTextString& password);
    bool Analyze(CConverterValidator* pValidator);
    // What the conversion reads of the input before the analysis checks it: the page tree mended
    // and the names of the form's default fonts noted. Called by the analysis as it starts.
    void ReadInputBeforeChecks();
    // Whether the run only analyses its input (a file converter's "-ma").
    bool IsAnalysisOnly() const;
    bool PostAnalyze(BSE::IBasicStream<unsigned char>* pOutput);
    void ConfigureAnalysis(CDocument& document, CValidator& validator) const;
    uint32_t GetObjectFlags(CObject* pObject) const;

    // Events --------------------------------------------------------------------------------
    // Null, recording nothing, once a write into the output document's file failed.
    CConversionEvent* AddConversionEvent(int32_t nCategory, uint32_t nCode, const std::u16string& text);
    CConversionEvent* ReportEvent(int32_t nCategory, uint32_t nCode, BSE::IError* pError);
    // Whether the value is a reference to an input object whose copy exists without a value yet
    // (being filled around the reference, or reserved).
    bool NamesCopyWithoutValueYet(CObject* pValue);
    // The copy of an object of the input file, made or being made (null for none, or for no
    // indirect object of the input).
    CObjectPtr CopyOfInputObject(CObject* pObject);
    // The Type of the object a catalog entry of dictionaries names where it is of another kind.
    std::string CatalogEntryOfAnotherKind(const std::string& key, CObject* pValue);
    // The one kind of value that viewers read under a key of a dictionary.
    enum class EEntryKind { kDictionary, kArray, kNumber, kInteger, kName, kBoolean, kString, kNumbers, kNameOrArray };
    struct SEntryKind {
        const char* m_szKey;
        EEntryKind m_kind;
    };
    // Whether a direct value (not null) is of the kind.
    static bool IsOfEntryKind(CObject* pDirect, EEntryKind kind);
    // Whether the entry is one of the table's and holds a value of another kind (a damaged
    // file's truncated array, a name for a flag), which viewers ignore: reported ("The value of
    // the key ... must not be of type ..."), for the entry to be left out. A missing value or a
    // null is none of another kind.
    bool IsMistypedEntry(const std::string& key, CObject* pValue, std::initializer_list<SEntryKind> kinds);
    // Whether the key of a page's or form's own dictionary is that of a resource category (a
    // damaged file that lost the Resources around it): no viewer reads it there, nor what it
    // names (which, copied, would be copied as it is): reported, for the entry to be left out.
    bool IsStrayResourceCategory(const char* szKey);
    // Reports a Type of another name than the one the object's role asks ("The value of the key
    // Type is FOUND but must be WANTED."), for the copy to write the wanted one or leave it out.
    void ReportTypeOfAnotherName(const char* szFound, const char* szWanted);
    // Reports an entry of another kind than its place takes ("The value of the key KEY must not
    // be of type TYPE."), for the copy to leave it out or write another.
    void ReportValueOfAnotherKind(const char* szKey, const char* szType);
    CConversionEvent* ReportEvent(int32_t nCategory, uint32_t nCode, uint32_t nMessage, const char* szName,
                                  const char* szValue);
    CConversionEvent* ReportEvent(int32_t nCategory, uint32_t nCode, uint32_t nMessage, const char* szName,
                                  const std::u16string& value);
    CConversionEvent* ReportEvent(int32_t nCategory, uint32_t nCode, uint32_t nMessage, const char* szName1,
                                  const std::u16string& value1, const char* szName2,
                                  const std::u16string& value2);
    CConversionEvent* ReportEvent(int32_t nCategory, uint32_t nCode, uint32_t nMessage, const char* szName1,
                                  const char* szValue1, const char* szName2, const char* szValue2);
    CConversionEvent* ReportEvent(int32_t nCategory, uint32_t nCode, uint32_t nMessage, const char* szName1,
                                  const std::u16string& value1, const char* szName2, const char* szValue2,
                                  const char* szName3, const char* szValue3);
    virtual void OnConversionEvent(CConversionEvent* pEvent);
    void MergeEvents(CConverter& nested);
    void OnFileRepaired();
    void OnRepair(CFileImpl* pFile) override;
    void OnStructureRepaired(CFileImpl* pFile, uint32_t nCode) override;

    // Operations that the later stages of the converter fill; until then they keep the
    // document copier's work.
    virtual bool SetOutputIntent();
    virtual void PrepareFonts();
    virtual void ResolveColorants();
    virtual void PrepareFilesToEmbed();
    virtual void ConvertEmbeddedFile(CEmbeddedFileRecord& record, const CTextString& password);
    virtual void CheckTextMappings(int nTaggingFlags, STextCheckResult& tagging, STextCheckResult& unicode);
    bool CopyPage(int nPage) override;
    virtual bool ConvertCatalog();
    bool CopyCatalog() override { return ConvertCatalog(); }

    // Object hooks and device colour ------------------------------------------------------
    // The colour-profile settings: an ICC profile file for the output intent and for the
    // substitute of a device family; false (reported) for a file that is not usable.
    bool SetOutputIntentProfile(const char* szPath);
    bool SetColorSpaceProfile(const char* szPath);
    // The output intent of the copy: taken over from the input, else made from the profile
    // of the output-intent setting.
    void PrepareOutputIntent();
    // The output's ICC profile stream of a device family (0 gray, 1 RGB, 2 CMYK), or null.
    virtual CObjectPtr GetDeviceProfile(int nFamily);
    // Makes sure the substitute of the device family exists; true when it does.
    virtual bool GetSubstituteColorSpace(int nFamily);
    // A generic output intent of the family (1 RGB, 2 CMYK) for an output that has none yet,
    // from the library's profile or the built-in one; true when the output has it now.
    bool CreateGenericOutputIntent(int nFamily);
    // A glyph procedure paints a path in the colour of the text it shows. That colour is the
    // content's, converted there; validators that check a glyph procedure apart from the text
    // (PDFBox Preflight at PDF/A-1) take it for DeviceGray, which needs an output intent there:
    // a PDF/A-1 output without one gets the generic RGB output intent.
    void PaintsInheritedColor() {
        if (m_outputIntentColorSpace == nullptr && m_compliance.GetPart() == 1)
            CreateGenericOutputIntent(1);
    }
    // Whether the output's output intent lets the device family be used as it is (gray with
    // any output intent, another family with its own).
    bool IsDeviceFamilyCovered(int nFamily) const {
        return m_outputIntentColorSpace != nullptr && (nFamily == 0 || nFamily == m_outputIntentKind);
    }
    // The device family (0 gray, 1 RGB, 2 CMYK) of a number of colour components, -1 for none.
    static int DeviceFamilyOf(int64_t nComponents) {
        return nComponents == 1 ? 0 : nComponents == 3 ? 1 : nComponents == 4 ? 2 : -1;
    }
    // While a default colour space (DefaultGray, DefaultRGB, DefaultCMYK) is copied: the device
    // family it stands for (0, 1, 2), else -1.
    int m_nDefaultSpaceFamily = -1;
    // While an inline image is copied: a Separation space of the colorant None that the output
    // intent does not cover is painted through its alternate as one of All is (the DeviceN space
    // of None the copy writes for it elsewhere is none PDFBox Preflight accepts in an inline
    // image); poppler and MuPDF paint an image in such a space so.
    bool m_bNoneThroughAlternate = false;
    // The traversal dispatch with the repairs by role, and the hooks by kind.
    CObjectPtr Traverse(CObject* pObject) override;
    CObjectPtr TraverseInteger(CObject* pObject) override { return ConvertInteger(pObject); }
    CObjectPtr TraverseReal(CObject* pObject) override { return ConvertReal(pObject); }
    CObjectPtr TraverseString(CObject* pObject) override { return ConvertString(pObject); }
    CObjectPtr TraverseName(CObject* pObject) override { return ConvertName(pObject); }
    CObjectPtr TraverseDictionary(CObject* pObject) override;
    CObjectPtr TraverseArray(CObject* pObject) override;
    // The widths of a CIDFont's W or W2 entry nElement (0-based) given by an array object that
    // holds other than numbers, read as viewers read them: each element of another kind as 0,
    // reported. (Kept out of TraverseArray, whose frame every level of nested arrays takes.)
    [[gnu::noinline]] CObjectPtr WidthsReadAsViewersRead(CObject* pWidths, bool bVertical, int nElement);
    // Whether a font, XObject (bXObject) or pattern resource is a list, left out, reported; and
    // whether a field's kid is another field's (its Parent's, which lists it too), left out of
    // this field's Kids, reported. (Kept out of TraverseEntry and TraverseArray, whose frames
    // every level of nesting takes.)
    [[gnu::noinline]] bool LeavesResourceThatIsAList(const char* szKey, CObject* pValue, bool bXObject);
    // Whether the category of resources under the key names an object of a kind of its own (a
    // font, a form): it is left out, reported.
    [[gnu::noinline]] bool LeavesCategoryOfAKindOfItsOwn(const char* szKey, CObject* pValue);
    [[gnu::noinline]] bool LeavesKidOfAnotherField(CObject* pKid, CObject* pOwner);
    CObjectPtr TraverseEntry(const char* szKey, CObject* pValue) override;
    // PDF/A: an integer beyond the 32-bit range becomes the nearest bound.
    virtual CObjectPtr ConvertInteger(CObject* pObject);
    virtual CObjectPtr ConvertReal(CObject* pObject);
    virtual CObjectPtr ConvertString(CObject* pObject);
    virtual CObjectPtr ConvertName(CObject* pObject);
    CObjectPtr CopyColorSpace(CObject* pObject);
    // A re-embedded OCR image's device colour space gets the output's substitute, as content does.
    CObjectPtr CopyImageColorSpace(CObject* pColorSpace) override { return CopyColorSpace(pColorSpace); }
    CObjectPtr ConvertPageBox(CObject* pObject);
    CObjectPtr ConvertColorSpaceArray(CObject* pObject);
    // The hival the copy writes for the input's Indexed array whose hival is a number but no
    // integer from 0 to 255 (a real, a damaged 300 or -1): the index the colour layer, poppler
    // and MuPDF read from it (the number truncated and brought into that range), reported. Null
    // for any other hival, and for an array the colour layer reads no Indexed space from.
    CObjectPtr RepairedHival(CObject* pArray);
    CObjectPtr CopyXObject(CObject* pXObject) override;
    CObjectPtr CopyResource(CObject* pObject) override;
    // Resources of the page or form being copied (either may be null).
    CObject* m_currentInputResources = nullptr;
    CObject* m_currentOutputResources = nullptr;
    // The dictionary whose entries are being copied (for role refinements).
    CObject* m_currentDictionary = nullptr;
    bool m_intentFilesRegistered = false;
    // The indirect-object hook: roles an object has of its own, objects replaced or dropped as
    // a whole, and the one copy of each input object (filled in the role that reached it).
    CObjectPtr TraverseIndirectObject(CObject* pObject) override;
    void FillCopyContent(CObject* pSource, CObject* pCopy, const void* pContext) override;
    const void* GetFillContext() const override { return m_keyTag; }
    // The copy's value and stream in its role, without the copies waiting for it.
    void FillCopyInRole(CObject* pSource, CObject* pCopy, const void* pContext);
    // Copies of objects whose value is a reference, by the number of the copy at the end of
    // their chain that was still empty (queued or being filled) when they were filled: they
    // stay locked and take its value once it is filled.
    std::map<int, std::vector<CObjectPtr>> m_waitingLinks;
    std::map<int, int> m_waitingLinkTargets;
    void CompleteWaitingLinks(CObject* pFilled);
    // Whether a dictionary named as an annotation or field is an object of another kind by its
    // Type or entries (a font, a page, an image's dictionary): reported as the analysis names
    // its Subtype or Type.
    bool IsReportedAsOfAnotherKindThanAnnotation(CObject* pValue);
    // The same without the report.
    static bool IsOfAnotherKindThanAnnotation(CObject* pValue);
    // Copies of fields by the number of a kid copy still to be filled when the field was: each
    // stays locked, its Kids open to change, until the kid is filled and has its Parent.
    std::map<int, std::vector<CObjectPtr>> m_fieldsAwaitingKids;
    // The field copy's kid takes the field as its Parent; false where another field's copy
    // lists the kid already (the kid stays there: a node has one parent), or where the kid is
    // the copy of a field the copy's Fields list (m_rootFieldCopies).
    bool AdoptFieldKid(CObject* pField, CObject* pKid);
    // The field copy's Kids without the kids another field's copy holds, reported.
    void RemoveClaimedKids(CObject* pFieldValue, const std::vector<int>& claimed);
    // A new form in the output showing nothing (content: one space, or the text given), with
    // the BBox, an empty Resources on request and the group attributes given (a copy's).
    CObjectPtr CreateEmptyForm(bool bResources, const BSE::CRect& box = BSE::CRect(0, 0, 0, 0),
                               const char* szData = " ", CObject* pGroup = nullptr);
    // The empty form that stands in the output for an XObject replaced as a whole: a
    // transparency group (a soft mask's group, which needs its colour space) stays one, with the
    // copy of its group's colour space (not in PDF/A-1, which has none).
    CObjectPtr CreateStandInForm(CObject* pReplaced);
    // An empty form standing in for one that viewers do not draw, reported; null for a form
    // they draw. Not drawn: a form without a BBox (or with one whose first four elements are
    // not all numbers), and one that kept only its dictionary (bStream false: a damaged
    // stream, or a form given directly).
    CObjectPtr ReplaceUndrawnForm(CObject* pForm, bool bStream);
    // The empty form standing in for an XObject that viewers draw nothing for: one of no kind
    // they know (bOfNoKind: reported by its Subtype, or that it has none), an image without the
    // entry named (its samples: Length).
    CObjectPtr ReplaceUndrawnXObject(CObject* pXObject, bool bOfNoKind, const char* szMissing);
    // The PatternType of a pattern dictionary as its analysis reads it: the integer, else 0.
    static int64_t PatternTypeOf(CObject* pPattern);
    // A pattern that paints nothing standing in for one of no known type (neither tiling nor
    // shading, which no viewer paints), reported.
    CObjectPtr ReplaceUnknownPattern(CObject* pPattern);
    // The metadata stream of an object repaired and validated as a new output stream; null
    // when the packet cannot be read or stays invalid.
    virtual CObjectPtr ConvertObjectMetadata(CObject* pMetadata);
    CObjectPtr ConvertDestination(CObject* pObject);
    // The input page a destination of this document names (its first element: a page of the
    // input's page tree, or the index of one): null, reported, where it names none (a lost
    // object, an object that is no page of the tree, a page of another file), as the destination
    // then leads nowhere. Every destination the copy writes is checked here.
    CObjectPtr DestinationPage(CObject* pDestination);
    // A value of the Dests name tree or of the catalog's Dests: a destination converted as every
    // other is, or a destination dictionary copied as it is once its D names a page; null, where
    // it names none, for the name to go with it. A value of another kind is copied as it is.
    CObjectPtr ConvertNamedDestination(CObject* pValue);
    // A destination given as a dictionary (the form of a value of the Dests name tree, whose D
    // is the destination): its D converted as a destination, null when D is no array. The
    // dictionary itself, which the name tree may share, gets no copy in the destination role.
    CObjectPtr ConvertDestinationDictionary(CObject* pDictionary);
    bool IsStructParentKept(const std::string& key, CObject* pValue, CObject* pReferring);
    // Input-side clones of objects that a second role copies apart from their own (images that
    // are also masks of other images, "<number>-Mask" or "<number>-SMask"; objects of another
    // kind an encoding or a field's value names, "<number>-Value"), one per run.
    std::map<std::string, CObjectPtr> m_roleClones;
    // The clone of the object (with its value, and its stream unless bStream is false) for the
    // role's suffix, made on first request; whether an object is such a clone (which is cloned
    // no further); per clone, the object it clones.
    CObjectPtr RoleClone(CObject* pObject, CObject* pValue, const char* szRole, bool bStream = true);
    bool IsRoleClone(CObject* pObject) const;
    std::map<const CObject*, CObjectPtr> m_roleCloneObjects;
    // The clones of the input's catalog or of pages of its tree (a font, a descendant or a
    // descriptor that a damaged file joined with one, or that a damaged Kids entry lists): their
    // copies write the entries of the role alone (ConvertFontEntryRule).
    std::set<const CObject*> m_catalogOrPageClones;
    // Per form copied, whether the copy was made for the initial colour (1 stroking, 2 filling):
    // that of its first painting by content (ConvertFormXObject), or of its conversion where no
    // content paints it (an appearance, a form of its own), which starts from the initial colour.
    std::map<int, int> m_formInitialColors;
    // The entry of m_formInitialColors for a form converted in the state the content given sets
    // (none: the initial state).
    static int InitialColorsOf(const CConverterContentCopier* pPainter);
    // The copy of its own that a form painted from the colours given (an entry of
    // m_formInitialColors) is converted in where its copy was made for others; null where the
    // form's own copy serves (made for those colours, or to be made now).
    CObjectPtr CopyForInitialColors(CObject* pForm, int nInitial);
    // Per clone that a font resource takes of an object of another kind (the catalog, a page),
    // the object it clones, whose font the document reads; the input font of a font dictionary's
    // object (or of the object a clone of either kind clones).
    std::map<const CObject*, CObjectPtr> m_fontCloneSources;
    // The font resources whose Subtype was lost or names no font's kind (a damaged file), held
    // while the copy runs: viewers read one as a font of its own, never as a CIDFont, whatever
    // its other entries (CIDSystemInfo) say, and its copy writes the kind the document reads it
    // as (WrittenFontSubtype). A composite font's descendant is not one.
    std::map<const CObject*, CObjectPtr> m_fontResourcesOfLostSubtype;
    [[gnu::noinline]] void NoteFontResourceOfLostSubtype(CObject* pDictionary);
    CFont* InputFontOf(CObject* pObject);
    // Input objects (by number) copied as they are where a reference of no role reached them
    // first: a role that reaches one later copies a clone of its own ("<number>-Role").
    std::set<int> m_copiedWithoutRole;
    // Input objects (by number) whose copy was filled as a form: an appearance whose object has a
    // copy of another role gets a copy of its own (ConvertAppearanceStream).
    std::set<int> m_formCopies;
    // Objects of the input file that were looked for in its page tree and are no pages.
    std::pair<const void*, std::set<int>> m_pagesOutsideTree;
    // Whether the input's page tree uses the object as a page.
    bool IsInputPage(CObject* pObject);
    // Whether the input object is the document's catalog or a page of its tree.
    bool IsInputCatalogOrPage(CObject* pObject);
    // Whether the input object (of the flags) is of another kind than an action: one of a known
    // kind by its Type or Subtype, a node or widget of the form's field tree, a structure element.
    bool IsOfAnotherKindThanAction(CObject* pObject, uint32_t nFlags);
    // Whether the input object is of a kind that paints or is painted (an XObject, a page, an
    // annotation, a font, a pattern): none is part of a colour space.
    [[gnu::noinline]] bool IsOfAPaintingKind(CObject* pObject);
    // Whether the value is an array whose first element is a name (as a colour space's is).
    [[gnu::noinline]] static bool IsArrayOfAFamilyName(CObject* pValue);
    // Whether the output object is a field copy whose Kids list the kid (its copy).
    bool IsKidOfCopy(CObject* pField, CObject* pKid);
    // The Type the copy gives an input object of a kind of its own that a list of optional
    // content groups names (a damaged reference): the Type of an object the analysis classifies
    // as another kind, "Catalog" for the document catalog and "Page" for a page of the page
    // tree, whatever Type a damaged file gave them; null for a group (or one of no known kind).
    const char* TypeOfAnotherKindThanOcg(CObject* pElement);
    // Whether an element of a list of optional content groups is an object of another kind (a
    // damaged reference), reported: one of a Type of its own as TypeOfAnotherKindThanOcg names
    // it, a stream (a form, an image) as no dictionary, and one without Type that its Subtype
    // makes another kind (a font, an annotation) or that holds entries of another kind (a
    // graphics state or an action without Type) as a group lacking its Type.
    bool IsReportedAsOfAnotherKindThanOcg(CObject* pElement);
    // Whether the file specification has embedded file streams and none of them is kept.
    virtual bool IsEmbeddedFileDropped(CObject* pFileSpec);

    // Annotations, actions and files -----------------------------------------------------
    // An action dictionary (action role): removed (null, with its event where one is due),
    // replaced by its destination (go-to, unless actions follow it), rebuilt as a URI action with an escaped http, https
    // or mailto address, or copied with its entries checked.
    CObjectPtr ConvertAction(CObject* pAction);
    CObjectPtr RebuildUriAction(CObject* pAction, CTextString& target, const char* szType, const CObjectPtr& pIsMap);
    CObjectPtr ConvertNextActions(CObject* pNext);
    // A go-to action's copy: its destination's, or a go-to action to it that keeps the actions
    // that follow (a destination holds none).
    [[gnu::noinline]] CObjectPtr GoToActionCopy(CObject* pAction, const CObjectPtr& pDestination);
    CObjectPtr CopyAction(CObject* pAction, const std::string& type);
    void ReportRemovedAction(const char* szType);
    // Whether an entry that must hold an action (a link's or outline item's A, the OpenAction,
    // an element of a Next chain) holds a dictionary with a type name: another object named
    // there (a font or other object of the document, a number) keeps its own role and the entry
    // goes, reported under the key.
    bool IsActionEntry(CObject* pValue, const char* szKey = "A");
    // The action entries (A, PA, AA) of annotations and form fields; true when the entry was
    // written into the copy or dropped here.
    bool ConvertActionEntry(const void* pRole, CObject* pOwner, const std::string& key, CObject* pValue,
                            CObject* pCopy);
    // The annotation rules: allowed subtypes, the entry rules (true when the entry was written
    // or dropped here) and the flags and the one normal appearance written after the entries.
    bool IsAnnotationSubtypeAllowed(CObject* pAnnotation, const std::string& subtype);
    bool ConvertAnnotationEntry(CObject* pAnnotation, CObject* pReferring, const std::string& key, CObject* pValue,
                                CObject* pCopy);
    bool ConvertPart1AnnotationColor(const std::string& key, CObject* pValue, CObject* pCopy);
    // Signed signature fields as stamps (with m_signedFieldsToStamps).
    bool IsSignedSignatureWidget(CObject* pAnnotation);
    CObjectPtr ConvertSignedFieldToStamp(CObject* pAnnotation);
    // Whether dropping the signed signature field takes a painted appearance off a page (never
    // when signed fields become stamps).
    bool ShowsSignedFieldAppearance(CObject* pField);
    void ReportAppearanceFailed();
    // The required key for want of which no viewer shows an annotation: "Rect" for a dictionary
    // (not a widget, which its field keeps) without a rectangle of four numbers, "Subtype" for
    // one without type and appearance; null for others. The page's list and the popup entries
    // leave such an annotation out, reported once per annotation as the repair of a corrupt one.
    static const char* MissingAnnotationKey(CObject* pAnnotation);
    void ReportMissingAnnotationKey(CObject* pAnnotation, const char* szKey);
    void FinishAnnotation(CObject* pAnnotation, CObject* pReferring, CObject* pCopy);
    // Makes the copied states of a button (pStates, of the copy pCopy whose field value is
    // szValue) show one state as viewers show the input's: see the definition.
    void ShowStateAsViewersDo(CObject* pCopy, CObject* pStates, const char* szValue, const BSE::CRect& rect);
    // The input field whose Kids list the widget object although the widget has no Parent, or
    // one that is another object (the copy gets that parent); null for none.
    CObjectPtr FindListingField(CObject* pReferring);
    // The field the widget's copy has as its parent: its Parent where that lists it, else
    // FindListingField's; null for none.
    CObjectPtr ListingFieldOfWidget(CObject* pWidget);
    // Input widget object numbers without Parent or whose Parent does not list them, with the
    // field listing them (made on first use).
    std::unordered_map<int, CObjectPtr> m_listingFields;
    bool m_listingFieldsFound = false;
    // Input numbers of the widgets that walk meets (the Fields entries among them): copied as
    // annotations wherever they are first reached, as the pages copy the widgets they list,
    // for the catalog to complete as the form's (an entry of no known role, such as a damaged
    // key of a page naming one, copied a widget as it was: its appearance not converted, its
    // Parent the input's, a field's Kids that it reached first copied as they were).
    std::unordered_set<int> m_fieldWidgets;
    // The walk of the form's tree that finds m_listingFields and m_fieldWidgets (once:
    // PrepareFormFields walks it after finding m_widgetFieldNodes).
    void WalkListingFields();
    // Whether the input object is one of m_fieldWidgets (none before PrepareFormFields).
    bool IsFieldTreeWidget(int nNumber);
    // The field nodes above the widgets the pages list (PrepareFormFields finds them): the walk
    // of FindListingField starts from them too, so that the annotation's copy and the field
    // adoption of the catalog find the same field for a widget.
    std::vector<CObjectPtr> m_widgetFieldNodes;
    // Input numbers of the annotations the pages list, the entries and the objects at the end of
    // their reference chains (PrepareFormFields finds them before the pages).
    std::unordered_set<int> m_pageAnnotations;
    bool m_pageAnnotationsFound = false;
    // Whether a page lists the input annotation: true for a direct one (it lies in a list), and
    // before PrepareFormFields.
    bool IsListedByAPage(CObject* pAnnotation);
    // Whether the input object is an annotation a page lists that the page's copy converts as
    // one: a dictionary with a subtype, of no other kind, and no page.
    bool IsConvertedPageAnnotation(CObject* pObject);
    // An appearance stream converted as a form XObject; null when it is no stream with a BBox.
    // An appearance stream converted in the graphics state its placement in the annotation's
    // Rect sets up (BBox, Matrix, Rect and the flags), so that its content is judged where it
    // draws.
    CObjectPtr ConvertAppearanceStream(CObject* pAppearance, CObject* pAnnotation);
    // Whether the input object has a copy that is no form's: one made, or waiting to be filled,
    // in another role.
    bool IsCopiedInAnotherRoleThanForm(CObject* pObject);
    // The output stream of a kept embedded file (made on first request); false when the file
    // is not kept.
    bool WriteEmbeddedFileStream(CEmbeddedFileRecord* pRecord, CObject* pStream);
    // The EmbeddedFiles name tree of the catalog's Names, rebuilt in the output document.
    bool CopyEmbeddedFilesTree(CObject* pNode);
    // One key and file specification of that tree.
    void CopyEmbeddedFilesEntry(CObject* pKey, CObject* pValue);
    // An AF array of an output that is not PDF/A-3: its kept files become embedded files.
    void MoveAssociatedFiles(CObject* pAssociatedFiles);
    // PDF/A-3: the files that the elements of a structure tree the copy leaves out associate
    // become the document's (the output catalog's AF, each once), so that each stays associated
    // with an object. A bounded walk of the tree, each element once.
    void AssociateFilesOfLeftOutStructure(CObject* pStructTreeRoot, CObject* pOutputCatalog);
    // The document-level files added after the catalog entries: files associated with the
    // document, the invoice and the embedded-files tree entries of the files to embed.
    void AddDocumentFiles(CObject* pOutputCatalog);
    // A file specification (file-specification role) with its names completed, its embedded
    // files as the embedded-file conversion decided and, for PDF/A-3, listed as an associated
    // file of m_associatedFilesOwner; null when it names no file.
    CObjectPtr ConvertFileSpec(CObject* pSpec, CObject* pReferring);
    // Whether a file specification survives its conversion: a dictionary needs a name (UF,
    // F, DOS, Mac or Unix; F is made from the others).
    static bool IsFileSpecKept(CObject* pFileSpec);
    // Whether the copy of a file specification names a file: a string does, a dictionary with
    // a name that stays or a file embedded under a name key (whether that file stays is
    // IsEmbeddedFileDropped's); ConvertFileSpec leaves out any other.
    static bool IsFileSpecNamingAFile(CObject* pFileSpec);
    // The event of a file specification left out for the name it lacks.
    void ReportFileSpecWithoutName();
    // The first entry that an image needs to be read and lacks (Width, Height, and but for JPX
    // data BitsPerComponent and ColorSpace); null when it has them all. An abbreviation stands
    // for its entry unless bAbbreviations is false (as a thumbnail's copy reads it).
    static const char* MissingImageKey(CObject* pImage, bool bAbbreviations = true);
    // Whether the object is the input's catalog or a page of its tree, reported as of another
    // Type than Annot where so (an entry of a page's Annots). (Not inlined, as the next: they
    // stand on the copy's recursion path.)
    [[gnu::noinline]] bool IsReportedCatalogOrPageAsAnnotation(CObject* pObject);
    // The copy of its own that a font resource converts in where the object is of another kind
    // too (the catalog, a page or an annotation: a damaged file that joined it with the font, or
    // a damaged Kids entry listing the font as a page), reported as the analysis names its Type;
    // null where the object is the font alone, or no font the document reads.
    [[gnu::noinline]] CObjectPtr FontCopyOfItsOwn(CObject* pObject, CObject* pValue);
    // The copy of a form converted as one of its own (a damaged reference of no role naming it
    // while content is converted, a key of a font the content sets), painted by no content
    // (CPaintedByNone).
    [[gnu::noinline]] CObjectPtr TraverseFormOfItsOwn(CObject* pObject);
    // While one lives, the copy converts what no content paints (an annotation's appearance, a
    // form of its own): it starts, as viewers draw it, from the initial state with its own
    // resources, outside the content and the font being converted, and its fonts are converted
    // as fonts (prepared, embedded), not copied as the entries of that font. (Converted in the
    // state of the content being converted, a form painted in the initial colour took the colour
    // that content had set, and its copy stated none: unconverted DeviceGray.)
    class CPaintedByNone {
    public:
        explicit CPaintedByNone(CConverter& c);

    private:
        ScopedObjectAssignment<bool> m_font;
        ScopedObjectAssignment<bool> m_type3;
        ScopedObjectAssignment<CConverterContentCopier*> m_content;
        ScopedObjectAssignment<CParserContext*> m_parser;
        ScopedObjectAssignment<CGeneratorContext*> m_generator;
        ScopedObjectAssignment<CObject*> m_inputResources;
        ScopedObjectAssignment<CObject*> m_outputResources;
        ScopedObjectAssignment<bool> m_group;
    };
    // Whether a colour space object's value is none, or a reference (or a chain of them) to an
    // object that reads as nothing; reported as the analysis words it where so.
    [[gnu::noinline]] bool IsReportedSpaceOfNothing(CObject* pValue);
    // The traversal of a dictionary of the object's entries, in the object's place.
    [[gnu::noinline]] CObjectPtr TraverseEntriesOf(CObject* pObject);
    // An ICC profile copy's Alternate left out, reported as the analysis words it for a space of
    // the profile's count.
    [[gnu::noinline]] void LeaveOutProfileAlternate(CObject* pCopyValue);
    // The same for an image object, or Length for one that has no data (no stream).
    static const char* MissingImageEntry(CObject* pImage);
    // The entry that the image's soft mask, or its mask image (one that does not say it is a
    // stencil mask), lacks among those that say how to read its samples: BitsPerComponent, and a
    // soft mask's ColorSpace (JPEG 2000 data give both); null when it has them, or has no such
    // mask; also Width or Height where one of the masks (a stencil mask too) has no size viewers
    // read (lost, of another kind, below 1, beyond the image limits), and ColorSpace where a soft
    // mask's space has other than one component; bLost false where the entry is there but unread.
    // poppler and Ghostscript draw nothing of such an image.
    static const char* MissingMaskKey(CObject* pImage, bool& bLost);
    // Whether the image's BitsPerComponent is a number of bits no viewer reads samples of (not
    // 1, 2, 4, 8 or 16): reported as the analysis words it. (Not for JPEG 2000 data: their
    // header gives the bits, which the analysis reads in the entry's place; but with bJPXToo.)
    bool ReportRejectedImageBits(CObject* pImage, bool bJPXToo = false);
    // Whether a stencil mask's dictionary (an XObject's or an inline image's) gives a depth
    // other than 1 (a damaged one): the copy writes its samples with one bit, as its data have
    // them, and the repair is reported as the analysis words the depth.
    bool ReportStencilMaskBits(CObject* pImage);
    // The AF entry of XObjects, images, forms, structure elements and annotations: true when
    // the entry was written into the copy or handed to the associated-file move.
    bool ConvertAssociatedFilesEntry(const void* pRole, const std::string& key, CObject* pValue, CObject* pCopy);
    // The files to embed associated with the page (1-based) appended to the output page's AF.
    void AttachPageFiles(CObject* pOutputPage, int nPage);
    // The decoded data of the record's stream in a new temporary file; null when unreadable.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> OpenEmbeddedFileData(CEmbeddedFileRecord& record);
    // The nesting of this converter's run inside embedded-file conversions (0: the outermost);
    // a run at kMaxEmbeddedNesting converts no embedded PDF further: the validator looks no
    // deeper either, so a deeper file could never pass.
    int m_nestingDepth = 0;
    // Per file name, the next number to try for a free name in the embedded-files tree.
    std::map<std::u16string, int> m_freeNameSuffix;
    static constexpr int kMaxEmbeddedNesting = kMaxEmbeddedDepth;
    // End of annotations, actions and files ----------------------------------------------

    // Catalog, outlines, threads and structure ------------------------------------------
    // An article thread copied as a closed ring of beads; null when it cannot be copied.
    CObjectPtr CopyThread(CObject* pThread);
    // The copy of a bead with the ring that follows it copied and linked (N, V) by a loop.
    CObjectPtr CopyBeadRing(CObject* pBead);
    CObjectPtr CopyThreadPart(CObject* pObject, bool bBead);
    CObjectPtr CopyThreadNow(CObject* pThread);
    CObjectPtr CopyBeadRingNow(CObject* pBead);
    void FinishPendingThreads();
    void FillThreadCopy(CObject* pInput, const CObjectPtr& pCopy, bool bBead, bool& bDeferred);
    // Threads copied inside the bead rings of other threads, at most this deep; the rings of
    // deeper ones wait (their copies held) until the outermost copy is done.
    static constexpr int kMaxThreadNesting = 32;
    int m_threadDepth = 0;
    bool m_finishingThreads = false;
    std::deque<std::pair<CObjectPtr, CObjectPtr>> m_pendingThreads;
    // A page's B array, bead by bead through CopyBeadRing (in place of the document copier's
    // ring copy).
    CObjectPtr CopyPageBeads(const CObjectPtr& pBeads);
    // The outline item (the root or any item, role OutlinesTag) filled into its new, locked copy:
    // children rebuilt from the First and Next chains, links never copied, loops, items under
    // two parents and nesting beyond kMaxOutlineCopyDepth cut; Last and Count written as the
    // copied chains give them, each repair of the input's links reported.
    void CopyOutlineItem(CObject* pSource, CObject* pCopy);
    void RepairOutlineTitle(CObject* pItem);
    void CopyOutlineChildren(CObject* pSource, CObject* pFirst, CObject* pCopy, std::vector<CObjectPtr>& visited);
    CObjectPtr TraverseOutlineItem(CObject* pItem);
    // The copy of an input item as an outline item: a new object when the copier's copy of it
    // was made before in another role (an item that another object names, copied as that
    // object's entry with the input's links), so that the tree holds only items it built.
    // bAgain: the item had such a copy before (it is met again), and null is returned.
    CObjectPtr OutlineItemCopy(CObject* pItem, bool& bAgain);
    // An outline root given as a direct dictionary (or a root or item copied before in another
    // role), copied into an object of its own; written out when the copy flushes.
    CObjectPtr CopyDirectOutlines(CObject* pDictionary);
    // Whether the output object is an item that the outline copy filled.
    bool IsOutlineCopy(CObject* pCopy) const;
    int m_outlineDepth = 0;
    std::unordered_set<int> m_outlineCopies; // output numbers of the items CopyOutlineItem filled
    std::unordered_set<int> m_outlineItemsCopiedAnew; // input numbers of the items OutlineItemCopy copied anew
    // The dictionary hook's steps for the structure tree root and elements: K copied by the
    // structure-tree copier before the entry walk (true for the two roles), then Type and, for
    // the accessible levels, the role map repaired.
    // Copies the K of a structure element or of the structure tree root. A root given directly
    // gets an indirect object of its own (returned locked in pStandIn, which then stands in
    // place of the copy once complete), so that its first-level kids can point at it with P.
    bool CopyStructureKids(const void* pRole, CObject* pDictionary, CObject* pReferring, CObject* pCopy,
                           CObjectPtr& pStandIn);
    void CompleteStructureDictionary(const void* pRole, CObject* pDictionary, CObject* pCopy);
    void RepairRoleMap(CObject* pRoot);
    // End of catalog, outlines, threads and structure -----------------------------------

    // Catalog, forms, document dictionaries, optional content ----------------------------
    // The rules of the document-level roles for one entry: 0 copies it as usual, 1 drops it,
    // 2 writes the result given (null drops it).
    int ConvertDocumentEntry(const void* pRole, const std::string& key, CObject* pValue, CObjectPtr& pResult);
    // The steps by role before the entry walk and after it.
    void PrepareDocumentDictionary(const void* pRole, CObject* pDictionary, CObject* pCopy);
    void CompleteDocumentDictionary(const void* pRole, CObject* pDictionary, CObject* pCopy);
    // The optional-content properties and configurations (PDF/A-2 and later).
    void PrepareOptionalContent(CObject* pProperties, CObject* pCopy);
    int ConvertOptionalContentEntry(const void* pRole, const std::string& key, CObject* pValue, CObjectPtr& pResult);
    void CompleteOcConfiguration(CObject* pConfiguration, CObject* pCopy);
    // The lists of groups the copy writes: the document's (OCGs), a list of its groups (a
    // configuration's ON, OFF, Locked, a radio button group), an Order.
    enum class EGroupList { kDocument, kGroups, kOrder };
    // A list of groups (under the key) copied anew, holding only groups (null for no array).
    CObjectPtr CopyGroupList(CObject* pList, const char* szKey, EGroupList kind);
    // A configuration that is an object of another kind, or that another role copied already,
    // as a dictionary of its own holding its configuration entries (else the entry itself).
    CObjectPtr OcConfigurationOfItsOwn(CObject* pEntry);
    // The AcroForm's fields written out; widgets reached through them leave the widget list.
    void ReleaseFieldCopies(CObject* pInputFields, CObject* pOutputFields);
    // The catalog's output intents other than the PDF/A one, sharing its profile.
    void CopyOtherOutputIntents(CObject* pIntents, CObject* pOutputCatalog);
    // The fields of the widgets that the AcroForm did not bring, added to the output form.
    void AddPendingWidgetFields(CObject* pOutputCatalog);
    // A copy of a soft mask dictionary whose S, Type or BC the analysis rejects, mended (S
    // taken as Luminosity, Type left out, BC as viewers read it), each repair reported; null
    // when the mask needs none.
    CObjectPtr MendedSoftMask(CObject* pMask);
    // Gives the copy of a widget without Parent the copy of the field whose Kids list it; the
    // input field listing it (its copy listing the widget's copy), else null.
    CObjectPtr AdoptWidgetCopy(CObject* pWidget, CObject* pCopy, const std::unordered_map<int, CObjectPtr>* pListingNodes);
    // Adds a kid to the Kids of a field's copy, which may have been written already; false where
    // its Kids are of another kind than a list.
    bool AppendFieldKid(CObject* pField, CObject* pKid);
    // Fields and widgets (of the AcroForm's Fields or of the widget list) that name a parent
    // field whose Kids do not list them are added to that parent's Kids in the input, as readers
    // take them (the parent's type and value are theirs), the repair reported once per parent.
    void RepairFieldParents(CObject* pInputCatalog);
    // The form's field tree as the catalog writes it, decided before the pages are copied: the
    // repaired parents (RepairFieldParents, which the catalog runs again for the widgets the pages
    // meet), the field nodes (m_fieldNodes, with those above the widgets the pages list) and the
    // Fields entries that become top-level fields (m_topLevelFields). A field node that a page
    // reaches first (a non-widget annotation's Parent, a damaged reference) is so copied as a
    // field, as the catalog lists it: without the Parent the catalog leaves out of a top-level
    // field, with the kid the catalog gives its parent.
    void PrepareFormFields();
    // The field that stands for a Fields entry in the copy's Fields: the root of the hierarchy
    // RepairFieldParents gave it, or of a sound one above an entry with a Parent (bParent);
    // else the entry itself, a top-level field without its parent where it has one that no
    // sound hierarchy gives (bTopLevel).
    CObjectPtr FieldOfEntry(CObject* pEntry, bool& bParent, bool& bTopLevel);
    // The AcroForm's Fields with the root of each repaired entry's hierarchy in its place (each
    // field once), and only the entries that are fields: another object listed there (a page, a
    // stream, an annotation of another kind, a number) is left out, reported. The array itself
    // when nothing changes.
    CObjectPtr RepairedFields(CObject* pFields);
    // Whether an entry of Fields is a field dictionary or a widget; otherwise szWhat names what
    // it is instead.
    bool IsFieldEntry(CObject* pEntry, std::string& what);
    // Input numbers of the fields and widgets that RepairFieldParents gave to their parent.
    std::unordered_set<int> m_repairedFieldKids;
    // Input numbers of the form's field nodes other than widgets and objects of a Type (the
    // nodes under the Fields entries, and those above them and above the widgets the pages list
    // and RepairFieldParents adds):
    // copied as fields wherever they are first reached (an entry of no known role, such as
    // another key of the form, would copy a field without the Parent links of its kids).
    std::unordered_set<int> m_fieldNodes;
    bool m_fieldTreeWalked = false;
    // The AcroForm's Fields entries that are fields (IsFieldEntry).
    std::vector<CObjectPtr> FieldEntries(CObject* pInputCatalog);
    // The nodes under the entries, each once (visited), into m_fieldNodes; listed takes the
    // numbers that some Kids lists.
    void WalkFieldTree(const std::vector<CObjectPtr>& entries, std::unordered_set<int>& listed,
                       std::unordered_set<int>& visited);
    // Whether the input object is one of m_fieldNodes (PrepareFormFields finds them before the
    // pages; without it, the nodes under and above the Fields entries are found on the first
    // question).
    bool IsFieldTreeNode(int nNumber);
    // The form's Fields or a field's Kids as the copy lists them: a list that another role copied
    // before (a damaged reference naming it as an annotation's Border or QuadPoints) gets a copy
    // of its own, a clone of the role (RoleClone). The other role's copy wrote the fields as
    // null numbers: taken for the list, the form or the field listed none (a button kept its
    // states without a field).
    CObjectPtr FieldListOfItsOwn(CObject* pList, const char* szRole);
    // Whether the entry is a field's value (V or DV) that is a list holding a dictionary or a
    // stream (a damaged reference naming the form's Fields or a field's Kids), which no viewer
    // reads as a value: reported as the analysis words its first such element, for the entry to
    // be left out.
    bool IsFieldValueListOfObjects(const std::string& key, CObject* pValue);
    // The field nodes above the nodes, up their Parent chains, into m_fieldNodes.
    void AddFieldNodesAbove(const std::vector<CObjectPtr>& nodes);
    // The roots above the Fields entries of no field (FieldOfEntry, in turn, of the top of a sound
    // Parent chain), by the entry's number, into m_fieldNodes and roots.
    void AddRootsAboveEntriesOfNoField(CObject* pInputCatalog, std::vector<CObjectPtr>& roots);
    // Input numbers of the Fields entries with a Parent that no sound hierarchy above them
    // gives (FieldOfEntry, before the pages and again in RepairedFields): their copies are
    // top-level fields (MakeTopLevelField).
    std::unordered_set<int> m_topLevelFields;
    // The kids of the form's widgets (a node with a widget's Subtype and Kids above a field,
    // IsKidOfWidget), found by the walk of the form's tree and above the widgets the pages list:
    // a widget's copy lists no kids, so each is a top-level field of the copy (m_topLevelFields,
    // m_rootFields), listed after the Fields entries (RepairedFields) or by the catalog for its
    // widget.
    std::vector<CObjectPtr> m_widgetKidFields;
    // Input numbers of the Fields entries of no field, with the root above each that the copy's
    // Fields list in the entry's place (AddRootsAboveEntriesOfNoField).
    std::unordered_map<int, CObjectPtr> m_entryOfNoFieldRoots;
    void AddWidgetKidField(const CObjectPtr& pField);
    // The parent a field node has in the copy: none for a root of the copy's Fields, its Parent
    // where that lists it, else the field whose Kids list it (FindListingField: the copy's kid
    // there, AdoptFieldKid), else its Parent.
    CObjectPtr ParentOfCopy(CObject* pField);
    // The field's entry as the copy's tree gives it (CopiedFieldAttribute along ParentOfCopy
    // links): the type and value a widget's copy has as a field's kid there, where a node above
    // it took the field that lists it as its parent (a Parent that is none, a number, a loop).
    // A top-level field of the copy holds what it inherits in the input (MakeTopLevelField).
    CObjectPtr FieldAttributeOfCopy(CObject* pField, const char* szKey);
    // Input numbers of the fields the copy's Fields list (PrepareFormFields), and the output
    // numbers of their copies: a root is no kid of another field's copy (AdoptFieldKid), such as
    // that of a node out of the form's tree that an annotation's Parent reaches.
    std::unordered_set<int> m_rootFields;
    std::unordered_set<int> m_rootFieldCopies;
    // A field's copy as a top-level field out of its broken hierarchy: the inheritable entries
    // it lacks from its Parent chain, the flat name of the chain as its T, and no Parent.
    void MakeTopLevelField(CObject* pField, CObject* pCopyValue);
    // The copy of a default appearance (a form's, a field's, an annotation's) whose names are
    // no text names (a font of the default resources named in another encoding) holds them as
    // the copy writes the keys of those resources (RepairNameText), so that it names the font
    // the copy's resources hold under that key; the copy as it is when it needs no such repair,
    // and in PDF/A-1, whose names are kept.
    CObjectPtr DefaultAppearanceOfTextNames(const CObjectPtr& pCopy);
    // Reports a string of the copy that passed the string limit (cut to it, or left out).
    void ReportStringCut();
    // The output copy of the catalog's OCGs array (the groups that the copy kept), and the
    // input numbers of those groups.
    CObjectPtr m_documentOcgs;
    std::unordered_set<int> m_keptOcgNumbers;
    // The object numbers of the groups the input's optional content properties list (read once).
    std::unordered_set<int> m_inputOcgNumbers;
    bool m_inputOcgsRead = false;
    // Whether the input object is one of the groups the optional content properties list.
    bool IsListedInputOcg(CObject* pObject);
    // A listed group's copy as viewers read it: of Type OCG (a damaged Type or none), without
    // an Intent that is neither a name nor an array of names (viewers take View); reported.
    void CompleteOcg(CObject* pCopy);
    // Output numbers of widget copies whose extra lock was released.
    std::set<int> m_releasedWidgets;
    // A field node without a name whose kids are all widgets, under a field whose kids are all
    // without names (a reader takes such a node for a widget of that field): its widgets become
    // the field's own in the copy, with the node's inheritable entries that they lack, and the
    // node is left out. False (the node is copied) when a widget's copy is not filled yet.
    bool IsNamelessWidgetGroup(CObject* pNode);
    bool DissolveWidgetGroup(CObject* pNode);
    // The widget copies standing in the copied field's Kids for its dissolved groups, in the
    // order of the input's Kids.
    void SpliceDissolvedKids(CObject* pSource, CObject* pCopyValue);
    // Input number of a dissolved group -> the copies of its widgets.
    std::unordered_map<int, std::vector<CObjectPtr>> m_dissolvedGroups;
    // Input number of a field -> whether none of its kids has a name (made on first use).
    std::unordered_map<int, bool> m_namelessKidsFields;
    // End of catalog, forms, document dictionaries, optional content ---------------------

    BSE::IErrorContext* GetErrorContext() const { return m_pErrorContext; }
    BSE::CErrorHandler* GetHandler() const;
    bool HasMetadataToAdd() const { return static_cast<bool>(m_pReplacementXMP); }

protected:
    int RunCopyRoad(CConverterValidator* pValidator,
                    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>& pInput,
                    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>& pOutput);
    bool MustConvert(CConverterValidator* pValidator, bool bAllUnchanged);
    // The linearized rewrite of the output; false when it failed (the output is then kept).
    // Throws the system's error when the rewrite could not be made or written.
    bool LinearizeOutput(BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>& pOutput);
    void CheckOutputSize(BSE::IBasicStream<unsigned char>* pOutput);
    // Whether data meant for the output document's file is lost (OutputLost): a failed write
    // or a reached size limit.
    bool HasLostOutput();
    void HandleCaught(BSE::IError* pError);
    void HandleCaughtOther();
    void RecordSignatureEvents();
    // PDF/A-1 has no optional content: the View rules of the default configuration apply and
    // every group that is off, not locked and not excluded by a radio-button partner that is
    // on is switched on, so that its content is kept.
    void ShowOptionalContentForPdfA1();

    // What the input's fonts knew of their program data, from the input's close to the
    // output's analysis (IDocumentFonts::GetKnownProgramData).
    std::shared_ptr<void> m_pKnownProgramData;
    // The image data the input's analysis decoded cleanly, for the output's analysis.
    std::shared_ptr<CDecodedImageRecord> m_pDecodedImages;

public:
    // Font preparation (the decisions per font, made before the copy) --------------------
    std::vector<std::string> m_fontDirectories;
    std::vector<std::unique_ptr<CFontRef>> m_fontRefs;
    std::vector<std::unique_ptr<CFontDescRef>> m_fontDescRefs;
    // From font to reference: the references of the preparation are indexed when it ends
    // (IndexFontRefs: the first m_nIndexedRefs of m_fontRefs, sorted by font); the map holds
    // the others (all of them until then).
    size_t m_nIndexedRefs = 0;
    struct SFontRefSlot {
        CFontRef* m_pRef; // null: an empty slot
    };
    struct SFontRefTraits {
        using TKey = const CFont*;
        static bool IsEmpty(const SFontRefSlot& slot) { return slot.m_pRef == nullptr; }
        static const CFont* KeyOf(const SFontRefSlot& slot) { return slot.m_pRef->m_pFont; }
        static uint64_t HashOf(const CFont* p) { return static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(p) >> 4); }
    };
    CProbedTable<SFontRefSlot, SFontRefTraits> m_fontRefByFont;
    // The positions in m_fontRefs of the indexed references of each descriptor reference
    // (CFontDescRef::m_nFirstRef, m_nRefCount), each in the order the references were made.
    std::vector<uint32_t> m_descRefMembers;
    void IndexFontRefs();
    // The references whose descriptor reference is pDescRef, in the order they were made.
    std::vector<CFontRef*> RefsOfDescRef(const CFontDescRef* pDescRef) const;
    // By the identity of the descriptor (descriptors go as idle ones and come again).
    std::unordered_map<CFontDescriptor::TIdentity, CFontDescRef*> m_fontDescRefByDescriptor;
    // By the object number of a font file, the first reference of its program (AdvanceRecord).
    std::unordered_map<int, CFontDescRef*> m_advanceRecords;
    std::map<std::u16string, CFontDescRef*> m_fontDescRefByInstalledName;
    std::vector<std::unique_ptr<CInstalledFont>> m_fontInstances;
    std::unique_ptr<CInstalledFontCollection> m_fontCollection;
    // Descriptor references of programs made for one font alone, by font key.
    std::map<std::string, CFontDescRef*> m_fontDescRefByKey;
    // The Unicode coverage of each installed program loaded for sharing, by installed name.
    std::map<std::u16string, SUnicodeCoverage> m_installedCoverage;
    // The fonts of the passes in list order (freed when the preparation ends), and per font
    // descriptor the positions of its fonts: the positions grouped by descriptor (in list order
    // within a group), and the groups sorted by descriptor (GroupDescriptorFonts,
    // FontsOfDescriptor).
    std::vector<CFont*> m_preparedFonts;
    // A step of a pass on one prepared font between two release points: no program is held from
    // the font before, and the objects the step loaded for the font go after it, descriptors
    // and font files that nothing keeps with them.
    struct SFontStep {
        SFontStep(CDocument* pInput, CFont* pFont);
        ~SFontStep();
        SFontStep(const SFontStep&) = delete;
        SFontStep& operator=(const SFontStep&) = delete;
        CFont* m_pFont;
    };
    struct SDescriptorGroup {
        CFontDescriptor::TIdentity m_descriptor;
        uint32_t m_nBegin;
        uint32_t m_nEnd;
    };
    std::vector<SDescriptorGroup> m_descriptorGroups;
    std::vector<uint32_t> m_groupedPositions;
    void GroupDescriptorFonts();
    std::span<const uint32_t> FontsOfGroup(const SDescriptorGroup& group) const {
        return std::span<const uint32_t>(m_groupedPositions).subspan(group.m_nBegin, group.m_nEnd - group.m_nBegin);
    }
    // The positions of the descriptor's fonts (empty for none).
    std::span<const uint32_t> FontsOfDescriptor(const CFontDescriptor* pDescriptor) const;
    // For the copy: per descriptor dictionary the prepared font whose program the dictionary's
    // copy holds (its first composite font, else its first font), sorted by dictionary (made
    // with the groups, GroupDescriptorFonts; kept when the list of prepared fonts goes at the
    // end of the preparation).
    // The key of a dictionary is its object number, of a direct one its address negated: the
    // fonts' indirect objects may be let go of and fetched again in between.
    std::vector<std::pair<int64_t, CFont*>> m_fontByDescriptorDict;
    static int64_t DescriptorDictKey(CObject* pDictionary);
    static int64_t DescriptorDictKey(const CFontDescriptor* pDescriptor);
    // That font of the dictionary (by its key), null for none.
    CFont* FontOfDescriptor(CObject* pDictionary) const;
    CFont* FontOfDescriptorKey(int64_t nKey) const;
    // Whether the font's input descriptor dictionary is also another font's whose copy serves
    // another descriptor reference (FontOfDescriptor's): the copy of the dictionary holds that
    // reference's program, so the font's own goes in a descriptor of its own.
    bool DescriptorDictServesAnother(CFont* pFont, const CFontRef* pRef) const;
    // The font whose program the copy of the shared descriptor dictionary of key nKey holds
    // (FontOfDescriptorKey's) where that is another font than pFont; null otherwise.
    CFont* OtherHolderOfDescriptorDict(CFont* pFont, int64_t nKey) const;
    // Whether the font's copy is a new dictionary with a descriptor of its own (ConvertFont: a
    // font rewritten as a composite one, one whose program the copy changed, a simple font whose
    // descriptor dictionary serves another).
    bool GetsDescriptorOfItsOwn(CFont* pFont, const CFontRef* pRef) const;
    // Whether the font's program goes into the copy of its input descriptor dictionary (it
    // keeps that copy, RepairCopiedFont, and the program changes: repaired, its own, given
    // advances). nProblems: the font's problem bits.
    static bool WritesProgramIntoDescriptorCopy(uint32_t nProblems, const CFontDescRef* pDescRef);
    bool WritesProgramIntoDescriptorCopy(CFont* pFont, const CFontRef* pRef) const;
    // Whether the font copied with the input's descriptor dictionary pDescriptor (its own, of
    // FontOfDescriptor's font too) gets a copy of the dictionary of its own: the two fonts have
    // other descriptor references, and one of them writes its program into the copy it keeps,
    // which the other would read as its own.
    bool HasDescriptorCopyOfItsOwn(CFont* pFont, CObject* pDescriptor) const;
    // That copy, one per dictionary and descriptor reference (null: the ordinary copy).
    CObjectPtr CopyDescriptorOfItsOwn(CFont* pFont, CObject* pDescriptor);
    std::map<std::pair<int64_t, const CFontDescRef*>, CObjectPtr> m_ownDescriptorCopies;
    // The work bits the main step has given the fonts of each descriptor so far (the later
    // fonts of the descriptor take them).
    std::unordered_map<CFontDescriptor::TIdentity, uint32_t> m_descriptorBits;
    // The descriptor references whose parked program is parsed again (they may park it again),
    // and the copy's release intervals so far.
    mutable std::vector<CFontDescRef*> m_unparkedDescRefs;
    uint32_t m_nParkInterval = 0;
    // During the passes of the preparation a parked program is parsed again only for the steps
    // on its fonts, not when a step looks up another font's reference.
    bool m_bPreparingFonts = false;

    // The copy lets go of the input's fonts it is done with (fontrelease.cpp): a font that the
    // resources of pages name goes after the last such page, with its reference, when the copy
    // of its text depends on nothing its reference decided (so that a later request, which
    // makes the font anew without reference, copies the same), its dictionary is copied and
    // no other font shares its descriptor's program or dictionary. Fonts are deleted in batches
    // of at least a 64th of the references, so that each deletion costs O(64) amortised.
    // The fonts that page resources name, each with its last such page, the latest first (made
    // of the table of BeginFontPages), each by the position of its reference among the indexed
    // ones of m_fontRefs (kept up to date as references go).
    struct SFontPages {
        int m_nNumber;   // the font dictionary's number (the order of BeginFontPages)
        int m_nLastPage; // 0 while no page named it
        uint32_t m_nRef;
    };
    struct SFontDue {
        int m_nLastPage;
        uint32_t m_nRef;
    };
    std::vector<SFontDue> m_fontsDue;
    // The fonts due that wait for the next batch.
    std::vector<CFont*> m_fontsDone;
    // The dictionaries (their object numbers) of the fonts deleted so far, sorted: a later
    // request makes such a font anew without reference, and its text is copied as it is.
    std::vector<int> m_releasedFonts;
    bool WasFontReleased(CFont* pFont) const;
    // The last page after which fonts were released; 0 before the first, -1 once pages come out
    // of order (nothing is released then).
    int m_nFontReleasePage = 0;
    // The smallest batch.
    std::size_t m_fontReleaseBatch = 64;
    // The last page whose resources name each indexed font of an indirect dictionary, noted
    // for the pages in order between BeginFontPages and EndFontPages, which makes the schedule.
    void BeginFontPages();
    void NoteFontPages(CObject* pPage, int nPage);
    void EndFontPages();
    std::vector<SFontPages> m_fontPages;
    // The copy's release point after the page: fonts due go to the batch, a full batch is deleted.
    void ReleaseDoneFonts(int nPage) noexcept;
    void DeleteDoneFonts();
    // copyShared: the descriptor references of the references the copy made, sorted.
    bool IsReleasableAfterCopy(CFont* pFont, const CFontRef* pRef,
                               const std::vector<const CFontDescRef*>& copyShared) const;
    // The descriptor dictionaries that more than one prepared font has (GroupDescriptorFonts),
    // sorted: their first font stays for the copy of the dictionary.
    std::vector<int64_t> m_sharedDescriptorDicts;
    // The font files (their object numbers) under more than one descriptor dictionary
    // (GroupDescriptorFonts), sorted: their fonts read one program.
    std::vector<int64_t> m_sharedFontFiles;
    // The object number of the font file a font's descriptor names (0: none, or a direct one).
    static int64_t FontFileNumber(CFont* pFont);

    // Whether a font of the input (not Type 3, not a descendant) has no descriptor or no
    // loadable program.
    bool HasFontWithoutProgram();
    // The font's reference, made on first request; a parked program of it is parsed again.
    CFontRef* GetFontRef(CFont* pFont);
    CFontRef* FindFontRef(CFont* pFont) const;
    // Whether a dictionary without Type and Subtype is a font the preparation prepared (one a
    // resource dictionary names, whose Type and Subtype a damaged file lost).
    bool IsPreparedFontWithoutType(CObject* pObject, CObject* pValue);
    // Whether an object reached as a font while another font is converted is a font the
    // preparation prepared on its own (not a part of the converted font, such as its descendant).
    [[gnu::noinline]] bool IsOtherPreparedFont(CObject* pObject);
    // The font's reference as it is (null for none).
    CFontRef* LookUpFontRef(CFont* pFont) const;
    // A release point of the copy: the programs of references that neither this release
    // interval nor the one before used are parked again. A large program of the reference's own
    // (a parked form of kLargeParkedProgram bytes or more) costs much to park and to read again:
    // such programs stay parsed as well, the most recently used first, while their parked forms
    // come to at most kLargeProgramsKept bytes together.
    void ReparkFontPrograms() noexcept;
    static constexpr std::size_t kLargeParkedProgram = std::size_t(1) << 20;
    static constexpr std::size_t kLargeProgramsKept = std::size_t(32) << 20;
    // A font file's program of kLargeFileProgram bytes or more (its decoded data where the file
    // keeps them, else its stream's bytes) costs much to read again (parsed whole, a megabyte of
    // TrueType program in about 5 ms): the preparation neither parks it between the steps on its
    // fonts nor at its end while the programs kept so come to at most kLargeProgramsKept bytes
    // together (the first ones met are kept), and the copy's release points treat it as a large
    // program of a reference's own. True when the reference's program (the font file's, parsed
    // and kept) stays parsed so.
    static constexpr std::size_t kLargeFileProgram = std::size_t(512) << 10;
    bool KeepsProgramParsed(CFontDescRef* pDescRef, CFontFile* pFile);
    std::size_t m_nLargeFileBytes = 0;
    // The collection searched: the font folders given, else the library's installed fonts.
    CInstalledFontCollection* GetInstalledFonts();
    // The installed font that stands in for a font, with the substitution flags; null when none.
    virtual CInstalledFont* FindInstalledFont(CFont* pFont, unsigned int& nFlags);
    // The program of an installed font (owned by the caller), null when it cannot be read.
    virtual CFontProgram* LoadInstalledProgram(CInstalledFont* pInstalled);

protected:
    void ClearFontPreparation();
    void ReplaceByIdenticalInstalledFont(CFont* pFont);
    // Whether the analysis saw the code shown outside ActualText, by the font's record in
    // m_usedCodes (Find); for a font without a record, whether the reference uses the code.
    static bool IsCodeShown(const CCodeSet* pShown, const CFontRef* pRef, int nCode) {
        return pShown != nullptr ? pShown->Test(nCode) : pRef->IsUsed(nCode);
    }
    void DropFontText(CFont* pFont);
    void CheckConvertibleFont(CFont* pFont);
    void CheckFontEncoding(CFont* pFont);
    void ChooseFontProgram(CFont* pFont);
    bool SearchInstalledProgram(CFont* pFont, CFontRef* pRef, CFontDescRef& descRef, const std::u16string& name,
                                const std::u16string& lookupName, bool bMustEmbed);
    bool ShareInstalledProgram(CFont* pFont, CFontRef* pRef, CFontDescRef& descRef, CFontDescRef* pLoaded,
                               unsigned int nFlags, const std::u16string& name, const std::u16string& lookupName,
                               const std::u16string& installedName);
    void CheckSubstituteCoverage(CFont* pFont, CFontRef* pRef, const SUnicodeCoverage& coverage,
                                 const std::u16string& name);
    void FinishInstalledProgram(CFont* pFont, CFontRef* pRef, CFontDescRef& descRef);
    // Whether a simple font without an encoding of its own (none, or an object the file lost),
    // written over a new Type 1 or CFF program, is read through that program's built-in encoding
    // to another glyph name than it was read by for a shown code: an installed program's need not
    // match the standard encoding a font without a program is read by, nor the encoding of the
    // program it replaces (Cantarell's names no code at all). Such a font is re-encoded.
    bool IsMisreadThroughBuiltInEncoding(CFont* pFont, CFontRef* pRef, CFontProgram* pProgram);
    void CheckJapan1Rotation(CFont* pFont, CFontRef* pRef);
    bool TailorSubstitute(CFont* pFont, CFontRef* pRef, CFontProgram* pProgram);
    void CheckIdentityGlyphs(CFont* pFont, CFontRef* pRef, const CFontDescRef& descRef, CFontProgram* pProgram,
                             const SUnicodeCoverage& coverage, const std::u16string& lookupName);
    void ShareDescriptorFlags();
    // Parks the program of every font reference's descriptor reference that it alone points
    // to (CFontDescRef::Park) until the font's first use in the copy (FindFontRef).
    void ParkFontPrograms();
    // The reference, its program parsed again when parked, its use noted.
    CFontRef* Unparked(CFontRef* pRef) const;
    void MergeSharedDescendantCodes(std::span<const uint32_t> positions);
    void PrepareType3Font(CFont* pFont);
    void RenameType3Glyphs(CFont* pFont);
    void CorrectType3Widths(CFont* pFont);
    void PrepareTrueTypeCMap(CFont* pFont);
    void RebuildTrueTypeCMap(CFont* pFont, CFontRef* pRef, CFontProgram* pProgram, bool bSymbolic);
    void RemoveInvisibleDefectivePrograms();
    // A font whose embedded program cannot be read and that the choice of programs left
    // without one (it shows nothing visibly): the descriptor it is copied with names no program.
    void DropUnreadableProgram(CFont* pFont);
    void MoveInvisibleCodeZero(CFont* pFont, CFontRef* pRef);
    // A simple font that lost its program and whose glyph names matter (at PDF/A-2 on, where
    // invisible text needs them too): each shown code without a glyph name moves to the code
    // that the encoding gives its one character, and goes where there is none.
    void MoveInvisibleUnnamedCodes(CFont* pFont, CFontRef* pRef);
    void MoveShownCodeZero(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    void AddMissingGlyphs(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    void AddMissingTrueTypeGlyphs(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    void AddMissingNamedGlyphs(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    void ReencodeFont(CFont* pFont);
    void CheckSubstituteEncoding(CFont* pFont);
    void ReplacePredefinedCMap(CFont* pFont, CFontRef* pRef);
    void ReencodeSimpleFont(CFont* pFont, CFontRef* pRef);
    void SeparateMixedKinds();
    void FinishFontProgram(CFont* pFont);
    // A composite font's Type 1 program becomes a CFF program whose CIDs reach the glyphs viewers draw.
    void ConvertCompositeType1(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    void RebuildCIDToGIDMap(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    void ConvertProgramForm(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    void MatchTrueTypeCmapKind(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    void SetUpGlyphMap(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    void CorrectWidths(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    // Reports the font's width correction when its largest one (thousandths) is beyond rounding.
    void ReportWidthCorrection(CFont* pFont, int32_t nLargest);
    // The reference that records which advances of the program of the font's reference fonts gave.
    CFontDescRef* AdvanceRecord(CFont* pFont, CFontDescRef* pDescRef);
    void MarkKeptGlyphs(CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    void SetDescriptorFlags();
    void CompleteUnicode(CFont* pFont);
    CFontDescRef* FindKeyedDescRef(CFont* pFont, CFontDescriptor* pDescriptor, CFontDescRef* pShared);

public:
    // Writing fonts and text (converter/fonts) -------------------------------------------
    // The output dictionary of an input font dictionary with its font object, carrying out
    // font preparation's decisions; null leaves the copy to the dictionary hook.
    CObjectPtr ConvertFont(CObject* pSource, CFont* pFont);
    // A new indirect font descriptor for the program (null object without program), its
    // program subset and written into a new font file.
    CObjectPtr BuildFontDescriptor(bool bKeepOwnProgram, bool bComposite, bool bSymbolic, int nCodeCount,
                                   const CCodeSet* pUsed, CFontProgram* pProgram, CFont* pFont);
    // A new font dictionary consistent with the program it embeds.
    CObjectPtr BuildFontDictionary(bool bComposite, CFontProgram* pProgram, int nCodeCount,
                                   const CCodeSet* pUsed, CEncoding* pEncoding, CObjectPtr pEncodingObject,
                                   CObjectPtr pDescriptor, const unsigned short* pMap, CFont* pFont);
    // Set while a font conversion copies a font dictionary through the dictionary hook, with
    // the font whose dictionary it is (RepairCopiedFont).
    bool m_convertingFont = false;
    CFont* m_pCopiedFont = nullptr;
    // Whether the program the output will use for the font is symbolic (cached per font).
    struct SSymbolicCache {
        bool computed = false;
        bool value = false;
    };
    bool IsSymbolicProgram(SSymbolicCache& cache, CFont* pFont);
    // The font rules of the dictionary hook for an entry: 0 the ordinary copy, 1 dropped, 2
    // the result given.
    int ConvertFontEntry(const void* pRole, CObject* pDictionary, CObject* pReferring, const std::string& key,
                         CObject* pValue, CObjectPtr& pResult);
    // Whether the font's Encoding (the input's value) is of a kind the analysis accepts for the
    // font (a name or a dictionary for a simple font, a name or a stream for a composite one);
    // else the value is one viewers ignore, reported, for the copy to leave it out.
    bool IsFontEncodingOfItsKind(CObject* pFont, CObject* pValue);
    // Reports a simple font's encoding (or base encoding) named by another name than the simple
    // encodings', as the analysis names it, for the copy to leave it out.
    void ReportEncodingOfAnotherName(const char* szName);
    // The rules of the entries' own repairs (as ConvertFontEntry).
    int ConvertFontEntryRule(const void* pRole, CObject* pDictionary, CObject* pReferring, const std::string& key,
                             CObject* pValue, CObjectPtr& pResult);
    // An entry that the analysis's table of the font dictionary of the role rejects and that the
    // rules of ConvertFontEntryRule copy as it is: repaired as viewers read it or left out,
    // reported (as ConvertFontEntry; 0 for an entry the table accepts).
    int RepairRejectedFontEntry(const void* pRole, CObject* pDictionary, CObject* pReferring, const std::string& key,
                                CObject* pValue, CObjectPtr& pResult);
    void CompleteCMapDictionary(CObject* pDictionary, CObject* pStream, CObject* pCopy);
    // The font rules of the dictionary hook after the entries were copied.
    void CompleteFontDictionary(const void* pRole, CObject* pDictionary, CObject* pReferring, CObject* pCopy);
    std::string WrittenFontSubtype(CObject* pDictionary, CObject* pReferring);
    void WriteLostFontSubtype(CObject* pDictionary, CObject* pReferring, CObject* pCopy);
    void WriteLostBaseFont(CObject* pDictionary, CObject* pReferring, CObject* pCopy);
    void WriteLostWidths(CFont* pFont, CObject* pCopy);
    void WriteLostCompositeEncoding(CObject* pDictionary, CObject* pReferring, CObject* pCopy);
    void WriteLostCollection(CObject* pDictionary, CObject* pReferring, CObject* pCopy);
    void WriteLostFontDescriptor(CFont* pFont, CObject* pCopy);
    void WriteLostDescriptorEntries(CFont* pFont, CObject* pCopy);

protected:
    CObjectPtr RewriteFontAsComposite(CObject* pSource, CFont* pFont, CFontRef* pRef);
    CObjectPtr EmbedFontProgram(CObject* pSource, CFont* pFont, CFontRef* pRef);
    CObjectPtr RepairCopiedFont(CObject* pSource, CFont* pFont, CFontRef* pRef);
    // The repairs of a copied font on its dictionary (null once done), descendant and
    // descriptor (each null when absent, done, or still waiting in the copier's queue).
    struct SFontRepair;
    void RepairFontParts(SFontRepair& repair, CObject* pCopy, CObject* pDescendant, CObject* pDescriptor);
    // Descendant and descriptor of a repaired font that the copier queued and fills later,
    // by the object numbers of their copies: the repairs follow once the copy is filled.
    std::map<int, std::shared_ptr<SFontRepair>> m_pendingFontRepairs;
    // The descendant of a Type0 copy (bFromDescendant: the holder is the Type0 dictionary) and
    // the descriptor of the holder, each null when absent or queued (then awaited).
    void ResolveFontParts(const std::shared_ptr<SFontRepair>& pRepair, CObject* pHolder, bool bFromDescendant,
                          CObjectPtr& pDescendant, CObjectPtr& pDescriptor);
    // Fills a queued copy that a font repair waits for and repairs it; false for other copies.
    bool ResumeFontRepair(CObject* pSource, CObject* pCopy, const void* pContext);
    // A filled copy that a font repair waits for repaired; false for other copies.
    bool ContinueFontRepair(CObject* pCopy);
    // A Type 3 copy gets new /FirstChar, /LastChar, /Widths, /CharProcs (converted glyph
    // procedures and .notdef) and /Resources.
    void RebuildType3Font(CObject* pSource, CObject* pCopy, CFont* pFont, CFontRef* pRef);
    // A new output stream holding the converted glyph procedure (null when none was made).
    // A procedure that declares no metrics before it draws (a damaged d0) declares
    // dUndeclaredWidth in its copy; *pWidth, when given, gets the width the copy declares.
    CObjectPtr ConvertGlyphProcedure(CObject* pProcedure, CObject* pInputResources, CObject* pOutputResources,
                                     double dUndeclaredWidth = 0, double* pWidth = nullptr);
    // Set while a Type 3 font that is rebuilt is copied: its glyph procedures and resources are
    // left out of the copy.
    bool m_rebuildingType3 = false;
    // A generated /ToUnicode stream for the font, null when nothing could be written.
    CObjectPtr WriteFontToUnicode(CFont* pFont, CFontRef* pRef, bool bUsedOnly);
    // The encoding object written for a rewritten font (BuildEncodingObject), reported as the
    // analysis names the conflict where a CMap program left two-byte codes out.
    CObjectPtr WriteFontEncoding(const CEncoding* pEncoding, CFont* pFont);
    // The /CIDSet stream of a descriptor reference over all fonts sharing it; null when empty.
    CObjectPtr WriteCIDSet(CFontDescRef* pDescRef, CFontProgram* pProgram);
    // The /CharSet string of a program's glyph names; null without names.
    CObjectPtr WriteCharSet(CFontProgram* pProgram);
    // End of writing fonts and text ------------------------------------------------------

public:
    // Page and content conversion (converter/content) -----------------------------------
    // The content of a form XObject or tiling pattern converted into its copy (value and
    // stream set), with new resources; the role is FormKeys or TilingPatternKeys.
    void ConvertFormContent(CObject* pInput, CObject* pCopy, const void* pRole);
    // A form XObject painted by content, copied through the indirect-object hook (which
    // converts its content); null when it cannot be copied.
    CObjectPtr ConvertFormXObject(CObject* pForm, CConverterContentCopier* pPainter);
    // Places the resources a converted colour space needs (default spaces of device spaces,
    // bases, alternates, colorants) into the output resources.
    void CopyColorSpaceResources(CObject* pInputResources, CObject* pOutputResources, CObject* pColorSpace,
                                 int nDepth = 0);
    // The uncoloured hatch pattern for the linear part of the matrix, one per orientation.
    CObjectPtr GetHatchPattern(const double* pMatrix);
    // The content being converted and its contexts (null outside content).
    CConverterContentCopier* m_currentContent = nullptr;
    // From the space of the tiling pattern whose content is converted to the space it is
    // painted in (the product of the nested patterns' matrices; identity outside patterns).
    double m_aPatternSpace[6] = {1, 0, 0, 1, 0, 0};
    // The placement (6 numbers) of the appearance stream being converted, or null.
    const double* m_pAppearancePlacement = nullptr;
    // The appearance stream being converted is a widget's: one without resources of its own reads
    // the form's default resources, as the analysis reads it.
    bool m_widgetAppearance = false;
    // The form being copied is one that content paints (Do): its content reads the names its
    // resources lack from the painting content's (ConvertFormContent).
    bool m_formPaintedByContent = false;
    // The names of the fonts that the form's default resources of the input hold, sorted, noted
    // as the analysis starts, before its checks (NoteInputDefaultFonts). The analysis's
    // appearance generation adds its default font there (the document's Helvetica, for a widget
    // without a default appearance) after it has read the appearances of the widgets before: a
    // widget's appearance without resources of its own reads the input's fonts alone
    // (DefaultResourcesOfInput), as viewers read the input. Read with the added font, prepared
    // for no text of such an appearance, its text was written with that font not embedded.
    std::vector<std::string> m_inputDefaultFontNames;
    void NoteInputDefaultFonts();
    CObjectPtr DefaultResourcesOfInput(const CObjectPtr& pResources);
    CParserContext* m_currentParserContext = nullptr;
    // The resource names of the input's first pages, for Type 3 fonts without resources
    // (type3rebuild.cpp); gathered once per copy.
    CObjectPtr m_type3PageResources;
    CGeneratorContext* m_currentGeneratorContext = nullptr;
    int m_currentRotation = 0;
    bool m_inTransparencyGroup = false;
    std::vector<CObject*> m_formStack;
    // The object numbers of the copies of forms whose content leaves a clip pending, and its
    // rule (as CContentCopier::GetPendingClip gives it). By number: a copy written out may be
    // freed and its address taken by another object.
    std::map<int, int> m_formPendingClips;
    std::map<std::string, CObjectPtr> m_hatchPatterns;
    // The converted content of pages, by the input objects of their Contents: a later page
    // with the same Contents whose converted bytes are those of an earlier page takes that
    // page's stream. Only Contents that more than one page of the input uses are remembered,
    // with a few distinct results each.
    struct SConvertedContent {
        int64_t m_nLength = 0;
        // The SHA-256 digest of the bytes.
        unsigned char m_digest[32] = {};
        CObjectPtr m_pStream;
        // The page's resources (indirect).
        CObjectPtr m_pResources;
    };
    std::map<std::vector<int>, std::vector<SConvertedContent>> m_convertedContents;
    // The Contents keys that more than one input page uses, counted at the first page copied.
    std::set<std::vector<int>> m_sharedContents;
    bool m_bSharedContentsCounted = false;
    void CountSharedContents();
    void ForgetConvertedContents() {
        m_convertedContents.clear();
        m_sharedContents.clear();
        m_bSharedContentsCounted = false;
    }
    // The entries the input's pages inherit, each page-tree node read once for the copy.
    CInheritedEntries m_inheritedEntries;

public:
    // Images, graphics states and colorants (converter/hooks) ----------------------------
    // The rules by role for one entry of a dictionary being copied: 0 copies it as usual, 1
    // drops it, 2 writes the result given (null drops it). The dictionary's copy so far and
    // the indirect object whose value it is (or null) come along.
    int ConvertPaintingEntry(const void* pRole, const std::string& key, CObject* pValue, CObject* pDictionary,
                             CObject* pReferring, CObject* pCopy, CObjectPtr& pResult);
    // The completions by role after every entry was copied.
    void CompletePaintingDictionary(const void* pRole, CObject* pDictionary, CObject* pCopy);
    // The power of two by which the copy of a tiling pattern shrinks its pattern space so that
    // its box, the box's sides and its steps fit the number limit of the target (1 when they
    // fit): the copy's content starts with the inverse scale.
    double TilingPatternScale(CObject* pPattern) const;
    // The power of two by which the copy of a shading shrinks its shading space so that its
    // coordinates (Coords, the x and y ranges of Decode) and box fit the number limit (1 when
    // they fit): patterns painting it and "sh" grow it back.
    double ShadingScale(CObject* pShading) const;
    // Whether viewers can paint the shading: a ShadingType of 1 to 7, a colour space that is one
    // (a device space's name, or an array of a known family other than Pattern) and a function
    // that the analysis accepts for them (where the type needs one or the shading has one). A
    // shading they cannot paint is reported (its missing entry, an invalid colour space or
    // function).
    bool IsPaintableShading(CObject* pShading);
    // What the analysis finds wrong with the colour space (a group's CS, read in the input) as a
    // blending colour space: 0 for nothing, else the message (no colour space, or one that can
    // be no blending space).
    uint32_t BlendingSpaceFault(CObject* pSpace);
    // Whether a group's colour space is none viewers read: no colour space (BlendingSpaceFault),
    // or an ICC-based one of a lost profile or of no count (HasProfileOfNoComponents).
    bool IsUnreadableGroupSpace(CObject* pSpace);
    // Whether viewers can paint the shading pattern: it has a shading they can paint (else
    // reported as above, or its missing shading).
    bool IsPaintableShadingPattern(CObject* pPattern);
    // A new tiling pattern in the output that paints nothing: an uncoloured one in place of a
    // pattern (pReplaced) whose PaintType is 2, so that the colour operands given with it stay
    // right, else a coloured one.
    CObjectPtr CreateEmptyTilingPattern(CObject* pReplaced = nullptr);
    // Whether the input's pattern is a tiling pattern whose copy is being made (its content
    // converted) or waits to be.
    bool IsTilingPatternBeingConverted(CObject* pPattern);
    // In place of the tint transform of a Separation or DeviceN array that the analysis rejects
    // (no function, one of other input or output counts, one without the entries of its type),
    // which viewers cannot evaluate: a new function of the output that gives the black of
    // DeviceGray, the space's alternate in the copy, as poppler and Ghostscript paint such a
    // space black; reported. Null for a tint transform the analysis accepts, and where the
    // number of inputs is not known.
    CObjectPtr RejectedTintTransformStandIn(CObject* pSpace);
    // Whether the colour space (an Indexed or Pattern space by its base, a Separation or DeviceN
    // space also by its alternate) is a Separation or DeviceN space whose tint transform the
    // analysis rejects, as above.
    bool HasRejectedTintTransform(CObject* pSpace);
    // Whether the Separation or DeviceN array's own tint transform is one the analysis rejects
    // (judged once for a tint transform given as an object).
    bool IsRejectedTintTransformOf(const CObjectPtr& pArray);
    // The fault the analysis finds in how the colour space (a name by the colour-space
    // resources where it is painted), its bases and alternates are built
    // (ColorSpaceStructureFault), which viewers cannot read either (a space that names itself
    // as its base, a base that is a number, an alternate that leads back to the space), or 0;
    // also 0 for a name of no space and for an ICC-based space whose profile is no stream or
    // whose profile's Alternate is the space, which the copy repairs (ConvertColorSpaceArray).
    uint32_t ColorSpaceFault(CObject* pSpace);
    // A Separation space (of a colorant other than All and None) whose alternate the colour
    // layer makes no space of (a damaged name such as /DeviceRG3), which the colour layer then
    // reads in the device space of its tint transform's outputs: the Separation over that space
    // (the repair reported where bReport is set), or null where the outputs are of no device
    // space's count; any other space itself.
    CObjectPtr SeparationOverItsReadAlternate(CObject* pSeparation, bool bReport);
    // The Separation the copy writes for a colorant of a DeviceN space's Colorants (the
    // colorant's own entry or the document's Separation of that name): the given one over its
    // read alternate (SeparationOverItsReadAlternate), or null where that is none or a space
    // viewers cannot read for how it is built (ColorSpaceFault); the repair or the fault
    // reported where bReport is set.
    CObjectPtr ColorantSeparation(CObject* pSeparation, bool bReport = true);
    // Whether the default space of a device family (0 DefaultGray, 1 DefaultRGB, 2 DefaultCMYK)
    // is one viewers do not use: one they cannot read for how it is built (ColorSpaceFault), one
    // whose tint transform cannot be evaluated (HasRejectedTintTransform), or one of another
    // number of components than the family's (an Indexed space, a CalGray space
    // as DefaultRGB), which MuPDF and Ghostscript pass over. It is left out, and the device
    // space paints.
    bool IsUnusableDefaultSpace(CObject* pDefault, int nFamily);
    // Whether the default space is one the copy cannot keep as it is (DeviceNKeptFault), which it
    // paints elsewhere through the alternate, but whose alternate is no space the device family's
    // operands and samples can be painted in: it is left out, the device space paints, and this
    // reports it.
    bool IsDefaultSpaceNotKept(CObject* pDefault);
    // What stands in for an ICC profile stream in the copy (bUnread: one that cannot be read
    // and that the pre-analysis did not read): the device profile of the family returned,
    // kProfileKept (the profile is copied) or kProfileLeftOut (nothing can: the space is none
    // viewers read).
    static constexpr int kProfileKept = -2;
    static constexpr int kProfileLeftOut = -1;
    int ProfileStandInFamily(CObject* pProfile, uint32_t nFlags, bool bUnread) const;
    // Whether the copy leaves out an input profile stream (ProfileStandInFamily).
    bool IsProfileLeftOut(CObject* pProfile);
    uint32_t ColorSpaceFault(CColorSpace* pSpace);
    // Whether the space is one of no components other than a pattern space (an ICC-based space
    // whose profile, N and Alternate are all lost), or an Indexed or Pattern space over one
    // (which ColorSpaceFault leaves to the copy of the base, which has nothing to repair it from):
    // a space viewers cannot set.
    static bool HasNoComponents(CColorSpace* pSpace);
    // Why the copy cannot keep the DeviceN space as it is: more colorants than the analysis
    // accepts at the level (kNumberOfColorantsExceedsMaximumOf), or, at PDF/A-2 and later, a
    // colorant the analysis rejects by its name (All: kDictionaryMustNotContainTheKey; the copy
    // writes an NChannel space, whose None the analysis rejects, as a DeviceN space); 0 for one
    // it keeps and for any other space. (A colorant that is no name makes the space one viewers
    // cannot read: ColorSpaceFault.)
    // So is a Separation space of the colorant All in an output whose output intent is not CMYK
    // (IsEveryPlateUncovered; kDeviceSpecificColorSpaceWithoutAn), one of None there while an
    // inline image is copied (m_bNoneThroughAlternate), and the DeviceN space of its alternate
    // and tint transform that stands in for it (PaintedThroughAlternate).
    uint32_t DeviceNKeptFault(CColorSpace* pSpace);
    // Whether the Separation array's colorant is All or None, which the analysis checks as
    // DeviceCMYK whatever alternate the array names, in an output whose output intent is not
    // CMYK (one without any yet gets the CMYK one: ConvertColorSpaceArray). Sets *pbAll for All.
    bool IsEveryPlateUncovered(CObject* pArray, bool* pbAll = nullptr);
    // The event of a DeviceN space not kept for that fault, in the category given.
    void ReportDeviceNNotKept(CColorSpace* pSpace, uint32_t nFault, int32_t nCategory);
    // The DeviceN space the copy cannot keep (DeviceNKeptFault) and paints in its alternate
    // space through its tint transform (the content's colours, images' samples, shadings'
    // functions), or null for any other space and for one without alternate or tint transform.
    // For a Separation space of the colorant All (or None) it cannot keep, the DeviceN space of
    // the one colorant, the array's alternate and tint transform, which viewers paint as the
    // Separation when they have no such plate (made once, owned by the input).
    CDeviceNColorSpace* PaintedThroughAlternate(CColorSpace* pSpace);
    // The same for the base of an Indexed or Pattern space.
    CDeviceNColorSpace* BaseThroughAlternate(CColorSpace* pSpace);
    // The DeviceN space the copy cannot keep that the space of an image or shading is (or the
    // base of the Indexed space it is, *pbIndexed; a name is looked up in the current
    // resources), where the copy paints it through its alternate (PaintedThroughAlternate);
    // null for any other. *pnFault gets the DeviceNKeptFault of the space (also where the copy
    // cannot paint it through the alternate), *ppRead the space read (the Indexed space's base).
    CDeviceNColorSpace* ImageOrShadingThroughAlternate(CObject* pSpace, bool* pbIndexed, uint32_t* pnFault,
                                                       CColorSpace** ppRead = nullptr);
    // Whether the space of an image (bImage) or shading (bMesh: one without Function) is a
    // DeviceN space the copy cannot keep, nor paint through its alternate: the image or shading
    // is left out, which this reports.
    bool ReportDeviceNLeftOut(CObject* pSpace, bool bImage, bool bMesh);
    // The copy of an image's space that is a DeviceN space painted through its alternate: the
    // alternate's copy (the samples are mapped when the stream is written: ReencodeStreamCopy),
    // or for an Indexed space on one an Indexed space on the alternate's copy whose lookup's
    // entries went through the tint transform; reported. Null for any other space.
    CObjectPtr ConvertImageSpaceThroughAlternate(CObject* pSpace);
    // A new stream of the output of the dictionary holding the bytes, Flate-encoded (flushed
    // where the copy flushes); null on failure.
    CObjectPtr NewFlateStream(const CObjectPtr& pDictionary, const std::vector<unsigned char>& bytes);
    // The samples of an image in the DeviceN space painted through its alternate (of the bits,
    // Decode and size given) as 8-bit samples of the alternate, read a line at a time; null
    // where the bits are none an image has.
    BSE::CObjectPtr<IByteStream> TintMappedSamples(CDeviceNColorSpace* pThrough, IByteStream* pSamples, CObject* pDecode,
                                                   int nBits, int nWidth, int nHeight);
    // The ColorSpace, Function and Background of a shading (not a mesh without function) whose
    // space is a DeviceN space painted through its alternate: the alternate's copy, a sampled
    // function of the shading's function composed with the tint transform, the background's
    // colour through the tint transform (ConvertPaintingEntry's rules: 0 for other keys and
    // shadings, 1 to leave the entry out, 2 for pResult).
    int ConvertShadingEntryThroughAlternate(const std::string& key, CObject* pValue, CObject* pShading,
                                            CObjectPtr& pResult);
    // The Separation array whose alternate is a Separation or DeviceN space (and so on) as an
    // array of the input over the first alternate that is none, its tint transform a new sampled
    // function of the tint through each tint transform in turn; reported. Null for any other
    // array, the colorants All and None, and where a tint transform on the way is one the
    // analysis rejects.
    CObjectPtr SeparationThroughItsAlternates(CObject* pSeparation);
    // What HasRejectedTintTransform found for tint transforms given as objects (by object
    // number, inputs and outputs): whether the analysis accepts them.
    std::unordered_map<int64_t, bool> m_tintTransformsJudged;
    // The DeviceN spaces that stand in for Separation spaces of the colorant All or None the copy
    // paints through their alternate, by the Separation space and by the stand-in itself (null
    // where the array has no alternate or tint transform to paint through).
    std::unordered_map<CColorSpace*, CDeviceNColorSpace*> m_everyPlateStandIns;
    // A Colorants dictionary rebuilt under the colorant names of its copied Separations.
    CObjectPtr ConvertColorants(CObject* pDictionary);
    // The name made for a Separation array without colorant name (PDF/A-2 and later): the MD5
    // digest of its colour-space identification text as 32 lowercase hexadecimal digits. Where
    // no such text can be made (a direct array of a direct tint transform), the digest of a text
    // of the run's own, different for each such array: such a space is a colorant of its own.
    CObjectPtr GenerateColorantName(CObject* pSeparation);
    int m_nUnidentifiedColorants = 0;
    // The re-encoding and repair of a copied stream (value and stream set); false when the
    // copy must be removed (the event is recorded).
    bool ReencodeStreamCopy(CObject* pSource, CObject* pCopy, uint32_t nFlags);
    // For an image of the input that the copy does not carry over (a resource that nothing
    // drawn uses): the event that the copy of a drawn one gives when it drops it for damage of
    // its own (an entry its reading needs missing, no colour space, no size the copy can write,
    // data that give far less than it claims), recorded; false, with nothing recorded, for an
    // image the copy of a drawn one keeps. The colour space's name is not judged, as it depends
    // on the resources of the content drawing it.
    bool ReportUndrawnImageDamage(CObject* pSource);
    // Notes the images of a page's or form's resources (the entry as it lies, maybe a
    // reference) that the copy has not carried over, for ReportImagesNeverDrawn. Each resource
    // dictionary held as an object and each image object is examined once a run.
    void ReportUndrawnImages(CObject* pResourcesEntry);
    CObjectPtr RecodeJPXImage(CObject* pSource, CObject* pCopy);
    // A PDF/A-1 soft mask as a stencil mask of the output (null when it cannot be read).
    CObjectPtr ConvertSoftMaskToMask(CObject* pImage, CObject* pSoftMask, bool bInData);
    bool UpsampledMaskScale(CObject* pImage, bool bInData, int nWidth, int nHeight, double x, double y, double& sx,
                            double& sy);
    // The resolution of the image as the current content draws it; false (x and y 0) outside
    // content or for a matrix that gives no finite resolution.
    bool DrawnResolution(CObject* pImage, double& x, double& y);
    // An image copy whose input has Interpolate true (which PDF/A drops) and that the current
    // content draws at a resolution where the interpolation shows: its samples are resampled
    // with interpolation to a resolution where it no longer does, within bounds; false when the
    // copy stays as it is (with the visual-difference event when it shows). Only 8-bit samples
    // of device, ICC-based and calibrated spaces without colour-key mask or Matte are resampled.
    bool ResampleInterpolatedImage(CObject* pSource, CObject* pCopy);
    // For an image drawn by the current content whose input (pInput) asks for interpolation:
    // the visual-difference event when pDrawn, what the output draws (the copy, or the inline
    // image itself), still shows the missing interpolation there.
    void ReportShownInterpolation(bool bInterpolate, CObject* pInput, CObject* pDrawn);
    // Stencil masks made from soft masks, by soft-mask object number and resolution.
    std::map<std::string, CObjectPtr> m_softMaskMasks;
    // Output object numbers of image copies that could not be repaired: references to them
    // are removed.
    std::set<int> m_removedImageCopies;
    // Whether a luminosity soft mask is being copied (its group needs a colour space).
    bool m_copyingLuminosityMask = false;
    // Whether the entry being copied is a soft mask's group G (read by the indirect-object hook
    // for the object it names, and cleared there).
    bool m_softMaskGroupEntry = false;
    // The forms whose copy is under way within that soft mask (1: the mask's own form).
    int m_luminosityMaskFormDepth = 0;
    // The colour spaces and ICC profiles whose copy is under way.
    int m_colourSpaceCopyDepth = 0;
    // The patterns whose copy is under way.
    int m_patternCopyDepth = 0;
    // The input numbers of the shadings found paintable (IsPaintableShading).
    std::unordered_set<int> m_paintableShadings;
    // What ReportUndrawnImages examined, for the input file it names: the object numbers of
    // resource and XObject dictionaries and of images (a bit each), the last XObject dictionary
    // that is no object of its own (pages that inherit one direct dictionary share it), and the
    // images not drawn when first seen, with the page whose resources named them first.
    struct SUndrawnImages {
        const void* pFile = nullptr;
        std::vector<bool> examined;
        CObjectPtr pLastDirect;
        struct SCandidate {
            int m_nObject;
            int m_nGeneration;
            int m_nPage;
        };
        std::vector<SCandidate> candidates;
        // True the first time for the number.
        bool FirstLook(int n) {
            if (static_cast<size_t>(n) >= examined.size())
                examined.resize(static_cast<size_t>(n) + 1);
            if (examined[static_cast<size_t>(n)])
                return false;
            examined[static_cast<size_t>(n)] = true;
            return true;
        }
    } m_undrawnImages;
    // After the last page: the images that pages' or forms' resources named and that no page
    // drew, damaged so that a drawn one would be dropped (ReportUndrawnImageDamage), each in the
    // context of the first page that named it.
    void ReportImagesNeverDrawn();
    // The annotations left out for want of a required key, by object number (reported once).
    std::set<int> m_annotationsLeftOut;
};

class CFileConverter : public CConverter {
public:
    explicit CFileConverter(BSE::IErrorContext* pErrorContext);
    ~CFileConverter() override;

    void OnConversionEvent(CConversionEvent* pEvent) override;
    virtual void DescribeConversion(std::u16string& out);

    bool m_allowUpgrade = false;
    bool m_allowDowngrade = false;
    bool m_convertEmbeddedPdf = false;
    bool m_analyzeOnly = false;
    bool m_restarting = false;
};

} // namespace PDF
