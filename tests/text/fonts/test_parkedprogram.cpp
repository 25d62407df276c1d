// Parked font programs: what comes back from the compact form, and the source form of a
// program that did not change since it was read.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fonts/programs/fontprogram.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"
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
