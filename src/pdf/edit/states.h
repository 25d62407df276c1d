// The states of the content-editing model: every matrix and every clip of a content
// becomes a state object; states form a tree through their parents, and an element
// hangs below its own terminal state. States share their parents by counted references;
// releasing a chain never recurses, whatever its length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/object.h"
#include "docmodel/interfaces/interfaces.h"
#include "docmodel/interfaces/operator.h"

namespace PDF::Edit {

class ICopier;

// The path object the model makes for its own clips.
class CPath : public BSE::CObject, public DOC::IPath {
public:
    CPath() = default;
    BSE::CObjectPtr<DOC::IExtractor<BSE::CVertex>>
    CreateExtractor(BSE::IErrorContext* context = nullptr) override;
    BSE::CObjectPtr<DOC::IGenerator<BSE::CVertex>>
    CreateGenerator(BSE::IErrorContext* context = nullptr) override;
    bool GetBBox(BSE::CRect&) override { return false; }
    bool IsValid() const override { return true; }
    BSE::CPath& GetVertices() { return m_path; }

private:
    BSE::CPath m_path;
};

class CVertexExtractor : public BSE::CObject, public DOC::IExtractor<BSE::CVertex> {
public:
    explicit CVertexExtractor(const BSE::CPath& path) : m_path(path) {}
    void Reset() override { m_nPos = 0; }
    BSE::CVertex GetNext() override;
    bool IsValid() const override { return true; }

private:
    const BSE::CPath& m_path;
    std::int32_t m_nPos = 0;
};

class CVertexGenerator : public BSE::CObject, public DOC::IGenerator<BSE::CVertex> {
public:
    explicit CVertexGenerator(BSE::CPath& path) : m_path(path) {}
    void Put(const BSE::CVertex& v) override { m_path.AddVertex(v); }
    bool IsValid() const override { return true; }

private:
    BSE::CPath& m_path;
};

class CElementStateCtm;
class CElementStateClipPath;
class CElementStateClipText;

class CElementState : public BSE::CObject {
public:
    enum EKind { eMatrix = 0, eClipPath = 1, eClipText = 2 };

    virtual bool Equals(CElementState* other) = 0;
    virtual bool EqualsCtm(CElementStateCtm*) { return false; }
    virtual bool EqualsClipPath(CElementStateClipPath*) { return false; }
    virtual bool EqualsClipText(CElementStateClipText*) { return false; }
    virtual int GetKind() const = 0;
    virtual bool IsTerminal() const { return false; }
    // Appends the state's operator.
    virtual void Write(DOC::IGenerator<DOC::COperator>* generator) = 0;
    // A new state of the same class under the parent; with a copier its objects are
    // copied into the copier's target document.
    virtual BSE::CObjectPtr<CElementState> Rebase(CElementState* parent, ICopier* copier) = 0;
    bool IsValid() const override { return true; }

    CElementState* GetParent() const { return m_pParent.Get(); }
    // The number of states whose parent this state is, and the first of them (none).
    std::size_t GetChildCount() const { return m_aChildren.size() - m_nHoles; }
    CElementState* GetFirstChild() const;

    // Appends the state, its parent and so on up to the root.
    static void CollectChain(CElementState* state, std::vector<CElementState*>& out);
    static void SetParent(CElementState* state, CElementState* parent);
    // A new matrix state between the state and its parent; none for a root.
    static CElementStateCtm* InsertMatrixAbove(CElementState* state, const BSE::CTransformMatrix& m);
    // The product of the matrix states of the chain, from the state up to the root.
    static BSE::CTransformMatrix GetChainTransform(CElementState* state);

protected:
    explicit CElementState(CElementState* parent);
    ~CElementState() override;

private:
    void AddChild(CElementState* child);
    void RemoveChild(CElementState* child);
    BSE::CObjectPtr<CElementState> m_pParent;
    // Creation order; a removed child leaves a hole until the holes are half the array.
    std::vector<CElementState*> m_aChildren;
    std::size_t m_nHoles = 0;
    std::size_t m_nIndexInParent = 0;
};

class CElementStateCtm : public CElementState {
public:
    CElementStateCtm(CElementState* parent, const BSE::CTransformMatrix& m)
        : CElementState(parent), m_matrix(m) {}
    bool Equals(CElementState* other) override { return other->EqualsCtm(this); }
    bool EqualsCtm(CElementStateCtm* other) override;
    int GetKind() const override { return eMatrix; }
    void Write(DOC::IGenerator<DOC::COperator>* generator) override;
    BSE::CObjectPtr<CElementState> Rebase(CElementState* parent, ICopier* copier) override;
    BSE::CTransformMatrix m_matrix;
};

class CElementStateTerminal : public CElementStateCtm {
public:
    CElementStateTerminal(CElementState* parent, const BSE::CTransformMatrix& m)
        : CElementStateCtm(parent, m) {}
    bool IsTerminal() const override { return true; }
    void Write(DOC::IGenerator<DOC::COperator>*) override {}
    BSE::CObjectPtr<CElementState> Rebase(CElementState* parent, ICopier* copier) override;
};

class CElementStateClipPath : public CElementState {
public:
    CElementStateClipPath(CElementState* parent, std::int32_t rule, DOC::IPath* path)
        : CElementState(parent), m_nRule(rule), m_pPath(path) {}
    CElementStateClipPath(CElementState* parent, const DOC::CPathPayload& payload)
        : CElementState(parent), m_nRule(payload.m_nClipRule), m_pPath(payload.m_pPath) {}
    bool Equals(CElementState* other) override { return other->EqualsClipPath(this); }
    bool EqualsClipPath(CElementStateClipPath* other) override;
    int GetKind() const override { return eClipPath; }
    void Write(DOC::IGenerator<DOC::COperator>* generator) override;
    BSE::CObjectPtr<CElementState> Rebase(CElementState* parent, ICopier* copier) override;
    std::int32_t m_nRule;
    BSE::CObjectPtr<DOC::IPath> m_pPath;
};

// One run of text used as a clip.
struct CTextClipItem {
    std::vector<std::string> m_aStrings;
    std::vector<double> m_aAdjustments;
    BSE::CTransformMatrix m_textMatrix;
    BSE::CObjectPtr<BSE::IObject> m_pFont;
    double m_dFontSize = 0;
    double m_dCharSpacing = 0;
    double m_dWordSpacing = 0;
    double m_dHorizontalScaling = 1.0;
    double m_dRise = 0;

    bool operator==(const CTextClipItem& o) const;
};

class CElementStateClipText : public CElementState {
public:
    CElementStateClipText(CElementState* parent, std::vector<CTextClipItem> items)
        : CElementState(parent), m_aItems(std::move(items)) {}
    CElementStateClipText(CElementState* parent, const DOC::CTextPayload& payload);
    bool Equals(CElementState* other) override { return other->EqualsClipText(this); }
    bool EqualsClipText(CElementStateClipText* other) override { return m_aItems == other->m_aItems; }
    int GetKind() const override { return eClipText; }
    void Write(DOC::IGenerator<DOC::COperator>* generator) override;
    BSE::CObjectPtr<CElementState> Rebase(CElementState* parent, ICopier* copier) override;
    std::vector<CTextClipItem> m_aItems;
};

// The clip-preserving transformations of an element's terminal state: to the complete
// transformation m (absolute) or by m in the element's own space (relative).
bool TransformPreservingClips(CElementStateTerminal* terminal, const BSE::CTransformMatrix& m, bool absolute);

// M × N: M applied first, then N.
BSE::CTransformMatrix Times(const BSE::CTransformMatrix& m, const BSE::CTransformMatrix& n);

} // namespace PDF::Edit
