// The PDF-backed document: creation and opening, identity, resource keys, device colour
// spaces, pages with their boxes and rotation, metadata entries and paths.
#include <gtest/gtest.h>

#include <set>

#include "docmodel/pdfcompressions.h"
#include "docmodel/pdfmetadata.h"
#include "docmodel/pdfpage.h"
#include "pdfdoc_test_util.h"
#include "pdf/objects/error.h"
#include "pdf/objects/utilities.h"

using namespace pdfdoctest;

namespace {

// Five objects, numbered from 1 in list order as the references need. The first page takes its
// Rotate, MediaBox and Resources from the parent, and its CropBox reaches past the MediaBox on the
// left and at the top. The second page overrides all three with its own. The info dictionary holds
// one string and one name, so that an entry without a string value is covered too.
std::string TwoPages() {
    return MakePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Rotate 90 /MediaBox [0 0 300 400] "
                    "/Resources << /Font << >> >> >>",
                    "<< /Type /Page /Parent 2 0 R /CropBox [-10 10 250 500] /TrimBox [20 20 100 100] "
                    "/Group << /S /Transparency /K true >> >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate 0 /Resources << >> >>",
                    "<< /Title (Report) /Trapped /False >>"},
                   "/Info 5 0 R");
}

// %g drops trailing zeros, so 612.0 reads "612" and a whole box can be checked as one string.
std::string Box(const BSE::CRect& r) {
    char sz[128];
    std::snprintf(sz, sizeof sz, "%g %g %g %g", r.x1, r.y1, r.x2, r.y2);
    return sz;
}

} // namespace

// A UUID in text form has 36 characters with a hyphen after the first eight, hence the check at
// index 8. Two documents made one after the other must not share an identifier.
TEST(PdfDocument, IdentifiersAreUuidsAndDiffer) {
    SNew a, b;
    ASSERT_TRUE(a.m_pDocument && b.m_pDocument);
    BSE::CBasicString<unsigned short> idA, idB;
    a->GetId(idA);
    b->GetId(idB);
    EXPECT_EQ(idA.GetLength(), 36u);
    EXPECT_NE(Text(idA.GetData()), Text(idB.GetData()));
    EXPECT_EQ(Text(idA.GetData())[8], '-');
}

TEST(PdfDocument, DeviceColorSpacesByKind) {
    SNew d;
    for (int kind : {0, 1, 2})
        EXPECT_TRUE(d->GetDeviceColorSpace(kind)) << kind;
    // Only the ends of the range have their component counts checked: kind 0 has one component,
    // kind 2 has four.
    EXPECT_EQ(d->GetDeviceColorSpace(0)->GetComponentCount(), 1);
    EXPECT_EQ(d->GetDeviceColorSpace(2)->GetComponentCount(), 4);
    // Kinds outside 0 to 2 must answer with a null pointer rather than throw. 3 and -1 lie
    // directly beside the valid range.
    for (int kind : {5, 9, 3, -1})
        EXPECT_FALSE(d->GetDeviceColorSpace(kind)) << kind;
}

TEST(PdfDocument, ResourceKeysOnlyForSharedKinds) {
    SNew d;
    BSE::CBasicString<unsigned short> key;
    // A recognisable text, so the check after the three refusals shows that a false answer leaves
    // the key as it was.
    key = reinterpret_cast<const unsigned short*>(u"untouched");
    EXPECT_FALSE(d->GetResourceKey(d->CreatePath(), key));
    EXPECT_FALSE(d->GetResourceKey(d->CreateJpegCompression(1), key));
    EXPECT_FALSE(d->GetResourceKey(d->CreateGenericDataCompression(0, 1, 1, 8, 1, true), key));
    EXPECT_EQ(Text(key.GetData()), "untouched");
    auto pJbig2 = d->CreateJbig2Compression(nullptr);
    ASSERT_TRUE(d->GetResourceKey(pJbig2, key));
    char sz[40];
    // The key is the printed address of the resource. The cast to DOC::IResource comes before the
    // one to void*, because a base subobject may lie at another address than the object itself and
    // the texts would then differ.
    std::snprintf(sz, sizeof sz, "%p", static_cast<void*>(static_cast<DOC::IResource*>(pJbig2.Get())));
    EXPECT_EQ(Text(key.GetData()), sz);
    EXPECT_TRUE(d->GetResourceKey(d->GetDeviceColorSpace(1), key));
    // A null resource also counts as having a key. Only the answer is checked here, not the text.
    EXPECT_TRUE(d->GetResourceKey(nullptr, key));
}

TEST(PdfDocument, FlushSharedResourcesWithoutDictionaryDoesNothing) {
    SNew d;
    // This call has to come before GetSharedResources, which is what brings the dictionary into
    // being. Flushing succeeds both without and with it.
    EXPECT_TRUE(d->FlushSharedResources());
    PDF::CObjectPtr p = d->GetSharedResources();
    ASSERT_FALSE(p.IsNull());
    EXPECT_TRUE(p->IsLocked());
    // Asking twice must yield the same object, not a second dictionary.
    EXPECT_EQ(p.Get(), d->GetSharedResources().Get());
    EXPECT_TRUE(d->FlushSharedResources());
}

TEST(PdfDocument, OpenFailureThrowsWithTheLastCode) {
    CCodeRecorder recorder;
    auto pStream = Bytes("this is no PDF file at all");
    try {
        PDFDOC::OpenDocument(pStream, PDF::CTextString(), &recorder, 0);
        FAIL() << "no exception";
    } catch (const PDF::CError& e) {
        // The recorder and the exception must agree: the code thrown is the last one reported
        // while opening failed.
        EXPECT_EQ(e.GetCode(), recorder.GetLastCode());
    }
}

TEST(PdfDocument, CreatedPagesAreAppendedAndReadBack) {
    // Declared outside the block so that the written file outlives the document that made it.
    // Reading starts only after that document is gone.
    std::string bytes;
    {
        SNew d;
        auto pPage = d->CreatePage(BSE::CRect(0, 0, 612, 792));
        ASSERT_TRUE(pPage);
        // Nothing is inherited here, so rotation 0 is already in effect. The check for a missing
        // Rotate entry below shows that the call writes none.
        pPage->SetRotate(0);
        pPage->SetCropBox(BSE::CRect(10, 10, 600, 780));
        EXPECT_TRUE(pPage->AppendToDocument());
        auto pSecond = d->CreatePage(BSE::CRect(0, 0, 100, 50));
        pSecond->SetRotate(270);
        EXPECT_TRUE(pSecond->AppendToDocument());
        bytes = d.Finish();
    }
    SOpen o(bytes);
    ASSERT_TRUE(o.m_pDocument);
    auto p1 = o.Page(1);
    ASSERT_TRUE(p1);
    BSE::CRect r;
    p1->GetMediaBox(r);
    EXPECT_EQ(Box(r), "0 0 612 792");
    ASSERT_TRUE(p1->GetCropBox(r));
    EXPECT_EQ(Box(r), "10 10 600 780");
    EXPECT_EQ(p1->GetRotate(), 0);
    EXPECT_TRUE(PDF::GetEntry(dynamic_cast<PDFDOC::CPage*>(p1.Get())->GetObject(), "Rotate").IsNull());
    EXPECT_EQ(o.Page(2)->GetRotate(), 270);
    // Asking past the last page gives null, which also proves that just two pages were appended.
    EXPECT_FALSE(o.Page(3));

    const std::string path = TempFile("created.pdf", bytes);
    // Starts at -1, so a result that is not filled in cannot pass for success.
    int rc = -1;
    RunCommand("qpdf --check '" + path + "'", &rc);
    EXPECT_EQ(rc, 0);
    std::remove(path.c_str());
}

TEST(PdfPage, BoxesInheritanceAndDefaults) {
    SOpen o(TwoPages());
    ASSERT_TRUE(o.m_pDocument);
    auto p = o.Page(1);
    BSE::CRect r;
    p->GetMediaBox(r);
    EXPECT_EQ(Box(r), "0 0 300 400");
    ASSERT_TRUE(p->GetCropBox(r));
    // The CropBox [-10 10 250 500] is cut to the MediaBox [0 0 300 400]: the left edge rises from
    // -10 to 0 and the top drops from 500 to 400.
    EXPECT_EQ(Box(r), "0 10 250 400");
    ASSERT_TRUE(p->GetTrimBox(r));
    EXPECT_EQ(Box(r), "20 20 100 100");
    ASSERT_TRUE(p->GetBleedBox(r));
    // The page has no BleedBox, so the answer is the crop box, already cut to the media box.
    EXPECT_EQ(Box(r), "0 10 250 400");
    EXPECT_EQ(p->GetRotate(), 90);
    // The page's own Rotate 0 must win over the parent's 90. A zero entry is not the same as no
    // entry.
    EXPECT_EQ(o.Page(2)->GetRotate(), 0);
}

TEST(PdfPage, SetRotateZeroUndoesOwnOrInheritedRotation) {
    SOpen o(TwoPages());
    auto p1 = o.Page(1), p2 = o.Page(2);
    auto* pPage1 = dynamic_cast<PDFDOC::CPage*>(p1.Get());
    auto* pPage2 = dynamic_cast<PDFDOC::CPage*>(p2.Get());
    p1->SetRotate(0); // inherited 90
    // An inherited 90 cannot be undone by removing something from the page, so the page must get
    // an explicit Rotate 0 of its own.
    PDF::CObjectPtr pRotate = PDF::GetEntry(pPage1->GetObject(), "Rotate");
    ASSERT_FALSE(pRotate.IsNull());
    EXPECT_EQ(pRotate->GetIntegerValue(), 0);
    EXPECT_EQ(p1->GetRotate(), 0);
    p2->SetRotate(0); // already 0: the dictionary keeps what it had
    EXPECT_EQ(PDF::GetEntry(pPage2->GetObject(), "Rotate")->GetIntegerValue(), 0);
    p2->SetRotate(180);
    EXPECT_EQ(p2->GetRotate(), 180);
}

TEST(PdfPage, ResourcesOwnInheritedAndCreated) {
    SOpen o(TwoPages());
    auto p1 = o.Page(1);
    auto* pPage = dynamic_cast<PDFDOC::CPage*>(p1.Get());
    PDF::CResources* pInherited = pPage->GetResources(false);
    ASSERT_FALSE(pInherited->IsNull());
    // The parent's dictionary has a Font entry and the second page's is empty, so Font identifies
    // where the resources came from.
    EXPECT_FALSE(PDF::GetEntry(pInherited->Get(), "Font").IsNull());
    // Asking with true creates a dictionary only when none is found. Inherited resources are
    // returned as they are, and the page gains no Resources entry that would hide the parent's.
    EXPECT_EQ(pPage->GetResources(true)->Get(), pInherited->Get());
    EXPECT_TRUE(PDF::GetEntry(pPage->GetObject(), "Resources").IsNull());

    SNew d;
    auto pNew = d->CreatePage(BSE::CRect(0, 0, 10, 10));
    auto* pCreated = dynamic_cast<PDFDOC::CPage*>(pNew.Get());
    // This must run before the call with true, which stores a new dictionary in the page and would
    // make the missing state unobservable.
    EXPECT_TRUE(pCreated->GetResources(false)->IsNull());
    PDF::CResources* pMade = pCreated->GetResources(true);
    ASSERT_FALSE(pMade->IsNull());
    EXPECT_EQ(PDF::GetEntry(pCreated->GetObject(), "Resources").Get(), pMade->Get());
}

TEST(PdfPage, KnockoutMatrixAndExtractorEnd) {
    SOpen o(TwoPages());
    auto* p1 = dynamic_cast<PDFDOC::CPage*>(o.Page(1).Get());
    // The raw pointer owns nothing, so it is taken from a handle that stays in scope to the end of
    // the test.
    auto p1Hold = o.Page(1);
    p1 = dynamic_cast<PDFDOC::CPage*>(p1Hold.Get());
    // Knockout comes from /K true in the page's Group. The second page has no Group and reads as
    // false.
    EXPECT_TRUE(p1->IsKnockout());
    EXPECT_FALSE(dynamic_cast<PDFDOC::CPage*>(o.Page(2).Get())->IsKnockout());
    // The matrix stays the identity although this page is rotated by 90 and cropped, so neither is
    // folded into it.
    EXPECT_TRUE(p1->GetMatrix().IsIdentity());
    EXPECT_EQ(p1->GetResourceContainer().Get(), static_cast<DOC::IResourceContainer*>(o.m_pDocument.Get()));

    auto pExtractor = o->CreatePageExtractor(nullptr);
    EXPECT_TRUE(pExtractor->GetNext());
    EXPECT_TRUE(pExtractor->GetNext());
    EXPECT_FALSE(pExtractor->GetNext());
    // The end is lasting: further calls keep giving null until Reset.
    EXPECT_FALSE(pExtractor->GetNext());
    pExtractor->Reset();
    auto pFirst = pExtractor->GetNext();
    ASSERT_TRUE(pFirst);
    // Rotation 90 identifies the first page, since the second one has 0.
    EXPECT_EQ(pFirst->GetRotate(), 90);
}

TEST(PdfPage, EmptyDocumentYieldsNoPage) {
    SNew d;
    auto pExtractor = d->CreatePageExtractor(nullptr);
    EXPECT_FALSE(pExtractor->GetNext());
    EXPECT_FALSE(pExtractor->GetNext());
}

TEST(PdfMetadata, InfoEntriesWithNonStringValues) {
    SOpen o(TwoPages());
    auto pExtractor = o->CreateMetadataExtractor(nullptr);
    // A set, because the order in which the entries arrive is not part of what is checked.
    std::set<std::string> seen;
    for (int i = 0; i < 2; ++i) {
        DOC::CMetadataEntry e = pExtractor->GetNext();
        ASSERT_EQ(e.m_nKind, DOC::CMetadataEntry::eText);
        seen.insert(Text(e.m_szKey) + "=" + Text(e.m_szValue));
    }
    // /Trapped is a name, not a string. Its entry is still delivered, with an empty value, rather
    // than skipped.
    EXPECT_EQ(seen, (std::set<std::string>{"Title=Report", "Trapped="}));
    EXPECT_TRUE(pExtractor->GetNext().IsEmpty());
    pExtractor->Reset();
    EXPECT_FALSE(pExtractor->GetNext().IsEmpty());
}

TEST(PdfMetadata, GeneratorWritesTextStringsAndPagesRefuse) {
    std::string bytes;
    {
        SNew d;
        auto pGenerator = d->CreateMetadataGenerator();
        // These three characters do not exist in PDFDocEncoding, so the title has to be written as
        // UTF-16BE and starts with the byte order mark FE FF. "Plain" fits in single bytes and is
        // expected unchanged.
        pGenerator->Put(DOC::CMetadataEntry(reinterpret_cast<const unsigned short*>(u"Title"),
                                            reinterpret_cast<const unsigned short*>(u"\u65E5\u672C\u8A9E")));
        pGenerator->Put(DOC::CMetadataEntry(reinterpret_cast<const unsigned short*>(u"Author"),
                                            reinterpret_cast<const unsigned short*>(u"Plain")));
        DOC::CMetadataEntry bad;
        // The key is filled in, so it is the kind that makes Put throw and not an empty entry.
        bad.m_szKey = DOC::CMetadataEntry::Copy(reinterpret_cast<const unsigned short*>(u"X"));
        bad.m_nKind = 2;
        EXPECT_THROW(pGenerator->Put(bad), BSE::CError);

        auto pPage = d->CreatePage(BSE::CRect(0, 0, 10, 10));
        // Metadata can be written for the document only. A page hands out a generator, but its Put
        // throws, and its extractor is at the end from the start.
        EXPECT_THROW(pPage->CreateMetadataGenerator()->Put(DOC::CMetadataEntry(
                         reinterpret_cast<const unsigned short*>(u"Title"), reinterpret_cast<const unsigned short*>(u"x"))),
                     BSE::CError);
        EXPECT_TRUE(pPage->CreateMetadataExtractor(nullptr)->GetNext().IsEmpty());
        pPage->AppendToDocument();
        bytes = d.Finish();
    }
    SOpen o(bytes);
    ASSERT_TRUE(o.m_pDocument);
    PDF::CObjectPtr pInfo = o->GetMetadata()->GetInfo(false);
    ASSERT_FALSE(pInfo.IsNull());
    const PDF::CString& title = PDF::GetEntry(pInfo, "Title")->GetStringValue();
    ASSERT_GE(title.GetLength(), 2);
    EXPECT_EQ(static_cast<unsigned char>(title.GetData()[0]), 0xFE);
    EXPECT_EQ(static_cast<unsigned char>(title.GetData()[1]), 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(PDF::GetEntry(pInfo, "Author")->GetStringValue().GetData()), 5), "Plain");

    const std::string path = TempFile("meta.pdf", bytes);
    const std::string info = RunCommand("pdfinfo '" + path + "'");
    // The same three characters in UTF-8, three bytes each, as pdfinfo prints them.
    EXPECT_NE(info.find("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"), std::string::npos) << info;
    std::remove(path.c_str());
}

TEST(PdfPath, VerticesInOrderAndEnd) {
    SNew d;
    auto pPath = d->CreatePath();
    EXPECT_TRUE(pPath->Flush());
    // An extractor on an empty path answers with an end vertex at the first call, coordinates
    // zeroed, so callers need no separate test for emptiness.
    auto pEmpty = pPath->CreateExtractor(nullptr);
    BSE::CVertex end = pEmpty->GetNext();
    EXPECT_EQ(end.flags, BSE::CVertex::eEnd);
    EXPECT_EQ(end.x, 0);
    auto pGenerator = pPath->CreateGenerator(nullptr);
    pGenerator->Put(BSE::CVertex(1, 2, BSE::CVertex::eMove));
    // Closing is a flag on the last vertex of the figure, combined with the line flag, and not a
    // vertex of its own. It has to come back combined in the same way.
    pGenerator->Put(BSE::CVertex(3, 4, BSE::CVertex::eLine | BSE::CVertex::eClose));
    auto pExtractor = pPath->CreateExtractor(nullptr);
    BSE::CVertex v = pExtractor->GetNext();
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.flags, BSE::CVertex::eMove);
    v = pExtractor->GetNext();
    EXPECT_EQ(v.y, 4);
    EXPECT_EQ(v.flags, BSE::CVertex::eLine | BSE::CVertex::eClose);
    EXPECT_EQ(pExtractor->GetNext().flags, BSE::CVertex::eEnd);
    EXPECT_EQ(pExtractor->GetNext().flags, BSE::CVertex::eEnd);
    BSE::CRect box;
    ASSERT_TRUE(pPath->GetBBox(box));
    EXPECT_EQ(Box(box), "1 2 3 4");
    auto* pModel = dynamic_cast<PDFDOC::CPath*>(pPath.Get());
    // The matrix doubles both axes and moves x by 10: x 1 and 3 become 12 and 16, y 2 and 4 become
    // 4 and 8.
    pModel->GetTransformedBoundingBox(box, BSE::CTransformMatrix(2, 0, 0, 2, 10, 0));
    EXPECT_EQ(Box(box), "12 4 16 8");
}
