/*
 * Implements the document object: opening, creating, saving and closing a PDF file, and the lazily
 * built views of its contents. Opening or creating ends with a catalog and a page tree, on which
 * nearly all other methods rely; pages, fonts, metadata, outlines, form fields and
 * optional-content groups are made from the catalog on demand and cached in members. Closing first
 * writes pending changes into the catalog, then drops every cache and finally closes the file.
 * Form fields and fonts come through process-wide hooks, and methods that need a hook which isn't
 * set trace a message and return null or false.
 */
#include "pdf/document/document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "colour/cie.h"
#include "colour/cms.h"
#include "colour/families.h"
#include "colour/pattern.h"
#include "colour/services.h"
#include "pdf/document/annotation.h"
#include "pdf/document/filespec.h"
#include "pdf/document/visited.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/filterfactory.h"
#include "pdf/objects/library.h"
#include "pdf/objects/securityhandler.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "streams/tempfile.h"

namespace PDF {

namespace {

constexpr const char* kComponent = "PDF Document";

// Set through SetFormFieldServices for the whole process and not owned here. It may be null, so
// code that can run without a loaded form tests it first.
const SFormFieldServices* g_pFormServices = nullptr;

void TraceNotAvailable(const char* szWhat) {
    BSE_TRACE("I", kComponent, "%s not available.", szWhat);
}

// The filters' colour-space component count: the colour space made in the document of the
// image's file, or in a temporary document when the file has none.
int ImageColorSpaceComponents(CObject* pStreamObject, CObject* pColorSpace) {
    if (BSE::IsNull(pColorSpace))
        return 0;
    // Building the colour space may decode streams (an ICC profile), and a hostile file may
    // name the image itself as that stream: a nested question is answered from the object.
    thread_local int t_nDepth = 0;
    if (t_nDepth > 0)
        return GetColorSpaceComponents(pColorSpace);
    // The destructor lowers the depth on every return path, so one failed colour space does not
    // leave later calls on this thread in the nested state.
    struct SDepth {
        SDepth() { ++t_nDepth; }
        ~SDepth() { --t_nDepth; }
    } depth;
    auto* pFile = pStreamObject != nullptr ? dynamic_cast<CFileImpl*>(pStreamObject->GetFile()) : nullptr;
    CDocument* pDocument = DocumentOfFile(pFile);
    if (pDocument != nullptr) {
        CColorSpace* pSpace = CreateColorSpace(pDocument, pColorSpace);
        return pSpace != nullptr ? pSpace->GetComponentCount() : 0;
    }
    // The count is read while the temporary document still exists; the colour space must not be
    // used beyond this scope.
    CDocument temporary(static_cast<CFileImpl*>(nullptr));
    CColorSpace* pSpace = CreateColorSpace(&temporary, pColorSpace);
    return pSpace != nullptr ? pSpace->GetComponentCount() : 0;
}

std::string PasswordBytes(const CTextString& password) {
    // std::string must not be given a null pointer, so an empty literal stands in when the
    // password has no data.
    return std::string(reinterpret_cast<const char*>(password.GetData() != nullptr
                                                         ? password.GetData()
                                                         : reinterpret_cast<const unsigned char*>("")),
                       static_cast<size_t>(password.GetLength()));
}

// The embedded-file stream of a file specification, or null.
CObjectPtr EmbeddedFileStream(const CObjectPtr& pFileSpec) {
    CObjectPtr pStream = CFileSpec(pFileSpec).GetEmbeddedFileStream();
    return !pStream.IsNull() && pStream->IsStream() ? pStream : CObjectPtr();
}

CObjectPtr ObjectOf(CFileImpl* pFile, int nObjNumber) {
    if (pFile == nullptr || nObjNumber <= 0)
        return CObjectPtr();
    const CXRefEntry& e = pFile->GetMainTable().GetEntry(nObjNumber);
    // The second field is passed as the generation only for an entry of type eXRefInUse. Otherwise
    // 0 is used, which by the PDF standard is the generation of an object kept in an object
    // stream.
    return pFile->GetObject(nObjNumber, e.m_nType == eXRefInUse ? e.m_nSecond : 0);
}

} // namespace

void InstallDocumentServices() {
    // A function-local static is initialised once even when threads race, so the hooks are
    // installed a single time however often this is called.
    static const bool bInstalled = [] {
        DOC::InstallColorManagement();
        InstallColorSpaceFamilies();
        SetColorSpaceComponentsHook(&ImageColorSpaceComponents);
        return true;
    }();
    (void)bInstalled;
}

// Construction ------------------------------------------------------------------------------

void CDocument::Init() {
    // Needed before any Open or Close, because CloseContents uses the tree without a test for
    // null.
    m_pEmbeddedFilesTree = new COutputNameTree();
}

// The document makes its own file here. A non-null m_pOwnedFile is what later tells Close and the
// destructor to close and delete the file.
CDocument::CDocument(BSE::IErrorContext* pErrorContext) {
    Init();
    m_pOwnedFile = new CFileImpl(pErrorContext);
    m_pFile = m_pOwnedFile;
    m_pFile->SetDocument(this);
}

// The file belongs to the caller and is open already: Open without a stream only attaches this
// document and reads the catalog. The result is dropped, so a file without a usable root leaves a
// document without a catalog.
CDocument::CDocument(CFileImpl* pFile) : m_pFile(pFile) {
    Init();
    if (m_pFile != nullptr) {
        m_pFile->SetDocument(this);
        Open(nullptr, CTextString(), false);
    }
}

CDocument::~CDocument() {
    // Runs while m_pFile still exists. Close returns early when nothing is open, which is why the
    // form fields and fonts are released again below.
    CDocument::Close();
    ReleaseFormFields();
    m_pFonts.reset();
    if (m_pOwnedFile != nullptr) {
        // The file's back pointer is cleared only if it still names this document; another
        // document may have been attached to the same file since.
        if (m_pOwnedFile->GetDocument() == this)
            m_pOwnedFile->SetDocument(nullptr);
        delete m_pOwnedFile;
        m_pOwnedFile = nullptr;
    } else if (m_pFile != nullptr && m_pFile->GetDocument() == this) {
        m_pFile->SetDocument(nullptr);
    }
    m_pFile = nullptr;
    for (int i = kStandardColorSpaces - 1; i >= 0; --i)
        m_standardColorSpaces[i] = nullptr;
    m_colorSpaces.RemoveAll();
    delete m_pCMS;
    m_pCMS = nullptr;
    m_pXMPEnvironment = nullptr;
    m_pEmbeddedFilesTree = nullptr;
}

// Opening -----------------------------------------------------------------------------------

bool CDocument::Open(IByteStream* pStream, const CTextString& password, bool bForUpdate) {
    return OpenFile(pStream, nullptr, password, bForUpdate);
}

// An unencrypted file accepts any password. Once a password is accepted the catalog is fetched
// again, replacing the one that was read before the key was known.
bool CDocument::Authenticate(const CTextString& password) {
    if (!m_pFile->IsEncrypted())
        return true;
    const std::string bytes = PasswordBytes(password);
    if (!m_pFile->Authenticate(bytes.c_str()))
        return false;
    m_catalog = m_pFile->GetRoot();
    return true;
}

bool CDocument::OpenFile(IByteStream* pStream, IByteStream* pFdfStream, const CTextString& password,
                         bool bForUpdate) {
    // Ends any document that is still open, so that none of its caches carries over to the new
    // file.
    Close();
    m_bComplianceKnown = false;
    m_bOpenedForReading = false;
    if (m_pFile == nullptr)
        return false;
    if (pStream != nullptr) {
        // With an FDF stream the plain open is not even tried, since the two must be merged first.
        // Without one, a stream that fails to open as PDF is offered to the form services as a
        // possible FDF file that names its source.
        if (pFdfStream != nullptr || !m_pFile->Open(pStream, bForUpdate)) {
            BSE::CObjectPtr<IByteStream> pMerged;
            std::string name;
            if (g_pFormServices == nullptr) {
                TraceNotAvailable(pFdfStream != nullptr ? "Merging FDF files is" : "Opening FDF files is");
                return false;
            }
            if (pFdfStream != nullptr)
                pMerged.Attach(g_pFormServices->pfnMergeFile(m_pFile, pFdfStream, pStream, password, name));
            else
                pMerged.Attach(g_pFormServices->pfnResolveSource(m_pFile, pStream, m_pFile->GetFileName(), password, name));
            if (pMerged.IsNull())
                return false;
            // The merged stream is opened without update mode, whatever the caller asked for, and
            // the document counts as changed because its content differs from both inputs.
            if (!m_pFile->Open(pMerged, false))
                return false;
            if (!name.empty())
                m_pFile->SetFileName(name.c_str());
            m_bChanged = true;
        }
        m_pFile->SetDocument(this);
        m_catalog = m_pFile->GetRoot();
        if (!Authenticate(password)) {
            Close();
            return false;
        }
        m_bPortfolio = false;
        // May replace m_pFile and m_catalog by those of an embedded document, so optional content
        // and the page tree are read only afterwards.
        if (!HandleCollection(password, bForUpdate))
            return false;
    } else {
        // Without a stream the file was opened by somebody else. No password is checked and a
        // Collection is not followed.
        m_pFile->SetDocument(this);
        m_catalog = m_pFile->GetRoot();
    }
    if (m_catalog.IsNull())
        return false;
    ReadOptionalContent();
    // The compliance is handed to the page tree only for updates. Asking for it may parse the XMP
    // metadata, which needs m_catalog to be set.
    if (!m_pPageTree)
        m_pPageTree.reset(new CBTree(m_pFile, this, bForUpdate ? GetCompliance() : nullptr));
    m_colorants = new CDictionaryObject();
    m_bOpenedForReading = pStream != nullptr && !bForUpdate;
    return true;
}

// Returns true whenever the document can be used, which includes every case where the outer file
// simply stays open. False means that an embedded document had to be opened and was not, and that
// the document has been closed.
bool CDocument::HandleCollection(const CTextString& password, bool bForUpdate) {
    CObjectPtr pCollection = m_catalog["Collection"];
    if (pCollection.IsNull() || !pCollection->IsDictionary())
        return true;
    CObjectPtr pView = pCollection["View"];
    const char* szView = !pView.IsNull() && pView->IsName() ? pView->GetName() : nullptr;
    // Only the first letter of View counts, and a missing or empty name is read as 'D', the
    // details view.
    const char v = szView != nullptr && *szView != 0 ? *szView : 'D';
    if (szView == nullptr || v != 'H')
        m_bPortfolio = true;
    CObjectPtr pInitial;
    CObjectPtr pD = pCollection["D"];
    if (!pD.IsNull() && pD->IsString()) {
        // A D entry that leads to an embedded file makes this a portfolio even when the view is
        // hidden.
        pInitial = EmbeddedFileStream(FindEmbeddedFileByObject(pD.Get()));
        if (!pInitial.IsNull())
            m_bPortfolio = true;
    }
    bool bPayload = false;
    bool bOpen = m_bOpenInitialDocument;
    // A hidden collection whose first associated file is an EncryptedPayload is an unencrypted
    // wrapper in the sense of PDF 2.0. Its payload is opened regardless of m_bOpenInitialDocument,
    // and takes precedence over the file named by D.
    if (v == 'H') {
        CObjectPtr pAF = m_catalog["AF"];
        CObjectPtr pFirst = !pAF.IsNull() && pAF->IsArray() ? pAF[0] : CObjectPtr();
        if (!pFirst.IsNull() && pFirst->IsDictionary() &&
            IsName(pFirst["AFRelationship"], "EncryptedPayload")) {
            pInitial = EmbeddedFileStream(pFirst);
            if (pInitial.IsNull())
                return true;
            bPayload = true;
            bOpen = true;
        }
    }
    // An ordinary portfolio gets here when the initial document was not wanted or not found; the
    // outer file stays the current one.
    if (!bOpen || pInitial.IsNull())
        return true;
    return OpenPayload(pInitial, bPayload, password, bForUpdate);
}

bool CDocument::OpenPayload(CObjectPtr pStream, bool bPayload, const CTextString& password, bool bForUpdate) {
    BSE::CObjectPtr<IByteStream> pData(pStream->OnGetDecodedStream());
    // The decoded data is copied to a temporary stream which the embedded file then reads.
    // m_payloadStream holds it until Close has deleted that file.
    BSE::CObjectPtr<IByteStream> pTemp(new BSE::CTempFileStream(m_pFile));
    auto* pFile = new CFileImpl(m_pFile);
    pFile->SetCompliance(m_pFile->GetCompliance().GetCode(), m_pFile->IsStrict());
    // Each step runs only if the one before succeeded, so a missing or invalid stream is never
    // copied or opened.
    bool bOK = !pData.IsNull() && pData->IsValid() && pTemp->IsValid() && pTemp->CopyFrom(pData) &&
               pTemp->Reset() && pFile->Open(pTemp, bForUpdate);
    if (!bOK) {
        delete pFile;
        // A payload that can't be opened is an error, since the wrapper has nothing else to show.
        // For an initial document the outer portfolio is still useful, so it stays open and true
        // is returned.
        if (bPayload) {
            BSE::ReportError(m_pFile, new CError(MSG::kCryptographicFilterOfAnUnencryptedWrapper));
            Close();
            return false;
        }
        return true;
    }
    m_payloadStream = pTemp;
    // The outer file is parked in m_pWrapperFile, and m_pFile means the embedded file from now on.
    // Close deletes the embedded one and puts the outer one back.
    m_pWrapperFile = m_pFile;
    m_bWrappedPayload = bPayload;
    m_pFile = pFile;
    m_pFile->SetDocument(this);
    m_catalog = m_pFile->GetRoot();
    // The password given for the outer file is tried on the embedded one as well.
    if (!Authenticate(password)) {
        Close();
        return false;
    }
    m_bPortfolio = false;
    return true;
}

// Reads the groups first, then the order, then the base state and last the lists of exceptions.
// The later steps find groups through m_groupsByObject, so it has to be filled before them.
void CDocument::ReadOptionalContent() {
    CObjectPtr pProperties = m_catalog["OCProperties"];
    if (pProperties.IsNull() || !pProperties->IsDictionary())
        return;
    CObjectPtr pGroups = pProperties["OCGs"];
    if (!pGroups.IsNull() && pGroups->IsArray()) {
        const int n = pGroups->GetSize();
        CVisitedSet seen;
        for (int i = 0; i < n; ++i) {
            CObjectPtr p = pGroups[i];
            // A group listed twice is one group.
            if (!p.IsNull() && seen.Enter(p)) {
                auto* pGroup = new COCG(p);
                m_ocgs.push_back(pGroup);
                // Labels stay out of the map, so FindGroup never returns one and no state list can
                // reach them.
                if (!pGroup->IsLabel())
                    m_groupsByObject[ObjectKey(p)] = pGroup;
            }
        }
    }
    CObjectPtr pD = pProperties["D"];
    if (pD.IsNull() || !pD->IsDictionary())
        return;
    CObjectPtr pOrder = pD["Order"];
    if (!pOrder.IsNull()) {
        int nPosition = 0;
        ApplyOCGOrder(pOrder, m_ocgs, nPosition, 0);
    }
    CObjectPtr pBase = pD["BaseState"];
    // A missing BaseState, or one that isn't a name, counts as ON. A name other than ON and OFF
    // leaves the groups in the state they were constructed with.
    if (pBase.IsNull() || !pBase->IsName() || IsName(pBase, "ON")) {
        for (COCG* p : m_ocgs)
            if (!p->IsLabel())
                p->SetState(true);
    } else if (IsName(pBase, "OFF")) {
        for (COCG* p : m_ocgs)
            if (!p->IsLabel())
                p->SetState(false);
    }
    auto forEachListed = [&](const char* szKey, auto&& fn) {
        CObjectPtr pArray = pD[szKey];
        if (pArray.IsNull() || !pArray->IsArray())
            return;
        const int n = pArray->GetSize();
        for (int i = 0; i < n; ++i) {
            if (COCG* p = FindGroup(pArray[i]))
                fn(p);
        }
    };
    // ON is applied before OFF, so a group that is listed in both ends up off.
    forEachListed("ON", [](COCG* p) { p->SetState(true); });
    forEachListed("OFF", [](COCG* p) { p->SetState(false); });
    forEachListed("Locked", [](COCG* p) { p->SetLocked(true); });
    CObjectPtr pRB = pD["RBGroups"];
    if (!pRB.IsNull() && pRB->IsArray()) {
        const int n = pRB->GetSize();
        for (int i = 0; i < n; ++i) {
            CObjectPtr pList = pRB[i];
            if (pList.IsNull() || !pList->IsArray())
                continue;
            std::vector<COCG*> members;
            CVisitedSet listed;
            const int m = pList->GetSize();
            for (int k = 0; k < m; ++k) {
                COCG* p = FindGroup(pList[k]);
                // A group that is in a radio-button group already stays in the first one.
                if (p != nullptr && p->GetRadioGroup() == nullptr && listed.Enter(p->GetObject()))
                    members.push_back(p);
            }
            // One member alone excludes nothing. As members join only after the whole list is
            // read, a group from a skipped list is still free to join a later one.
            if (members.size() < 2)
                continue;
            auto pGroup = std::make_shared<COCGRadioGroup>();
            for (COCG* p : members)
                p->JoinRadioGroup(pGroup);
        }
    }
}

COCG* CDocument::FindGroup(CObject* pObject) const {
    if (BSE::IsNull(pObject))
        return nullptr;
    auto it = m_groupsByObject.find(ObjectKey(pObject));
    // The key only finds a candidate. The object itself is compared as well, so an equal key for a
    // different object gives null.
    return it != m_groupsByObject.end() && IsSameObject(it->second->GetObject(), pObject) ? it->second
                                                                                          : nullptr;
}

COCG* CDocument::GetOCG(int nIndex) const {
    return nIndex >= 0 && nIndex < GetOCGCount() ? m_ocgs[static_cast<size_t>(nIndex)] : nullptr;
}

// The list while an order is applied: the placed groups and labels, then the rest from a
// start index on, with the index of each group of the rest; so that placing a group (a swap
// of the list entries at the position and at the group) and inserting a label at the position
// cost no more than their own entries.
struct CDocument::SOrder {
    std::vector<COCG*> m_placed;
    std::vector<COCG*> m_rest;
    size_t m_nStart = 0;
    std::unordered_map<COCG*, size_t> m_restIndex;
    CVisitedSet m_entered; // indirect arrays already walked
};

// Splits the list at nPosition, lets ApplyOrder move groups from the rest to the placed part, and
// joins the two. For [A B C] and the order [C (x) A] the result is [C x A B] with nPosition 3;
// groups the order does not mention, such as B, follow at the end.
bool CDocument::ApplyOCGOrder(CObject* pOrder, std::vector<COCG*>& list, int& nPosition, int nLevel) {
    SOrder order;
    // Brings a negative or too large position into the range of the list before it is used as an
    // iterator offset.
    const size_t nSplit = std::min(list.size(), static_cast<size_t>(std::max(nPosition, 0)));
    order.m_placed.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(nSplit));
    order.m_rest.assign(list.begin() + static_cast<std::ptrdiff_t>(nSplit), list.end());
    for (size_t i = 0; i < order.m_rest.size(); ++i)
        order.m_restIndex[order.m_rest[i]] = i;
    ApplyOrder(pOrder, order, nLevel);
    list = order.m_placed;
    nPosition = static_cast<int>(list.size());
    // Entries of the rest before m_nStart were placed or swapped away and must not be copied
    // again.
    list.insert(list.end(), order.m_rest.begin() + static_cast<std::ptrdiff_t>(order.m_nStart),
                order.m_rest.end());
    return true;
}

// The nesting depth of the arrays becomes the level of the groups and labels in them. In [A [B]]
// group A has level 0 and B level 1.
void CDocument::ApplyOrder(CObject* pOrder, SOrder& order, int nLevel) {
    if (BSE::IsNull(pOrder) || !pOrder->IsArray())
        return;
    if (nLevel > kMaxOrderDepth) {
        BSE_TRACE("E", "PDF OCG", "OCG order nested too deeply.");
        return;
    }
    // An indirect array is walked once, so that arrays that contain themselves or are shared
    // level by level end.
    if (pOrder->GetObjNumber() > 0 && !order.m_entered.Enter(pOrder))
        return;
    const int n = pOrder->GetSize();
    for (int i = 0; i < n; ++i) {
        CObjectPtr pElement = (*pOrder)[i];
        if (pElement.IsNull())
            continue;
        if (pElement->IsArray()) {
            ApplyOrder(pElement, order, nLevel + 1);
        } else if (pElement->IsDictionary()) {
            if (pElement->IsLocked())
                continue;
            CObjectLoadGuard guard(pElement, false);
            COCG* pGroup = FindGroup(pElement);
            auto it = pGroup != nullptr ? order.m_restIndex.find(pGroup) : order.m_restIndex.end();
            // The comparison with end() comes first, because an object that is no group has no
            // index to look at.
            if (it == order.m_restIndex.end() || it->second < order.m_nStart)
                continue; // not a group, or placed before
            // The group swaps places with the first of the rest, which then leaves the rest.
            const size_t j = it->second;
            // In [A B C], placing C moves A to index 2 and makes the rest start at 1, so B and A
            // remain. A group that already is the first is written back to its own place and then
            // leaves the rest.
            COCG* pFirst = order.m_rest[order.m_nStart];
            order.m_rest[j] = pFirst;
            order.m_restIndex[pFirst] = j;
            order.m_restIndex.erase(it);
            ++order.m_nStart;
            pGroup->SetLevel(nLevel);
            order.m_placed.push_back(pGroup);
        } else if (pElement->IsString()) {
            // A label is created here and enters the caller's list. For m_ocgs, CloseContents
            // deletes it together with the groups.
            auto* pLabel = new COCG(pElement);
            pLabel->SetLevel(nLevel);
            order.m_placed.push_back(pLabel);
        } else {
            BSE_TRACE("E", "PDF OCG", "Invalid object of type %d in OCG order.", pElement->GetType());
        }
    }
}

// Anything that can't be tied to a known group is visible. A plain group answers with its state, a
// membership dictionary (OCMD) by applying its P policy to the groups it lists.
bool CDocument::IsContentVisible(CObject* pObject) {
    if (m_ocgs.empty() || BSE::IsNull(pObject))
        return true;
    CObjectPtr pType = pObject->IsDictionary() ? (*pObject)["Type"] : CObjectPtr();
    if (!IsName(pType, "OCMD")) {
        COCG* p = FindGroup(pObject);
        return p == nullptr || p->GetState();
    }
    CObjectPtr pGroups = (*pObject)["OCGs"];
    if (pGroups.IsNull())
        return true;
    std::vector<CObjectPtr> elements;
    if (pGroups->IsArray()) {
        const int n = pGroups->GetSize();
        for (int i = 0; i < n; ++i)
            elements.push_back(pGroups[i]);
    } else {
        elements.push_back(pGroups);
    }
    CObjectPtr pP = (*pObject)["P"];
    // A missing P means AnyOn, the default of the PDF standard. A P that is not a name becomes an
    // empty policy, matches none of the four and so leaves the content visible.
    const char* szP = pP.IsNull() ? "AnyOn" : (pP->IsName() ? pP->GetName() : "");
    const bool bAllOn = std::strcmp(szP, "AllOn") == 0, bAnyOn = std::strcmp(szP, "AnyOn") == 0;
    const bool bAnyOff = std::strcmp(szP, "AnyOff") == 0, bAllOff = std::strcmp(szP, "AllOff") == 0;
    if (!bAllOn && !bAnyOn && !bAnyOff && !bAllOff)
        return true;
    for (const CObjectPtr& pElement : elements) {
        COCG* p = FindGroup(pElement);
        // An entry that is no known group ends the test with visible, unless a group before it has
        // decided already.
        if (p == nullptr)
            return true;
        if (bAllOn && !p->GetState())
            return false;
        if (bAnyOn && p->GetState())
            return true;
        if (bAnyOff && !p->GetState())
            return true;
        if (bAllOff && p->GetState())
            return false;
    }
    // Reached when no group settled the matter. For AllOn and AllOff that means no exception was
    // found, so the content shows; for AnyOn with two groups that are both off no match was found,
    // so it is hidden.
    return bAllOn || bAllOff;
}

// Sets group states from their Usage dictionaries for viewing (0) or printing (1); other event
// numbers do nothing. An AS entry takes part only if its Event is this one and its Category
// contains the same name.
void CDocument::ApplyUsageApplication(int nEvent) {
    if (m_catalog.IsNull() || (nEvent != 0 && nEvent != 1))
        return;
    CObjectPtr pProperties = m_catalog["OCProperties"];
    CObjectPtr pD = pProperties.IsNull() ? CObjectPtr() : pProperties["D"];
    CObjectPtr pAS = pD.IsNull() ? CObjectPtr() : pD["AS"];
    if (pAS.IsNull() || !pAS->IsArray())
        return;
    const char* szEvent = nEvent == 0 ? "View" : "Print";
    const char* szState = nEvent == 0 ? "ViewState" : "PrintState";
    const int n = pAS->GetSize();
    for (int i = 0; i < n; ++i) {
        CObjectPtr pEntry = pAS[i];
        if (pEntry.IsNull() || !pEntry->IsDictionary() || !IsName(pEntry["Event"], szEvent) ||
            !ContainsName(pEntry["Category"], szEvent))
            continue;
        CObjectPtr pGroups = pEntry["OCGs"];
        if (pGroups.IsNull() || !pGroups->IsArray())
            continue;
        // Each group's state follows its own Usage: the order in which they are set is free.
        const int m = pGroups->GetSize();
        for (int k = 0; k < m; ++k) {
            COCG* p = FindGroup(pGroups[k]);
            if (p == nullptr)
                continue;
            CObjectPtr pUsage = (*p->GetObject())["Usage"];
            CObjectPtr pSub = pUsage.IsNull() ? CObjectPtr() : pUsage[szEvent];
            CObjectPtr pValue = pSub.IsNull() ? CObjectPtr() : pSub[szState];
            // A missing or other value leaves the group as it was, so the state from the default
            // configuration survives.
            if (IsName(pValue, "ON"))
                p->SetState(true);
            else if (IsName(pValue, "OFF"))
                p->SetState(false);
        }
    }
}

// Creating ----------------------------------------------------------------------------------

bool CDocument::Create(IByteStream* pStream, const CString& userPassword, const CString& ownerPassword,
                       int nPermissions, int nKeyBits, const char* szStreamCipher, const char* szStringCipher,
                       const CString& fileID, bool bDirectWrite, bool bCompressed) {
    // Also closes an earlier document. The compliance is then marked as known, so that what the
    // caller has set is kept and GetCompliance does not look for a claim in metadata.
    Close();
    m_bComplianceKnown = true;
    if (m_pFile == nullptr)
        return false;
    if (!m_pFile->Create(pStream, fileID, bDirectWrite, bCompressed))
        return false;
    m_pFile->SetDocument(this);
    bool bEncrypt = true;
    // With -1 or -2 the passwords decide: none means no encryption, while a password turns
    // encryption on and replaces the value by a real set of permission bits. Any other number
    // encrypts even without passwords.
    if (nPermissions == -1 || nPermissions == -2) {
        if (userPassword.IsEmpty() && ownerPassword.IsEmpty())
            bEncrypt = false;
        else
            nPermissions = 3900;
    }
    if (bEncrypt) {
        // PDF/A forbids encryption. The file was created just above, so it is closed again before
        // the error is reported.
        if (m_compliance.IsPDFA()) {
            m_pFile->Close();
            BSE::ReportError(m_pFile, new CError(MSG::kFileMustNotBeEncryptedTo));
            return false;
        }
        // The handler is built with the first part of the file ID, so the ID is requested before
        // the part is read.
        m_pFile->GetID();
        auto* pHandler = new CStandardSecurityHandler(m_pFile->GetIDPart(0), userPassword, ownerPassword,
                                                      nPermissions, nKeyBits, szStringCipher, szStreamCipher);
        // The handler has not been given to the file yet, so it has to be deleted here on failure.
        if (!pHandler->IsValid() || !pHandler->IsReady()) {
            delete pHandler;
            m_pFile->Close();
            BSE::ReportError(m_pFile, new CError(MSG::kInvalidOrInconsistentEncryptionParametersSpecified));
            return false;
        }
        const CVersion version = pHandler->GetRequiredVersion();
        // The chosen cipher may need a newer PDF version than the compliance asks for, so the
        // version is raised before the handler is installed.
        RequireVersion(version.m_nMajor, version.m_nMinor);
        m_pFile->SetSecurityHandler(pHandler);
    }
    RaiseFileVersion();
    m_pPageTree.reset(new CBTree(m_pFile, this, &m_compliance));
    m_colorants = new CDictionaryObject();
    CreateCatalog();
    return true;
}

// Sets up the smallest tree a new file needs: a catalog and a Pages node with empty Kids and Count
// 0, to which pages can then be added. Without a catalog object m_catalog stays null and the other
// methods treat the document as empty.
void CDocument::CreateCatalog() {
    m_catalog = m_pFile->CreateIndirectObject(0, 0, 3);
    if (m_catalog.IsNull())
        return;
    m_catalog->Lock();
    m_catalog->AddEntry("Type", CObjectPtr(new CNameObject("Catalog")));
    CObjectPtr pPages = m_pFile->CreateIndirectObject(0, 0, 3);
    if (!pPages.IsNull()) {
        pPages->Lock();
        pPages->AddEntry("Type", CObjectPtr(new CNameObject("Pages")));
        pPages->AddEntry("Kids", CObjectPtr(new CArrayObject()));
        pPages->AddEntry("Count", CObjectPtr(new CIntegerObject(0)));
        m_catalog->AddEntry("Pages", pPages);
    }
    m_pFile->SetRoot(m_catalog);
    m_bChanged = true;
    m_nextResourceNumber = 0;
}

// Saving and closing ------------------------------------------------------------------------

bool CDocument::Save() {
    if (!m_bChanged)
        return true;
    const bool bPrepared = PrepareSave();
    const bool bWritten = m_pFile != nullptr && m_pFile->WriteUpdate();
    m_bChanged = false;
    return bPrepared && bWritten;
}

// Moves what is held in members into the file's objects, without writing the file itself. Save
// calls it before the update is written, and Close for an owned file with changes and an output
// stream.
bool CDocument::PrepareSave() {
    if (m_pFile == nullptr || m_catalog.IsNull())
        return true;
    const CCompliance* pCompliance = GetCompliance();
    if (CMetadata* pMetadata = GetMetadata()) {
        if (m_bUpdateMetadata) {
            if (m_pFile->IsLinearize())
                pMetadata->AddHistoryEvent(reinterpret_cast<const unsigned short*>(u"linearized"), nullptr);
            // Identification and save-time values are brought up to date before GetInfo and
            // GetMetadataStream are called, so that both the Info dictionary and the XMP stream
            // carry them.
            pMetadata->UpdateIdentification();
            pMetadata->UpdateForSave();
        }
        m_pFile->SetInfo(pMetadata->GetInfo(true));
        // A metadata stream is made where none exists only for PDF/A or PDF 2.x, and only if
        // updating is allowed. When there is no stream in the end, the catalog's entry is removed.
        const bool bCreate =
            m_bUpdateMetadata && (pCompliance->IsPDFA() || pCompliance->GetVersion().m_nMajor >= 2);
        CObjectPtr pStream = pMetadata->GetMetadataStream(bCreate);
        if (pStream.IsNull())
            m_catalog->DeleteEntry("Metadata");
        else
            m_catalog->AddEntry("Metadata", pStream);
    }
    // Null leaves an existing EmbeddedFiles entry untouched. Other name trees under Names are kept
    // too, since only this one entry is replaced.
    CObject* pRoot = m_pEmbeddedFilesTree->Save(this);
    if (pRoot != nullptr) {
        CObjectPtr pNames = m_catalog["Names"];
        if (pNames.IsNull() || !pNames->IsDictionary()) {
            pNames = new CDictionaryObject();
            m_catalog->AddEntry("Names", pNames);
        }
        pNames->AddEntry("EmbeddedFiles", CObjectPtr(pRoot));
    }
    // The files are in the catalog now; emptying the tree keeps a second save from writing them
    // again and makes FindEmbeddedFile use the catalog.
    m_pEmbeddedFilesTree->RemoveAll();
    CObjectPtr pStruct = m_catalog["StructTreeRoot"];
    if (!pStruct.IsNull() && pStruct->IsIndirect()) {
        // GetOrCreateStructTreeRoot locks the root it makes, so the lock is taken off before the
        // flush.
        pStruct->Unlock();
        pStruct->Flush(true);
    }
    // Loaded fields exist only if the form services were present, which is why they can be called
    // below without another test.
    if (m_pFormFields != nullptr && HasFormFields()) {
        // A form that cannot be written keeps its AcroForm as it was.
        CObjectPtr pAcroForm = g_pFormServices->pfnWriteFields(m_pFormFields);
        if (!pAcroForm.IsNull())
            m_catalog->AddEntry("AcroForm", pAcroForm);
    } else {
        CObjectPtr pAcroForm = m_catalog["AcroForm"];
        // An AcroForm that is no dictionary or has no entries is of no use and is removed from the
        // catalog.
        if (!pAcroForm.IsNull() && (!pAcroForm->IsDictionary() || pAcroForm->GetSize() == 0))
            m_catalog->DeleteEntry("AcroForm");
    }
    if (m_pPageTree)
        m_pPageTree->Flush();
    CObjectPtr pInfo = m_pFile->GetInfo();
    if (!pInfo.IsNull())
        pInfo->Flush(true);
    return true;
}

// Drops all that was derived from the current catalog, so that the next file starts with empty
// caches. The file, the wrapper and the form fields are left to Close.
void CDocument::CloseContents() {
    m_outputIntentModel = 11;
    m_bOutputIntentKnown = false;
    m_fontsByName.clear();
    m_encodingsByName.clear();
    m_pHelvetica = nullptr;
    // Outlines nobody else holds unregister themselves as they go; the others forget the
    // document.
    m_pOutlines = nullptr;
    for (auto& entry : m_semanticObjects)
        if (auto* pOutline = dynamic_cast<COutline*>(entry.second))
            pOutline->DetachDocument();
    m_bOutlinesRead = false;
    m_colorSpaces.RemoveAll();
    // The last slot is left alone here; the destructor clears the whole array.
    for (int i = 0; i < kStandardColorSpaces - 1; ++i)
        m_standardColorSpaces[i] = nullptr;
    m_colorSpacesByKey.RemoveAll();
    m_catalog = nullptr;
    m_pParentTreeIndex.reset();
    // The registry holds plain pointers. Pages and annotations that others still hold are told to
    // let go of the document before the registry and m_pages are emptied, or they would keep using
    // it afterwards.
    for (auto& entry : m_semanticObjects)
        if (auto* pPage = dynamic_cast<CPage_new*>(entry.second))
            pPage->Detach();
        else if (auto* pAnnotation = dynamic_cast<CAnnotation*>(entry.second))
            pAnnotation->Detach();
    m_semanticObjects.clear();
    m_pages.clear();
    m_pPageTree.reset();
    m_colorants = nullptr;
    m_iconCache.clear();
    m_pMetadata = nullptr;
    m_signatureFieldNumbers.clear();
    m_bSignatureFieldsCollected = false;
    // Null and false here mean "not read yet", so the lists of embedded files and associated pages
    // are built anew for the next file.
    m_embeddedFiles = nullptr;
    m_associatedPages.clear();
    m_bAssociatedPagesKnown = false;
    // The document owns its groups and labels. m_groupsByObject points to the same objects and
    // must be cleared with them.
    for (COCG* p : m_ocgs)
        delete p;
    m_ocgs.clear();
    m_groupsByObject.clear();
    m_pEmbeddedFilesTree->RemoveAll();
}

bool CDocument::Close() {
    m_bPortfolio = false;
    if (m_pFile == nullptr)
        return true;
    // No streams and no catalog means that nothing is open, so the listeners aren't told; only an
    // owned file is closed once more.
    if (m_pFile->GetInputStream() == nullptr && m_pFile->GetOutputStream() == nullptr && m_catalog.IsNull())
        return m_pOwnedFile != nullptr ? m_pFile->Close() : true;
    // Listeners hear of it first, while the catalog, pages and file can still be used.
    NotifyListeners([this](CDocumentEventListener* p) { p->OnClose(this); });
    const bool bOwned = m_pOwnedFile != nullptr;
    // Pending changes are prepared only for an owned file that has an output stream. For a file of
    // somebody else m_bChanged is left as it is.
    if (bOwned && m_bChanged) {
        if (m_pFile->GetOutputStream() != nullptr)
            PrepareSave();
        m_bChanged = false;
    }
    // Has to follow PrepareSave, which still writes the loaded fields into the AcroForm.
    ReleaseFormFields();
    m_pFonts.reset();
    m_bOpenedForReading = false;
    CloseContents();
    bool bResult = true;
    if (m_pWrapperFile != nullptr) {
        // The XMP context reports to the embedded file, which goes now.
        m_pXMPEnvironment = nullptr;
        // The embedded file is closed and deleted before m_payloadStream, the stream it reads
        // from. With the wrapper back in m_pFile, the code below then closes the outer file as
        // usual.
        m_pFile->SetDocument(nullptr);
        bResult = m_pFile->Close();
        delete m_pFile;
        m_pFile = m_pWrapperFile;
        m_pWrapperFile = nullptr;
        m_bWrappedPayload = false;
        m_payloadStream = nullptr;
    }
    if (bOwned) {
        // Close stands on the left so that it runs even if closing the embedded file failed; the
        // result is true only if both succeeded.
        bResult = m_pFile->Close() && bResult;
        m_pXMPEnvironment = nullptr;
        m_bUpdateMetadata = true;
    }
    return bResult;
}

// Compliance --------------------------------------------------------------------------------

const CCompliance* CDocument::GetCompliance() {
    // The claim is read at the first question only. The setters mark the compliance as known, so a
    // value set by the caller is not overwritten by the file's claim.
    if (!m_bComplianceKnown)
        ReadClaimedCompliance();
    return &m_compliance;
}

// Takes the PDF/A part and conformance level that the XMP metadata claims; nothing checks that the
// file fulfils them. At any missing step the code stays 0 and the version of the file is used
// instead.
void CDocument::ReadClaimedCompliance() {
    m_compliance.Set(0);
    TPDFCompliance nCode = 0;
    CObjectPtr pMetadata = m_catalog.IsNull() ? CObjectPtr() : m_catalog["Metadata"];
    if (!pMetadata.IsNull() && pMetadata->IsStream()) {
        BSE::CObjectPtr<IByteStream> pData(pMetadata->OnGetDecodedStream());
        if (!pData.IsNull() && pData->IsValid() && pData->Reset()) {
            BSE::CObjectPtr<XMP::CPacket> pPacket =
                GetXMPEnvironment()->ParsePacket(pData, 0, 1, false, nullptr);
            XMP::CMeta* pMeta = pPacket ? pPacket->GetMeta() : nullptr;
            if (pMeta != nullptr) {
                static const unsigned short kPart[] = {'p', 'a', 'r', 't', 0};
                static const unsigned short kConformance[] = {'c', 'o', 'n', 'f', 'o', 'r',
                                                              'm', 'a', 'n', 'c', 'e', 0};
                XML::CUri* pNamespace = pMeta->GetStandardNamespace(7);
                XMP::CNode* pPart = pMeta->GetProperty(pNamespace, kPart);
                XMP::CNode* pLevel = pMeta->GetProperty(pNamespace, kConformance);
                const unsigned short* szPart = pPart != nullptr ? pPart->GetValue() : nullptr;
                const unsigned short* szLevel = pLevel != nullptr ? pLevel->GetValue() : nullptr;
                // Both values must be exactly one character long, so "10" or "B " is no claim.
                if (szPart != nullptr && szLevel != nullptr && szPart[0] != 0 && szPart[1] == 0 &&
                    szLevel[0] != 0 && szLevel[1] == 0) {
                    // Rows are the parts 1 to 3, columns the levels A, U and B. Part "2" with
                    // level "U" gives row 1, column 1, which is kCompliancePDFA2u. Part 1 has no
                    // level U; its 0 counts as no claim.
                    static const TPDFCompliance kCodes[3][3] = {
                        {kCompliancePDFA1a, 0, kCompliancePDFA1b},
                        {kCompliancePDFA2a, kCompliancePDFA2u, kCompliancePDFA2b},
                        {kCompliancePDFA3a, kCompliancePDFA3u, kCompliancePDFA3b}};
                    const int nPart = szPart[0] - '1';
                    // Only capitals are accepted; a lower-case level gives -1 and so no claim.
                    const int nLevel = szLevel[0] == 'A'   ? 0
                                       : szLevel[0] == 'U' ? 1
                                       : szLevel[0] == 'B' ? 2
                                                           : -1;
                    if (nPart >= 0 && nPart < 3 && nLevel >= 0)
                        nCode = kCodes[nPart][nLevel];
                }
            }
        }
    }
    if (nCode != 0)
        m_compliance.Set(nCode);
    else if (m_pFile != nullptr)
        m_compliance.SetVersion(m_pFile->GetVersion());
    m_bComplianceKnown = true;
}

// Passes the compliance's version on to the file, and does nothing while the compliance code is 0.
// The methods that change the compliance call it last, so that file and compliance agree.
void CDocument::RaiseFileVersion() {
    if (m_compliance.GetCode() != 0 && m_pFile != nullptr) {
        m_pFile->SetVersion(m_compliance.GetVersion());
        m_pFile->SetTextNames(m_compliance.GetPart() >= 2);
    }
}

void CDocument::SetCompliance(TPDFCompliance nCode) {
    m_bComplianceKnown = true;
    m_compliance.Set(nCode);
    RaiseFileVersion();
}

void CDocument::SetCompliance(const CCompliance& compliance) {
    m_bComplianceKnown = true;
    m_compliance = compliance;
    RaiseFileVersion();
}

// Combines the given compliance with the present one instead of replacing it, as SetCompliance
// does.
void CDocument::MergeCompliance(TPDFCompliance nCode) {
    m_bComplianceKnown = true;
    const CCompliance other(nCode);
    m_compliance.Merge(&other);
    RaiseFileVersion();
}

void CDocument::RequireVersion(int nMajor, int nMinor) {
    m_bComplianceKnown = true;
    m_compliance.RaiseVersion(CVersion(nMajor, nMinor));
    RaiseFileVersion();
}

// Pages -------------------------------------------------------------------------------------

CPage CDocument::GetPage(int nPage) {
    if (!m_pPageTree || nPage < 1 || nPage > GetPageCount())
        return CPage();
    CObjectPtr pPage = m_pPageTree->GetPage(nPage);
    if (pPage.IsNull())
        return CPage();
    const int nNumber = pPage->GetObjNumber();
    // A page that has a registered object already is not loaded a second time, so all callers
    // share one object per page. A page without an object number can't be registered and gets
    // none.
    if (nNumber > 0 && dynamic_cast<CPage_new*>(FindSemanticObject(nNumber)) == nullptr) {
        BSE::CObjectPtr<CPage_new> pNew(new CPage_new());
        pNew->LoadPage(pPage, this);
        pNew->SetPageNumber(nPage);
        m_pages[nNumber] = pNew;
    }
    return CPage(pPage);
}

CPage_new* CDocument::FindPage(const CObjectPtr& pPage) {
    if (pPage.IsNull() || !m_pPageTree)
        return nullptr;
    const int nIndex = m_pPageTree->GetIndexOf(pPage);
    if (nIndex == 0)
        return nullptr;
    // Called for its side effect: it makes and registers the page object that the next line looks
    // up.
    GetPage(nIndex);
    return dynamic_cast<CPage_new*>(FindSemanticObject(pPage->GetObjNumber()));
}

bool CDocument::AppendPage(const CPage& page) {
    m_bChanged = true;
    return m_pPageTree && m_pPageTree->AppendPage(page.GetObjectPtr()) > 0;
}

// Gives up the document's reference. Numbers that belong to other kinds of object, or to none, are
// ignored.
void CDocument::ReleasePage(int nObjNumber) {
    if (dynamic_cast<CPage_new*>(FindSemanticObject(nObjNumber)) != nullptr)
        m_pages.erase(nObjNumber);
}

CPage CDocument::CreatePage() {
    if (!m_pPageTree)
        return CPage();
    CObjectPtr pPage = m_pPageTree->CreatePageObject();
    if (pPage.IsNull())
        return CPage();
    m_bChanged = true;
    BSE::CObjectPtr<CPage_new> pNew(new CPage_new());
    pNew->LoadPage(pPage, this);
    // The number is one more than the count of page objects held: with two in m_pages the new page
    // gets 3. The size is read before the new page is added.
    pNew->SetPageNumber(static_cast<int>(m_pages.size()) + 1);
    m_pages[pPage->GetObjNumber()] = pNew;
    return CPage(pPage);
}

CPage CDocument::CreatePage(const CPage& sourcePage) {
    if (!m_pPageTree || sourcePage.IsNull())
        return CPage();
    CObjectPtr pPage = m_pPageTree->CreatePageObject(sourcePage.GetObjectPtr());
    if (pPage.IsNull())
        return CPage();
    m_bChanged = true;
    // One registered page object per page dictionary, however often the source is given.
    if (dynamic_cast<CPage_new*>(FindSemanticObject(pPage->GetObjNumber())) == nullptr) {
        BSE::CObjectPtr<CPage_new> pNew(new CPage_new());
        pNew->LoadPage(pPage, this);
        pNew->SetPageNumber(static_cast<int>(m_pages.size()) + 1);
        m_pages[pPage->GetObjNumber()] = pNew;
    }
    return CPage(pPage);
}

bool CDocument::PageHasAnnotations(int nPage) {
    if (!m_pPageTree || nPage < 1 || nPage > GetPageCount())
        return false;
    CObjectPtr pPage = m_pPageTree->GetPage(nPage);
    CObjectPtr pAnnots = pPage.IsNull() ? CObjectPtr() : pPage["Annots"];
    return !pAnnots.IsNull() && pAnnots->IsArray() && pAnnots->GetSize() > 0;
}

bool CDocument::PageHasPopup(int nPage) {
    if (!m_pPageTree || nPage < 1 || nPage > GetPageCount())
        return false;
    CObjectPtr pPage = m_pPageTree->GetPage(nPage);
    CObjectPtr pAnnots = pPage.IsNull() ? CObjectPtr() : pPage["Annots"];
    if (pAnnots.IsNull() || !pAnnots->IsArray())
        return false;
    const int n = pAnnots->GetSize();
    for (int i = 0; i < n; ++i) {
        CObjectPtr pAnnot = pAnnots[i];
        if (!pAnnot.IsNull() && pAnnot->IsDictionary() && IsName(pAnnot["Subtype"], "Popup"))
            return true;
    }
    return false;
}

namespace {

// The normal appearance of a highlight: the colour multiplied over a w x h rectangle.
std::string HighlightAppearance(const double* pColor, double w, double h) {
    char sz[256];
    // Draws from the origin, to match a form whose BBox starts at 0 0: for 100 by 20 the corners
    // are (0,0), (100,0), (100,20) and (0,20). GS0 must be the name under which AddHighlight files
    // the graphics state in the form's resources.
    std::snprintf(sz, sizeof sz, "/GS0 gs\n%.6f %.6f %.6f rg\n0 0 m\n%.6f 0 l\n%.6f %.6f l\n0 %.6f l\nh\nf\n",
                  pColor[0], pColor[1], pColor[2], w, w, h, h);
    return sz;
}

CObjectPtr RealArray(std::initializer_list<double> values) {
    CObjectPtr pArray(new CArrayObject());
    for (double d : values)
        pArray->Add(CObjectPtr(new CRealObject(d)));
    return pArray;
}

} // namespace

// Builds the annotation dictionary and its appearance form, then lets the annotation layer make an
// object from it and adds that to the page. Null is returned for a bad page, a missing factory or
// a refused annotation.
CAnnotation* CDocument::AddHighlight(int nPage, const BSE::CRect& rect, const double* pColor, int nFlags,
                                     const CTextString& property, const CTextString& contents) {
    if (!CAnnotation::HasFactory()) {
        TraceNotAvailable("Highlight annotations are");
        return nullptr;
    }
    if (m_pFile == nullptr || !m_pPageTree || nPage < 1 || nPage > GetPageCount())
        return nullptr;
    CPage page = GetPage(nPage);
    // GetPage has just made and registered the page object, so the registry is asked for it by
    // object number.
    CPage_new* pPage = page.IsNull() ? nullptr : dynamic_cast<CPage_new*>(FindSemanticObject(page.GetObject()->GetObjNumber()));
    if (pPage == nullptr)
        return nullptr;
    BSE::CRect r;
    page.TransformRect(rect, r, true);
    // After the transformation the corners may be swapped. Normalising puts them in order, so that
    // the width and height used for the form aren't negative.
    r.Normalize();
    // Without a colour the customary highlight yellow.
    static const double kYellow[3] = {1, 1, 0};
    const double* pRGB = pColor != nullptr ? pColor : kYellow;
    const double w = r.x2 - r.x1, h = r.y2 - r.y1;

    CObjectPtr pForm = CreateFormXObject(BSE::CRect(0, 0, w, h));
    CObjectPtr pAnnot = m_pFile->CreateIndirectObject(0, 0, 3);
    if (pForm.IsNull() || pAnnot.IsNull())
        return nullptr;
    CObjectPtr pState(new CDictionaryObject());
    pState->AddEntry("Type", CObjectPtr(new CNameObject("ExtGState")));
    // Multiply lets the text under the highlight show through; painting the rectangle normally
    // would cover it.
    pState->AddEntry("BM", CObjectPtr(new CNameObject("Multiply")));
    CObjectPtr pStates(new CDictionaryObject());
    pStates->AddEntry("GS0", pState);
    CObjectPtr pResources(new CDictionaryObject());
    pResources->AddEntry("ExtGState", pStates);
    pForm->AddEntry("Resources", pResources);
    const std::string content = HighlightAppearance(pRGB, w, h);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(content.data(), content.size()));
    // Rewound so that Encode reads the content from its beginning.
    pData->Reset();
    pForm->Encode(pData, "FlateDecode", nullptr);
    // The flush comes after Resources and the content are in place, since it writes the form out.
    pForm->Flush(true);

    pAnnot->AddEntry("Type", CObjectPtr(new CNameObject("Annot")));
    pAnnot->AddEntry("Subtype", CObjectPtr(new CNameObject("Highlight")));
    pAnnot->AddEntry("Rect", CreateRectArray(r));
    pAnnot->AddEntry("F", CObjectPtr(new CIntegerObject(nFlags)));
    pAnnot->AddEntry("C", RealArray({pRGB[0], pRGB[1], pRGB[2]}));
    if (property.GetLength() > 0)
        pAnnot->AddEntry("T", CObjectPtr(new CStringObject(property)));
    if (contents.GetLength() > 0)
        pAnnot->AddEntry("Contents", CObjectPtr(new CStringObject(contents)));
    // The corners go upper left, upper right, lower left, lower right. A rectangle from (10,20) to
    // (110,40) gives 10 40 110 40 10 20 110 20.
    pAnnot->AddEntry("QuadPoints", RealArray({r.x1, r.y2, r.x2, r.y2, r.x1, r.y1, r.x2, r.y1}));
    CObjectPtr pAP(new CDictionaryObject());
    pAP->AddEntry("N", pForm);
    pAnnot->AddEntry("AP", pAP);

    // The annotation layer's highlight class, loaded from the dictionary; none without it.
    BSE::CObjectPtr<CAnnotation> pAnnotation;
    // Attach takes over the reference that Create returns. If the page refuses the annotation, it
    // is released on return.
    pAnnotation.Attach(CAnnotation::Create(pAnnot, pPage));
    if (pAnnotation.IsNull() || !pPage->AddAnnotation(pAnnotation.Get()))
        return nullptr;
    // The page's annotation list holds it from now on.
    return pAnnotation.Get();
}

// The key's type follows the place where the file keeps its destinations: a Dests dictionary in
// the catalog is keyed by names, while the name tree under Names is keyed by strings.
CDestination CDocument::GetNamedDestination(const char* szName) {
    if (szName == nullptr || m_catalog.IsNull())
        return CDestination();
    CObjectPtr pKey;
    if (!m_catalog["Dests"].IsNull())
        pKey = new CNameObject(szName);
    else
        pKey = new CStringObject(CString(szName));
    return CDestination(this, pKey);
}

// The root is kept only if it loads. After a failure null is returned and the next call tries
// again.
CDPartRoot* CDocument::GetDocumentPartRoot() {
    if (m_pDocumentParts)
        return m_pDocumentParts.Get();
    BSE::CObjectPtr<CDPartRoot> pRoot(new CDPartRoot());
    CObjectPtr pDPartRoot = m_catalog.IsNull() ? CObjectPtr() : m_catalog["DPartRoot"];
    if (!pRoot->LoadNode(pDPartRoot, this)) {
        BSE_TRACE("E", "PDF document", "Failed to load document parts.");
        return nullptr;
    }
    m_pDocumentParts = pRoot;
    return m_pDocumentParts.Get();
}

// Registry ----------------------------------------------------------------------------------

CSemanticObject* CDocument::FindSemanticObject(int nObjNumber) const {
    if (nObjNumber == 0)
        return nullptr;
    auto it = m_semanticObjects.find(nObjNumber);
    return it == m_semanticObjects.end() ? nullptr : it->second;
}

bool CDocument::RegisterSemanticObject(int nObjNumber, CSemanticObject* pObject) {
    // A later object with the same number replaces the earlier one.
    if (nObjNumber != 0)
        m_semanticObjects[nObjNumber] = pObject;
    return true;
}

bool CDocument::UnregisterSemanticObject(int nObjNumber) {
    if (nObjNumber == 0)
        return true;
    return m_semanticObjects.erase(nObjNumber) > 0;
}

// Signature fields and forms ----------------------------------------------------------------

int CDocument::GetFieldCount() {
    if (!m_bSignatureFieldsCollected && !m_catalog.IsNull()) {
        CObjectPtr pAcroForm = m_catalog["AcroForm"];
        CObjectPtr pFields = pAcroForm.IsNull() ? CObjectPtr() : pAcroForm["Fields"];
        if (!pFields.IsNull() && pFields->IsArray())
            CollectSignatureFields(pFields);
        m_bSignatureFieldsCollected = true;
    }
    return static_cast<int>(m_signatureFieldNumbers.size());
}

CObjectPtr CDocument::GetField(int nIndex) {
    if (nIndex < 0 || nIndex >= GetFieldCount())
        return CObjectPtr();
    // Only object numbers are stored, so the field is fetched from the file anew for each call.
    return ObjectOf(m_pFile, m_signatureFieldNumbers[static_cast<size_t>(nIndex)]);
}

// Walks Fields and Kids depth first and notes the object number of each field whose type is Sig.
// Arrays and fields share one visited set, and a level is added for each nested array and each
// step into Kids.
void CDocument::CollectSignatureFields(CObject* pObject) {
    CVisitedSet entered;
    struct SWalker {
        CDocument* m_pDocument;
        CVisitedSet& m_entered;
        void Walk(CObject* p, int nDepth) {
            if (BSE::IsNull(p))
                return;
            if (p->IsArray()) {
                // Each array is walked once (a damaged file's array that lists itself would
                // otherwise be walked without end), and arrays nested in arrays count as levels.
                if (!m_entered.Enter(p))
                    return;
                if (nDepth >= kMaxPageTreeDepth) {
                    BSE_TRACE("E", "PDF document", "Form field hierarchy nested too deeply.");
                    return;
                }
                const int n = p->GetSize();
                for (int i = 0; i < n; ++i) {
                    CObjectPtr pElement = (*p)[i];
                    if (pElement.IsNull())
                        continue;
                    // A field stays locked while its Kids are walked, so a locked element is an
                    // ancestor of itself and is skipped with a message.
                    if (pElement->IsLocked()) {
                        BSE_TRACE("I", "PDF document", "Cyclic reference detected in form field hierarchy.");
                        continue;
                    }
                    Walk(pElement, pElement->IsArray() ? nDepth + 1 : nDepth);
                }
                return;
            }
            if (!p->IsDictionary())
                return;
            // Each field is counted and walked once, however many parents list it.
            if (!m_entered.Enter(p))
                return;
            // FT is read from the field's own dictionary. A kid that merely inherits the type from
            // its parent is not counted, so a signature field and its widgets count once.
            CObjectPtr pFT = (*p)["FT"];
            if (IsName(pFT, "Sig"))
                m_pDocument->m_signatureFieldNumbers.push_back(p->GetObjNumber());
            CObjectPtr pKids = (*p)["Kids"];
            if (pKids.IsNull())
                return;
            if (nDepth >= kMaxPageTreeDepth) {
                BSE_TRACE("E", "PDF document", "Form field hierarchy nested too deeply.");
                return;
            }
            p->Lock();
            // Unlocks the field when the walk of its kids ends, whichever way that happens.
            struct SUnlock {
                CObject* m_p;
                ~SUnlock() { m_p->Unlock(); }
            } unlock{p};
            Walk(pKids, nDepth + 1);
        }
    } walker{this, entered};
    walker.Walk(pObject, 0);
}

void CDocument::SetFormFieldServices(const SFormFieldServices* pServices) {
    // Only the pointer is stored, so the table must live as long as documents use it.
    g_pFormServices = pServices;
}

const SFormFieldServices* CDocument::GetFormFieldServices() { return g_pFormServices; }

// Loads the form at the first call and returns the same root afterwards. With bCreate false a
// document without an AcroForm is left unchanged and null is returned, which lets queries such as
// HasFormFields run without altering the file.
CFormFieldRoot* CDocument::GetFormFieldRoot(bool bCreate) {
    if (m_pFormFields != nullptr)
        return m_pFormFields;
    if (!HasCatalog() || m_bLoadingFormFields)
        return nullptr;
    if (g_pFormServices == nullptr) {
        TraceNotAvailable("The form-field root is");
        return nullptr;
    }
    CObjectPtr pAcroForm = m_catalog["AcroForm"];
    if (pAcroForm.IsNull() || !pAcroForm->IsDictionary()) {
        if (!bCreate)
            return nullptr;
        pAcroForm = new CDictionaryObject();
        pAcroForm->AddEntry("Fields", CObjectPtr(new CArrayObject()));
        m_catalog->AddEntry("AcroForm", pAcroForm);
    }
    CFormFieldRoot* pRoot = g_pFormServices->pfnCreateRoot(this);
    if (pRoot == nullptr)
        return nullptr;
    // Set before loading, so that code called back by pfnLoadRoot gets this root instead of
    // creating a second one. If loading fails, the root is released and the member is null again.
    m_pFormFields = pRoot;
    m_bLoadingFormFields = true;
    const bool bLoaded = g_pFormServices->pfnLoadRoot(pRoot);
    m_bLoadingFormFields = false;
    if (!bLoaded) {
        ReleaseFormFields();
        return nullptr;
    }
    return m_pFormFields;
}

void CDocument::ReleaseFormFields() {
    CFormFieldRoot* pRoot = m_pFormFields;
    // The member is cleared before the release, so a call back into the document no longer finds
    // the root that is going away.
    m_pFormFields = nullptr;
    if (pRoot != nullptr && g_pFormServices != nullptr)
        g_pFormServices->pfnReleaseRoot(pRoot);
}

bool CDocument::HasFormFields() {
    CFormFieldRoot* pRoot = GetFormFieldRoot(false);
    return pRoot != nullptr && g_pFormServices->pfnGetFieldCount(pRoot) > 0;
}

// Queries -----------------------------------------------------------------------------------

bool CDocument::IsEncrypted() const {
    // Encryption is read from the trailer of the current file, so for an opened payload the answer
    // is that of the payload, not of its wrapper.
    return m_pFile != nullptr && !m_pFile->GetTrailer().IsNull() &&
           !m_pFile->GetTrailer()["Encrypt"].IsNull();
}

// The flag alone isn't enough: an XFA form has to be present as well, either as one stream or as
// an array of parts.
bool CDocument::NeedsRendering() {
    if (m_catalog.IsNull())
        return false;
    CObjectPtr pNeeds = m_catalog["NeedsRendering"];
    if (pNeeds.IsNull() || !pNeeds->IsBoolean() || !pNeeds->GetBooleanValue())
        return false;
    CObjectPtr pAcroForm = m_catalog["AcroForm"];
    CObjectPtr pXFA = pAcroForm.IsNull() ? CObjectPtr() : pAcroForm["XFA"];
    return !pXFA.IsNull() && (pXFA->IsStream() || pXFA->IsArray());
}

CObjectPtr CDocument::GetParentTree(int nKey) {
    if (m_catalog.IsNull())
        return CObjectPtr();
    CObjectPtr pStruct = m_catalog["StructTreeRoot"];
    CObjectPtr pTree = pStruct.IsNull() ? CObjectPtr() : pStruct["ParentTree"];
    // The index over the number tree is kept between calls and built again when the catalog refers
    // to a different tree than the one it was made from.
    if (!m_pParentTreeIndex || !m_pParentTreeIndex->IsOf(pTree))
        m_pParentTreeIndex = std::make_unique<CNumberTreeIndex>(pTree);
    return m_pParentTreeIndex->Find(nKey);
}

// Returns the existing root unchanged. A new one is linked to the catalog only when both objects
// exist and are filled in, so a failure leaves no partial entry there.
CObjectPtr CDocument::GetOrCreateStructTreeRoot() {
    if (m_catalog.IsNull() || m_pFile == nullptr)
        return CObjectPtr();
    CObjectPtr pRoot = m_catalog["StructTreeRoot"];
    if (!pRoot.IsNull())
        return pRoot;
    pRoot = m_pFile->CreateIndirectObject(0, 0, 2);
    CObjectPtr pParentTree = m_pFile->CreateIndirectObject(0, 0, 2);
    if (pRoot.IsNull() || pParentTree.IsNull())
        return CObjectPtr();
    pRoot->Lock();
    pParentTree->AddEntry("Nums", CObjectPtr(new CArrayObject()));
    pRoot->AddEntry("Type", CObjectPtr(new CNameObject("StructTreeRoot")));
    pRoot->AddEntry("K", CObjectPtr(new CArrayObject()));
    pRoot->AddEntry("ParentTree", pParentTree);
    // The parent tree is still empty, so the first key to hand out is 0.
    pRoot->AddEntry("ParentTreeNextKey", CObjectPtr(new CIntegerObject(0)));
    m_catalog->AddEntry("StructTreeRoot", pRoot);
    return pRoot;
}

// Turning tagging off removes only Marked and keeps other entries of MarkInfo. A missing MarkInfo
// is created for true only.
void CDocument::SetTagged(bool bTagged) {
    if (m_catalog.IsNull())
        return;
    CObjectPtr pMarkInfo = m_catalog["MarkInfo"];
    if (bTagged) {
        if (pMarkInfo.IsNull()) {
            pMarkInfo = new CDictionaryObject();
            m_catalog->AddEntry("MarkInfo", pMarkInfo);
        }
        pMarkInfo->AddEntry("Marked", CObjectPtr(new CBooleanObject(true)));
    } else if (!pMarkInfo.IsNull()) {
        pMarkInfo->DeleteEntry("Marked");
    }
}

// Made with the current file as its target for errors. Close drops it together with that file, and
// the next call makes one for the file then open.
CXMPEnvironment* CDocument::GetXMPEnvironment() {
    if (!m_pXMPEnvironment)
        m_pXMPEnvironment = new CXMPEnvironment(nullptr, m_pFile);
    return m_pXMPEnvironment.Get();
}

// Built at the first call from both the Info dictionary and the catalog's Metadata entry.
// PrepareSave calls it too, so saving loads the metadata even if nobody has asked for it.
CMetadata* CDocument::GetMetadata() {
    if (!m_pMetadata && m_pFile != nullptr) {
        CObjectPtr pObject = m_catalog.IsNull() ? CObjectPtr() : m_catalog["Metadata"];
        m_pMetadata = new CMetadata(this, m_pFile->GetInfo(), pObject);
    }
    return m_pMetadata.Get();
}

bool CDocument::SetMetadata(CMetadata* pMetadata) {
    m_pMetadata = pMetadata;
    return true;
}

bool CDocument::ReleaseMetadata() {
    // The next GetMetadata builds a new object from the file, so changes that were made only in
    // the released object are no longer part of the document.
    m_pMetadata = nullptr;
    return true;
}

namespace {
// These hooks are shared by all documents of the process. Each is null until the layer that
// provides it is installed, and its users test for that.
TDocumentFontsFactory g_pfnFontsFactory = nullptr;
TStandardFontFactory g_pfnStandardFontFactory = nullptr;
TInstalledFontFactory g_pfnInstalledFontFactory = nullptr;
TFontUnicodeUpdater g_pfnFontUnicodeUpdater = nullptr;

// The lower-cased key of a standard font: name, hyphen, encoding name.
std::u16string StandardFontKey(const unsigned short* szName, const char* szEncoding) {
    // "Helvetica" with "WinAnsiEncoding" gives "helvetica-winansiencoding", so spellings that
    // differ only in case share a font. Without an encoding the key ends in the hyphen.
    std::u16string key;
    for (const unsigned short* p = szName; p != nullptr && *p != 0; ++p)
        key.push_back(static_cast<char16_t>(*p));
    key.push_back(u'-');
    for (const char* p = szEncoding; p != nullptr && *p != 0; ++p)
        key.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    for (char16_t& c : key)
        c = static_cast<char16_t>(BSE::ToLowerU16(c));
    return key;
}
} // namespace

void CDocument::SetStandardFontFactory(TStandardFontFactory pfnFactory) {
    g_pfnStandardFontFactory = pfnFactory;
}

TStandardFontFactory CDocument::GetStandardFontFactory() { return g_pfnStandardFontFactory; }

CFont* CDocument::GetStandardFont(const unsigned short* szName, const char* szEncoding) {
    if (szName == nullptr)
        return nullptr;
    if (g_pfnStandardFontFactory == nullptr) {
        TraceNotAvailable("Standard fonts are");
        return nullptr;
    }
    const std::u16string key = StandardFontKey(szName, szEncoding);
    auto it = m_fontsByName.find(key);
    // A null result of the factory is stored as well, but not returned from here: the test for
    // null makes the next call ask the factory again.
    if (it != m_fontsByName.end() && it->second != nullptr)
        return it->second;
    CFont* pFont = g_pfnStandardFontFactory(this, szName, szEncoding);
    m_fontsByName[key] = pFont;
    return pFont;
}

void CDocument::SetInstalledFontFactory(TInstalledFontFactory pfnFactory) {
    g_pfnInstalledFontFactory = pfnFactory;
}

TInstalledFontFactory CDocument::GetInstalledFontFactory() { return g_pfnInstalledFontFactory; }

CFont* CDocument::GetInstalledFont(const unsigned short* szName, const char* szEncoding) {
    if (szName == nullptr)
        return nullptr;
    if (g_pfnInstalledFontFactory == nullptr) {
        TraceNotAvailable("Installed fonts are");
        return nullptr;
    }
    // Case kept, and a prefix that no standard font's key has.
    std::u16string key = u"\x01";
    for (const unsigned short* p = szName; *p != 0; ++p)
        key.push_back(static_cast<char16_t>(*p));
    key.push_back(u'-');
    for (const char* p = szEncoding; p != nullptr && *p != 0; ++p)
        key.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    auto it = m_fontsByName.find(key);
    if (it != m_fontsByName.end() && it->second != nullptr)
        return it->second;
    CFont* pFont = g_pfnInstalledFontFactory(this, szName, szEncoding);
    // Only fonts that were made are stored, so a font that isn't found now is looked for again
    // next time.
    if (pFont != nullptr)
        m_fontsByName[key] = pFont;
    return pFont;
}

void CDocument::SetFontUnicodeUpdater(TFontUnicodeUpdater pfnUpdater) {
    g_pfnFontUnicodeUpdater = pfnUpdater;
}

TFontUnicodeUpdater CDocument::GetFontUnicodeUpdater() { return g_pfnFontUnicodeUpdater; }

bool CDocument::UpdateFontUnicodes(BSE::IBasicStream<unsigned char>* pFile) {
    if (g_pfnFontUnicodeUpdater == nullptr) {
        TraceNotAvailable("Font Unicode corrections are");
        return false;
    }
    return g_pfnFontUnicodeUpdater(this, pFile);
}

CObjectPtr CDocument::GetEncodingDictionary(const char* szEncoding) const {
    // A null name maps to the same key here as in SetEncodingDictionary, so what was stored
    // without a name is found again.
    auto it = m_encodingsByName.find(szEncoding != nullptr ? szEncoding : "");
    return it == m_encodingsByName.end() ? CObjectPtr() : it->second;
}

void CDocument::SetEncodingDictionary(const char* szEncoding, const CObjectPtr& pEncoding) {
    m_encodingsByName[szEncoding != nullptr ? szEncoding : ""] = pEncoding;
}

COutline* CDocument::GetOutlines() {
    if (!m_pOutlines && !m_bOutlinesRead && !m_catalog.IsNull()) {
        // Set before the lookup, so a document without outlines is asked once and not at each
        // call.
        m_bOutlinesRead = true;
        CObjectPtr pOutlines = m_catalog["Outlines"];
        if (!pOutlines.IsNull() && pOutlines->IsDictionary())
            m_pOutlines = new COutline(pOutlines, this);
    }
    return m_pOutlines.Get();
}

void CDocument::SetOutlines(COutline* pOutlines) {
    m_pOutlines = pOutlines;
    // Marks the outlines as read, so setting null really removes them from this object:
    // GetOutlines will not load them from the catalog again.
    m_bOutlinesRead = true;
}

void CDocument::SetFontsFactory(TDocumentFontsFactory pfnFactory) {
    g_pfnFontsFactory = pfnFactory;
}

TDocumentFontsFactory CDocument::GetFontsFactory() { return g_pfnFontsFactory; }

// Makes the document's font collection at the first use. Without a factory it traces and returns
// null, and the font methods below then return null or do nothing.
IDocumentFonts* CDocument::Fonts() {
    if (m_pFonts == nullptr && g_pfnFontsFactory != nullptr)
        m_pFonts.reset(g_pfnFontsFactory(this));
    if (m_pFonts == nullptr)
        TraceNotAvailable("Fonts are");
    return m_pFonts.get();
}

CFont* CDocument::GetFont(CObject* pFontDictionary) {
    IDocumentFonts* pFonts = Fonts();
    if (pFonts == nullptr)
        return nullptr;
    return pFonts->GetFont(pFontDictionary);
}

CFontDescriptor* CDocument::GetFontDescriptor(CFont* pFont, CObject* pDescriptor) {
    IDocumentFonts* pFonts = Fonts();
    if (pFonts == nullptr)
        return nullptr;
    return pFonts->GetFontDescriptor(pFont, pDescriptor);
}

CFontFile* CDocument::GetFontFile(CFont* pFont, CObject* pFontFile) {
    IDocumentFonts* pFonts = Fonts();
    if (pFonts == nullptr)
        return nullptr;
    return pFonts->GetFontFile(pFont, pFontFile);
}

void CDocument::ReleaseIdleDescriptors() {
    if (IDocumentFonts* pFonts = Fonts())
        pFonts->ReleaseIdleDescriptors();
}

void CDocument::ReleaseIdleFontFiles() {
    if (IDocumentFonts* pFonts = Fonts())
        pFonts->ReleaseIdleFontFiles();
}

CFont* CDocument::GetHelvetica() {
    // The standard-font factory is preferred, and its result is remembered until the document
    // closes. Without that factory the font collection supplies the font.
    if (g_pfnStandardFontFactory != nullptr) {
        if (m_pHelvetica == nullptr)
            m_pHelvetica = GetStandardFont(reinterpret_cast<const unsigned short*>(u"Helvetica"), "WinAnsiEncoding");
        return m_pHelvetica;
    }
    IDocumentFonts* pFonts = Fonts();
    if (pFonts == nullptr)
        return nullptr;
    return pFonts->GetHelvetica();
}

// Colour ------------------------------------------------------------------------------------

DOC::CCMS* CDocument::GetCMS(bool bGiveUp) {
    if (m_pCMS == nullptr)
        m_pCMS = CLibrary::GetInstance()->CreateColorManagement(nullptr, true);
    DOC::CCMS* pCMS = m_pCMS;
    if (bGiveUp)
        m_pCMS = nullptr;
    return pCMS;
}

void CDocument::SetCMS(DOC::CCMS* pCMS) {
    // Setting the object that is already there must not delete it.
    if (pCMS == m_pCMS)
        return;
    delete m_pCMS;
    m_pCMS = pCMS;
}

// Always replaces the present object, even for the same engine. Pointers obtained earlier from
// GetCMS without giving up are invalid afterwards.
DOC::CCMS* CDocument::ResetCMS(const char* szEngine) {
    delete m_pCMS;
    m_pCMS = CLibrary::GetInstance()->CreateColorManagement(szEngine, true);
    return m_pCMS;
}

// Makes a colour space without parameters at the first request and keeps it in its slot. Kinds 0,
// 1, 2, 5 and 9 exist; 3, 4, 6, 7 and 8 give null, as does a number out of range.
CColorSpace* CDocument::GetStandardColorSpace(int nKind) {
    if (nKind < 0 || nKind > 9)
        return nullptr;
    if (m_standardColorSpaces[nKind])
        return m_standardColorSpaces[nKind].Get();
    CColorSpace* p = nullptr;
    switch (nKind) {
    case 0:
        p = new CDeviceGrayColorSpace(this);
        break;
    case 1:
        p = new CDeviceRGBColorSpace(this);
        break;
    case 2:
        p = new CDeviceCMYKColorSpace(this);
        break;
    case 5:
        p = new CLabColorSpace(this, nullptr);
        break;
    case 9:
        p = new CPatternColorSpace(this, nullptr);
        break;
    default:
        return nullptr;
    }
    m_standardColorSpaces[nKind] = p;
    m_colorSpaces.Add(p);
    return p;
}

// Gives the resource name under which a page may redefine a device colour space. Null means that
// the name has no such default, as with "Lab" or "Pattern".
const char* GetDefaultColorSpaceName(const char* szName) {
    if (szName == nullptr)
        return nullptr;
    if (std::strcmp(szName, "DeviceGray") == 0)
        return "DefaultGray";
    if (std::strcmp(szName, "DeviceRGB") == 0)
        return "DefaultRGB";
    if (std::strcmp(szName, "DeviceCMYK") == 0)
        return "DefaultCMYK";
    return nullptr;
}

CObjectPtr CDocument::CreateFormXObject(const BSE::CRect& bbox) {
    if (m_pFile == nullptr)
        return CObjectPtr();
    CObjectPtr pForm = m_pFile->CreateIndirectObject(0, 0, 3);
    if (pForm.IsNull())
        return pForm;
    pForm->AddEntry("Type", CObjectPtr(new CNameObject("XObject")));
    pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
    pForm->AddEntry("FormType", CObjectPtr(new CIntegerObject(1)));
    pForm->AddEntry("BBox", CreateRectArray(bbox));
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(8192, 8192));
    const unsigned char space = ' ';
    // One space serves as content, so that the form is a stream from the start. A caller with real
    // content encodes it over this, as AddHighlight does.
    pData->Write(&space, 1);
    pData->Reset();
    pForm->Encode(pData, nullptr, nullptr);
    return pForm;
}

CColorSpace* CDocument::GetCachedDeviceGray() {
    // Kept in a slot of its own, apart from the gray space of kind 0, and not added to
    // m_colorSpaces.
    if (!m_standardColorSpaces[13])
        m_standardColorSpaces[13] = new CDeviceGrayColorSpace(this);
    return m_standardColorSpaces[13].Get();
}

void CDocument::AddCreatedColorSpace(CColorSpace* pColorSpace) {
    if (pColorSpace != nullptr)
        m_colorSpaces.Add(pColorSpace);
}

// Both collections are needed: slot 13 is not in m_colorSpaces, and created spaces are in no slot.
// A standard space that is in both is cleared twice, which does no harm.
void CDocument::ClearColorSpaceMarks() {
    for (int i = 0; i < m_colorSpaces.GetCount(); ++i)
        if (auto* p = dynamic_cast<CColorSpace*>(m_colorSpaces.GetAt(i)))
            p->SetChecked(false);
    for (auto& p : m_standardColorSpaces)
        if (p)
            p->SetChecked(false);
}

// Fingerprints ------------------------------------------------------------------------------

void SetFingerprint(unsigned char (&bytes)[20], const unsigned short* szText) {
    std::memset(bytes, 0, sizeof bytes);
    if (szText == nullptr)
        return;
    int nDigits = 0;
    for (const unsigned short* p = szText; *p != 0 && nDigits < 40; ++p) {
        int v;
        if (*p >= '0' && *p <= '9')
            v = *p - '0';
        else if (*p >= 'A' && *p <= 'F')
            v = *p - 'A' + 10;
        else if (*p >= 'a' && *p <= 'f')
            v = *p - 'a' + 10;
        else
            continue;
        // Even digits fill the upper half of a byte and odd ones the lower half: "A9 3" gives the
        // bytes A9 and 30. The OR relies on the array having been cleared.
        bytes[nDigits / 2] |= static_cast<unsigned char>(nDigits % 2 == 0 ? v << 4 : v);
        ++nDigits;
    }
}

int GetFingerprintText(const unsigned char (&bytes)[20], unsigned short* pBuffer, int nSize) {
    // Twenty pairs of digits make 40 characters, the spaces between them 19 and the terminating
    // zero 1.
    constexpr int kNeeded = 60;
    // Without a buffer the call only tells the size needed, counted in characters. A buffer that
    // is too small gets 0 and nothing is written to it.
    if (pBuffer == nullptr || nSize == 0)
        return kNeeded;
    if (nSize < kNeeded)
        return 0;
    static const char kHex[] = "0123456789abcdef";
    unsigned short* p = pBuffer;
    for (int i = 0; i < 20; ++i) {
        if (i > 0)
            *p++ = ' ';
        *p++ = static_cast<unsigned short>(kHex[bytes[i] >> 4]);
        *p++ = static_cast<unsigned short>(kHex[bytes[i] & 15]);
    }
    *p = 0;
    return kNeeded;
}

} // namespace PDF
