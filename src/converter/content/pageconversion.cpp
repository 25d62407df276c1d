// Page conversion and the content of forms and tiling patterns: each page is copied with
// explicit boxes, filtered entries and its content rewritten by the content-stream converter
// into a new stream with resources that hold only what the content uses.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/hash.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "colour/pdfcolorspace.h"
#include "converter/content/contentconverter.h"
#include "converter/converter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "pdf/content/contentgeneratorex.h"
#include "pdf/document/btree.h"
#include "pdf/document/document.h"
#include "pdf/document/page.h"
#include "pdf/document/visited.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "validator/contextdesc.h"
#include "validator/transparency.h"

namespace PDF {

namespace {

CObjectPtr Resolved(const CObjectPtr& p) {
    return !p.IsNull() && p->IsIndirect() ? p->GetValueObject() : p;
}

bool NameIs(const CObjectPtr& p, const char* sz) {
    return !p.IsNull() && p->IsName() && std::strcmp(p->GetName(), sz) == 0;
}

bool ReadNumbers(const CObjectPtr& pArray, double* v, int n) {
    if (pArray.IsNull() || !pArray->IsArray() || pArray->GetSize() != n)
        return false;
    for (int i = 0; i < n; ++i) {
        CObjectPtr e = Resolved(pArray[i]);
        if (e.IsNull() || !(e->IsInteger() || e->IsReal()))
            return false;
        v[i] = e->GetRealValue();
    }
    return true;
}

// The parent-tree entry of a StructParents value as an array of structure elements; null when
// there is none.
CObjectPtr MarkedContentReference(CDocument* pDocument, const CObjectPtr& pKey) {
    CObjectPtr p = Resolved(pKey);
    if (p.IsNull() || !p->IsInteger())
        return CObjectPtr();
    CObjectPtr pEntry = Resolved(pDocument->GetParentTree(static_cast<int>(p->GetIntegerValue())));
    if (pEntry.IsNull())
        return pEntry;
    if (pEntry->IsDictionary()) {
        CObjectPtr pArray(new CArrayObject());
        pArray->Add(pDocument->GetParentTree(static_cast<int>(p->GetIntegerValue())));
        return pArray;
    }
    return pEntry->IsArray() ? pEntry : CObjectPtr();
}

// The input objects of a page's Contents (one stream or an array of streams), the key under
// which pages share their converted content; empty when an entry is not an indirect object.
std::vector<int> ContentsObjects(const CObjectPtr& pContents) {
    std::vector<int> objects;
    CObjectPtr pValue = Resolved(pContents);
    if (pValue.IsNull())
        return objects;
    if (!pValue->IsArray()) {
        if (pContents->IsIndirect())
            objects.push_back(pContents->GetObjNumber());
        return objects;
    }
    for (int i = 0; i < pValue->GetSize(); ++i) {
        CObjectPtr pEntry = pValue[i];
        if (pEntry.IsNull() || !pEntry->IsIndirect())
            return {};
        objects.push_back(pEntry->GetObjNumber());
    }
    return objects;
}

// Whether two values of the output are the same: indirect objects by identity, direct ones by
// kind and value, to a bounded depth.
bool SameValue(CObject* a, CObject* b, int nDepth) {
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || nDepth > 32 || a->GetType() != b->GetType())
        return false;
    switch (a->GetType()) {
    case eIndirect:
        return a->GetFile() == b->GetFile() && a->GetObjNumber() > 0 && a->GetObjNumber() == b->GetObjNumber();
    case eBoolean: return a->GetBooleanValue() == b->GetBooleanValue();
    case eInteger: return a->GetIntegerValue() == b->GetIntegerValue();
    case eReal: return a->GetRealValue() == b->GetRealValue();
    case eName: return std::strcmp(a->GetName(), b->GetName()) == 0;
    case eString: return a->GetStringValue() == b->GetStringValue();
    case eArray:
        if (a->GetSize() != b->GetSize())
            return false;
        for (int i = 0; i < a->GetSize(); ++i)
            if (!SameValue((*a)[i].Get(), (*b)[i].Get(), nDepth + 1))
                return false;
        return true;
    case eDictionary:
        if (a->GetSize() != b->GetSize())
            return false;
        for (int nPos = a->GetBegin(); nPos != a->GetEnd(); nPos = a->GetNext(nPos)) {
            const char* szKey = a->GetKey(nPos);
            if (szKey == nullptr || !SameValue(a->GetValue(nPos).Get(), (*b)[szKey].Get(), nDepth + 1))
                return false;
        }
        return true;
    default: return false;
    }
}

// Takes a page's converted content, digesting every byte when asked to. Without a page to
// compare with it passes the bytes on to the content stream at once; while the page may take an
// earlier page's stream it holds them, up to that stream's length, until the comparison decides,
// and opens the page's own stream when they grow beyond it.
class CConvertedContentWriter : public BSE::CObject, public IByteStream {
public:
    using Opener = std::function<IByteStream*()>;

    // A writer into the stream the opener gives at once (nHold < 0), or one that holds up to
    // nHold bytes first; with bDigest it digests the bytes.
    CConvertedContentWriter(Opener open, int64_t nHold, bool bDigest) : m_open(std::move(open)), m_nHold(nHold) {
        if (bDigest)
            m_pHash = std::make_unique<BSE::CHashSHA256>();
        if (nHold < 0)
            Open();
        else
            m_pHeld = new BSE::CMemoryStream();
    }

    bool IsValid() const override { return true; }
    bool Reset() override { return false; }
    std::size_t Read(unsigned char*, std::size_t) override { return 0; }
    std::size_t Write(const unsigned char* data, std::size_t n) override {
        if (m_pHash)
            m_pHash->Update(data, n);
        m_nLength += static_cast<int64_t>(n);
        if (m_pTarget == nullptr && m_nLength > m_nHold && !Open())
            return 0;
        if (m_pTarget != nullptr)
            return m_pTarget->WriteAll(data, n) ? n : 0;
        return m_pHeld->WriteAll(data, n) ? n : 0;
    }

    // The page's own stream (opened at once or once the bytes outgrew the earlier stream), or
    // null while the bytes are held.
    IByteStream* GetTarget() const { return m_pTarget; }
    // Opens the page's own stream and writes the held bytes into it; false when it cannot be
    // opened or written.
    bool Open() {
        if (m_pTarget != nullptr)
            return true;
        m_pTarget = m_open();
        if (m_pTarget == nullptr)
            return false;
        if (m_pHeld) {
            m_pHeld->Reset();
            const bool bCopied = m_pTarget->CopyFrom(m_pHeld.Get());
            m_pHeld = nullptr;
            return bCopied;
        }
        return true;
    }
    int64_t GetLength() override { return m_nLength; }
    // Finishes the digest of the bytes written (once, after the last write); false without one.
    bool Finish(unsigned char* digest) {
        if (!m_pHash)
            return false;
        m_pHash->Final(digest);
        return true;
    }

protected:
    ~CConvertedContentWriter() override = default;

private:
    Opener m_open;
    int64_t m_nHold;
    int64_t m_nLength = 0;
    IByteStream* m_pTarget = nullptr;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pHeld;
    std::unique_ptr<BSE::CHashSHA256> m_pHash;
};

// The converted content that later pages may share is held for comparison up to this length;
// longer content is written at once and not shared.
constexpr int64_t kSharedContentLimit = int64_t(16) << 20;
// The number of distinct converted results remembered for one shared Contents (its conversion
// can depend on the page: other resources, another box).
constexpr std::size_t kSharedContentResults = 4;

} // namespace

namespace {

// Reads a content for what becomes of its q operators, by their order: those that no Q closes
// (a damaged content's, which leaves saves open to its end), and those whose Q the Q of the save
// around them follows with no operator between (nested saves closed together, such as clips
// nested hundreds deep): the state they save is never used.
class CSaveScan : public CContentParser {
public:
    using ESave = CConverterContentCopier::ESave;
    // (What the reading finds is the copy's to report: nothing here reaches the run's handler.)
    CSaveScan(CDocument* pDocument, IByteStream* pContent) : CContentParser(pDocument, pContent, BSE::CRect(), 0) {
        SetParent(nullptr);
    }
    int OnOperator(int nCode) override {
        ++m_nOperators;
        return CContentParser::OnOperator(nCode);
    }
    void SaveGraphicsState() override {
        m_open.push_back(m_saves.size());
        m_saves.push_back(ESave::kUnclosed);
        CContentParser::SaveGraphicsState();
    }
    void RestoreGraphicsState() override {
        if (!m_open.empty()) {
            if (m_nClosedAt + 1 == m_nOperators && m_nClosed < m_saves.size())
                m_saves[m_nClosed] = ESave::kRedundant;
            m_nClosed = m_open.back();
            m_nClosedAt = m_nOperators;
            m_saves[m_nClosed] = ESave::kKept;
            m_open.pop_back();
        }
        CContentParser::RestoreGraphicsState();
    }
    std::vector<ESave> m_saves;

private:
    std::vector<size_t> m_open;
    size_t m_nOperators = 0;
    // The save the last Q closed, and the operator count at that Q.
    size_t m_nClosed = SIZE_MAX;
    size_t m_nClosedAt = 0;
};

} // namespace

bool RunContent(CConverterContentCopier& copier, CParserContext* pSource, CGeneratorContext* pTarget,
                IByteStream* pOutput, IByteStream* pContent) {
    if (pContent != nullptr && copier.ReducesNesting()) {
        CSaveScan scan(copier.GetDocument(), pContent);
        CParserContext context(copier.GetDocument(), nullptr);
        scan.Parse(&context, false);
        copier.SetSaves(std::move(scan.m_saves));
        pContent->Reset();
    }
    const bool bOk = copier.Run(pSource, pTarget, pOutput, false, false);
    if (bOk)
        return true;
    CContentGeneratorEx* pGenerator = copier.GetGenerator();
    if (pGenerator != nullptr && copier.IsTruncatedCopy()) {
        copier.CloseOpenContent(true);
        pGenerator->Close();
    }
    return !copier.IsTruncatedCopy();
}

void CConverter::CountSharedContents() {
    m_bSharedContentsCounted = true;
    m_sharedContents.clear();
    PDF::CBTree* pTree = GetInput()->GetPageTree();
    const int nPages = pTree->GetCount();
    std::set<std::vector<int>> seen;
    // The same walk finds the last page of each font that pages name.
    BeginFontPages();
    for (int n = 1; n <= nPages; ++n) {
        CObjectPtr pPage = pTree->GetPage(n);
        if (pPage.IsNull())
            continue;
        const bool bLoadedHere = IsUnloadedIndirect(pPage.Get());
        std::vector<int> key = ContentsObjects(CPage(pPage).GetContentsEntry());
        if (!key.empty() && !seen.insert(key).second)
            m_sharedContents.insert(std::move(key));
        NoteFontPages(pPage.Get(), n);
        if (bLoadedHere)
            pPage->Unload();
    }
    EndFontPages();
}

void CConverter::ReportUndrawnImages(CObject* pResourcesEntry) {
    if (pResourcesEntry == nullptr)
        return;
    SUndrawnImages& seen = m_undrawnImages;
    if (seen.pFile != GetInputFile()) {
        seen = SUndrawnImages();
        seen.pFile = GetInputFile();
    }
    // Whether a dictionary is examined for the first time: one held as an object by its number;
    // a direct XObject dictionary is the last one examined when pages inherit it.
    auto firstTime = [&seen](CObject* p) {
        return !p->IsIndirect() || p->GetObjNumber() <= 0 || seen.FirstLook(p->GetObjNumber());
    };
    if (!firstTime(pResourcesEntry))
        return;
    CObjectLoadGuard holdResources(pResourcesEntry, IsUnloadedIndirect(pResourcesEntry));
    CObjectPtr pXObjects = GetEntry(pResourcesEntry, "XObject");
    if (pXObjects.IsNull() || !firstTime(pXObjects.Get()))
        return;
    CObjectLoadGuard holdXObjects(pXObjects.Get(), IsUnloadedIndirect(pXObjects.Get()));
    CObjectPtr pDirect = Resolved(pXObjects);
    if (pDirect.IsNull() || !pDirect->IsDictionary())
        return;
    if (!pXObjects->IsIndirect()) {
        if (pDirect.Get() == seen.pLastDirect.Get())
            return;
        seen.pLastDirect = pDirect;
    }
    auto* pFile = dynamic_cast<CFileImpl*>(GetInputFile());
    for (int nPos = pDirect->GetBegin(); nPos != pDirect->GetEnd(); nPos = pDirect->GetNext(nPos)) {
        CObjectPtr pImage = pDirect->GetValue(nPos);
        if (pImage.IsNull() || !pImage->IsIndirect() || pImage->GetObjNumber() <= 0 ||
            pImage->GetFile() != GetInputFile() || !seen.FirstLook(pImage->GetObjNumber()))
            continue;
        // An image drawn before has its copy (dropped or not, with its events); one that a later
        // page draws gets its copy then.
        if (pFile != nullptr && GetOutputFile()->GetCopiedObject(pFile, pImage->GetObjNumber()).IsNull())
            seen.candidates.push_back({pImage->GetObjNumber(), pImage->GetGenNumber(), m_currentPage});
    }
}

void CConverter::ReportImagesNeverDrawn() {
    SUndrawnImages& seen = m_undrawnImages;
    auto* pFile = dynamic_cast<CFileImpl*>(GetInputFile());
    const std::vector<SUndrawnImages::SCandidate> candidates = std::move(seen.candidates);
    seen.candidates.clear();
    if (pFile == nullptr || seen.pFile != GetInputFile())
        return;
    for (const auto& [nImage, nGeneration, nPage] : candidates) {
        if (!GetOutputFile()->GetCopiedObject(pFile, nImage).IsNull())
            continue;
        CObjectPtr pImage = pFile->GetObject(nImage, nGeneration);
        if (pImage.IsNull())
            continue;
        CObjectLoadGuard holdImage(pImage.Get(), IsUnloadedIndirect(pImage.Get()));
        CObjectPtr pValue = pImage->GetValueObject();
        if (pValue.IsNull() || !pValue->IsDictionary())
            continue;
        // Images as the copy takes them (an XObject of another or no Subtype is no image here).
        CObjectPtr pSubtype = Resolved((*pValue)["Subtype"]);
        const bool bImage = NameIs(pSubtype, "Image") ||
                            (pSubtype.IsNull() && (*pValue)["BBox"].IsNull() && !(*pValue)["Width"].IsNull());
        if (!bImage)
            continue;
        ScopedObjectAssignment<int> pageNumber(m_currentPage, nPage);
        CPageContextDescription pageDescription(&m_contextDescription, nPage);
        ReportUndrawnImageDamage(pImage.Get());
    }
}

bool CConverter::CopyPage(int nPage) {
    // After the page (its fonts converted, their references keeping what they need): a release
    // point of the input's parsed font programs and of the fonts that neither this page nor
    // the one before requested: the output's font objects of copied fonts go, the input's
    // fonts unload their objects.
    // The programs of font references that neither page used are parked again, and the fonts
    // that no later page names go.
    struct SReleasePrograms {
        CConverter* m_pConverter;
        CDocument* m_pInput;
        CDocument* m_pOutput;
        int m_nPage;
        ~SReleasePrograms() {
            if (m_pInput != nullptr) {
                m_pInput->ReleaseFontPrograms();
                m_pInput->ReleaseUnusedFonts();
            }
            if (m_pOutput != nullptr)
                m_pOutput->ReleaseUnusedFonts();
            m_pConverter->ReparkFontPrograms();
            m_pConverter->ReleaseDoneFonts(m_nPage);
        }
    } releasePrograms{this, GetInput(), GetOutput(), nPage};
    RegisterFiles();
    if (!m_bSharedContentsCounted)
        CountSharedContents();
    CObjectPtr pSource = GetInput()->GetPageTree()->GetPage(nPage);
    if (pSource.IsNull())
        return false;
    // Dropped after its copy if the copy loaded it; a page held elsewhere keeps its value.
    CObjectLoadGuard holdSource(pSource.Get(), IsUnloadedIndirect(pSource.Get()));
    CObjectPtr pPage = GetOutput()->GetPageTree()->CreatePageObject(pSource);
    if (pPage.IsNull())
        return false;
    ++m_nPage;
    ScopedObjectAssignment<int> pageNumber(m_currentPage, nPage);
    CPageContextDescription pageDescription(&m_contextDescription, nPage);
    ScopedObjectAssignment<CObjectPtr> owner(m_associatedFilesOwner, pPage);
    ScopedObjectAssignment<const void*> role(m_keyTag, PageKeys);

    // Boxes and rotation, explicit.
    CObjectPtr pCropBox = m_inheritedEntries.Get(pSource, "CropBox");
    if (!pCropBox.IsNull()) {
        CObjectPtr pResult = TraverseEntry("CropBox", pCropBox);
        if (!pResult.IsNull())
            pPage->AddEntry("CropBox", pResult);
    }
    CObjectPtr pMediaBox = m_inheritedEntries.Get(pSource, "MediaBox");
    double aBox[4];
    if (!ReadNumbers(Resolved(pMediaBox), aBox, 4)) {
        ReportCode(m_pErrorContext, MSG::kPageHasAMissingOrInvalid);
        pMediaBox = new CArrayObject();
        for (double d : {0.0, 0.0, 612.0, 792.0})
            pMediaBox->Add(CObjectPtr(new CIntegerObject(static_cast<int64_t>(d))));
        aBox[0] = aBox[1] = 0;
        aBox[2] = 612;
        aBox[3] = 792;
    }
    CObjectPtr pMediaResult = TraverseEntry("MediaBox", pMediaBox);
    if (!pMediaResult.IsNull())
        pPage->AddEntry("MediaBox", pMediaResult);
    CObjectPtr pRotate = m_inheritedEntries.Get(pSource, "Rotate");
    // A rotation beyond the integer limit (a damaged number, read as a real where it passes what
    // 64 bits hold) turns the page apart in viewers: poppler not at all, MuPDF by what is left of
    // it in 32 bits; the analysis reads no turn. The page is copied unrotated, reported as the
    // analysis words the limit (clamped to the limit, MuPDF turned the page another way).
    if (CObjectPtr pTurn = DirectValue(LastOfReferenceChain(pRotate.Get()).Get());
        !pTurn.IsNull() && (pTurn->GetType() == eInteger || pTurn->GetType() == eReal) &&
        (pTurn->GetRealValue() > 2147483647.0 || pTurn->GetRealValue() < -2147483648.0)) {
        const BSE::CError text(MSG::kIntegerValueIsLargerThan2);
        AddConversionEvent(2, 1, ErrorMessage(&text));
        pRotate = CObjectPtr();
    }
    // A rotation of another kind than a number (a damaged file's array) turns no viewer's page:
    // left out, reported.
    if (!pRotate.IsNull() && !IsMistypedEntry("Rotate", pRotate.Get(), {{"Rotate", EEntryKind::kNumber}})) {
        CObjectPtr pResult = TraverseEntry("Rotate", pRotate);
        if (!pResult.IsNull())
            pPage->AddEntry("Rotate", pResult);
    }

    // The content, with resources that hold only what it uses.
    CPage page(pSource);
    const CObjectPtr pResourcesEntry = m_inheritedEntries.Get(pSource, "Resources");
    CObjectPtr pInputResources = Resolved(pResourcesEntry);
    BSE::CObjectPtr<IByteStream> pContents = RemoveLegacyStampContent(page.GetContentsEntry().Get());
    const BSE::CRect box(std::fmin(aBox[0], aBox[2]), std::fmin(aBox[1], aBox[3]), std::fmax(aBox[0], aBox[2]),
                         std::fmax(aBox[1], aBox[3]));
    m_nPageRotation = RotateOf(pRotate);
    m_currentRotation = m_nPageRotation;
    // A page whose Contents other pages of the input use too takes the stream of an earlier
    // such page when its converted bytes are the same: its content is converted all the same
    // (with its own resources and events), digested and held for the comparison. Such pages
    // keep their resources indirect, so that the pages sharing a stream share them as well
    // when they are the same.
    const std::vector<int> inputObjects = pContents ? ContentsObjects(page.GetContentsEntry()) : std::vector<int>();
    const bool bShared = !inputObjects.empty() && m_sharedContents.count(inputObjects) != 0;
    std::vector<SConvertedContent>* pEarlier = nullptr;
    int64_t nHold = -1;
    if (bShared) {
        pEarlier = &m_convertedContents[inputObjects];
        for (const SConvertedContent& c : *pEarlier)
            nHold = std::max(nHold, c.m_nLength);
    }
    CObjectPtr pOutputResources(new CDictionaryObject());
    pPage->AddEntry("Resources", pOutputResources);
    CObjectPtr pStream;
    BSE::CObjectPtr<IByteStream> pEncoder;
    BSE::CObjectPtr<CConvertedContentWriter> pWriter(new CConvertedContentWriter(
        [&]() -> IByteStream* {
            pStream = GetOutputFile()->CreateIndirectObject(0, 0, 3);
            if (!pStream.IsNull())
                pEncoder = PDF::GetEncodeFilter(pStream, "FlateDecode", nullptr);
            return pEncoder.Get();
        },
        nHold, bShared));
    bool bComplete = false;
    if (pContents && (pEncoder || pWriter->GetTarget() == nullptr)) {
        CContentContextDescription contentDescription(&m_contextDescription);
        CConverterContentCopier copier(GetInput(), pContents.Get(), box, m_nPageRotation, GetOutput(), this);
        CParserContext source(GetInput(), pInputResources);
        CGeneratorContext target(pOutputResources);
        ScopedObjectAssignment<CObject*> inRes(m_currentInputResources, pInputResources.Get());
        ScopedObjectAssignment<CObject*> outRes(m_currentOutputResources, pOutputResources.Get());
        ScopedObjectAssignment<CParserContext*> parser(m_currentParserContext, &source);
        ScopedObjectAssignment<CGeneratorContext*> generator(m_currentGeneratorContext, &target);
        ScopedObjectAssignment<CConverterContentCopier*> content(m_currentContent, &copier);
        ScopedObjectAssignment<COCRContentProcessor*> processor(m_pContentProcessor, &copier);
        copier.SetMarkedContentReference(MarkedContentReference(GetInput(), (*pSource)["StructParents"]));
        bComplete = RunContent(copier, &source, &target, pWriter.Get(), pContents.Get());
        if (!bComplete) {
            // The content ended early: what was read is kept, and the page is not passed off
            // as converted.
            const BSE::CError text(MSG::kContentOfPageCouldNotBe, "page", std::to_string(nPage).c_str());
            AddConversionEvent(2, 1, ErrorMessage(&text));
        }
    }
    // The images of the page's resources that its content did not draw, damaged so that a
    // drawn one would be dropped: dropped all the same, with the same event.
    ReportUndrawnImages(pResourcesEntry.Get());
    unsigned char digest[32] = {};
    pWriter->Finish(digest);
    const int64_t nLength = pWriter->GetLength();
    SConvertedContent* pSame = nullptr;
    if (pEarlier != nullptr && pWriter->GetTarget() == nullptr && bComplete)
        for (SConvertedContent& c : *pEarlier)
            if (nLength == c.m_nLength && std::memcmp(digest, c.m_digest, sizeof digest) == 0)
                pSame = &c;
    if (pSame != nullptr) {
        pPage->AddEntry("Contents", pSame->m_pStream);
        // The same resources as well: the pages share one resource dictionary.
        if (SameValue(Resolved(pSame->m_pResources).Get(), pOutputResources.Get(), 0))
            pPage->AddEntry("Resources", pSame->m_pResources);
        else
            pPage->AddEntry("Resources", pOutputResources);
    } else {
        pWriter->Open();
        pWriter = nullptr;
        pEncoder = nullptr;
        if (!pStream.IsNull()) {
            pStream->Flush(true);
            pPage->AddEntry("Contents", pStream);
            if (pEarlier != nullptr && bComplete && nLength <= kSharedContentLimit &&
                pEarlier->size() < kSharedContentResults) {
                CObjectPtr pResources = GetOutputFile()->CreateIndirectObject(0, 0, 3);
                if (!pResources.IsNull()) {
                    pResources->SetValueObject(pOutputResources);
                    pPage->AddEntry("Resources", pResources);
                    SConvertedContent converted;
                    converted.m_nLength = nLength;
                    std::memcpy(converted.m_digest, digest, sizeof digest);
                    converted.m_pStream = pStream;
                    converted.m_pResources = pResources;
                    pEarlier->push_back(std::move(converted));
                }
            }
        }
    }

    // The other entries (none of an object of another kind, which viewers read as an empty
    // page: its entries are its own kind's, as an outline root's items).
    const bool bPart3 = m_compliance.GetPart() == 3;
    const int nEnd = CBTree::IsOfAnotherKindThanPage(pSource.Get()) ? pSource->GetBegin() : pSource->GetEnd();
    for (int nPos = pSource->GetBegin(); nPos != nEnd; nPos = pSource->GetNext(nPos)) {
        const char* szKey = pSource->GetKey(nPos);
        if (szKey == nullptr)
            continue;
        const std::string key(szKey);
        if (BSE::IsOneOf(szKey, {"Contents", "CropBox", "MediaBox", "Parent", "Resources", "Rotate", "Type", "PresSteps",
                            "B"}))
            continue;
        if (IsStrayResourceCategory(szKey))
            continue;
        CObjectPtr pValue = pSource->GetValue(nPos);
        // Entries that viewers read only as one kind of value, holding another (a damaged file's
        // truncated array or dictionary, say): left out, reported.
        if (IsMistypedEntry(key, pValue.Get(),
                            {{"Group", EEntryKind::kDictionary},
                             {"Trans", EEntryKind::kDictionary},
                             {"BoxColorInfo", EEntryKind::kDictionary},
                             {"SeparationInfo", EEntryKind::kDictionary},
                             {"PieceInfo", EEntryKind::kDictionary},
                             {"VP", EEntryKind::kArray},
                             {"Dur", EEntryKind::kNumber},
                             {"UserUnit", EEntryKind::kNumber},
                             {"PZ", EEntryKind::kNumber},
                             {"StructParents", EEntryKind::kInteger},
                             {"Tabs", EEntryKind::kName},
                             {"ID", EEntryKind::kString},
                             {"LastModified", EEntryKind::kString}}))
            continue;
        if (key == "AA") {
            const BSE::CError text(MSG::kRemoveAdditionalActions);
            AddConversionEvent(0x400, 1, ErrorMessage(&text));
            continue;
        }
        if (key == "StructParent") {
            CObjectPtr p = Resolved(pValue);
            CObjectPtr pEntry = !p.IsNull() && p->IsInteger()
                                    ? Resolved(GetInput()->GetParentTree(static_cast<int>(p->GetIntegerValue())))
                                    : CObjectPtr();
            if (m_dropStructure || pEntry.IsNull() || !(pEntry->IsArray() || pEntry->IsDictionary()) ||
                (GetObjectFlags(pSource.Get()) & 0x10000) != 0)
                continue;
        }
        if (key == "Thumb" && (GetObjectFlags(pValue.Get()) & 0x100) != 0)
            continue;
        // So is one without its size, depth or colour space (a damaged file's, one that gives
        // them only by abbreviations, which a thumbnail's copy does not take): no image the copy
        // can write.
        if (key == "Thumb" && pValue->IsStream() && MissingImageKey(pValue->GetValueObject().Get(), false) != nullptr)
            continue;
        // A thumbnail that is no stream (a damaged file's name or number) is shown by no viewer:
        // left out, reported.
        if (CObjectPtr pThumb = DirectValue(pValue.Get());
            key == "Thumb" && !pThumb.IsNull() && pThumb->GetType() != 0 && !pValue->IsStream()) {
            ReportValueOfAnotherKind("Thumb", ValueKindName(pThumb.Get()));
            continue;
        }
        CObjectPtr pResult;
        if (key == "Metadata") {
            pResult = ConvertObjectMetadata(pValue.Get());
            if (!pResult.IsNull())
                pPage->AddEntry(szKey, pResult);
            continue;
        }
        if (key == "AF") {
            if (!bPart3) {
                MoveAssociatedFiles(pValue);
                continue;
            }
            ScopedObjectAssignment<const void*> files(m_keyTag, AssociatedFilesTag);
            pResult = Traverse(pValue);
            if (!pResult.IsNull())
                AppendAssociatedFiles(pPage.Get(), pResult);
            continue;
        }
        if (key == "Group") {
            CObjectPtr pGroup = Resolved(pValue);
            CObjectPtr pS = pGroup.IsNull() ? CObjectPtr() : Resolved(pGroup["S"]);
            if (!pS.IsNull() && pS->IsName() && m_compliance.GetPart() == 1)
                continue;
        }
        if (key == "Annots") {
            CObjectPtr pArray = Resolved(pValue);
            if (pArray.IsNull() || !pArray->IsArray())
                continue;
            // Annotations that no viewer shows for want of a required key are left out.
            CObjectPtr pShown;
            for (int i = 0; i < pArray->GetSize(); ++i) {
                CObjectPtr pAnnotation = (*pArray)[i];
                if (const char* szMissing = MissingAnnotationKey(pAnnotation.Get())) {
                    ReportMissingAnnotationKey(pAnnotation.Get(), szMissing);
                    if (pShown.IsNull()) {
                        pShown = new CArrayObject();
                        for (int j = 0; j < i; ++j)
                            pShown->Add((*pArray)[j]);
                    }
                } else if (!pShown.IsNull()) {
                    pShown->Add(pAnnotation);
                }
            }
            if (!pShown.IsNull())
                pArray = pShown;
            ScopedObjectAssignment<bool> annots(m_bCopyingAnnotationArray, true);
            pResult = TraverseEntry(szKey, pArray);
            if (pResult.IsNull() || (pResult->IsArray() && pResult->GetSize() == 0))
                continue;
            pPage->AddEntry(szKey, pResult);
            continue;
        }
        pResult = TraverseEntry(szKey, pValue);
        if (pResult.IsNull())
            continue;
        std::string stored = key;
        if (m_compliance.GetPart() >= 2) {
            std::string repaired;
            if (RepairNameText(key, repaired))
                stored = repaired;
        }
        pPage->AddEntry(stored.c_str(), pResult);
    }
    CObjectPtr pBeads = (*pSource)["B"];
    if (!pBeads.IsNull())
        pPage->AddEntry("B", CopyPageBeads(pBeads));
    AttachPageFiles(pPage.Get(), nPage);

    const bool bStamped = StampPage(nPage, pPage.Get());

    // The page group of PDF/A-2 and PDF/A-3 outputs without an output intent.
    if (m_compliance.GetPart() >= 2 && m_outputIntentKind == -1) {
        CObjectPtr pGroup = Resolved(pPage["Group"]);
        const bool bTransparencyGroup = !pGroup.IsNull() && NameIs(Resolved(pGroup["S"]), "Transparency");
        // The copy of an indirect group may be written already: the page gets a direct group of
        // its own, which then takes the blending colour space.
        auto addBlendingSpace = [&]() {
            if (!GetSubstituteColorSpace(1))
                return;
            CObjectPtr pStored = pPage["Group"];
            if (!pStored.IsNull() && pStored->IsIndirect()) {
                CObjectPtr pOwn(new CDictionaryObject());
                for (int nPos = pGroup->GetBegin(); nPos != pGroup->GetEnd(); nPos = pGroup->GetNext(nPos))
                    if (const char* szKey = pGroup->GetKey(nPos))
                        pOwn->AddEntry(szKey, pGroup->GetValue(nPos));
                pPage->AddEntry("Group", pOwn);
                pGroup = pOwn;
            }
            pGroup->AddEntry("CS", m_substitutes[1]);
        };
        if (PageUsesTransparency(pSource, pResourcesEntry)) {
            if (!bTransparencyGroup) {
                pGroup = new CDictionaryObject();
                pGroup->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
                pPage->AddEntry("Group", pGroup);
            }
            if (pGroup["CS"].IsNull())
                addBlendingSpace();
        } else if (!pGroup.IsNull()) {
            if (!bTransparencyGroup) {
                pPage->DeleteEntry("Group");
            } else if (pGroup["CS"].IsNull()) {
                CObjectPtr pK = Resolved(pGroup["K"]);
                if (!pK.IsNull() && pK->IsBoolean() && pK->GetBooleanValue()) {
                    addBlendingSpace();
                } else {
                    pPage->DeleteEntry("Group");
                }
            }
        }
    }
    const int nAppended = GetOutput()->GetPageTree()->AppendPage(pPage);
    pPage->Unload();
    return nAppended > 0 && bStamped;
}

// Forms and tiling patterns ----------------------------------------------------------------------

CObjectPtr CConverter::ConvertFormXObject(CObject* pForm, CConverterContentCopier* pPainter) {
    if (pForm == nullptr)
        return CObjectPtr();
    // The indirect-object hook copies the form once and converts its content
    // (ConvertFormContent) in the state of the content painting it first.
    ScopedObjectAssignment<const void*> role(m_keyTag, XObjectTag);
    ScopedObjectAssignment<bool> painted(m_formPaintedByContent, true);
    // Whether the painting content asks for the initial colour on each side decides what the
    // form's copy writes there (it states the initial colour, or paints in the one it
    // inherits): a form painted again where that differs from its first painting is converted
    // in a copy of its own for it (CopyForInitialColors). (The one copy painted in the initial
    // gray where it was made to inherit a colour wrote unconverted DeviceGray; made for the
    // initial gray, it painted black where it inherits another colour.)
    if (pPainter != nullptr)
        if (CObjectPtr pClone = CopyForInitialColors(pForm, InitialColorsOf(pPainter)))
            return Traverse(pClone.Get());
    return Traverse(pForm);
}

CObjectPtr CConverter::CopyForInitialColors(CObject* pForm, int nInitial) {
    if (pForm->GetObjNumber() <= 0 || !pForm->IsStream() || pForm->GetFile() != static_cast<CFile*>(GetInputFile()) ||
        IsRoleClone(pForm))
        return CObjectPtr();
    const auto [it, bFirst] = m_formInitialColors.emplace(pForm->GetObjNumber(), nInitial);
    static const char* const kSuffixes[4] = {"-Inherited", "-InitialStroke", "-InitialFill", "-Initial"};
    if (bFirst || it->second == nInitial)
        return CObjectPtr();
    return RoleClone(pForm, pForm->GetValueObject().Get(), kSuffixes[nInitial]);
}

int CConverter::InitialColorsOf(const CConverterContentCopier* pPainter) {
    if (pPainter == nullptr)
        return 3;
    return (pPainter->RequestsInitialColor(true) ? 1 : 0) | (pPainter->RequestsInitialColor(false) ? 2 : 0);
}

void CConverter::NoteInputDefaultFonts() {
    m_inputDefaultFontNames.clear();
    CObjectPtr pForm =
        GetInput() != nullptr ? Resolved(GetInput()->GetFile()->GetRoot()["AcroForm"]) : CObjectPtr();
    CObjectPtr pResources = pForm.IsNull() || !pForm->IsDictionary() ? CObjectPtr() : Resolved(pForm["DR"]);
    CObjectPtr pFonts =
        pResources.IsNull() || !pResources->IsDictionary() ? CObjectPtr() : Resolved(pResources["Font"]);
    if (pFonts.IsNull() || !pFonts->IsDictionary())
        return;
    for (int nPos = pFonts->GetBegin(); nPos != pFonts->GetEnd(); nPos = pFonts->GetNext(nPos))
        if (const char* szKey = pFonts->GetKey(nPos))
            m_inputDefaultFontNames.emplace_back(szKey);
    std::sort(m_inputDefaultFontNames.begin(), m_inputDefaultFontNames.end());
}

CObjectPtr CConverter::DefaultResourcesOfInput(const CObjectPtr& pResources) {
    CObjectPtr pFonts =
        pResources.IsNull() || !pResources->IsDictionary() ? CObjectPtr() : Resolved(pResources["Font"]);
    if (pFonts.IsNull() || !pFonts->IsDictionary())
        return pResources;
    auto isInput = [this](const char* szKey) {
        return std::binary_search(m_inputDefaultFontNames.begin(), m_inputDefaultFontNames.end(),
                                  std::string(szKey));
    };
    bool bAdded = false;
    for (int nPos = pFonts->GetBegin(); nPos != pFonts->GetEnd() && !bAdded; nPos = pFonts->GetNext(nPos))
        bAdded = pFonts->GetKey(nPos) != nullptr && !isInput(pFonts->GetKey(nPos));
    if (!bAdded)
        return pResources;
    // The resources with the input's fonts alone (the other entries as they are).
    CObjectPtr pReduced(new CDictionaryObject());
    for (int nPos = pResources->GetBegin(); nPos != pResources->GetEnd(); nPos = pResources->GetNext(nPos))
        if (const char* szKey = pResources->GetKey(nPos))
            pReduced->AddEntry(szKey, pResources->GetValue(nPos));
    CObjectPtr pInputFonts(new CDictionaryObject());
    for (int nPos = pFonts->GetBegin(); nPos != pFonts->GetEnd(); nPos = pFonts->GetNext(nPos))
        if (const char* szKey = pFonts->GetKey(nPos); szKey != nullptr && isInput(szKey))
            pInputFonts->AddEntry(szKey, pFonts->GetValue(nPos));
    pReduced->AddEntry("Font", pInputFonts);
    return pReduced;
}

void CConverter::ConvertFormContent(CObject* pInput, CObject* pCopy, const void* pRole) {
    if (pInput == nullptr || pCopy == nullptr)
        return;
    // The indirect-object hook may have described the form already.
    std::unique_ptr<CContextDescription> pDescription;
    if (m_contextDescription == nullptr || !m_contextDescription->IsForm()) {
        if (pRole == TilingPatternKeys)
            pDescription.reset(new CTilingPatternContextDescription(&m_contextDescription));
        else
            pDescription.reset(new CFormContextDescription(&m_contextDescription));
    }
    const CObjectPtr pResourcesEntry = (*pInput)["Resources"];
    CObjectPtr pInputResources = Resolved(pResourcesEntry);
    // A form without resources reads those of the content painting it, as the analysis reads
    // it; a tiling pattern has its own alone (the analysis reads one without any with none, and
    // poppler draws no text of it). Read with the painting content's, the pattern's text was
    // written with a font prepared for the page's codes alone ("The glyph ... is missing.").
    if (pInputResources.IsNull() && m_currentParserContext != nullptr && pRole != TilingPatternKeys)
        pInputResources = m_currentParserContext->m_resources;
    // Only a widget's appearance reads the form's default resources: in any other form a name
    // of no resources is unknown, and the text shown with it is not drawn. It reads the fonts the
    // input has there (DefaultResourcesOfInput), not one the appearance generation added.
    if (pInputResources.IsNull() && m_widgetAppearance) {
        CObjectPtr pForm = Resolved(GetInput()->GetFile()->GetRoot()["AcroForm"]);
        if (!pForm.IsNull())
            pInputResources = DefaultResourcesOfInput(Resolved(pForm["DR"]));
    }
    CObjectPtr pOutputResources(new CDictionaryObject());
    pCopy->AddEntry("Resources", pOutputResources);
    // The form is one being painted while its content is converted (a form painted by content
    // is so already; one converted for itself, as an annotation's appearance, is not): painted
    // again from within, it is left out there (the content copier's form check).
    const bool bPushed = m_formStack.empty() || !IsSameObject(m_formStack.back(), pInput);
    if (bPushed)
        m_formStack.push_back(pInput);
    struct SPop {
        std::vector<CObject*>& stack;
        bool bPushed;
        ~SPop() {
            if (bPushed)
                stack.pop_back();
        }
    } pop{m_formStack, bPushed};
    BSE::CObjectPtr<IByteStream> pData(PDF::GetDecodedStream(pInput));
    double aBox[4] = {0, 0, 0, 0};
    ReadNumbers(Resolved((*pInput)["BBox"]), aBox, 4);
    const BSE::CRect box(std::fmin(aBox[0], aBox[2]), std::fmin(aBox[1], aBox[3]), std::fmax(aBox[0], aBox[2]),
                         std::fmax(aBox[1], aBox[3]));
    CParserContext source(GetInput(), pInputResources);
    // A name the form's resources lack is looked up in those of the content painting it, as
    // viewers do: what is found there is copied into the form's own resources. So it is for a
    // form that content paints (Do), as the analysis reads it; a soft mask's group and a tiling
    // pattern are read with their own resources alone, as the analysis reads them (and poppler
    // a pattern): a name they lack is unknown there, its text not written. (Written with the
    // painting content's font, the text showed codes the font was not prepared for.)
    const bool bPaintedByContent = std::exchange(m_formPaintedByContent, false);
    ScopedObjectAssignment<bool> nested(m_formPaintedByContent, false);
    if (m_currentParserContext != nullptr && pRole == FormKeys && bPaintedByContent)
        source.m_resources.InheritFrom(m_currentParserContext->m_resources);
    CGeneratorContext target(pOutputResources);
    CConverterContentCopier* pOuter = m_currentContent;
    // The colours the copy starts from, for a later painting of the form by content (one that
    // paints it first has noted its own: ConvertFormXObject).
    if (pRole == FormKeys && pInput->GetObjNumber() > 0 && pInput->GetFile() == static_cast<CFile*>(GetInputFile()) &&
        !IsRoleClone(pInput))
        m_formInitialColors.emplace(pInput->GetObjNumber(), InitialColorsOf(pOuter));
    if (pOuter != nullptr && pRole == FormKeys) {
        source.m_state = pOuter->GetGraphicsState();
        // Painted in the initial colour, the form starts from it and states it itself.
        CColorSpace* pGray = GetInput()->GetCachedDeviceGray();
        DOC::CColorValue black;
        black.m_nCount = 1;
        if (pOuter->RequestsInitialColor(true)) {
            source.m_state.m_pStrokeColorSpace = pGray;
            source.m_state.m_strokeColor = black;
            source.m_state.m_pStrokePattern = nullptr;
        }
        if (pOuter->RequestsInitialColor(false)) {
            source.m_state.m_pFillColorSpace = pGray;
            source.m_state.m_fillColor = black;
            source.m_state.m_pFillPattern = nullptr;
        }
        double m[6];
        if (ReadNumbers(Resolved((*pInput)["Matrix"]), m, 6))
            MultiplyMatrix(m, source.m_state.m_aCTM, source.m_state.m_aCTM);
    } else if (pRole == FormKeys && m_pAppearancePlacement != nullptr) {
        // An annotation's appearance: a new state placed in the annotation's Rect (the
        // placement includes the form's Matrix).
        for (int i = 0; i < 6; ++i)
            source.m_state.m_aCTM[i] = m_pAppearancePlacement[i];
    }
    // Forms inside the appearance take the state of the content painting them.
    ScopedObjectAssignment<const double*> placement(m_pAppearancePlacement, nullptr);
    ScopedObjectAssignment<bool> widget(m_widgetAppearance, false);
    bool bGroup = m_inTransparencyGroup;
    if (pOuter != nullptr) {
        CObjectPtr pGroup = Resolved((*pInput)["Group"]);
        if (!pGroup.IsNull() && NameIs(Resolved(pGroup["S"]), "Transparency")) {
            const CGraphicsState& s = pOuter->GetGraphicsState();
            bGroup = m_compliance.GetPart() == 1 && (s.m_nBlendMode != 0 || bGroup || s.m_dFillAlpha < 0.75);
        }
    }
    ScopedObjectAssignment<bool> group(m_inTransparencyGroup, bGroup);
    ScopedObjectAssignment<CObject*> inRes(m_currentInputResources, pInputResources.Get());
    ScopedObjectAssignment<CObject*> outRes(m_currentOutputResources, pOutputResources.Get());
    ScopedObjectAssignment<CParserContext*> parser(m_currentParserContext, &source);
    ScopedObjectAssignment<CGeneratorContext*> generator(m_currentGeneratorContext, &target);
    BSE::CObjectPtr<IByteStream> pEncoder(PDF::GetEncodeFilter(pCopy, "FlateDecode", nullptr));
    if (!pEncoder)
        return;
    if (!pData)
        pData = new BSE::CMemoryStream();
    CConverterContentCopier copier(GetInput(), pData.Get(), box, m_currentRotation, GetOutput(), this);
    ScopedObjectAssignment<CConverterContentCopier*> content(m_currentContent, &copier);
    ScopedObjectAssignment<COCRContentProcessor*> processor(m_pContentProcessor, &copier);
    copier.SetInTransparencyGroup(bGroup);
    if (pOuter != nullptr && pRole == FormKeys)
        copier.SetColorsFromPainter(!pOuter->RequestsInitialColor(true),
                                    !pOuter->RequestsInitialColor(false));
    copier.SetWriteFullState();
    if (pRole == TilingPatternKeys) {
        source.m_state.m_bUncolouredGlyph = IsUncolouredTilingPattern(pInput);
        copier.SetInitialScale(1 / TilingPatternScale(pInput));
    }
    CObjectPtr pStructParents = (*pInput)["StructParents"];
    if (!pStructParents.IsNull())
        copier.SetMarkedContentReference(MarkedContentReference(GetInput(), pStructParents));
    // The images a tiling pattern draws are drawn through its matrix (for their resolution).
    struct SPatternSpace {
        double* p;
        double saved[6];
        ~SPatternSpace() { std::copy(saved, saved + 6, p); }
    } patternSpace{m_aPatternSpace, {}};
    std::copy(m_aPatternSpace, m_aPatternSpace + 6, patternSpace.saved);
    if (double m[6]; pRole == TilingPatternKeys && ReadNumbers(Resolved((*pInput)["Matrix"]), m, 6))
        MultiplyMatrix(m, m_aPatternSpace, m_aPatternSpace);
    RunContent(copier, &source, &target, pEncoder.Get(), pData.Get());
    pEncoder = nullptr;
    ReportUndrawnImages(pResourcesEntry.Get());
    // A clip the form leaves pending clips what the painting content paints next, as viewers
    // show it: the content painting the form takes it over (reported where content paints it).
    if (const int nClip = copier.GetPendingClip(); nClip != 0 && pRole == FormKeys) {
        if (pOuter != nullptr)
            copier.ReportUnpaintedClip(nClip == 2);
        if (pCopy->GetObjNumber() > 0)
            m_formPendingClips[pCopy->GetObjNumber()] = nClip;
    }
    if (!copier.HasPainted()) {
        CObjectPtr pBox = (*pCopy)["BBox"];
        if (pBox.IsNull() || !pBox->IsArray()) {
            CObjectPtr pDefault(new CArrayObject());
            for (int v : {0, 0, 100, 100})
                pDefault->Add(CObjectPtr(new CIntegerObject(static_cast<int64_t>(v))));
            pCopy->AddEntry("BBox", pDefault);
        }
    }
}

// Colour resources and the hatch pattern ---------------------------------------------------------

void CConverter::CopyColorSpaceResources(CObject* pInputResources, CObject* pOutputResources, CObject* pColorSpace,
                                         int nDepth) {
    if (pColorSpace == nullptr || pOutputResources == nullptr || nDepth > 8)
        return;
    CObjectPtr pSpace = Resolved(CObjectPtr(pColorSpace));
    if (pSpace.IsNull())
        return;
    if (pSpace->IsName()) {
        const char* szName = pSpace->GetName();
        const char* szKey = std::strcmp(szName, "DeviceGray") == 0   ? "DefaultGray"
                            : std::strcmp(szName, "DeviceRGB") == 0  ? "DefaultRGB"
                            : std::strcmp(szName, "DeviceCMYK") == 0 ? "DefaultCMYK"
                                                                     : nullptr;
        if (szKey == nullptr)
            return;
        CObjectPtr pOutSpaces = Resolved((*pOutputResources)["ColorSpace"]);
        if (!pOutSpaces.IsNull() && pOutSpaces->IsDictionary() && !pOutSpaces[szKey].IsNull())
            return;
        CObjectPtr pInSpaces =
            pInputResources != nullptr ? Resolved((*pInputResources)["ColorSpace"]) : CObjectPtr();
        CObjectPtr pDefault = !pInSpaces.IsNull() && pInSpaces->IsDictionary() ? pInSpaces[szKey] : CObjectPtr();
        CObjectPtr pResult;
        // (A default space viewers do not use is left out, reported.)
        if (!pDefault.IsNull() && IsUnusableDefaultSpace(pDefault.Get(), DeviceFamilyOfName(pSpace.Get()))) {
            const BSE::CError text(MSG::kColorSpaceIsInvalid);
            AddConversionEvent(2, 1, ErrorMessage(&text));
            return;
        }
        if (!pDefault.IsNull() && IsDefaultSpaceNotKept(pDefault.Get()))
            return;
        if (!pDefault.IsNull()) {
            ScopedObjectAssignment<int> standsFor(m_nDefaultSpaceFamily, DeviceFamilyOfName(pSpace.Get()));
            pResult = CopyColorSpace(pDefault.Get());
        } else {
            pResult = CopyColorSpace(pSpace.Get());
            if (!pResult.IsNull() && pResult->IsName())
                pResult = CObjectPtr();
        }
        if (pResult.IsNull())
            return;
        if (pOutSpaces.IsNull() || !pOutSpaces->IsDictionary()) {
            pOutSpaces = new CDictionaryObject();
            pOutputResources->AddEntry("ColorSpace", pOutSpaces);
        }
        pOutSpaces->AddEntry(szKey, pResult);
        return;
    }
    if (!pSpace->IsArray() || pSpace->GetSize() < 2)
        return;
    CObjectPtr pFamily = Resolved(pSpace[0]);
    if (pFamily.IsNull() || !pFamily->IsName())
        return;
    const std::string family = pFamily->GetName();
    if (family == "Indexed" || family == "I" || family == "Pattern") {
        CopyColorSpaceResources(pInputResources, pOutputResources, pSpace[1].Get(), nDepth + 1);
    } else if (family == "Separation" && pSpace->GetSize() > 2) {
        CopyColorSpaceResources(pInputResources, pOutputResources, pSpace[2].Get(), nDepth + 1);
    } else if (family == "DeviceN" && pSpace->GetSize() > 2) {
        CopyColorSpaceResources(pInputResources, pOutputResources, pSpace[2].Get(), nDepth + 1);
        CObjectPtr pAttributes = pSpace->GetSize() > 4 ? Resolved(pSpace[4]) : CObjectPtr();
        CObjectPtr pColorants = pAttributes.IsNull() ? CObjectPtr() : Resolved(pAttributes["Colorants"]);
        if (!pColorants.IsNull() && pColorants->IsDictionary())
            for (int i = pColorants->GetBegin(); i != pColorants->GetEnd(); i = pColorants->GetNext(i))
                CopyColorSpaceResources(pInputResources, pOutputResources, pColorants->GetValue(i).Get(),
                                        nDepth + 1);
    }
}

CObjectPtr CConverter::GetHatchPattern(const double* m) {
    char szKey[128];
    std::snprintf(szKey, sizeof szKey, "%4.4f %4.4f %4.4f %4.4f", m[0], m[1], m[2], m[3]);
    auto it = m_hatchPatterns.find(szKey);
    if (it != m_hatchPatterns.end())
        return it->second;
    CObjectPtr pPattern = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pPattern.IsNull())
        return pPattern;
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("PatternType", CObjectPtr(new CIntegerObject(static_cast<int64_t>(1))));
    pDict->AddEntry("PaintType", CObjectPtr(new CIntegerObject(static_cast<int64_t>(2))));
    pDict->AddEntry("TilingType", CObjectPtr(new CIntegerObject(static_cast<int64_t>(1))));
    CObjectPtr pBBox(new CArrayObject());
    for (int v : {0, 0, 10, 10})
        pBBox->Add(CObjectPtr(new CIntegerObject(static_cast<int64_t>(v))));
    pDict->AddEntry("BBox", pBBox);
    pDict->AddEntry("XStep", CObjectPtr(new CRealObject(10.0)));
    pDict->AddEntry("YStep", CObjectPtr(new CRealObject(10.0)));
    pDict->AddEntry("Resources", CObjectPtr(new CDictionaryObject()));
    double inv[4] = {m[0], m[1], m[2], m[3]};
    const double det = m[0] * m[3] - m[1] * m[2];
    if (std::fabs(det) > 1e-15) {
        inv[0] = m[3] / det;
        inv[1] = -m[1] / det;
        inv[2] = -m[2] / det;
        inv[3] = m[0] / det;
    }
    if (!(inv[0] == 1 && inv[1] == 0 && inv[2] == 0 && inv[3] == 1)) {
        CObjectPtr pMatrix(new CArrayObject());
        for (double v : {inv[0], inv[1], inv[2], inv[3], 0.0, 0.0})
            pMatrix->Add(CObjectPtr(new CRealObject(v)));
        pDict->AddEntry("Matrix", pMatrix);
    }
    pPattern->SetValueObject(pDict);
    std::string content = "0 w ";
    char szLine[128];
    for (double x : {-10.0, -7.5, -5.0, -2.5, 0.0, 2.5, 5.0}) {
        std::snprintf(szLine, sizeof szLine, "%f %f m %f %f l ", x, -2.5, x + 15, 12.5);
        content += szLine;
    }
    content += "s";
    BSE::CObjectPtr<IByteStream> pEncoder(PDF::GetEncodeFilter(pPattern, "FlateDecode", nullptr));
    if (pEncoder) {
        pEncoder->Write(reinterpret_cast<const unsigned char*>(content.data()), content.size());
        pEncoder = nullptr;
    }
    m_hatchPatterns[szKey] = pPattern;
    return pPattern;
}

} // namespace PDF
