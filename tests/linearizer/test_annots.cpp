// Annotations, actions and destinations of the document side: what the writer puts into an
// annotation dictionary, what the reader makes of an input page's annotations, and the
// small parsers and path routines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "linearizer/pdaction.h"
#include "linearizer/pdannot.h"
#include "linearizer/pdinput.h"
#include "linearizer/pdinputdoc.h"
#include "linearizer/pdscan.h"
#include "pd_test_util.h"

namespace {

using ValuePtr = std::unique_ptr<PDValue, void (*)(PDValue*)>;

// The caller owns the returned value, and ValuePtr lets go of it through PDValue::Free instead of
// delete. The input and the parser end with this function, so the tests work on the value alone.
ValuePtr Parse(const std::string& text) {
    PDBufferInput input(text.data(), static_cast<std::int64_t>(text.size()));
    PDParser parser(&input);
    return ValuePtr(parser.ReadValue(), PDValue::Free);
}

// An output with three pages copied from a small input; Written gives the bytes after Close.
class Output {
public:
    // The range 1 to -1 takes in the whole source, so page indexes 0, 1 and 2 exist in the output
    // and the tests can link to them.
    Output() {
        m_source = pdtest::MakePdf(pdtest::SimpleDocument(3));
        EXPECT_TRUE(m_input.OpenBuffer(m_source.data(), static_cast<std::int64_t>(m_source.size())));
        EXPECT_GT(m_output.OpenOutputBuffer(), 0);
        EXPECT_TRUE(m_input.CopyPages(&m_output, 1, -1));
    }
    // The annotation needs its object number before it is written, because Close finds the text
    // again by that number. As Close ends the output, one Output serves one call of Write, and the
    // tests make a fresh Output for each annotation.
    std::string Write(PDAnnot& annot) {
        annot.m_number = m_output.NewObjectNumber();
        EXPECT_TRUE(annot.Write(&m_output));
        return Close(annot.m_number);
    }
    // The text of object number (modulo the output flag) after closing.
    std::string Close(std::int64_t number) {
        EXPECT_TRUE(m_output.Close());
        const std::string all(reinterpret_cast<const char*>(m_output.OutputData()),
                              static_cast<std::size_t>(m_output.OutputLength()));
        // The leading line break keeps a number from matching the tail of a longer one: without
        // it, a search for "5 0 obj" would also stop inside "15 0 obj". The modulo takes off the
        // output flag, which does not appear in the file.
        const std::string head = "\n" + std::to_string(number % PDFile::kOutputNumber) + " 0 obj";
        const std::size_t at = all.find(head);
        if (at == std::string::npos)
            return std::string();
        // Cuts out what stands between the object's head and the next endobj. An object that is
        // not in the file gives an empty string instead, so a test looking for a key then fails on
        // its own check.
        return all.substr(at + head.size(), all.find("endobj", at) - at - head.size());
    }
    // Takes the zero-based index of an output page and gives the reference as it will stand in the
    // file, with the output flag removed. The tests ask for it before Write, while the output is
    // still open.
    std::string PageRef(int index) {
        return std::to_string(m_output.PageList()[index] % PDFile::kOutputNumber) + " 0 R";
    }
    PDFInput m_input;
    PDFOutput m_output;

private:
    std::string m_source;
};

// Blanks and line breaks squeezed to single blanks.
std::string Squeezed(const std::string& s) {
    std::string out;
    for (const char c : s) {
        const bool blank = c == ' ' || c == '\r' || c == '\n';
        // A blank is dropped at the start of the text or behind another blank, so the expected
        // strings need not follow the writer's line breaks.
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    // The loop above can leave one blank at the end. Text made of blanks alone comes out empty.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The order of the numbers is that of the written array: Rect(1, 2, 3, 4) is expected as /Rect [ 1
// 2 3 4 ].
PDRect Rect(float a, float b, float c, float d) {
    PDRect r;
    r.m_v[0] = a, r.m_v[1] = b, r.m_v[2] = c, r.m_v[3] = d;
    return r;
}

// Pairs style codes with the keys they produce. 100509 and 132509 end in the same three digits and
// give the same colour, [1 0 0.5]; the digits 32 in the second go with the dash [ 2 3], in reverse
// order, while 00 in the first goes with a solid line.
TEST(AnnotWriter, BorderCodes) {
    struct SCase {
        std::int32_t style;
        const char* expected;
    } cases[] = {
        {2, "/Border [ 0 0 1 ] /C [1 0 0 ]"},
        {1, "/Border [ 0 0 1 [1 2] ] /C [1 0 0 ]"},
        {100509, "/Border [ 0 0 1 ] /C [1 0 0.5 ]"},
        {132509, "/Border [ 0 0 1 [ 2 3] ] /C [1 0 0.5 ]"},
        {-1, "/Border [ 0 0 1 ]"},
        {0, "/Border [ 0 0 1 ]"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.style);
        Output out;
        Border b;
        // The radii have to be set, since those of a default Border are negative and would
        // suppress the key under test.
        b.m_radiusH = b.m_radiusV = 0;
        b.m_width = 1;
        b.m_style = c.style;
        PDAnnot annot(Rect(0, 0, 10, 10), b, nullptr);
        // The check looks for a piece of the text. The closing bracket in the expected string is
        // what rules out a dash array in the cases without one.
        EXPECT_NE(Squeezed(out.Write(annot)).find(c.expected), std::string::npos);
    }
    // A negative radius writes no /Border, only the extra text.
    Output out;
    Border none;
    none.m_extra = "/H /I";
    PDAnnot annot(Rect(0, 0, 10, 10), none, nullptr);
    const std::string text = Squeezed(out.Write(annot));
    EXPECT_EQ(text.find("/Border"), std::string::npos);
    EXPECT_NE(text.find("/H /I"), std::string::npos);
}

// The constructors of PDAnnot differ by their arguments: title and body make a note, a page index
// with coordinates makes a link. Each block checks one form.
TEST(AnnotWriter, TextNotesAndLinks) {
    {
        Output out;
        PDAnnot note(Rect(1, 2, 3, 4), PDString("Title"), PDString("Body"));
        const std::string text = Squeezed(out.Write(note));
        EXPECT_NE(text.find("/Type /Annot /Subtype /Text /Rect [ 1 2 3 4 ] /T (Title) /Contents (Body)"),
                  std::string::npos)
            << text;
    }
    {
        Output out;
        // An empty title leaves out the whole /T key instead of writing an empty string.
        PDAnnot note(Rect(1, 2, 3, 4), PDString(""), PDString("Body"));
        EXPECT_EQ(out.Write(note).find("/T ("), std::string::npos);
    }
    // The four numbers choose the kind of destination. All zero gives /XYZ with three nulls; a
    // second number of 700 with the rest zero gives /FitH 700.
    const float zero[4] = {0, 0, 0, 0}, fitH[4] = {0, 700, 0, 0};
    {
        Output out;
        PDAnnot link(Rect(0, 0, 5, 5), Border(), 1, zero, true);
        const std::string ref = out.PageRef(1);
        EXPECT_NE(Squeezed(out.Write(link)).find("/Dest [ " + ref + " /XYZ null null null ]"), std::string::npos);
    }
    {
        Output out;
        PDAnnot link(Rect(0, 0, 5, 5), Border(), 0, fitH, true);
        const std::string ref = out.PageRef(0);
        EXPECT_NE(Squeezed(out.Write(link)).find("/Dest [ " + ref + " /FitH 700 ]"), std::string::npos);
    }
    {
        // An index without an output page is written as the number.
        Output out;
        // The output has page indexes 0 to 2, so 7 has no object to refer to.
        PDAnnot link(Rect(0, 0, 5, 5), Border(), 7, 0, 0, true);
        EXPECT_NE(Squeezed(out.Write(link)).find("/Dest [ 7 /XYZ null null null ]"), std::string::npos);
    }
}

// An empty file name means this document, whose page can be named by its object reference. With a
// file name the action becomes /GoToR and the page stays a plain index, as the objects of the
// other file are not known here. Coordinates of 0, 0 go out as null, 100 and 700 as they are.
TEST(AnnotWriter, GoToWithinTheDocumentWritesAPageReference) {
    Output out;
    PDAnnot go(Rect(0, 0, 5, 5), Border(), PDString(""), 2, 0, 0);
    const std::string ref = out.PageRef(2);
    const std::string text = Squeezed(out.Write(go));
    EXPECT_NE(text.find("/A << /S /GoTo /D [ " + ref + " /XYZ null null null ] >>"), std::string::npos) << text;
    Output remote;
    PDAnnot goR(Rect(0, 0, 5, 5), Border(), PDString("other.pdf"), 2, 100, 700);
    const std::string r = Squeezed(remote.Write(goR));
    EXPECT_NE(r.find("/A << /S /GoToR /F (other.pdf) /D [ 2 /XYZ 100 700 null ] >>"), std::string::npos) << r;
}

TEST(AnnotWriter, WebAndLaunchLinksWriteTheirActionOnce) {
    struct SCase {
        const char* text;
        int kind;
    } cases[] = {{"http://a.b/", PDAnnotData::eWeblink}, {"https://a.b/", PDAnnotData::eWeblink},
                 {"file://x", PDAnnotData::eWeblink},    {"HTTP://a.b/", PDAnnotData::eLaunch},
                 {"ftp://a.b/", PDAnnotData::eLaunch},   {"doc.pdf", PDAnnotData::eLaunch},
                 {"http:/", PDAnnotData::eLaunch}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        Output out;
        PDAnnot link(Rect(0, 0, 5, 5), Border(), PDString(c.text));
        EXPECT_EQ(link.Data()->m_kind, c.kind);
        ASSERT_NE(link.Data()->GetAction(), nullptr); // made on request, written once all the same
        // Both calls must return the same object: the action is kept after the first request, not
        // built anew.
        EXPECT_EQ(link.Data()->GetAction(), link.Data()->GetAction());
        const std::string text = out.Write(link);
        // Equal first and last positions mean there is no second action. The next check then shows
        // that the address or file name itself was written.
        EXPECT_EQ(text.find("/A <<"), text.rfind("/A <<"));
        EXPECT_NE(text.find(c.text), std::string::npos);
    }
}

// Name and value of a widget do not reach the file through Write; the object holds just the type
// and the flags. An object number can be written once, and a second attempt sets the error of the
// output.
TEST(AnnotWriter, WidgetWritesOnlyTheFrameAndSecondWriteFails) {
    Output out;
    PDAnnot widget(new PDWidgetData(Rect(0, 0, 1, 1), PDString("a.b"), PDString("v")));
    widget.m_flags = 4;
    widget.m_number = out.m_output.NewObjectNumber();
    ASSERT_TRUE(widget.Write(&out.m_output));
    // The capture starts after the first write, so the message found below comes from the second
    // one.
    pdtest::CDiagnostics diag;
    EXPECT_FALSE(widget.Write(&out.m_output));
    EXPECT_NE(diag.Text().find("cannot write annotation\n"), std::string::npos);
    EXPECT_EQ(out.m_output.Error(), kPDErrWrittenTwice);
    // The output can still be closed after the failed write, and the object keeps the content of
    // the first one.
    EXPECT_EQ(Squeezed(out.Close(widget.m_number)), "<< /Type /Annot /F 4 >>");
}

// Covers how the zoom argument selects the destination kind, what GetText returns, and how a file
// name with wide characters is written.
TEST(Actions, KindsTextsAndWriting) {
    struct SZoom {
        float zoom;
        int kind;
    } zooms[] = {{-1, 0x101}, {-2, 0x102}, {-3, 0x105}, {-4, 0x103}, {1.5f, 0x100}, {-2.4f, 0x102}};
    // A positive zoom is a real zoom factor and gives the kind 0x100; the negative values select
    // other kinds. A fraction does not matter there: -2.4 selects the same kind as -2.
    for (const SZoom& z : zooms) {
        PDGoToRAction a(PDString("x.pdf"), 3, nullptr, 10, 700, z.zoom);
        EXPECT_EQ(a.m_dest.m_kind, z.kind) << z.zoom;
    }
    PDGoToRAction fitH(PDString("x.pdf"), 3, nullptr, 0, 700, -2);
    // A zoom of -2 turns the top coordinate 700 into the argument of /FitH, and the left
    // coordinate is not part of the text.
    EXPECT_STREQ(fitH.m_dest.GetSpec().Data(), "/FitH 700");
    PDGoToRAction named(PDString("x.pdf"), PDString("chap"), nullptr);
    // The text is put together from the action type, the destination and the file name, in this
    // order.
    EXPECT_STREQ(named.GetText().Data(), "GoToR chap x.pdf");
    PDURIAction uri(PDString("http://q/"));
    EXPECT_STREQ(uri.GetText().Data(), "URI http://q/");
    // UTF-16 file names: an 8-bit /F (backslash a slash, characters beyond 255 a dot) and /UF.
    const std::uint16_t units[] = {'a', '\\', 0x0416, 'b', 0};
    Output out;
    PDGoToRAction utf(PDString(units), 0, nullptr, 0, 0, 0);
    PDAnnot annot(Rect(0, 0, 1, 1), Border(), &utf);
    // The action is a local object. Since annot is destroyed before it and gives up its reference,
    // this extra one keeps the count above zero at that point.
    utf.AddRef(); // the annotation holds one reference
    const std::string text = Squeezed(out.Write(annot));
    const std::size_t at = text.find("/F (a/.b) /UF (");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 15 characters long, so these are the first two bytes of the /UF string:
    // the byte order mark of big-endian UTF-16.
    EXPECT_EQ(text.substr(at + 15, 2), "\xFE\xFF");
    EXPECT_EQ(utf.RefCount(), 2);
}

// A coordinate of 0 is written as 0 as long as the other one is set, but 0 for both gives null for
// both. A value far outside the page, here -2000000, becomes null on its own.
TEST(Destinations, SpecsAndParsing) {
    PDDest xyz;
    xyz.m_kind = PDDest::eXYZ;
    xyz.m_top = 100;
    EXPECT_STREQ(xyz.GetSpec().Data(), "/XYZ 0 100 null");
    xyz.m_left = -2000000;
    EXPECT_STREQ(xyz.GetSpec().Data(), "/XYZ null 100 null");
    xyz.m_left = xyz.m_top = 0;
    EXPECT_STREQ(xyz.GetSpec().Data(), "/XYZ null null null");

    // The pages are objects 3 and 4, so a reference to 4 0 R must come back as page index 1.
    const std::string pdf = pdtest::MakePdf(pdtest::SimpleDocument(2));
    PDFInput input;
    ASSERT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    struct SCase {
        const char* array;
        bool ok;
        const char* spec;
        std::int64_t page;
    } cases[] = {
        {"[4 0 R /FitR 1 2 3 4]", true, "/FitR 1 2 3 4", 1},
        {"[4 0 R /FitH null]", true, "/FitH 0", 1},
        {"[3 0 R /XYZ null null null]", true, "/XYZ null null null", 0},
        {"[5 /Fit]", true, "/Fit", 5},
        {"[4 0 R /Fitt]", false, "", 0},
        {"[4 0 R]", false, "", 0},
        {"[]", false, "", 0},
        {"(name)", false, "", 0},
    };
    // A page reference is turned into an index through the input, while a plain number such as the
    // 5 in [5 /Fit] is taken as the index itself, without a check against the two pages. An
    // unknown or absent fit name, an empty array and a value that is no array are refused.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.array);
        const ValuePtr parsed = Parse(c.array);
        PDDest d;
        EXPECT_EQ(d.Parse(parsed.get(), &input, false, false), c.ok);
        // After a refused parse the content of the destination is not looked at; callers can rely
        // on the return value alone.
        if (c.ok) {
            EXPECT_STREQ(d.GetSpec().Data(), c.spec);
            EXPECT_EQ(d.m_page, c.page);
        }
    }
}

TEST(Actions, DecodeAndResolvePath) {
    const ValuePtr goToR = Parse("<< /S /GoToR /F (a/b.pdf) /D [4 /Fit] >>");
    // Actions are counted references, so the pointer gives its one back with Release instead of
    // deleting the object.
    std::unique_ptr<PDAction, void (*)(PDAction*)> a(PDDecodeAction(PDString("/base/dir/x.pdf"), goToR.get(), true),
                                                     [](PDAction* p) { p->Release(); });
    ASSERT_NE(a, nullptr);
    auto* goR = dynamic_cast<PDGoToRAction*>(a.get());
    ASSERT_NE(goR, nullptr);
    EXPECT_EQ(goR->m_page, 4);
    // The relative name is joined to the directory of the base document: x.pdf is dropped from
    // /base/dir/x.pdf before a/b.pdf is added.
    EXPECT_STREQ(goR->m_fileName.Data(), "/base/dir/a/b.pdf");
    // The page number is carried over from the array, but the view is the default one, although
    // the input says /Fit.
    EXPECT_STREQ(goR->m_dest.GetSpec().Data(), "/XYZ null null null");
    const ValuePtr script = Parse("<< /S /JavaScript /JS (x) >>");
    // An action type that is not decoded gives a null pointer, which callers have to expect.
    EXPECT_EQ(PDDecodeAction(PDString(""), script.get(), false), nullptr);

    struct SPath {
        const char* base;
        const char* path;
        const char* result;
    } paths[] = {
        {"/a/b/c.pdf", "d.pdf", "/a/b/d.pdf"}, {"/a/b/c.pdf", "../d.pdf", "/a/d.pdf"},
        {"/a/b/c.pdf", "../../../d.pdf", "../d.pdf"}, {"/a/b/c.pdf", "/abs.pdf", "/abs.pdf"},
        {"/a/b/c.pdf", "C:x.pdf", "C:x.pdf"}, {"c.pdf", "d.pdf", "d.pdf"}, {"/c.pdf", "d.pdf", "d.pdf"},
    };
    for (const SPath& p : paths) {
        PDString path(p.path);
        // The path is changed in place. Each ../ takes one directory off the base: /a/b/ allows
        // two, so the third in ../../../d.pdf is left over and the result is ../d.pdf. Absolute
        // paths and those with a drive letter stay as they are, and so does a name whose base has
        // no directory.
        PDResolvePath(p.base, path);
        EXPECT_STREQ(path.Data(), p.result) << p.base << " " << p.path;
    }
}

// A document whose first page carries the annotations, the second the link target.
std::string AnnotDocument(const std::string& annots, const std::vector<std::string>& extra = {},
                          const std::string& catalogExtra = "") {
    // These four bodies are objects 1 to 4, so the extra ones count from 5. That is why the tests
    // refer to their first annotation as 5 0 R; another body placed here would shift the
    // references in all of them.
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R " + (annots.empty() ? std::string() : "/Annots " + annots) + " >>",
        "<< /Type /Page /Parent 2 0 R >>"};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return pdtest::MakePdf(bodies);
}

// The records are owned here and live on after ReadAnnots has destroyed the PDFInput they were
// read from.
struct SRead {
    std::vector<std::unique_ptr<PDAnnotData>> m_data;
    std::string m_diagnostics;
};

SRead ReadAnnots(const std::string& pdf) {
    SRead r;
    // Set up before the input is opened, so messages from opening the file are collected too.
    pdtest::CDiagnostics diag;
    PDFInput input;
    EXPECT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    PDAnnotIterator it(input.FindPage(0), &input);
    // Next hands each record over to the caller and returns null once the annotations are used up.
    while (PDAnnotData* d = it.Next())
        r.m_data.emplace_back(d);
    // The text must be fetched while diag lives, because its destructor removes the file it is
    // read from.
    r.m_diagnostics = diag.Text();
    return r;
}

// The width sits above bit 24 and the style code below it: a width of 2 gives 2 shifted left by
// 24. In 113555 the digits 13 stand for the dash [3 1], reversed as in the writer's codes, and 555
// for the colour 0.5 0.5 0.5. A width of zero gives -1, a colour without /Border gives 0.
TEST(AnnotReader, Borders) {
    struct SCase {
        const char* dict;
        std::int32_t style;
    } cases[] = {
        {"/Border [0 0 0]", -1},
        {"/Border [0 0 1] /C [1 0 0]", (1 << 24) | 2},
        {"/Border [0 0 1 [3]] /C [0 0 1]", (1 << 24) | 5},
        {"/Border [0 0 2 [3 1]] /C [0.5 0.5 0.5]", (2 << 24) | 113555},
        {"/C [1 0 0]", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.dict);
        const SRead r = ReadAnnots(
            AnnotDocument("[5 0 R]", {std::string("<< /Subtype /Link /Rect [0 0 1 1] ") + c.dict + " >>"}));
        ASSERT_EQ(r.m_data.size(), 1u);
        EXPECT_EQ(r.m_data[0]->m_border.m_style, c.style);
    }
    // Other subtypes keep the default border.
    const SRead square = ReadAnnots(AnnotDocument("[5 0 R]", {"<< /Subtype /Square /Border [0 0 1] >>"}));
    ASSERT_EQ(square.m_data.size(), 1u);
    EXPECT_STREQ(square.m_data[0]->GetSubtype().Data(), "/Square");
    // The width in the dictionary is 1, but -1, the default, remains.
    EXPECT_EQ(square.m_data[0]->m_border.m_width, -1);
    const SRead shortBorder =
        ReadAnnots(AnnotDocument("[5 0 R]", {"<< /Subtype /Square /Rect [0 0 1] /Border [0 0] >>"}));
    // The rectangle has three numbers and the border two. Both are reported, the border even
    // though the subtype is no link.
    EXPECT_NE(shortBorder.m_diagnostics.find("illegal annotation rectangle\n"), std::string::npos);
    EXPECT_NE(shortBorder.m_diagnostics.find("illegal annotation border\n"), std::string::npos);
}

// Object 6 is the name tree and object 7 the older /Dests dictionary, so (there) and /old both
// lead to 4 0 R, page index 1. A name found in neither stays as a name, and a link without a
// usable target gets the name unknown. Under /GoTo, a string destination gives eAction and an
// explicit array gives eGoTo.
TEST(AnnotReader, LinksAndActions) {
    struct SCase {
        const char* dict;
        int kind;
        const char* detail; // the link's page index, name, or the action text
        const char* message;
    } cases[] = {
        {"/Dest [4 0 R /XYZ 100 700 0]", PDAnnotData::eLink, "page 1", ""},
        {"/Dest [4 0 R /FitH 700]", PDAnnotData::eLink, "page 1", ""},
        {"/Dest [4 0 R /FitH 700.5]", PDAnnotData::eLink, "page 1", "could not parse annotation's link destination\n"},
        {"/Dest (there)", PDAnnotData::eLink, "page 1", ""},
        {"/Dest /old", PDAnnotData::eLink, "page 1", ""},
        {"/Dest (nowhere)", PDAnnotData::eLink, "name (nowhere)", ""},
        {"/A << /S /JavaScript /JS (x) >>", PDAnnotData::eLink, "name unknown", ""},
        {"", PDAnnotData::eLink, "name unknown", ""},
        {"/A << /S /URI /URI (http://x/) >>", PDAnnotData::eWeblink, "URI http://x/", ""},
        {"/A << /S /Launch /F (run.exe) >>", PDAnnotData::eLaunch, "Launch run.exe", ""},
        {"/A << /S /GoToR /F (other.pdf) >>", PDAnnotData::eAction, "GoToR /XYZ null null null other.pdf", ""},
        {"/A << /S /GoTo /D (there) >>", PDAnnotData::eAction, "GoTo there", ""},
        {"/A << /S /GoTo /D [4 0 R /Fit] >>", PDAnnotData::eGoTo, "GoTo /Fit", ""},
        {"/A << /S /GoToR /F (o.pdf) /D [4 /Fit] >>", PDAnnotData::eGoTo, "GoToR /Fit o.pdf", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.dict);
        const SRead r = ReadAnnots(AnnotDocument(
            "[5 0 R]", {std::string("<< /Subtype /Link /Rect [0 0 1 1] ") + c.dict + " >>",
                        "<< /Names [(there) [4 0 R /Fit]] >>", "<< /old [4 0 R /Fit] >>"},
            "/Names << /Dests 6 0 R >> /Dests 7 0 R"));
        ASSERT_EQ(r.m_data.size(), 1u);
        PDAnnotData* d = r.m_data[0].get();
        EXPECT_EQ(d->m_kind, c.kind);
        std::string detail;
        // A link counts as resolved when its name is empty; its page index is used then. Other
        // kinds are told apart by the text of their action.
        if (auto* link = dynamic_cast<PDLinkData*>(d); link != nullptr)
            detail = link->m_name.IsEmpty() ? "page " + std::to_string(link->m_page) : "name " + std::string(link->m_name.Data());
        else if (d->GetAction() != nullptr)
            detail = d->GetAction()->GetText().Data();
        EXPECT_EQ(detail, c.detail);
        if (*c.message != 0) {
            EXPECT_NE(r.m_diagnostics.find(c.message), std::string::npos);
        }
    }
    // A GoTo to a string destination stays a GoTo of this document.
    const SRead named = ReadAnnots(AnnotDocument("[5 0 R]", {"<< /Subtype /Link /A << /S /GoTo /D (x) >> >>"}));
    ASSERT_EQ(named.m_data.size(), 1u);
    EXPECT_EQ(named.m_data[0]->GetAction()->GetType(), PDAction::eGoTo);
}

// A reference to something that is no dictionary is passed over and the circle behind it is still
// read. A dictionary placed directly in the array yields nothing, not even for the reference that
// follows it.
TEST(AnnotReader, SkippedAndOtherKinds) {
    struct SCase {
        std::string annots;
        std::vector<std::string> objects;
        std::size_t count;
        const char* message;
    } cases[] = {
        {"", {}, 0, ""},
        {"[5 0 R 6 0 R]", {"5", "<< /Subtype /Circle >>"}, 1, "annotation dictionary expected\n"},
        {"[<< /Subtype /Text >> 5 0 R]", {"<< /Subtype /Text >>"}, 0, "reference to annotation object expected\n"},
        {"5 0 R", {"<< /Subtype /Text >>"}, 0, "Array expected for annotations\n"},
        {"[5 0 R]", {"<< /Rect [0 0 1 1] >>"}, 0, "/Subtype key not found\n"},
        {"[5 0 R]", {"<< /Subtype /Link /Dest 3 >>"}, 0, "cannot parse /Dest annotation\n"},
        {"[5 0 R]", {"<< /Subtype /Link /A << /X 1 >> >>"}, 0, "no /S key found in action annotation\n"},
        {"[5 0 R]", {"<< /Subtype /Link /A << /S /GoTo >> >>"}, 0, "cannot decode action\n"},
        {"[5 0 R]", {"<< /Subtype /Link /A << /S /GoTo /D [/Fit] >> >>"}, 0,
         "no valid destination for action GoTo(R)."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.annots);
        const SRead r = ReadAnnots(AnnotDocument(c.annots, c.objects));
        EXPECT_EQ(r.m_data.size(), c.count);
        if (*c.message != 0) {
            EXPECT_NE(r.m_diagnostics.find(c.message), std::string::npos) << r.m_diagnostics;
        } else {
            // The case without a message is the page without /Annots: it has to be read in
            // silence, not reported as a missing array.
            EXPECT_EQ(r.m_diagnostics, "");
        }
    }
}

TEST(AnnotReader, ManyUnreadableAnnotationsInARow) {
    // A loop, not a recursion, walks past them.
    std::string annots = "[";
    for (int i = 0; i < 100000; ++i)
        annots += "5 0 R ";
    annots += "6 0 R]";
    const SRead r = ReadAnnots(AnnotDocument(annots, {"<< /Subtype /Link >>", "<< /Subtype /Circle >>"}));
    (void)r;
    PDFInput input;
    // Object 5 is a plain number here, so 100000 entries in a row are unreadable and the circle is
    // the last one.
    const std::string pdf = AnnotDocument(annots, {"7", "<< /Subtype /Circle >>"});
    ASSERT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    PDAnnotIterator it(input.FindPage(0), &input);
    // One call has to get past all the unreadable entries. Skipping each by a nested call would go
    // 100000 levels deep and could exhaust the stack.
    std::unique_ptr<PDAnnotData> d(it.Next());
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->GetSubtype().Data(), "/Circle");
}

TEST(AnnotReader, TextWidgetAndAttachment) {
    const SRead r = ReadAnnots(AnnotDocument(
        "[5 0 R 6 0 R 8 0 R 9 0 R]",
        {"<< /Subtype /Text /T <FEFF00410042> /Contents (c) /C [0 1 0] >>",
         "<< /Subtype /Widget /Parent 7 0 R /Rect [0 0 1 1] >>", "<< /T (group) /V (Yes) /Kids [6 0 R] >>",
         "<< /Subtype /FileAttachment /Rect [10 10 30 40] /FS << /F (a.txt) >> /CA 0.5 /C [1 0 0] /Name /Tag >>",
         "<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS (plain) >>"}));
    ASSERT_EQ(r.m_data.size(), 4u);
    auto* text = dynamic_cast<PDTextData*>(r.m_data[0].get());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->m_title.Data(), "AB"); // one byte per character
    EXPECT_EQ(text->m_color[1], 1.0f);
    auto* widget = dynamic_cast<PDWidgetData*>(r.m_data[1].get());
    ASSERT_NE(widget, nullptr);
    // The widget has no /T and no /V of its own; both come from its /Parent, object 7.
    EXPECT_STREQ(widget->m_name.Data(), "group");
    EXPECT_STREQ(widget->m_value.Data(), "Yes");
    auto* file = dynamic_cast<PDFileAttachmentData*>(r.m_data[2].get());
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->m_fileName.Data(), "a.txt");
    // The /CA of 0.5 is kept as a percentage. The second attachment has no /CA and gets 100.
    EXPECT_EQ(file->m_opacity, 50);
    // Red is in the lowest byte, so the colour [1 0 0] reads as 0x0000FF.
    EXPECT_EQ(file->m_color, 0x0000FFu);
    EXPECT_STREQ(file->m_iconName.Data(), "/Tag");
    // The icon box holds the size of the rectangle, not its corners: 30 - 10 is 20 wide and 40 -
    // 10 is 30 high.
    EXPECT_EQ(file->m_iconBox[2], 20.0f);
    EXPECT_EQ(file->m_iconBox[3], 30.0f);
    // A direct /FS is no object: no number is recorded for it.
    EXPECT_EQ(file->m_fileSpec, 0);
    auto* plain = dynamic_cast<PDFileAttachmentData*>(r.m_data[3].get());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_opacity, 100);
    // A /FS that is a plain string instead of a dictionary gives no file name, yet the annotation
    // is still returned.
    EXPECT_STREQ(plain->m_fileName.Data(), "");
}

// RemoveCurrent acts on the annotation that Next returned last. The removed records stay with the
// caller, and the walk goes on with the following entry.
TEST(AnnotReader, RemoveCurrentAndBorderStyle) {
    const std::string pdf = AnnotDocument(
        "[5 0 R 6 0 R]", {"<< /Subtype /Link /Rect [0 0 1 1] /BS << /S /D /W 2 /D [3 1.5] >> /C [1 0.5 2] >>",
                          "<< /Subtype /Circle >>"});
    PDFInput input;
    ASSERT_TRUE(input.OpenBuffer(pdf.data(), static_cast<std::int64_t>(pdf.size())));
    PDPage* page = input.FindPage(0);
    {
        PDAnnotIterator it(page, &input);
        std::unique_ptr<PDAnnotData> first(it.Next());
        it.RemoveCurrent();
        std::unique_ptr<PDAnnotData> second(it.Next());
        it.RemoveCurrent();
    }
    // Once the last entry is gone the key itself is removed, so no empty array stays behind on the
    // page.
    EXPECT_EQ(page->Dict()->Get("/Annots"), nullptr);
    std::string style, dash;
    std::int16_t width = 0;
    std::int64_t color = 0;
    // The border is looked up by object number, so it can still be read after the annotation has
    // left the page.
    ASSERT_TRUE(GetLinkBorderStyle(&input, 5, style, width, color, dash));
    EXPECT_EQ(style, "D");
    EXPECT_EQ(width, 2);
    EXPECT_EQ(dash, "3 1.5");
    // Components are scaled to 255, rounded and limited: 0.5 gives 127.5 and so 128, and the 2,
    // which is out of range, gives 255. Red is in the low byte.
    EXPECT_EQ(color, 255 + 128 * 256 + 255 * 65536);
    EXPECT_FALSE(GetLinkBorderStyle(&input, 6, style, width, color, dash));
}

// A character without a WinAnsi code comes back unchanged, and a result above 255, such as 0x0416,
// shows that it does not fit in a byte.
TEST(WinAnsi, Conversions) {
    EXPECT_EQ(UnicodeToWinAnsi(0x20AC), 128);
    EXPECT_EQ(UnicodeToWinAnsi(0x00A0), 32);
    EXPECT_EQ(UnicodeToWinAnsi(0x0416), 0x0416);
    EXPECT_EQ(WinAnsiToUnicode(183), 0x2219);
    EXPECT_EQ(WinAnsiToUnicode(133), 133);
    const std::uint16_t euro[] = {'a', 0x20AC, 0};
    PDString narrow;
    EXPECT_TRUE(PDToWinAnsi(PDString(euro), narrow));
    EXPECT_EQ(narrow.Length(), 2);
    EXPECT_EQ(narrow[1], 128);
    const std::uint16_t cyrillic[] = {0x0416, 0};
    EXPECT_FALSE(PDToWinAnsi(PDString(cyrillic), narrow));
    // A byte order mark with no text behind it does not count as Unicode.
    EXPECT_FALSE(PDIsUnicode(PDString("\xFE\xFF")));
    PDString text;
    // The result tells which form was stored: false for one byte per character, true for two. The
    // euro sign has a WinAnsi byte, so this text stays narrow with a length of 2.
    EXPECT_FALSE(UnicodeToPDString(euro, 2, text, false));
    EXPECT_EQ(text.Length(), 2);
    EXPECT_EQ(text[1], 128);
    EXPECT_TRUE(UnicodeToPDString(cyrillic, 1, text, false)); // no mark without the flag
    EXPECT_EQ(text.Length(), 2);
    const std::uint16_t winAnsi[] = {'a', 128, 0}; // 128 is the euro sign's byte
    EXPECT_TRUE(UnicodeToPDString(winAnsi, 2, text, true));
    // The length is 2 bytes of mark plus two characters of 2 bytes each. The second character
    // starts at offset 4, and its value 128 has become 0x20AC.
    EXPECT_EQ(text.Length(), 6);
    EXPECT_EQ(text[4], 0x20);
    EXPECT_EQ(text[5], 0xAC);
    const std::uint16_t latin[] = {'a', 0x00E9, 0};
    // The flag alone does not force the wide form: 0xE9 has the same value in both sets and stays
    // a single byte.
    EXPECT_FALSE(UnicodeToPDString(latin, 2, text, true));
    EXPECT_EQ(text[1], 0xE9);
    EXPECT_TRUE(UnicodeToPDString(cyrillic, 1, text, true));
    EXPECT_EQ(text.Length(), 4);
    EXPECT_FALSE(UnicodeToPDString(cyrillic, 0, text, false));
    EXPECT_EQ(PDToUnicode(PDString(cyrillic), false), std::vector<std::uint16_t>({0x0416}));
    EXPECT_EQ(PDToUnicode(PDString("ab"), false), std::vector<std::uint16_t>({'a', 'b'}));
    // With the flag set, the bytes are joined in pairs, high byte first: 0x61 and 0x62 become the
    // one unit 0x6162.
    EXPECT_EQ(PDToUnicode(PDString("ab"), true), std::vector<std::uint16_t>({0x6162}));
}

} // namespace
