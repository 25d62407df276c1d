// FDF files, the merger of their annotations into a PDF copy, and the annotation export.
#include "annotations/fdf.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/text.h"
#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/document/filespec.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/error.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "streams/tempfile.h"

namespace FDF {

using PDF::CObject;
using PDF::CObjectPtr;

namespace {

const char* const kFdfComponent = "FDF File";

bool FdfIsName(const CObjectPtr& p, const char* sz) {
    return !p.IsNull() && p->IsName() && std::strcmp(p->GetName(), sz) == 0;
}

// Turns a value of the wrong type into null, so callers need a single null test for both absent
// and malformed entries.
CObjectPtr FdfDict(const CObjectPtr& p) { return !p.IsNull() && p->IsDictionary() ? p : CObjectPtr(); }

// The FDF dictionary of the file's Root, or null.
CObjectPtr FdfDictionary(PDF::CFileImpl* pFile) {
    CObjectPtr pRoot = FdfDict(pFile->GetRoot());
    return pRoot.IsNull() ? CObjectPtr() : FdfDict(pRoot["FDF"]);
}

// The marker may stand anywhere in the first 1024 bytes, so leading bytes before it are tolerated.
// The stream is rewound afterwards because the caller goes on to parse it from the start.
bool FdfHasHeader(PDF::IByteStream* pStream) {
    if (pStream == nullptr || !pStream->IsValid())
        return false;
    unsigned char head[1024];
    pStream->Seek(0);
    const size_t n = pStream->Read(head, sizeof head);
    pStream->Seek(0);
    // Written as a sum because n is unsigned: n - 5 would wrap to a huge number for a file shorter
    // than five bytes.
    for (size_t i = 0; i + 5 <= n; ++i)
        if (std::memcmp(head + i, "%FDF-", 5) == 0)
            return true;
    return false;
}

std::string FdfTextUtf8(PDF::CUtf16String& text) {
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
    // units, so this size always suffices with the terminator.
    std::string out(text.GetLength() * 3 + 1, '\0');
    const size_t n = BSE::Utf16ToUtf8(text.GetData(), text.GetLength(), &out[0], out.size());
    // Cuts the buffer at the first null byte. A conversion that yields nothing for a non-empty
    // text gives an empty string.
    out.resize(n == 0 && text.GetLength() != 0 ? 0 : std::strlen(out.c_str()));
    return out;
}

// Copies the source into a temporary stream through a merger; null on failure.
PDF::IByteStream* FdfCopyMerged(CFile* pFdf, PDF::CDocument& input, PDF::CDocument& output) {
    CMerger merger(&input, &output, pFdf);
    // The stream outlives the FDF file: it reports to the FDF file's parent.
    BSE::CObjectPtr<PDF::IByteStream> pTemp(new BSE::CTempFileStream(pFdf->GetParent()));
    if (!pTemp->IsValid() ||
        !merger.Copy(pTemp, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr)) {
        BSE::ReportError(pFdf, new PDF::CError(MSG::kFileCouldntBeCreated));
        BSE_TRACE("E", kFdfComponent, "Unable to merge source and FDF file.");
        return nullptr;
    }
    input.Close();
    pTemp->Seek(0);
    // This extra reference outlives pTemp and belongs to the caller, who must release it.
    pTemp->AddRef();
    return pTemp.Get();
}

} // namespace

// CFile -------------------------------------------------------------------------------------

CFile::CFile(BSE::IErrorContext* pParent) : PDF::CFileImpl(pParent) { SetFdf(true); }

CFile::~CFile() = default;

bool CFile::Open(PDF::IByteStream* pStream, bool bWritable) {
    if (pStream == nullptr || !pStream->IsValid()) {
        BSE::ReportError(this, new PDF::CError(MSG::kFileCouldntBeOpened));
        return false;
    }
    // Without the header this is no FDF file: nothing is reported, so that a PDF input that
    // failed to open keeps its own errors alone.
    if (!FdfHasHeader(pStream))
        return false;
    // An FDF file has no cross-reference section: the table is rebuilt without reporting it.
    BSE::IErrorContext* pParent = SetParent(nullptr);
    const bool bOpen = PDF::CFileImpl::Open(pStream, bWritable);
    // The parent has to be back before the checks below, or their errors would not reach it.
    SetParent(pParent);
    if (!bOpen) {
        BSE::ReportError(this, new PDF::CError(MSG::kRootObjectWasNotFound));
        return false;
    }
    // The base class opened the file, but without a Root there is no FDF dictionary to read, so
    // the file is closed again before failing.
    if (GetRoot().IsNull()) {
        PDF::CFileImpl::Close();
        BSE::ReportError(this, new PDF::CError(MSG::kRootObjectWasNotFound));
        return false;
    }
    return true;
}

bool CFile::Create(PDF::IByteStream* pStream) {
    SetVersion(1, 2);
    if (!PDF::CFileImpl::Create(pStream, PDF::CString(), true, false))
        return false;
    // Set again so that 1.2 holds whatever the base Create leaves. It has to agree with the header
    // bytes that Close writes for an empty file.
    SetVersion(1, 2);
    return true;
}

bool CFile::Close() {
    PDF::IByteStream* pOutput = GetOutputStream();
    if (pOutput != nullptr && !IsHeaderWritten() && !IsDirty()) {
        // Nothing written: the header lines alone.
        static const unsigned char kHeader[] = {'%', 'F', 'D', 'F', '-', '1', '.', '2', '\n', '%', 0xE2, 0xE3, 0xCF, 0xD3, '\n'};
        pOutput->Write(kHeader, sizeof kHeader);
    }
    return PDF::CFileImpl::Close() || pOutput != nullptr;
}

// CMerger -----------------------------------------------------------------------------------

CMerger::CMerger(PDF::CDocument* pInput, PDF::CDocument* pOutput, CFile* pFdf)
    : PDF::CDocumentCopierT<PDF::CObjectCopier>(pInput, pOutput), m_pFdf(pFdf) {
    // CopyPage still changes the copied annotations after Traverse returns them, so the copier
    // must not write them out at once.
    m_fdfCopier.SetFlush(false);
}

// Builds the output page in two stages: first the source page's own and inherited entries, then
// the FDF annotations that belong to nPage, which counts from 1. An FDF annotation takes the place
// of one on the page with the same NM text, otherwise it is appended.
bool CMerger::CopyPage(int nPage) {
    RegisterFiles();
    // Bound at the first page and only once, so a single copier serves all pages of the run.
    if (!m_bFdfBound) {
        m_fdfCopier.SetFiles(m_pFdf, GetOutputFile());
        m_bFdfBound = true;
    }
    CObjectPtr pSource = GetInput()->GetPageTree()->GetPage(nPage);
    if (pSource.IsNull())
        return false;
    CObjectPtr pPage = GetOutput()->GetPageTree()->CreatePageObject(pSource);
    if (pPage.IsNull())
        return false;
    // These entries may come from a parent node of the source's page tree, which the new page does
    // not have, so the inherited values are written into the page itself.
    for (const char* szKey : {"CropBox", "MediaBox", "Resources"}) {
        CObjectPtr pValue = Resolve(PDF::GetInheritedEntry(pSource, szKey));
        if (!pValue.IsNull()) {
            CObjectPtr pResult = TraverseEntry(szKey, pValue);
            if (!pResult.IsNull())
                pPage->AddEntry(szKey, pResult);
        }
    }
    CObjectPtr pRotate = PDF::GetInheritedEntry(pSource, "Rotate");
    // Whole turns are dropped and the rest is reduced: 450 is written as 90, 360 not at all, and
    // -90 stays -90.
    if (!pRotate.IsNull() && pRotate->IsInteger() && pRotate->GetIntegerValue() % 360 != 0)
        pPage->AddEntry("Rotate", CObjectPtr(new PDF::CIntegerObject(static_cast<int>(pRotate->GetIntegerValue() % 360))));
    for (int nPos = pSource->GetBegin(); nPos != pSource->GetEnd(); nPos = pSource->GetNext(nPos)) {
        const char* szKey = pSource->GetKey(nPos);
        // The boxes, Resources and Rotate were dealt with above, and Parent refers to the source's
        // page tree, not to the output's.
        if (BSE::IsOneOf(szKey, {"CropBox", "MediaBox", "Parent", "Resources", "Rotate", "Type"}))
            continue;
        CObjectPtr pResult;
        if (std::strcmp(szKey, "B") == 0) {
            pResult = CopyPageBeads(pSource->GetValue(nPos));
        } else {
            pResult = TraverseEntry(szKey, pSource->GetValue(nPos));
        }
        if (!pResult.IsNull())
            pPage->AddEntry(szKey, pResult);
    }
    CObjectPtr pAnnots = pPage["Annots"];
    // An Annots entry that is no array counts as absent; the first merged annotation then replaces
    // it with a new array.
    if (!pAnnots.IsNull() && !pAnnots->IsArray())
        pAnnots = nullptr;
    // Taken before the merge appends anything, so it counts the annotations the page brought
    // along.
    const int nNoted = pAnnots.IsNull() ? 0 : pAnnots->GetSize();
    CObjectPtr pFdfDict = FdfDictionary(m_pFdf);
    CObjectPtr pList = pFdfDict.IsNull() ? CObjectPtr() : pFdfDict["Annots"];
    const int nList = !pList.IsNull() && pList->IsArray() ? pList->GetSize() : 0;
    for (int i = 0; i < nList; ++i) {
        CObjectPtr pAnnot = FdfDict(pList[i]);
        // Popups in the FDF list are not merged on their own; each arrives through the Popup entry
        // of the annotation it belongs to.
        if (pAnnot.IsNull() || FdfIsName(pAnnot["Subtype"], "Popup"))
            continue;
        CObjectPtr pPageIndex = pAnnot["Page"];
        // Page counts from 0 in the FDF file and nPage from 1, so Page 0 matches nPage 1. An
        // annotation without an integer Page goes to the first page.
        const int64_t n = pPageIndex.IsNull() || !pPageIndex->IsInteger() ? 1 : pPageIndex->GetIntegerValue() + 1;
        if (n != nPage)
            continue;
        CObjectPtr pCopy = m_fdfCopier.Traverse(pList[i].Get());
        if (pCopy.IsNull() || !pCopy->IsDictionary())
            continue;
        CObjectPtr pPopup = FdfDict(pCopy["Popup"]);
        // Page has a meaning in the FDF file only. In the PDF copy, the annotation and its popup
        // point to their new page through P instead.
        for (const CObjectPtr& p : {pCopy, pPopup})
            if (!p.IsNull()) {
                p->DeleteEntry("Page");
                p->AddEntry("P", pPage);
            }
        int nReplace = -1;
        CObjectPtr pOldPopup;
        PDF::CTextString nm;
        CObjectPtr pNM = pCopy["NM"];
        // An empty name identifies nothing, so it must not match; otherwise unnamed annotations
        // could replace each other.
        if (!pNM.IsNull() && pNM->IsString() && pNM->GetStringValue().GetLength() > 0 && nNoted > 0) {
            nm = PDF::CTextString(pNM->GetStringValue());
            for (int j = 0; j < nNoted && nReplace < 0; ++j) {
                CObjectPtr pOld = FdfDict(pAnnots[j]);
                CObjectPtr pOldNM = pOld.IsNull() ? CObjectPtr() : pOld["NM"];
                if (!pOldNM.IsNull() && pOldNM->IsString()) {
                    PDF::CTextString other(pOldNM->GetStringValue());
                    if (nm == other) {
                        nReplace = j;
                        // The replaced annotation's popup is a separate element of Annots, so it
                        // is remembered here and dealt with after the replacement.
                        pOldPopup = pOld["Popup"];
                    }
                }
            }
        }
        if (pAnnots.IsNull()) {
            pAnnots = new PDF::CArrayObject();
            pPage->AddEntry("Annots", pAnnots);
        }
        if (nReplace >= 0)
            pAnnots->SetAt(nReplace, pCopy);
        else
            pAnnots->Add(pCopy);
        // With Annots [A, PA, B], a replacement for A that has a popup gives [A', PA', B], and one
        // without gives [A', B]. A new annotation C with popup PC is appended as [A, PA, B, C,
        // PC].
        bool bPopupPlaced = false;
        if (!pOldPopup.IsNull() && nNoted > 0) {
            const int nOld = pOldPopup->GetObjNumber();
            // The smaller of the two bounds is used because an earlier pass may have deleted a
            // popup and shortened the array.
            for (int j = 0; j < std::min(nNoted, pAnnots->GetSize()); ++j) {
                CObjectPtr pEntry = pAnnots[j];
                // Indirect objects are compared by object number, since two handles may stand for
                // the same object. A direct object has no number, so only its identity is left to
                // compare.
                const bool bSame = nOld > 0 ? (!pEntry.IsNull() && pEntry->GetObjNumber() == nOld) : pEntry.Get() == pOldPopup.Get();
                if (!bSame)
                    continue;
                if (!pPopup.IsNull())
                    pAnnots->SetAt(j, pPopup);
                else
                    pAnnots->Delete(j);
                bPopupPlaced = true;
                break;
            }
        }
        // Reached with a popup when the annotation is new, when the old one had no popup, or when
        // the old popup was not listed in Annots.
        if (!bPopupPlaced && !pPopup.IsNull())
            pAnnots->Add(pPopup);
    }
    const int nAppended = GetOutput()->GetPageTree()->AppendPage(pPage);
    // Both pages are in use up to AppendPage, so they can be unloaded only now.
    pSource->Unload();
    pPage->Unload();
    return nAppended > 0;
}

// CAnnotCopier ------------------------------------------------------------------------------

CObjectPtr CAnnotCopier::CopyAnnotation(CObject* pAnnotation) {
    // Copying re-enters this method through Popup, Parent and IRT, so both flags are saved and
    // restored. A stamp's popup, for example, clears m_bStamp for its own entries, yet the stamp
    // must still keep an AP entry that follows.
    const bool bAnnotation = m_bAnnotation, bStamp = m_bStamp;
    CObjectPtr pDict = FdfDict(CObjectPtr(pAnnotation));
    m_bAnnotation = true;
    m_bStamp = !pDict.IsNull() && FdfIsName(pDict["Subtype"], "Stamp");
    CObjectPtr pCopy = Traverse(pAnnotation);
    m_bAnnotation = bAnnotation, m_bStamp = bStamp;
    return pCopy;
}

CObjectPtr CAnnotCopier::TraverseEntry(const char* szKey, CObject* pValue) {
    // The flag is set only while the keys are those of an annotation dictionary itself; anything
    // deeper is copied by the plain rules.
    if (!m_bAnnotation)
        return PDF::CObjectCopier::TraverseEntry(szKey, pValue);
    // Following P would pull the whole source page into the FDF file. ExportAnnotations writes its
    // own Page index instead.
    if (std::strcmp(szKey, "P") == 0 || std::strcmp(szKey, "Page") == 0)
        return CObjectPtr();
    // Only a stamp takes its appearance streams along.
    if (std::strcmp(szKey, "AP") == 0 && !m_bStamp)
        return CObjectPtr();
    // These entries lead to other annotations, which need the same filtering; copied plainly,
    // their P entries would bring the page in after all.
    if (std::strcmp(szKey, "Popup") == 0 || std::strcmp(szKey, "Parent") == 0 || std::strcmp(szKey, "IRT") == 0)
        return CopyAnnotation(pValue);
    // Inside an ordinary entry, keys such as P or AP belong to other dictionaries and must not be
    // dropped. The flag is set again afterwards for the remaining entries of this annotation.
    m_bAnnotation = false;
    CObjectPtr pResult = PDF::CObjectCopier::TraverseEntry(szKey, pValue);
    m_bAnnotation = true;
    return pResult;
}

// Merging -----------------------------------------------------------------------------------

PDF::IByteStream* MergeStream(CFile* pFdf, PDF::IByteStream* pSource, const PDF::CTextString& password) {
    // Both documents report their errors to the FDF file. They end with this call, while the
    // returned stream lives on and is the caller's to release.
    if (pFdf == nullptr || pSource == nullptr)
        return nullptr;
    PDF::CDocument inputDoc(static_cast<BSE::IErrorContext*>(pFdf));
    PDF::CDocument outputDoc(static_cast<BSE::IErrorContext*>(pFdf));
    if (!inputDoc.Open(pSource, password, false)) {
        BSE_TRACE("E", kFdfComponent, "Unable to open source file provided by the stream.");
        return nullptr;
    }
    return FdfCopyMerged(pFdf, inputDoc, outputDoc);
}

// Turns the file name from an FDF file into the real path of an existing file inside the working
// folder or the FDF file's folder. On refusal the result is empty and the reason says why.
// Backslashes count as separators, so sub\form.pdf is looked up as sub/form.pdf.
std::string ResolveReferencedPath(const std::string& nameIn, const char* szFdfName, std::string& reason) {
    std::string name = nameIn;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.empty()) {
        reason = "no file name";
        return std::string();
    }
    // The colon test catches URL schemes and drive letters alike; it also refuses a plain file
    // name that contains a colon.
    if (name[0] == '/' || name.find(':') != std::string::npos) {
        reason = "an absolute path or a URL";
        return std::string();
    }
    // Compares whole path components, so a..b.pdf is accepted while a/../b.pdf is refused. When no
    // slash is left, end becomes the size and the next start lies beyond it, which ends the loop.
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0) {
            reason = "a path leading out of its folder";
            return std::string();
        }
        start = end + 1;
    }
    // The order decides which file wins when both folders hold the name: the working folder comes
    // first. An FDF name without a slash adds no second folder.
    std::vector<std::string> bases;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr)
        bases.emplace_back(cwd);
    if (szFdfName != nullptr) {
        std::string folder(szFdfName);
        const size_t slash = folder.find_last_of("/\\");
        if (slash != std::string::npos)
            bases.push_back(folder.substr(0, slash + 1));
    }
    for (const std::string& base : bases) {
        char realBase[PATH_MAX], realFile[PATH_MAX];
        if (realpath(base.c_str(), realBase) == nullptr)
            continue;
        const std::string candidate = std::string(realBase) + "/" + name;
        // Resolves symbolic links, so the comparison below sees where the file really lies; a link
        // that leads out of the folder is not accepted. A file that does not exist fails here and
        // the next folder is tried.
        if (realpath(candidate.c_str(), realFile) == nullptr)
            continue;
        std::string inside(realBase);
        // Without the closing slash, the folder /data/a would also match /data/ab/x.pdf. The root
        // folder already ends in one.
        if (inside.empty() || inside.back() != '/')
            inside += '/';
        if (std::strncmp(realFile, inside.c_str(), inside.size()) == 0)
            return realFile;
    }
    reason = "not found inside the FDF file's folder or the working folder";
    return std::string();
}

PDF::IByteStream* MergeReferencedFile(CFile* pFdf, const char* szFdfName, const PDF::CTextString& password,
                                      std::string& sourceName) {
    if (pFdf == nullptr)
        return nullptr;
    CObjectPtr pFdfDict = FdfDictionary(pFdf);
    PDF::CUtf16String name;
    // Without an F entry the name stays empty and ResolveReferencedPath refuses it, so that case
    // needs no branch of its own.
    if (!pFdfDict.IsNull() && !pFdfDict["F"].IsNull())
        PDF::CFileSpec::GetFileName(pFdfDict["F"].Get(), name);
    const std::string utf8 = FdfTextUtf8(name);
    // The name serves only to find the FDF file's folder; without one from the caller, the input
    // stream's name is used.
    if (szFdfName == nullptr && pFdf->GetInputStream() != nullptr)
        szFdfName = pFdf->GetInputStream()->GetName();
    std::string reason;
    const std::string path = ResolveReferencedPath(utf8, szFdfName, reason);
    if (path.empty()) {
        BSE::ReportError(pFdf, new PDF::CError(MSG::kFileCouldntBeOpened));
        BSE_TRACE("E", kFdfComponent, "Source file \"%s\" referenced from FDF file refused: %s.", utf8.c_str(), reason.c_str());
        return nullptr;
    }
    BSE::CObjectPtr<BSE::CFileStream> pStream(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead, pFdf));
    PDF::CDocument inputDoc(static_cast<BSE::IErrorContext*>(pFdf));
    PDF::CDocument outputDoc(static_cast<BSE::IErrorContext*>(pFdf));
    if (!pStream->IsValid() || !inputDoc.Open(pStream, password, false)) {
        BSE_TRACE("E", kFdfComponent, "Unable to open source file \"%s\" referenced from FDF file.", utf8.c_str());
        return nullptr;
    }
    PDF::IByteStream* pMerged = FdfCopyMerged(pFdf, inputDoc, outputDoc);
    // The caller's source name and the FDF file's name change only after a successful merge.
    if (pMerged != nullptr) {
        sourceName = path;
        pFdf->SetFileName(path.c_str());
    }
    return pMerged;
}

// Export ------------------------------------------------------------------------------------

bool ExportAnnotations(CFile* pFdf, PDF::CFileImpl* pSource, const char* szSourceName) {
    if (pFdf == nullptr || pSource == nullptr || pSource->GetRoot().IsNull())
        return false;
    static const char* const kExported[] = {"Text", "Highlight", "FreeText", "Line", "Square", "Circle", "Polygon",
                                            "PolyLine", "Underline", "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink"};
    std::unique_ptr<PDF::CDocument> pOwn;
    // A document already attached to the file is reused. Otherwise a temporary one is made, which
    // pOwn keeps alive until the export ends.
    PDF::CDocument* pDocument = PDF::DocumentOfFile(pSource);
    if (pDocument == nullptr) {
        pOwn.reset(new PDF::CDocument(pSource));
        pDocument = pOwn.get();
    }
    PDF::CDocument& source = *pDocument;
    CAnnotCopier copier(pSource, pFdf);
    // Copies must stay in memory until their Page entry has been added; the loop at the end of
    // each page writes them.
    copier.SetFlush(false);
    CObjectPtr pList(new PDF::CArrayObject());
    const int nPages = source.GetPageCount();
    for (int i = 0; i < nPages; ++i) {
        CObjectPtr pPage = source.GetPageTree()->GetPage(i + 1);
        CObjectPtr pAnnots = pPage.IsNull() ? CObjectPtr() : pPage["Annots"];
        const int n = !pAnnots.IsNull() && pAnnots->IsArray() ? pAnnots->GetSize() : 0;
        std::vector<CObjectPtr> written;
        for (int j = 0; j < n; ++j) {
            CObjectPtr pAnnot = FdfDict(pAnnots[j]);
            CObjectPtr pSubtype = pAnnot.IsNull() ? CObjectPtr() : pAnnot["Subtype"];
            // Popup is not among the exported types, so a popup gets into the list only through
            // its annotation. Widgets and links are left out too.
            if (pSubtype.IsNull() || !pSubtype->IsName() ||
                std::none_of(std::begin(kExported), std::end(kExported),
                             [&](const char* sz) { return std::strcmp(sz, pSubtype->GetName()) == 0; }))
                continue;
            CObjectPtr pCopy = copier.CopyAnnotation(pAnnots[j].Get());
            if (pCopy.IsNull() || !pCopy->IsDictionary())
                continue;
            CObjectPtr pPopup = FdfDict(pCopy["Popup"]);
            if (!pPopup.IsNull()) {
                // The index counts from 0, as CMerger::CopyPage expects when it adds 1. The popup
                // gets it too and is listed before its annotation.
                pPopup->AddEntry("Page", CObjectPtr(new PDF::CIntegerObject(i)));
                pList->Add(pCopy["Popup"]);
                written.push_back(pCopy["Popup"]);
            }
            pCopy->AddEntry("Page", CObjectPtr(new PDF::CIntegerObject(i)));
            pList->Add(pCopy);
            written.push_back(pCopy);
        }
        // Runs after all annotations of the page have received their entries. Direct objects have
        // no object of their own to write and go out as part of the list.
        for (CObjectPtr& p : written)
            if (p->IsIndirect())
                p->Flush(true);
    }
    CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("Annots", pList);
    PDF::CTextString file;
    // This is the name that MergeReferencedFile later looks up to find the source; a null name is
    // stored as an empty text.
    file.SetText(szSourceName != nullptr ? szSourceName : "");
    pDict->AddEntry("F", CObjectPtr(new PDF::CStringObject(file)));
    if (pSource->GetID() != nullptr) {
        CObjectPtr pID(new PDF::CArrayObject());
        pID->Add(CObjectPtr(new PDF::CStringObject(pSource->GetIDPart(0))));
        pID->Add(CObjectPtr(new PDF::CStringObject(pSource->GetIDPart(1))));
        pDict->AddEntry("ID", pID);
    }
    CObjectPtr pRoot = pFdf->CreateIndirectObject(0, 0, 2);
    if (pRoot.IsNull())
        return false;
    CObjectPtr pCatalog(new PDF::CDictionaryObject());
    pCatalog->AddEntry("FDF", pDict);
    // The FDF dictionary and the list are direct objects inside this catalog, so they have to be
    // complete before the root is flushed.
    pRoot->SetValueObject(pCatalog);
    pFdf->SetRoot(pRoot);
    return pRoot->Flush(true);
}

} // namespace FDF
