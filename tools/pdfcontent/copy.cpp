// pdfcontent copy IN OUT [-p PASSWORD]: copies the document with the document copier, but
// writes the content of every page anew through the content copier, into new empty page
// resources. XObjects the content paints are copied too: images through the document copier,
// forms with their content through a nested content copier. Reported errors go to stderr.
// Exit code 0 when every content stream was copied, 1 when one was not (or when the files do
// not open), 2 for a wrong command line.
#include <cstring>
#include <memory>

#include "common.h"
#include "pdf/content/contentcopier.h"
#include "pdf/document/doccopier.h"
#include "pdf/document/page.h"
#include "pdf/objects/streamdata.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"

namespace pdfcontent {
namespace {

// A content copier that also copies the XObjects the content paints.
class CXObjectCopier : public PDF::CContentCopier {
public:
    // pFailed points to the flag of the page copier; nested copiers get the same pointer, so a
    // failure at any form depth reaches the exit code.
    CXObjectCopier(PDF::CDocument* pSource, PDF::IByteStream* pStream, const BSE::CRect& box, int nRotation,
                   PDF::CDocument* pTarget, PDF::CObjectTraverser* pOwner, int nDepth, bool* pFailed)
        : CContentCopier(pSource, pStream, box, nRotation, pTarget, pOwner), m_nDepth(nDepth),
          m_pFailed(pFailed) {}

    // Looks the name up in the source resources, copies the object it stands for, enters the copy
    // in the new resources and paints it under the name EnterResource returns, which need not be
    // the old one.
    void PaintXObject(const char* szName) override {
        PDF::CObjectPtr p = m_pContext != nullptr ? m_pContext->m_resources.GetXObject(m_pDocument, szName)
                                                  : PDF::CObjectPtr();
        // A name that does not lead to a dictionary has nothing to copy, so the operator goes on
        // with its name unchanged and no resource is entered.
        if (p.IsNull() || !p->IsDictionary()) {
            CContentCopier::PaintXObject(szName);
            return;
        }
        PDF::CObjectPtr pSubtype = p["Subtype"];
        const bool bForm =
            !pSubtype.IsNull() && pSubtype->IsName() && std::strcmp(pSubtype->GetName(), "Form") == 0;
        PDF::CObjectPtr pCopy = bForm ? CopyForm(p) : GetOwner()->Traverse(p);
        CContentCopier::PaintXObject(EnterResource("XObject", szName, pCopy));
    }

private:
    // Rebuilds a form in the target file: a new dictionary without the entries that are made anew,
    // then content written by a nested copier into new resources. Returns the target object to be
    // entered as a resource.
    PDF::CObjectPtr CopyForm(const PDF::CObjectPtr& pForm) {
        auto* pSourceFile = dynamic_cast<PDF::CFileImpl*>(pForm->GetFile());
        PDF::CFileImpl* pTargetFile = GetTargetDocument()->GetFile();
        // Direct objects cannot be looked up by number, and nesting must end somewhere; both cases
        // fall back to the plain document copy. With a limit of 3, forms painted at depths 0 and 1
        // are rewritten and those at depth 2 are traversed.
        if (pSourceFile == nullptr || pTargetFile == nullptr || pForm->GetObjNumber() <= 0 ||
            m_nDepth + 1 >= PDF::kMaxFormDepth)
            return GetOwner()->Traverse(pForm);
        bool bCreated = false;
        PDF::CObjectPtr pCopy =
            pTargetFile->GetOrCreateCopiedObject(pSourceFile, pForm->GetObjNumber(), bCreated, 3);
        // The target object is registered before its content is copied. A form painted twice is
        // therefore written once, and a form that paints itself gets the object already begun
        // instead of recursing.
        if (pCopy.IsNull() || !bCreated)
            return pCopy;
        pCopy->Lock();
        PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
        for (int i = pForm->GetBegin(); i != pForm->GetEnd(); i = pForm->GetNext(i)) {
            const char* szKey = pForm->GetKey(i);
            // Length, Filter, DecodeParms and DL describe the old encoded bytes and would be wrong
            // for the new stream; Resources is replaced below.
            if (szKey == nullptr || std::strcmp(szKey, "Length") == 0 || std::strcmp(szKey, "Filter") == 0 ||
                std::strcmp(szKey, "DecodeParms") == 0 || std::strcmp(szKey, "Resources") == 0 ||
                std::strcmp(szKey, "DL") == 0)
                continue;
            PDF::CObjectPtr pValue = GetOwner()->Traverse(pForm->GetValue(i));
            if (!pValue.IsNull())
                pDict->AddEntry(szKey, pValue);
        }
        pCopy->SetValueObject(pDict);
        // The box of the painting content serves when the form has no BBox of four entries.
        BSE::CRect box = GetBox();
        PDF::CObjectPtr pBBox = pForm["BBox"];
        if (!pBBox.IsNull() && pBBox->IsArray() && pBBox->GetSize() == 4)
            box = BSE::CRect(pBBox[0]->GetRealValue(), pBBox[1]->GetRealValue(), pBBox[2]->GetRealValue(),
                             pBBox[3]->GetRealValue());
        // A form without its own Resources finds its names in those of the content that paints it.
        PDF::CObjectPtr pResources = pForm["Resources"];
        if (pResources.IsNull() && m_pContext != nullptr)
            pResources = m_pContext->m_resources;
        BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pForm));
        BSE::CObjectPtr<BSE::CMemoryStream> pOutput(new BSE::CMemoryStream(0, 8192));
        PDF::CObjectPtr pNewResources(new PDF::CDictionaryObject());
        if (pData) {
            CXObjectCopier nested(m_pDocument, pData, box, 0, GetTargetDocument(), GetOwner(), m_nDepth + 1,
                                  m_pFailed);
            PDF::CParserContext source(m_pDocument, pResources);
            PDF::CGeneratorContext target(pNewResources);
            // A failure is only noted: what was written so far is still encoded, so the form
            // exists in the output and the run ends with exit code 1.
            if (!nested.Copy(&source, &target, pOutput, false))
                *m_pFailed = true;
        }
        pDict->AddEntry("Resources", pNewResources);
        // Back to the start, so that Encode reads what the copier has just written.
        pOutput->Reset();
        pCopy->Encode(pOutput, "FlateDecode", nullptr);
        pCopy->Unlock();
        pCopy->Flush(true);
        return pCopy;
    }

    int m_nDepth;
    bool* m_pFailed;
};

// The document copier that writes the page content through the content copier.
class CPageContentCopier : public PDF::CDocumentCopier {
public:
    explicit CPageContentCopier(BSE::IErrorContext* pContext) : PDF::CDocumentCopier(pContext) {}

    bool m_bFailed = false;

    // The page and its new resources are set only while the base class copies the page, since it
    // calls TraverseEntry from there; clearing them afterwards sends later entries down the normal
    // path.
    bool CopyPage(int nPage) override {
        m_pSourcePage = GetInput()->GetPageTree()->GetPage(nPage);
        m_pResources = new PDF::CDictionaryObject();
        m_bResourcesEntered = false;
        const bool b = PDF::CDocumentCopier::CopyPage(nPage);
        m_pSourcePage = nullptr;
        m_pResources = nullptr;
        return b;
    }

    PDF::CObjectPtr TraverseEntry(const char* szKey, PDF::CObject* pValue) override {
        // The page's own entries: new resources and new content.
        if (GetDepth() == 0 && !m_pSourcePage.IsNull() && szKey != nullptr) {
            if (std::strcmp(szKey, "Resources") == 0) {
                m_bResourcesEntered = true;
                // May be handed out before the content has filled it; CopyContents goes on adding
                // to this same dictionary.
                return m_pResources;
            }
            if (std::strcmp(szKey, "Contents") == 0)
                return CopyContents();
        }
        return PDF::CDocumentCopier::TraverseEntry(szKey, pValue);
    }

private:
    // Writes the page's content into one new stream, whatever the number of streams in the source.
    // A page whose content cannot be got receives an empty one.
    PDF::CObjectPtr CopyContents() {
        PDF::CPage page(m_pSourcePage);
        BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
        PDF::CObjectPtr pStream = GetOutputFile()->CreateIndirectObject(0, 0, 3);
        if (pStream.IsNull())
            return pStream;
        BSE::CObjectPtr<BSE::CMemoryStream> pOutput(new BSE::CMemoryStream(0, 8192));
        if (pContents) {
            BSE::CRect box;
            page.GetMediaBox(box);
            CXObjectCopier copier(GetInput(), pContents, box, page.GetRotate(), GetOutput(), this, 0,
                                  &m_bFailed);
            PDF::CParserContext source(GetInput(), page.GetResourcesDict());
            PDF::CGeneratorContext target(m_pResources);
            if (!copier.Copy(&source, &target, pOutput, false))
                m_bFailed = true;
        }
        // Resources has not been met yet when it follows Contents in the page dictionary, or when
        // the page inherits it and has no such entry. The new dictionary is then added to the
        // copied page here, as the new content depends on it.
        if (!m_bResourcesEntered) {
            PDF::CObjectPtr pPage =
                GetOutputFile()->GetCopiedObject(GetInputFile(), m_pSourcePage->GetObjNumber());
            if (!pPage.IsNull())
                pPage->AddEntry("Resources", m_pResources);
        }
        pOutput->Reset();
        pStream->Encode(pOutput, "FlateDecode", nullptr);
        pStream->Flush(true);
        return pStream;
    }

    PDF::CObjectPtr m_pSourcePage;
    PDF::CObjectPtr m_pResources;
    bool m_bResourcesEntered = false;
};

int Copy(int argc, char** argv) {
    const char* szIn = nullptr;
    const char* szOut = nullptr;
    const char* szPassword = "";
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else if (argv[i][0] != '-' && szIn == nullptr)
            szIn = argv[i];
        else if (argv[i][0] != '-' && szOut == nullptr)
            szOut = argv[i];
        else
            return 2;
    }
    if (szIn == nullptr || szOut == nullptr)
        return 2;
    // Declared before the streams and the copier, which use its handler, so that it is destroyed
    // after them.
    SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pInput(
        new BSE::CFileStream(szIn, BSE::CFileStream::eRead, &log.m_handler));
    if (!pInput->IsValid())
        return 1;
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream(szOut, &log.m_handler));
    if (!pOutput->IsValid())
        return 1;
    bool bOK = false;
    bool bFailed = false;
    {
        // The block ends the copier's life before the output is committed.
        CPageContentCopier copier(&log.m_handler);
        if (!copier.OpenInput(pInput, PDF::CString(szPassword)))
            return 1;
        bOK = copier.Copy(pOutput, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr);
        bFailed = copier.m_bFailed;
        copier.CloseInput();
    }
    // The output is committed only when the document copy succeeded. A content stream that failed
    // does not prevent this: the file is kept and the exit code is 1.
    if (!bOK || !pOutput->Commit())
        return 1;
    return bFailed ? 1 : 0;
}

SRegister g_copy("copy", "IN OUT [-p PASSWORD]", Copy);

} // namespace
} // namespace pdfcontent
