// Attachments through the test tool, as other readers see them: pdfdetach lists and saves
// what "pdfdoc attach" embeds, qpdf shows the names, MIME types, descriptions, dates, the AF
// arrays and the collection dictionary; "pdfdoc files" lists what pdfdetach lists on the
// corpus files with attachments, in the order a portable collection asks for; a large file
// is embedded and read back in bounded memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "../objects/tool_test_util.h"

namespace {

using tooltest::CJsonReader;
using tooltest::Quoted;
using tooltest::Shell;
using tooltest::SJson;

// The exit status alone decides, so a missing program, a failing one and one stopped after 30
// seconds all answer false.
bool Has(const char* szCommand) {
    return Shell(std::string("timeout 30 ") + szCommand + " >/dev/null 2>&1").m_nExit == 0;
}

// The tests that compare with these programs call this first and skip themselves when it answers
// false; the large-file test needs neither program.
bool HaveOracles() {
    return Has("qpdf --version") && Has("which pdfdetach");
}

// The prefix is part of what the tests expect: a file attached without --name is listed as its
// base name, such as "pdfdoc_attach_two.bin".
std::string Temp(const std::string& name) {
    return ::testing::TempDir() + "pdfdoc_attach_" + name;
}

void Write(const std::string& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // another process opens the path.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string and raises no error here; the
    // comparison with the expected bytes has to show it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

tooltest::SProcess RunTool(const std::vector<std::string>& args, int nSeconds = 60) {
    // The arguments go in as separate elements, not as a shell line, so callers pass paths and
    // names without Quoted.
    std::vector<std::string> argv = {tooltest::ToolPath("pdfdoc")};
    argv.insert(argv.end(), args.begin(), args.end());
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = nSeconds;
    // With a fixed zone the dates the tool writes do not depend on the machine; the expected
    // "D:20200102030405" relies on it.
    limits.m_env = {"TZ=UTC"};
    return tooltest::RunProcess(argv, limits);
}

std::vector<std::string> Split(const std::string& line, char c) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    // Empty parts in the middle are kept and one at the end is dropped: "a\t\tb" gives three
    // parts, "a\t" gives one. Columns therefore keep their index when an earlier one is empty.
    while (std::getline(in, part, c))
        parts.push_back(part);
    return parts;
}

// The rows of "pdfdoc files": index, name, key, relationship, page, MIME, size.
std::vector<std::vector<std::string>> FileRows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Split(out, '\n'))
        if (!line.empty())
            rows.push_back(Split(line, '\t'));
    return rows;
}

// The names pdfdetach lists, in its order.
std::vector<std::string> DetachNames(const std::string& pdf) {
    std::vector<std::string> names;
    const std::vector<std::string> lines = Split(Shell("pdfdetach -list " + Quoted(pdf) + " 2>/dev/null").m_out, '\n');
    // Starts at 1 to pass over the count that pdfdetach prints first. When the command prints
    // nothing there are no lines, and the result is empty.
    for (size_t i = 1; i < lines.size(); ++i) {
        // Cuts at the first ": ", which ends the number, so a name that contains ": " itself stays
        // whole.
        const size_t colon = lines[i].find(": ");
        if (colon != std::string::npos)
            names.push_back(lines[i].substr(colon + 2));
    }
    return names;
}

// qpdf's JSON of a file and its objects.
struct SQpdf {
    SJson root;
    // Points into root, so it lives as long as this root does, and a copy of the struct would
    // still point into the tree of the original. It stays null when qpdf gave no usable JSON, and
    // the lookups below then answer null.
    const SJson* objects = nullptr;
    explicit SQpdf(const std::string& pdf) {
        const std::string text = Shell("qpdf --json " + Quoted(pdf) + " 2>/dev/null").m_out;
        CJsonReader reader(text);
        if (reader.Read(root)) {
            const SJson* q = root.Find("qpdf");
            if (q != nullptr && q->m_elements.size() >= 2)
                objects = &q->m_elements[1];
        }
    }
    // The dictionary of an object "N 0 R" (a stream's dictionary for a stream).
    const SJson* Object(const std::string& ref) const {
        // qpdf keys its objects with a prefix: "5 0 R" is found under "obj:5 0 R".
        const SJson* o = objects != nullptr ? objects->Find(("obj:" + ref).c_str()) : nullptr;
        if (o == nullptr)
            return nullptr;
        if (const SJson* v = o->Find("value"))
            return v;
        const SJson* s = o->Find("stream");
        return s != nullptr ? s->Find("dict") : nullptr;
    }
    // An entry, references followed.
    const SJson* Get(const SJson* dict, const char* szKey) const {
        // A null dictionary is accepted, so calls can be nested: a missing link anywhere in the
        // chain comes out as null at the end, and Text turns that into an empty string.
        const SJson* v = dict != nullptr ? dict->Find(szKey) : nullptr;
        if (v != nullptr && v->m_type == SJson::eString && v->m_text.size() > 4 &&
            v->m_text.compare(v->m_text.size() - 4, 4, " 0 R") == 0)
            return Object(v->m_text);
        return v;
    }
    const SJson* Catalog() const {
        // The trailer has a key of its own without the "obj:" prefix, so Object cannot find it.
        const SJson* trailer = objects != nullptr ? objects->Find("trailer") : nullptr;
        return trailer != nullptr ? Get(trailer->Find("value"), "/Root") : nullptr;
    }
};

std::string Text(const SJson* p) {
    if (p == nullptr)
        return "";
    // qpdf marks text strings with "u:", which is removed here. Names have no such mark and keep
    // their slash, so callers compare with "/D" but with "B.pdf".
    return p->m_text.compare(0, 2, "u:") == 0 ? p->m_text.substr(2) : p->m_text;
}

// Attaches one file to page 2 and one to the document as a whole, then checks names, dates, bytes
// and associations with qpdf and pdfdetach before comparing the tool's own listing with them.
TEST(Attach, PeersSeeTheAttachmentsOfPdfA3) {
    if (!HaveOracles())
        GTEST_SKIP() << "qpdf or pdfdetach is not installed";
    const std::string one = Temp("one.txt"), two = Temp("two.bin"), out = Temp("a3.pdf");
    Write(one, "first file\n");
    std::string binary;
    // 7919 is odd, so the low byte runs through all 256 values in each 256 steps (0, 239, 222,
    // ...). Zero bytes and line ends are among them, and a text conversion on the way would change
    // the data.
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    Write(two, binary);
    ASSERT_EQ(Shell("touch -d '2020-01-02 03:04:05 UTC' " + Quoted(one)).m_nExit, 0);
    // The options after a --file belong to that file, so the second has neither page nor
    // relationship. The name literal is split before the "e" because a hex escape takes in all hex
    // digits that follow: "\x9Fe" would be a single escape.
    const tooltest::SProcess run =
        RunTool({"attach", out, "--pdfa", "pdfa-3b", "--pages", "2", "--file", one, "--name",
                 "Gr\xC3\xBC\xC3\x9F" "e \xCF\x80.txt", "--mime", "text/plain", "--desc", "Beschreibung \xC3\xA4\xC3\xB6",
                 "--page", "2", "--rel", "Supplement", "--file", two, "--mime", "application/x-test"});
    ASSERT_EQ(run.m_nExit, 0) << run.m_err;
    EXPECT_EQ(Shell("qpdf --check " + Quoted(out) + " >/dev/null 2>&1").m_nExit, 0);
    // pdfdetach lists in key order: the UTF-16 key after the plain one.
    const std::vector<std::string> names = DetachNames(out);
    EXPECT_EQ(names, (std::vector<std::string>{"pdfdoc_attach_two.bin", "Gr\xC3\xBC\xC3\x9F" "e \xCF\x80.txt"}));
    // Ends the test on a wrong count, since names[0] and names[1] are read below.
    ASSERT_EQ(names.size(), 2u);

    const std::string verbose = Shell("qpdf --list-attachments --verbose " + Quoted(out)).m_out;
    for (const char* sz : {"description: Beschreibung \xC3\xA4\xC3\xB6", "mime type: text/plain",
                           "mime type: application/x-test", "modification date: D:20200102030405"})
        EXPECT_NE(verbose.find(sz), std::string::npos) << sz << "\n" << verbose;

    const std::string dir = Temp("saved");
    // A run that stopped at a failed ASSERT leaves its files behind; old ones must not pass for
    // files saved now.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // pdfdetach saves into the current directory, hence the cd. The path in out must be absolute
    // to be found from there.
    ASSERT_EQ(Shell("cd " + Quoted(dir) + " && pdfdetach -saveall " + Quoted(out)).m_nExit, 0);
    EXPECT_EQ(ReadFile(dir + "/" + names[1]), "first file\n");
    // EXPECT_EQ would print both 70000-byte strings on a failure.
    EXPECT_TRUE(ReadFile(dir + "/" + names[0]) == binary);

    // The document's file in the catalog's AF, the page's in page 2's AF, with their relationships.
    const SQpdf q(out);
    const SJson* pCatalog = q.Catalog();
    ASSERT_NE(pCatalog, nullptr);
    const SJson* pAF = q.Get(pCatalog, "/AF");
    ASSERT_NE(pAF, nullptr);
    // Exactly one entry: the file of page 2 must not appear in the catalog's array as well.
    ASSERT_EQ(pAF->m_elements.size(), 1u);
    EXPECT_EQ(Text(q.Get(q.Object(pAF->m_elements[0].m_text), "/AFRelationship")), "/Unspecified");
    const SJson* pKids = q.Get(q.Get(pCatalog, "/Pages"), "/Kids");
    ASSERT_NE(pKids, nullptr);
    ASSERT_EQ(pKids->m_elements.size(), 2u);
    EXPECT_EQ(q.Get(q.Object(pKids->m_elements[0].m_text), "/AF"), nullptr);
    const SJson* pPageAF = q.Get(q.Object(pKids->m_elements[1].m_text), "/AF");
    ASSERT_NE(pPageAF, nullptr);
    ASSERT_EQ(pPageAF->m_elements.size(), 1u);
    EXPECT_EQ(Text(q.Get(q.Object(pPageAF->m_elements[0].m_text), "/AFRelationship")), "/Supplement");

    // Our own listing agrees, with the page association and the sizes.
    const auto rows = FileRows(RunTool({"files", out}).m_out);
    ASSERT_EQ(rows.size(), 2u);
    // The tool lists the file of page 2 first while pdfdetach lists it second, so row 0 goes with
    // names[1] and row 1 with names[0].
    EXPECT_EQ(rows[0][1], names[1]);
    EXPECT_EQ(rows[0][3], "Supplement");
    EXPECT_EQ(rows[0][4], "2");
    EXPECT_EQ(rows[0][5], "text/plain");
    EXPECT_EQ(rows[1][6], std::to_string(binary.size()));
    std::filesystem::remove_all(dir);
    for (const std::string& p : {one, two, out})
        std::remove(p.c_str());
}

// Asks for a page and a relationship without --pdfa: the file must still be embedded, but neither
// association key may be written.
TEST(Attach, NoAssociationBelowPdf2) {
    if (!HaveOracles())
        GTEST_SKIP() << "qpdf or pdfdetach is not installed";
    const std::string one = Temp("plain.txt"), out = Temp("17.pdf");
    Write(one, "plain\n");
    ASSERT_EQ(RunTool({"attach", out, "--pages", "2", "--file", one, "--page", "2", "--rel", "Data"}).m_nExit, 0);
    EXPECT_EQ(DetachNames(out), std::vector<std::string>{"pdfdoc_attach_plain.txt"});
    const std::string json = Shell("qpdf --json " + Quoted(out)).m_out;
    // The closing quote makes this match the whole key, so "/AFRelationship" needs its own search.
    // Searching the raw JSON covers all objects and not just the catalog and the pages.
    EXPECT_EQ(json.find("\"/AF\""), std::string::npos);
    EXPECT_EQ(json.find("\"/AFRelationship\""), std::string::npos);
    for (const std::string& p : {one, out})
        std::remove(p.c_str());
}

TEST(Attach, CollectionsAsQpdfShowsThem) {
    if (!HaveOracles())
        GTEST_SKIP() << "qpdf or pdfdetach is not installed";
    const std::string a = Temp("a.pdf"), b = Temp("B.pdf"), c = Temp("c.pdf"), out = Temp("collection.pdf");
    Write(a, "aa");
    Write(b, "bbbbbb");
    Write(c, "cccc");
    // Sizes (2, 6 and 4 bytes), dates (2021, 2019, 2020) and descriptions all differ, so each sort
    // has just one right order.
    Shell("touch -d '2021-05-01 UTC' " + Quoted(a) + "; touch -d '2019-05-01 UTC' " + Quoted(b) +
          "; touch -d '2020-05-01 UTC' " + Quoted(c));
    const std::vector<std::string> files = {"--file", a, "--name", "a.pdf", "--desc", "middle",
                                            "--file", b, "--name", "B.pdf", "--desc", "zulu",
                                            "--file", c, "--name", "c.pdf"};
    struct SCase {
        // Used as a label in failure messages; the options themselves are in fields.
        std::string sort; // the --field options that sort, or none
        std::vector<std::string> fields;
        std::vector<std::string> order;
    };
    // In the expected orders a last number of 1 sorts upwards and 2 downwards. By size downwards
    // that is B (6), c (4), a (2); by date upwards B (2019), c (2020), a (2021). Without a sort
    // the names stand in byte order, where "B" comes before "a".
    const SCase cases[] = {
        {"none", {}, {"B.pdf", "a.pdf", "c.pdf"}},
        {"text", {"Note:4:1"}, {"c.pdf", "a.pdf", "B.pdf"}},       // the file without Desc first
        {"text desc", {"Note:4:2"}, {"B.pdf", "a.pdf", "c.pdf"}},
        {"date", {"When:5:1", "Note:4:1"}, {"B.pdf", "c.pdf", "a.pdf"}},
        {"number", {"Bytes:7:2"}, {"B.pdf", "c.pdf", "a.pdf"}},
    };
    for (const SCase& k : cases) {
        std::vector<std::string> args = {"attach", out, "--collection", "2"};
        for (const std::string& f : k.fields)
            args.insert(args.end(), {"--field", f});
        // Two fields that end in 0 and do not sort: they must appear in /Schema but add nothing to
        // /Sort.
        args.insert(args.end(), {"--field", "Name:3:0", "--field", "Hidden:0:0"});
        args.insert(args.end(), files.begin(), files.end());
        // The initial file is given by its path, while /D must hold the name it was attached
        // under.
        args.insert(args.end(), {"--initial", b});
        const tooltest::SProcess run = RunTool(args);
        ASSERT_EQ(run.m_nExit, 0) << run.m_err;
        const SQpdf q(out);
        const SJson* pCollection = q.Get(q.Catalog(), "/Collection");
        ASSERT_NE(pCollection, nullptr) << k.sort;
        EXPECT_EQ(Text(q.Get(q.Get(pCollection, "/Navigator"), "/Layout")), "/D");
        EXPECT_EQ(Text(q.Get(pCollection, "/D")), "B.pdf");
        const SJson* pSchema = q.Get(pCollection, "/Schema");
        ASSERT_NE(pSchema, nullptr);
        std::vector<std::string> orders;
        // /Type stands beside the fields in the schema dictionary and has no position.
        for (const auto& m : pSchema->m_members)
            if (m.first != "/Type")
                orders.push_back(Text(q.Get(&m.second, "/O")));
        // Positions must run from 0 without gaps or repeats. They are sorted as strings, which is
        // right up to ten fields, as "10" would come before "2"; the largest case here has four.
        std::sort(orders.begin(), orders.end());
        std::vector<std::string> expectedOrders;
        for (size_t i = 0; i < k.fields.size() + 2; ++i)
            expectedOrders.push_back(std::to_string(i));
        EXPECT_EQ(orders, expectedOrders);
        const SJson* pSort = q.Get(pCollection, "/Sort");
        EXPECT_EQ(pSort == nullptr, k.fields.empty());
        if (pSort != nullptr) {
            ASSERT_NE(q.Get(pSort, "/S"), nullptr);
            // With a single sort field /S and /A are expected to be arrays too, of one element.
            EXPECT_EQ(q.Get(pSort, "/S")->m_elements.size(), k.fields.size());
            EXPECT_EQ(q.Get(pSort, "/A")->m_elements.size(), k.fields.size());
        }
        // The order of our listing is the sort made here from qpdf's values.
        std::vector<std::string> listed;
        for (const auto& row : FileRows(RunTool({"files", out}).m_out))
            listed.push_back(row[1]);
        EXPECT_EQ(listed, k.order) << k.sort;
        // A cover page in a document without pages.
        const SJson* pPages = q.Get(q.Catalog(), "/Pages");
        EXPECT_EQ(Text(q.Get(pPages, "/Count")), "1");
    }
    // The tile view; a user's one-page document keeps its page and gets no cover.
    ASSERT_EQ(RunTool({"attach", out, "--pages", "1", "--collection", "1", "--file", a}).m_nExit, 0);
    const SQpdf q(out);
    EXPECT_EQ(Text(q.Get(q.Get(q.Catalog(), "/Collection"), "/View")), "/T");
    EXPECT_EQ(Text(q.Get(q.Get(q.Catalog(), "/Pages"), "/Count")), "1");
    for (const std::string& p : {a, b, c, out})
        std::remove(p.c_str());
}

// The corpus files with attachments: every specification object pdfdetach lists, once, with
// the same bytes.
TEST(Attach, CorpusFilesListWhatPdfdetachLists) {
    if (!HaveOracles())
        GTEST_SKIP() << "qpdf or pdfdetach is not installed";
    const std::vector<std::string> candidates = corpustest::CorpusFiles(
        {"/corpus/samples/025-attachment", "/corpus/qpdf/qtest", "/corpus/verapdf/PDF_A-3b"}, true, ".pdf");
    // Guards nChecked and failures, which the parallel calls share; the rest of the state belongs
    // to one call.
    std::mutex mutex;
    int nChecked = 0;
    std::vector<std::string> failures;
    tooltest::ForEachParallel(candidates.size(), [&](size_t i) {
        const std::string& pdf = candidates[i];
        const std::vector<std::string> detached = DetachNames(pdf);
        // qpdf exits with 0 here when a password is needed. Such files, and those without
        // attachments, are left out of nChecked; the return ends the work on this file alone.
        if (detached.empty() || Shell("qpdf --requires-password " + Quoted(pdf) + " >/dev/null 2>&1").m_nExit == 0)
            return;
        // pdfdetach lists a specification once per reference: the tree's, then each file
        // annotation's. The same object listed again is dropped here.
        const SQpdf q(pdf);
        // Collected in the order pdfdetach lists, the attachments first and then the annotations
        // page by page, so that refs[n] is the object behind detached[n] when both counts agree.
        std::vector<std::string> refs;
        if (const SJson* pAttachments = q.root.Find("attachments"))
            for (const auto& m : pAttachments->m_members)
                if (const SJson* pSpec = m.second.Find("filespec"))
                    refs.push_back(pSpec->m_text);
        if (const SJson* pPages = q.root.Find("pages"))
            for (const SJson& page : pPages->m_elements) {
                const SJson* pRef = page.Find("object");
                const SJson* pAnnots = pRef != nullptr ? q.Get(q.Object(pRef->m_text), "/Annots") : nullptr;
                if (pAnnots == nullptr)
                    continue;
                for (const SJson& annot : pAnnots->m_elements) {
                    // Counts an /FS that refers to an object with an embedded file. A
                    // specification written directly in the annotation has no object number and is
                    // not collected, so the counts can differ.
                    const SJson* fs = q.Object(annot.m_text) != nullptr ? q.Object(annot.m_text)->Find("/FS") : nullptr;
                    if (fs != nullptr && q.Get(q.Object(fs->m_text), "/EF") != nullptr)
                        refs.push_back(fs->m_text);
                }
            }
        std::vector<size_t> keep;
        // Keeps n when refs[n] does not occur before it: for A, B, A the kept positions are 0 and
        // 1. When the counts differ all positions are kept, and the first condition also stops
        // refs[n] from being read past its end.
        for (size_t n = 0; n < detached.size(); ++n)
            if (refs.size() != detached.size() || std::find(refs.begin(), refs.begin() + n, refs[n]) == refs.begin() + n)
                keep.push_back(n);
        // The index gives each parallel call a directory of its own.
        const std::string dir = Temp("corpus" + std::to_string(i));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const tooltest::SProcess run = RunTool({"files", pdf, "--extract", dir}, 30);
        const auto rows = FileRows(run.m_out);
        // Both sides as sorted (name, bytes) pairs; a name pdfdetach cannot decode (UTF-16LE,
        // shown as its raw bytes) is compared by its bytes only.
        std::vector<std::string> ours, theirs;
        // The extracted files are named by the index in the first column.
        for (const auto& row : rows)
            ours.push_back(ReadFile(dir + "/" + row[0]));
        for (size_t n : keep) {
            // The "detached" prefix keeps these apart from the tool's files in the same directory,
            // which have plain numbers as names.
            const std::string saved = dir + "/detached" + std::to_string(n);
            // pdfdetach numbers the files from 1, the vector from 0.
            Shell("pdfdetach -save " + std::to_string(n + 1) + " -o " + Quoted(saved) + " " + Quoted(pdf) +
                  " >/dev/null 2>&1");
            theirs.push_back(ReadFile(saved));
        }
        std::vector<std::string> ourNames, theirNames;
        for (size_t r = 0; r < rows.size(); ++r)
            ourNames.push_back(rows[r].size() > 1 ? rows[r][1] : "?");
        bool bRawName = false;
        for (size_t n : keep) {
            theirNames.push_back(detached[n]);
            // These four bytes are U+00FF and U+00FE in UTF-8, the UTF-16LE byte order mark shown
            // as two characters. One such name drops the names on both sides for the whole file,
            // since sorting loses which entry it belonged to.
            bRawName = bRawName || detached[n].compare(0, 4, "\xC3\xBF\xC3\xBE") == 0;
        }
        for (size_t r = 0; r < ours.size(); ++r)
            ours[r] = (bRawName ? "" : ourNames[r]) + "|" + ours[r];
        for (size_t r = 0; r < theirs.size(); ++r)
            theirs[r] = (bRawName ? "" : theirNames[r]) + "|" + theirs[r];
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        // Must follow the sort, because std::unique removes only neighbouring duplicates. When the
        // counts agree duplicates stay, so the number of equal files is compared too.
        if (refs.size() != detached.size()) {
            // qpdf could not name every object pdfdetach lists: the distinct files then.
            ours.erase(std::unique(ours.begin(), ours.end()), ours.end());
            theirs.erase(std::unique(theirs.begin(), theirs.end()), theirs.end());
        }
        std::filesystem::remove_all(dir);
        std::lock_guard<std::mutex> lock(mutex);
        ++nChecked;
        if (run.m_nExit != 0 || ours != theirs)
            failures.push_back(pdf + " (" + std::to_string(rows.size()) + " listed, " + std::to_string(keep.size()) +
                               " expected)");
    });
    // Without a minimum, a corpus that is not found would pass with nothing compared.
    EXPECT_GE(nChecked, 20);
    // The message is evaluated only on a failure, so front() is not called on an empty vector.
    EXPECT_TRUE(failures.empty()) << failures.size() << " files differ, the first: " << failures.front();
}

TEST(Attach, ALargeFileStreams) {
    const std::string big = Temp("big.bin"), out = Temp("big.pdf"), dir = Temp("bigout");
    // 268435456 bytes, the size the listing must show.
    constexpr long long kBytes = 256ll << 20;
    {
        std::FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Mostly zeros with a pattern at the end, so that a truncation or a shift shows.
        ASSERT_EQ(std::fseek(f, kBytes - 4, SEEK_SET), 0);
        // The seek stops 4 bytes short, and these 4 bytes bring the file to exactly kBytes; the
        // part skipped reads as zeros.
        std::fputs("end!", f);
        std::fclose(f);
    }
    const tooltest::SProcess attach = RunTool({"attach", out, "--pages", "1", "--file", big}, 120);
    ASSERT_EQ(attach.m_nExit, 0) << attach.m_err;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const tooltest::SProcess files = RunTool({"files", out, "--extract", dir}, 120);
    ASSERT_EQ(files.m_nExit, 0) << files.m_err;
    // The size is the last column, so the tab before it and the line end after it rule out a
    // longer number.
    EXPECT_NE(files.m_out.find("\t" + std::to_string(kBytes) + "\n"), std::string::npos) << files.m_out;
    // cmp compares the files in a process of its own, so the test does not load 256 MiB twice.
    EXPECT_EQ(Shell("cmp " + Quoted(big) + " " + Quoted(dir + "/0")).m_nExit, 0);
    // Sanitizers add memory of their own, so the limit of 64 MiB, a quarter of the file, is
    // checked in plain builds only.
    if (!tooltest::kSanitized) {
        // The file is 256 MiB; memory stays far below it either way.
        EXPECT_LT(attach.m_nPeakKiB, 64 * 1024) << attach.m_nPeakKiB;
        EXPECT_LT(files.m_nPeakKiB, 64 * 1024) << files.m_nPeakKiB;
    }
    std::filesystem::remove_all(dir);
    std::remove(big.c_str());
    std::remove(out.c_str());
}

} // namespace
