// FDF files: reading and writing them, merging the annotations an FDF file carries into a copy
// of its PDF file, and exporting the markup annotations of a PDF file into a new FDF file.
//
// The PDF file an FDF file names (its /F) is opened only when the name is relative, has no ".."
// segment and lies, after links are resolved, inside the FDF file's folder or the working
// folder; absolute paths and URLs are refused with a reported error.
#pragma once

#include <string>

#include "pdf/document/doccopier.h"
#include "pdf/objects/copier.h"
#include "pdf/objects/pdffile.h"

namespace FDF {

class CFile : public PDF::CFileImpl {
public:
    explicit CFile(BSE::IErrorContext* pParent = nullptr);
    ~CFile() override;
    // False when the stream cannot be attached (0x80410101), has no "%FDF-" header in its
    // first 1024 bytes (not reported) or no Root (0x8041010F).
    bool Open(PDF::IByteStream* pStream, bool bWritable = false) override;
    // Writes the header "%FDF-1.2" with a binary comment line.
    bool Create(PDF::IByteStream* pStream);
    using PDF::CFileImpl::Create;
    // Writes what is pending and the trailer (when an object was written); false without a
    // stream.
    bool Close() override;
};

// The document copier that adds an FDF file's annotations to the pages it copies.
class CMerger : public PDF::CDocumentCopierT<PDF::CObjectCopier> {
public:
    CMerger(PDF::CDocument* pInput, PDF::CDocument* pOutput, CFile* pFdf);
    bool CopyPage(int nPage) override;

private:
    CFile* m_pFdf;
    PDF::CObjectCopier m_fdfCopier;
    bool m_bFdfBound = false;
};

// Copies annotations without P, Page, and (but for stamps) AP; Popup, Parent and IRT are
// copied as annotations.
class CAnnotCopier : public PDF::CObjectCopier {
public:
    using PDF::CObjectCopier::CObjectCopier;
    PDF::CObjectPtr CopyAnnotation(PDF::CObject* pAnnotation);
    PDF::CObjectPtr TraverseEntry(const char* szKey, PDF::CObject* pValue) override;

private:
    bool m_bAnnotation = false;
    bool m_bStamp = false;
};

// The merged PDF as a temporary stream (a reference of its own), or null (traced).
PDF::IByteStream* MergeStream(CFile* pFdf, PDF::IByteStream* pSource, const PDF::CTextString& password);
// Merges into the PDF file the FDF names; szFdfName is the FDF file's path (may be null). The
// source path goes to sourceName.
PDF::IByteStream* MergeReferencedFile(CFile* pFdf, const char* szFdfName, const PDF::CTextString& password,
                                      std::string& sourceName);
// The markup annotations of the source into the FDF file created for writing; its F names
// szSourceName.
bool ExportAnnotations(CFile* pFdf, PDF::CFileImpl* pSource, const char* szSourceName);

// The path of a file an FDF file names, checked as above; empty (with the reason) when refused.
std::string ResolveReferencedPath(const std::string& name, const char* szFdfName, std::string& reason);

} // namespace FDF
