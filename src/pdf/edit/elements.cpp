/*
 * Places, measures and writes elements, each of which combines an operator with a terminal state.
 * The full transformation is the terminal matrix followed by the matrices of the parent chain, and
 * a group puts its own matrix in front. Changing only the element alters the terminal matrix
 * alone; changing clips as well is left to TransformPreservingClips. Text elements also keep a
 * fragment list in step with the runs of their operator.
 */
#include "pdf/edit/elements.h"

#include <cmath>

namespace PDF::Edit {

bool IsRegularMatrix(const BSE::CTransformMatrix& m) {
    // Scaling both axes by 1e-8 gives a determinant of 1e-16 and is refused. A NaN among a to d
    // fails the comparison too, and one in e or f makes the sum NaN.
    return std::fabs(m.a * m.d - m.b * m.c) > 1e-15 && !std::isnan(m.e + m.f);
}

bool IsExactIdentity(const BSE::CTransformMatrix& m) {
    // No tolerance is used, because a true answer lets the writers drop the matrix; a nearly
    // identical one must still be written.
    return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

void CElement::GetTransform(BSE::CTransformMatrix& m) {
    m = CElementState::GetChainTransform(m_pTerminal);
}

bool CElement::SetTransform(const BSE::CTransformMatrix& m, int mode) {
    if (mode == 0)
        return true;
    // Moving the clips without the element is not supported, so mode 2 alone is refused, as is a
    // matrix that is not regular.
    if (!IsRegularMatrix(m) || mode == eClips)
        return false;
    if ((mode & eClips) != 0)
        return TransformPreservingClips(m_pTerminal, m, true);
    // The terminal matrix must give m once the parent chain is applied, so it becomes m times the
    // inverse of that chain. With a parent scale of 2 and a wanted scale of 6 it becomes 3. A
    // parent chain that cannot be inverted leaves the element unchanged.
    BSE::CTransformMatrix p = CElementState::GetChainTransform(m_pTerminal->GetParent());
    if (!p.Invert())
        return false;
    m_pTerminal->m_matrix = Times(m, p);
    return true;
}

bool CElement::TransformBy(const BSE::CTransformMatrix& m, int mode) {
    if (mode == 0)
        return true;
    if (!IsRegularMatrix(m) || mode == eClips)
        return false;
    if ((mode & eClips) != 0)
        return TransformPreservingClips(m_pTerminal, m, false);
    // Here m is applied before the present placement, so no inverse is needed. For a group it acts
    // after the group's own matrix, as this method is not overridden there.
    m_pTerminal->m_matrix = Times(m, m_pTerminal->m_matrix);
    return true;
}

void CElement::Write(DOC::IGenerator<DOC::COperator>* generator) {
    const BSE::CTransformMatrix& t = m_pTerminal->m_matrix;
    if (IsExactIdentity(t)) {
        generator->Put(m_operator);
        return;
    }
    generator->Put(DOC::COperator(DOC::COperator::eSave));
    // The qualified call picks the plain matrix output whatever the terminal class overrides. Save
    // and restore balance, so the open saves counted by CContent stay right.
    m_pTerminal->CElementStateCtm::Write(generator);
    generator->Put(m_operator);
    generator->Put(DOC::COperator(DOC::COperator::eRestore));
}

// Paths

int CPathElement::GetBBox(BSE::CRect& box) {
    // The box is computed once and kept; changes to the path or stroke after the first call do not
    // show in it.
    if (!m_bBoxComputed) {
        m_bBoxComputed = true;
        DOC::CPathPayload* p = m_operator.GetPath();
        if (p != nullptr && p->m_pPath && !p->m_pPath->GetBBox(m_rawBox))
            m_rawBox = BSE::CRect();
        m_box = m_rawBox;
        // A stroke colour space marks a stroked path, whose line reaches half its width beyond the
        // outline: a box from 0 to 10 with width 4 becomes -2 to 12.
        if (p != nullptr && p->m_stroke.m_pColorSpace) {
            double h = p->m_stroke.m_dLineWidth / 2;
            m_box.x1 -= h;
            m_box.y1 -= h;
            m_box.x2 += h;
            m_box.y2 += h;
        }
    }
    box = m_box;
    return 1;
}

int CImageElementBase::GetBBox(BSE::CRect& box) {
    // Images are painted into the unit square, and their real size comes from the state chain.
    box = BSE::CRect(0, 0, 1, 1);
    return 1;
}

// Text

CTextElement::CTextElement(CElementStateTerminal* t, DOC::COperator&& op, CTextHelperCache* cache,
                           BSE::IErrorContext* c)
    : CElement(t, std::move(op), c) {
    DOC::CTextPayload* p = m_operator.GetText();
    if (p == nullptr)
        return;
    std::size_t kept = 0; // runs without strings go, the others move down in one pass
    for (std::size_t i = 0; i < p->m_aRuns.size(); ++i) {
        DOC::CTextRun* run = p->m_aRuns[i];
        // The slot is cleared before the run is moved or deleted, so no pointer stays behind
        // twice. Runs [A, empty, B] end as [A, B], and fragment i then belongs to run i, which
        // RemoveFragment relies on.
        p->m_aRuns[i] = nullptr;
        if (run->m_aStrings.empty()) {
            delete run;
            continue;
        }
        p->m_aRuns[kept++] = run;
        m_aFragments.emplace_back(new CTextFragment(m_pTerminal, run, cache, c));
    }
    p->m_aRuns.resize(kept);
}

BSE::CObjectPtr<CElement> CTextElement::Clone(CElementStateTerminal* t, DOC::COperator&& op) {
    // The cache is taken from the first fragment; an element without fragments passes none.
    CTextHelperCache* cache = m_aFragments.empty() ? nullptr : m_aFragments.front()->GetCache();
    return BSE::CObjectPtr<CElement>(new CTextElement(t, std::move(op), cache, m_pContext));
}

int CTextElement::GetBBox(BSE::CRect& box) {
    bool first = true;
    for (const auto& f : m_aFragments) {
        BSE::CRect r = f->GetBBox();
        // Each fragment's box is brought through its run's text matrix before joining, so that all
        // boxes lie in the element's space.
        f->GetRun()->m_textMatrix.TransformRect(r);
        if (first) {
            box = r;
            first = false;
        } else {
            box.x1 = std::min(box.x1, r.x1);
            box.y1 = std::min(box.y1, r.y1);
            box.x2 = std::max(box.x2, r.x2);
            box.y2 = std::max(box.y2, r.y2);
        }
    }
    return static_cast<int>(m_aFragments.size());
}

void CTextElement::RemoveFragment(int index) {
    DOC::CTextPayload* p = m_operator.GetText();
    if (index < 0 || index >= GetFragmentCount() || p == nullptr)
        return;
    auto i = static_cast<std::size_t>(index);
    // Detaching comes before the erase, which may drop the last reference to the fragment. The run
    // is then only taken out of the list, not deleted.
    m_aFragments[i]->Detach();
    m_aFragments.erase(m_aFragments.begin() + index);
    if (i < p->m_aRuns.size())
        p->m_aRuns.erase(p->m_aRuns.begin() + index); // the fragment owns the run now
}

void CTextElement::RemoveAllFragments() {
    // The fragments go first because they refer to the runs deleted next.
    m_aFragments.clear();
    if (DOC::CTextPayload* p = m_operator.GetText()) {
        for (DOC::CTextRun* r : p->m_aRuns)
            delete r;
        p->m_aRuns.clear();
    }
}

// Groups and shadings

BSE::CTransformMatrix CGroupElement::GetGroupMatrix() const {
    DOC::CGroupPayload* p = m_operator.GetGroup();
    return p != nullptr && p->m_pGroup ? p->m_pGroup->GetMatrix() : BSE::CTransformMatrix();
}

void CGroupElement::GetTransform(BSE::CTransformMatrix& m) {
    CElement::GetTransform(m);
    m = Times(GetGroupMatrix(), m);
}

bool CGroupElement::SetTransform(const BSE::CTransformMatrix& m, int mode) {
    if (mode == 0)
        return true;
    // The base class sets only the chain, so the group's matrix is divided out beforehand. With a
    // group scale of 2 and a wanted 6 the chain gets 3, and GetTransform answers 6 again.
    BSE::CTransformMatrix gi = GetGroupMatrix();
    if (!gi.Invert())
        return false;
    return CElement::SetTransform(Times(gi, m), mode);
}

int CGroupElement::GetBBox(BSE::CRect& box) {
    DOC::CGroupPayload* p = m_operator.GetGroup();
    BSE::CRect r;
    if (p == nullptr || !p->m_pGroup || !p->m_pGroup->GetBBox(r))
        return 0;
    box = r;
    return 1;
}

int CShadingElement::GetBBox(BSE::CRect& box) {
    DOC::CObjectPayload* p = m_operator.GetObject();
    // The payload can hold other kinds of object, so the cast decides whether there is a box at
    // all.
    auto* shading = p != nullptr ? dynamic_cast<DOC::IShading*>(p->m_pObject.Get()) : nullptr;
    BSE::CRect r;
    if (shading == nullptr || !shading->GetBBox(r))
        return 0;
    box = r;
    return 1;
}

} // namespace PDF::Edit
