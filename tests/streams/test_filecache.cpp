/*
 * Checks the file caches, which keep each entry as one file in a folder below HOME: a SHA-1 digest
 * followed by the data, with a time stamp in front when the template argument is true. The fixture
 * points HOME to a fresh folder before a test and restores it afterwards. Entries go in through
 * Put and come back through Get, whose stream Take reads and releases. To check the layout and
 * refused entries, the tests go round the cache, read or rewrite the entry file directly and
 * compute the digest themselves. The last test lets threads replace and read one entry at the same
 * time.
 */
#include "streams/filecache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../base/trace_capture.h"
#include "../common/testregex.h"
#include "base/object.h"
#include "base/hash.h"
#include "stream_test_util.h"

namespace {

namespace fs = std::filesystem;
using pdfa_test::Bytes;

Bytes ReadFile(const fs::path& path) {
    // A missing file gives no bytes and no error, so callers check the size before they index into
    // the result.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
    // Truncation keeps the tail of a longer old entry from surviving. The stream closes on return,
    // so the cache sees the complete file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Sha1(const Bytes& data) {
    Bytes digest(20);
    // data() of an empty vector may be null, so the hash gets the address of a real byte together
    // with length 0.
    static const unsigned char kNothing = 0;
    BSE::CHashSHA1 sha1;
    sha1.Compute(data.empty() ? &kNothing : data.data(), data.size(), digest.data());
    return digest;
}

// Takes the stream the cache answers and reads it whole (null: nothing, and false).
bool Take(BSE::IBasicStream<unsigned char>* answer, Bytes& out) {
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> stream(answer);
    // Cleared before the null check, so after a miss a comparison cannot succeed on bytes left
    // from an earlier call.
    out.clear();
    if (!stream)
        return false;
    out = pdfa_test::ReadRest(stream);
    return true;
}

// A fresh HOME for each test.
class FileCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/pdfa-cache-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_home = name;
        // The value is copied before setenv, which may invalidate the pointer. The flag keeps a
        // HOME that was not set apart from an empty one, so TearDown can remove the variable
        // again.
        const char* old = std::getenv("HOME");
        m_hadHome = old != nullptr;
        if (old)
            m_oldHome = old;
        ::setenv("HOME", m_home.c_str(), 1);
    }
    void TearDown() override {
        if (m_hadHome)
            ::setenv("HOME", m_oldHome.c_str(), 1);
        else
            ::unsetenv("HOME");
        // With an error code remove_all does not throw, so a failed clean-up cannot fail the test.
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }
    fs::path Folder(const char* name) const { return m_home / ".corvane" / "Caches" / name; }

    fs::path m_home;
    std::string m_oldHome;
    bool m_hadHome = false;
};

TEST_F(FileCacheTest, StartUpInstancesLiveInTheHomeFolder) {
    // HOME was changed after the program started, so the folder must not be one fixed at program
    // start.
    EXPECT_EQ(fs::path(BSE::GetTimeStampCache().GetFolder()), Folder("Time Stamps"));
    EXPECT_EQ(fs::path(BSE::GetCRLCache().GetFolder()), Folder("CRLs"));
    EXPECT_EQ(fs::path(BSE::GetOCSPResponseCache().GetFolder()), Folder("OCSP Responses"));
    EXPECT_EQ(&BSE::GetTimeStampCache(), &BSE::GetTimeStampCache());

    const Bytes data = pdfa_test::RandomBytes(1000);
    ASSERT_TRUE(BSE::GetTimeStampCache().Put("k", data.data(), data.size()));
    Bytes back;
    ASSERT_TRUE(Take(BSE::GetTimeStampCache().Get("k", 60), back));
    EXPECT_EQ(back, data);
}

TEST_F(FileCacheTest, EntryLayoutAndAges) {
    BSE::CFileCache<true> cache("Time Stamps");
    const Bytes data = pdfa_test::ToBytes("response bytes");
    ASSERT_TRUE(cache.Put("k", data.data(), data.size()));

    const fs::path entry = Folder("Time Stamps") / "k";
    Bytes file = ReadFile(entry);
    // 15 bytes of stamp, 20 of digest and 14 of data make 49. The digest starts at 15 and the data
    // at 35.
    ASSERT_EQ(file.size(), 15 + 20 + data.size());
    EXPECT_TRUE(testregex::Match(std::string(file.begin(), file.begin() + 15), "^[0-9]{14}Z$"));
    EXPECT_EQ(Bytes(file.begin() + 15, file.begin() + 35), Sha1(data));
    EXPECT_EQ(Bytes(file.begin() + 35, file.end()), data);

    Bytes back;
    EXPECT_TRUE(Take(cache.Get("k", 60), back));
    EXPECT_EQ(back, data);
    EXPECT_TRUE(Take(cache.Get("k"), back));
    EXPECT_EQ(back, data);

    // Entries with other stamps, written by hand with a correct digest.
    auto withStamp = [&](const std::string& stamp) {
        Bytes bytes(stamp.begin(), stamp.end());
        // The digest covers the data but not the stamp, so any stamp can be put in front without
        // making the entry count as damaged.
        Bytes digest = Sha1(data);
        bytes.insert(bytes.end(), digest.begin(), digest.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        WriteFile(entry, bytes);
    };
    // About 63 billion seconds, more than 32 bits hold; LL makes the whole product 64 bits wide.
    const std::int64_t kTwoThousandYears = 2000LL * 366 * 86400;
    // The age limit works in both directions: the year 2999 is refused with 60 seconds and
    // accepted with 2000 years. A stamp that cannot be read fails under any limit, but without a
    // limit the stamp does not matter.
    const struct {
        const char* stamp;
        bool withAge;     // Get(k, 60) succeeds
        bool withoutAge;  // Get(k) succeeds
        bool withLongAge; // Get(k, 2000 years) succeeds
    } cases[] = {
        {"20000101000000Z", false, true, true},  // expired
        {"29990101000000Z", false, true, true},  // too far in the future
        {"2000010100xxxxZ", false, true, false}, // not six numbers
    };
    for (const auto& c : cases) {
        withStamp(c.stamp);
        EXPECT_EQ(Take(cache.Get("k", 60), back), c.withAge) << c.stamp;
        EXPECT_EQ(Take(cache.Get("k"), back), c.withoutAge) << c.stamp;
        if (c.withoutAge) {
            EXPECT_EQ(back, data) << c.stamp;
        }
        EXPECT_EQ(Take(cache.Get("k", kTwoThousandYears), back), c.withLongAge) << c.stamp;
    }

    // A changed data byte, a changed digest byte, a cut entry: damaged.
    ASSERT_TRUE(cache.Put("k", data.data(), data.size()));
    // 35 is the first data byte, 20 lies within the digest, and size - 1 is the last data byte.
    for (std::size_t at : {std::size_t(35), std::size_t(20), file.size() - 1}) {
        // A fresh entry in each round, so exactly one byte is wrong and the rounds do not add up.
        ASSERT_TRUE(cache.Put("k", data.data(), data.size()));
        Bytes damaged = ReadFile(entry);
        damaged[at] ^= 0x01;
        WriteFile(entry, damaged);
        EXPECT_FALSE(Take(cache.Get("k", 60), back)) << at;
        EXPECT_TRUE(fs::exists(entry)) << "Get never deletes";
    }
    // One byte less than the 35 of stamp and digest, so even Get without an age has to refuse it.
    WriteFile(entry, Bytes(34, '0'));
    EXPECT_FALSE(Take(cache.Get("k"), back));
    EXPECT_FALSE(Take(cache.Get("missing", 60), back));
}

TEST_F(FileCacheTest, EmptyDataAndReplacement) {
    BSE::CFileCache<true> cache("CRLs");
    // Null data is valid with length 0. The entry then consists of stamp and digest alone, and Get
    // answers an empty stream, which differs from the null of a miss.
    ASSERT_TRUE(cache.Put("empty", nullptr, 0));
    Bytes back = {1};
    EXPECT_TRUE(Take(cache.Get("empty", 60), back));
    EXPECT_TRUE(back.empty());

    // The second entry is much shorter, so bytes left over from the first would show.
    const Bytes first(5000, 'a'), second(10, 'b');
    ASSERT_TRUE(cache.Put("x.der", first.data(), first.size()));
    ASSERT_TRUE(cache.Put("x.der", second.data(), second.size()));
    EXPECT_TRUE(Take(cache.Get("x.der", 60), back));
    EXPECT_EQ(back, second);
    // No temporary file is left behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Folder("CRLs")))
        names.push_back(e.path().filename().string());
    // A folder is listed in no particular order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"empty", "x.der"}));

    EXPECT_TRUE(cache.Clear());
    // Clear empties the folder but keeps it: is_empty would throw if it were gone.
    EXPECT_TRUE(fs::is_empty(Folder("CRLs")));
    EXPECT_FALSE(Take(cache.Get("x.der"), back));
    EXPECT_TRUE(cache.Clear());
}

TEST_F(FileCacheTest, KeysCannotLeaveTheFolder) {
    BSE::CFileCache<true> stamped("OCSP Responses");
    BSE::CFileCache<false> plain("Signature Sizes");
    const Bytes data = {1, 2, 3};
    Bytes back;
    // Refused are null, the empty name, the two dot names and anything with a slash. The cast
    // gives the list its common element type.
    for (const char* key : {static_cast<const char*>(nullptr), "", ".", "..", "../escape", "a/b", "/tmp/x"}) {
        EXPECT_FALSE(stamped.Put(key, data.data(), data.size())) << (key ? key : "null");
        EXPECT_FALSE(Take(stamped.Get(key, 60), back));
        EXPECT_FALSE(plain.Put(key, data.data(), data.size()));
        EXPECT_FALSE(Take(plain.Get(key), back));
    }
    // This is where "../escape" would have landed, one level above the cache's folder.
    EXPECT_FALSE(fs::exists(m_home / ".corvane" / "Caches" / "escape"));
    // Null data with a length above 0 is refused, unlike the null with length 0 for an empty
    // entry.
    EXPECT_FALSE(stamped.Put("k", nullptr, 3));
    // Dots inside a name are fine.
    EXPECT_TRUE(stamped.Put("..k.der", data.data(), data.size()));
    EXPECT_TRUE(fs::exists(Folder("OCSP Responses") / "..k.der"));
}

TEST_F(FileCacheTest, FailuresToWrite) {
    // The folder cannot be made: HOME is a file.
    fs::path file = m_home / "plain-file";
    // No folder can be made below a plain file, so Put fails, while Get just misses.
    WriteFile(file, {1});
    ::setenv("HOME", file.c_str(), 1);
    BSE::CFileCache<true> noFolder("Time Stamps");
    const Bytes data = {1, 2, 3};
    Bytes back;
    EXPECT_FALSE(noFolder.Put("k", data.data(), data.size()));
    EXPECT_FALSE(Take(noFolder.Get("k"), back));
    ::setenv("HOME", m_home.c_str(), 1);

    // The entry's place is taken by a folder: the entry cannot be put there.
    pdfa_test::CTraceCapture trace;
    BSE::CFileCache<true> cache("Time Stamps");
    // The folder inside keeps "k" from being empty, so it could not be cleared away with a simple
    // rmdir either.
    fs::create_directories(Folder("Time Stamps") / "k" / "inside");
    EXPECT_FALSE(cache.Put("k", data.data(), data.size()));
    const std::string path = (Folder("Time Stamps") / "k").string();
    EXPECT_TRUE(trace.Has("E", "File Cache", "Unable to add data to cache: " + path));
    // The one entry is the folder "k" itself, so the failed Put has left no file of its own
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder("Time Stamps")), fs::directory_iterator()), 1);
    // Clear deletes files only.
    EXPECT_TRUE(cache.Clear());
    EXPECT_TRUE(fs::is_directory(Folder("Time Stamps") / "k" / "inside"));
}

TEST_F(FileCacheTest, PlainCache) {
    BSE::CFileCache<false> cache("Signature Sizes");
    // Neither creating the cache nor a Get that misses makes the folder; the first Put does.
    EXPECT_FALSE(fs::exists(Folder("Signature Sizes")));
    Bytes back;
    EXPECT_FALSE(Take(cache.Get("key"), back));
    EXPECT_FALSE(fs::exists(Folder("Signature Sizes")));

    const Bytes data = pdfa_test::ToBytes("1c06");
    ASSERT_TRUE(cache.Put("key", data.data(), data.size()));
    const fs::path entry = Folder("Signature Sizes") / "key";
    Bytes file = ReadFile(entry);
    // Without a stamp the digest starts at 0: 20 + 4 = 24 bytes.
    ASSERT_EQ(file.size(), 20 + data.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 20), Sha1(data));
    EXPECT_TRUE(Take(cache.Get("key"), back));
    EXPECT_EQ(back, data);

    file.back() ^= 0x20;
    WriteFile(entry, file);
    EXPECT_FALSE(Take(cache.Get("key"), back));
    // One byte too short for a digest. The digest of no data, written below, is by contrast a
    // complete entry without content.
    WriteFile(entry, Bytes(19, 0));
    EXPECT_FALSE(Take(cache.Get("key"), back));
    WriteFile(entry, Sha1({}));
    EXPECT_TRUE(Take(cache.Get("key"), back));
    EXPECT_TRUE(back.empty());
}

TEST_F(FileCacheTest, ReadersNeverSeeAHalfWrittenEntry) {
    // Two cache objects over one folder stand for two processes: their locks do not
    // serialise each other, so only the file replacement keeps entries whole.
    BSE::CFileCache<true> writerCache("Time Stamps");
    BSE::CFileCache<true> readerCache("Time Stamps");
    std::vector<Bytes> payloads;
    // Sizes from 200000 to 203000 and different content, so a mixture of two payloads equals none
    // of the four.
    for (int i = 0; i < 4; ++i)
        payloads.push_back(pdfa_test::RandomBytes(200000 + 1000 * i, 10 + i));
    // Stored before a thread starts, so the entry exists from the first Get on and any miss counts
    // as an error.
    ASSERT_TRUE(writerCache.Put("shared", payloads[0].data(), payloads[0].size()));

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w) {
        // w is copied because the loop variable is gone by the time the thread uses it; the rest
        // may be shared, as the threads are joined before it goes out of scope.
        threads.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i) {
                // The writers run one payload apart, 0 against 1 at the start, so they compete
                // with different content.
                const Bytes& p = payloads[(i + w) % payloads.size()];
                if (!writerCache.Put("shared", p.data(), p.size()))
                    ++bad;
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!stop) {
                Bytes back;
                if (!Take(readerCache.Get("shared", 60), back) ||
                    std::find(payloads.begin(), payloads.end(), back) == payloads.end())
                    ++bad;
            }
        });
    }
    // The writers sit at 0 and 1 and are joined first, so the readers run until all 80 Puts are
    // done. Setting stop earlier would shorten the overlap, and joining the readers before it
    // would never return.
    threads[0].join();
    threads[1].join();
    stop = true;
    threads[2].join();
    threads[3].join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
