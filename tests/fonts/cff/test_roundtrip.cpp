// Round trip of real fonts: every CFF of the installed URW and Cantarell fonts, face 0 of
// the Noto CJK collection and every embedded Type1C or CIDFontType0C font of the corpus
// is read with the glyph check, written, read again into the same model, and compared
// with its original through fontTools (compare_cff.py). Sanitizer builds take a subset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../tools/fonttool/cffpdf.h"
#include "../../../tools/fonttool/cffsource.h"
#include "cff_test_util.h"
#include "fonts/cff/cff.h"

namespace {

namespace fs = std::filesystem;
using cfftest::Bytes;

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro under AddressSanitizer. Clang is asked through __has_feature instead, in
// a nested #if, because a preprocessor without that operator could not parse the call in the same
// condition.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Embedded fonts of the corpus that are refused, by file name, with the reason.
const std::map<std::string, std::string> kExpectedFailures = {};

// One font to check. A non-empty data is what RoundTrip reads; with an empty one it opens original
// at the given face. The compare script gets original and face in both cases, so original has to
// exist on disk before Run starts the script.
struct SSource {
    std::string label;    // what the messages name
    std::string original; // the file fontTools reads as the original
    int face = 0;
    Bytes data; // the CFF data (corpus fonts), else read from original
};

std::string DifferenceOf(const CFF::CDictionary& a, const CFF::CDictionary& b);

// Makes the enclosing function return the field's name on a mismatch, so it works just where a and
// b are in scope. Testing !(a == b) asks the field type for operator== alone. The macro ends in
// its own semicolon, which is why the uses below carry none.
#define CFF_SAME(field)                                                                                      \
    if (!(a.field == b.field))                                                                               \
        return #field;
// Compares all n slots, not just those in use: with nBlueValues at 4 the other 10 entries of
// BlueValues must match too. The model therefore has to leave unused slots with the same content
// after each read.
#define CFF_SAME_ARRAY(field, n)                                                                             \
    if (!std::equal(a.field, a.field + (n), b.field))                                                        \
        return #field;

// Gives the name of the first field that differs, or "" when the dictionaries match. The order of
// the tests decides which name is seen if several fields differ. A mismatch inside a Font DICT
// comes back with its index in front, such as "Font DICT 2 StdHW".
std::string DifferenceOf(const CFF::CDictionary& a, const CFF::CDictionary& b) {
    CFF_SAME_ARRAY(encoding, 256)
    CFF_SAME(charset)
    CFF_SAME(PaintType) CFF_SAME(CharstringType) CFF_SAME_ARRAY(FontMatrix, 6) CFF_SAME(bFontMatrix)
        CFF_SAME_ARRAY(FontBBox, 4) CFF_SAME(UniqueID) CFF_SAME(StrokeWidth) CFF_SAME(version) CFF_SAME(
            Notice) CFF_SAME(Copyright) CFF_SAME(FullName) CFF_SAME(FamilyName) CFF_SAME(Weight)
            CFF_SAME(ItalicAngle) CFF_SAME(isFixedPitch) CFF_SAME(UnderlinePosition) CFF_SAME(
                UnderlineThickness) CFF_SAME(PostScript) CFF_SAME(initialRandomSeed) CFF_SAME(nBlueValues)
                CFF_SAME_ARRAY(BlueValues, 14) CFF_SAME(nOtherBlues) CFF_SAME_ARRAY(OtherBlues, 10)
                    CFF_SAME(nFamilyBlues) CFF_SAME_ARRAY(FamilyBlues, 14) CFF_SAME(nFamilyOtherBlues)
                        CFF_SAME_ARRAY(FamilyOtherBlues, 10) CFF_SAME(BlueScale) CFF_SAME(BlueShift) CFF_SAME(
                            BlueFuzz) CFF_SAME(StdHW) CFF_SAME(StdVW) CFF_SAME(nStemSnapH)
                            CFF_SAME_ARRAY(StemSnapH, 12) CFF_SAME(nStemSnapV) CFF_SAME_ARRAY(StemSnapV, 12)
                                CFF_SAME(ForceBold) CFF_SAME(LanguageGroup) CFF_SAME(ExpansionFactor)
                                    CFF_SAME(defaultWidthX) CFF_SAME(nominalWidthX) CFF_SAME(Registry)
                                        CFF_SAME(Ordering) CFF_SAME(Supplement) CFF_SAME(CIDFontVersion)
                                            CFF_SAME(CIDFontRevision) CFF_SAME(CIDFontType) CFF_SAME(CIDCount)
                                                CFF_SAME(UIDBase) CFF_SAME(fdSelect) CFF_SAME(FontName)
                                                    CFF_SAME(SyntheticBase) CFF_SAME(charStrings)
                                                        CFF_SAME(subrs) if (a.GetFDCount() !=
                                                                            b.GetFDCount()) return "fdCount";
    // The counts were found equal just above, so k is a valid index in both fdArrays. The
    // recursion applies the same field list to the nested dictionaries.
    for (int k = 0; k < a.GetFDCount(); ++k) {
        const std::string d =
            DifferenceOf(*a.fdArray[static_cast<std::size_t>(k)], *b.fdArray[static_cast<std::size_t>(k)]);
        if (!d.empty())
            return "Font DICT " + std::to_string(k) + " " + d;
    }
    return "";
}

// Reads, writes and reads again; answers "" or what went wrong. The two CFF files
// for fontTools are left in the folder.
std::string RoundTrip(const SSource& source, const std::string& copyPath) {
    // Holds the source stream until the function returns, so it outlives the buffered reader made
    // from it below.
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pData;
    std::string error;
    if (!source.data.empty())
        pData = new BSE::CMemoryStream(source.data.data(), source.data.size());
    else
        pData = fonttool::OpenCFFData(source.original.c_str(), source.face, &error);
    // A failed open shows as a null pointer, with the reason in error.
    if (pData.IsNull())
        return "cannot open: " + error;
    CFF::CCFF original;
    {
        // The inner block gives up this reference to the buffered reader before the model is
        // written.
        BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pData.Get(), true));
        if (!original.Read(in.Get(), true))
            return "Read with check failed";
    }
    // An empty result is how a failed write is recognised here, since a CFF file has at least a
    // header.
    const Bytes written = cfftest::WriteBytes(original);
    if (written.empty())
        return "Write failed";
    CFF::CCFF copy;
    // The copy is read with the same check flag as the original, so charstrings spoiled by the
    // writer can fail here before fields are compared.
    if (!cfftest::ReadBytes(copy, written, true))
        return "our copy cannot be read";
    // These parts belong to the font set as a whole and are not covered by DifferenceOf. Comparing
    // the font counts here also keeps copy.GetFont(i) in range in the loop below.
    if (!(copy.names == original.names) || !(copy.strings == original.strings) ||
        !(copy.globalSubrs == original.globalSubrs) || copy.GetFontCount() != original.GetFontCount())
        return "the copy's INDEXes differ";
    for (int i = 0; i < original.GetFontCount(); ++i) {
        const std::string d = DifferenceOf(*original.GetFont(i), *copy.GetFont(i));
        if (!d.empty())
            return "the copy's model differs in " + d;
    }
    // The copy is written last, so a font that failed an earlier step leaves no file. The stream
    // is a temporary: it is flushed and closed at the end of this statement, before the caller can
    // hand the path to the script.
    std::ofstream(copyPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
    return "";
}

// Lists the files of one folder, without its subfolders, whose extension matches exactly, dot
// included. A missing folder sets ec and gives an empty list instead of an exception, which lets
// the test skip itself.
std::vector<std::string> Glob(const char* folder, const char* extension) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == extension)
            out.push_back(e.path().string());
    // Directory order is unspecified. Sorting keeps the every-sixth choice of sanitizer builds the
    // same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

// Searches the raw bytes of the file for the two subtype names, without parsing it, to pick the
// files worth handing to ForEachCFFStream.
bool ContainsCFFFont(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.find("/Type1C") != std::string::npos || bytes.find("/CIDFontType0C") != std::string::npos;
}

class CFFRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/cff-roundtrip-XXXXXX";
        // A fatal failure in SetUp makes GoogleTest skip the test body, so Run does not work with
        // an empty folder name.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        // With an error_code, remove_all reports a failed cleanup there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    // Runs the round trip of every source in parallel, then fontTools over the pairs.
    void Run(const std::vector<SSource>& sources, int stride) {
        std::vector<std::future<std::string>> results;
        std::vector<std::string> copies;
        // All paths are built before the threads start, so the workers just read this vector.
        for (std::size_t i = 0; i < sources.size(); ++i)
            copies.push_back(m_folder + "/copy" + std::to_string(i) + ".cff");
        // hardware_concurrency may answer 0 when the count is unknown. The bounds turn 0 into 2,
        // keep 4 and cut 32 to 8.
        const unsigned workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
        // One slot per source. Workers write to different elements and the vector is not resized
        // while they run, so no lock is needed.
        std::vector<std::string> problems(sources.size());
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                // The increment hands an index to one worker only. A worker stops at its first
                // index past the end, so 3 sources and 2 workers leave next at 5.
                for (std::size_t i; (i = next++) < sources.size();)
                    problems[i] = RoundTrip(sources[i], copies[i]);
            });
        // The results may be read only after all workers have finished.
        for (auto& t : threads)
            t.join();
        std::string command = "/usr/bin/python3 '" PDFA_TEST_SOURCE_DIR "/compare_cff.py' --jobs " +
                              std::to_string(workers) + " --stride " + std::to_string(stride);
        int pairs = 0;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            // A failed source is reported under its label and left out of the command; the others
            // are still compared.
            EXPECT_EQ(problems[i], "") << sources[i].label;
            if (problems[i].empty()) {
                // One argument per pair, in the form original:face:copy, quoted for the shell.
                command += " '" + sources[i].original + ":" + std::to_string(sources[i].face) + ":" +
                           copies[i] + "'";
                ++pairs;
            }
        }
        // Without pairs there is nothing to compare, and the failures are already recorded above.
        if (pairs == 0)
            return;
        const std::string report = m_folder + "/report.txt";
        // Output and error text both go to the report, so a failing script can be quoted in the
        // test message.
        const int rc = std::system((command + " > '" + report + "' 2>&1").c_str());
        std::ifstream in(report);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(rc, 0) << text.str();
        // Exit status 0 is not enough by itself: the script must also have printed its OK line.
        EXPECT_NE(text.str().find("OK "), std::string::npos) << text.str();
    }

    std::string m_folder;
};

TEST_F(CFFRoundTrip, InstalledFonts) {
    std::vector<SSource> sources;
    std::vector<std::string> files = Glob("/usr/share/fonts/opentype/urw-base35", ".otf");
    const std::vector<std::string> cantarell = Glob("/usr/share/fonts/opentype/cantarell", ".otf");
    files.insert(files.end(), cantarell.begin(), cantarell.end());
    if (files.empty())
        GTEST_SKIP() << "fonts-urw-base35 and fonts-cantarell are not installed";
    // Sanitizer builds keep indexes 0, 6, 12 and so on, so 13 files give 3 sources. The empty data
    // field makes RoundTrip open the file itself.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!kSanitized || i % 6 == 0)
            sources.push_back({files[i], files[i], 0, {}});
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    if (fs::exists(cjk))
        sources.push_back({cjk, cjk, 0, {}});
    Run(sources, kSanitized ? 16 : 1);
}

TEST_F(CFFRoundTrip, CorpusFonts) {
    const fs::path corpus = PDFA_SHARED_DIR "/corpus";
    std::vector<fs::path> files;
    std::error_code ec;
    // A missing corpus folder ends the loop at once through ec, and the test is then skipped.
    for (const auto& e : fs::recursive_directory_iterator(corpus, ec))
        if (e.is_regular_file() && ContainsCFFFont(e.path()))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    std::vector<SSource> sources;
    int refused = 0;
    for (const fs::path& file : files) {
        fonttool::ForEachCFFStream(file.c_str(), 0, [&](int objnum, BSE::CMemoryStream* data) {
            const std::string label = file.filename().string() + " " + std::to_string(objnum);
            // The number in the file name is the index this source will get in the vector, so
            // names do not repeat. A refused font is not added and uses up no number.
            SSource source{label, m_folder + "/original" + std::to_string(sources.size()) + ".cff", 0,
                           cfftest::StreamBytes(data)};
            const auto expected = kExpectedFailures.find(label);
            CFF::CCFF cff;
            // A font that fails here without being listed is still added below, so RoundTrip
            // reports it as an error.
            const bool read = cfftest::ReadBytes(cff, source.data, true);
            if (expected != kExpectedFailures.end()) {
                EXPECT_FALSE(read) << label << " was expected to fail: " << expected->second;
                ++refused;
                // Leaves the callback for this one font, not the test.
                return;
            }
            // fontTools needs the embedded font as a file. It must be written before the move
            // below, which takes the data away from source.
            std::ofstream(source.original, std::ios::binary)
                .write(reinterpret_cast<const char*>(source.data.data()),
                       static_cast<std::streamsize>(source.data.size()));
            sources.push_back(std::move(source));
        });
    }
    // pdffonts lists 38 embedded Type 1C and CID Type 0C fonts in the corpus.
    EXPECT_GE(sources.size() + static_cast<std::size_t>(refused), 38u)
        << sources.size() << " read, " << refused << " refused";
    std::printf("%zu embedded fonts read, %d refused as expected\n", sources.size(), refused);
    Run(sources, 1);
}

} // namespace
