/*
 * Keeps the matrices and clips of a content as a tree in which a child holds a counted link to its
 * parent and the parent a bare pointer back. Both directions are changed together, whether a state
 * is created, moved or destroyed. States can be compared, written back as operators, or rebuilt
 * under another parent with their paths and fonts copied on request. Chains are read from an
 * element's terminal state up to the root, and TransformPreservingClips uses such a chain to
 * insert a matrix above the clip nearest the root.
 */
#include "pdf/edit/states.h"

#include "base/trace.h"
#include "docmodel/interfaces/fontinterfaces.h"
#include "pdf/edit/copier.h"

namespace PDF::Edit {

namespace {
const char* const kComponent = "PDF Edit";

// Releases a parent reference without recursing: a release that destroys a state,
// whose destructor would release its own parent, queues that parent instead, and the
// outermost release drains the queue in a loop.
thread_local bool t_bDraining = false;

std::vector<BSE::IObject*>& Pending() {
    static thread_local std::vector<BSE::IObject*> pending;
    return pending;
}

// Takes over one counted reference of the caller. If a state C has parent B and B has parent A,
// destroying C releases B here and sets the flag; B's destructor then queues A, and the loop
// releases it after B is gone. The call depth thus stays the same for a chain of any length.
void ReleaseIteratively(BSE::IObject* object) {
    if (object->GetRefCount() > 1) {
        object->Release();
        return;
    }
    std::vector<BSE::IObject*>& pending = Pending();
    if (t_bDraining) {
        pending.push_back(object);
        return;
    }
    t_bDraining = true;
    object->Release();
    while (!pending.empty()) {
        BSE::IObject* next = pending.back();
        pending.pop_back();
        next->Release();
    }
    t_bDraining = false;
}
} // namespace

// Multiply puts its argument in front, so the copy starts from n. With m scaling by 2 and n moving
// x by 10, x = 1 becomes 2 and then 12; the other order would give 22.
BSE::CTransformMatrix Times(const BSE::CTransformMatrix& m, const BSE::CTransformMatrix& n) {
    BSE::CTransformMatrix r = n;
    r.Multiply(m);
    return r;
}

// Path and its vertex streams

BSE::CObjectPtr<DOC::IExtractor<BSE::CVertex>> CPath::CreateExtractor(BSE::IErrorContext*) {
    // The extractor refers to m_path without holding this object, so the path has to outlive it.
    // The same goes for the generator below.
    return BSE::CObjectPtr<DOC::IExtractor<BSE::CVertex>>(new CVertexExtractor(m_path));
}

BSE::CObjectPtr<DOC::IGenerator<BSE::CVertex>> CPath::CreateGenerator(BSE::IErrorContext*) {
    return BSE::CObjectPtr<DOC::IGenerator<BSE::CVertex>>(new CVertexGenerator(m_path));
}

BSE::CVertex CVertexExtractor::GetNext() {
    BSE::CVertex v;
    if (m_nPos < m_path.GetCount() && m_path.GetVertex(m_nPos, v)) {
        ++m_nPos;
        return v;
    }
    // The position does not move here, so further calls give the end vertex again.
    return BSE::CVertex(0, 0, BSE::CVertex::eEnd);
}

// The state tree

CElementState::CElementState(CElementState* parent) {
    SetParent(this, parent);
}

CElementState::~CElementState() {
    for (CElementState* child : m_aChildren)
        if (child != nullptr)
            child->m_pParent.Detach(); // cannot happen while children hold counted links
    // Detach gives up the link without a release; otherwise the member's own destructor would
    // recurse up the chain. The parent forgets this child while it is still held, and the
    // reference is given back last.
    CElementState* parent = m_pParent.Detach();
    if (parent != nullptr) {
        parent->RemoveChild(this);
        ReleaseIteratively(parent);
    }
}

void CElementState::AddChild(CElementState* child) {
    // The stored index spares RemoveChild a search. The entry is not counted, since a counted one
    // would form a cycle with the child's link to its parent.
    child->m_nIndexInParent = m_aChildren.size();
    m_aChildren.push_back(child);
}

// Leaves a hole instead of shifting, so the indices of the siblings stay right and a removal stays
// cheap among many children.
void CElementState::RemoveChild(CElementState* child) {
    std::size_t i = child->m_nIndexInParent;
    if (i >= m_aChildren.size() || m_aChildren[i] != child)
        return;
    m_aChildren[i] = nullptr;
    ++m_nHoles;
    // Holes at the end go at once, so removing children from last to first leaves none behind.
    while (!m_aChildren.empty() && m_aChildren.back() == nullptr) {
        m_aChildren.pop_back();
        --m_nHoles;
    }
    // With five children, removing the first two gives 2 holes, 4 <= 5, and the array stays.
    // Removing the third gives 3 holes, 6 > 5, and the last two children move to indices 0 and 1.
    if (m_nHoles * 2 <= m_aChildren.size())
        return;
    std::size_t out = 0;
    for (CElementState* c : m_aChildren)
        if (c != nullptr) {
            c->m_nIndexInParent = out;
            m_aChildren[out++] = c;
        }
    m_aChildren.resize(out);
    m_nHoles = 0;
}

CElementState* CElementState::GetFirstChild() const {
    for (CElementState* c : m_aChildren)
        if (c != nullptr)
            return c;
    return nullptr;
}

// The state itself comes first and the root last, an order that TransformPreservingClips relies on
// for its indices. The pointers are borrowed.
void CElementState::CollectChain(CElementState* state, std::vector<CElementState*>& out) {
    for (; state != nullptr; state = state->GetParent())
        out.push_back(state);
}

// A null parent changes nothing, so this cannot turn a state into a root.
void CElementState::SetParent(CElementState* state, CElementState* parent) {
    if (parent == nullptr || state == nullptr)
        return;
    if (CElementState* old = state->m_pParent.Get()) {
        BSE::CObjectPtr<CElementState> keep(state); // the old parent may be the last holder
        old->RemoveChild(state);
        state->m_pParent.Detach();
        // The new link is complete before the old parent is released. If the new parent is an
        // ancestor held by the old one alone, releasing first would destroy it.
        parent->AddRef();
        state->m_pParent.Attach(parent);
        parent->AddChild(state);
        ReleaseIteratively(old);
        return;
    }
    // The constructor comes this way. No temporary counted pointer is made here, because a state
    // under construction has no holder yet and dropping such a pointer would destroy it.
    state->m_pParent = parent;
    parent->AddChild(state);
}

// The new matrix acts on this state and what hangs below it; its siblings stay under the old
// parent.
CElementStateCtm* CElementState::InsertMatrixAbove(CElementState* state, const BSE::CTransformMatrix& m) {
    if (state == nullptr || state->GetParent() == nullptr)
        return nullptr;
    auto* inserted = new CElementStateCtm(state->GetParent(), m);
    BSE::CObjectPtr<CElementState> keep(inserted);
    SetParent(state, inserted);
    return inserted; // held by the state now
}

// Multiplying on the right while climbing applies the state's own matrix first and the root's
// last. Clip states are passed over.
BSE::CTransformMatrix CElementState::GetChainTransform(CElementState* state) {
    BSE::CTransformMatrix r;
    for (; state != nullptr; state = state->GetParent())
        if (state->GetKind() == eMatrix)
            r = Times(r, static_cast<CElementStateCtm*>(state)->m_matrix);
    return r;
}

// Matrix states

bool CElementStateCtm::EqualsCtm(CElementStateCtm* o) {
    // Reached through Equals, which calls the method for its own class on the other state; the
    // base class answers false for a different kind. The comparison is exact, so matrices that
    // differ by rounding are unequal.
    const auto& a = m_matrix;
    const auto& b = o->m_matrix;
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.e == b.e && a.f == b.f;
}

void CElementStateCtm::Write(DOC::IGenerator<DOC::COperator>* generator) {
    auto* p = new DOC::CMatrixPayload;
    const auto& m = m_matrix;
    double v[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (int i = 0; i < 6; ++i)
        p->m_ad[i] = v[i];
    generator->Put(DOC::COperator(DOC::COperator::eConcatMatrix, p));
}

BSE::CObjectPtr<CElementState> CElementStateCtm::Rebase(CElementState* parent, ICopier*) {
    return BSE::CObjectPtr<CElementState>(new CElementStateCtm(parent, m_matrix));
}

// Keeps a terminal a terminal: the inherited version would make a plain matrix state, whose Write
// emits an operator.
BSE::CObjectPtr<CElementState> CElementStateTerminal::Rebase(CElementState* parent, ICopier*) {
    return BSE::CObjectPtr<CElementState>(new CElementStateTerminal(parent, m_matrix));
}

// Clip paths

bool CElementStateClipPath::EqualsClipPath(CElementStateClipPath* o) {
    if (m_nRule != o->m_nRule)
        return false;
    if (m_pPath.Get() == o->m_pPath.Get())
        return true;
    if (!m_pPath || !o->m_pPath)
        return false;
    auto a = m_pPath->CreateExtractor(nullptr);
    auto b = o->m_pPath->CreateExtractor(nullptr);
    if (!a || !b)
        return false;
    // Walks both paths in step. A path that is just the beginning of the other differs at its end
    // vertex, so the end is reached for both together.
    for (;;) {
        BSE::CVertex va = a->GetNext();
        BSE::CVertex vb = b->GetNext();
        if (va.flags != vb.flags || va.x != vb.x || va.y != vb.y)
            return false;
        if (va.GetKind() == BSE::CVertex::eEnd)
            return true;
    }
}

void CElementStateClipPath::Write(DOC::IGenerator<DOC::COperator>* generator) {
    auto* p = new DOC::CPathPayload(m_pPath);
    p->m_bClip = 1;
    p->m_nClipRule = m_nRule;
    generator->Put(DOC::COperator(DOC::COperator::ePath, p));
}

BSE::CObjectPtr<CElementState> CElementStateClipPath::Rebase(CElementState* parent, ICopier* copier) {
    // Without a copier the old and the new state share one path object.
    BSE::CObjectPtr<DOC::IPath> path = m_pPath;
    if (copier != nullptr && m_pPath) {
        path = copier->CopyPath(m_pPath);
        if (!path) {
            // An empty clip would hide everything below it: the source path is kept.
            BSE_TRACE("E", kComponent, "Failed to copy clip path.");
            path = m_pPath;
        }
    }
    return BSE::CObjectPtr<CElementState>(new CElementStateClipPath(parent, m_nRule, path));
}

// Clip text

bool CTextClipItem::operator==(const CTextClipItem& o) const {
    const auto& a = m_textMatrix;
    const auto& b = o.m_textMatrix;
    if (m_dFontSize != o.m_dFontSize || m_dCharSpacing != o.m_dCharSpacing ||
        m_dWordSpacing != o.m_dWordSpacing || m_dHorizontalScaling != o.m_dHorizontalScaling ||
        m_dRise != o.m_dRise || a.a != b.a || a.b != b.b || a.c != b.c || a.d != b.d || a.e != b.e ||
        a.f != b.f || m_pFont.Get() != o.m_pFont.Get() || m_aStrings.size() != o.m_aStrings.size())
        return false;
    for (std::size_t i = 0; i < m_aStrings.size(); ++i) {
        // A missing adjustment counts as 0: for two strings, an empty list equals one with two
        // zeros. Entries beyond the strings are ignored.
        double x = i < m_aAdjustments.size() ? m_aAdjustments[i] : 0.0;
        double y = i < o.m_aAdjustments.size() ? o.m_aAdjustments[i] : 0.0;
        if (x != y || m_aStrings[i] != o.m_aStrings[i])
            return false;
    }
    return true;
}

// Copies the values out of the runs, so the payload may go away afterwards, as the local one in
// ReadText does. A run's clip rule is not kept.
CElementStateClipText::CElementStateClipText(CElementState* parent, const DOC::CTextPayload& payload)
    : CElementState(parent) {
    m_aItems.reserve(payload.m_aRuns.size());
    for (const DOC::CTextRun* r : payload.m_aRuns) {
        CTextClipItem item;
        item.m_aStrings = r->m_aStrings;
        item.m_aAdjustments = r->m_aAdjustments;
        item.m_textMatrix = r->m_textMatrix;
        item.m_pFont = r->m_pFont;
        item.m_dFontSize = r->m_dFontSize;
        item.m_dCharSpacing = r->m_dCharSpacing;
        item.m_dWordSpacing = r->m_dWordSpacing;
        item.m_dHorizontalScaling = r->m_dHorizontalScaling;
        item.m_dRise = r->m_dRise;
        m_aItems.push_back(std::move(item));
    }
}

void CElementStateClipText::Write(DOC::IGenerator<DOC::COperator>* generator) {
    auto* p = new DOC::CTextPayload;
    DOC::COperator op(DOC::COperator::eText, p);
    p->m_nLeading = 1;
    for (const CTextClipItem& item : m_aItems) {
        auto* run = new DOC::CTextRun(item.m_pFont, item.m_dFontSize);
        p->m_aRuns.push_back(run);
        run->m_bClip = 1;
        // The items store no rule, so non-zero is written whatever the source run had.
        run->m_nClipRule = DOC::eNonZero;
        run->m_textMatrix = item.m_textMatrix;
        run->m_dCharSpacing = item.m_dCharSpacing;
        run->m_dWordSpacing = item.m_dWordSpacing;
        run->m_dHorizontalScaling = item.m_dHorizontalScaling;
        run->m_dRise = item.m_dRise;
        run->m_aStrings = item.m_aStrings;
        run->m_aAdjustments = item.m_aAdjustments;
    }
    generator->Put(op);
}

// Without a copier the items are taken over with their fonts shared. With one, a run whose font is
// missing or cannot be copied is left out, so the new clip may hold fewer runs.
BSE::CObjectPtr<CElementState> CElementStateClipText::Rebase(CElementState* parent, ICopier* copier) {
    if (copier == nullptr)
        return BSE::CObjectPtr<CElementState>(new CElementStateClipText(parent, m_aItems));
    std::vector<CTextClipItem> items;
    for (const CTextClipItem& item : m_aItems) {
        BSE::CObjectPtr<BSE::IObject> font =
            item.m_pFont ? copier->CopyFont(item.m_pFont) : BSE::CObjectPtr<BSE::IObject>();
        if (!font) {
            if (BSE::CTracer::IsEnabled()) {
                std::string name;
                if (auto* f = dynamic_cast<DOC::IFont*>(item.m_pFont.Get())) {
                    auto n = f->GetName();
                    for (std::size_t i = 0; i < n.GetLength(); ++i)
                        name.push_back(n.GetData()[i] < 128 ? static_cast<char>(n.GetData()[i]) : '?');
                }
                BSE::CTracer::Global().Trace(
                    "E", kComponent, "Failed to copy font %s, discarding text fragment.", name.c_str());
            }
            continue;
        }
        // The font is replaced in the copied item; the source state keeps its own.
        items.push_back(item);
        items.back().m_pFont = font;
    }
    return BSE::CObjectPtr<CElementState>(new CElementStateClipText(parent, std::move(items)));
}

// Clip-preserving transformations

namespace {
// Copies the states from the root-most clip at c down to the element where one of them
// is shared; gives Q, the product of the matrices below the clip.
BSE::CTransformMatrix CopyOnWrite(std::vector<CElementState*>& a, std::size_t c,
                                  std::vector<BSE::CObjectPtr<CElementState>>& copies) {
    // a[0] is the terminal and indices grow towards the root, so k runs down from the clip and
    // each lower matrix goes in front. With a[2] moving x by 10 and a[1] scaling by 2, q ends as
    // scale, then move: x = 1 gives 12.
    BSE::CTransformMatrix q;
    bool copied = false;
    for (std::size_t k = c; k >= 1; --k) {
        if (a[k]->GetKind() == CElementState::eMatrix)
            q = Times(static_cast<CElementStateCtm*>(a[k])->m_matrix, q);
        if (copied || a[k]->GetChildCount() > 1) {
            // The copy hangs under a[k + 1], which may be a copy itself. Writing it back into a
            // lets the caller go on with the new chain, while copies holds it until a child links
            // to it.
            copies.push_back(a[k]->Rebase(k + 1 < a.size() ? a[k + 1] : nullptr, nullptr));
            a[k] = copies.back().Get();
            copied = true;
        }
    }
    if (copied)
        CElementState::SetParent(a[0], a[1]);
    return q;
}
} // namespace

// Call the terminal's matrix T, the product below the clip nearest the root Q and the product
// above it P; a point of the element passes through T, Q and P. With a clip present, a matrix R
// goes in between Q and P and T becomes the identity, so that Q, R and P together give the wanted
// result.
bool TransformPreservingClips(CElementStateTerminal* terminal, const BSE::CTransformMatrix& m,
                              bool absolute) {
    std::vector<CElementState*> a;
    CElementState::CollectChain(terminal, a);
    const std::size_t n = a.size();
    std::size_t c = 0;
    // Searches from the root downwards. Index 0 is the terminal and is not tested, so c == 0 means
    // that the chain has no clip.
    for (std::size_t k = n; k-- > 1;)
        if (a[k]->GetKind() != CElementState::eMatrix) {
            c = k;
            break;
        }
    BSE::CTransformMatrix target = m;
    if (absolute) {
        BSE::CTransformMatrix p;
        // Without a clip P covers the whole chain above the terminal. If P scales by 2 and the
        // wanted total scales by 6, the target scales by 3. A P that cannot be inverted ends the
        // call before anything has changed.
        for (std::size_t k = n; k-- > 1 && a[k]->GetKind() == CElementState::eMatrix;)
            p = Times(static_cast<CElementStateCtm*>(a[k])->m_matrix, p);
        if (!p.Invert())
            return false;
        target = Times(m, p);
        if (c == 0) {
            terminal->m_matrix = target;
            return true;
        }
    } else if (c == 0) {
        // Without a clip the terminal's own matrix is enough, and no state above it is touched.
        terminal->m_matrix = Times(m, terminal->m_matrix);
        return true;
    }
    std::vector<BSE::CObjectPtr<CElementState>> copies;
    BSE::CTransformMatrix q = CopyOnWrite(a, c, copies);
    // If this inversion fails, states may already have been replaced by equal copies, but the
    // product along the chain is the same.
    BSE::CTransformMatrix qi = q;
    if (!qi.Invert())
        return false;
    // In the relative case, with Q scaling by 2, T the identity and m moving x by 5, R halves,
    // moves by 5 and doubles, which is a move by 10. x = 1 goes through Q to 2 and through R to
    // 12, the same as 1 + 5 doubled.
    BSE::CTransformMatrix r =
        absolute ? Times(qi, target) : Times(Times(Times(qi, m), terminal->m_matrix), q);
    // Fails when the clip is itself the root, as there is no parent to insert below.
    if (CElementState::InsertMatrixAbove(a[c], r) == nullptr)
        return false;
    // R has already taken the terminal's matrix into account, so leaving it here would apply it on
    // top of the finished result.
    terminal->m_matrix = BSE::CTransformMatrix();
    return true;
}

} // namespace PDF::Edit
