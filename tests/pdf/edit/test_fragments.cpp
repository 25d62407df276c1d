// Text fragments and the text helper cache: glyph positions, boxes, writing direction,
// Unicode, loading each font once, and the fragments of text elements.
#include <gtest/gtest.h>

#include "edit_doubles.h"

using namespace edittest;
using namespace PDF::Edit;
using namespace cmapdecodingtest;
using BSE::CTransformMatrix;

namespace {

class CMetricFont : public CTestSimpleFont {
public:
    // At font size 10, in thousandths of the size, these give a top of 8 and a bottom of -2, the
    // heights the box checks expect.
    void GetDescriptor(DOC::CFontDescriptorInfo& info) override {
        info.m_dAscent = 800;
        info.m_dDescent = -200;
    }
};

class CFailingFont : public CTestSimpleFont {
public:
    // Counts before it throws, so a failed load is counted like any other; counting after the
    // throw would leave the number at 0 and hide repeated attempts.
    void GetWidths(DOC::CWidthTable&) override {
        ++m_nWidthLoads;
        throw BSE::CError(0x80310002u);
    }
    int m_nWidthLoads = 0;
};

// Maps the two-byte codes 0000 to 00FF to CIDs starting at 0. The program text sets no writing
// mode, so the direction comes from the override alone.
class CVerticalCustomCmap : public CTestCustomCmap {
public:
    CVerticalCustomCmap(int mode)
        : CTestCustomCmap(Program("1 begincidrange <0000> <00FF> 0 endcidrange"),
                          Info("Adobe", "Identity", 0)),
          m_nMode(mode) {}
    int GetWritingMode() override { return m_nMode; }
    int m_nMode;
};

// At size 10 the advances are 5 for a, 2.5 for the space and 6 for b. Three different widths make
// a mixed-up glyph visible in the positions.
CObjectPtr<CMetricFont> AbFont() {
    CObjectPtr<CMetricFont> font(new CMetricFont);
    font->m_widths.AddRange('a', 1, 500);
    font->m_widths.AddRange(' ', 1, 250);
    font->m_widths.AddRange('b', 1, 600);
    return font;
}

// The order of the members matters: the cache is given the address of ctx, so ctx has to exist
// first. Elements keep being used with the address of the cache, so a test declares its fixture
// before its elements, which are then destroyed ahead of it.
struct SFixture {
    CObjectPtr<CElementState> root{new CElementStateCtm(nullptr, CTransformMatrix())};
    CRecordingContext ctx;
    CTextHelperCache cache{&ctx};
    // Each call builds a new terminal state under the shared root, both with identity matrices, so
    // positions and boxes depend on the runs alone. The tests never delete the runs they pass in.
    CObjectPtr<CTextElement> Element(std::vector<DOC::CTextRun*> runs) {
        return CObjectPtr<CTextElement>(new CTextElement(new CElementStateTerminal(root, CTransformMatrix()),
                                                         TextOp(std::move(runs)), &cache, &ctx));
    }
};

TEST(TextFragments, HorizontalPositionsAndBox) {
    SFixture f;
    CObjectPtr<CMetricFont> font = AbFont();
    DOC::CTextRun* run = edittest::Run(static_cast<DOC::IFont*>(font.Get()), 10, {"a b"});
    // Character spacing follows each glyph, and word spacing is added after the space: a ends at 5
    // + 1 = 6, the space at 6 + 2.5 + 1 + 2 = 11.5. The box ends at 11.5 + 6 = 17.5, so the
    // character spacing after the last glyph is not part of it.
    run->m_dCharSpacing = 1;
    run->m_dWordSpacing = 2;
    CObjectPtr<CTextElement> e = f.Element({run});
    ASSERT_EQ(e->GetFragmentCount(), 1);
    CTextFragment* frag = e->GetFragment(0);
    EXPECT_EQ(frag->GetGlyphPositions(), (std::vector<double>{0, 6, 11.5}));
    BSE::CRect box = frag->GetBBox();
    EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}), std::vector<double>({0, -2, 17.5, 8}));
    EXPECT_FALSE(frag->IsVertical());
    // Rise and the text matrix.
    DOC::CTextRun* moved = edittest::Run(static_cast<DOC::IFont*>(font.Get()), 10, {"a"});
    // The rise lifts both edges by 1, from -2 and 8 to -1 and 9, while the text matrix moves the
    // box to x = 100. With an advance of 5 the right edge is 105.
    moved->m_dRise = 1;
    moved->m_textMatrix = CTransformMatrix(1, 0, 0, 1, 100, 0);
    CObjectPtr<CTextElement> e2 = f.Element({moved});
    BSE::CRect r;
    EXPECT_EQ(e2->GetBBox(r), 1);
    EXPECT_EQ(std::vector<double>({r.x1, r.y1, r.x2, r.y2}), std::vector<double>({100, -1, 105, 9}));
    CTransformMatrix m;
    e2->GetFragment(0)->GetTransform(m);
    EXPECT_EQ(m.e, 100);
}

TEST(TextFragments, AdjustmentMovesTheString) {
    SFixture f;
    CObjectPtr<CMetricFont> font = AbFont();
    CObjectPtr<CTextElement> plain =
        f.Element({edittest::Run(static_cast<DOC::IFont*>(font.Get()), 10, {"a", "a"})});
    // An adjustment applies before the string with the same index and is subtracted in thousandths
    // of the font size: 250 / 1000 * 10 = 2.5, so the second a starts at 5 - 2.5. Applied after
    // its string, it would leave the position at 5.
    CObjectPtr<CTextElement> adjusted =
        f.Element({edittest::Run(static_cast<DOC::IFont*>(font.Get()), 10, {"a", "a"}, {0, 250})});
    EXPECT_EQ(plain->GetFragment(0)->GetGlyphPositions(), (std::vector<double>{0, 5}));
    EXPECT_EQ(adjusted->GetFragment(0)->GetGlyphPositions(), (std::vector<double>{0, 2.5}));
}

// Covers both sources of the direction: the name of a standard CMap and the writing mode reported
// by a custom one. Each has a horizontal counterpart, so a fixed answer fails.
TEST(TextFragments, WritingDirection) {
    struct SCase {
        const char* name;
        CObjectPtr<DOC::ICmapEncoding> cmap;
        bool vertical;
    } cases[] = {
        {"Identity-V", new CTestStandardCmap("Identity-V", Info("Adobe", "Identity", 0)), true},
        {"Identity-H", new CTestStandardCmap("Identity-H", Info("Adobe", "Identity", 0)), false},
        {"custom, mode 1", new CVerticalCustomCmap(1), true},
        {"custom, mode 0", new CVerticalCustomCmap(0), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SFixture f;
        CObjectPtr<CTestCidFont> font(new CTestCidFont);
        font->m_pEncoding = c.cmap;
        font->m_widths.SetDefault(1000);
        // The length is passed explicitly because the string begins with a zero byte and would
        // otherwise end up empty. Its four bytes are two codes, 0001 and 0002.
        CObjectPtr<CTextElement> e = f.Element(
            {edittest::Run(static_cast<DOC::IFont*>(font.Get()), 10, {std::string("\0\1\0\2", 4)})});
        CTextFragment* frag = e->GetFragment(0);
        BSE::CRect box;
        // An error is recorded here and the loop goes on, so one CMap that fails to decode doesn't
        // keep the remaining cases from running.
        try {
            box = frag->GetBBox();
        } catch (const BSE::CError& error) {
            ADD_FAILURE() << std::hex << error.GetCode();
        }
        EXPECT_EQ(frag->IsVertical(), c.vertical);
        // Vertical glyphs advance downwards by 10 and are centred on the line: a width of 10 gives
        // x from -5 to 5, and two advances take the box from 0 down to -20.
        if (c.vertical) {
            EXPECT_EQ(frag->GetGlyphPositions(), (std::vector<double>{0, -10}));
            EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}),
                      std::vector<double>({-5, -20, 5, 0}));
        } else {
            EXPECT_EQ(frag->GetGlyphPositions(), (std::vector<double>{0, 10}));
            EXPECT_EQ(box.x2, 20);
        }
    }
}

// Three bytes are one complete two-byte code and a lone byte. The first measuring call throws, but
// keeps what it decoded; later calls return that one glyph, with its width of 10, and don't throw
// again. The order of the calls is therefore part of the test.
TEST(TextFragments, DecodingErrorsLeaveTheMeasuringOnce) {
    SFixture f;
    CObjectPtr<CTestCidFont> font(new CTestCidFont);
    font->m_pEncoding = new CTestStandardCmap("Identity-H", Info("Adobe", "Identity", 0));
    font->m_widths.SetDefault(1000);
    CObjectPtr<CTextElement> e =
        f.Element({edittest::Run(static_cast<DOC::IFont*>(font.Get()), 10, {std::string("\0\1\0", 3)})});
    BSE::CRect r;
    try {
        e->GetBBox(r);
        ADD_FAILURE() << "no decoding error";
    } catch (const BSE::CError& error) {
        EXPECT_EQ(error.GetCode(), 0x80310002u);
    }
    EXPECT_EQ(e->GetFragment(0)->GetGlyphPositions(), (std::vector<double>{0}));
    EXPECT_EQ(e->GetBBox(r), 1);
    EXPECT_EQ(r.x2, 10);
}

TEST(TextHelperCache, FontDataIsLoadedOnceEvenWhenItFails) {
    SFixture f;
    CObjectPtr<CFailingFont> font(new CFailingFont);
    auto* ifont = static_cast<DOC::IFont*>(font.Get());
    // Two runs share one font, so the second fragment has to find the failed load in the cache
    // instead of trying again.
    CObjectPtr<CTextElement> e =
        f.Element({edittest::Run(ifont, 10, {"a"}), edittest::Run(ifont, 10, {"b"})});
    ASSERT_EQ(e->GetFragmentCount(), 2);
    // The empty width table cannot decode the codes: each fragment reports that once.
    EXPECT_THROW(e->GetFragment(0)->GetBBox(), BSE::CError);
    EXPECT_THROW(e->GetFragment(1)->GetBBox(), BSE::CError);
    EXPECT_EQ(font->m_nWidthLoads, 1);
    // The count is taken after both failures. A new element on the same cache must leave it
    // unchanged, which shows that the result belongs to the cache and not to an element.
    const int loads = f.cache.GetLoadCount();
    CObjectPtr<CTextElement> again = f.Element({edittest::Run(ifont, 10, {"a"})});
    EXPECT_THROW(again->GetFragment(0)->GetBBox(), BSE::CError);
    EXPECT_EQ(font->m_nWidthLoads, 1);
    EXPECT_EQ(f.cache.GetLoadCount(), loads);
}

TEST(TextFragments, RunsWithoutStringsAndFontsMetricsMissing) {
    SFixture f;
    CObjectPtr<CTestSimpleFont> font(new CTestSimpleFont); // no ascent or descent
    font->m_widths.AddRange('a', 1, 500);
    auto* ifont = static_cast<DOC::IFont*>(font.Get());
    // The middle run has no strings and is removed from the payload as well, so fragment 1 and run
    // 1 are both "aa" and the two indexes stay in step.
    CObjectPtr<CTextElement> e = f.Element(
        {edittest::Run(ifont, 10, {"a"}), edittest::Run(ifont, 10, {}), edittest::Run(ifont, 10, {"aa"})});
    ASSERT_EQ(e->GetFragmentCount(), 2);
    const DOC::CTextPayload* p = e->GetOperator().GetText();
    ASSERT_EQ(p->m_aRuns.size(), 2u);
    EXPECT_EQ(e->GetFragment(1)->GetRun(), p->m_aRuns[1]);
    EXPECT_EQ(p->m_aRuns[1]->m_aStrings[0], "aa");
    BSE::CRect box = e->GetFragment(0)->GetBBox();
    EXPECT_EQ(box.y1, 0);
    EXPECT_EQ(box.y2, 0);

    // A fragment over a run without strings (made directly) reports nothing.
    DOC::CTextRun empty(ifont, 10);
    CObjectPtr<CTextFragment> lone(new CTextFragment(e->GetTerminalState(), &empty, &f.cache, nullptr));
    BSE::CRect zero = lone->GetBBox();
    EXPECT_EQ(std::vector<double>({zero.x1, zero.y1, zero.x2, zero.y2}), std::vector<double>({0, 0, 0, 0}));
    EXPECT_TRUE(lone->GetGlyphPositions().empty());
}

TEST(TextElements, RemovingFragments) {
    SFixture f;
    CObjectPtr<CMetricFont> font = AbFont();
    auto* ifont = static_cast<DOC::IFont*>(font.Get());
    CObjectPtr<CTextElement> e = f.Element(
        {edittest::Run(ifont, 10, {"a"}), edittest::Run(ifont, 10, {"b"}), edittest::Run(ifont, 10, {"ab"})});
    // Indexes outside 0 to 2 are ignored: 3 is one past the end, -1 lies before the start.
    e->RemoveFragment(3);
    e->RemoveFragment(-1);
    ASSERT_EQ(e->GetFragmentCount(), 3);
    // This reference keeps the fragment alive through its removal. The run leaves the operator at
    // the same time and passes to the fragment, which can still be measured.
    CObjectPtr<CTextFragment> detached = e->GetFragment(1);
    e->RemoveFragment(1);
    ASSERT_EQ(e->GetFragmentCount(), 2);
    const DOC::CTextPayload* p = e->GetOperator().GetText();
    ASSERT_EQ(p->m_aRuns.size(), 2u);
    EXPECT_EQ(p->m_aRuns[1]->m_aStrings[0], "ab");
    EXPECT_EQ(detached->GetRun()->m_aStrings[0], "b"); // owned by the fragment now
    EXPECT_EQ(detached->GetGlyphPositions(), (std::vector<double>{0}));
    detached = nullptr;

    // The clone gets its own copy of the operator, so emptying the original afterwards doesn't
    // touch the clone's runs. Its two fragments come from the two runs left after the removal.
    CObjectPtr<CElement> clone = e->Clone(e->GetTerminalState(), DOC::COperator(e->GetOperator()));
    EXPECT_EQ(static_cast<CTextElement*>(clone.Get())->GetFragmentCount(), 2);
    e->RemoveAllFragments();
    EXPECT_EQ(e->GetFragmentCount(), 0);
    EXPECT_TRUE(e->GetOperator().GetText()->m_aRuns.empty());
    // With no fragments GetBBox returns 0 and doesn't write to the rectangle, so a caller has to
    // check the result before using the box.
    BSE::CRect untouched(1, 2, 3, 4);
    EXPECT_EQ(e->GetBBox(untouched), 0);
    EXPECT_EQ(untouched.x2, 3);
}

TEST(TextFragments, Unicode) {
    SFixture f;
    CObjectPtr<CMetricFont> font = AbFont();
    // The map turns codes 61 and 62 into 0041 and 0042, values that differ from the codes, so
    // returning the codes unmapped would fail. GetUnicode joins the strings of the run,
    // GetUnicodeStrings keeps one entry for each.
    font->m_pToUnicode = new CTestToUnicode(Program("2 beginbfchar <61> <0041> <62> <0042> endbfchar"));
    CObjectPtr<CTextElement> e =
        f.Element({edittest::Run(static_cast<DOC::IFont*>(font.Get()), 10, {"ab", "b"})});
    EXPECT_EQ(Units(e->GetFragment(0)->GetUnicode()), "0041 0042 0042");
    std::vector<CUnicodeText> strings;
    e->GetFragment(0)->GetUnicodeStrings(strings);
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(Units(strings[1]), "0042");
}

} // namespace
