// Parked font programs: what comes back from the compact form, and the source form of a
// program that did not change since it was read; the font file's decoded data that later reads
// of its program parse.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../../pdf/document/document_test_util.h"
#include "fonts/programs/fontprogram.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"
#include "text/fonts/font.h"
#include "text/fonts/parkedprogram.h"

namespace {

const char* const kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::string FileBytes(const char* szPath) {
    std::ifstream in(szPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<PDF::CFontProgram> ReadProgram(const std::string& bytes) {
    BSE::CObjectPtr<BSE::CSpanStream> pData(
        new BSE::CSpanStream(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::int64_t>(bytes.size())));
    return std::unique_ptr<PDF::CFontProgram>(PDF::CFontProgram::Create(pData.Get(), nullptr, true));
}

std::string Written(PDF::CFontProgram& program) {
    std::string out;
    BSE::CObjectPtr<BSE::CStringStream> pString(new BSE::CStringStream(out));
    BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut(new BSE::CBufferedOutputStream(pString.Get(), false));
    EXPECT_TRUE(program.Write(pOut.Get()) && pOut->Flush());
    return out;
}

TEST(ParkedFontProgram, OpenTypeProgramComesBackAsItWrites) {
    const std::string file = FileBytes(kNimbus);
    ASSERT_FALSE(file.empty());
    std::unique_ptr<PDF::CFontProgram> pProgram = ReadProgram(file);
    ASSERT_NE(pProgram, nullptr);
    const std::string written = Written(*pProgram);
    ASSERT_GT(written.size(), 10000u);

    // Read afresh from the same data, the program is its source: only that form is kept.
    std::unique_ptr<PDF::CFontProgram> pFresh = ReadProgram(file);
    ASSERT_NE(pFresh, nullptr);
    auto pSource = PDF::CParkedFontProgram::Park(pProgram.get(), false, pFresh.get());
    ASSERT_NE(pSource, nullptr);
    EXPECT_TRUE(pSource->IsSourceForm());
    EXPECT_EQ(pSource->Restore(), nullptr);
    EXPECT_FALSE(pSource->GetSourceDigest().empty());

    // Without a source the written bytes are kept, as written within the bound, and read back as
    // the program.
    auto comesBack = [&](const PDF::CParkedFontProgram& parked) {
        std::unique_ptr<PDF::CFontProgram> pBack = parked.Restore();
        ASSERT_NE(pBack, nullptr);
        EXPECT_EQ(pBack->GetGlyphCount(), pProgram->GetGlyphCount());
        EXPECT_EQ(Written(*pBack), written);
    };
    const std::size_t nBefore = PDF::CParkedFontProgram::GetUncompressedBytes();
    auto pParked = PDF::CParkedFontProgram::Park(pProgram.get());
    ASSERT_NE(pParked, nullptr);
    EXPECT_FALSE(pParked->IsSourceForm());
    EXPECT_FALSE(pParked->IsCompressed());
    EXPECT_EQ(PDF::CParkedFontProgram::GetUncompressedBytes(), nBefore + written.size());
    comesBack(*pParked);
    // Beyond the bound, compressed.
    std::vector<std::unique_ptr<PDF::CParkedFontProgram>> filling;
    while (PDF::CParkedFontProgram::GetUncompressedBytes() + written.size() <= PDF::CParkedFontProgram::kUncompressedBound) {
        filling.push_back(PDF::CParkedFontProgram::Park(pProgram.get()));
        ASSERT_NE(filling.back(), nullptr);
        ASSERT_FALSE(filling.back()->IsCompressed());
    }
    auto pCompressed = PDF::CParkedFontProgram::Park(pProgram.get());
    ASSERT_NE(pCompressed, nullptr);
    EXPECT_TRUE(pCompressed->IsCompressed());
    EXPECT_LT(pCompressed->GetSize(), written.size());
    comesBack(*pCompressed);
    // Programs that go give their room back.
    filling.clear();
    pParked.reset();
    EXPECT_EQ(PDF::CParkedFontProgram::GetUncompressedBytes(), nBefore);
    // The program parked is unchanged, and writes as before.
    EXPECT_EQ(Written(*pProgram), written);
}

} // namespace

// The decoded data of a font file's stream: kept from the first read when they decode to their
// end without an error (and fit the bound), so that the park's comparison with the stream and
// the program's return from its source form parse them instead of decoding the stream again;
// data that do not decode cleanly are decoded at every read, as before.
namespace decodeddata {

const char* const kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using doctest::SOpened;
using readertest::MakePdf;

std::string Deflated(const std::string& data) {
    uLongf n = compressBound(static_cast<uLong>(data.size()));
    std::string out(n, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), 6),
              Z_OK);
    out.resize(n);
    return out;
}

// nFonts simple TrueType fonts, font k at object 3 + 3k with its descriptor and its /FontFile2
// stream (data as given, with the filter entry given).
std::string TrueTypePdf(int nFonts, const std::string& data, const std::string& filter) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [] /Count 0 >>"};
    for (int k = 0; k < nFonts; ++k) {
        const int nFont = 3 + 3 * k;
        const std::string name = "/DejaVuSans" + std::to_string(k);
        bodies.push_back("<< /Type /Font /Subtype /TrueType /BaseFont " + name + " /FontDescriptor " +
                         std::to_string(nFont + 1) + " 0 R >>");
        bodies.push_back("<< /Type /FontDescriptor /FontName " + name +
                         " /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200"
                         " /CapHeight 700 /StemV 80 /FontFile2 " +
                         std::to_string(nFont + 2) + " 0 R >>");
        bodies.push_back("<< /Length " + std::to_string(data.size()) + filter + " >>\nstream\n" + data +
                         "\nendstream");
    }
    return MakePdf(bodies);
}

struct SDoc {
    explicit SDoc(const std::string& pdf) : m_opened(pdf) { PDF::InstallFontObjects(); }
    PDF::CFont* Font(int k) { return m_opened->GetFont(m_opened->GetFile()->GetObject(3 + 3 * k, 0)); }
    PDF::CFontFile* File(int k) {
        PDF::CFont* p = Font(k);
        PDF::CFontDescriptor* pDescriptor = p != nullptr ? p->GetFontDescriptor() : nullptr;
        return pDescriptor != nullptr ? pDescriptor->GetFontFile(p) : nullptr;
    }
    SOpened m_opened;
};

TEST(FontFileDecodedData, ParkAndReturnParseTheFirstDecodeOfCleanData) {
    const std::string ttf = FileBytes(kDejaVuSansFile);
    ASSERT_GT(ttf.size(), 100000u);
    const std::string deflated = Deflated(ttf);
    struct SCase {
        const char* m_szName;
        std::string m_data;
        std::string m_filter;
        bool m_bChange;         // the program changes before it is parked
        bool m_bKept;           // the first read keeps the decoded data
        std::size_t m_nDecodes; // stream decodes of the read, the park and the return
    };
    const SCase cases[] = {
        {"flate", deflated, " /Filter /FlateDecode", false, true, 1},
        {"unfiltered", ttf, "", false, true, 1},
        {"flate, changed", deflated, " /Filter /FlateDecode", true, true, 1},
        // Without its check value the data end with an error after the whole program: the park
        // compares with, and the program comes back from, the stream decoded again.
        {"flate cut short", deflated.substr(0, deflated.size() - 4), " /Filter /FlateDecode", false, false,
         3},
    };
    for (const SCase& c : cases) {
        const std::size_t nKeptBefore = PDF::CFontFile::GetDecodedDataBytes();
        {
            SDoc doc(TrueTypePdf(1, c.m_data, c.m_filter));
            ASSERT_TRUE(doc.m_opened.m_bOpened) << c.m_szName;
            PDF::CFontFile* pFile = doc.File(0);
            ASSERT_NE(pFile, nullptr) << c.m_szName;
            const std::size_t nDecodesBefore = PDF::CFontFile::GetStreamDecodes();
            PDF::CFontProgram* pProgram = PDF::CFontFile::GetFontProgram(pFile);
            ASSERT_NE(pProgram, nullptr) << c.m_szName;
            EXPECT_EQ(pFile->GetDecodedLength(), c.m_bKept ? static_cast<std::int64_t>(ttf.size()) : -1)
                << c.m_szName;
            EXPECT_EQ(PDF::CFontFile::GetDecodedDataBytes(), nKeptBefore + (c.m_bKept ? ttf.size() : 0))
                << c.m_szName;
            if (c.m_bChange) {
                ASSERT_TRUE(pProgram->SetAdvance(36, pProgram->GetWidths()[36] + 100)) << c.m_szName;
            }
            const std::string written = Written(*pProgram);
            PDF::CFontFile::KeepProgram(pFile, true);
            ASSERT_TRUE(pFile->ParkProgram()) << c.m_szName;
            ASSERT_FALSE(pFile->HasParsedProgram()) << c.m_szName;
            // A program parked in a form of its own comes back from there: the data go.
            EXPECT_EQ(pFile->GetDecodedLength(),
                      c.m_bKept && !c.m_bChange ? static_cast<std::int64_t>(ttf.size()) : -1)
                << c.m_szName;
            PDF::CFontProgram* pBack = PDF::CFontFile::GetFontProgram(pFile);
            ASSERT_NE(pBack, nullptr) << c.m_szName;
            EXPECT_EQ(Written(*pBack), written) << c.m_szName;
            EXPECT_EQ(PDF::CFontFile::GetStreamDecodes() - nDecodesBefore, c.m_nDecodes) << c.m_szName;
        }
        // The data go with their file.
        EXPECT_EQ(PDF::CFontFile::GetDecodedDataBytes(), nKeptBefore) << c.m_szName;
    }
}

TEST(FontFileDecodedData, FilesBeyondTheBoundDecodeAtEveryRead) {
    const std::string ttf = FileBytes(kDejaVuSansFile);
    ASSERT_GT(ttf.size(), 100000u);
    const int nFonts = static_cast<int>(PDF::CFontFile::kDecodedDataBound / ttf.size()) + 2;
    const std::size_t nKeptBefore = PDF::CFontFile::GetDecodedDataBytes();
    SDoc doc(TrueTypePdf(nFonts, ttf, ""));
    ASSERT_TRUE(doc.m_opened.m_bOpened);
    int nKept = 0;
    for (int k = 0; k < nFonts; ++k) {
        ASSERT_NE(PDF::CFontFile::GetFontProgram(doc.File(k)), nullptr) << k;
        nKept += doc.File(k)->GetDecodedLength() >= 0 ? 1 : 0;
        EXPECT_LE(PDF::CFontFile::GetDecodedDataBytes(), PDF::CFontFile::kDecodedDataBound) << k;
    }
    EXPECT_EQ(nKept, static_cast<int>((PDF::CFontFile::kDecodedDataBound - nKeptBefore) / ttf.size()));
    // The last file kept nothing: parked and back, it decodes its stream twice more.
    PDF::CFontFile* pLast = doc.File(nFonts - 1);
    ASSERT_EQ(pLast->GetDecodedLength(), -1);
    const std::size_t nDecodesBefore = PDF::CFontFile::GetStreamDecodes();
    PDF::CFontFile::KeepProgram(pLast, true);
    ASSERT_TRUE(pLast->ParkProgram());
    ASSERT_NE(PDF::CFontFile::GetFontProgram(pLast), nullptr);
    EXPECT_EQ(PDF::CFontFile::GetStreamDecodes() - nDecodesBefore, 2u);
}

TEST(FontFileDecodedData, OnlyTheFirstFilesOfADocumentKeepTheirData) {
    // A smaller program (four glyphs of DejaVu Sans), so that the bound of bytes is far away.
    std::unique_ptr<PDF::CFontProgram> pFull = ReadProgram(FileBytes(kDejaVuSansFile));
    ASSERT_NE(pFull, nullptr);
    unsigned char* usage = pFull->GetBuffer();
    ASSERT_NE(usage, nullptr);
    for (int g = 0; g < 4; ++g)
        usage[g] = 1;
    ASSERT_TRUE(pFull->Subset(0));
    const std::string small = Written(*pFull);
    const int nLimit = PDF::IDocumentFonts::kKeptDecodedFontFiles;
    const int nFonts = nLimit + 4;
    const std::size_t nKeptBefore = PDF::CFontFile::GetDecodedDataBytes();
    ASSERT_LT(nKeptBefore + nFonts * small.size(), PDF::CFontFile::kDecodedDataBound);
    SDoc doc(TrueTypePdf(nFonts, small, ""));
    ASSERT_TRUE(doc.m_opened.m_bOpened);
    for (int k = 0; k < nFonts; ++k) {
        ASSERT_NE(PDF::CFontFile::GetFontProgram(doc.File(k)), nullptr) << k;
        EXPECT_EQ(doc.File(k)->GetDecodedLength() >= 0, k < nLimit) << k;
    }
    // What a long document keeps does not grow with its fonts.
    EXPECT_EQ(PDF::CFontFile::GetDecodedDataBytes(), nKeptBefore + nLimit * small.size());
}

} // namespace decodeddata
