// Element states: equality, writing, rebasing, chain helpers, release of long chains, and
// the transformations of elements over their chains.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/trace.h"

#include "edit_doubles.h"
#include "../../base/trace_capture.h"

using namespace edittest;
using namespace PDF::Edit;
using BSE::CTransformMatrix;

namespace {

// A state keeps its parent alive, so a test may drop its own handle to the parent once a child
// exists. The parent's list of children, by contrast, doesn't keep a child alive.
CObjectPtr<CElementState> Ctm(CElementState* parent, const CTransformMatrix& m) {
    return CObjectPtr<CElementState>(new CElementStateCtm(parent, m));
}
CObjectPtr<CElementState> Clip(CElementState* parent, int rule, CObjectPtr<DOC::IPath> path) {
    return CObjectPtr<CElementState>(new CElementStateClipPath(parent, rule, path));
}
// The font size is the same for every item, so two items made here can differ only in font and
// string.
CTextClipItem Item(BSE::IObject* font, std::string s) {
    CTextClipItem item;
    item.m_pFont = font;
    item.m_dFontSize = 12;
    item.m_aStrings.push_back(std::move(s));
    return item;
}

TEST(ElementStates, Equality) {
    CObjectPtr<DOC::IPath> square = Rect(0, 0, 1, 1);
    // The vertices of this path are the first two of the longer one. A comparison that stops at
    // the end of the shorter path would call them equal.
    CObjectPtr<CTestPath> prefix(new CTestPath);
    prefix->m_path.MoveTo(0, 0);
    prefix->m_path.LineTo(1, 0);
    CObjectPtr<CTestPath> longer(new CTestPath);
    longer->m_path.MoveTo(0, 0);
    longer->m_path.LineTo(1, 0);
    longer->m_path.LineTo(1, 1);
    CObjectPtr<CThing> font(new CThing);
    CObjectPtr<CThing> font2(new CThing);
    const CTransformMatrix two(2, 0, 0, 2, 0, 0);
    // The comparison is exact: a difference of 1e-12 is enough to make matrices unequal, and NaN
    // makes a matrix unequal even to one built the same way. A terminal state and a matrix state
    // with the same numbers do count as equal.
    struct SCase {
        const char* name;
        CObjectPtr<CElementState> a, b;
        bool equal;
    } cases[] = {
        {"same matrix", Ctm(nullptr, two), Ctm(nullptr, two), true},
        {"1e-12 apart", Ctm(nullptr, two), Ctm(nullptr, CTransformMatrix(2 + 1e-12, 0, 0, 2, 0, 0)), false},
        {"terminal and matrix", CObjectPtr<CElementState>(new CElementStateTerminal(nullptr, two)),
         Ctm(nullptr, two), true},
        {"NaN", Ctm(nullptr, CTransformMatrix(std::nan(""), 0, 0, 1, 0, 0)),
         Ctm(nullptr, CTransformMatrix(std::nan(""), 0, 0, 1, 0, 0)), false},
        {"clip and matrix", Clip(nullptr, 0, square), Ctm(nullptr, CTransformMatrix()), false},
        {"same vertices", Clip(nullptr, 0, square), Clip(nullptr, 0, Rect(0, 0, 1, 1)), true},
        {"other rule", Clip(nullptr, 0, square), Clip(nullptr, 1, Rect(0, 0, 1, 1)), false},
        {"prefix", Clip(nullptr, 0, prefix), Clip(nullptr, 0, longer), false},
        {"no items",
         CObjectPtr<CElementState>(new CElementStateClipText(nullptr, std::vector<CTextClipItem>())),
         CObjectPtr<CElementState>(new CElementStateClipText(nullptr, std::vector<CTextClipItem>())), true},
        {"one byte apart", CObjectPtr<CElementState>(new CElementStateClipText(nullptr, {Item(font, "abc")})),
         CObjectPtr<CElementState>(new CElementStateClipText(nullptr, {Item(font, "abd")})), false},
        {"same text", CObjectPtr<CElementState>(new CElementStateClipText(nullptr, {Item(font, "abc")})),
         CObjectPtr<CElementState>(new CElementStateClipText(nullptr, {Item(font, "abc")})), true},
        {"other font", CObjectPtr<CElementState>(new CElementStateClipText(nullptr, {Item(font, "abc")})),
         CObjectPtr<CElementState>(new CElementStateClipText(nullptr, {Item(font2, "abc")})), false},
        {"text and clip path",
         CObjectPtr<CElementState>(new CElementStateClipText(nullptr, std::vector<CTextClipItem>())),
         Clip(nullptr, 0, square), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both directions are checked because a comparison that walks the vertices or items of one
        // side alone could pass in one order and fail in the other.
        EXPECT_EQ(c.a->Equals(c.b), c.equal);
        EXPECT_EQ(c.b->Equals(c.a), c.equal);
    }
}

// Four states are written but three operators come out: the terminal state writes nothing, since
// its matrix belongs to the element. The two text items become one operator with two runs.
TEST(ElementStates, WriteGivesTheStateOperators) {
    CObjectPtr<CRecorder> rec(new CRecorder);
    CObjectPtr<CThing> font(new CThing);
    // The temporary handle lives until the end of the statement, so the state still exists while
    // Write runs.
    Ctm(nullptr, CTransformMatrix(1, 2, 3, 4, 5, 6))->Write(rec);
    Clip(nullptr, 1, Rect(0, 0, 1, 1))->Write(rec);
    CObjectPtr<CElementState>(new CElementStateClipText(nullptr, {Item(font, "a"), Item(font, "b")}))
        ->Write(rec);
    CObjectPtr<CElementState>(new CElementStateTerminal(nullptr, CTransformMatrix(2, 0, 0, 2, 0, 0)))
        ->Write(rec);
    EXPECT_EQ(rec->Text(), "cm(1 2 3 4 5 6), path W*, text2 clip");
    const DOC::CTextPayload* t = rec->m_ops[2].GetText();
    EXPECT_EQ(t->m_nLeading, 1);
    // The clip operators must not draw anything: the runs of the text clip and the fill of the
    // path clip are all unpainted.
    EXPECT_FALSE(t->m_aRuns[1]->IsPainted());
    EXPECT_EQ(t->m_aRuns[1]->m_aStrings[0], "b");
    EXPECT_FALSE(rec->m_ops[1].GetPath()->m_fill.IsPainted());
}

TEST(ElementStates, ChainHelpers) {
    CObjectPtr<CElementState> root = Ctm(nullptr, CTransformMatrix());
    // A state without a parent has no place above it for a matrix, so the call returns null and
    // leaves the root as it was.
    EXPECT_EQ(CElementState::InsertMatrixAbove(root, CTransformMatrix(2, 0, 0, 2, 0, 0)), nullptr);
    EXPECT_EQ(root->GetParent(), nullptr);
    CObjectPtr<CElementState> a = Ctm(root, CTransformMatrix(2, 0, 0, 2, 0, 0));
    CObjectPtr<CElementState> b = Ctm(root, CTransformMatrix());
    EXPECT_EQ(root->GetChildCount(), 2u);
    // The new state takes the place of a under root, and a becomes its child. The count stays 2,
    // but root's first child is now b, because the inserted state is appended. The returned
    // pointer owns nothing; a, as the child, keeps the state alive.
    CElementStateCtm* inserted = CElementState::InsertMatrixAbove(a, CTransformMatrix(1, 0, 0, 1, 3, 0));
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(a->GetParent(), inserted);
    EXPECT_EQ(inserted->GetParent(), root.Get());
    EXPECT_EQ(root->GetChildCount(), 2u);
    EXPECT_EQ(root->GetFirstChild(), b.Get()); // the inserted state comes after b
    std::vector<CElementState*> chain;
    // The chain starts with the state itself and ends at the root: a, inserted, root.
    CElementState::CollectChain(a, chain);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[2], root.Get());
    // Releasing a child takes it out of its parent's list, which leaves the inserted state alone
    // under root.
    b = nullptr;
    EXPECT_EQ(root->GetChildCount(), 1u);
}

TEST(ElementStates, RebaseWithCopier) {
    CObjectPtr<CThing> font(new CThing);
    CObjectPtr<CElementState> text(new CElementStateClipText(nullptr, {Item(font, "a"), Item(font, "b")}));
    CObjectPtr<CElementState> clip = Clip(nullptr, 1, Rect(0, 0, 1, 1));
    CTestCopier copier;
    // With a copier the path is duplicated, so the new state has equal vertices in a different
    // object. Without one, as checked further down, both states share the same path object.
    CObjectPtr<CElementState> copy = clip->Rebase(nullptr, &copier);
    EXPECT_EQ(copier.m_nPaths, 1);
    EXPECT_NE(static_cast<CElementStateClipPath*>(copy.Get())->m_pPath.Get(),
              static_cast<CElementStateClipPath*>(clip.Get())->m_pPath.Get());
    EXPECT_TRUE(copy->Equals(clip));
    EXPECT_EQ(static_cast<CElementStateClipPath*>(clip->Rebase(nullptr, nullptr).Get())->m_pPath.Get(),
              static_cast<CElementStateClipPath*>(clip.Get())->m_pPath.Get());
    EXPECT_EQ(static_cast<CElementStateClipText*>(text->Rebase(nullptr, &copier).Get())->m_aItems.size(), 2u);
    // A font that can't be copied drops its item, not the state: the result is still a text clip,
    // with no items left. Callers can rely on Rebase keeping the kind of the state.
    copier.m_bFonts = false;
    CObjectPtr<CElementState> empty = text->Rebase(nullptr, &copier);
    EXPECT_EQ(empty->GetKind(), CElementState::eClipText);
    EXPECT_EQ(static_cast<CElementStateClipText*>(empty.Get())->m_aItems.size(), 0u);
}

TEST(ElementStates, DroppedFontsAreTraced) {
    // The capture has to exist before Rebase runs, or the message would be missed.
    pdfa_test::CTraceCapture trace;
    // This test needs a font with a name, since the message quotes it; the plain object used as a
    // font in the other tests offers none to compare.
    CObjectPtr<cmapdecodingtest::CTestSimpleFont> font(new cmapdecodingtest::CTestSimpleFont);
    CObjectPtr<CElementState> text(
        new CElementStateClipText(nullptr, {Item(static_cast<DOC::IFont*>(font.Get()), "a")}));
    CTestCopier copier;
    copier.m_bFonts = false;
    text->Rebase(nullptr, &copier);
    const std::string all = trace.Text();
    EXPECT_NE(all.find("PDF Edit,\"Failed to copy font TestFont, discarding text fragment.\""),
              std::string::npos)
        << all;
}

// Releasing a parent from within the release of its child would nest a million calls and exhaust
// the stack. The chain has to be taken apart in a loop.
TEST(ElementStates, LongChainsAreReleasedWithoutRecursion) {
    CObjectPtr<CElementState> current = Ctm(nullptr, CTransformMatrix());
    for (int i = 0; i < 1000000; ++i)
        current = Ctm(current, CTransformMatrix(1, 0, 0, 1, 1, 0));
    CObjectPtr<CElement> e(
        new CImageElement(new CElementStateTerminal(current, CTransformMatrix()), Image(), nullptr));
    // After this the element's terminal state holds the last reference to the chain, so the whole
    // of it goes when the element is released.
    current = nullptr;
    BSE::CTransformMatrix m;
    e->GetTransform(m);
    // A million translations by 1 add up to exactly 1000000, as whole numbers of this size have no
    // rounding error in a double. It also shows that the long chain is walked to its root.
    EXPECT_EQ(m.e, 1000000);
    e = nullptr; // a million parents, released one after the other
}

// There is no time limit in the code; a slow removal shows up as a test that takes very long.
// Searching the list from the front would pass k surviving siblings before removal k, about 5e9
// steps over 100000 removals.
TEST(ElementStates, ManySiblingsAreRemovedInLinearTime) {
    CObjectPtr<CElementState> root = Ctm(nullptr, CTransformMatrix());
    std::vector<CObjectPtr<CElementState>> children;
    for (int i = 0; i < 200000; ++i)
        children.push_back(Ctm(root, CTransformMatrix()));
    // Removing every second child takes entries from the front and from between survivors, so
    // links on both sides have to be mended. Child 0 goes first, which makes child 1 the new first
    // child.
    for (std::size_t i = 0; i < children.size(); i += 2)
        children[i] = nullptr;
    EXPECT_EQ(root->GetChildCount(), 100000u);
    EXPECT_EQ(root->GetFirstChild(), children[1].Get());
    children.clear();
    EXPECT_EQ(root->GetChildCount(), 0u);
}

// Element transformations.

CObjectPtr<CElement> ImageUnder(CElementState* parent) {
    // The terminal matrix is the identity, so the element's transformation starts out as the
    // product of the states above it.
    return CObjectPtr<CElement>(
        new CImageElement(new CElementStateTerminal(parent, CTransformMatrix()), Image(), nullptr));
}

// Results pass through matrix inversions and products, so they are compared with a tolerance,
// unlike the exact comparison of states.
void ExpectMatrix(const CTransformMatrix& m, const CTransformMatrix& x) {
    EXPECT_NEAR(m.a, x.a, 1e-9);
    EXPECT_NEAR(m.b, x.b, 1e-9);
    EXPECT_NEAR(m.c, x.c, 1e-9);
    EXPECT_NEAR(m.d, x.d, 1e-9);
    EXPECT_NEAR(m.e, x.e, 1e-9);
    EXPECT_NEAR(m.f, x.f, 1e-9);
}

TEST(Transformations, SetTransformModes) {
    const CTransformMatrix singular(0, 0, 0, 0, 0, 0);
    const CTransformMatrix m(1, 0, 0, 1, 10, 20);
    CObjectPtr<CElementState> root = Ctm(nullptr, CTransformMatrix());
    CObjectPtr<CElementState> two = Ctm(root, CTransformMatrix(2, 0, 0, 2, 0, 0));
    CObjectPtr<CElement> e = ImageUnder(two);
    // Mode 0 succeeds without looking at the matrix, even a singular one. Mode 2 is refused, and
    // mode 1 refuses matrices that are singular or contain NaN.
    EXPECT_TRUE(e->SetTransform(singular, 0));
    EXPECT_FALSE(e->SetTransform(m, 2));
    EXPECT_FALSE(e->SetTransform(singular, 1));
    EXPECT_FALSE(e->SetTransform(CTransformMatrix(1, 0, 0, 1, std::nan(""), 0), 1));
    EXPECT_FALSE(e->TransformBy(m, 2));
    EXPECT_TRUE(e->TransformBy(singular, 0));
    ASSERT_TRUE(e->SetTransform(m, 1));
    CTransformMatrix got;
    e->GetTransform(got);
    ExpectMatrix(got, m);
    // The requested matrix is the total, so the terminal gets it multiplied by the inverse of the
    // chain: scaling by 2 above turns (0.5 0 0 0.5 5 10) into (1 0 0 1 10 20).
    ExpectMatrix(e->GetTerminalState()->m_matrix, CTransformMatrix(0.5, 0, 0, 0.5, 5, 10));
    // Mode 3 without clips: the same result.
    ASSERT_TRUE(e->SetTransform(CTransformMatrix(3, 0, 0, 3, 0, 0), 3));
    e->GetTransform(got);
    ExpectMatrix(got, CTransformMatrix(3, 0, 0, 3, 0, 0));
    // TransformBy applies in the element's own space.
    ASSERT_TRUE(e->SetTransform(CTransformMatrix(2, 0, 0, 2, 0, 0), 1));
    // The shift by 1 happens before the element's scale of 2 and so comes out as e = 2; applied
    // after the scale it would be 1.
    ASSERT_TRUE(e->TransformBy(CTransformMatrix(1, 0, 0, 1, 1, 0), 1));
    e->GetTransform(got);
    ExpectMatrix(got, CTransformMatrix(2, 0, 0, 2, 2, 0));
}

// Both elements hang below the same clip. Mode 3 moves the clip along with its element, so
// changing the shared state in place would move e2 as well; e1 needs its own copy of the clip
// first.
TEST(Transformations, ClipPreservingOnSharedClipCopiesIt) {
    CObjectPtr<CElementState> root = Ctm(nullptr, CTransformMatrix());
    CObjectPtr<CElementState> scale = Ctm(root, CTransformMatrix(2, 0, 0, 2, 0, 0));
    CObjectPtr<CElementState> clip = Clip(scale, 0, Rect(0, 0, 5, 5));
    CObjectPtr<CElement> e1 = ImageUnder(clip);
    CObjectPtr<CElement> e2 = ImageUnder(clip);
    std::vector<CElementState*> before;
    // The pointers are compared later, not just the matrices: e2 must keep the very same states,
    // not equal replacements.
    CElementState::CollectChain(e2->GetTerminalState(), before);

    const CTransformMatrix m(1, 0, 0, 1, 10, 0);
    ASSERT_TRUE(e1->SetTransform(m, 3));
    CTransformMatrix got;
    e1->GetTransform(got);
    ExpectMatrix(got, m);
    std::vector<CElementState*> after;
    CElementState::CollectChain(e2->GetTerminalState(), after);
    EXPECT_EQ(after, before);
    CTransformMatrix other;
    e2->GetTransform(other);
    ExpectMatrix(other, CTransformMatrix(2, 0, 0, 2, 0, 0));
    std::vector<CElementState*> chain;
    CElementState::CollectChain(e1->GetTerminalState(), chain);
    // The matrix goes between the clip copy and the scale, so it acts on clip and image together.
    // With an identity terminal it has to be (0.5 0 0 0.5 5 0), which the scale by 2 turns into
    // the requested (1 0 0 1 10 0).
    ASSERT_EQ(chain.size(), 5u); // terminal, clip copy, inserted matrix, scale, root
    EXPECT_NE(chain[1], clip.Get());
    EXPECT_TRUE(chain[1]->Equals(clip));
    EXPECT_EQ(chain[2]->GetKind(), CElementState::eMatrix);
    EXPECT_EQ(chain[3], scale.Get());

    // Relative: by (1 0 0 1 0 5) in the element's own space.
    ASSERT_TRUE(e1->TransformBy(CTransformMatrix(1, 0, 0, 1, 0, 5), 3));
    e1->GetTransform(got);
    ExpectMatrix(got, CTransformMatrix(1, 0, 0, 1, 10, 5));
    e2->GetTransform(other);
    ExpectMatrix(other, CTransformMatrix(2, 0, 0, 2, 0, 0));
}

TEST(Transformations, ClipPreservingFailsOnSingularProducts) {
    CObjectPtr<CElementState> root = Ctm(nullptr, CTransformMatrix());
    // The zero in d flattens everything below this state, so its matrix has no inverse. The
    // requested matrix is invertible, but no terminal could produce it, and both modes must fail
    // with the terminal left as the identity.
    CObjectPtr<CElementState> flat = Ctm(root, CTransformMatrix(1, 0, 0, 0, 0, 0));
    CObjectPtr<CElement> e = ImageUnder(flat);
    EXPECT_FALSE(e->SetTransform(CTransformMatrix(1, 0, 0, 1, 0, 0), 3));
    EXPECT_FALSE(e->SetTransform(CTransformMatrix(1, 0, 0, 1, 0, 0), 1));
    ExpectMatrix(e->GetTerminalState()->m_matrix, CTransformMatrix());
}

TEST(Elements, BoxesAndGroupTransform) {
    CObjectPtr<CElementState> root = Ctm(nullptr, CTransformMatrix());
    // Both paths get the same arguments apart from the painting operator. The box of the stroked
    // one grows by 1 on each side, half of a line width of 2; the filled one keeps the box of its
    // vertices.
    CObjectPtr<CElement> stroked(new CPathElement(new CElementStateTerminal(root, CTransformMatrix()),
                                                  PathOp(Rect(0, 0, 10, 10), "S", -1, 2), nullptr));
    CObjectPtr<CElement> filled(new CPathElement(new CElementStateTerminal(root, CTransformMatrix()),
                                                 PathOp(Rect(0, 0, 10, 10), "f", -1, 2), nullptr));
    BSE::CRect box;
    stroked->GetBBox(box);
    EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}), std::vector<double>({-1, -1, 11, 11}));
    filled->GetBBox(box);
    EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}), std::vector<double>({0, 0, 10, 10}));
    CObjectPtr<CElement> image = ImageUnder(root);
    // Boxes are given in the element's own space: after scaling to 100 by 50 the image still
    // reports the unit square.
    image->SetTransform(CTransformMatrix(100, 0, 0, 50, 0, 0), 1);
    image->GetBBox(box);
    EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}), std::vector<double>({0, 0, 1, 1}));

    CObjectPtr<CTestGroup> group(new CTestGroup([] { return std::vector<DOC::COperator>(); }));
    // The group's own matrix is part of the element's transformation, so e reads 5 under an
    // identity chain. SetTransform has to allow for it, or the total read back would still carry a
    // shift. The group's box stays 4 wide in spite of the scale by 2.
    group->m_matrix = CTransformMatrix(1, 0, 0, 1, 5, 0);
    group->m_box = BSE::CRect(0, 0, 4, 4);
    CObjectPtr<CElement> g(
        new CGroupElement(new CElementStateTerminal(root, CTransformMatrix()), GroupOp(group), nullptr));
    CTransformMatrix got;
    g->GetTransform(got);
    ExpectMatrix(got, CTransformMatrix(1, 0, 0, 1, 5, 0));
    ASSERT_TRUE(g->SetTransform(CTransformMatrix(2, 0, 0, 2, 0, 0), 1));
    g->GetTransform(got);
    ExpectMatrix(got, CTransformMatrix(2, 0, 0, 2, 0, 0));
    EXPECT_EQ(g->GetBBox(box), 1);
    EXPECT_EQ(box.x2, 4);
}

TEST(Copying, ElementsAndGroups) {
    CObjectPtr<CThing> font(new CThing);
    CObjectPtr<CElementState> root = Ctm(nullptr, CTransformMatrix(1, 0, 0, 1, 0, 3));
    CObjectPtr<CElementState> clip = Clip(root, 0, Rect(0, 0, 1, 1));
    CObjectPtr<CElementState> text(new CElementStateClipText(clip, {Item(font, "a")}));
    CObjectPtr<CElement> e(new CImageElement(
        new CElementStateTerminal(text, CTransformMatrix(2, 0, 0, 2, 0, 0)), Image(), nullptr));
    CTestCopier copier;
    // With fonts refused the copied chain still has all four states in their order: terminal, text
    // clip without items, clip path, root. Matrices and vertices are equal, but the clip is a new
    // state.
    copier.m_bFonts = false;
    CObjectPtr<CElement> copy = CopyElement(&copier, e);
    ASSERT_TRUE(copy);
    std::vector<CElementState*> chain;
    CElementState::CollectChain(copy->GetTerminalState(), chain);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(static_cast<CElementStateClipText*>(chain[1])->m_aItems.size(), 0u);
    EXPECT_TRUE(chain[2]->Equals(clip));
    EXPECT_NE(chain[2], clip.Get());
    EXPECT_TRUE(chain[3]->Equals(root));
    EXPECT_EQ(copy->GetTerminalState()->m_matrix.a, 2);
    EXPECT_EQ(copy->GetType(), CElement::eImage);

    CObjectPtr<CTestGroup> group(new CTestGroup([] { return std::vector<DOC::COperator>(); }));
    DOC::COperator op = GroupOp(group, 0.5);
    // The mask is set before the operator is moved into the element, because the move empties op.
    op.GetGroup()->m_pSoftMask = new CTestSoftMask;
    CObjectPtr<CGroupElement> g(
        new CGroupElement(new CElementStateTerminal(root, CTransformMatrix()), std::move(op), nullptr));
    CObjectPtr<CElement> gc = CopyGroupElement(&copier, g);
    ASSERT_TRUE(gc);
    EXPECT_EQ(gc->GetOperator().GetGroup()->m_dAlpha, 0.5);
    EXPECT_NE(gc->GetOperator().GetGroup()->m_pGroup.Get(),
              static_cast<DOC::ITransparencyGroup*>(group.Get()));
    // A mask or group that can't be copied makes the whole copy fail with null, unlike a font,
    // which costs just its text item. Masks are switched on again before groups are switched off,
    // so each failure is tested alone.
    copier.m_bMasks = false;
    EXPECT_FALSE(CopyGroupElement(&copier, g));
    copier.m_bMasks = true;
    copier.m_bGroups = false;
    EXPECT_FALSE(CopyGroupElement(&copier, g));
}

TEST(Operators, MoveCopyAndEmptyCopies) {
    DOC::COperator a = TextOp({edittest::Run(new CThing, 10, {"x", "y"})});
    DOC::COperator b(a);
    ASSERT_NE(b.GetText(), nullptr);
    // Copying duplicates the runs, so each operator has its own and can change or release them
    // without touching the other. This has to be checked before the move below, which leaves a
    // with code and kind 0.
    EXPECT_NE(b.GetText()->m_aRuns[0], a.GetText()->m_aRuns[0]);
    EXPECT_EQ(b.GetText()->m_aRuns[0]->m_aStrings, a.GetText()->m_aRuns[0]->m_aStrings);
    DOC::COperator c(std::move(a));
    EXPECT_EQ(a.m_nCode, 0);
    EXPECT_EQ(a.m_nKind, 0);
    EXPECT_EQ(c.m_nCode, DOC::COperator::eText);
    DOC::COperator odd(7);
    // An unknown kind gives an empty copy: code 7 becomes 0 instead of being kept next to a
    // payload that couldn't be duplicated.
    odd.m_nKind = 99;
    odd.m_pPayload = &odd; // a kind the model cannot copy
    DOC::COperator copy(odd);
    EXPECT_EQ(copy.m_nCode, 0);
    // The payload points to odd itself, which is on the stack. Kind and pointer are cleared before
    // the destructor runs, so that it finds nothing to release.
    odd.m_nKind = 0;
    odd.m_pPayload = nullptr;
}

} // namespace
