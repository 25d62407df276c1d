// Eight threads walk files of their own through the schema at once and give the answers a
// single thread gives (also built under ThreadSanitizer by the test script).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pdf/objects/pdffile.h"
#include "schema_test_util.h"
#include "tests/pdf/objects/reader_test_util.h"
#include "tools/pdfschema/walker.h"

namespace {

std::string FileText(int n) {
    // Object 2 is a stream with filter and parameter arrays and a file specification in
    // object 3; n varies the file.
    return readertest::MakePdf({
        "<< /Type /Catalog >>",
        "<< /Length 1 /Filter [/FlateDecode /JBIG2Decode] /DecodeParms [null << /Predictor " +
            std::to_string(n) + " >>] /F 3 0 R /FFilter /AHx >>\nstream\nx\nendstream",
        "<< /Type /Filespec /F (f" + std::to_string(n) + ") >>",
    });
}

std::string WalkFile(int n) {
    const std::string text = FileText(n);
    auto input = readertest::MemoryOf(text);
    PDF::CFileImpl file(nullptr);
    if (!file.Open(input.Get()))
        return "not opened";
    std::ostringstream out;
    {
        PDF::CObjectPtr p = file.GetObject(2, 0);
        pdfschema::Walk(p.Get(), 2, CTX::TypeOf<CTX::CStream>::Get(p.Get()), out);
    }
    file.Close();
    return out.str();
}

TEST(SchemaThreads, ConcurrentWalksGiveSingleThreadAnswers) {
    constexpr int kThreads = 8;
    std::vector<std::string> expected(kThreads);
    for (int i = 0; i < kThreads; ++i)
        expected[i] = WalkFile(i);
    ASSERT_NE(expected[0].find("2/F 3 CFileSpecDict"), std::string::npos) << expected[0];
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> got(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([i, &got] {
                for (int k = 0; k < 20; ++k)
                    got[i] = WalkFile(i);
            });
        for (auto& t : threads)
            t.join();
        for (int i = 0; i < kThreads; ++i)
            EXPECT_EQ(got[i], expected[i]) << i;
    }
}

}  // namespace
