// Copying a directory with its data into a new TIFF file: libtiff reads each copied page as
// it reads the source page; uncompressed 16-bit strips change byte order with the file,
// compressed strips are copied unchanged; offsets and byte counts become LONG entries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../../common/testregex.h"
#include "images/tiff/dictionary.h"
#include "images/tiff/document.h"
#include "images/tiff/image.h"
#include "streams/memorystream.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string Capture(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& data) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                static_cast<std::streamsize>(data.size()));
}

std::string Temp(const std::string& name) { return "/tmp/tiffcopy_" + std::to_string(getpid()) + "_" + name; }

// Page n (1-based) of the file copied into a new file with the page number given, a
// little-endian file unless bigEndian is set.
Bytes CopyPage(const Bytes& file, int n, int pageNumber, bool* ok = nullptr, bool bigEndian = false) {
    BSE::CObjectPtr<BSE::CMemoryStream> in(new BSE::CMemoryStream(file.data(), file.size()));
    BSE::CObjectPtr<TIFF::CDocument> source(new TIFF::CDocument(in, nullptr, false));
    TIFF::CPage* page = source->GetPage(n);
    EXPECT_NE(page, nullptr);
    BSE::CObjectPtr<BSE::CMemoryStream> out(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
    bool done = false;
    if (page != nullptr) {
        BSE::CObjectPtr<TIFF::CDocument> target(new TIFF::CDocument(out, nullptr, true, bigEndian));
        TIFF::CDictionary copy;
        done = copy.Copy(page->GetDictionary(), target->GetOutputStream(), source->GetInputStream(), pageNumber) &&
               target->UpdateIFDOffset(copy.GetOffset());
        done = target->GetOutputStream()->Flush() && done;
    }
    if (ok != nullptr)
        *ok = done;
    out->Reset();
    Bytes result;
    out->ReadToBuffer(result);
    return result;
}

// "tiffcp -c none" of one page, as the bytes of the image data (one strip).
Bytes Plain(const std::string& path, int k) {
    const std::string plain = path + ".none.tif";
    Capture("tiffcp -c none -s -p contig -r 100000 '" + path + "," + std::to_string(k) + "' '" + plain + "' 2>&1");
    const std::string dump = Capture("tiffdump '" + plain + "' 2>&1");
    testregex::Groups o, c;
    Bytes result;
    if (testregex::Search(dump, R"(StripOffsets \(273\) LONG \(4\) 1<(\d+)>)", &o) &&
        testregex::Search(dump, R"(StripByteCounts \(279\) LONG \(4\) 1<(\d+)>)", &c)) {
        const Bytes all = ReadFile(plain);
        const std::size_t off = std::stoul(o[1]), count = std::stoul(c[1]);
        if (off + count <= all.size())
            result.assign(all.begin() + static_cast<long>(off), all.begin() + static_cast<long>(off + count));
    }
    std::remove(plain.c_str());
    return result;
}

// Variants made by libtiff from one RGB and one 16-bit grey picture.
TEST(TiffCopy, VariantsReadAsTheirSource) {
    const std::string rgb = Temp("rgb.ppm"), gray = Temp("gray.pgm");
    ASSERT_EQ(std::system(("convert -size 37x29 gradient:red-blue -depth 8 '" + rgb + "' && convert -size 37x29 gradient:white-black -depth 16 '" + gray + "'").c_str()), 0);
    const std::string rgbTif = Temp("rgb.tif"), grayTif = Temp("gray.tif");
    ASSERT_EQ(std::system(("convert '" + rgb + "' -compress none '" + rgbTif + "' && convert '" + gray + "' -compress none '" + grayTif + "'").c_str()), 0);
    struct SVariant {
        const char* name;
        std::string options;
        bool gray;
    } variants[] = {
        {"none", "-c none", false},           {"lzw-strips", "-c lzw -r 5", false}, {"zip-predictor", "-c zip:2", false},
        {"packbits-be", "-B -c packbits", false}, {"tiles", "-c lzw -t -w 16 -l 16", false},
        {"planar", "-c none -p separate", false}, {"gray16-be", "-B -c none -r 7", true},
        {"gray16-le", "-L -c none", true},     {"gray16-le-lzw", "-L -c lzw", true},
        {"gray16-be-lzw", "-B -c lzw", true},   {"gray16-be-zip-predictor", "-B -c zip:2", true},
    };
    for (const SVariant& v : variants) {
        SCOPED_TRACE(v.name);
        const std::string src = Temp(std::string(v.name) + ".tif");
        ASSERT_EQ(std::system(("tiffcp " + v.options + " '" + (v.gray ? grayTif : rgbTif) + "' '" + src + "' 2>/dev/null").c_str()), 0);
        // Compressed 16-bit big-endian pages go into a big-endian file, as tiffcopy does.
        const bool keepOrder = v.gray && v.options.find("-B -c none") == std::string::npos && v.options[1] == 'B';
        bool copiedOk = false;
        const Bytes copied = CopyPage(ReadFile(src), 1, 0, &copiedOk, keepOrder);
        EXPECT_TRUE(copiedOk);
        const std::string dst = Temp(std::string(v.name) + ".copy.tif");
        WriteFile(dst, copied);
        const std::string info = Capture("tiffinfo '" + dst + "' 2>&1");
        EXPECT_EQ(info.find("rror"), std::string::npos) << info;
        EXPECT_EQ(Plain(dst, 0), Plain(src, 0));
        EXPECT_FALSE(Plain(dst, 0).empty());
        std::remove(src.c_str());
        std::remove(dst.c_str());
    }
    for (const std::string& f : {rgb, gray, rgbTif, grayTif})
        std::remove(f.c_str());
}

// The copied directory: LONG offsets and counts, the page number replaced, even strips; an
// uncompressed 16-bit strip is swapped into the other byte order; a compressed one is
// copied unchanged into a file of its own byte order and refused for the other.
TEST(TiffCopy, EntriesAndByteOrder) {
    const std::string gray = Temp("g.pgm"), be = Temp("be.tif"), lzw = Temp("lzw.tif");
    ASSERT_EQ(std::system(("convert -size 9x4 gradient:white-black -depth 16 '" + gray + "' && convert '" + gray +
                           "' -compress none '" + be + ".tmp.tif' && tiffcp -B -c none '" + be + ".tmp.tif' '" + be +
                           "' && tiffcp -B -c lzw '" + be + ".tmp.tif' '" + lzw + "'").c_str()),
              0);
    const Bytes source = ReadFile(be);
    const Bytes copied = CopyPage(source, 1, 4);
    ASSERT_GE(copied.size(), 8u);
    EXPECT_EQ(copied[0], 'I');
    const std::string dst = Temp("be.copy.tif");
    WriteFile(dst, copied);
    const std::string dump = Capture("tiffdump '" + dst + "' 2>&1");
    testregex::Groups m;
    ASSERT_TRUE(testregex::Search(dump, R"(StripOffsets \(273\) LONG \(4\) 1<(\d+)>)", &m)) << dump;
    EXPECT_EQ(std::stoul(m[1]) % 2, 0u);
    EXPECT_NE(dump.find("StripByteCounts (279) LONG (4)"), std::string::npos) << dump;
    // ImageMagick's PageNumber (0, 1) becomes (4, 0).
    EXPECT_NE(dump.find("PageNumber (297) SHORT (3) 2<4 0>"), std::string::npos) << dump;
    // Uncompressed: the samples are the same numbers in the other byte order.
    const Bytes a = Plain(be, 0), b = Plain(dst, 0);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), 9u * 4 * 2);
    // tiffcp writes in the host order: both decodings give the same numbers.
    EXPECT_EQ(a, b);

    // Compressed: the stored bytes of the strip are copied as they are into a big-endian
    // file, where they decode to the same numbers; a little-endian file would read them as
    // other numbers, so that copy fails.
    const Bytes lzwSource = ReadFile(lzw);
    bool copiedOk = true;
    CopyPage(lzwSource, 1, -1, &copiedOk);
    EXPECT_FALSE(copiedOk);
    const Bytes lzwCopy = CopyPage(lzwSource, 1, -1, &copiedOk, true);
    EXPECT_TRUE(copiedOk);
    ASSERT_GE(lzwCopy.size(), 8u);
    EXPECT_EQ(lzwCopy[0], 'M');
    WriteFile(dst, lzwCopy);
    EXPECT_EQ(Plain(dst, 0), Plain(lzw, 0));
    EXPECT_EQ(Plain(dst, 0).size(), 9u * 4 * 2);
    BSE::CObjectPtr<BSE::CMemoryStream> s1(new BSE::CMemoryStream(lzwSource.data(), lzwSource.size()));
    BSE::CObjectPtr<BSE::CMemoryStream> s2(new BSE::CMemoryStream(lzwCopy.data(), lzwCopy.size()));
    BSE::CObjectPtr<TIFF::CDocument> d1(new TIFF::CDocument(s1, nullptr, false));
    BSE::CObjectPtr<TIFF::CDocument> d2(new TIFF::CDocument(s2, nullptr, false));
    TIFF::CPage* p1 = d1->GetPage(1);
    ASSERT_NE(p1, nullptr);
    const std::uint32_t o1 = p1->GetStripOffsets()[0], c1 = p1->GetStripByteCounts()[0];
    TIFF::CPage* p2 = d2->GetPage(1);
    ASSERT_NE(p2, nullptr);
    const std::uint32_t o2 = p2->GetStripOffsets()[0], c2 = p2->GetStripByteCounts()[0];
    ASSERT_EQ(c1, c2);
    EXPECT_TRUE(std::equal(lzwSource.begin() + o1, lzwSource.begin() + o1 + c1, lzwCopy.begin() + o2));
    for (const std::string& f : {gray, be, lzw, be + ".tmp.tif", dst})
        std::remove(f.c_str());
}

// A PageNumber entry of the source is replaced by (n, 0).
TEST(TiffCopy, PageNumberReplaced) {
    BSE::CObjectPtr<BSE::CMemoryStream> memory(new BSE::CMemoryStream(std::size_t(0), std::size_t(0)));
    {
        BSE::CObjectPtr<TIFF::CDocument> document(new TIFF::CDocument(memory, nullptr, true));
        for (int p = 0; p < 2; ++p) {
            BSE::CObjectPtr<TIFF::CPage> page(document->CreatePage());
            page->SetSize(4, 2);
            page->SetSamples(1, 8);
            page->SetPhotometric(1);
            page->SetCompression(1);
            page->SetPageNumber(static_cast<std::uint32_t>(p), 2);
            const Bytes data{1, 2, 3, 4, 5, 6, 7, 8};
            BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> s(new BSE::CMemoryStream(data.data(), data.size()));
            page->SetDataStream(s, true);
            ASSERT_TRUE(page->Write());
        }
        ASSERT_TRUE(document->GetOutputStream()->Flush());
    }
    memory->Reset();
    Bytes file;
    memory->ReadToBuffer(file);
    const Bytes copied = CopyPage(file, 2, 4);
    const std::string dst = Temp("pn.tif");
    WriteFile(dst, copied);
    const std::string dump = Capture("tiffdump '" + dst + "' 2>&1");
    EXPECT_NE(dump.find("PageNumber (297) SHORT (3) 2<4 0>"), std::string::npos) << dump;
    const Bytes kept = CopyPage(file, 2, -1);
    WriteFile(dst, kept);
    EXPECT_NE(Capture("tiffdump '" + dst + "' 2>&1").find("PageNumber (297) SHORT (3) 2<1 2>"), std::string::npos);
    std::remove(dst.c_str());
}

} // namespace
