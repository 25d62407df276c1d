// The document extractor over small files: what the walk records, its bounds, and page labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content_test_util.h"
#include "colour/pdfcolorspace.h"
#include "images/object/image.h"
#include "pdf/document/annotation.h"
#include "pdf/content/documentextractor.h"

namespace {

using contenttest::Stream;

// Object 1 catalog (with the extra entries), 2 pages with the given kids, then the bodies.
std::string Pdf(const std::string& catalog, const std::vector<std::string>& bodies, const std::string& kids,
                int nCount) {
    // The order of the list fixes the object numbers: the catalog and the page tree take 1 and 2,
    // so bodies[i] becomes object 3 + i. The references written by hand in the tests rely on this;
    // a body inserted in the middle shifts each later number.
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R " + catalog + " >>",
                                    "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(nCount) + " >>"};
    all.insert(all.end(), bodies.begin(), bodies.end());
    return readertest::MakePdf(all);
}

// The parent is fixed as 2 0 R, which fits the layout that Pdf builds. The argument goes inside
// the resource dictionary, so callers pass bare entries, and an empty string gives an empty
// dictionary.
std::string Page(const std::string& resources) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << " + resources + " >> >>";
}

// One grey pixel of 8 bits, so the single data byte is exactly what the dictionary announces.
const std::string kImage =
    Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "x");

// Image 6 is listed by all three pages and again by form 7, and the iterator must still return it
// once. Form 7 also lists itself, so a walk that did not remember the objects it had been to would
// not end.
TEST(DocumentExtractor, ImagesAndFormsAreRecordedOnceAndSelfReferenceEnds) {
    PDF::InstallContentServices();
    // 3..5 pages, 6 the image, 7 a form that lists itself and the image, 8 a font.
    const std::string res = "/XObject << /Im 6 0 R /Fm 7 0 R >> /Font << /F1 8 0 R >>";
    doctest::SOpened opened(Pdf("",
                                {Page(res), Page(res), Page("/XObject << /Im 6 0 R >>"), kImage,
                                 Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << "
                                        "/Self 7 0 R /Im 6 0 R >> >>",
                                        "/Self Do /Im Do"),
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                                "3 0 R 4 0 R 5 0 R", 3));
    ASSERT_TRUE(opened.m_bOpened);
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    PDF::CImage* pImage = extractor.GetFirstImage();
    ASSERT_NE(pImage, nullptr);
    EXPECT_EQ(pImage->GetObject()->GetObjNumber(), 6);
    EXPECT_EQ(extractor.GetNextImage(), nullptr);
    // No form or font iterator was started before these two reads: the numbers must be available
    // after the image walk alone.
    EXPECT_EQ(extractor.GetFormNumbers(), std::vector<int>({7}));
    EXPECT_EQ(extractor.GetFontNumbers(), std::vector<int>({8}));
    // No user data was written into the objects.
    EXPECT_EQ(opened.m_pDocument->GetFile()->GetObject(6, 0)->GetUserData(), nullptr);
    // The extractor lets go of the document while it is still open. The later tests close with the
    // same call.
    extractor.SetDocument(nullptr);
}

// Form i is object 4 + i and lists object 5 + i, so the page leads into one chain 4, 5, 6 and on
// to 303. No form occurs twice, so only the depth limit can stop the walk early, not the memory of
// visited objects.
TEST(DocumentExtractor, DeepFormChainsEndAtTheNestingLimit) {
    PDF::InstallContentServices();
    std::vector<std::string> bodies = {Page("/XObject << /F 4 0 R >>")};
    // Has to stay above the nesting limit. With a limit over 302 the chain would run out first and
    // the lower bound below would fail.
    const int nForms = 300;
    for (int i = 0; i < nForms; ++i)
        bodies.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " +
                                    std::to_string(5 + i) + " 0 R >> >>",
                                ""));
    doctest::SOpened opened(Pdf("", bodies, "3 0 R", 1));
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    // Called for the walk it starts; the returned form is not looked at.
    extractor.GetFirstForm();
    // The two checks accept three counts, from the limit minus 2 up to the limit, so the test does
    // not fix which outer levels count towards the depth.
    EXPECT_LE(extractor.GetFormNumbers().size(), static_cast<size_t>(PDF::kMaxInventoryNesting));
    EXPECT_GE(extractor.GetFormNumbers().size(), static_cast<size_t>(PDF::kMaxInventoryNesting - 2));
    extractor.SetDocument(nullptr);
}

// Two files with the same catalog entry: in the first the label tree cannot be found, in the
// second it is there. One extractor serves both, so nothing of the first document may show up in
// the labels of the second.
TEST(DocumentExtractor, PageLabels) {
    PDF::InstallContentServices();
    std::vector<std::string> bodies;
    std::string kids;
    for (int i = 0; i < 6; ++i) {
        bodies.push_back(Page(""));
        kids += std::to_string(3 + i) + " 0 R ";
    }
    // The six pages take objects 3 to 8 and this file ends there, so /Kids points to an object 9
    // that does not exist. The label must then be empty.
    doctest::SOpened opened(Pdf("/PageLabels << /Kids [9 0 R] >>", bodies, kids, 6));
    // The label tree lives in object 9 (after the six pages).
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    EXPECT_EQ(extractor.GetPageLabel(1), "");
    extractor.SetDocument(nullptr);

    std::vector<std::string> withTree = bodies;
    // The keys of /Nums count pages from 0. Key 0 numbers pages 1 to 4 in small roman from 1, key
    // 4 starts page 5 with the prefix and decimal 1, key 5 starts page 6 in letters at 28, which
    // is 26 + 2 and so gives B twice.
    withTree.push_back("<< /Nums [0 << /S /r >> 4 << /S /D /St 1 /P (A-) >> 5 << /S /A /St 28 >>] >>");
    doctest::SOpened labelled(Pdf("/PageLabels << /Kids [9 0 R] >>", withTree, kids, 6));
    extractor.SetDocument(labelled.m_pDocument.get());
    const char* const expected[] = {"i", "ii", "iii", "iv", "A-1", "BB"};
    // GetPageLabel counts pages from 1, the table from 0.
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(extractor.GetPageLabel(n), expected[n - 1]) << n;
    extractor.SetDocument(nullptr);
}

// Calls the static formatter directly, so values can be tried that would need a very long document
// otherwise.
TEST(DocumentExtractor, LabelNumbersAreBounded) {
    // In letters, n gives letter (n - 1) % 26, repeated (n - 1) / 26 + 1 times: 28 is B twice. The
    // case of the style letter sets the case of the text. Zero, negative numbers and the unknown
    // style X give no text. Neither does 2^31, which would need over 82 million letters or more
    // than two million roman M.
    struct SCase {
        int64_t n;
        const char* style;
        std::string text;
    } cases[] = {
        {4, "R", "IV"},         {9, "r", "ix"},         {1994, "R", "MCMXCIV"}, {40, "r", "xl"},
        {28, "A", "BB"},        {1, "a", "a"},          {0, "A", ""},           {-3, "R", ""},
        {7, "D", "7"},          {5, "X", ""},           {int64_t(1) << 31, "A", ""},
        {int64_t(1) << 31, "R", ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PDF::CExtractor::FormatLabelNumber(c.n, c.style, PDF::kMaxPageLabelLength), c.text)
            << c.n << " " << c.style;
    // A label that would be longer than the limit is cut to it.
    EXPECT_EQ(PDF::CExtractor::FormatLabelNumber(26 * 2000, "a", PDF::kMaxPageLabelLength), "");
    // 261 would be the letter a eleven times. Over the limit of 5 the result is empty, not the
    // first five letters, so a cut label cannot be mistaken for another page's.
    EXPECT_EQ(PDF::CExtractor::FormatLabelNumber(26 * 10 + 1, "a", 5), "");
    // 79 is the letter a four times, which fits into 5 and comes back whole.
    EXPECT_EQ(PDF::CExtractor::FormatLabelNumber(26 * 3 + 1, "a", 5), "aaaa");
}

// Both ranges start at the largest 32-bit signed number. Each page is the first of its range, so
// the number is used as it stands and nothing is added to it.
TEST(DocumentExtractor, HugeStartsGiveBoundedLabels) {
    PDF::InstallContentServices();
    std::vector<std::string> bodies = {Page(""), Page(""),
                                       "<< /Nums [0 << /S /A /St 2147483647 /P (X) >> 1 << /S /D /St 2147483647 >>] >>"};
    // Here the catalog entry refers straight to the node with /Nums, object 5 after the pages 3
    // and 4, without the /Kids level of the test above.
    doctest::SOpened opened(Pdf("/PageLabels 5 0 R", bodies, "3 0 R 4 0 R", 2));
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    // In letters the number would be 82 million characters: only the prefix remains.
    EXPECT_EQ(extractor.GetPageLabel(1), "X");
    // In decimal the same start has only ten digits, so it is given in full.
    EXPECT_EQ(extractor.GetPageLabel(2), "2147483647");
    extractor.SetDocument(nullptr);
}

// Five uses lead to four spaces: the image, the form's group and the pattern's shading name one
// device space each, while C1 and C2 both refer to object 7.
TEST(DocumentExtractor, ColourSpacesOfResourcesImagesShadingsAndGroupsOnceEach) {
    PDF::InstallContentServices();
    // 3 the page, 4 the image (DeviceRGB), 5 a form with a transparency group in DeviceCMYK,
    // 6 a shading pattern in DeviceGray, 7 a calibrated space used twice.
    const std::string res = "/ColorSpace << /C1 7 0 R /C2 7 0 R >> /XObject << /Im 4 0 R /Fm 5 0 R >> "
                            "/Pattern << /P 6 0 R >>";
    doctest::SOpened opened(
        Pdf("",
            {Page(res),
             Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                    "xyz"),
             Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS /DeviceCMYK >>", ""),
             "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
             "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >>",
             "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]"},
            "3 0 R", 1));
    ASSERT_TRUE(opened.m_bOpened);
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    std::vector<int> families;
    for (PDF::CColorSpace* p = extractor.GetFirstColorSpace(); p != nullptr; p = extractor.GetNextColorSpace())
        families.push_back(p->GetFamily());
    // Sorted so that the test does not depend on the order in which the walk meets the resources.
    std::sort(families.begin(), families.end());
    // The whole list is compared, so a space returned twice fails as surely as a missing one.
    EXPECT_EQ(families, std::vector<int>({0, 1, 2, 3})) << "gray, RGB, CMYK, CalGray";
    extractor.SetDocument(nullptr);
}

// A field counts when it has a /V of its own, whether or not it has kids: 4 has none and is only
// passed through to reach 5, while 8 is returned although it has a kid.
TEST(DocumentExtractor, FieldsWithAValueInTreeOrder) {
    PDF::InstallContentServices();
    // 4 a parent without V and kids 5 (V) and 6 (no V); 7 with V, listed twice; 8 a kid loop.
    doctest::SOpened opened(Pdf("/AcroForm << /Fields [4 0 R 7 0 R 7 0 R 8 0 R] >>",
                                {Page(""), "<< /T (p) /Kids [5 0 R 6 0 R] >>", "<< /T (a) /V (1) /Parent 4 0 R >>",
                                 "<< /T (b) /Parent 4 0 R >>", "<< /T (c) /V /Yes >>",
                                 "<< /T (d) /V (2) /Kids [8 0 R] >>"},
                                "3 0 R", 1));
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    std::vector<int> numbers;
    // The loop has no counter of its own: if the walk followed field 8 into itself, the test would
    // hang here, not fail.
    for (PDF::CObjectPtr f = extractor.GetFirstField(); !f.IsNull(); f = extractor.GetNextField())
        numbers.push_back(f->GetObjNumber());
    EXPECT_EQ(numbers, std::vector<int>({5, 7, 8}));
    extractor.SetDocument(nullptr);
}

TEST(DocumentExtractor, EmbeddedFilesOfTheTreeAndOfFileAttachments) {
    PDF::InstallContentServices();
    // 3 the page with two file attachments (9 without EF is no embedded file), 4 and 5 in the
    // tree, 6 the attachment's specification, 7 the file stream, 8 and 10 the annotations.
    const std::string spec = " /Type /Filespec /EF << /F 7 0 R >> >>";
    // The string spec brings the closing brackets of the dictionary that each use opens. Objects
    // 4, 5 and 6 share the file stream 7 and are still three results, since it is the
    // specification that is returned and told apart.
    doctest::SOpened opened(Pdf("/Names << /EmbeddedFiles << /Names [(a.txt) 4 0 R (b.txt) 5 0 R] >> >>",
                                {"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [8 0 R 10 0 R] >>",
                                 "<< /F (a.txt)" + spec, "<< /UF (b.txt)" + spec, "<< /F (c.txt)" + spec,
                                 Stream("/Type /EmbeddedFile", "data"),
                                 "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS 6 0 R >>",
                                 "<< /Type /Filespec /F (d.txt) >>",
                                 "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /FS 9 0 R >>"},
                                "3 0 R", 1));
    ASSERT_TRUE(opened.m_bOpened);
    PDF::CExtractor extractor;
    // Asked before a document is set, the extractor answers with null.
    EXPECT_TRUE(extractor.GetFirstEmbeddedFile().IsNull());
    extractor.SetDocument(opened.m_pDocument.get());
    auto Numbers = [&extractor]() {
        std::vector<int> numbers;
        // Stops at ten entries, so an iterator that never ends shows as a wrong list.
        for (PDF::CObjectPtr f = extractor.GetFirstEmbeddedFile(); !f.IsNull() && numbers.size() < 10;
             f = extractor.GetNextEmbeddedFile())
            numbers.push_back(f->GetObjNumber());
        return numbers;
    };
    EXPECT_EQ(Numbers(), std::vector<int>({4, 5, 6}));
    // The end stays the end; a first call starts again, also after a reset.
    EXPECT_TRUE(extractor.GetNextEmbeddedFile().IsNull());
    extractor.Reset();
    EXPECT_EQ(Numbers(), std::vector<int>({4, 5, 6}));
    extractor.SetDocument(nullptr);
    // Without the document the list found before must not be handed out again.
    EXPECT_TRUE(extractor.GetFirstEmbeddedFile().IsNull());
}

// An outline root (object 4) over a chain of items, each the only child of the one before.
std::vector<std::string> DeepOutline(int nLevels, int nSiblingsAt) {
    // Level i, counted from 0, is object 5 + i with the title L(i + 1). It follows the page and
    // the outline root, which take 3 and 4.
    std::vector<std::string> bodies = {Page(""), "<< /Type /Outlines /First 5 0 R /Count 1 >>"};
    // The first number after the chain, kept for the sibling: 30 for 25 levels.
    int nNext = 5 + nLevels;
    for (int i = 0; i < nLevels; ++i) {
        std::string item = "<< /Title (L" + std::to_string(i + 1) + ") /Count 1";
        if (i + 1 < nLevels)
            item += " /First " + std::to_string(5 + i + 1) + " 0 R";
        // nSiblingsAt counts levels from 1, like the titles; 0 matches no level and leaves the
        // sibling out.
        if (i + 1 == nSiblingsAt)
            item += " /Next " + std::to_string(nNext) + " 0 R";
        bodies.push_back(item + " >>");
    }
    // Must be added last, as nNext was worked out for the place right after the chain.
    if (nSiblingsAt > 0)
        bodies.push_back("<< /Title (S) >>");
    return bodies;
}

TEST(DocumentExtractor, OutlinesStopBelowTheDeepestLevel) {
    PDF::InstallContentServices();
    // 25 levels, a sibling at level 20: 20 items down, then the sibling.
    doctest::SOpened opened(Pdf("/Outlines 4 0 R", DeepOutline(25, 20), "3 0 R", 1));
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    std::vector<std::string> titles;
    // The 100 asks for more depth than the walk allows, so its own bound has to stop it: L21 to
    // L25 are left out although they exist. At that bound the walk must still go on to the /Next
    // of L20.
    for (PDF::CObjectPtr o = extractor.GetFirstOutline(); !o.IsNull(); o = extractor.GetNextOutline(100, false))
        titles.push_back(std::string(reinterpret_cast<const char*>((*o)["Title"]->GetStringValue().GetData()),
                                     (*o)["Title"]->GetStringValue().GetLength()));
    // An assertion, because the lines after it read entries 19 and 20.
    ASSERT_EQ(titles.size(), 21u);
    EXPECT_EQ(titles[19], "L20");
    EXPECT_EQ(titles[20], "S");
    // A smaller maximum depth stops sooner.
    int n = 0;
    // GetFirstOutline starts the walk anew. With depth 3 it gives L1, L2 and L3; the only sibling
    // hangs at level 20 and is not reached.
    for (PDF::CObjectPtr o = extractor.GetFirstOutline(); !o.IsNull(); o = extractor.GetNextOutline(3, false))
        ++n;
    EXPECT_EQ(n, 3);
    extractor.SetDocument(nullptr);
}

TEST(DocumentExtractor, OutlineLoopsAndClosedItems) {
    PDF::InstallContentServices();
    // 5 and 6 are siblings whose Next links go round; 5 is closed (Count -1) with child 7.
    doctest::SOpened opened(Pdf("/Outlines 4 0 R",
                                {Page(""), "<< /First 5 0 R >>", "<< /Title (a) /Next 6 0 R /First 7 0 R /Count -1 >>",
                                 "<< /Title (b) /Next 5 0 R >>", "<< /Title (c) /Next 7 0 R >>"},
                                "3 0 R", 1));
    PDF::CExtractor extractor;
    extractor.SetDocument(opened.m_pDocument.get());
    // The cap of 100 turns an endless walk into a list that does not match.
    auto Walk = [&](bool bOpenOnly) {
        std::vector<int> numbers;
        for (PDF::CObjectPtr o = extractor.GetFirstOutline(); !o.IsNull() && numbers.size() < 100;
             o = extractor.GetNextOutline(20, bOpenOnly))
            numbers.push_back(o->GetObjNumber());
        return numbers;
    };
    // Children come before the next sibling. Item 7 names itself as /Next and 6 leads back to 5,
    // and both links must end the walk.
    EXPECT_EQ(Walk(false), std::vector<int>({5, 7, 6}));
    // With open items only, the negative /Count of 5 hides its child 7, but 5 itself stays in the
    // list.
    EXPECT_EQ(Walk(true), std::vector<int>({5, 6}));
    extractor.SetDocument(nullptr);
}

// A minimal annotation class and factory, standing in for the annotation layer.
class CTestAnnotation : public PDF::CAnnotation {};

PDF::CAnnotation* TestFactory(PDF::CObject* pDictionary, PDF::CPage_new* pPage) {
    // The type is tested first, so the key is looked up only in a dictionary. A null result means
    // that no annotation is made for the entry.
    if (!pDictionary->IsDictionary() || (*pDictionary)["Subtype"].IsNull())
        return nullptr;
    auto* p = new CTestAnnotation();
    // This reference is not released here; it goes out with the returned pointer.
    p->AddRef();
    p->Load(pDictionary, pPage != nullptr ? pPage->GetDocument() : nullptr);
    PDF::CAnnotation::SetPage(p, pPage);
    return p;
}

TEST(PageExtractor, AnnotationsInPageOrder) {
    PDF::InstallContentServices();
    // The null between the two references must be passed over without ending the list.
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [4 0 R null 5 0 R] >>";
    {
        // Without an annotation factory the page has no annotation objects.
        doctest::SOpened opened(Pdf("", {page, "<< /Subtype /Text >>", "<< /Subtype /Link >>"}, "3 0 R", 1));
        PDF::CPageExtractor extractor(opened.m_pDocument->GetPage(1).GetObjectPtr());
        EXPECT_EQ(extractor.GetFirstAnnotation(), nullptr);
    }
    // The factory is set through a static function and so outlives this test unless it is taken
    // back.
    PDF::CAnnotation::SetFactory(&TestFactory);
    // Takes the factory back however the test is left, also after a fatal assertion. It is
    // declared before the document, the page and the extractor, so it is destroyed after them and
    // the factory stays set while they exist.
    struct SReset {
        ~SReset() { PDF::CAnnotation::SetFactory(nullptr); }
    } reset;
    // The same file as in the block above, opened afresh with the factory set, so the factory is
    // the only difference between the two results.
    doctest::SOpened opened(Pdf("", {page, "<< /Subtype /Text >>", "<< /Subtype /Link >>"}, "3 0 R", 1));
    PDF::CPage page1 = opened.m_pDocument->GetPage(1);
    PDF::CPageExtractor extractor(page1.GetObjectPtr());
    std::vector<int> numbers;
    for (PDF::CAnnotation* p = extractor.GetFirstAnnotation(); p != nullptr; p = extractor.GetNextAnnotation())
        numbers.push_back(p->GetObject()->GetObjNumber());
    EXPECT_EQ(numbers, std::vector<int>({4, 5}));
}

} // namespace
