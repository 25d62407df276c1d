// The field tree through pdfdoc against the peers: every corpus file with a form agrees with
// qpdf's view of its fields, and values set with `pdfdoc fields --set` show in qpdf and, once
// appearances are built, in pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../pdf/objects/tool_test_util.h"
#include "form_test_util.h"

namespace {

namespace fs = std::filesystem;
using tooltest::Quoted;
using tooltest::Shell;

// Both commands must exit with 0, since std::system hands back the shell's status and a tool that
// isn't installed gives a nonzero one. Their output is discarded, so just the status counts. The
// tests here call this first and skip themselves when it is false, so a machine without the peers
// reports skips and not failures.
bool HavePeers() {
    return std::system("qpdf --version >/dev/null 2>&1") == 0 && std::system("pdftotext -v >/dev/null 2>&1") == 0;
}

// mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
// std::string and not a literal. The name is copied out before the pattern goes away. An empty
// result means the folder could not be made; callers assert on that before building paths from it,
// as "/form0.pdf" would otherwise land in the file system root.
std::string TempFolder(const char* szPrefix) {
    std::string pattern = testing::TempDir() + szPrefix + "XXXXXX";
    const char* sz = mkdtemp(&pattern[0]);
    return sz != nullptr ? std::string(sz) : std::string();
}

// Binary mode keeps the bytes as given, which matters for a PDF because its cross-reference table
// holds byte offsets. The stream closes when the function returns, so a command started afterwards
// sees the whole file.
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// fullname -> value as qpdf's JSON gives it (strings without their "u:", arrays joined by '|').
std::map<std::string, std::string> QpdfValues(const std::string& path) {
    // The script prints one "fullname, tab, value" line per field. A text value "u:hello" loses
    // its prefix, a name such as "/Yes" keeps its slash, a stream value appears as its reference,
    // and a null value prints as None. The cut at 60000 characters lies above the 40000 that
    // LongValueAsStream uses.
    const std::string script =
        "import json,sys\n"
        "d=json.load(sys.stdin)\n"
        "for f in d['acroform']['fields']:\n"
        "  v=f['value']\n"
        "  if isinstance(v,list): v='|'.join(x[2:] if isinstance(x,str) and x.startswith('u:') else str(x) for x in v)\n"
        "  elif isinstance(v,str) and v.startswith('u:'): v=v[2:]\n"
        "  print(f['fullname']+'\\t'+str(v)[:60000])\n";
    // The script sits beside the PDF, so it goes away with the temp folder when the caller removes
    // that.
    const std::string scriptPath = path + ".py";
    WriteFile(scriptPath, script);
    const tooltest::SRun r =
        Shell("qpdf --json --json-key=acroform " + Quoted(path) + " 2>/dev/null | /usr/bin/python3 " + Quoted(scriptPath));
    std::map<std::string, std::string> values;
    size_t start = 0;
    // Splits the output at line ends and then at the first tab, so a tab inside a value survives.
    // Lines without a tab are dropped, and a repeated full name keeps its last value. If the last
    // line has no newline, end becomes the size and start moves past it, which ends the loop.
    while (start < r.m_out.size()) {
        size_t end = r.m_out.find('\n', start);
        if (end == std::string::npos)
            end = r.m_out.size();
        const std::string line = r.m_out.substr(start, end - start);
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            values[line.substr(0, tab)] = line.substr(tab + 1);
        start = end + 1;
    }
    return values;
}

TEST(FormFieldTool, CorpusAgreesWithQpdf) {
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or pdftotext is not installed";
    std::vector<std::string> files;
    const fs::path root = fs::path(PDFA_SHARED_DIR) / "corpus";
    // The existence test comes first because recursive_directory_iterator throws on a folder that
    // is not there; without a corpus the test then skips below.
    if (fs::exists(root))
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            // Files above 20,000,000 bytes are left out, as the next step reads the whole file
            // into memory.
            if (!entry.is_regular_file() || entry.path().extension() != ".pdf" || entry.file_size() > 20000000)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // This is a plain search of the raw bytes, without parsing. A file whose catalog sits
            // in a compressed object stream does not show the name and is not picked.
            if (data.find("AcroForm") != std::string::npos)
                files.push_back(entry.path().string());
        }
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    // Directory iteration has no defined order. Sorting first means the cut to 12 files in
    // sanitized builds takes the same files on each run of the same corpus.
    std::sort(files.begin(), files.end());
    if (tooltest::kSanitized && files.size() > 12)
        files.resize(12);
    const std::string dir = TempFolder("formcorpus");
    ASSERT_FALSE(dir.empty());
    {
        // The block closes the stream, and so flushes the list, before the script is started to
        // read it. The list holds one path per line.
        std::ofstream out(dir + "/files.txt");
        for (const std::string& f : files)
            out << f << "\n";
    }
    const tooltest::SRun r = Shell("/usr/bin/python3 " + Quoted(PDFA_TEST_SOURCE_DIR "/fieldscompare.py") + " " +
                                   Quoted(tooltest::ToolPath("pdfdoc")) + " -j 3 --list " + Quoted(dir + "/files.txt") +
                                   " 2>&1");
    // The script's exit status is the verdict. Its error output was merged into the captured text,
    // so a failure shows what the script reported.
    EXPECT_EQ(r.m_nExit, 0) << r.m_out;
    fs::remove_all(dir);
}

// Widgets 4 ... 12, fields 13 ... 20, the appearance stream 21.
std::string WrittenForm() {
    using formtest::Widget;
    // This widget is written by hand to get a box of its own, 300 wide and 30 high, for the name
    // that pdftotext must find later. Its parent is object 14, the child field, not the root field
    // 13.
    const std::string nameWidget =
        "<< /Type /Annot /Subtype /Widget /Rect [100 700 400 730] /P 3 0 R /Parent 14 0 R /F 4 >>";
    // Objects are numbered by their place in the two lists, so adding or removing an entry shifts
    // each reference after it. The /Ff values are sums of flag bits: 16777216 is comb, 49152 is
    // radio (32768) plus no-toggle-to-off (16384), 33587200 is radio plus radios-in-unison
    // (33554432), and 393216 is combo (131072) plus edit (262144). Field 14 is missing from the
    // root list because it is reached through 13, which gives it the full name "person.name".
    return formtest::FormPdf(
        {nameWidget, Widget("15 0 R", {}, "", 0), Widget("16 0 R", {"Off", "Yes"}, "Off", 21),
         Widget("17 0 R", {"Off", "A"}, "Off", 21), Widget("17 0 R", {"Off", "B"}, "Off", 21),
         Widget("18 0 R", {"Off", "X"}, "Off", 21), Widget("18 0 R", {"Off", "X"}, "Off", 21),
         Widget("19 0 R", {}, "", 0), Widget("20 0 R", {}, "", 0)},
        {"<< /T (person) /Kids [14 0 R] >>", "<< /T (name) /FT /Tx /Parent 13 0 R /Kids [4 0 R] >>",
         "<< /T (code) /FT /Tx /Ff 16777216 /MaxLen 6 /Kids [5 0 R] >>", "<< /T (agree) /FT /Btn /Kids [6 0 R] >>",
         "<< /T (choice) /FT /Btn /Ff 49152 /Kids [7 0 R 8 0 R] >>",
         "<< /T (unison) /FT /Btn /Ff 33587200 /Kids [9 0 R 10 0 R] >>",
         "<< /T (list) /FT /Ch /Opt [(a) (b) (c)] /Kids [11 0 R] >>",
         "<< /T (combo) /FT /Ch /Ff 393216 /Opt [(x) (y)] /Kids [12 0 R] >>", formtest::Ap()},
        "13 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R 20 0 R", "/DA (/Helv 0 Tf 0 g)");
}

// The values are set one at a time, each run reading the file the run before wrote, form0 to
// form7. The last file must therefore hold all seven, which shows that a later save keeps what
// earlier ones stored. Appearances are built at the end into a separate file.
TEST(FormFieldTool, SetValuesShowInPeers) {
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or pdftotext is not installed";
    const std::string dir = TempFolder("formset");
    ASSERT_FALSE(dir.empty());
    std::string current = dir + "/form0.pdf";
    WriteFile(current, WrittenForm());
    const std::string pdfdoc = Quoted(tooltest::ToolPath("pdfdoc"));
    // The fields as loaded: kinds and the RadiosInUnison group as one button.
    const tooltest::SRun listed = Shell(pdfdoc + " fields " + Quoted(current));
    ASSERT_EQ(listed.m_nExit, 0);
    for (const char* sz : {"field person.name\tkind text", "field code\tkind comb", "field agree\tkind checkbox",
                           "field choice\tkind radio", "field unison\tkind radio", "field list\tkind listbox",
                           "field combo\tkind combobox"})
        EXPECT_NE(listed.m_out.find(sz), std::string::npos) << sz << "\n" << listed.m_out;
    struct SCase {
        const char* szName;
        std::string value;
        std::string expected; // as QpdfValues gives it
    };
    // "123456" fills the comb field exactly to its MaxLen of 6. Button values are given as a bare
    // state name and come back as a PDF name with a slash, while text and choice values come back
    // unchanged. "X" is the state of both unison widgets.
    const std::vector<SCase> cases = {
        {"person.name", "Alice Example", "Alice Example"}, {"code", "123456", "123456"}, {"agree", "Yes", "/Yes"},
        {"choice", "B", "/B"}, {"unison", "X", "/X"}, {"list", "b", "b"}, {"combo", "y", "y"},
    };
    int n = 0;
    for (const SCase& c : cases) {
        const std::string next = dir + "/form" + std::to_string(++n) + ".pdf";
        const tooltest::SRun r = Shell(pdfdoc + " fields " + Quoted(current) + " --set " + Quoted(c.szName) + " " +
                                       Quoted(c.value) + " " + Quoted(next) + " 2>&1");
        // This has to be fatal, because the next round takes this output as its input.
        ASSERT_EQ(r.m_nExit, 0) << c.szName << "\n" << r.m_out;
        current = next;
    }
    // A comb field refuses a value longer than its MaxLen.
    EXPECT_NE(Shell(pdfdoc + " fields " + Quoted(current) + " --set code 1234567 " + Quoted(dir + "/refused.pdf") +
                    " 2>/dev/null").m_nExit,
              0);
    // Seven characters against a MaxLen of 6 must fail before anything is written, so the exit
    // status alone is not enough and the output file must be absent too.
    EXPECT_FALSE(fs::exists(dir + "/refused.pdf"));
    const std::map<std::string, std::string> values = QpdfValues(current);
    for (const SCase& c : cases) {
        auto it = values.find(c.szName);
        ASSERT_NE(it, values.end()) << c.szName;
        EXPECT_EQ(it->second, c.expected) << c.szName;
    }
    EXPECT_EQ(Shell("qpdf --check " + Quoted(current) + " >/dev/null 2>&1").m_nExit, 0);
    const std::string shown = dir + "/shown.pdf";
    // pdftotext takes a field's text from the widget's appearance stream, so the name is looked
    // for in this file and not in the one that just had its value set.
    ASSERT_EQ(Shell(pdfdoc + " appearances " + Quoted(current) + " " + Quoted(shown) + " >/dev/null 2>&1").m_nExit, 0);
    EXPECT_EQ(Shell("qpdf --check " + Quoted(shown) + " >/dev/null 2>&1").m_nExit, 0);
    const tooltest::SRun text = Shell("pdftotext " + Quoted(shown) + " - 2>/dev/null");
    EXPECT_NE(text.m_out.find("Alice Example"), std::string::npos) << text.m_out;
    fs::remove_all(dir);
}

TEST(FormFieldTool, LongValueAsStream) {
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or pdftotext is not installed";
    const std::string dir = TempFolder("formlong");
    ASSERT_FALSE(dir.empty());
    const std::string in = dir + "/in.pdf", out = dir + "/out.pdf";
    // The lone widget is object 4 and its field object 5, each pointing at the other. Flag 4096
    // makes the text field multiline.
    WriteFile(in, formtest::FormPdf({"<< /Type /Annot /Subtype /Widget /Rect [10 10 590 790] /P 3 0 R /Parent 5 0 R >>"},
                                    {"<< /T (long) /FT /Tx /Ff 4096 /Kids [4 0 R] >>"}, "5 0 R", "/DA (/Helv 0 Tf 0 g)"));
    std::string value;
    // Numbered words make each stretch of the text different, so a lost or swapped block would
    // show. The loop stops at 40002 characters after "word4567 ", and the resize cuts that to
    // exactly 40000, ending in "word456".
    for (int i = 0; value.size() < 40000; ++i)
        value += "word" + std::to_string(i) + " ";
    value.resize(40000);
    const tooltest::SRun r = Shell(Quoted(tooltest::ToolPath("pdfdoc")) + " fields " + Quoted(in) + " --set long " +
                                   Quoted(value) + " " + Quoted(out) + " 2>&1");
    ASSERT_EQ(r.m_nExit, 0) << r.m_out;
    // qpdf names the value stream; its filtered data is the text.
    const std::map<std::string, std::string> values = QpdfValues(out);
    ASSERT_NE(values.find("long"), values.end());
    const std::string ref = values.at("long");
    // A stream value is reported as a reference, for example "7 0 R", so the last four characters
    // must be " 0 R". The size test keeps substr from being given a position before the start when
    // the value is shorter. The message is cut to 80 characters in case the whole text was stored
    // as a string.
    ASSERT_EQ(ref.size() > 4 ? ref.substr(ref.size() - 4) : ref, " 0 R") << ref.substr(0, 80);
    // The part before the first space is the object number, "7" in "7 0 R". With
    // --filtered-stream-data qpdf prints the decoded bytes, which can be compared directly with
    // the text that was set.
    const tooltest::SRun data = Shell("qpdf --show-object=" + ref.substr(0, ref.find(' ')) + " --filtered-stream-data " +
                                      Quoted(out) + " 2>/dev/null");
    EXPECT_EQ(data.m_out.size(), 40000u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 40000-character strings.
    EXPECT_TRUE(data.m_out == value);
    // Without the stream data option qpdf shows the dictionary, where the filter proves that the
    // value was compressed.
    const tooltest::SRun dict = Shell("qpdf --show-object=" + ref.substr(0, ref.find(' ')) + " " + Quoted(out));
    EXPECT_NE(dict.m_out.find("/FlateDecode"), std::string::npos) << dict.m_out;
    EXPECT_EQ(Shell("qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
    // Our own reader gives the value back from the stream.
    const tooltest::SRun listed = Shell(Quoted(tooltest::ToolPath("pdfdoc")) + " fields " + Quoted(out));
    // The newline after the value makes the match fail if the listing adds anything to the text,
    // and a shortened value does not match either.
    EXPECT_TRUE(listed.m_out.find("value " + value + "\n") != std::string::npos);
    fs::remove_all(dir);
}

} // namespace

namespace {

// Unlike the tests above, the fields are built through the classes in this process and not by
// running pdfdoc. The saved bytes are then read twice, by qpdf and by our own reader.
TEST(FormFieldTool, MadeFieldsSaveAndShowInQpdf) {
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or pdftotext is not installed";
    PDF::InstallAnnotationServices();
    PDF::InstallFormFieldServices();
    std::string written;
    {
        // The document lives inside this block. After it just the bytes in written remain, so the
        // checks below cannot be met by objects still in memory.
        doctest::SCreated doc;
        ASSERT_TRUE(doc.m_bCreated);
        ASSERT_TRUE(doc.AppendPages(1));
        PDF::CDocument* d = doc.m_pDocument.get();
        d->GetPage(1);
        PDF::CPage_new* pPage = d->FindPage(d->GetPageTree()->GetPage(1));
        ASSERT_NE(pPage, nullptr);
        PDF::CFormFieldRoot* pRoot = d->GetFormFields(true);
        ASSERT_NE(pRoot, nullptr);
        // A widget has to be tied to its field and its page, and also added to the page's
        // annotations. A failed ASSERT in here leaves the lambda, not the test, so the code after
        // the call still runs.
        auto place = [&](PDF::CTerminalFormField* pField, PDF::CWidgetAnnotation* w) {
            ASSERT_NE(w, nullptr);
            pField->AppendWidgetPage(w, pPage);
            ASSERT_TRUE(pPage->AddAnnotation(w));
        };
        BSE::CObjectPtr<PDF::CGeneralTextField> pText(new PDF::CGeneralTextField(d));
        ASSERT_TRUE(pRoot->AddChild(u"name", pText.Get()));
        const std::u16string hello = u"hello";
        ASSERT_TRUE(pText->SetValue(&hello));
        place(pText.Get(), pText->CreateWidget(BSE::CRect(10, 700, 200, 720)));
        BSE::CObjectPtr<PDF::CCheckBoxField> pCheck(new PDF::CCheckBoxField(d));
        ASSERT_TRUE(pRoot->AddChild(u"agree", pCheck.Get()));
        place(pCheck.Get(), pCheck->CreateWidget(BSE::CRect(10, 650, 30, 670)));
        pCheck->SetChecked(true);
        BSE::CObjectPtr<PDF::CRadioButtonField> pRadio(new PDF::CRadioButtonField(d));
        ASSERT_TRUE(pRoot->AddChild(u"choice", pRadio.Get()));
        for (const char16_t* sz : {u"one", u"two"}) {
            PDF::CRadioButton* b = pRadio->AddButton(sz);
            place(pRadio.Get(), b->CreateWidget(BSE::CRect(10, 600, 30, 620)));
        }
        // Button indexes start at 0, so this selects the second button, the one added as "two".
        ASSERT_TRUE(pRadio->SetSelectedButton(pRadio->GetButton(1)));
        written = doc.Finish();
    }
    const std::string dir = TempFolder("formmade");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/made.pdf";
    WriteFile(path, written);
    EXPECT_EQ(Shell("qpdf --check " + Quoted(path) + " >/dev/null 2>&1").m_nExit, 0);
    const std::map<std::string, std::string> values = QpdfValues(path);
    // The selected radio button was added as "two" but is saved under the state name "/1"; the
    // reader below likewise finds "1" as its name. The checkbox was given no state name here and
    // is saved as "/Yes".
    const std::map<std::string, std::string> expected = {{"name", "hello"}, {"agree", "/Yes"}, {"choice", "/1"}};
    for (const auto& e : expected) {
        auto it = values.find(e.first);
        ASSERT_NE(it, values.end()) << e.first;
        EXPECT_EQ(it->second, e.second) << e.first;
    }
    // Our reader loads the fields back with their widgets on the page.
    formtest::SForm f(written);
    ASSERT_TRUE(f.m_bOpened);
    auto* r = f.As<PDF::CRadioButtonField>(u"choice");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetButtonCount(), 2);
    ASSERT_NE(r->GetSelectedButton(), nullptr);
    EXPECT_EQ(r->GetSelectedButton()->GetName(), "1");
    auto* cb = f.As<PDF::CCheckBoxField>(u"agree");
    ASSERT_NE(cb, nullptr);
    EXPECT_TRUE(cb->IsChecked());
    auto* t = f.As<PDF::CTextField>(u"name");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetValue(), u"hello");
    // The page link is checked apart from the value, since a field can hold its text without its
    // widget having been matched to a page.
    EXPECT_NE(t->GetWidgetPage(0), nullptr);
    fs::remove_all(dir);
}

} // namespace
