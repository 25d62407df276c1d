// DOM-style accessors over an XML document, used by the XML stamp-file walker. Nothing stands
// behind them: loading gives no document and every accessor answers null, 0 or nothing, so that
// a walk over such a document finds no element and fails at once.
#pragma once

#include "streams/stream.h"

namespace PDF {

class CXMLDOMNamedNodeMap;

class CXMLDOMNode {
public:
    virtual ~CXMLDOMNode() = default;
    CXMLDOMNode* GetFirstChild() { return nullptr; }
    CXMLDOMNode* GetNextSibling() { return nullptr; }
    const unsigned short* GetNodeName() { return nullptr; }
    CXMLDOMNamedNodeMap* GetAttributes() { return nullptr; }
    const unsigned short* GetNodeValue() { return nullptr; }
    void FreeString(const unsigned short*) {}
};

class CXMLDOMNamedNodeMap {
public:
    virtual ~CXMLDOMNamedNodeMap() = default;
    CXMLDOMNode* GetNamedItem(const unsigned short*) { return nullptr; }
};

class CXMLDOMNodeList {
public:
    virtual ~CXMLDOMNodeList() = default;
    int GetLength() { return 0; }
    CXMLDOMNode* GetItem(int) { return nullptr; }
};

class CXMLDOMDocument : public CXMLDOMNode {
public:
    CXMLDOMDocument() = default;
    // Nothing is loaded: null.
    CXMLDOMDocument* Load(BSE::IBasicStream<unsigned char>*) { return nullptr; }
};

// Walks the elements depth first: begin, the children, end. Over the adapters above the walk
// finds no element and answers false.
class CXMLDOMTraverser : public CXMLDOMDocument {
public:
    bool Walk() {
        CXMLDOMNode* pNode = GetFirstChild();
        if (pNode == nullptr)
            return false;
        return VisitNode(pNode);
    }

protected:
    virtual bool OnBegin(CXMLDOMNode*) { return true; }
    virtual bool OnEnd(CXMLDOMNode*) { return true; }

private:
    bool VisitNode(CXMLDOMNode* pNode) {
        if (!OnBegin(pNode))
            return false;
        for (CXMLDOMNode* pChild = pNode->GetFirstChild(); pChild != nullptr;) {
            CXMLDOMNode* pNext = pChild->GetNextSibling();
            const bool bOK = VisitNode(pChild);
            delete pChild;
            if (!bOK)
                return false;
            pChild = pNext;
        }
        return OnEnd(pNode);
    }
};

} // namespace PDF
