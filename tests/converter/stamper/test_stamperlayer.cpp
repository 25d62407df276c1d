// The stamper layer in process: the stamp file, legacy stamps, layers of the input's
// optional content, and the end of stamping when legacy removal found nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "converter/stamper/stampcopier.h"
#include "pdf/objects/textstring.h"
#include "stamp_test_util.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "streams/outputfilestream.h"
#include "streams/streamerrorhandler.h"

namespace {

using stamptest::SPage;

// One input file opened in a copier for the length of a test. The constructor writes the PDF text
// to disk and opens it, Read drains what the copier gives for a page's contents, and the
// destructor closes the input before the members go.
struct SLayerRun {
    // Declared first, so destroyed last: the folder is removed after the copier and the input
    // stream on in.pdf are gone.
    stamptest::STempDir m_dir;
    BSE::CAPIErrorHandler m_handler;
    BSE::CObjectPtr<BSE::CFileStream> m_pInput;
    // Keeps to its place below m_handler, whose address it takes; members are destroyed in reverse
    // order, so the handler outlives the copier.
    PDF::CStampingCopier m_copier{&m_handler};

    explicit SLayerRun(const std::string& pdf) {
        m_handler.SetEcho(false);
        m_handler.SetThreshold(0);
        stamptest::WriteFile(m_dir / "in.pdf", pdf);
        m_pInput = new BSE::CFileStream((m_dir / "in.pdf").c_str(), BSE::CFileStream::eRead);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // open is recorded here and the test body still runs.
        EXPECT_TRUE(m_copier.OpenInput(m_pInput.Get(), PDF::CString()));
    }
    ~SLayerRun() { m_copier.CloseInput(); }

    // Collects the filtered content of pObject, a page's Contents value, be it one stream or an
    // array. A null stream from the copier gives an empty string.
    std::string Read(PDF::CObject* pObject) {
        BSE::CObjectPtr<PDF::IByteStream> pStream = m_copier.RemoveLegacyStampContent(pObject);
        std::string data;
        unsigned char block[4096];
        // The stream is tested before each read, and a read of 0 bytes ends the loop; n is the
        // count just read, so a short block appends no stale bytes.
        for (size_t n; pStream && (n = pStream->Read(block, sizeof block)) > 0;)
            data.append(reinterpret_cast<const char*>(block), n);
        return data;
    }
    PDF::CObjectPtr FirstPage() { return m_copier.GetInput()->GetPageTree()->GetPage(1); }
};

// The body of a stream object for MakePdf's extraObjects, which adds the object number around it.
// Length counts the data alone, not the line break before endstream.
std::string Stream(const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// The stamp's bytes occur three times. In "11 0 0 RG" they start inside a number, so that place
// stays. The one after "Q " is cut, and the spaces on both sides of it remain, hence two in the
// expected text. The one at the very end stays as well. The blank stamp takes nothing out.
TEST(StamperLayer, LegacyContentIsCutOnlyAtTokenBoundaries) {
    SPage page;
    page.content = "q 11 0 0 RG 0 0 m 1 1 l S Q 1 0 0 RG 5 5 m 6 6 l S 1 0 0 RG";
    // Objects 6 and 7: a legacy stamp and a blank one.
    SLayerRun run(stamptest::MakePdf({page}, "/Stamps [ 6 0 R 7 0 R ]", {Stream("1 0 0 RG"), Stream(" ")}));
    // Has to come before RemoveLegacyStamps: without the switch the content comes back whole, as
    // LegacyRemovalRules shows.
    run.m_copier.SetRemoveLegacyStamps(true);
    ASSERT_TRUE(run.m_copier.RemoveLegacyStamps(false, false));
    // Not in place: the input catalog no longer carries the array.
    EXPECT_TRUE(run.m_copier.GetInput()->GetCatalog()["Stamps"].IsNull());
    const std::string data = run.Read(run.FirstPage()["Contents"].Get());
    EXPECT_EQ(data, "q 11 0 0 RG 0 0 m 1 1 l S Q  5 5 m 6 6 l S 1 0 0 RG");
    EXPECT_TRUE(run.m_copier.GetLegacyStampsRemoved());
}

TEST(StamperLayer, LegacyStreamsLeaveTheContentsArray) {
    SPage page;
    // MakePdf writes these entries after its own Contents key, so the page dictionary has the key
    // twice and the test counts on the later one. Object 5, with "ignored", is then not part of
    // the page.
    page.extra = "/Contents [ 6 0 R 7 0 R 8 0 R ]";
    page.content = "ignored";
    SLayerRun run(stamptest::MakePdf({page}, "/Stamps [ 7 0 R ]", {Stream("0 g"), Stream("1 0 0 RG"), Stream("0 0 m")}));
    run.m_copier.SetRemoveLegacyStamps(true);
    ASSERT_TRUE(run.m_copier.RemoveLegacyStamps(false, false));
    // Object 7 is itself listed in Stamps and drops out as a whole; the two streams left are
    // joined by one space.
    EXPECT_EQ(run.Read(run.FirstPage()["Contents"].Get()), "0 g 0 0 m");
    EXPECT_TRUE(run.m_copier.GetLegacyStampsRemoved());
}

// Page content of the given size: path lines, cut off where the size ends.
std::string Lines(std::size_t nSize) {
    std::string s;
    while (s.size() < nSize)
        s += "0 0 m 1 1 l S\n";
    // Cuts the last line to reach the exact size: a line has 14 bytes, so Lines(20) is one whole
    // line and "0 0 m ".
    s.resize(nSize);
    return s;
}

// Puts the 22 bytes of the mark at, across and just beside multiples of kBlock. At kBlock - 11
// half of them lie on each side; at kBlock the byte that decides the boundary before them is the
// last of the previous block; at kBlock - 22 they end with the block, and the byte that decides
// the boundary after them is the first of the next.
TEST(StamperLayer, LegacyContentIsCutWhileTheContentStreams) {
    const std::string mark = "1 0 0 RG 5 5 m 6 6 l S";
    const std::size_t kBlock = 65536;
    const struct {
        std::size_t at;    // where the stamp's data begin
        bool bNearMiss;    // a place without a boundary before it, straddling the block's end
        const char* before; // the byte before the data
        const char* after; // the bytes after them
        bool bCut;         // the data occur as whole tokens
    } cases[] = {
        {kBlock - 30, false, " ", " Q\n", true},   {kBlock - 11, false, " ", " Q\n", true},
        {kBlock - 1, false, " ", " Q\n", true},    {kBlock, false, " ", " Q\n", true},
        {kBlock + 7, false, " ", " Q\n", true},    {3 * kBlock - 5, false, " ", " Q\n", true},
        {kBlock + 100, true, " ", " Q\n", true},   {kBlock - 5, false, "x", " Q\n", false},
        {kBlock - 22, false, "\n", " Q\n", true}, {kBlock - 22, false, " ", "1 Q\n", false},
    };
    for (const auto& c : cases) {
        // One byte less than c.at, since c.before fills the last place and the mark then starts at
        // offset c.at.
        std::string head = Lines(c.at - 1) + c.before;
        if (c.bNearMiss)
            head.replace(kBlock - 10, mark.size() + 2, " 1" + mark + " ");
        const std::string tail = c.after + Lines(100000);
        SPage page;
        page.content = head + mark + tail;
        SLayerRun run(stamptest::MakePdf({page}, "/Stamps [ 6 0 R ]", {Stream(mark)}));
        run.m_copier.SetRemoveLegacyStamps(true);
        ASSERT_TRUE(run.m_copier.RemoveLegacyStamps(false, false));
        PDF::CObjectPtr pContents = run.FirstPage()["Contents"];
        const std::string data = run.Read(pContents.Get());
        const std::string expected = c.bCut ? head + tail : page.content;
        // Must stop the test on a difference: the std::mismatch below has no end for expected and
        // would run past it if data were longer.
        ASSERT_EQ(data.size(), expected.size()) << c.at;
        // Compared as a bool, so that a failure prints the offset of the first difference and not
        // two texts of well over 100000 bytes.
        EXPECT_TRUE(data == expected) << c.at << " first difference at "
                                      << std::mismatch(data.begin(), data.end(), expected.begin()).first - data.begin();
        // Asked once Read has drained the stream. RemoveLegacyStamps returned true for the uncut
        // cases too, so this flag is what tells whether data were taken out.
        EXPECT_EQ(run.m_copier.GetLegacyStampsRemoved(), c.bCut) << c.at;
    }
}

TEST(StamperLayer, LegacyStreamsLeaveALongContentsArray) {
    SPage page;
    page.extra = "/Contents [ 6 0 R 7 0 R 8 0 R ]";
    page.content = "ignored";
    // Joined by a space, the end of first and the start of last spell "1 0 0 RG", the data of
    // object 9. Each part is longer than 65536 bytes.
    const std::string first = "q " + Lines(90000) + " 1 0 0", last = "RG " + Lines(120000) + " Q";
    SLayerRun run(stamptest::MakePdf({page}, "/Stamps [ 7 0 R 9 0 R ]",
                                     {Stream(first), Stream("0 0 1 RG"), Stream(last), Stream("1 0 0 RG")}));
    run.m_copier.SetRemoveLegacyStamps(true);
    ASSERT_TRUE(run.m_copier.RemoveLegacyStamps(false, false));
    // The legacy stream leaves; the data of another legacy stamp across two streams of the
    // array are not looked for.
    const std::string data = run.Read(run.FirstPage()["Contents"].Get());
    EXPECT_TRUE(data == first + " " + last) << data.size();
    EXPECT_TRUE(run.m_copier.GetLegacyStampsRemoved());
}

TEST(StamperLayer, LegacyRemovalRules) {
    SPage page;
    page.content = "1 0 0 RG";
    const std::string pdf = stamptest::MakePdf({page}, "/Stamps [ 6 0 R ]", {Stream("1 0 0 RG")});
    {
        // Switched off: the content comes back whole.
        SLayerRun run(pdf);
        // With the switch off the call still succeeds; false is kept for a refusal, as in the
        // block below.
        ASSERT_TRUE(run.m_copier.RemoveLegacyStamps(false, false));
        EXPECT_EQ(run.Read(run.FirstPage()["Contents"].Get()), "1 0 0 RG");
        EXPECT_FALSE(run.m_copier.GetLegacyStampsRemoved());
    }
    {
        // A signed document keeps its legacy stamps.
        SLayerRun run(pdf);
        run.m_copier.SetRemoveLegacyStamps(true);
        // The file from MakePdf has no signature: the second argument alone says that the document
        // is signed.
        EXPECT_FALSE(run.m_copier.RemoveLegacyStamps(false, true));
        ASSERT_NE(run.m_handler.GetLastError(), nullptr);
        EXPECT_EQ(run.m_handler.GetLastError()->GetCode(), 0x8A190100u);
    }
}

// A copier takes one stamp file. A null stream is refused without using up that one chance, and a
// second file is refused once the first is set. A root element without any stamp in it is enough
// for HasStamps.
TEST(StamperLayer, StampFileAndRunOrder) {
    SLayerRun run(stamptest::MakePdf(std::vector<SPage>(1)));
    // No stamp file: nothing to begin.
    EXPECT_EQ(run.m_copier.BeginStamping(false), 2);
    BSE::CObjectPtr<BSE::CMemoryStream> pFirst(new BSE::CMemoryStream("<stamps/>", 9));
    BSE::CObjectPtr<BSE::CMemoryStream> pSecond(new BSE::CMemoryStream("<stamps/>", 9));
    EXPECT_FALSE(run.m_copier.SetStampFile(nullptr));
    EXPECT_TRUE(run.m_copier.SetStampFile(pFirst.Get()));
    EXPECT_FALSE(run.m_copier.SetStampFile(pSecond.Get()));
    EXPECT_TRUE(run.m_copier.HasStamps());
}

TEST(StamperLayer, LayersOfTheInput) {
    // 6 Parent, 7 Child, 8 an Order that holds itself, the parent and the child's group.
    const std::string groups = "/OCProperties << /OCGs [6 0 R 7 0 R] /D << /Order 8 0 R >> >>";
    const std::string locked = "/OCProperties << /OCGs [6 0 R 7 0 R] /D << /Order 8 0 R /Locked [7 0 R] >> >>";
    // The self reference stands first in the Order, so a search meets the loop before it reaches a
    // group. The inner array after 6 0 R holds the children of that group.
    const std::vector<std::string> objects = {"<< /Type /OCG /Name (Parent) >>", "<< /Type /OCG /Name (Child) >>",
                                              "[ 8 0 R 6 0 R [ 7 0 R ] ]"};
    {
        SLayerRun run(stamptest::MakePdf(std::vector<SPage>(1), groups, objects));
        PDF::CObjectPtr pD = run.m_copier.GetInput()->GetCatalog()["OCProperties"]["D"];
        PDF::CObjectPtr pOrder = pD["Order"];
        const auto start = std::chrono::steady_clock::now();
        PDF::CObjectPtr pFound = run.m_copier.FindLayer(pD.Get(), pOrder.Get(), u"Child");
        ASSERT_FALSE(pFound.IsNull());
        // A nested layer is visible only with its parent: a membership dictionary of both.
        ASSERT_NE(pFound["Type"]->GetName(), nullptr);
        EXPECT_STREQ(pFound["Type"]->GetName(), "OCMD");
        EXPECT_STREQ(pFound["P"]->GetName(), "AllOn");
        ASSERT_EQ(pFound["OCGs"]->GetSize(), 2);
        // The layer itself comes first, then its parent.
        EXPECT_EQ(pFound["OCGs"][0]->GetObjNumber(), 7);
        EXPECT_EQ(pFound["OCGs"][1]->GetObjNumber(), 6);
        PDF::CObjectPtr pParent = run.m_copier.FindLayer(pD.Get(), pOrder.Get(), u"Parent");
        ASSERT_FALSE(pParent.IsNull());
        // A layer at the top level needs no membership dictionary, so the group object itself
        // comes back.
        EXPECT_EQ(pParent->GetObjNumber(), 6);
        // A name that matches nothing makes the search go through the entire Order, loop included.
        EXPECT_TRUE(run.m_copier.FindLayer(pD.Get(), pOrder.Get(), u"Missing").IsNull());
        // Catches a search that does end, but only after following the self reference over and
        // over.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    }
    {
        SLayerRun run(stamptest::MakePdf(std::vector<SPage>(1), locked, objects));
        PDF::CObjectPtr pD = run.m_copier.GetInput()->GetCatalog()["OCProperties"]["D"];
        // The same Order as above, yet a layer listed in Locked is not offered: the result is
        // null, as for a missing name.
        EXPECT_TRUE(run.m_copier.FindLayer(pD.Get(), pD["Order"].Get(), u"Child").IsNull());
    }
}

TEST(StamperLayer, NothingRemovedStillWritesStampsLayersAndHistory) {
    // Holds the stamp file and the output, and is declared before run so that it outlives the
    // copier.
    stamptest::STempDir dir;
    // BaseState OFF: the new layer is switched on in D's ON array.
    SLayerRun run(stamptest::MakePdf(std::vector<SPage>(2), "/OCProperties << /OCGs [] /D << /BaseState /OFF >> >>"));
    stamptest::WriteFile(dir / "s.xml", "<stamps><stamp page=\"1\" name=\"L\" layer=\"New layer\">"
                                        "<text font=\"DejaVu Sans\" size=\"10\">x</text></stamp>"
                                        "<stamp page=\"2\" layer=\"Second\" type=\"foreground\">"
                                        "<text font=\"DejaVu Sans\" size=\"10\">y</text></stamp></stamps>");
    BSE::CObjectPtr<BSE::CFileStream> pStamps(new BSE::CFileStream((dir / "s.xml").c_str(), BSE::CFileStream::eRead));
    run.m_copier.SetRemoveLegacyStamps(true);
    ASSERT_TRUE(run.m_copier.SetStampFile(pStamps.Get()));
    // The catalog has no Stamps array, so there is nothing to remove; the call still returns true,
    // and Copy must go on to write the new stamps.
    ASSERT_TRUE(run.m_copier.RemoveLegacyStamps(false, false));
    BSE::CObjectPtr<BSE::COutputFileStream> pOutput(new BSE::COutputFileStream((dir / "out.pdf").c_str()));
    ASSERT_TRUE(run.m_copier.Copy(pOutput.Get(), PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr));
    // Commit comes before the checks below, which start other programs that read out.pdf from
    // disk.
    ASSERT_TRUE(pOutput->Commit());
    // 0 is the result of a begun run, against the 2 that BeginStamping gives without a stamp file.
    EXPECT_EQ(run.m_copier.GetBeginResult(), 0) << (run.m_handler.GetLastError() != nullptr ? run.m_handler.GetLastError()->GetCode() : 0);
    EXPECT_FALSE(run.m_copier.GetLegacyStampsRemoved());
    // Info discards the error output of its tools, so if one of them fails the text may be empty
    // and the searches below fail with nothing to show.
    const std::string info = stamptest::Info(dir / "out.pdf");
    EXPECT_NE(info.find("stamp /L /M /X"), std::string::npos) << info;
    EXPECT_NE(info.find("layer u:New layer"), std::string::npos) << info;
    EXPECT_NE(info.find("layer u:Second"), std::string::npos) << info;
    EXPECT_NE(info.find("page 1 annot /Stamp L F196 OC"), std::string::npos) << info;
    EXPECT_TRUE(stamptest::QpdfClean(dir / "out.pdf")) << stamptest::QpdfCheck(dir / "out.pdf");
    // Both new layers have to be switched on, one for each stamp, as BaseState would leave them
    // off.
    EXPECT_NE(info.find("layers on 2"), std::string::npos) << info;
}

} // namespace
