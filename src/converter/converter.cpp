// The converter object: construction, settings, the per-run state and its reset, the
// conversion events and their log lines.
#include "converter/converter.h"

#include <algorithm>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/hooks/keytags.h"
#include "pdf/objects/dictionary.h"

namespace PDF {

namespace {

// Presence decides before content: both absent gives 0, only a present gives 1, only b present
// gives -1. The pointers are dereferenced only when both strings are present, so the caller may
// pass null for an absent one.
int CompareNullable(const std::u16string* a, bool bHasA, const std::u16string* b, bool bHasB) {
    if (!bHasA || !bHasB)
        return (bHasA ? 1 : 0) - (bHasB ? 1 : 0);
    return a->compare(*b);
}

// The key order of the event list: code, page, text, file name (null first).
int CompareEventKey(const CConversionEvent& e, uint32_t nCode, int32_t nPage, const std::u16string& text,
                    const std::u16string* pFileName) {
    if (e.code != nCode)
        return e.code < nCode ? -1 : 1;
    if (e.page != nPage)
        return e.page < nPage ? -1 : 1;
    if (const int c = e.text.compare(text))
        return c < 0 ? -1 : 1;
    const int c = CompareNullable(&e.fileName, e.hasFileName, pFileName, pFileName != nullptr);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

} // namespace

// Each nonzero bit that GetEventMaskBit returns has one line here, so no recorded bit goes missing
// from the summary. A new bit needs both a case there and a line here, and the array size in the
// header changes with it.
const SEventSummaryLine kEventSummaryLines[11] = {
    {4, MSG::kVisualDifferencesInOutputFile},     {8, MSG::kResolvedNameCollisionsOfColorants},     {16, MSG::kRemovedOptionalContentGroups},    {32, MSG::kRemovedTransparency},
    {64, MSG::kRemovedEmbeddedFiles},    {128, MSG::kPartsOfTheXMPMetadataCould},   {512, MSG::kRemovedSignaturesOfSignedInputFile},   {4096, MSG::kInputDocumentIsCorrupt},
    {16384, MSG::kFontSubstituted}, {32768, MSG::kRemovedInteractiveElements}, {65536, MSG::kRemovedLogicalStructureInformation},
};

// Categories and mask bits are different numberings and must not be mixed: category 0x2 gives bit
// 4096, while categories 0x1 and 0x10 share bit 4. An unknown category gives 0, which marks
// nothing as occurred.
uint32_t GetEventMaskBit(int32_t nCategory, uint32_t nCode) {
    switch (nCategory) {
    case 0x1:
    case 0x10:
        return 4;
    case 0x2:
        return 4096;
    case 0x8:
        // This one code of the category sets no bit, so it neither reaches the summary nor matches
        // the error mask. GetEventTag makes the same exception, and the two must stay in step.
        return nCode == 0x04000000 ? 0 : 8;
    case 0x40:
        return 16384;
    case 0x80:
        return 32;
    case 0x100:
    case 0x200:
    case 0x400:
        return 32768;
    case 0x800:
        return 128;
    case 0x1000:
        return 65536;
    case 0x2000:
        return 16;
    case 0x8000:
        return 64;
    case 0x10000:
        return 512;
    default:
        return 0;
    }
}

// Handles the same categories as GetEventMaskBit, so an event has a tag exactly when it has a mask
// bit. The trailing space belongs to the tag, because the log line puts the event's text directly
// after it.
const char* GetEventTag(int32_t nCategory, uint32_t nCode) {
    if (nCategory == 0x8 && nCode == 0x04000000)
        return "";
    switch (nCategory) {
    case 0x1:
    case 0x10:
        return "VisualDiff: ";
    case 0x2:
        return "Corrupt: ";
    case 0x8:
        return "Colorants: ";
    case 0x40:
        return "FontSubst: ";
    case 0x80:
        return "Transparency: ";
    case 0x100:
    case 0x200:
    case 0x400:
        return "Action: ";
    case 0x800:
        return "Metadata: ";
    case 0x1000:
        return "Structure: ";
    case 0x2000:
        return "OCG: ";
    case 0x8000:
        return "EmbeddedFile: ";
    case 0x10000:
        return "Signature: ";
    default:
        return "";
    }
}

// Event list ----------------------------------------------------------------------------------

void CConversionEventList::Sort() {
    // Events with equal keys can stand side by side after AppendAll, which does not merge them;
    // the stable sort keeps them in the order they were appended.
    std::stable_sort(m_events.begin(), m_events.end(), [](const auto& a, const auto& b) {
        return CompareEventKey(*a, b->code, b->page, b->text, b->hasFileName ? &b->fileName : nullptr) < 0;
    });
    // 2 means sorted by key, 0 means the order is unknown. FindOrAdd relies on this value before
    // its binary search.
    m_nSortState = 2;
}

// Binary search by key, with insertion at the place where the search ends. Category and context
// are not part of the key: a repeat that differs only in these counts as the same event, and the
// first category stays. The list owns the events through unique_ptr, so a returned pointer
// survives later insertions and sorting, but not Clear.
CConversionEvent* CConversionEventList::FindOrAdd(const std::u16string* pFileName, int32_t nCategory,
                                                  uint32_t nCode, const std::u16string* pContext,
                                                  int32_t nPage, const std::u16string& text) {
    // Sorting is put off until a lookup needs it, so several AppendAll calls in a row cost one
    // sort.
    if (m_nSortState != 2)
        Sort();
    size_t lo = 0, hi = m_events.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = CompareEventKey(*m_events[mid], nCode, nPage, text, pFileName);
        if (c == 0) {
            CConversionEvent* pEvent = m_events[mid].get();
            ++pEvent->count;
            // The first context that is not empty wins; later ones are dropped.
            if (pEvent->context.empty() && pContext != nullptr)
                pEvent->context = *pContext;
            return pEvent;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    auto pEvent = std::make_unique<CConversionEvent>();
    // The index keeps the order of recording, which the position in the sorted vector does not
    // show. The third event recorded gets index 2 even when its key puts it at the front.
    pEvent->index = static_cast<int32_t>(m_events.size());
    if (pFileName != nullptr) {
        pEvent->fileName = *pFileName;
        pEvent->hasFileName = true;
    }
    pEvent->category = nCategory;
    pEvent->code = nCode;
    if (pContext != nullptr)
        pEvent->context = *pContext;
    pEvent->text = text;
    pEvent->page = nPage;
    CConversionEvent* p = pEvent.get();
    // No equal key was found, so everything before lo is smaller and everything from lo on is
    // greater. Inserting there keeps the list sorted, and the sort state can stay 2.
    m_events.insert(m_events.begin() + static_cast<std::ptrdiff_t>(lo), std::move(pEvent));
    return p;
}

// Takes over ownership and leaves the other list empty. Equal keys from the two lists remain
// separate events with their own counts.
void CConversionEventList::AppendAll(CConversionEventList& other) {
    const int32_t nBase = static_cast<int32_t>(m_events.size());
    m_events.reserve(m_events.size() + other.m_events.size());
    for (auto& pEvent : other.m_events) {
        // Moves the indexes behind those of this list: with 5 events here, the other list's
        // indexes 0 and 1 become 5 and 6.
        pEvent->index += nBase;
        m_events.push_back(std::move(pEvent));
    }
    other.m_events.clear();
    other.m_nSortState = 0;
    m_nSortState = 0;
}

// Converter -------------------------------------------------------------------------------

CConverter::CConverter(BSE::IErrorContext* pErrorContext)
    : CSigner(pErrorContext), m_compliance(kCompliancePDFA2b), m_profilePaths(13), m_profileStreams(13),
      m_substitutes(13), m_separationsByColorant(new CDictionaryObject()) {}

CConverter::~CConverter() {
    m_events.Clear();
    m_embeddedFiles.clear();
}

// Clears the first three of the 13 path slots and leaves the others alone. The paths are settings,
// which Finish does not touch, so they hold for further runs until this is called.
void CConverter::ResetColorProfiles() {
    for (int i = 0; i < 3; ++i)
        m_profilePaths[static_cast<size_t>(i)].clear();
    m_outputIntentProfileKind = -1;
}

bool CConverter::SetMetadataToAdd(const char* szPath) {
    return SetMetadataFile(szPath);
}

// Null when the converter was made without an error context, so callers have to allow for that.
BSE::CErrorHandler* CConverter::GetHandler() const {
    return m_pErrorContext != nullptr ? m_pErrorContext->OnGetErrorHandler() : nullptr;
}

// Drops what belongs to one run and keeps the settings. Many of these containers are keyed by
// object numbers or addresses, which mean something only within one input: an entry left behind
// could match an unrelated object of the next file. A new per-run member of this kind needs its
// reset here.
void CConverter::Finish() {
    m_embeddedFiles.clear();
    m_freeNameSuffix.clear();
    m_paintableShadings.clear();
    m_tintTransformsJudged.clear();
    m_everyPlateStandIns.clear();
    // A plain pointer that is dropped, not deleted. While it is null, IsDeviceFamilyCovered
    // answers false for each family.
    m_outputIntentColorSpace = nullptr;
    m_outputIntentKind = -1;
    for (int i = 0; i < 3; ++i) {
        m_profileStreams[static_cast<size_t>(i)] = CObjectPtr();
        m_substitutes[static_cast<size_t>(i)] = CObjectPtr();
    }
    m_referringObject = CObjectPtr();
    m_roleClones.clear();
    m_roleCloneObjects.clear();
    m_catalogOrPageClones.clear();
    m_fontCloneSources.clear();
    m_fontResourcesOfLostSubtype.clear();
    m_copiedWithoutRole.clear();
    m_formCopies.clear();
    m_ownDescriptorCopies.clear();
    m_pagesOutsideTree = {};
    m_pendingWidgets.clear();
    m_listingFields.clear();
    // Reset together with m_listingFields. If the flag stayed set, the emptied table would pass
    // for a finished search; m_fieldTreeWalked below goes with m_fieldNodes for the same reason.
    m_listingFieldsFound = false;
    m_widgetFieldNodes.clear();
    m_dissolvedGroups.clear();
    m_namelessKidsFields.clear();
    m_repairedFieldKids.clear();
    m_fieldNodes.clear();
    m_fieldWidgets.clear();
    m_fieldTreeWalked = false;
    m_topLevelFields.clear();
    m_widgetKidFields.clear();
    m_entryOfNoFieldRoots.clear();
    m_rootFields.clear();
    m_rootFieldCopies.clear();
    m_outlineCopies.clear();
    m_outlineItemsCopiedAnew.clear();
    m_waitingLinks.clear();
    m_waitingLinkTargets.clear();
    m_pendingFontRepairs.clear();
    m_hatchPatterns.clear();
    m_formPendingClips.clear();
    ForgetConvertedContents();
    m_inheritedEntries.Clear();
    m_formStack.clear();
    m_inputDefaultFontNames.clear();
    m_objectFlags.clear();
    m_usedCodes.Clear();
    m_analysisList.clear();
    m_reduceNesting = false;
    m_dropStructure = false;
    // A fresh empty dictionary instead of null, as in the constructor, so the next run starts with
    // a dictionary to use.
    m_separationsByColorant = CObjectPtr(new CDictionaryObject());
    // AddConversionEvent dereferences this pointer whenever it is set, so it must not outlast the
    // run.
    m_contextDescription = nullptr;
    // Deletes the events. Pointers that AddConversionEvent returned are invalid from here on, and
    // MergeEvents must have taken a nested converter's events before that converter reaches this
    // point.
    m_events.Clear();
    m_currentPage = 0;
    m_keyTag = nullptr;
    ClearFontPreparation();
    Reset();
}

// Gives 0 for null and for an object without a positive number, so callers can test bits without
// checking first.
uint32_t CConverter::GetObjectFlags(CObject* pObject) const {
    if (pObject == nullptr)
        return 0;
    const int n = pObject->GetObjNumber();
    return n > 0 ? m_objectFlags.GetOr0(static_cast<size_t>(n)) : 0;
}

// Events ------------------------------------------------------------------------------------

CConversionEvent* CConverter::AddConversionEvent(int32_t nCategory, uint32_t nCode,
                                                 const std::u16string& text) {
    // After a lost write the copy reads what it wrote as missing data: nothing it finds then
    // is a finding about the input.
    if (HasLostOutput())
        return nullptr;
    // The description is read at the moment of the event and copied into a string of its own. An
    // empty one is passed on as no context, which lets a later repeat of the event still supply
    // it.
    std::u16string context;
    bool bContext = false;
    if (m_contextDescription != nullptr) {
        const CDescText& description = m_contextDescription->GetText();
        if (description.GetLength() > 0) {
            context.assign(reinterpret_cast<const char16_t*>(description.GetData()), description.GetLength());
            bContext = true;
        }
    }
    CConversionEvent* pEvent = m_events.FindOrAdd(m_inputName.empty() ? nullptr : &m_inputName, nCategory,
                                                  nCode, bContext ? &context : nullptr, m_currentPage, text);
    // The count is 1 only for an event just added. A repeat raises the count and stops there, so
    // the same finding on the same page is logged once, however often it occurs.
    if (pEvent->count == 1)
        OnConversionEvent(pEvent);
    return pEvent;
}

// Does nothing here: a plain CConverter lists its events but sets no bits in m_occurredEvents for
// them. CFileConverter overrides this to set the bit and write the log line.
void CConverter::OnConversionEvent(CConversionEvent*) {}

// The value must not be null, and a reference has to be resolved by the caller.
bool CConverter::IsOfEntryKind(CObject* pDirect, EEntryKind kind) {
    switch (kind) {
    case EEntryKind::kDictionary:
        // Streams are excluded explicitly, so that one does not pass as the dictionary it carries.
        return pDirect->IsDictionary() && !pDirect->IsStream();
    case EEntryKind::kArray:
        return pDirect->IsArray();
    case EEntryKind::kNumber:
        return pDirect->IsInteger() || pDirect->IsReal();
    case EEntryKind::kInteger:
        return pDirect->IsInteger();
    case EEntryKind::kName:
        return pDirect->IsName();
    case EEntryKind::kBoolean:
        return pDirect->IsBoolean();
    case EEntryKind::kString:
        return pDirect->GetType() == eString;
    case EEntryKind::kNameOrArray:
        return pDirect->IsName() || pDirect->IsArray();
    case EEntryKind::kNumbers:
        if (!pDirect->IsArray())
            return false;
        // Each element is resolved first, so references to numbers are accepted. One element that
        // is missing or no number fails the whole array, while an empty array passes.
        for (int i = 0, n = pDirect->GetSize(); i < n; ++i) {
            CObjectPtr pElement = DirectValue((*pDirect)[i].Get());
            if (pElement.IsNull() || !(pElement->IsInteger() || pElement->IsReal()))
                return false;
        }
        return true;
    }
    return false;
}

// Category 2 with code 1, used by the reports below too, gives mask bit 4096 and the tag "Corrupt:
// ". As the code is the same for these reports, the text tells them apart in the event list.
void CConverter::ReportTypeOfAnotherName(const char* szFound, const char* szWanted) {
    BSE::CError text(MSG::kValueOfTheKeyIsButMustBe_80410607, "key", "Type");
    text.Add("v1", szFound);
    text.Add("v2", szWanted);
    AddConversionEvent(2, 1, ErrorMessage(&text));
}

void CConverter::ReportValueOfAnotherKind(const char* szKey, const char* szType) {
    BSE::CError text(MSG::kValueOfTheKeyMustNot, "key", szKey);
    text.Add("type", szType);
    AddConversionEvent(2, 1, ErrorMessage(&text));
}

// The first table entry with the key decides, and the function returns from there, so a second
// entry for the same key would not be tried. False means that there is nothing to report, which
// includes a key the table does not list.
bool CConverter::IsMistypedEntry(const std::string& key, CObject* pValue, std::initializer_list<SEntryKind> kinds) {
    for (const SEntryKind& entry : kinds) {
        if (key != entry.m_szKey)
            continue;
        // (An object whose value is a reference again is judged as the object at the chain's end,
        // whose value its copy writes.)
        CObjectPtr pLast = LastOfReferenceChain(pValue);
        CObjectPtr pDirect = DirectValue(pLast.Get());
        // (A stream's value reads as its dictionary, or as none where the stream has none: a
        // stream is no entry's value of these kinds.)
        const bool bStream = (!pLast.IsNull() && pLast->IsStream()) || (!pDirect.IsNull() && pDirect->IsStream());
        // A missing or null value ends the check without a report. Streams skip this test because
        // their value may read as none although the entry does hold an object.
        if (!bStream && (pDirect.IsNull() || pDirect->GetType() == 0))
            return false;
        if (!bStream && IsOfEntryKind(pDirect.Get(), entry.m_kind))
            return false;
        ReportValueOfAnotherKind(entry.m_szKey, bStream ? "stream" : ValueKindName(pDirect.Get()));
        return true;
    }
    return false;
}

// Each call that returns true also records an event, so it is no mere query. Repeats on one page
// only raise that event's count.
bool CConverter::IsStrayResourceCategory(const char* szKey) {
    if (szKey == nullptr || FindKeyTag(ResourcesKeys, szKey) == nullptr)
        return false;
    const BSE::CError text(MSG::kKeyWasIgnored, "key", szKey);
    AddConversionEvent(2, 1, ErrorMessage(&text));
    return true;
}

// Takes ownership of pError. The text is made before the error is deleted, and the deletion
// happens even when AddConversionEvent then records nothing. The other overloads build an error
// with new and end here, so none of them frees it.
CConversionEvent* CConverter::ReportEvent(int32_t nCategory, uint32_t nCode, BSE::IError* pError) {
    const std::u16string text = ErrorMessage(pError, 512);
    BSE::DeleteError(pError);
    return AddConversionEvent(nCategory, nCode, text);
}

CConversionEvent* CConverter::ReportEvent(int32_t nCategory, uint32_t nCode, uint32_t nMessage,
                                          const char* szName, const char* szValue) {
    return ReportEvent(nCategory, nCode, new BSE::CError(nMessage, szName, szValue));
}

CConversionEvent* CConverter::ReportEvent(int32_t nCategory, uint32_t nCode, uint32_t nMessage,
                                          const char* szName, const std::u16string& value) {
    auto* pError = new BSE::CError(nMessage);
    pError->Add(szName, Ucs(value));
    return ReportEvent(nCategory, nCode, pError);
}

CConversionEvent* CConverter::ReportEvent(int32_t nCategory, uint32_t nCode, uint32_t nMessage,
                                          const char* szName1, const std::u16string& value1,
                                          const char* szName2, const std::u16string& value2) {
    auto* pError = new BSE::CError(nMessage);
    pError->Add(szName1, Ucs(value1));
    pError->Add(szName2, Ucs(value2));
    return ReportEvent(nCategory, nCode, pError);
}

CConversionEvent* CConverter::ReportEvent(int32_t nCategory, uint32_t nCode, uint32_t nMessage,
                                          const char* szName1, const char* szValue1, const char* szName2,
                                          const char* szValue2) {
    auto* pError = new BSE::CError(nMessage);
    pError->Add(szName1, szValue1);
    pError->Add(szName2, szValue2);
    return ReportEvent(nCategory, nCode, pError);
}

CConversionEvent* CConverter::ReportEvent(int32_t nCategory, uint32_t nCode, uint32_t nMessage,
                                          const char* szName1, const std::u16string& value1,
                                          const char* szName2, const char* szValue2, const char* szName3,
                                          const char* szValue3) {
    auto* pError = new BSE::CError(nMessage);
    pError->Add(szName1, Ucs(value1));
    pError->Add(szName2, szValue2);
    pError->Add(szName3, szValue3);
    return ReportEvent(nCategory, nCode, pError);
}

// Moved events do not pass through OnConversionEvent again, so they are not logged a second time.
// That is why the nested converter's bits have to be merged separately.
void CConverter::MergeEvents(CConverter& nested) {
    m_occurredEvents |= nested.m_occurredEvents;
    m_events.AppendAll(nested.m_events);
}

void CConverter::OnFileRepaired() {
    const BSE::CError text(MSG::kRecoverMissingOrInvalidXrefTable);
    AddConversionEvent(2, 1, ErrorMessage(&text));
}

void CConverter::OnRepair(CFileImpl*) {
    OnFileRepaired();
}

// nCode selects the message, not the event's code, which stays 1. Different repairs become
// separate events through their texts.
void CConverter::OnStructureRepaired(CFileImpl*, uint32_t nCode) {
    const BSE::CError text(nCode);
    AddConversionEvent(2, 1, ErrorMessage(&text));
}

// File converter -------------------------------------------------------------------------

CFileConverter::CFileConverter(BSE::IErrorContext* pErrorContext) : CConverter(pErrorContext) {
    // The base class leaves this off, so only file converters turn it on by default.
    m_useLibraryProfiles = true;
}

CFileConverter::~CFileConverter() = default;

// Runs once per distinct event. It sets the event's summary bit before writing the log line, so
// DescribeConversion can rely on m_occurredEvents without walking the list.
void CFileConverter::OnConversionEvent(CConversionEvent* pEvent) {
    const uint32_t nBit = GetEventMaskBit(pEvent->category, pEvent->code);
    m_occurredEvents |= nBit;
    // "*" marks an event that the error mask counts. With the default mask 0x10F4, a corrupt input
    // (4096) gets "*" and a colorant collision (8) gets "-". An event without a bit gets "-" under
    // any mask.
    const char* szFlag = nBit != 0 && (m_errorMask & nBit) ? "*" : "-";
    std::u16string suffix;
    if (!pEvent->context.empty())
        suffix = u" (" + pEvent->context;
    // Joins context and page into one bracket. On page 5, no context gives " (on page 5)", the
    // context "font" gives " (font on page 5)", and a context ending in " page", such as "content
    // of page", gives " (content of page 5)". Outside pages, only the context appears, or nothing.
    if (m_currentPage != 0) {
        if (suffix.empty()) {
            suffix = u" (on page ";
        } else {
            auto endsWith = [&suffix](const std::u16string& tail) {
                // The size test must come first: without it the subtraction below would wrap round
                // for a suffix shorter than the tail.
                return suffix.size() >= tail.size() &&
                       suffix.compare(suffix.size() - tail.size(), tail.size(), tail) == 0;
            };
            suffix += endsWith(u" page") || endsWith(u"(page") ? u" " : u" on page ";
        }
        suffix += ToUtf16(std::to_string(m_currentPage).c_str());
    }
    if (!suffix.empty())
        suffix += u")";
    ReportMessage(m_pErrorContext, MSG::kS, szFlag, GetEventTag(pEvent->category, pEvent->code),
                  Ucs(pEvent->text), Ucs(suffix));
}

// Replaces whatever out held. Without any event bit the text ends after the name of the compliance
// level, with no colon. Otherwise one line follows per bit that occurred, in table order and not
// in the order of the events.
void CFileConverter::DescribeConversion(std::u16string& out) {
    BSE::CBasicString<unsigned short> name;
    m_compliance.GetDisplayName(name, false);
    out = u"Converted to ";
    out.append(reinterpret_cast<const char16_t*>(name.GetData()), name.GetLength());
    if (m_occurredEvents == 0)
        return;
    out += u":\n";
    for (const SEventSummaryLine& line : kEventSummaryLines) {
        if (!(m_occurredEvents & line.bit))
            continue;
        const BSE::CError templateText(line.message);
        std::u16string text = ErrorMessage(&templateText, 512);
        // The template's "%S" takes the flag; "\n" is written as a line feed.
        const size_t nAt = text.find(u"%S");
        // The flag is "-" for each summary line, whatever the error mask says, unlike in the log
        // lines. Only the first "%S" is replaced.
        if (nAt != std::u16string::npos)
            text.replace(nAt, 2, u"-");
        size_t nEscape;
        // Each pass replaces two characters by one, so the text shrinks and the loop ends.
        while ((nEscape = text.find(u"\\n")) != std::u16string::npos)
            text.replace(nEscape, 2, u"\n");
        // Each line adds at most 512 UTF-16 units, counted after the replacements.
        out += text.substr(0, 512);
    }
}

} // namespace PDF
