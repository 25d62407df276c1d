// Metadata entries of the PDF-backed document model (the document information dictionary read
// and written as DOC::CMetadataEntry records), and paths exchanged as vertex sequences.
#pragma once

#include "base/geometry.h"
#include "docmodel/interfaces/interfaces.h"
#include "pdf/document/metadata.h"

namespace PDFDOC {

// The entries of the information dictionary in key order; a value that is not a string gives
// an empty text. Over no metadata (a page) it yields none.
class CMetadataExtractor : public BSE::CObject, public DOC::IExtractor<DOC::CMetadataEntry> {
public:
    explicit CMetadataExtractor(PDF::CMetadata* pMetadata) : m_pMetadata(pMetadata) { Reset(); }
    bool IsValid() const override { return true; }
    void Reset() override;
    DOC::CMetadataEntry GetNext() override;

private:
    BSE::CObjectPtr<PDF::CMetadata> m_pMetadata;
    int m_nPosition = 0;
};

// Sets text entries of the information dictionary (made when missing). Over no metadata (a
// page) every entry is refused: traced and thrown as 0x8030FFFF, as is an entry of a kind
// other than text.
class CMetadataGenerator : public BSE::CObject, public DOC::IGenerator<DOC::CMetadataEntry> {
public:
    explicit CMetadataGenerator(PDF::CMetadata* pMetadata) : m_pMetadata(pMetadata) {}
    bool IsValid() const override { return true; }
    void Put(const DOC::CMetadataEntry& entry) override;

private:
    BSE::CObjectPtr<PDF::CMetadata> m_pMetadata;
};

class CPath : public BSE::CObject, public DOC::IPath {
public:
    CPath() = default;
    explicit CPath(const BSE::CPath& path) : m_path(path) {}
    bool IsValid() const override { return true; }

    BSE::CObjectPtr<DOC::IExtractor<BSE::CVertex>> CreateExtractor(BSE::IErrorContext*) override;
    BSE::CObjectPtr<DOC::IGenerator<BSE::CVertex>> CreateGenerator(BSE::IErrorContext*) override;
    bool GetBBox(BSE::CRect& box) override {
        m_path.GetBoundingBox(box);
        return true;
    }
    // Vertices first to last (-1: the last); an empty range gives an all-zero box.
    void GetBoundingBox(BSE::CRect& box, int nFirst, int nLast) const { m_path.GetBoundingBox(box, nFirst, nLast); }
    void GetTransformedBoundingBox(BSE::CRect& box, const BSE::CTransformMatrix& matrix) const {
        m_path.GetBoundingBox(box, matrix);
    }
    const BSE::CPath& GetPath() const { return m_path; }

private:
    BSE::CPath m_path;
};

// The vertices of a path (which must outlive it); at the end {0, 0, flags 4}.
class CVertexExtractor : public BSE::CObject, public DOC::IExtractor<BSE::CVertex> {
public:
    explicit CVertexExtractor(const BSE::CPath* pPath) : m_pPath(pPath) {}
    bool IsValid() const override { return m_pPath != nullptr; }
    void Reset() override { m_nPosition = 0; }
    BSE::CVertex GetNext() override;

private:
    const BSE::CPath* m_pPath;
    int m_nPosition = 0;
};

// Appends vertices, flags included, unchecked.
class CVertexGenerator : public BSE::CObject, public DOC::IGenerator<BSE::CVertex> {
public:
    explicit CVertexGenerator(BSE::CPath* pPath) : m_pPath(pPath) {}
    bool IsValid() const override { return m_pPath != nullptr; }
    void Put(const BSE::CVertex& vertex) override { m_pPath->AddVertex(vertex); }

private:
    BSE::CPath* m_pPath;
};

} // namespace PDFDOC
