// The content extractor over small one-page files: items of the page, of forms, tiling
// patterns and annotation appearances, optional-content markers, and the bounds on hostile
// nesting.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/trace.h"
#include "content_test_util.h"
#include "images/object/image.h"
#include "pdf/content/contentextractor.h"
#include "pdf/content/pathbuffer.h"
#include "streams/memorystream.h"
#include "../../base/trace_capture.h"

namespace {

using contenttest::Stream;

// Object 1 catalog (optional-content groups 5, 6, 7), 2 pages, 3 the page (with the extra page
// entries), 4 its content, 5..7 groups, then the extra objects from 8 on.
std::string Pdf(const std::string& content, const std::string& resources, const std::vector<std::string>& extra = {},
                const std::string& pageEntries = "", const std::string& catalogEntries = "") {
    // A condition names a group by its place in /OCGs, counted from 0: object 5 is 0, object 6 is
    // 1 and object 7 is 2. Changing the order of that array changes the expected conditions in the
    // tests below.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] /D << >> >> " + catalogEntries +
            " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << " + resources + " >> /Contents 4 0 R " +
            pageEntries + " >>",
        Stream("", content),
        "<< /Type /OCG /Name (A) >>",
        "<< /Type /OCG /Name (B) >>",
        "<< /Type /OCG /Name (C) >>"};
    // The first extra object becomes 8, the next 9, and so on; the tests write these numbers into
    // their resources.
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return readertest::MakePdf(bodies);
}

// All items of page 1 as lines, as "pdfcontent items" prints them in short.
struct SItems {
    // Kept as a member so that the document and its recorder are still there when a test calls
    // Count after the walk.
    std::unique_ptr<doctest::SOpened> m_pOpened;
    std::vector<std::string> m_items;

    // Runs the whole extraction at once. With nWhat 2 only images are asked for, with another
    // value every kind of item.
    SItems(const std::string& pdf, int nWhat = 0) {
        PDF::InstallContentServices();
        m_pOpened.reset(new doctest::SOpened(pdf));
        contenttest::SPageExtractor page(m_pOpened->m_pDocument.get());
        PDF::CContentExtractor& extractor = page.m_extractor;
        // One item object is used for the whole walk: the reference is taken once and each call
        // below fills it again. This is why an item is turned into a line before the next call.
        PDF::CContentItem& item = extractor.GetCurrentItem();
        // The bound keeps an extraction that never ends from hanging the test.
        for (int n = 0; n < 100000; ++n) {
            // The two calls signal the end differently, one with a null pointer and the other with
            // 0.
            if (nWhat == 2 ? extractor.GetNextImage() == nullptr : extractor.GetNextItem() == 0)
                break;
            m_items.push_back(Line(item));
        }
    }
    // Gives an item as one short line that a test can compare as a whole. The numbers of the cases
    // are the item types that GetType returns.
    static std::string Line(PDF::CContentItem& item) {
        using contenttest::Num;
        const double* m = item.m_state.m_aCTM;
        const std::string ctm = " [" + Num(m[0]) + " " + Num(m[1]) + " " + Num(m[2]) + " " + Num(m[3]) + " " +
                                Num(m[4]) + " " + Num(m[5]) + "]";
        switch (item.GetType()) {
        case 1: {
            // Each character is cut down to a char, which suits the plain Latin letters used in
            // these tests.
            std::string s;
            for (int i = 0; i < item.m_pText->GetCount(); ++i)
                s += static_cast<char>(item.m_pText->GetText()[i]);
            // Elements 4 and 5 of the text matrix are the position where the run starts.
            return "text " + s + " " + Num(item.m_pText->m_aTextMatrix[4]) + " " + Num(item.m_pText->m_aTextMatrix[5]);
        }
        case 2:
            // Width, the two resolutions and the matrix; the height is not printed. The flags
            // follow only when they are not -1, so images of the page itself have no such ending.
            return "image " + std::to_string(item.m_pImage->GetWidth()) + " " + Num(item.m_pImage->GetResolutionX()) +
                   " " + Num(item.m_pImage->GetResolutionY()) + ctm +
                   (item.m_nAnnotationFlags != -1 ? " F" + std::to_string(item.m_nAnnotationFlags) : "");
        case 3: {
            std::string s;
            // The stream is set back first, so the line holds the path from its beginning wherever
            // reading had stopped before.
            PDF::IByteStream* p = item.m_pPathContent.Get();
            p->Reset();
            // At most 512 bytes are shown. Longer paths would be cut in the line, so the tests
            // keep theirs short.
            unsigned char b[512];
            const size_t n = p->Read(b, sizeof b);
            s.assign(reinterpret_cast<const char*>(b), n);
            for (char& c : s)
                if (c == '\n')
                    c = ' ';
            // The last operator may be followed by a separator; without trimming, the comparison
            // of a whole path line would depend on it.
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            return "path " + s;
        }
        case 4:
            return "save";
        case 5:
            return "restore";
        case 6:
            return "oc " + item.m_condition;
        case 7:
            return "oc-end";
        }
        return "none";
    }
    int Count(uint32_t nCode) const { return m_pOpened->m_recorder.Count(nCode); }
    // Compares beginnings only: "oc" counts the start and the end markers together, "oc 0" only
    // starts whose condition begins with group 0.
    int CountItems(const std::string& prefix) const {
        int n = 0;
        for (const std::string& s : m_items)
            n += s.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    // Used as the message of failed checks, to show what was extracted.
    std::string All() const {
        std::string s;
        for (const std::string& i : m_items)
            s += i + "; ";
        return s;
    }
};

// 300 x 300 pixels at one byte each are the 90000 data bytes. The size is handy for the checks:
// drawn 72 points wide, 300 pixels give exactly 300 per inch.
const std::string kImage = Stream("/Type /XObject /Subtype /Image /Width 300 /Height 300 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8",
                                  std::string(90000, 'x'));

TEST(Extractor, EmptyPageEndsAtOnce) {
    SItems items(Pdf("", ""));
    EXPECT_TRUE(items.m_items.empty()) << items.All();
}

TEST(Extractor, ImageResolutionFollowsTheMatrix) {
    // The resolution is pixels times 72 divided by the drawn size in points, for each axis apart.
    // The second image is 36 wide and 144 high, which gives 300 * 72 / 36 = 600 and 300 * 72 / 144
    // = 150.
    SItems items(Pdf("q 72 0 0 72 10 10 cm /Im0 Do Q q 36 0 0 144 0 0 cm /Im0 Do Q", "/XObject << /Im0 8 0 R >>",
                     {kImage}),
                 2);
    ASSERT_EQ(items.m_items.size(), 2u) << items.All();
    EXPECT_EQ(items.m_items[0], "image 300 300 300 [72 0 0 72 10 10]");
    EXPECT_EQ(items.m_items[1], "image 300 600 150 [36 0 0 144 0 0]");
}

TEST(Extractor, PathsBecomeContentInPageSpace) {
    // The matrix is worked into the points: (0, 0) becomes 10 10 and (5, 0) becomes 2 * 5 + 10 =
    // 20, so 20 10. The cm itself makes no item, and the path that only clips is still delivered.
    SItems items(Pdf("q 2 0 0 2 10 10 cm 0 0 m 5 0 l 5 5 l h S Q 1 1 3 3 re W n", ""));
    ASSERT_EQ(items.m_items.size(), 4u) << items.All();
    EXPECT_EQ(items.m_items[0], "save");
    EXPECT_EQ(items.m_items[1].substr(0, 5), "path ");
    EXPECT_NE(items.m_items[1].find("10 10 m"), std::string::npos) << items.m_items[1];
    EXPECT_NE(items.m_items[1].find("20 10 l"), std::string::npos) << items.m_items[1];
    EXPECT_EQ(items.m_items[2], "restore");
    EXPECT_NE(items.m_items[3].find("W"), std::string::npos) << items.m_items[3];
}

TEST(Extractor, FormsAreEnteredAndItemsSeeTheOuterStateAfterwards) {
    const std::string form = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 5 5] "
                                    "/Resources << /XObject << /Im0 8 0 R >> >>",
                                    "q 1 0 0 1 0 0 cm /Im0 Do Q");
    // Inside the form its /Matrix applies, so the image is 2 points wide and has 300 * 72 / 2 =
    // 10800. The second image shows that this matrix is gone once the form ends.
    SItems items(Pdf("/Fm0 Do q 72 0 0 72 0 0 cm /Im0 Do Q", "/XObject << /Im0 8 0 R /Fm0 9 0 R >>", {kImage, form}),
                 2);
    ASSERT_EQ(items.m_items.size(), 2u) << items.All();
    EXPECT_EQ(items.m_items[0], "image 300 10800 10800 [2 0 0 2 5 5]");
    EXPECT_EQ(items.m_items[1], "image 300 300 300 [72 0 0 72 0 0]");
}

TEST(Extractor, FormDrawingItselfIsReportedOnceAndThePageGoesOn) {
    // The form draws itself before its image, so its image is reached only if the refused inner
    // call leaves the rest of the form running.
    const std::string form = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                    "/Resources << /XObject << /Fm0 9 0 R /Im0 8 0 R >> >>",
                                    "/Fm0 Do 72 0 0 72 0 0 cm /Im0 Do");
    SItems items(Pdf("/Fm0 Do /Im0 Do", "/XObject << /Im0 8 0 R /Fm0 9 0 R >>", {kImage, form}), 2);
    EXPECT_EQ(items.Count(0x8041080E), 1);
    ASSERT_EQ(items.m_items.size(), 2u) << items.All();
    EXPECT_EQ(items.m_items[0], "image 300 300 300 [72 0 0 72 0 0]");
    // The form changes the matrix without a save. The page's own image must still see the identity
    // matrix: 300 pixels on one point are 21600 per inch.
    EXPECT_EQ(items.m_items[1], "image 300 21600 21600 [1 0 0 1 0 0]");
}

TEST(Extractor, FormsThatDrawEachOtherEndAtTheNestingLimit) {
    // Two forms under new names each time: a chain far deeper than the limit.
    std::vector<std::string> extra;
    std::string resources = "/XObject << /F0 8 0 R >>";
    const int nForms = 200;
    // Form i is object 8 + i and draws object 9 + i, so none is entered twice and the check
    // against a form drawing itself cannot end the chain.
    for (int i = 0; i < nForms; ++i)
        extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F" +
                                   std::to_string(i + 1) + " " + std::to_string(9 + i) + " 0 R >> >>",
                               "/F" + std::to_string(i + 1) + " Do"));
    // The end of the chain, object 208, is the only form that paints. The count of paths below
    // stays 0 only if the extractor never gets this far.
    extra.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f"));
    SItems items(Pdf("/F0 Do", resources, extra));
    EXPECT_GE(items.Count(0x8041051B), 1);
    EXPECT_EQ(items.CountItems("path"), 0) << items.All();
}

TEST(Extractor, UnbalancedSaveInAFormIsTracedAndRestored) {
    std::string text;
    const std::string form =
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "q q 3 0 0 3 0 0 cm 0 0 1 1 re f");
    // Held by pointer because the items are made inside the block of the trace capture but
    // examined after it.
    std::unique_ptr<SItems> pItems;
    {
        pdfa_test::CTraceCapture trace;
        pItems = std::make_unique<SItems>(Pdf("/Fm0 Do 0 0 1 1 re f", "/XObject << /Fm0 8 0 R >>", {form}));
        // Read while the capture still exists, as it ends with this block.
        text = trace.Text();
    }
    const SItems& items = *pItems;
    EXPECT_NE(text.find("Unbalanced save/restore."), std::string::npos) << text;
    EXPECT_NE(text.find("PDF Extractor"), std::string::npos) << text;
    // The form's path is scaled, the page's path after the form is not.
    ASSERT_GE(items.m_items.size(), 2u) << items.All();
    // At scale 1 the unit square has a corner at 1 0; under the form's matrix left over it would
    // be 3 0. The last item is the page's path, so this shows that both open saves of the form
    // were undone.
    EXPECT_NE(items.m_items[items.m_items.size() - 1].find("1 0 l"), std::string::npos) << items.All();
}

TEST(Extractor, TilingPatternCellIsReadOnceEvenWhenItSelectsItself) {
    const std::string pattern = Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                       "/XStep 10 /YStep 10 /Resources << /Pattern << /P0 8 0 R >> /XObject << /Im0 "
                                       "9 0 R >> >>",
                                       "/Pattern cs /P0 scn q 72 0 0 72 0 0 cm /Im0 Do Q");
    // The pattern must come first in the list to be object 8, which its own resources name as P0;
    // the image is then 9. The single image shows that the cell was read for the page's selection
    // and not again for the one inside it.
    SItems items(Pdf("/Pattern cs /P0 scn 0 0 10 10 re f", "/Pattern << /P0 8 0 R >>", {pattern, kImage}), 2);
    ASSERT_EQ(items.m_items.size(), 1u) << items.All();
    EXPECT_EQ(items.m_items[0], "image 300 300 300 [72 0 0 72 0 0]");
}

TEST(Extractor, OptionalContentConditions) {
    // The terms follow the order in the membership dictionary, not in the catalog: [7 5] gives 2
    // before 0. All policies join with &&, any policies with ||, the Off ones negate each term,
    // and without /P any group that is on will do. No usable group or an unknown policy gives an
    // empty condition.
    struct SCase {
        std::string properties;
        std::string condition;
    } cases[] = {
        {"<< /Type /OCMD /OCGs [7 0 R 5 0 R] /P /AllOff >>", "!2 && !0"},
        {"<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>", "0 && 1"},
        {"<< /Type /OCMD /OCGs [6 0 R 7 0 R] >>", "1 || 2"},
        {"<< /Type /OCMD /OCGs 6 0 R /P /AnyOff >>", "!1"},
        {"<< /Type /OCMD /OCGs [null] >>", ""},
        {"<< /Type /OCMD /OCGs [5 0 R] /P /Other >>", ""},
        {"7 0 R", "2"},
    };
    for (const SCase& c : cases) {
        SItems items(Pdf("/OC /P0 BDC 0 0 1 1 re f EMC", "/Properties << /P0 " + c.properties + " >>"));
        const std::string all = items.All();
        // An empty condition means no markers at all. The prefix also matches "oc-end", so an end
        // without a start would be noticed too.
        if (c.condition.empty()) {
            EXPECT_EQ(items.CountItems("oc"), 0) << c.properties << ": " << all;
        } else {
            // Needed before front and back are read. With one item only, both would be the same
            // line.
            ASSERT_GE(items.m_items.size(), 2u) << c.properties << ": " << all;
            EXPECT_EQ(items.m_items.front(), "oc " + c.condition) << c.properties;
            EXPECT_EQ(items.m_items.back(), "oc-end") << c.properties;
        }
    }
}

// The 120 levels must exceed the marker limit for this test to mean anything. Starts past it are
// dropped, and so are their ends: the two counts have to be equal, or the markers would no longer
// pair up.
TEST(Extractor, DeepMarkedContentMakesNoMarkersPastTheLimit) {
    std::string content;
    for (int i = 0; i < 120; ++i)
        content += "/OC /P0 BDC ";
    content += "0 0 1 1 re f ";
    for (int i = 0; i < 120; ++i)
        content += "EMC ";
    SItems items(Pdf(content, "/Properties << /P0 5 0 R >>"));
    EXPECT_EQ(items.CountItems("oc 0"), PDF::kMarkedContentDepth - 1) << items.All();
    EXPECT_EQ(items.CountItems("oc-end"), PDF::kMarkedContentDepth - 1);
}

TEST(Extractor, InlineImageColourSpaceResourceReplacesTheName) {
    PDF::InstallContentServices();
    // The image gives its colour space only by the name CS0, which has a meaning just in the
    // page's resources. Outside the page the name would say nothing, so the extracted image must
    // carry the array itself.
    doctest::SOpened opened(
        Pdf("q 72 0 0 72 0 0 cm BI /W 2 /H 1 /BPC 8 /CS /CS0 ID \x01\x02 EI Q", "/ColorSpace << /CS0 [/Indexed "
                                                                              "/DeviceRGB 1 <000000FFFFFF>] >>"));
    PDF::CPage page = opened->GetPage(1);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    PDF::CContentExtractor extractor(opened.m_pDocument.get(), pContents, BSE::CRect(0, 0, 200, 200), 0);
    // This test sets up the extractor by hand to get at the image object. The context brings the
    // document, the resources and the page, and is set before Reset starts the walk.
    PDF::CExtractorContext context(opened.m_pDocument.get(), page.GetResourcesDict(), page);
    extractor.SetContext(&context);
    extractor.Reset(true);
    PDF::CImage* pImage = extractor.GetNextImage();
    ASSERT_NE(pImage, nullptr);
    PDF::CObjectPtr pCS = (*pImage->GetObject())["CS"];
    ASSERT_FALSE(pCS.IsNull());
    EXPECT_TRUE(pCS->IsArray());
    // Two pixels over 72 points are 2 per inch.
    EXPECT_DOUBLE_EQ(pImage->GetResolutionX(), 2.0);
    EXPECT_EQ(extractor.GetNextImage(), nullptr);
    // The context is declared after the extractor and so is destroyed before it; it is taken out
    // here so that the extractor does not keep a pointer to it.
    extractor.SetContext(nullptr);
}

TEST(Extractor, CheckboxStateComesBeforeItsAppearance) {
    const std::string on = Stream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 20 20 re f");
    // Both states use the same stream 9, so the path alone cannot tell which one was chosen. The
    // text item, placed at the lower left corner of /Rect, gives the state from /AS.
    SItems items(Pdf("", "", {"<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [100 50 110 60] /F 4 /AS /Yes "
                               "/AP << /N << /Yes 9 0 R /Off 9 0 R >> >> >>",
                               on},
                     "/Annots [8 0 R]"));
    ASSERT_EQ(items.m_items.size(), 2u) << items.All();
    EXPECT_EQ(items.m_items[0], "text Yes 100 50");
    // The 20 x 20 box is scaled into the 10 x 10 rectangle.
    EXPECT_EQ(items.m_items[1], "path 100 50 m 110 50 l 110 60 l 100 60 l h f") << items.All();
}

TEST(Extractor, WidgetWithoutAppearanceGivesItsInheritedValue) {
    // The widget has neither a field type nor a value; both come from its parent, object 9.
    // Objects 9 and 10 are each other's parent, so the search must also end in a loop while it
    // finds the value.
    SItems items(Pdf("", "",
                     {"<< /Type /Annot /Subtype /Widget /Rect [10 20 110 60] /Parent 9 0 R >>",
                      "<< /FT /Tx /V (Hello) /Parent 10 0 R >>", "<< /Parent 9 0 R >>"},
                     "/Annots [8 0 R]"));
    ASSERT_EQ(items.m_items.size(), 1u) << items.All();
    EXPECT_EQ(items.m_items[0], "text Hello 10 20");
}

TEST(Extractor, AnnotationParentLoopEnds) {
    // The same loop without a value anywhere: the search has to give up, and the widget then makes
    // no item.
    SItems items(Pdf("", "",
                     {"<< /Type /Annot /Subtype /Widget /Rect [10 20 110 60] /Parent 9 0 R >>",
                      "<< /Parent 10 0 R >>", "<< /Parent 9 0 R >>"},
                     "/Annots [8 0 R]"));
    EXPECT_TRUE(items.m_items.empty()) << items.All();
}

TEST(Extractor, FifoGrowsAndDeliversOldestFirst) {
    PDF::CContentFifo fifo(nullptr);
    EXPECT_EQ(fifo.GetCapacity(), 2);
    // Push returns the new item for the caller to fill in. Five items do not fit into 2 or 4
    // places, so the capacity doubles twice, to 8.
    for (int i = 0; i < 5; ++i)
        fifo.Push()->m_condition = std::to_string(i);
    EXPECT_EQ(fifo.GetCapacity(), 8);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fifo.Pop()->m_condition, std::to_string(i));
    // Two items are left after the three pops and seven more make nine, which forces the step to
    // 16. The oldest item is then 3, so this growth must keep the order of a queue that has
    // already moved on.
    for (int i = 5; i < 12; ++i)
        fifo.Push()->m_condition = std::to_string(i);
    EXPECT_EQ(fifo.GetCapacity(), 16);
    for (int i = 3; i < 12; ++i)
        EXPECT_EQ(fifo.Pop()->m_condition, std::to_string(i));
    // An empty queue gives null.
    EXPECT_EQ(fifo.Pop(), nullptr);
}

TEST(Extractor, ClearingAnItemKeepsAChangedImage) {
    PDF::InstallContentServices();
    doctest::SOpened opened(Pdf("q 72 0 0 72 0 0 cm /Im0 Do Q", "/XObject << /Im0 8 0 R >>", {kImage}));
    PDF::CPage page = opened->GetPage(1);
    BSE::CObjectPtr<PDF::IByteStream> pContents = page.GetContents();
    PDF::CContentExtractor extractor(opened.m_pDocument.get(), pContents, BSE::CRect(0, 0, 200, 200), 0);
    PDF::CExtractorContext context(opened.m_pDocument.get(), page.GetResourcesDict(), page);
    extractor.SetContext(&context);
    extractor.Reset(true);
    PDF::CImage* pImage = extractor.GetNextImage();
    ASSERT_NE(pImage, nullptr);
    // An own reference to the image's dictionary, so that it can be looked at after the extractor
    // has moved on.
    PDF::CObjectPtr pObject(pImage->GetObject());
    pImage->SetInterpolate(true);
    // This call ends the walk and clears the current item, so pImage is not used after it; the
    // check goes through pObject.
    EXPECT_EQ(extractor.GetNextImage(), nullptr);
    // The change survives the item being cleared.
    PDF::CObjectPtr pInterpolate = (*pObject)["Interpolate"];
    ASSERT_FALSE(pInterpolate.IsNull());
    EXPECT_TRUE(pInterpolate->GetBooleanValue());
    extractor.SetContext(nullptr);
}

} // namespace

namespace {

const std::string kFont = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                          "/WinAnsiEncoding >> >>";

TEST(ExtractorText, StringsOfOneRunAreJoined) {
    // No positioning stands between the two strings, so they form one run at the place where the
    // first begins.
    SItems items(Pdf("BT /F1 12 Tf 10 10 Td (Hel) Tj (lo) Tj ET", kFont));
    ASSERT_EQ(items.m_items.size(), 1u) << items.All();
    EXPECT_EQ(items.m_items[0], "text Hello 10 10");
}

TEST(ExtractorText, NewPositionAndAGapStartRuns) {
    // Gaps are not filled with the default options (the options that fill them: the text-run tests).
    SItems items(Pdf("BT /F1 12 Tf 10 10 Td [(Hello) -1000 (World)] TJ 0 -20 Td (Next) Tj ET", kFont));
    ASSERT_EQ(items.m_items.size(), 3u) << items.All();
    EXPECT_EQ(items.m_items[0], "text Hello 10 10");
    // The start follows from the Helvetica widths: Hello is 2278 thousandths, at 12 points 27.336,
    // and the -1000 adds 12, so 10 + 27.336 + 12 = 49.336.
    EXPECT_EQ(items.m_items[1], "text World 49.336 10");
    // Td counts from the start of the line at 10 10, not from the end of World, which gives 10 and
    // 10 - 20 = -10.
    EXPECT_EQ(items.m_items[2], "text Next 10 -10");
}

TEST(ExtractorText, KerningBelowTheGapAddsNothing) {
    // An adjustment of -30 moves by only 0.36 points at this size, too little to split the run or
    // to put a space into it.
    SItems items(Pdf("BT /F1 12 Tf [(A) -30 (V)] TJ ET", kFont));
    ASSERT_EQ(items.m_items.size(), 1u) << items.All();
    EXPECT_EQ(items.m_items[0], "text AV 0 0");
}

} // namespace

namespace {

TEST(ExtractorBounds, PatternCellsEnteredManyTimesStopAtTheBudget) {
    // The cell holds nothing but one image, so the number of images found equals the number of
    // times the cell was entered.
    const std::string pattern = Stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                                       "/XStep 1 /YStep 1 /Resources << /XObject << /Im0 9 0 R >> >>",
                                       "/Im0 Do");
    // Must be larger than the quotient in the last check, or all selections would be served and
    // the budget would not be tested.
    const int nSelections = 40000;
    std::string content = "/Pattern cs ";
    // Nothing is painted: selecting the pattern is enough for its cell to be read, and selecting
    // the same one again reads it again.
    for (int i = 0; i < nSelections; ++i)
        content += "/P0 scn ";
    SItems items(Pdf(content, "/Pattern << /P0 8 0 R >>", {pattern, kImage}), 2);
    // Each entry costs as much as a form's; the budget ends the entries well before the last.
    EXPECT_GT(items.m_items.size(), 1000u);
    // The budget is counted in operators and each entry takes kFormEntryCost of it, so their
    // quotient is the highest possible number of entries.
    EXPECT_LE(items.m_items.size(), static_cast<size_t>(PDF::kMaxFormOperators / PDF::kFormEntryCost));
}

} // namespace
