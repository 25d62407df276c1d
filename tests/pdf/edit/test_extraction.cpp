// Extraction of elements from operator streams and writing them back.
#include <gtest/gtest.h>

#include "edit_doubles.h"

using namespace edittest;
using namespace PDF::Edit;
using Ops = std::vector<DOC::COperator>;

namespace {

// Tests count the reports with this code, not the restores: two restores after a bare matrix give
// 3.
constexpr uint32_t kStack = 0x80410511u;

// The states above an element, from the element up, without the chain's root.
std::string Chain(CElement* e) {
    // The walk starts at the parent of the terminal state and stops before the state that has no
    // parent. An element directly under the root gives an empty string; one clipped inside a
    // scaling gives "W0 > cm(2 0 0 2 0 0)", innermost first.
    std::string s;
    for (CElementState* st = e->GetTerminalState()->GetParent(); st != nullptr && st->GetParent() != nullptr;
         st = st->GetParent()) {
        if (!s.empty())
            s += " > ";
        if (st->GetKind() == CElementState::eMatrix)
            s += "cm(" + Matrix(static_cast<CElementStateCtm*>(st)->m_matrix) + ")";
        else if (st->GetKind() == CElementState::eClipPath)
            s += "W" + std::to_string(static_cast<CElementStateClipPath*>(st)->m_nRule);
        else
            s += "T";
    }
    return s;
}

// The names are indexed by the element type, so their order must match the type values. Anything
// outside the table reads "?".
const char* TypeName(int t) {
    static const char* names[] = {"path", "image", "mask", "text", "group", "sh"};
    return t >= 0 && t < 6 ? names[t] : "?";
}

// Each element is its type with its chain in brackets, as in "path [W0]; image []", in page order.
std::string Elements(CEditorPage& page) {
    std::string s;
    for (auto& e : page.GetElements())
        s += std::string(s.empty() ? "" : "; ") + TypeName(e->GetType()) + " [" + Chain(e) + "]";
    return s;
}

// The same form as CRecorder::Text, but for what was saved into a content.
std::string Written(const CMemoryContent& c) {
    std::string s;
    for (const auto& op : c.m_written)
        s += (s.empty() ? "" : ", ") + Describe(op);
    return s;
}

// One row gives the stream to read, the elements expected after loading, the number of stack
// reports, and the operators expected after saving the page unchanged.
struct SCase {
    const char* name;
    std::function<Ops()> make;
    const char* elements;
    int stackReports;
    const char* written;
};

// Each operator is forwarded into push_back, where an initializer list would have to copy it. The
// comma fold keeps the order of the arguments.
template <class... T> Ops List(T&&... ops) {
    Ops v;
    (v.push_back(std::forward<T>(ops)), ...);
    return v;
}

// Builds a new run on every call, because the factories that use it run again on each Reset.
std::vector<DOC::CTextRun*> OneRun() {
    return {Run(new CThing, 10, {"ab"})};
}

// Saves, restores and matrices do not become elements; they end up as the chain of states above
// each one. Saving works from those chains, so the output can have fewer brackets than the input
// and still draw the same.
TEST(Extraction, TableOfStreams) {
    const SCase cases[] = {
        {"save matrix path restore",
         [] {
             // The second path comes after the restore, so its chain is empty and the writer has
             // to close the bracket before it.
             return List(Save(), Cm(2, 0, 0, 2, 0, 0), PathOp(Rect(0, 0, 1, 1), "S"), Restore(),
                         PathOp(Rect(0, 0, 1, 1), "S"));
         },
         "path [cm(2 0 0 2 0 0)]; path []", 0, "q, cm(2 0 0 2 0 0), path S, Q, path S"},
        {"clip-only path",
         [] { return List(PathOp(Rect(0, 0, 5, 5), "", 0), PathOp(Rect(0, 0, 1, 1), "f")); }, "path [W0]", 0,
         "q, path W, path f, Q"},
        {"filled path that clips",
         [] { return List(PathOp(Rect(0, 0, 5, 5), "f", 0), PathOp(Rect(0, 0, 1, 1), "f")); },
         "path []; path [W0]", 0, "path f, q, path W, path f, Q"},
        {"lone restore", [] { return List(Restore()); }, "", 1, ""},
        {"matrix then restore",
         [] { return List(Cm(2, 0, 0, 2, 0, 0), Restore(), PathOp(Rect(0, 0, 1, 1), "f")); }, "path []", 1,
         "path f"},
        {"matrix then two restores",
         [] { return List(Cm(2, 0, 0, 2, 0, 0), Restore(), Restore(), PathOp(Rect(0, 0, 1, 1), "f")); },
         "path []", 3, "path f"},
        {"save two matrices restore",
         [] {
             // Both matrices belong to one save, so a single restore drops them together. No
             // element was drawn under them, and so neither they nor the save are written.
             return List(Save(), Cm(2, 0, 0, 2, 0, 0), Cm(1, 0, 0, 1, 3, 3), Restore(),
                         PathOp(Rect(0, 0, 1, 1), "f"));
         },
         "path []", 0, "path f"},
        {"render mode 7", [] { return List(TextOp(OneRun(), 7), PathOp(Rect(0, 0, 1, 1), "f")); }, "path [T]",
         0, "q, text1 clip, path f, Q"},
        {"render mode 6", [] { return List(TextOp(OneRun(), 6), PathOp(Rect(0, 0, 1, 1), "f")); },
         "text []; path [T]", 0, "text1, q, text1 clip, path f, Q"},
        {"two elements under one clip",
         [] { return List(PathOp(Rect(0, 0, 5, 5), "", 1), PathOp(Rect(0, 0, 1, 1), "f"), Image()); },
         "path [W1]; image [W1]", 0, "q, path W*, path f, image, Q"},
        {"M then C, then M alone",
         [] {
             // The inner restore takes away the clip but not the matrix. The writer therefore
             // gives the clip a bracket of its own: closing it leaves the matrix in force for the
             // stroked path, and the last Q ends the matrix.
             return List(Save(), Cm(2, 0, 0, 2, 0, 0), Save(), PathOp(Rect(0, 0, 5, 5), "", 0),
                         PathOp(Rect(0, 0, 1, 1), "f"), Restore(), PathOp(Rect(0, 0, 1, 1), "S"), Restore());
         },
         "path [W0 > cm(2 0 0 2 0 0)]; path [cm(2 0 0 2 0 0)]", 0,
         "q, cm(2 0 0 2 0 0), q, path W, path f, Q, path S, Q"},
        {"repeated equal matrix is written once",
         [] {
             // The two matrices come from separate operators under separate saves, so the writer
             // has to match them by value. Since they are equal, the bracket stays open between
             // the images.
             return List(Save(), Cm(2, 0, 0, 2, 0, 0), Image(), Restore(), Save(), Cm(2, 0, 0, 2, 0, 0),
                         Image(), Restore());
         },
         "image [cm(2 0 0 2 0 0)]; image [cm(2 0 0 2 0 0)]", 0, "q, cm(2 0 0 2 0 0), image, image, Q"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CObjectPtr<CMemoryContent> content(new CMemoryContent(c.make));
        CRecordingContext ctx;
        CObjectPtr<CEditorPage> page(new CEditorPage(content, &ctx, true));
        page->Load();
        EXPECT_EQ(Elements(*page), c.elements);
        EXPECT_EQ(ctx.Count(kStack), c.stackReports);
        EXPECT_EQ(page->GetCount(), static_cast<int>(page->GetElements().size())); // loads once
        ASSERT_TRUE(page->Save());
        // Saving goes to m_written and leaves the factory alone, so the comparison sees the output
        // and not the input.
        EXPECT_EQ(Written(*content), c.written);
    }
}

TEST(Extraction, UnknownOperatorsAreReportedAndSkipped) {
    CObjectPtr<CMemoryContent> content(new CMemoryContent([] { return List(DOC::COperator(42), Image()); }));
    CRecordingContext ctx;
    CEditorPage page(content, &ctx, false);
    // GetCount loads the page by itself, so it has to come before the checks on the context. The
    // unknown operator gives no element, and the image after it is still read.
    EXPECT_EQ(page.GetCount(), 1);
    ASSERT_EQ(ctx.Count(0x80300050u), 1);
    EXPECT_EQ(ctx.m_reported[0].Get("feature"), "unknown operator");
}

// A group is dissolved when flattening is on, it has no flags, its alpha is 1 and it has no soft
// mask. Its elements then sit under the group matrix and, inside that, a clip to its box, which
// stand in for the group. If one condition fails, the group stays a single element.
TEST(Extraction, FlatteningPlainGroupsOnly) {
    auto inner = [] { return List(PathOp(Rect(0, 0, 1, 1), "f"), Image()); };
    struct SGroupCase {
        const char* name;
        int flags;
        double alpha;
        bool mask;
        bool flatten;
        const char* elements;
    } cases[] = {
        {"plain", 0, 1.0, false, true, "path [W1 > cm(1 0 0 1 5 5)]; image [W1 > cm(1 0 0 1 5 5)]; path []"},
        {"plain, flattening off", 0, 1.0, false, false, "group []; path []"},
        {"isolated", DOC::ITransparencyGroup::eIsolated, 1.0, false, true, "group []; path []"},
        {"knockout", DOC::ITransparencyGroup::eKnockout, 1.0, false, true, "group []; path []"},
        {"alpha 0.5", 0, 0.5, false, true, "group []; path []"},
        {"soft mask", 0, 1.0, true, true, "group []; path []"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CObjectPtr<CTestGroup> group(new CTestGroup(inner));
        group->m_matrix = BSE::CTransformMatrix(1, 0, 0, 1, 5, 5);
        group->m_nFlags = c.flags;
        CTestGroup* g = group;
        double alpha = c.alpha;
        bool mask = c.mask;
        CObjectPtr<CMemoryContent> content(new CMemoryContent([g, alpha, mask] {
            // The operator is made first because GroupOp takes no mask; the mask is then set on
            // the payload.
            DOC::COperator op = GroupOp(g, alpha);
            if (mask)
                op.GetGroup()->m_pSoftMask = new CTestSoftMask;
            // The path after the group shows that the matrix and clip of a flattened group end
            // with it: its chain is empty in every case.
            return List(std::move(op), PathOp(Rect(0, 0, 1, 1), "f"));
        }));
        CRecordingContext ctx;
        CEditorPage page(content, &ctx, c.flatten);
        page.Load();
        EXPECT_EQ(Elements(page), c.elements);
        // Keeping a group whole is a normal outcome and reports nothing.
        EXPECT_EQ(ctx.m_reported.size(), 0u);
    }
}

// The restores drop the inner scaling but stop at the group's own states: the image still has the
// box clip and the group matrix above it. The path after the group is back at the page's root.
TEST(Extraction, RestoresInsideAGroupNeverLeaveIt) {
    CObjectPtr<CTestGroup> group(
        new CTestGroup([] { return List(Cm(2, 0, 0, 2, 0, 0), Restore(), Restore(), Image()); }));
    group->m_matrix = BSE::CTransformMatrix(1, 0, 0, 1, 5, 5);
    CTestGroup* g = group;
    CObjectPtr<CMemoryContent> content(
        new CMemoryContent([g] { return List(GroupOp(g), PathOp(Rect(0, 0, 1, 1), "f")); }));
    CRecordingContext ctx;
    CEditorPage page(content, &ctx, true);
    page.Load();
    EXPECT_EQ(Elements(page), "image [W1 > cm(1 0 0 1 5 5)]; path []");
    EXPECT_EQ(ctx.Count(kStack), 3);
}

// Run a paints and clips, b clips, and c paints. The text element therefore receives a and c, and
// the clip state above the following image receives a and b.
TEST(Extraction, TextRunsSplitIntoClipAndPaint) {
    CObjectPtr<CThing> font(new CThing);
    CObjectPtr<CMemoryContent> content(new CMemoryContent([f = font.Get()] {
        DOC::COperator op =
            TextOp({edittest::Run(f, 10, {"a"}), edittest::Run(f, 10, {"b"}), edittest::Run(f, 10, {"c"})});
        DOC::CTextPayload* p = op.GetText();
        p->m_aRuns[0]->m_bClip = 1; // painted and clipping
        p->m_aRuns[1]->m_bClip = 1; // clipping only
        // Mode 0 gave every run a fill; taking this one away leaves a run that clips without
        // painting.
        p->m_aRuns[1]->m_fill.m_pColorSpace = nullptr;
        return List(std::move(op), Image());
    }));
    CEditorPage page(content, nullptr, false);
    ASSERT_EQ(page.GetCount(), 2);
    auto* text = static_cast<CTextElement*>(page.GetElement(0));
    ASSERT_EQ(text->GetFragmentCount(), 2);
    EXPECT_EQ(text->GetOperator().GetText()->m_aRuns[1]->m_aStrings[0], "c");
    // The painted half of run a loses its clip flag, or writing the element would clip a second
    // time.
    EXPECT_EQ(text->GetOperator().GetText()->m_aRuns[0]->m_bClip, 0);
    // The clip starts after the text, so it is found above the image and not above the text
    // element itself.
    auto* clip = static_cast<CElementStateClipText*>(page.GetElement(1)->GetTerminalState()->GetParent());
    ASSERT_EQ(clip->GetKind(), CElementState::eClipText);
    ASSERT_EQ(clip->m_aItems.size(), 2u);
    EXPECT_EQ(clip->m_aItems[1].m_aStrings[0], "b");
}

// Flattening opens a and takes its image. On meeting a again, directly or by way of b, it keeps
// that inner group as an element and reports once. Both rounds therefore give the same two
// elements.
TEST(Extraction, GroupsThatDrawThemselvesStop) {
    // Directly, and through another group.
    for (int through = 0; through < 2; ++through) {
        SCOPED_TRACE(through);
        CObjectPtr<CTestGroup> a(new CTestGroup(nullptr));
        CObjectPtr<CTestGroup> b(new CTestGroup(nullptr));
        // The lambdas capture bare pointers because a counted one stored in a group's own factory
        // would keep that group alive for good.
        CTestGroup* pa = a;
        CTestGroup* pb = b;
        a->m_make = [pa, pb, through] { return List(Image(), GroupOp(through ? pb : pa)); };
        b->m_make = [pa] { return List(GroupOp(pa)); };
        CObjectPtr<CMemoryContent> content(new CMemoryContent([pa] { return List(GroupOp(pa)); }));
        CRecordingContext ctx;
        CEditorPage page(content, &ctx, true);
        page.Load();
        EXPECT_EQ(ctx.Count(0x8041051Bu), 1);
        ASSERT_EQ(page.GetCount(), 2);
        EXPECT_EQ(page.GetElement(0)->GetType(), CElement::eImage);
        EXPECT_EQ(page.GetElement(1)->GetType(), CElement::eGroup);
    }
}

// Each group holds just the next one, and the last holds an image. The chain is five longer than
// the limit, so flattening stops on the way, keeps the group it has reached as one element, and
// never gets to the image. The code reported is the same as for a group that draws itself.
TEST(Extraction, DeepGroupNestingStopsAtTheLimit) {
    std::vector<CObjectPtr<CTestGroup>> groups;
    for (int i = 0; i < kMaxFlattenDepth + 5; ++i)
        groups.emplace_back(new CTestGroup(nullptr));
    // A second pass, since each factory needs the pointer of the group that follows.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        CTestGroup* next = i + 1 < groups.size() ? groups[i + 1].Get() : nullptr;
        groups[i]->m_make = [next] { return next ? List(GroupOp(next)) : List(Image()); };
    }
    CTestGroup* first = groups[0];
    CObjectPtr<CMemoryContent> content(new CMemoryContent([first] { return List(GroupOp(first)); }));
    CRecordingContext ctx;
    CEditorPage page(content, &ctx, true);
    ASSERT_EQ(page.GetCount(), 1);
    EXPECT_EQ(page.GetElement(0)->GetType(), CElement::eGroup);
    EXPECT_EQ(ctx.Count(0x8041051Bu), 1);
}

// Begin takes a generator and refuses a second one while it is held. End(true) lets it go;
// End(false) succeeds but keeps it, so another End(true) is needed before the next Begin. End
// fails when no generator is held.
TEST(Writer, BeginAndEndBrackets) {
    CObjectPtr<CMemoryContent> content(new CMemoryContent([] { return Ops(); }));
    CObjectPtr<CContent> writer(new CContent(content));
    CObjectPtr<CRecorder> rec(new CRecorder);
    EXPECT_FALSE(writer->End(true));
    writer->Put(CObjectPtr<CElement>()); // nothing without Begin
    EXPECT_TRUE(writer->Begin(rec));
    EXPECT_FALSE(writer->Begin(rec));
    EXPECT_TRUE(writer->End(false));
    EXPECT_FALSE(writer->Begin(rec)); // still holds the generator
    EXPECT_TRUE(writer->End(true));
    EXPECT_FALSE(writer->End(true));
    EXPECT_TRUE(writer->Begin(rec));
}

// Here the matrix sits in the element's own terminal state and not in the chain. The writer still
// puts it in a bracket, so it cannot affect what follows, and writes nothing for the identity
// root.
TEST(Writer, TerminalMatrixIsBracketed) {
    CObjectPtr<CElementStateCtm> root(new CElementStateCtm(nullptr, BSE::CTransformMatrix()));
    CObjectPtr<CElement> e(new CImageElement(
        new CElementStateTerminal(root, BSE::CTransformMatrix(2, 0, 0, 2, 0, 0)), Image(), nullptr));
    CObjectPtr<CMemoryContent> content(new CMemoryContent([] { return Ops(); }));
    CObjectPtr<CContent> writer(new CContent(content));
    CObjectPtr<CRecorder> rec(new CRecorder);
    ASSERT_TRUE(writer->Begin(rec));
    writer->Put(e);
    // Ending the writer closes any bracket still open, so the output has to be read after this
    // call.
    writer->End(true);
    EXPECT_EQ(rec->Text(), "q, cm(2 0 0 2 0 0), image, Q");
    EXPECT_EQ(e->GetOperator().m_nCode, DOC::COperator::eImage); // the element keeps its operator
}

// An identity root is left out, but one that moves by 7 has to be written or the elements would be
// misplaced. The bracket stays open across both calls of Put, so the matrix appears once and the
// final Q comes from End.
TEST(Writer, NonIdentityRootIsWritten) {
    CObjectPtr<CElementStateCtm> root(new CElementStateCtm(nullptr, BSE::CTransformMatrix(1, 0, 0, 1, 7, 0)));
    CObjectPtr<CElement> e(
        new CImageElement(new CElementStateTerminal(root, BSE::CTransformMatrix()), Image(), nullptr));
    CObjectPtr<CMemoryContent> content(new CMemoryContent([] { return Ops(); }));
    CObjectPtr<CContent> writer(new CContent(content));
    CObjectPtr<CRecorder> rec(new CRecorder);
    writer->Begin(rec);
    writer->Put(e);
    writer->Put(e);
    writer->End(true);
    EXPECT_EQ(rec->Text(), "q, cm(1 0 0 1 7 0), image, image, Q");
}

// Null content is allowed: the page counts no elements, and Save fails because there is nothing to
// write to.
TEST(EditorPage, WithoutContent) {
    CEditorPage page(nullptr, nullptr, true);
    EXPECT_EQ(page.GetCount(), 0);
    EXPECT_FALSE(page.HasContent());
    EXPECT_FALSE(page.Save());
}

} // namespace
