// Files: file streams and their modes, temporary files, the path value CFile with
// its file-system operations, and the directory finder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string>

#include "../base/trace_capture.h"
#include "base/lasterror.h"
#include "streams/file.h"
#include "streams/filestream.h"
#include "streams/memorystream.h"
#include "streams/tempfile.h"
#include "stream_test_util.h"

using namespace BSE;
using pdfa_test::Bytes;
using pdfa_test::CEnvGuard;
using pdfa_test::CRecordingContext;
using pdfa_test::RandomBytes;
using pdfa_test::ReadRest;
using pdfa_test::ToBytes;
using pdfa_test::ToString;

namespace {

// A fresh folder for one test, removed with everything in it afterwards.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so the template has to be a writable array, and
        // m_dir can take the name only after the call.
        char name[] = "/tmp/pdfa-file-test-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // The name is relative to m_dir. The unnamed ofstream dies at the end of the statement, so the
    // content is flushed and closed before the caller opens the file.
    void MakeFile(const std::string& name, const std::string& content) const {
        std::ofstream(Path(name), std::ios::binary) << content;
    }
    // Reads through the standard library, so what is on disk is checked independently of the
    // streams under test. A file that cannot be opened gives the same empty string as an empty
    // one.
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Keeps the twelve permission bits and drops the file type. 0 also stands for a failed stat.
    static mode_t Permissions(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    std::string m_dir;
};
} // namespace

// ---------------------------------------------------------------------------
// File streams

TEST_F(FileTest, ReadOnlyStreamReadsSeeksAndClones) {
    // 30000 bytes span several blocks of 8192, and reading in pieces of 5000 never lines up with
    // them: the second piece, 5000 to 10000, already crosses a block border.
    const Bytes data = RandomBytes(30000);
    MakeFile("in.bin", ToString(data));
    CObjectPtr<CFileStream> stream(new CFileStream(Path("in.bin").c_str(), 1));
    ASSERT_TRUE(stream->IsValid());
    EXPECT_EQ(stream->GetLength(), 30000);
    EXPECT_TRUE(stream->IsFile());
    EXPECT_STREQ(stream->GetName(), Path("in.bin").c_str());
    EXPECT_TRUE(stream->IsReReadable());
    EXPECT_EQ(stream->GetBlockSize(), 8192u);
    EXPECT_EQ(ReadRest(stream.Get(), 5000), data);
    EXPECT_EQ(stream->Tell(), 30000);
    // A negative offset counts from the end: -10 in 30000 bytes leads to 29990.
    ASSERT_TRUE(stream->Seek(-10));
    EXPECT_EQ(ReadRest(stream.Get()), Bytes(data.end() - 10, data.end()));
    EXPECT_FALSE(stream->Seek(30001)); // behind the end of a read-only file
    EXPECT_EQ(stream->Tell(), 30000);
    ASSERT_TRUE(stream->Seek(100));
    // A Skip past the end returns false but still moves: from 100 it stops at the end, 30000, and
    // does not stay at 100.
    EXPECT_FALSE(stream->Skip(40000));
    EXPECT_EQ(stream->Tell(), 30000);

    // A clone reads independently over a duplicated descriptor.
    stream->Seek(7);
    // The clone starts at 0 although the stream stands at 7. Duplicated descriptors share one
    // kernel offset, so each stream has to keep its own position; the alternating reads below
    // would otherwise disturb each other.
    CObjectPtr<IStreamBase<unsigned char>> clone(stream->Clone());
    ASSERT_TRUE(clone);
    unsigned char a, b;
    ASSERT_EQ(clone->Read(&a, 1), 1u);
    ASSERT_EQ(stream->Read(&b, 1), 1u);
    EXPECT_EQ(a, data[0]);
    EXPECT_EQ(b, data[7]);
    stream->Close();
    EXPECT_FALSE(stream->IsValid());
    // The clone goes on with its second byte after the original is closed, so Close must not take
    // away the clone's descriptor.
    ASSERT_EQ(clone->Read(&a, 1), 1u);
    EXPECT_EQ(a, data[1]);
    // Writing to a read-only stream is refused.
    CObjectPtr<CFileStream> again(new CFileStream(Path("in.bin").c_str(), 1));
    EXPECT_EQ(again->Write(&a, 1), 0u);
}

TEST_F(FileTest, ModesCreateTruncateOrKeep) {
    // Modes 2 and 4 empty an existing file, mode 3 keeps it: writing "XY" over "abcdef" replaces
    // "ab" and leaves "XYcdef". A missing file is created in modes 2 and 3.
    struct Case {
        int mode;
        bool existing;
        const char* expected; // content after writing "XY" at the start
    } cases[] = {
        {2, true, "XY"}, {2, false, "XY"}, {3, true, "XYcdef"}, {3, false, "XY"}, {4, true, "XY"},
    };
    // The counter gives each case its own path, so a case with existing = false really starts
    // without a file.
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = Path("mode" + std::to_string(n++));
        // MakeFile puts m_dir in front itself, so the folder and the slash are cut off the full
        // path again.
        if (c.existing)
            MakeFile(path.substr(m_dir.size() + 1), "abcdef");
        CObjectPtr<CFileStream> stream(new CFileStream(path.c_str(), c.mode));
        ASSERT_TRUE(stream->IsValid()) << c.mode;
        ASSERT_EQ(stream->Write(ToBytes("XY").data(), 2), 2u);
        // Every writing mode can read back.
        ASSERT_TRUE(stream->Reset());
        EXPECT_EQ(ToString(ReadRest(stream.Get())), c.expected) << c.mode;
        stream->Close();
        // The content is compared a second time on disk after Close, because reading back through
        // the stream alone would not prove what the file holds.
        EXPECT_EQ(Slurp(path), c.expected) << c.mode;
    }
}

TEST_F(FileTest, NewFilesFollowTheUmask) {
    // The expected value is 0666 without the bits of the mask: 0666 less 022 gives 0644.
    struct Case {
        mode_t mask, expected;
    } cases[] = {{002, 0664}, {022, 0644}, {0, 0666}};
    for (const Case& c : cases) {
        // The umask belongs to the whole process and matters only while the file is created. It is
        // put back before the first ASSERT, which could otherwise leave the test with the mask
        // still changed.
        const mode_t old = ::umask(c.mask);
        const std::string path = Path("perm" + std::to_string(c.mask));
        CObjectPtr<CFileStream> stream(new CFileStream(path.c_str(), 2));
        ::umask(old);
        ASSERT_TRUE(stream->IsValid());
        EXPECT_EQ(Permissions(path), c.expected) << std::oct << c.mask;
    }
}

TEST_F(FileTest, FailuresAreReportedAndLeaveAnInvalidStream) {
    // A folder is refused in mode 1 too, although a plain read-only open of a folder succeeds on
    // Linux, so the stream has to look at the file type. The character devices exist and open, yet
    // end in ESPIPE. Mode 7 is no known mode. Mode 2 creates a file but not its missing parent
    // folder. An empty path fails in mode 3, while modes 1, 2 and 4 accept it in
    // EmptyPathMeansTheStandardStreams.
    struct Case {
        std::string path;
        int mode;
        int errnum;
    } cases[] = {
        {m_dir, 2, EISDIR}, {m_dir, 1, EISDIR},  {m_dir, 3, EISDIR},
        {Path("missing"), 1, ENOENT}, {Path("no/such/dir"), 2, ENOENT}, {Path("x"), 7, EINVAL},
        {"", 3, ENOENT}, {"/dev/zero", 1, ESPIPE}, {"/dev/null", 1, ESPIPE},
    };
    for (const Case& c : cases) {
        CRecordingContext context;
        CObjectPtr<CFileStream> stream(new CFileStream(c.path.c_str(), c.mode, &context));
        EXPECT_FALSE(stream->IsValid()) << c.path << " mode " << c.mode;
        // One failed open makes one report: the size check catches a second report from a deeper
        // layer as well as a missing one.
        ASSERT_EQ(context.m_codes.size(), 1u) << c.path;
        EXPECT_EQ(context.m_codes[0], static_cast<std::uint32_t>(c.errnum)) << c.path;
        EXPECT_EQ(context.m_files[0], c.path);
        EXPECT_EQ(CTLSError::Get()->GetCode(), static_cast<std::uint32_t>(c.errnum));
        unsigned char b;
        // An invalid stream stays callable. Read and Write answer 0 bytes, while ReadEx, GetLength
        // and Tell answer -1, so a caller can tell failure from an empty file only by the latter
        // three or by IsValid.
        EXPECT_EQ(stream->Read(&b, 1), 0u);
        EXPECT_EQ(stream->ReadEx(&b, 1), -1);
        EXPECT_EQ(stream->Write(&b, 1), 0u);
        EXPECT_EQ(stream->GetLength(), -1);
        EXPECT_EQ(stream->Tell(), -1);
    }
    // Without a context the failure is only the thread's last error.
    SetLastError(nullptr);
    // The last error is reset just before, so the ENOENT found below must come from this open and
    // not from a case of the loop.
    CObjectPtr<CFileStream> quiet(new CFileStream(Path("missing").c_str(), 1, nullptr));
    EXPECT_FALSE(quiet->IsValid());
    EXPECT_EQ(CTLSError::Get()->GetCode(), static_cast<std::uint32_t>(ENOENT));
}

TEST_F(FileTest, EmptyPathMeansTheStandardStreams) {
    MakeFile("stdin.txt", "from standard input");
    // The duplicate keeps the real standard input alive while descriptor 0 points to the file;
    // without it the later dup2 would have nothing to restore for the tests that follow.
    const int saved = ::dup(STDIN_FILENO);
    const int fd = ::open(Path("stdin.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
    {
        CObjectPtr<CFileStream> in(new CFileStream("", 1));
        ASSERT_TRUE(in->IsValid());
        // Descriptor 0 is a regular file here, yet the stream reports neither a file nor a name.
        // Callers therefore cannot rely on GetName being non-null for a valid stream.
        EXPECT_FALSE(in->IsFile());
        EXPECT_EQ(in->GetName(), nullptr);
        EXPECT_EQ(ToString(ReadRest(in.Get())), "from standard input");
    }
    // The stream does not close standard input.
    EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);

    // Same exchange for the output. Until standard output is restored, the message of a failing
    // check would be written into stdout.txt too, so as little as possible happens in between.
    const int savedOut = ::dup(STDOUT_FILENO);
    const int out = ::open(Path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);
    {
        CObjectPtr<CFileStream> stream(new CFileStream("", 2));
        ASSERT_TRUE(stream->IsValid());
        EXPECT_EQ(stream->Write(ToBytes("out").data(), 3), 3u);
    }
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    // Read only after the stream is released and descriptor 1 is restored, so the three bytes must
    // have arrived by then.
    EXPECT_EQ(Slurp(Path("stdout.txt")), "out");

    // For mode 4 only the opening is checked; nothing is written, as the text would end up in the
    // test's own output.
    CObjectPtr<CFileStream> err(new CFileStream("", 4));
    EXPECT_TRUE(err->IsValid());
}

TEST_F(FileTest, PositionsBeyondFourGigabytes) {
    const std::string path = Path("sparse.bin");
    // 5 * 2^30 + 17 = 5368709137 lies above 2^32. An offset cut to 32 bits would become 1073741841
    // and fail the checks below. The cast comes before the shift so that the shift is done in 64
    // bits.
    const std::int64_t far = (std::int64_t(5) << 30) + 17;
    {
        CObjectPtr<CFileStream> stream(new CFileStream(path.c_str(), 2));
        ASSERT_TRUE(stream->IsValid());
        // A writing stream may seek past the end, which the read-only stream above refuses. The
        // gap becomes a hole, so on a file system with sparse files the test needs hardly any disk
        // space.
        ASSERT_TRUE(stream->Seek(far));
        ASSERT_EQ(stream->Write(ToBytes("end").data(), 3), 3u);
        EXPECT_EQ(stream->Tell(), far + 3);
    }
    CObjectPtr<CFileStream> stream(new CFileStream(path.c_str(), 1));
    EXPECT_EQ(stream->GetLength(), far + 3);
    // The length is far + 3, so -3 from the end leads back to far, where "end" begins.
    ASSERT_TRUE(stream->Seek(-3));
    EXPECT_EQ(stream->Tell(), far);
    EXPECT_EQ(ToString(ReadRest(stream.Get())), "end");
}

// A stream takes itself for the file's only writer: a reader opened by path keeps the size it
// found, a writer follows its own writes (also behind a seek past the end), and a clone reads
// the file's size from the file.
TEST_F(FileTest, OnlyReadersOpenedByPathKeepTheSize) {
    const std::string path = Path("growing.bin");
    CObjectPtr<CFileStream> writer(new CFileStream(path.c_str(), 3));
    ASSERT_EQ(writer->Write(ToBytes("abc").data(), 3), 3u);
    // Opened between the two writes, so 3 is the size it keeps. No Close comes before this, so the
    // writer's bytes have to be in the file as soon as Write returns.
    CObjectPtr<CFileStream> reader(new CFileStream(path.c_str(), 1));
    CObjectPtr<IStreamBase<unsigned char>> clone(writer->Clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(reader->GetLength(), 3);
    EXPECT_EQ(clone->GetLength(), 3);
    ASSERT_EQ(writer->Write(ToBytes("defg").data(), 4), 4u);
    EXPECT_EQ(writer->GetLength(), 7);
    EXPECT_EQ(clone->GetLength(), 7);
    EXPECT_EQ(reader->GetLength(), 3);
    // Position 5 lies inside the file, which now has 7 bytes, but behind the 3 the reader knows,
    // and it judges by those.
    EXPECT_FALSE(reader->Seek(5));
    // Overwriting inside the file must not add to the length: one byte at 1 leaves it at 7.
    ASSERT_TRUE(writer->Seek(1));
    ASSERT_EQ(writer->Write(ToBytes("x").data(), 1), 1u);
    EXPECT_EQ(writer->GetLength(), 7);
    // The length follows the end of the write and not the number of bytes: one byte at 20 makes
    // 21, with a gap from 7 to 19.
    ASSERT_TRUE(writer->Seek(20));
    ASSERT_EQ(writer->Write(ToBytes("y").data(), 1), 1u);
    EXPECT_EQ(writer->GetLength(), 21);
    EXPECT_EQ(clone->GetLength(), 21);
}

// ---------------------------------------------------------------------------
// Temporary files

TEST_F(FileTest, TempFileIsPrivateAndRemovedWhenReleased) {
    CEnvGuard guard("PDFTMPDIR", m_dir.c_str());
    // Declared outside the block, so the path can still be checked once the stream that owned the
    // file is gone.
    std::string name;
    {
        CObjectPtr<CTempFileStream> temp(new CTempFileStream());
        ASSERT_TRUE(temp->IsValid());
        ASSERT_NE(temp->GetName(), nullptr);
        name = temp->GetName();
        // rfind with start position 0 can match only at the very front, which makes it a test for
        // the prefix.
        EXPECT_EQ(name.rfind(m_dir + "/", 0), 0u) << name;
        // Narrower than the 0666 less umask that an ordinary new file gets: nobody but the owner
        // may read or write it.
        EXPECT_EQ(Permissions(name), 0600);
        const Bytes data = RandomBytes(20000);
        CObjectPtr<CMemoryStream> source(new CMemoryStream(data.data(), data.size()));
        ASSERT_TRUE(temp->CopyFrom(source.Get(), kStreamNoLimit));
        // The copy leaves the position behind the last byte, so without Reset there would be
        // nothing left to read.
        ASSERT_TRUE(temp->Reset());
        EXPECT_EQ(ReadRest(temp.Get()), data);
        // Created while the first one is still open, so both files exist side by side and the
        // names have to differ.
        CObjectPtr<CTempFileStream> other(new CTempFileStream());
        EXPECT_STRNE(other->GetName(), name.c_str());
    }
    EXPECT_NE(::access(name.c_str(), F_OK), 0);
    // Only the folder remains, empty.
    CFileFinder finder(CFile(m_dir.c_str()));
    EXPECT_FALSE(finder.HasEntry());
}

TEST_F(FileTest, TempFileInAMissingFolderIsInvalidAndReported) {
    // A missing folder named by PDFTMPDIR is an error: it is neither created nor replaced by
    // another temporary folder.
    CEnvGuard guard("PDFTMPDIR", Path("missing").c_str());
    CRecordingContext context;
    CObjectPtr<CTempFileStream> temp(new CTempFileStream(&context));
    EXPECT_FALSE(temp->IsValid());
    ASSERT_EQ(context.m_codes.size(), 1u);
    EXPECT_EQ(context.m_codes[0], static_cast<std::uint32_t>(ENOENT));
}

// ---------------------------------------------------------------------------
// CFile

TEST(File, NamePartsAndExtensions) {
    // A null extension means there is no dot in the name, an empty one that the dot is the last
    // character, and EXPECT_STREQ tells the two apart. A leading dot starts an extension for
    // GetExtension, but RemoveExtension leaves ".bashrc" whole, since nothing would remain of the
    // name. The dot in "dir.d" belongs to the folder and does not count.
    struct Case {
        const char *path, *removed, *name, *extension, *directory;
    } cases[] = {
        {"/a/b.tar.gz", "/a/b.tar", "b.tar.gz", "gz", "/a"},
        {"/a/.bashrc", "/a/.bashrc", ".bashrc", "bashrc", "/a"},
        {"dir.d/file", "dir.d/file", "file", nullptr, "dir.d"},
        {".profile", ".profile", ".profile", "profile", ""},
        {"plain", "plain", "plain", nullptr, ""},
        {"x.pdf", "x", "x.pdf", "pdf", ""},
        {"/root.txt", "/root", "root.txt", "txt", "/"},
        {"a/b.", "a/b", "b.", "", "a"},
    };
    for (const auto& c : cases) {
        CFile file(c.path);
        EXPECT_STREQ(file.GetFileName(), c.name) << c.path;
        EXPECT_STREQ(file.GetExtension(), c.extension) << c.path;
        EXPECT_EQ(file.GetDirectory(), c.directory) << c.path;
        // Changes the path in place, so it comes after the checks that need the full name.
        file.RemoveExtension();
        EXPECT_STREQ(file.GetPath(), c.removed) << c.path;
    }
    CFile pdf("Doc.PDF");
    // The second argument makes the comparison ignore case; without it "PDF" and "pdf" differ.
    EXPECT_TRUE(pdf.HasExtension("pdf", true));
    EXPECT_FALSE(pdf.HasExtension("pdf"));
    EXPECT_TRUE(pdf.HasExtension("PDF"));
    EXPECT_FALSE(CFile("noext").HasExtension("pdf", true));
}

TEST(File, PathValueAndAppend) {
    CFile empty;
    // A CFile without a path answers null and not "", so GetPath needs a check before it is used
    // as a string.
    EXPECT_EQ(empty.GetPath(), nullptr);
    EXPECT_FALSE(empty.HasPath());
    // Nothing is put in front of the first part: the result is "a", still relative, and not "/a".
    empty.Append("a");
    EXPECT_STREQ(empty.GetPath(), "a");
    CFile file("/x/");
    // Append returns the file itself, so calls can be chained, and adds a slash only where none is
    // there: "/x/" takes "y" directly, "/x/y" gets one before "z.txt".
    file.Append("y").Append("z.txt");
    EXPECT_STREQ(file.GetPath(), "/x/y/z.txt");
    EXPECT_TRUE(file.HasPath());
    CFile fromNull(static_cast<const char*>(nullptr));
    EXPECT_FALSE(fromNull.HasPath());
}

TEST(File, MakeAbsoluteUsesTheWorkingDirectory) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string base = cwd;
    // The path is worked out as text, and its folders need not exist: "." is dropped, ".." removes
    // "b" before it, and the trailing slash goes. An empty path becomes the working directory
    // itself. If that is "/", it must not be put in front, or the result would start with two
    // slashes.
    struct Case {
        const char* in;
        std::string out;
    } cases[] = {
        {"a/./b/../c/", (base == "/" ? "" : base) + "/a/c"},
        {"/x/y/../z/", "/x/z"},
        {"/", "/"},
        {"", base},
    };
    for (const auto& c : cases) {
        CFile file(c.in);
        ASSERT_TRUE(file.MakeAbsolute());
        EXPECT_STREQ(file.GetPath(), c.out.c_str()) << c.in;
    }
}

TEST_F(FileTest, ExistenceTimesRemovalAndTheirTraces) {
    // Set up before the first CFile call, since the traces checked below come from the calls in
    // between.
    pdfa_test::CTraceCapture trace;
    MakeFile("here", "x");
    CFile here(Path("here").c_str());
    EXPECT_TRUE(here.Exists());
    EXPECT_FALSE(here.IsDirectory());
    EXPECT_TRUE(CFile(m_dir.c_str()).IsDirectory());
    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
    // The file's time and the clock are read at different moments, so a few seconds of difference
    // are accepted.
    EXPECT_LE(std::llabs(here.GetModificationTime() - now), 5);

    CFile missing(Path("gone").c_str());
    EXPECT_FALSE(missing.Exists());
    // -1 marks a time that cannot be read. A missing file leaves only a trace here, whereas a
    // failed Remove is also reported to the context.
    EXPECT_EQ(missing.GetModificationTime(), -1);
    EXPECT_TRUE(trace.Has("D", "BSE File", "stat failed with error 2 (No such file or directory)"));

    EXPECT_TRUE(here.Remove());
    EXPECT_FALSE(here.Exists());
    CRecordingContext context;
    CFile gone(Path("gone").c_str(), &context);
    EXPECT_FALSE(gone.Remove());
    ASSERT_EQ(context.m_codes.size(), 1u);
    EXPECT_EQ(context.m_codes[0], static_cast<std::uint32_t>(ENOENT));
    EXPECT_TRUE(trace.HasPrefix("BSE File", "remove failed with error 2"));
}

TEST_F(FileTest, MakeDirectory) {
    // The doubled and the trailing slash must not produce empty folder names; the path ends up as
    // a/b/c.
    CFile deep(Path("a/b//c/").c_str());
    CRecordingContext context;
    CFile flat(Path("x/y").c_str(), &context);
    // Without the recursive flag only the last folder may be made, and "x" does not exist.
    EXPECT_FALSE(flat.MakeDirectory(false)); // the parent is missing
    EXPECT_EQ(context.m_codes.size(), 1u);
    EXPECT_TRUE(deep.MakeDirectory(true));
    EXPECT_TRUE(CFile(Path("a/b/c").c_str()).IsDirectory());
    EXPECT_TRUE(deep.MakeDirectory(true));  // existing: success
    EXPECT_TRUE(CFile(Path("a").c_str()).MakeDirectory(false));
    MakeFile("file", "x");
    // An existing path counts as success only if it is a folder: a plain file fails both as a
    // parent and as the target itself.
    EXPECT_FALSE(CFile(Path("file/sub").c_str()).MakeDirectory(true));
    EXPECT_FALSE(CFile(Path("file").c_str()).MakeDirectory(false));
}

TEST(File, TempDirectoryFromTheEnvironment) {
    // PDFTMPDIR wins over TMP, and "/tmp" is the last resort. An empty variable counts as one that
    // is not set. The folder is not checked for existence: "/p" is returned as it is.
    struct Case {
        const char *pdftmpdir, *tmp, *expected;
    } cases[] = {
        {"/p", "/t", "/p"}, {nullptr, "/t", "/t"}, {"", "/t", "/t"}, {nullptr, nullptr, "/tmp"}, {"", "", "/tmp"},
    };
    for (const auto& c : cases) {
        CEnvGuard a("PDFTMPDIR", c.pdftmpdir);
        CEnvGuard b("TMP", c.tmp);
        CFile file;
        file.SetToTempDirectory();
        EXPECT_STREQ(file.GetPath(), c.expected);
    }
}

TEST(File, HomeDirectoryFromHomeOrThePasswordDatabase) {
    {
        // The block ends this guard before the next one for the same variable begins, so the two
        // do not overlap.
        CEnvGuard home("HOME", "/some/home");
        CFile file;
        EXPECT_TRUE(file.SetToHomeDirectory());
        EXPECT_STREQ(file.GetPath(), "/some/home");
    }
    CEnvGuard home("HOME", nullptr);
    CFile file;
    ASSERT_TRUE(file.SetToHomeDirectory());
    ASSERT_TRUE(file.HasPath());
    // The folder depends on the account that runs the test, so only its being absolute can be
    // checked.
    EXPECT_EQ(file.GetPath()[0], '/');
}

// ---------------------------------------------------------------------------
// CFileFinder

TEST_F(FileTest, FinderFiltersByExtensionAndSkipsDirectories) {
    // Near misses for the filter "ocr": "ocr" has no dot, "d.OCR" differs in case, and "e.ocr.bak"
    // ends in another extension. ".ocr" does match, in line with GetExtension for names that start
    // with a dot.
    for (const char* name : {"a.ocr", "b.ocr", "c.txt", "ocr", "d.OCR", "e.ocr.bak", ".ocr"})
        MakeFile(name, "x");
    ASSERT_EQ(::mkdir(Path("dir.ocr").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(Path("sub").c_str(), 0700), 0);

    // Walks the finder to its end, so each check needs a finder of its own. The set makes the
    // result independent of the order in which the folder lists its entries.
    auto collect = [&](CFileFinder& finder) {
        std::set<std::string> names;
        for (; finder.HasEntry(); finder.Next()) {
            const std::string path = finder.GetFile().GetPath();
            EXPECT_EQ(path.rfind(m_dir + "/", 0), 0u);
            names.insert(finder.GetFile().GetFileName());
        }
        return names;
    };
    CFileFinder ocr(CFile(m_dir.c_str()), true, "ocr");
    EXPECT_EQ(collect(ocr), (std::set<std::string>{"a.ocr", "b.ocr", ".ocr"}));
    // With false as second argument folders pass as well, but the extension still applies:
    // "dir.ocr" is added, "sub" is not.
    CFileFinder ocrDirs(CFile(m_dir.c_str()), false, "ocr");
    EXPECT_EQ(collect(ocrDirs), (std::set<std::string>{"a.ocr", "b.ocr", ".ocr", "dir.ocr"}));
    CFileFinder all(CFile(m_dir.c_str()), false, nullptr);
    // Seven files and two folders; the entries "." and ".." are not reported.
    EXPECT_EQ(collect(all).size(), 9u);
    CFileFinder files(CFile(m_dir.c_str()), true);
    EXPECT_EQ(collect(files).size(), 7u);

    CFileFinder dirs(CFile(m_dir.c_str()));
    int directories = 0;
    for (; dirs.HasEntry(); dirs.Next())
        directories += dirs.IsDirectory() ? 1 : 0;
    EXPECT_EQ(directories, 2);
}

TEST_F(FileTest, FinderOverAPattern) {
    for (const char* name : {"a.ocr", "b.ocr", "c.txt"})
        MakeFile(name, "x");
    std::set<std::string> names;
    // A string is taken as a pattern, while a CFile names a folder to list.
    for (CFileFinder finder(Path("*.ocr").c_str()); finder.HasEntry(); finder.Next())
        names.insert(finder.GetFile().GetFileName());
    EXPECT_EQ(names, (std::set<std::string>{"a.ocr", "b.ocr"}));

    // A path without wildcards is a pattern that matches just itself. Next returns whether another
    // entry follows, so it is false after the only one.
    CFileFinder single(Path("c.txt").c_str());
    ASSERT_TRUE(single.HasEntry());
    EXPECT_STREQ(single.GetFile().GetPath(), Path("c.txt").c_str());
    EXPECT_FALSE(single.Next());
    EXPECT_FALSE(single.HasEntry());

    CFileFinder none(Path("none.txt").c_str());
    EXPECT_FALSE(none.HasEntry());
}

TEST(File, FinderOverAMissingFolderHasNoEntries) {
    CFileFinder finder(CFile("/no/such/folder/anywhere"), false, "ocr");
    EXPECT_FALSE(finder.HasEntry());
    EXPECT_FALSE(finder.Next());
    // An empty CFile does not fall back to the working directory; it lists nothing, just like a
    // missing folder, and Next stays callable there.
    CFileFinder empty(CFile(), false, nullptr);
    EXPECT_FALSE(empty.HasEntry());
}
