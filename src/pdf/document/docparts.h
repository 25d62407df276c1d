// The document-part hierarchy of PDF 2.0: the catalog's DPartRoot with its root node, nodes
// with children (DParts, arrays of nodes) or page ranges (Start, End), and their DPM.
#pragma once

#include "base/array.h"
#include <vector>

#include "base/string.h"
#include "pdf/document/semantic.h"

namespace PDF {

class CDocument;

class CDPart : public CSemanticObject {
public:
    CDPart() = default;
    virtual bool LoadNode(PDF::CObject* pNode, CDocument* pDocument);
    // The child parts in the order of DParts flattened, built on first call (one level).
    const BSE::CIObjectArray& GetChildren();
    int GetStartPageNumber() const;
    int GetEndPageNumber() const;
    CObjectPtr GetStart() const { return m_start; }
    CObjectPtr GetEnd() const { return m_end; }
    CObjectPtr GetDPM() const { return m_dpm; }

protected:
    ~CDPart() override = default;

    bool m_bChildrenLoaded = false;
    BSE::CIObjectArray m_children;
    CObjectPtr m_start;
    CObjectPtr m_end;
    CObjectPtr m_dpm;
    CDocument* m_pDocument = nullptr;
};

class CDPartRoot : public CDPart {
public:
    CDPartRoot() = default;
    // Loads the DPartRoot dictionary: its root node, RecordLevel and NodeNameList.
    bool LoadNode(PDF::CObject* pRoot, CDocument* pDocument) override;
    int GetRecordLevel() const { return m_recordLevel; }
    int GetNodeNameCount() const { return static_cast<int>(m_nodeNames.size()); }
    const unsigned short* GetNodeName(int i) const;

protected:
    ~CDPartRoot() override = default;

private:
    CObjectPtr m_root;
    int32_t m_recordLevel = 0;
    std::vector<BSE::CBasicString<unsigned short>> m_nodeNames;
};

} // namespace PDF
