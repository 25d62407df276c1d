// Peer agreement: for the .t1 fonts of fonts-urw-base35 (also as PFB and hexadecimal PFA
// made with t1binary and t1ascii) and every Type 1 FontFile stream of the corpus, t1disasm
// of the input and of our written font (embedded form and PFB form) shows the same glyph
// names, charstring lines and Subrs, and fontTools draws every glyph alike. The three
// input forms of one font give the same written bytes; the written PFB form has segment
// headers carrying the three lengths and ends with 0x80 0x03; the embedded form's Length1
// ends just after "currentfile eexec" and its line feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "base/object.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/xreftable.h"
#include "streams/filestream.h"
#include "../../common/corpus_files.h"
#include "type1_test_util.h"

namespace {

using namespace t1test;

const char kUrwFolder[] = "/usr/share/fonts/type1/urw-base35";

struct SWritten {
    Bytes embedded, pfb;
    int64_t length1 = 0, length2 = 0, length3 = 0;
    bool hex = false, isPfb = false;
};

// Reads the font file and writes both forms.
std::string ReadAndWrite(const std::string& path, SWritten& w) {
    BSE::CObjectPtr<BSE::CFileStream> file(new BSE::CFileStream(path.c_str(), 1));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(file.Get()));
    PFB::CPFB font;
    if (!font.Read(in.Get(), true))
        return path + ": not read";
    w.hex = font.m_bHexEncrypted;
    w.isPfb = font.m_bPFB;
    bool ok = false;
    w.pfb = WriteFont(font, true, &ok);
    if (!ok)
        return path + ": PFB not written";
    const int64_t p1 = font.m_nLength1, p2 = font.m_nLength2, p3 = font.m_nLength3;
    w.embedded = WriteFont(font, false, &ok);
    if (!ok)
        return path + ": not written";
    w.length1 = font.m_nLength1;
    w.length2 = font.m_nLength2;
    w.length3 = font.m_nLength3;
    // The PFB form: three segments with the lengths, then 0x80 0x03.
    const Bytes& b = w.pfb;
    size_t at = 0;
    const int64_t lengths[3] = {p1, p2, p3};
    const int types[3] = {1, 2, 1};
    for (int s = 0; s < 3; ++s) {
        if (at + 6 > b.size() || b[at] != 0x80 || b[at + 1] != types[s])
            return path + ": PFB segment header " + std::to_string(s + 1);
        const int64_t n = b[at + 2] | b[at + 3] << 8 | b[at + 4] << 16 | static_cast<int64_t>(b[at + 5]) << 24;
        if (n != lengths[s])
            return path + ": PFB segment length " + std::to_string(s + 1);
        at += 6 + static_cast<size_t>(n);
    }
    if (at + 2 != b.size() || b[at] != 0x80 || b[at + 1] != 0x03)
        return path + ": PFB end";
    // The embedded form: Length1 ends after "currentfile eexec\n".
    const std::string tail = "currentfile eexec\n";
    if (w.length1 < static_cast<int64_t>(tail.size()) ||
        std::string(w.embedded.begin() + w.length1 - static_cast<int64_t>(tail.size()),
                    w.embedded.begin() + w.length1) != tail ||
        w.length1 + w.length2 + w.length3 != static_cast<int64_t>(w.embedded.size()))
        return path + ": embedded lengths";
    return "";
}

// Writes both forms of the input into the folder and asks the peers.
std::string CheckPeers(const std::string& input, const SWritten& w, const CTempDir& dir, const std::string& stem) {
    const std::string emb = dir / (stem + "-out.t1"), pfb = dir / (stem + "-out.pfb");
    if (!WriteFile(emb, w.embedded) || !WriteFile(pfb, w.pfb))
        return "cannot write " + emb;
    const tooltest::SRun r =
        Peer("compare " + tooltest::Quoted(input) + " " + tooltest::Quoted(emb) + " " + tooltest::Quoted(pfb));
    if (r.m_nExit != 0)
        return input + " vs its embedded and PFB forms: " + r.m_out;
    return "";
}

// The data of a PFB file's segments after the first (the clear text, whose line ends
// t1binary may change), joined; the length of the first goes to clear.
Bytes SegmentsAfterClearText(const Bytes& b, size_t& clear) {
    Bytes out;
    size_t at = 0;
    clear = 0;
    while (at + 6 <= b.size() && b[at] == 0x80 && (b[at + 1] == 1 || b[at + 1] == 2)) {
        const size_t n = b[at + 2] | b[at + 3] << 8 | b[at + 4] << 16 | static_cast<size_t>(b[at + 5]) << 24;
        if (n > b.size() - at - 6)
            break;
        if (at == 0)
            clear = n;
        else
            out.insert(out.end(), b.begin() + static_cast<long>(at) + 6, b.begin() + static_cast<long>(at + 6 + n));
        at += 6 + n;
    }
    return out;
}

TEST(Type1Peers, UrwFontsInEveryForm) {
    if (!HavePeers() || !std::filesystem::is_directory(kUrwFolder))
        GTEST_SKIP() << "t1utils, fontTools or fonts-urw-base35 missing";
    std::vector<std::string> fonts;
    for (const auto& e : std::filesystem::directory_iterator(kUrwFolder))
        if (e.path().extension() == ".t1")
            fonts.push_back(e.path().string());
    std::sort(fonts.begin(), fonts.end());
    ASSERT_GE(fonts.size(), 30u);
    // Every second font (all with the full corpus); six under the sanitizers.
    if (tooltest::kSanitized)
        fonts.resize(6);
    else
        fonts = corpustest::EveryNth(fonts, tooltest::CorpusStride(2, 1));
    CTempDir dir;
    std::mutex lock;
    std::vector<std::string> failures;
    int damaged = 0;
    tooltest::ForEachParallel(fonts.size(), [&](size_t i) {
        const std::string& t1 = fonts[i];
        const std::string stem = std::filesystem::path(t1).stem().string();
        const std::string pfbIn = dir / (stem + ".pfb"), pfaIn = dir / (stem + ".pfa");
        std::string error;
        if (tooltest::Shell("t1binary " + tooltest::Quoted(t1) + " " + tooltest::Quoted(pfbIn) + " 2>&1").m_nExit != 0 ||
            tooltest::Shell("t1ascii " + tooltest::Quoted(pfbIn) + " " + tooltest::Quoted(pfaIn) + " 2>&1").m_nExit != 0)
            error = t1 + ": t1binary or t1ascii failed";
        // t1binary treats the encrypted part as text after a line that starts with "0" and
        // changes its line ends there: a PFB whose segments after the clear text do not join to
        // the .t1's bytes
        // (and the PFA made of it) is damaged and left out.
        size_t clear = 0;
        const Bytes rest = SegmentsAfterClearText(ReadFile(pfbIn), clear);
        const Bytes original = ReadFile(t1);
        const bool pfbIntact = error.empty() && clear <= original.size() &&
                               rest == Bytes(original.begin() + static_cast<long>(clear), original.end());
        const bool pfaIntact = pfbIntact;
        SWritten fromT1, fromPfb, fromPfa;
        if (error.empty())
            error = ReadAndWrite(t1, fromT1);
        if (error.empty() && pfbIntact)
            error = ReadAndWrite(pfbIn, fromPfb);
        if (error.empty() && pfaIntact)
            error = ReadAndWrite(pfaIn, fromPfa);
        if (error.empty() && (fromT1.hex || fromT1.isPfb || (pfbIntact && (fromPfb.hex || !fromPfb.isPfb)) ||
                              (pfaIntact && !fromPfa.hex)))
            error = t1 + ": form flags";
        if (error.empty() && pfbIntact && (fromPfb.embedded != fromT1.embedded || fromPfb.pfb != fromT1.pfb))
            error = t1 + ": the PFB input gives other output";
        if (error.empty() && pfaIntact && (fromPfa.embedded != fromT1.embedded || fromPfa.pfb != fromT1.pfb))
            error = t1 + ": the PFA input gives other output";
        {
            std::lock_guard<std::mutex> guard(lock);
            damaged += pfbIntact ? 0 : 1;
        }
        if (error.empty())
            error = CheckPeers(t1, fromT1, dir, stem);
        if (!error.empty()) {
            std::lock_guard<std::mutex> guard(lock);
            failures.push_back(error);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    // Only two fonts of the set (C059-Italic and P052-Italic) are damaged so.
    EXPECT_LE(damaged, 2);
}

// The decoded FontFile streams of one PDF file.
std::vector<Bytes> FontFiles(const std::string& path) {
    std::vector<Bytes> result;
    PDF::CFileImpl file;
    BSE::CObjectPtr<BSE::CFileStream> input(new BSE::CFileStream(path.c_str(), 1));
    if (!input->IsValid() || !file.Open(input.Get()))
        return result;
    if (file.IsEncrypted() && !file.Authenticate("")) {
        file.Close();
        return result;
    }
    PDF::CXRefTable& table = file.GetMainTable();
    std::set<int> seen;
    for (int n = 1; n < table.GetSize(); ++n) {
        const PDF::CXRefEntry& e = table.GetEntry(n);
        if (e.m_nType == PDF::eXRefFree)
            continue;
        PDF::CObjectPtr object = file.GetObject(n, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
        if (!object || !object->IsDictionary())
            continue;
        PDF::CObjectPtr stream = (*object)["FontFile"];
        if (!stream || !stream->IsStream() || !seen.insert(stream->GetObjNumber()).second)
            continue;
        BSE::CObjectPtr<PDF::IByteStream> data(PDF::GetDecodedStream(stream.Get()));
        Bytes bytes;
        if (data && data->IsValid() && data->ReadToBuffer(bytes) && !bytes.empty())
            result.push_back(std::move(bytes));
    }
    file.Close();
    return result;
}

TEST(Type1Peers, CorpusFontFiles) {
    if (!HavePeers())
        GTEST_SKIP() << "t1utils or fontTools missing";
    std::vector<std::string> pdfs;
    for (const char* folder : {"/corpus/samples", "/corpus/verapdf", "/corpus/qpdf/qtest"}) {
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(PDFA_SHARED_DIR) + folder, ec))
            if (e.is_regular_file() && e.path().extension() == ".pdf")
                pdfs.push_back(e.path().string());
    }
    std::sort(pdfs.begin(), pdfs.end());
    ASSERT_FALSE(pdfs.empty());
    CTempDir dir;
    std::mutex lock;
    std::vector<std::string> failures;
    std::vector<std::string> checked;
    tooltest::ForEachParallel(pdfs.size(), [&](size_t i) {
        const std::vector<Bytes> fonts = FontFiles(pdfs[i]);
        for (size_t k = 0; k < fonts.size(); ++k) {
            const std::string stem = "f" + std::to_string(i) + "_" + std::to_string(k);
            const std::string input = dir / (stem + ".t1");
            std::string error;
            if (!WriteFile(input, fonts[k]))
                error = "cannot write " + input;
            // A stream that t1disasm cannot take apart, or fontTools cannot read (damaged
            // fonts of repaired files), is no font to agree on.
            const bool peerReads =
                error.empty() && tooltest::Shell("t1disasm " + tooltest::Quoted(input) + " >/dev/null 2>&1").m_nExit == 0 &&
                Peer("count " + tooltest::Quoted(input)).m_out.rfind("-1", 0) != 0;
            SWritten w;
            if (error.empty() && peerReads)
                error = ReadAndWrite(input, w);
            if (error.empty() && peerReads)
                error = CheckPeers(input, w, dir, stem);
            std::lock_guard<std::mutex> guard(lock);
            if (!error.empty())
                failures.push_back(pdfs[i] + ": " + error);
            else if (peerReads)
                checked.push_back(pdfs[i]);
        }
    });
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
    std::printf("%zu font files of the corpus checked\n", checked.size());
    // pdflatex's fonts are among them.
    EXPECT_TRUE(std::any_of(checked.begin(), checked.end(),
                            [](const std::string& p) { return p.find("pdflatex") != std::string::npos; }));
    EXPECT_GE(checked.size(), 5u);
}

} // namespace
