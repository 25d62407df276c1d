// The form layer's services installed into the document level: the form-field root and the
// FDF input of opening a document.
#include "annotations/annotation.h"
#include "annotations/fdf.h"
#include "annotations/formfield.h"
#include "pdf/document/document.h"

namespace PDF {

namespace {

// Wraps the form-field root and the merging of FDF input in plain functions and hands their
// addresses to CDocument as one constant table, so that the document level reaches the form layer
// through function pointers. A root made here carries one reference taken for the caller, which
// the release function gives back. The two FDF functions open the input, merge it with a PDF and
// return the resulting stream, or null when the FDF does not open.
CFormFieldRoot* FiCreateRoot(CDocument* pDocument) {
    auto* pRoot = new CFormFieldRoot(pDocument);
    pRoot->AddRef();
    return pRoot;
}

bool FiLoadRoot(CFormFieldRoot* pRoot) { return pRoot->Load(0); }

void FiReleaseRoot(CFormFieldRoot* pRoot) { pRoot->Release(); }

int FiFieldCount(CFormFieldRoot* pRoot) { return pRoot->GetChildCount(); }

CObjectPtr FiWriteFields(CFormFieldRoot* pRoot) { return pRoot->WriteFields(); }

IByteStream* FiMergeFile(BSE::IErrorContext* pContext, IByteStream* pFdfStream, IByteStream* pPdf,
                         const CTextString& password, std::string& name) {
    FDF::CFile fdf(pContext);
    if (!fdf.Open(pFdfStream, false))
        return nullptr;
    IByteStream* pMerged = FDF::MergeStream(&fdf, pPdf, password);
    // Without a stream name the caller's string stays as it was.
    if (pFdfStream->GetName() != nullptr)
        name = pFdfStream->GetName();
    fdf.Close();
    return pMerged;
}

IByteStream* FiResolveSource(BSE::IErrorContext* pContext, IByteStream* pFdfStream, const char* szFdfName,
                             const CTextString& password, std::string& name) {
    FDF::CFile fdf(pContext);
    if (szFdfName != nullptr)
        fdf.SetFileName(szFdfName);
    if (!fdf.Open(pFdfStream, false))
        return nullptr;
    IByteStream* pMerged = FDF::MergeReferencedFile(&fdf, szFdfName, password, name);
    fdf.Close();
    return pMerged;
}

// The entries are positional, so their order must match the members of SFormFieldServices.
const SFormFieldServices kFormServices = {&FiCreateRoot, &FiLoadRoot,  &FiReleaseRoot,  &FiFieldCount,
                                          &FiWriteFields, &FiMergeFile, &FiResolveSource};

} // namespace

void InstallFormFieldServices() { CDocument::SetFormFieldServices(&kFormServices); }


} // namespace PDF
