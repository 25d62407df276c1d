/*
 * Reads and edits one page of a document through its dictionary. Attributes missing from the page
 * are looked up along its Parent chain, either afresh at each call or, when many pages are walked,
 * through records of the nodes above them. Content is opened as one stream and cached, so the
 * methods here that replace the page object or its Contents drop that cache. Coordinate conversion
 * rests on the crop box and rotation, which come from the same inherited lookup. Annotation calls
 * on a page holder are forwarded to the object registered in the document under the page's number;
 * that object builds its annotation list on first use and keeps it in step with the Annots array.
 */
#include "pdf/document/page.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/text.h"
#include "pdf/document/annotation.h"
#include "pdf/document/document.h"
#include "pdf/document/visited.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "streams/compoundstream.h"

namespace PDF {

CObjectPtr GetInheritedEntry(CObject* pNode, const char* szKey) {
    CObjectPtr p(pNode);
    // The bound is what ends a chain that loops, since visited nodes are not remembered. A Parent
    // that is no dictionary ends the walk as well.
    for (int i = 0; i < kMaxParentChain && !p.IsNull() && p->IsDictionary(); ++i) {
        CObjectPtr pValue = p[szKey];
        if (!pValue.IsNull())
            return pValue;
        p = p["Parent"];
    }
    return CObjectPtr();
}

// The number is not brought into a range here: 450 stays 450 and -90 stays -90. The coordinate
// conversions reduce it themselves.
int RotateOf(CObject* pRotate) {
    return BSE::IsNull(pRotate) || !(pRotate->IsInteger() || pRotate->IsReal())
               ? 0
               : static_cast<int>(pRotate->GetIntegerValue());
}

namespace {

// The position of a key here is its index in SNode::m_values, which has room for four. A new key
// needs a larger array there too.
constexpr const char* kInheritableKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

} // namespace

// The returned pointer goes into m_nodes. Insertions into an unordered_map leave its elements in
// place, so Get may hold one record while this adds another; Clear ends the validity of both.
CInheritedEntries::SNode* CInheritedEntries::Record(CObject* pNode) {
    // A parser's holder (negative generation) is no object of the table.
    if (BSE::IsNull(pNode) || !pNode->IsIndirect() || pNode->GetObjNumber() <= 0 || pNode->GetGenNumber() < 0 ||
        pNode->GetFile() == nullptr)
        return nullptr;
    // Records are keyed by object number alone, and numbers are unique just within one file. The
    // first node recorded therefore fixes the file, and nodes of other files are refused.
    if (m_pFile == nullptr)
        m_pFile = pNode->GetFile();
    if (pNode->GetFile() != m_pFile)
        return nullptr;
    auto it = m_nodes.find(pNode->GetObjNumber());
    if (it != m_nodes.end())
        return &it->second;
    SNode node;
    // Asked before the node is read, because reading loads it and the answer would be lost.
    const bool bUnloaded = IsUnloadedIndirect(pNode);
    node.m_bDictionary = pNode->IsDictionary();
    int nKids = 0;
    if (node.m_bDictionary) {
        for (size_t k = 0; k < std::size(kInheritableKeys); ++k)
            node.m_values[k] = (*pNode)[kInheritableKeys[k]];
        // The Parent is kept as a handle and not followed, so recording a node does not read the
        // nodes above it.
        node.m_pParent = (*pNode)["Parent"];
        CObjectPtr pKids = (*pNode)["Kids"];
        // A direct array only: an indirect one is not loaded for this.
        nKids = !pKids.IsNull() && !pKids->IsIndirect() && pKids->IsArray() ? pKids->GetSize() : 0;
    }
    // A node that was in memory beforehand stays there, since others may be using it; a locked one
    // is left alone too. What Get needs has already been taken into the record.
    if (bUnloaded && !pNode->IsLocked()) {
        pNode->Unload();
        // The handles of many kids are idle now: they go at once rather than over the table's
        // next sweeps (a node this large comes at most once per so many objects).
        auto* pFile = dynamic_cast<CFileImpl*>(m_pFile);
        if (pFile != nullptr && nKids >= static_cast<int>(CXRefTable::kSweepMinimum))
            pFile->GetMainTable().ReleaseIdleObjects();
    }
    return &m_nodes.emplace(pNode->GetObjNumber(), std::move(node)).first->second;
}

// Example: page 12 has Parent 5, whose Parent is 2, and the box is in 2. The first call reads 12
// directly, records 5 and 2 and links 5 to 2. For page 13 under 5, the same key is then answered
// from the two records, and neither node is loaded again.
CObjectPtr CInheritedEntries::Get(CObject* pNode, const char* szKey) {
    size_t k = 0;
    while (k < std::size(kInheritableKeys) && std::strcmp(kInheritableKeys[k], szKey) != 0)
        ++k;
    if (k == std::size(kInheritableKeys))
        return GetInheritedEntry(pNode, szKey);
    // The node of step i is either p, read as it is, or a record; the record that led to p
    // learns the number of p's record.
    CObjectPtr p(pNode);
    SNode* pRecord = nullptr;
    SNode* pChild = nullptr;
    // Same number of steps as GetInheritedEntry, whether a step goes through a node or a record,
    // so both give up on a long or looping chain at the same point.
    for (int i = 0; i < kMaxParentChain; ++i) {
        // Step 0 is excluded so that the start node is read as it is: a page would otherwise leave
        // a record for itself, and there may be very many pages.
        if (i > 0 && pRecord == nullptr) {
            pRecord = Record(p);
            if (pRecord != nullptr && pChild != nullptr) {
                // Later walks go from the child's record to this one by number. Dropping the
                // handle means the record no longer holds on to the parent object.
                pChild->m_nParent = p->GetObjNumber();
                pChild->m_pParent = nullptr;
            }
        }
        pChild = nullptr;
        // No record exists for the start node, a direct node or one of another file, so these are
        // read in place. This is also where a null Parent ends the walk.
        if (pRecord == nullptr) {
            if (p.IsNull() || !p->IsDictionary())
                return CObjectPtr();
            CObjectPtr pValue = p[szKey];
            if (!pValue.IsNull())
                return pValue;
            p = p["Parent"];
            continue;
        }
        if (!pRecord->m_bDictionary)
            return CObjectPtr();
        if (!pRecord->m_values[k].IsNull())
            return pRecord->m_values[k];
        // Zero can stand for "not linked" because Record accepts positive object numbers alone.
        if (pRecord->m_nParent != 0) {
            auto it = m_nodes.find(pRecord->m_nParent);
            pRecord = it != m_nodes.end() ? &it->second : nullptr;
            p = nullptr;
        } else {
            // The parent has not been linked yet. The next step tries to record it, and pChild
            // remembers which record is to receive the number.
            p = pRecord->m_pParent;
            pChild = pRecord;
            pRecord = nullptr;
        }
    }
    return CObjectPtr();
}

void CInheritedEntries::Clear() {
    m_nodes.clear();
    // With the file forgotten as well, the next walk may start in a different file.
    m_pFile = nullptr;
}

const BSE::CRect& GetDefaultMediaBox() {
    static const BSE::CRect box(0, 0, 612, 792);
    return box;
}

// Content -----------------------------------------------------------------------------------

namespace {

BSE::CObjectPtr<IByteStream> OpenContentsPart(CObject* p, CVisitedSet& entered, int nDepth) {
    if (BSE::IsNull(p))
        return BSE::CObjectPtr<IByteStream>();
    // Streams are tested before the depth limit, so a stream inside the deepest permitted array is
    // still opened; just arrays stop there.
    if (p->IsStream()) {
        BSE::CObjectPtr<IByteStream> pData(p->OnGetDecodedStream());
        if (pData.IsNull() || !pData->IsValid())
            return BSE::CObjectPtr<IByteStream>();
        return pData;
    }
    if (!p->IsArray() || nDepth >= kMaxContentsDepth)
        return BSE::CObjectPtr<IByteStream>();
    // An array that contains itself (through indirect objects) is opened once.
    if (!entered.Enter(p))
        return BSE::CObjectPtr<IByteStream>();
    // The space keeps the last token of one part from running into the first of the next: parts
    // ending in "m" and starting with "10" would otherwise read as "m10".
    BSE::CObjectPtr<BSE::CCompoundStream> pCompound(new BSE::CCompoundStream(" "));
    // A damaged stream of the array gives what it can; the streams after it are read all the same.
    pCompound->SetPassOverFailedParts(true);
    const int n = p->GetSize();
    for (int i = 0; i < n; ++i) {
        CObjectPtr pElement = (*p)[i];
        BSE::CObjectPtr<IByteStream> pPart = OpenContentsPart(pElement, entered, nDepth + 1);
        if (!pPart.IsNull())
            pCompound->SetStream(pPart, -1);
    }
    // A nested array that opens to nothing adds nothing (not an empty part between separators).
    if (nDepth > 0 && pCompound->GetCount() == 0)
        return BSE::CObjectPtr<IByteStream>();
    // At depth 0 an empty array arrives here and gives a stream without parts, not null.
    return BSE::CObjectPtr<IByteStream>(pCompound.Get());
}

} // namespace

BSE::CObjectPtr<IByteStream> OpenContents(CObject* pContents) {
    // The set of entered arrays lives for one opening, so opening the same content again starts
    // afresh.
    CVisitedSet entered;
    return OpenContentsPart(pContents, entered, 0);
}

CPage::~CPage() = default;

// The cached stream belongs to the page held before and is dropped, not taken from the other
// holder. The next GetContents opens the new page's content.
CPage& CPage::operator=(const CPage& other) {
    if (this != &other) {
        CTypedObject::operator=(other);
        m_pContents = nullptr;
    }
    return *this;
}

void CPage::SetObject(const CObjectPtr& pPage) {
    m_pObject = pPage;
    m_pContents = nullptr;
}

// Callers get the same stream object until the cache is dropped, so they share its read position.
// A null result is not remembered: the entry is looked up again at the next call.
BSE::CObjectPtr<IByteStream> CPage::GetContents() {
    if (m_pContents.IsNull() && !m_pObject.IsNull())
        m_pContents = OpenContents(m_pObject["Contents"]);
    return m_pContents;
}

CObjectPtr CPage::NewContentStream(IByteStream* pData) {
    if (m_pObject.IsNull() || m_pObject->GetFile() == nullptr)
        return CObjectPtr();
    CObjectPtr pStream = m_pObject->GetFile()->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    // The data may have been read before, so it is reset before the encoder takes it.
    if (pData != nullptr)
        pData->Reset();
    pStream->Encode(pData, "FlateDecode", nullptr);
    pStream->Flush(true);
    return pStream;
}

bool CPage::SetContents(IByteStream* pData) {
    // The new stream is made first, so a failure leaves the page's Contents as they were.
    CObjectPtr pStream = NewContentStream(pData);
    if (pStream.IsNull())
        return false;
    m_pObject->AddEntry("Contents", pStream);
    m_pObject->SetDirty(true);
    m_pContents = nullptr;
    return true;
}

// An existing array is extended in place, while a single stream is wrapped: Contents 7 0 R becomes
// an array of 7 0 R and the new stream. The old content keeps its place before the new.
bool CPage::AppendContents(IByteStream* pData) {
    CObjectPtr pStream = NewContentStream(pData);
    if (pStream.IsNull())
        return false;
    CObjectPtr pContents = m_pObject["Contents"];
    if (pContents.IsNull()) {
        m_pObject->AddEntry("Contents", pStream);
    } else if (pContents->IsArray()) {
        pContents->Add(pStream);
    } else {
        CObjectPtr pArray(new CArrayObject());
        pArray->Add(pContents);
        pArray->Add(pStream);
        m_pObject->AddEntry("Contents", pArray);
    }
    m_pObject->SetDirty(true);
    // The cached stream was opened without the new part.
    m_pContents = nullptr;
    return true;
}

// Attributes --------------------------------------------------------------------------------

int CPage::GetRotate() const {
    return RotateOf(GetInheritedEntry("Rotate"));
}

void CPage::GetMediaBox(BSE::CRect& rect) const {
    // The nearest entry decides. If it is malformed, say an array of 3 numbers, the default box is
    // used and the nodes further up are not tried.
    CObjectPtr p = GetInheritedEntry("MediaBox");
    if (!p.IsNull() && p->IsArray() && p->GetSize() == 4)
        rect = ReadRect(p);
    else
        rect = GetDefaultMediaBox();
}

void CPage::GetCropBox(BSE::CRect& rect) const {
    BSE::CRect media;
    GetMediaBox(media);
    CObjectPtr p = GetInheritedEntry("CropBox");
    if (p.IsNull() || !p->IsArray() || p->GetSize() != 4) {
        rect = media;
        return;
    }
    BSE::CRect crop = ReadRect(p);
    // Example: crop [-10 0 700 500] in media [0 0 612 792] gives [0 0 612 500].
    rect.x1 = std::max(crop.x1, media.x1);
    rect.y1 = std::max(crop.y1, media.y1);
    rect.x2 = std::min(crop.x2, media.x2);
    rect.y2 = std::min(crop.y2, media.y2);
}

void CPage::GetBoxOrCrop(const char* szKey, BSE::CRect& rect) const {
    CObjectPtr p = GetInheritedEntry(szKey);
    if (!p.IsNull())
        rect = ReadRect(p);
    else
        GetCropBox(rect);
}

CObjectPtr CPage::GetOrCreateResources() {
    CObjectPtr p = GetResourcesDict();
    if (!p.IsNull() || m_pObject.IsNull())
        return p;
    // A Resources entry on the page hides an inherited one completely, so an empty one is added
    // just when the walk found none.
    p = new CDictionaryObject();
    m_pObject->AddEntry("Resources", p);
    return p;
}

void CPage::SetEntry(const char* szKey, const CObjectPtr& pValue) {
    if (!m_pObject.IsNull())
        m_pObject->AddEntry(szKey, pValue);
}

void CPage::SetCropBox(const BSE::CRect& rect) {
    if (m_pObject.IsNull())
        return;
    BSE::CRect media;
    GetMediaBox(media);
    SetEntry("CropBox", CreateRectArray(rect));
    // GetCropBox clips to the media box, so the media box has to grow for the new crop box to be
    // read back whole. Media [0 0 612 792] with crop [-20 0 600 800] becomes [-20 0 612 800]. It
    // is written to the page itself, even when it was inherited until now.
    const BSE::CRect joined(std::min(media.x1, rect.x1), std::min(media.y1, rect.y1),
                            std::max(media.x2, rect.x2), std::max(media.y2, rect.y2));
    SetEntry("MediaBox", CreateRectArray(joined));
}

void CPage::SetRotate(int nRotate) {
    SetEntry("Rotate", CObjectPtr(new CIntegerObject(nRotate)));
}

bool CPage::SetResources(const CObjectPtr& pResources) {
    if (m_pObject.IsNull())
        return false;
    m_pObject->AddEntry("Resources", pResources);
    return true;
}

// Orientation -------------------------------------------------------------------------------

namespace {

int ReduceAngle(int n) {
    // In C++ the remainder keeps the sign of n: -90 % 360 is -90, which becomes 270.
    n %= 360;
    return n < 0 ? n + 360 : n;
}

// The rectangle turned by n (reduced) in a frame w x h; false for an angle that is no
// multiple of 90.
bool TurnRect(const BSE::CRect& r, BSE::CRect& out, int n, double w, double h) {
    // w and h are the size of the frame that r lies in, before the turn. The corners are exchanged
    // where an axis flips, so an ordered rectangle stays ordered: at 90 with w = 612, (10, 20,
    // 110, 50) becomes (20, 502, 50, 602).
    switch (ReduceAngle(n)) {
    case 0:
        out = BSE::CRect(r.x1, r.y1, r.x2, r.y2);
        return true;
    case 90:
        out = BSE::CRect(r.y1, w - r.x2, r.y2, w - r.x1);
        return true;
    case 180:
        out = BSE::CRect(w - r.x2, h - r.y2, w - r.x1, h - r.y1);
        return true;
    case 270:
        out = BSE::CRect(h - r.y2, r.x1, h - r.y1, r.x2);
        return true;
    default:
        return false;
    }
}

// The same mapping as TurnRect for one point. The two must stay in step, or points and rectangles
// of one page would no longer match.
bool TurnPoint(const BSE::CPoint& p, BSE::CPoint& out, int n, double w, double h) {
    switch (ReduceAngle(n)) {
    case 0:
        out = p;
        return true;
    case 90:
        out = BSE::CPoint(p.y, w - p.x);
        return true;
    case 180:
        out = BSE::CPoint(w - p.x, h - p.y);
        return true;
    case 270:
        out = BSE::CPoint(h - p.y, p.x);
        return true;
    default:
        return false;
    }
}

} // namespace

int CPage::TransformRect(const BSE::CRect& in, BSE::CRect& out, bool bToPage, const BSE::CRect* pBox,
                         int nExtraRotation) const {
    BSE::CRect box;
    if (pBox != nullptr)
        box = *pBox;
    else
        GetCropBox(box);
    const int nRotation = GetRotate() + nExtraRotation;
    double w = box.x2 - box.x1, h = box.y2 - box.y1;
    if (bToPage) {
        // The way back is the opposite turn: 90 gives 270. The outer reduction is for an unrotated
        // page, where 360 - 0 has to become 0.
        const int n = ReduceAngle(360 - ReduceAngle(nRotation));
        // The input now lies in the visible page, whose sides are exchanged when it is turned
        // sideways: a 612 x 792 box at 90 is a frame of 792 x 612.
        if (n == 90 || n == 270)
            std::swap(w, h);
        // The turn works in a frame at the origin, so the box offset is added after it here and
        // subtracted before it in the other direction. For an angle that is no multiple of 90, out
        // keeps its earlier contents, and the angle is returned all the same.
        if (TurnRect(in, out, n, w, h)) {
            out.x1 += box.x1, out.x2 += box.x1;
            out.y1 += box.y1, out.y2 += box.y1;
        }
        return n;
    }
    const BSE::CRect moved(in.x1 - box.x1, in.y1 - box.y1, in.x2 - box.x1, in.y2 - box.y1);
    TurnRect(moved, out, nRotation, w, h);
    return ReduceAngle(nRotation);
}

// Follows the steps of TransformRect, including leaving out as it was for an angle that is no
// multiple of 90, but does not report the angle.
void CPage::TransformPoint(const BSE::CPoint& in, BSE::CPoint& out, bool bToPage, const BSE::CRect* pBox,
                           int nExtraRotation) const {
    BSE::CRect box;
    if (pBox != nullptr)
        box = *pBox;
    else
        GetCropBox(box);
    const int nRotation = GetRotate() + nExtraRotation;
    double w = box.x2 - box.x1, h = box.y2 - box.y1;
    if (bToPage) {
        const int n = ReduceAngle(360 - ReduceAngle(nRotation));
        if (n == 90 || n == 270)
            std::swap(w, h);
        if (TurnPoint(in, out, n, w, h))
            out.x += box.x1, out.y += box.y1;
        return;
    }
    TurnPoint(BSE::CPoint(in.x - box.x1, in.y - box.y1), out, nRotation, w, h);
}

// Annotations -------------------------------------------------------------------------------

CPage_new* CPage::FindRegistered() const {
    CObject* pPage = GetObject();
    // The registry goes by object number, so a page that is a direct object cannot be found in it.
    if (pPage == nullptr || pPage->GetObjNumber() <= 0)
        return nullptr;
    auto* pFile = dynamic_cast<CFileImpl*>(pPage->GetFile());
    CDocument* pDocument = DocumentOfFile(pFile);
    return pDocument != nullptr
               ? dynamic_cast<CPage_new*>(pDocument->FindSemanticObject(pPage->GetObjNumber()))
               : nullptr;
}

int CPage::GetAnnotationCount() const {
    // A count of 0 can also mean that the page has no registry object; the Annots entry itself is
    // not looked at here.
    CPage_new* p = FindRegistered();
    return p != nullptr ? p->GetAnnotationCount() : 0;
}

CAnnotation* CPage::GetAnnotation(int nIndex) const {
    CPage_new* p = FindRegistered();
    return p != nullptr ? p->GetAnnotation(nIndex) : nullptr;
}

bool CPage::AddAnnotation(CAnnotation* pAnnotation) {
    CPage_new* p = FindRegistered();
    return p != nullptr && p->AddAnnotation(pAnnotation);
}

bool CPage::RemoveAnnotation(CAnnotation* pAnnotation) {
    CPage_new* p = FindRegistered();
    return p != nullptr && p->RemoveAnnotation(pAnnotation);
}

int CPage::GetRegisteredPageNumber() const {
    CPage_new* p = FindRegistered();
    return p != nullptr ? p->GetPageNumber() : 0;
}

// Scans -------------------------------------------------------------------------------------

bool CPage::UsesTransparency() const {
    BSE::CBasicMap memo;
    return PageUsesTransparency(memo, GetObject());
}

bool CPage::GetSeparationColorant(unsigned short* pBuffer, int nSize) const {
    if (pBuffer == nullptr || nSize <= 0 || m_pObject.IsNull())
        return false;
    CObjectPtr pInfo = m_pObject["SeparationInfo"];
    if (pInfo.IsNull() || !pInfo->IsDictionary())
        return false;
    CObjectPtr pColorant = pInfo["DeviceColorant"];
    // True says that there is a SeparationInfo dictionary. Without a name or string in
    // DeviceColorant the buffer is left as it was, so a caller should set it beforehand.
    if (pColorant.IsNull())
        return true;
    std::vector<unsigned short> text;
    if (pColorant->IsName()) {
        const char* szName = pColorant->GetName();
        // Decoding does not lengthen a name, as an escape such as #20 shrinks from three
        // characters to one. The length of the raw name plus a terminator is therefore enough.
        text.assign(std::strlen(szName != nullptr ? szName : "") + 1, 0);
        DecodeName(text.data(), text.size(), szName);
    } else if (pColorant->IsString()) {
        CTextString string(pColorant->GetStringValue());
        const unsigned short* sz = string.GetUnicode();
        for (; sz != nullptr && *sz != 0; ++sz)
            text.push_back(*sz);
        // The copy loop below stops at this zero and relies on it to stay within the vector.
        text.push_back(0);
    } else {
        return true;
    }
    // The size counts the terminator: at most nSize - 1 characters, nothing written beyond.
    int i = 0;
    // With nSize 4 the name "Magenta" is stored as "Mag" and the terminator.
    for (; i < nSize - 1 && text[static_cast<size_t>(i)] != 0; ++i)
        pBuffer[i] = text[static_cast<size_t>(i)];
    pBuffer[i] = 0;
    return true;
}

void CPage::Unload() {
    CObject* pPage = GetObject();
    // The cached stream goes even when the page itself must stay loaded.
    m_pContents = nullptr;
    // Unloading a changed dictionary would lose the changes, and a locked one is in use.
    if (pPage == nullptr || pPage->IsLocked() || pPage->IsDirty())
        return;
    auto* pFile = dynamic_cast<CFileImpl*>(pPage->GetFile());
    CDocument* pDocument = DocumentOfFile(pFile);
    // The registry object holds the page dictionary and its annotations, so it is let go before
    // the dictionary is unloaded.
    if (pDocument != nullptr)
        pDocument->ReleasePage(pPage->GetObjNumber());
    pPage->Unload();
}

// The registry object -----------------------------------------------------------------------

bool CPage_new::LoadPage(PDF::CObject* pPage, CDocument* pDocument) {
    if (!CSemanticObject::Load(pPage, pDocument))
        return false;
    if (pDocument != nullptr)
        m_pDocument = pDocument;
    if (m_pDocument != nullptr && pPage != nullptr)
        m_pDocument->RegisterSemanticObject(pPage->GetObjNumber(), this);
    CObjectPtr pAnnots = pPage != nullptr ? m_pObject["Annots"] : CObjectPtr();
    // An Annots entry that is no array counts as absent.
    m_pAnnots = !pAnnots.IsNull() && pAnnots->IsArray() ? pAnnots : CObjectPtr();
    m_annotations.RemoveAll();
    // The list is left empty and is built when annotations are first asked for, so loading a page
    // does not create them.
    m_bLoaded = false;
    m_bModified = false;
    return true;
}

PDF::CObject* CPage_new::Save(CDocument* pDocument) {
    // Without a change the dictionary is returned untouched. Methods that edit the annotations
    // must therefore set m_bModified before they call this.
    if (!m_pObject.IsNull() && !m_bModified)
        return m_pObject.Get();
    if (pDocument != nullptr)
        m_pDocument = pDocument;
    if (!m_pObject.IsNull()) {
        if (!m_pAnnots.IsNull() && m_pAnnots->GetSize() > 0)
            m_pObject->AddEntry("Annots", m_pAnnots);
        else
            m_pObject->DeleteEntry("Annots");
    }
    m_bModified = false;
    return m_pObject.Get();
}

void CPage_new::BuildList() {
    if (m_bLoaded)
        return;
    // Set before building, so a factory that asks this page for its annotations does not start a
    // second build. It also stays set when there is no factory, so the factory has to be installed
    // before the first annotation call.
    m_bLoaded = true;
    // Without the annotation layer nothing is built, and Annots stays as it is.
    if (m_pAnnots.IsNull() || !CAnnotation::HasFactory())
        return;
    for (int i = 0; i < m_pAnnots->GetSize();) {
        CObjectPtr pEntry = m_pAnnots[i];
        CAnnotation* pAnnotation = CAnnotation::Create(pEntry, this);
        if (pAnnotation == nullptr) {
            // Entry and annotation must share one index, as RemoveAnnotation deletes from both by
            // it. The entry that gives no annotation is removed, and i stays because the next one
            // moves down into its place.
            m_pAnnots->Delete(i);
            continue;
        }
        m_annotations.Add(pAnnotation);
        // The list keeps the annotation from here on; the reference received from Create is given
        // up.
        pAnnotation->Release();
        ++i;
    }
}

int CPage_new::GetAnnotationCount() {
    BuildList();
    return m_annotations.GetCount();
}

CAnnotation* CPage_new::GetAnnotation(int nIndex) {
    BuildList();
    return nIndex >= 0 && nIndex < m_annotations.GetCount() ? m_annotations.GetAt(nIndex) : nullptr;
}

bool CPage_new::AddAnnotation(CAnnotation* pAnnotation) {
    if (pAnnotation == nullptr)
        return false;
    // The existing entries must be listed before the new one joins the array. A later build would
    // otherwise create a second annotation from the entry added below.
    BuildList();
    // Page and document are set before the annotation is saved, so its Save can rely on them.
    CAnnotation::SetPage(pAnnotation, this);
    PDF::CObject* pDictionary = pAnnotation->Save(m_pDocument);
    if (m_pAnnots.IsNull())
        m_pAnnots = new CArrayObject();
    if (pDictionary != nullptr)
        m_pAnnots->Add(CObjectPtr(pDictionary));
    m_annotations.Add(pAnnotation);
    m_bModified = true;
    // Puts the array into the page dictionary at once, which matters most when it was created just
    // above.
    Save(m_pDocument);
    return true;
}

bool CPage_new::RemoveAnnotation(CAnnotation* pAnnotation) {
    if (pAnnotation == nullptr)
        return false;
    BuildList();
    const int i = m_annotations.Find(pAnnotation);
    // An index not below the count means the annotation is not in the list. Nothing is removed
    // then, and the result is still true.
    if (i < m_annotations.GetCount()) {
        m_annotations.RemoveAt(i);
        if (!m_pAnnots.IsNull() && i < m_pAnnots->GetSize())
            m_pAnnots->Delete(i);
    }
    m_bModified = true;
    // When the last annotation has gone, this deletes the Annots entry from the page.
    Save(m_pDocument);
    return true;
}

void CPage_new::Detach() {
    // With the pointer cleared, the destructor does not call into a document that may be gone. The
    // annotations hold the document too and are told as well.
    m_pDocument = nullptr;
    for (int i = 0; i < m_annotations.GetCount(); ++i)
        if (CAnnotation* p = m_annotations.GetAt(i))
            p->Detach();
}

CPage_new::~CPage_new() {
    // Another object may have been registered under the same number since; the entry is removed
    // just when it is still this one.
    if (m_pDocument != nullptr && m_pObject != nullptr &&
        m_pDocument->FindSemanticObject(m_pObject->GetObjNumber()) == this)
        m_pDocument->UnregisterSemanticObject(m_pObject->GetObjNumber());
}

// Annotation factory ------------------------------------------------------------------------

namespace {
// One factory serves all documents; it is null until SetFactory is called.
CAnnotation::TFactory g_pfnAnnotationFactory = nullptr;
}

CAnnotation* CAnnotation::Create(PDF::CObject* pDictionary, CPage_new* pPage) {
    if (BSE::IsNull(pDictionary) || g_pfnAnnotationFactory == nullptr)
        return nullptr;
    return g_pfnAnnotationFactory(pDictionary, pPage);
}

void CAnnotation::SetFactory(TFactory pfn) {
    g_pfnAnnotationFactory = pfn;
}

CAnnotation::TFactory CAnnotation::GetFactory() { return g_pfnAnnotationFactory; }

// Lets BuildList tell "no factory" from "entry refused". Create returns null for both, and without
// this test a missing factory would empty the Annots array.
bool CAnnotation::HasFactory() {
    return g_pfnAnnotationFactory != nullptr;
}

void CAnnotation::SetPage(CAnnotation* pAnnotation, CPage_new* pPage) {
    if (pAnnotation != nullptr)
        pAnnotation->AttachToPage(pPage);
}

// The document is copied from the page at this moment, so the page must know its document already.
// A null page clears both.
void CAnnotation::AttachToPage(CPage_new* pPage) {
    m_pPage = pPage;
    m_pDocument = pPage != nullptr ? pPage->GetDocument() : nullptr;
    m_bModified = true;
}

} // namespace PDF
