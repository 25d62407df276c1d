// The elements of the content-editing model: each wraps one painting operator of the
// document model and hangs below its own terminal state, whose chain holds every matrix
// and clip that applies to it.
#pragma once

#include <vector>

#include "base/errorcontext.h"
#include "base/geometry.h"
#include "base/object.h"
#include "docmodel/interfaces/operator.h"
#include "pdf/edit/states.h"
#include "pdf/edit/textfragment.h"

namespace PDF::Edit {

class CElement : public virtual BSE::CObject {
public:
    enum EType { ePath = 0, eImage = 1, eImageMask = 2, eText = 3, eGroup = 4, eShading = 5 };
    // Transformation modes: bit 0 the element, bit 1 its clips.
    enum EMode { eElement = 1, eClips = 2 };

    bool IsValid() const override { return true; }
    virtual int GetType() const = 0;
    // A new element of this class with the terminal state and the operator (moved in).
    virtual BSE::CObjectPtr<CElement> Clone(CElementStateTerminal* terminal, DOC::COperator&& op) = 0;
    // The element's complete transformation: its space to the space of its chain's root.
    virtual void GetTransform(BSE::CTransformMatrix& m);
    virtual bool SetTransform(const BSE::CTransformMatrix& m, int mode);
    // The element's extent in its own space; answers 0 when it has none (the rectangle
    // is then untouched), the number of fragments for text.
    virtual int GetBBox(BSE::CRect& box) = 0;

    bool TransformBy(const BSE::CTransformMatrix& m, int mode);
    // Appends the element (with its local placement) to the generator.
    void Write(DOC::IGenerator<DOC::COperator>* generator);

    DOC::COperator& GetOperator() { return m_operator; }
    CElementStateTerminal* GetTerminalState() const { return m_pTerminal.Get(); }
    BSE::IErrorContext* GetErrorContext() const { return m_pContext; }

protected:
    CElement(CElementStateTerminal* terminal, DOC::COperator&& op, BSE::IErrorContext* context)
        : m_operator(std::move(op)), m_pTerminal(terminal), m_pContext(context) {}
    DOC::COperator m_operator;
    BSE::CObjectPtr<CElementStateTerminal> m_pTerminal;
    BSE::IErrorContext* m_pContext;
};

class CPathElement : public CElement {
public:
    CPathElement(CElementStateTerminal* t, DOC::COperator&& op, BSE::IErrorContext* c)
        : CElement(t, std::move(op), c) {}
    int GetType() const override { return ePath; }
    BSE::CObjectPtr<CElement> Clone(CElementStateTerminal* t, DOC::COperator&& op) override {
        return BSE::CObjectPtr<CElement>(new CPathElement(t, std::move(op), m_pContext));
    }
    int GetBBox(BSE::CRect& box) override;

private:
    bool m_bBoxComputed = false;
    BSE::CRect m_box;
    BSE::CRect m_rawBox;
};

class CImageElementBase : public CElement {
public:
    int GetBBox(BSE::CRect& box) override;

protected:
    using CElement::CElement;
};

class CImageElement : public CImageElementBase {
public:
    CImageElement(CElementStateTerminal* t, DOC::COperator&& op, BSE::IErrorContext* c)
        : CImageElementBase(t, std::move(op), c) {}
    int GetType() const override { return eImage; }
    BSE::CObjectPtr<CElement> Clone(CElementStateTerminal* t, DOC::COperator&& op) override {
        return BSE::CObjectPtr<CElement>(new CImageElement(t, std::move(op), m_pContext));
    }
};

class CImageMaskElement : public CImageElementBase {
public:
    CImageMaskElement(CElementStateTerminal* t, DOC::COperator&& op, BSE::IErrorContext* c)
        : CImageElementBase(t, std::move(op), c) {}
    int GetType() const override { return eImageMask; }
    BSE::CObjectPtr<CElement> Clone(CElementStateTerminal* t, DOC::COperator&& op) override {
        return BSE::CObjectPtr<CElement>(new CImageMaskElement(t, std::move(op), m_pContext));
    }
};

class CTextElement : public CElement {
public:
    CTextElement(CElementStateTerminal* t, DOC::COperator&& op, CTextHelperCache* cache,
                 BSE::IErrorContext* c);
    int GetType() const override { return eText; }
    BSE::CObjectPtr<CElement> Clone(CElementStateTerminal* t, DOC::COperator&& op) override;
    int GetBBox(BSE::CRect& box) override;

    int GetFragmentCount() const { return static_cast<int>(m_aFragments.size()); }
    CTextFragment* GetFragment(int i) const {
        return i >= 0 && i < GetFragmentCount() ? m_aFragments[static_cast<std::size_t>(i)].Get() : nullptr;
    }
    // Detaches fragment i with its run; an index outside the array is ignored.
    void RemoveFragment(int index);
    void RemoveAllFragments();

private:
    std::vector<BSE::CObjectPtr<CTextFragment>> m_aFragments;
};

class CGroupElement : public CElement {
public:
    CGroupElement(CElementStateTerminal* t, DOC::COperator&& op, BSE::IErrorContext* c)
        : CElement(t, std::move(op), c) {}
    int GetType() const override { return eGroup; }
    BSE::CObjectPtr<CElement> Clone(CElementStateTerminal* t, DOC::COperator&& op) override {
        return BSE::CObjectPtr<CElement>(new CGroupElement(t, std::move(op), m_pContext));
    }
    void GetTransform(BSE::CTransformMatrix& m) override;
    bool SetTransform(const BSE::CTransformMatrix& m, int mode) override;
    int GetBBox(BSE::CRect& box) override;

private:
    BSE::CTransformMatrix GetGroupMatrix() const;
};

class CShadingElement : public CElement {
public:
    CShadingElement(CElementStateTerminal* t, DOC::COperator&& op, BSE::IErrorContext* c)
        : CElement(t, std::move(op), c) {}
    int GetType() const override { return eShading; }
    BSE::CObjectPtr<CElement> Clone(CElementStateTerminal* t, DOC::COperator&& op) override {
        return BSE::CObjectPtr<CElement>(new CShadingElement(t, std::move(op), m_pContext));
    }
    int GetBBox(BSE::CRect& box) override;
};

// A matrix is regular when |a·d − b·c| > 1e-15 and e + f is a number.
bool IsRegularMatrix(const BSE::CTransformMatrix& m);
// All six coefficients exactly those of the identity.
bool IsExactIdentity(const BSE::CTransformMatrix& m);

} // namespace PDF::Edit
