// The output file stream: data goes into a temporary file next to the target and replaces the
// target only on Commit.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "streams/outputfilestream.h"
#include "streams/tempfile.h"
#include "stream_test_util.h"

using BSE::COutputFileStream;
using pdfa_test::CRecordingContext;

namespace {

class OutputFileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/pdfa-output-test-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override {
        const std::string command = "chmod -R u+rwx '" + m_dir + "' 2>/dev/null; rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // The names in a folder.
    static std::set<std::string> Entries(const std::string& folder) {
        std::set<std::string> names;
        DIR* d = ::opendir(folder.c_str());
        if (d == nullptr)
            return names;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        ::closedir(d);
        return names;
    }

    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static void WriteFile(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    static bool Write(BSE::IBasicStream<unsigned char>* p, const std::string& bytes) {
        return p->WriteAll(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }

    std::string m_dir;
};

// Commit puts the new data in place of an old target; before it the target is untouched and
// only the temporary file is new. The stream is a seekable, readable file stream named after
// the target, and its clone reads the temporary file.
TEST_F(OutputFileStreamTest, CommitReplacesTheTarget) {
    const std::string target = Path("out.pdf");
    WriteFile(target, "old contents that are longer than the new ones");
    CRecordingContext errors;
    BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(target.c_str(), &errors);
    ASSERT_TRUE(p->IsValid());
    EXPECT_TRUE(p->IsFile());
    EXPECT_STREQ(p->GetName(), target.c_str());
    EXPECT_STREQ(p->GetTargetPath(), target.c_str());
    const std::string temporary = p->GetTemporaryPath();
    ASSERT_EQ(temporary.substr(0, m_dir.size() + 1), m_dir + "/");
    EXPECT_EQ(Entries(m_dir).size(), 2u);

    // The writer patches a placeholder and reads its own output back.
    ASSERT_TRUE(Write(p, "%PDF-1.7 length=????? end"));
    const std::int64_t end = p->Tell();
    ASSERT_TRUE(p->Seek(16));
    ASSERT_TRUE(Write(p, "00025"));
    ASSERT_TRUE(p->Seek(end));
    ASSERT_TRUE(Write(p, "\n"));
    EXPECT_EQ(p->GetLength(), 26);
    {
        BSE::CObjectPtr<BSE::IStreamBase<unsigned char>> pClone = p->Clone();
        ASSERT_FALSE(pClone.IsNull());
        EXPECT_EQ(pClone->Tell(), 0);
        std::string read;
        unsigned char buffer[7];
        while (std::size_t n = pClone->Read(buffer, sizeof buffer))
            read.append(reinterpret_cast<char*>(buffer), n);
        EXPECT_EQ(read, "%PDF-1.7 length=00025 end\n");
        EXPECT_STREQ(pClone->GetName(), target.c_str());
    }
    ASSERT_TRUE(p->Seek(9));
    unsigned char six[6];
    ASSERT_EQ(p->Read(six, 6), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(six), 6), "length");
    EXPECT_EQ(Contents(target), "old contents that are longer than the new ones");

    EXPECT_TRUE(p->Commit());
    EXPECT_TRUE(p->IsCommitted());
    EXPECT_STREQ(p->GetTemporaryPath(), "");
    EXPECT_EQ(Contents(target), "%PDF-1.7 length=00025 end\n");
    EXPECT_EQ(Entries(m_dir), std::set<std::string>{"out.pdf"});
    // Still usable, and a second Commit only flushes.
    EXPECT_TRUE(p->IsValid());
    EXPECT_TRUE(p->Commit());
    p = nullptr;
    EXPECT_EQ(Contents(target), "%PDF-1.7 length=00025 end\n");
    EXPECT_TRUE(errors.m_codes.empty());
}

// Released without Commit: the old target keeps every byte, a target that did not exist is
// not made, and no temporary file stays behind.
TEST_F(OutputFileStreamTest, AbandonKeepsTheOldTarget) {
    std::string old;
    for (int i = 0; i < 5000; ++i)
        old += static_cast<char>(i * 7);
    const std::string target = Path("keep.pdf");
    WriteFile(target, old);
    {
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(target.c_str());
        ASSERT_TRUE(p->IsValid());
        ASSERT_TRUE(Write(p, "new data that is never committed"));
        EXPECT_EQ(Entries(m_dir).size(), 2u);
    }
    EXPECT_EQ(Contents(target), old);
    EXPECT_EQ(Entries(m_dir), std::set<std::string>{"keep.pdf"});

    {
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(Path("new.pdf").c_str());
        ASSERT_TRUE(Write(p, "abc"));
    }
    EXPECT_EQ(Entries(m_dir), std::set<std::string>{"keep.pdf"});
}

// The new file has the permissions of a newly created file (0666 less the umask).
TEST_F(OutputFileStreamTest, PermissionsFollowTheUmask) {
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        SCOPED_TRACE(mask);
        const mode_t old = ::umask(mask);
        const std::string target = Path("mode.pdf");
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(target.c_str());
        ::umask(old);
        ASSERT_TRUE(Write(p, "x"));
        ASSERT_TRUE(p->Commit());
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
}

// A folder that cannot take the file, or a target that cannot be one, fails at once: the
// stream is invalid, the failure is reported with the target's path, Commit answers false, and
// nothing is made.
TEST_F(OutputFileStreamTest, CreationFailures) {
    WriteFile(Path("plain"), "a file, not a folder");
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0777), 0);
    struct SCase {
        std::string m_target;
        int m_nErrno;
    } cases[] = {
        {Path("missing/out.pdf"), ENOENT},
        {Path("plain/out.pdf"), ENOTDIR},
        {Path("folder"), EISDIR},
        {Path("folder/"), EISDIR},
        {"/sys/pdfa-out.pdf", EACCES}, // a folder nobody may create files in
        {"", ENOENT},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_target);
        CRecordingContext errors;
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(c.m_target.c_str(), &errors);
        EXPECT_FALSE(p->IsValid());
        EXPECT_STREQ(p->GetTemporaryPath(), "");
        ASSERT_EQ(errors.m_codes.size(), 1u);
        EXPECT_EQ(errors.m_codes[0], static_cast<std::uint32_t>(c.m_nErrno));
        EXPECT_EQ(errors.m_files[0], c.m_target);
        EXPECT_EQ(p->Write(reinterpret_cast<const unsigned char*>("x"), 1), 0u);
        EXPECT_FALSE(p->Commit());
        EXPECT_FALSE(p->IsCommitted());
    }
    EXPECT_EQ(Entries(m_dir), (std::set<std::string>{"folder", "plain"}));
    EXPECT_TRUE(Entries(Path("folder")).empty());
}

// A folder without write permission. Root may write anyway, so as root the check runs in a
// child process that has given up root for the "nobody" user.
TEST_F(OutputFileStreamTest, ReadOnlyFolder) {
    const std::string folder = Path("ro");
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    WriteFile(folder + "/out.pdf", "old");
    ASSERT_EQ(::chmod(m_dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // 0 when everything went as it should, else the number of the failed check.
    auto check = [&]() -> int {
        CRecordingContext errors;
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream((folder + "/out.pdf").c_str(), &errors);
        if (p->IsValid())
            return 1;
        if (errors.m_codes != std::vector<std::uint32_t>{EACCES})
            return 2;
        if (p->Commit())
            return 3;
        return 0;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(check(), 0);
    } else {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(10);
            ::_exit(check());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(Contents(folder + "/out.pdf"), "old");
    EXPECT_EQ(Entries(folder), std::set<std::string>{"out.pdf"});
}

// Without flushing, Commit still puts only complete data in place: it replaces the target and
// leaves no temporary file, a second Commit succeeds, and data with a failed write or a vanished
// temporary file does not replace the target.
TEST_F(OutputFileStreamTest, CommitWithoutFlushingKeepsTheSafety) {
    const std::string target = Path("page.ppm");
    WriteFile(target, "old");
    {
        CRecordingContext errors;
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(target.c_str(), &errors);
        p->SetFlushOnCommit(false);
        ASSERT_TRUE(Write(p, "new image"));
        EXPECT_EQ(Contents(target), "old");
        EXPECT_TRUE(p->Commit());
        EXPECT_TRUE(p->Commit());
        EXPECT_EQ(Contents(target), "new image");
        EXPECT_EQ(Entries(m_dir), std::set<std::string>{"page.ppm"});
        EXPECT_TRUE(errors.m_codes.empty());
    }
    for (const bool bVanished : {false, true}) {
        CRecordingContext errors;
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(target.c_str(), &errors);
        p->SetFlushOnCommit(false);
        ASSERT_TRUE(Write(p, "half"));
        if (bVanished)
            ASSERT_EQ(::unlink(p->GetTemporaryPath()), 0);
        else
            p->SetWriteFailed(ENOSPC);
        EXPECT_FALSE(p->Commit());
        EXPECT_FALSE(p->IsCommitted());
        EXPECT_EQ(Contents(target), "new image");
        EXPECT_EQ(Entries(m_dir), std::set<std::string>{"page.ppm"});
    }
}

// A Commit that fails (the rename cannot be done, or a write failed before) reports, removes
// the temporary file, leaves the old target as it was and closes the stream.
TEST_F(OutputFileStreamTest, CommitFailures) {
    const std::string target = Path("out.pdf");
    WriteFile(target, "old");

    // The temporary file vanished before the rename.
    {
        CRecordingContext errors;
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(target.c_str(), &errors);
        ASSERT_TRUE(Write(p, "new"));
        ASSERT_EQ(::unlink(p->GetTemporaryPath()), 0);
        EXPECT_FALSE(p->Commit());
        ASSERT_EQ(errors.m_codes.size(), 1u);
        EXPECT_EQ(errors.m_codes[0], static_cast<std::uint32_t>(ENOENT));
        EXPECT_EQ(errors.m_files[0], target);
        EXPECT_FALSE(p->IsValid());
        EXPECT_FALSE(p->Commit()); // nothing left to commit
    }
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(Entries(m_dir), std::set<std::string>{"out.pdf"});

    // The file system refuses the data (a file size limit): the data is incomplete, so it
    // must not replace the target.
    {
        struct rlimit saved;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
        CRecordingContext errors;
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(target.c_str(), &errors);
        struct rlimit limited = saved;
        limited.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const std::string big(4000, 'x');
        EXPECT_FALSE(Write(p, big));
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        ::signal(SIGXFSZ, oldHandler);
        ASSERT_TRUE(Write(p, "more")); // later writes succeed again, the data has a hole
        EXPECT_FALSE(p->Commit());
        ASSERT_EQ(errors.m_codes.size(), 1u);
        EXPECT_EQ(errors.m_codes[0], static_cast<std::uint32_t>(EFBIG));
    }
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(Entries(m_dir), std::set<std::string>{"out.pdf"});

    // A write by path into the temporary file failed (recorded, not reported again): Commit
    // refuses and keeps the first reason.
    {
        CRecordingContext errors;
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(target.c_str(), &errors);
        ASSERT_TRUE(Write(p, "new"));
        p->SetWriteFailed(ENOSPC);
        p->SetWriteFailed(EIO);
        EXPECT_TRUE(p->HasWriteFailed());
        EXPECT_FALSE(p->Commit());
        EXPECT_EQ(p->GetSystemError(), ENOSPC);
        EXPECT_EQ(errors.m_codes, std::vector<std::uint32_t>{});
    }
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(Entries(m_dir), std::set<std::string>{"out.pdf"});

    // Closed by its user before Commit.
    {
        CRecordingContext errors;
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(target.c_str(), &errors);
        ASSERT_TRUE(Write(p, "new"));
        ASSERT_TRUE(p->Close());
        EXPECT_FALSE(p->Commit());
        EXPECT_EQ(errors.m_codes, std::vector<std::uint32_t>{EBADF});
    }
    EXPECT_EQ(Contents(target), "old");
    EXPECT_EQ(Entries(m_dir), std::set<std::string>{"out.pdf"});
}

// A target that is a device or a named pipe is written into at Commit, never replaced by a
// file; its temporary file lies in the temporary folder and is gone afterwards. A device that
// refuses the data (/dev/full) makes Commit fail with the system's reason.
TEST_F(OutputFileStreamTest, DeviceAndPipeTargetsAreWrittenInto) {
    const std::string temporaries = Path("tmp");
    ASSERT_EQ(::mkdir(temporaries.c_str(), 0700), 0);
    // The temporary folder of the process, given back however the test ends.
    const pdfa_test::CEnvGuard folderGuard("PDFTMPDIR", temporaries.c_str());
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = Path("null-link"); // as /dev/stdout links to the stream
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    struct SCase {
        std::string target;
        mode_t kind;
        int nError; // of Commit, 0 for success
    };
    for (const SCase& c : {SCase{"/dev/null", S_IFCHR, 0}, SCase{"/dev/full", S_IFCHR, ENOSPC},
                           SCase{fifo, S_IFIFO, 0}, SCase{link, S_IFLNK, 0}}) {
        SCOPED_TRACE(c.target);
        struct stat before;
        ASSERT_EQ(::lstat(c.target.c_str(), &before), 0);
        // A reader at the other end of the pipe: what it reads goes to a file.
        const std::string received = Path("received");
        pid_t reader = -1;
        if (c.kind == S_IFIFO) {
            reader = ::fork();
            ASSERT_GE(reader, 0);
            if (reader == 0) {
                const int in = ::open(c.target.c_str(), O_RDONLY);
                const int out = ::open(received.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                char buffer[4096];
                ssize_t n;
                while (in >= 0 && out >= 0 && (n = ::read(in, buffer, sizeof buffer)) > 0)
                    if (::write(out, buffer, static_cast<size_t>(n)) != n)
                        ::_exit(1);
                ::_exit(in >= 0 && out >= 0 ? 0 : 1);
            }
        }
        const std::string data(200000, 'd'); // more than one block of the copy
        {
            CRecordingContext errors;
            BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(c.target.c_str(), &errors);
            ASSERT_TRUE(p->IsValid());
            EXPECT_EQ(std::string(p->GetTemporaryPath()).rfind(temporaries + "/", 0), 0u) << p->GetTemporaryPath();
            ASSERT_TRUE(Write(p, data));
            EXPECT_EQ(p->Commit(), c.nError == 0);
            EXPECT_EQ(p->GetSystemError(), c.nError);
            EXPECT_EQ(errors.m_codes, c.nError == 0 ? std::vector<std::uint32_t>{}
                                                    : std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.nError)});
        }
        struct stat after;
        ASSERT_EQ(::lstat(c.target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, c.kind);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(Entries(temporaries), std::set<std::string>{});
        if (reader > 0) {
            if ((after.st_mode & S_IFMT) != S_IFIFO)
                ::kill(reader, SIGKILL); // the pipe is gone: nobody will write to the reader
            int status = 0;
            ASSERT_EQ(::waitpid(reader, &status, 0), reader);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(Contents(received), data);
        }
    }
    // A block device is neither written nor replaced (made only where the test may make one:
    // a device number that no disk has).
    const std::string disk = Path("disk");
    if (::mknod(disk.c_str(), S_IFBLK | 0600, makedev(0, 0)) == 0) {
        CRecordingContext errors;
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(disk.c_str(), &errors);
        EXPECT_FALSE(p->IsValid());
        EXPECT_EQ(errors.m_codes, std::vector<std::uint32_t>{EPERM});
        struct stat after;
        ASSERT_EQ(::lstat(disk.c_str(), &after), 0);
        EXPECT_TRUE(S_ISBLK(after.st_mode));
        EXPECT_EQ(Entries(temporaries), std::set<std::string>{});
    }
}

// Long paths: a target name of the longest length a folder allows, deep in a path far longer
// than any fixed buffer of old, and a target in the current folder (no slash).
TEST_F(OutputFileStreamTest, LongAndRelativePaths) {
    std::string folder = m_dir;
    for (int i = 0; i < 12; ++i) {
        folder += "/" + std::string(200, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0) << folder.size();
    }
    const std::string name(255, 'n');
    const std::string target = folder + "/" + name;
    ASSERT_GT(target.size(), 2500u);
    {
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(target.c_str());
        ASSERT_TRUE(p->IsValid());
        ASSERT_TRUE(Write(p, "deep"));
        EXPECT_TRUE(p->Commit());
    }
    EXPECT_EQ(Contents(target), "deep");
    EXPECT_EQ(Entries(folder), std::set<std::string>{name});

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(m_dir.c_str()), 0);
    {
        BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream("here.pdf");
        ASSERT_TRUE(p->IsValid());
        EXPECT_EQ(std::string(p->GetTemporaryPath()).find('/'), std::string::npos);
        ASSERT_TRUE(Write(p, "here"));
        EXPECT_TRUE(p->Commit());
    }
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(Contents(Path("here.pdf")), "here");
}

// The temporary files of ended processes go; those of running processes, locked ones, other
// names and folders stay. The temporary file's name carries the process id.
TEST_F(OutputFileStreamTest, RemoveStaleTemporaries) {
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string deadName = ".pdfa-" + std::to_string(dead) + "-";
    const std::string liveName = ".pdfa-" + std::to_string(::getppid()) + "-abcdef";
    WriteFile(Path(deadName + "abcdef"), "left by a killed run");
    WriteFile(Path(deadName + "ghijkl"), ""); // an empty one too
    WriteFile(Path(liveName), "a running process's");
    WriteFile(Path(deadName + "locked"), "locked by a run elsewhere");
    WriteFile(Path(deadName + "toolong"), "not a temporary name");
    WriteFile(Path(".pdfa-XYZ123"), "no process id");
    WriteFile(Path("out.pdf"), "old");
    ASSERT_EQ(::mkdir(Path(deadName + "folder").c_str(), 0777), 0);
    const int locked = ::open(Path(deadName + "locked").c_str(), O_RDONLY);
    ASSERT_GE(locked, 0);
    // An flock of another open file description, as another run's would be.
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(Path(deadName + "locked").c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        ::pause();
        ::_exit(0);
    }
    for (int i = 0; i < 500 && ::flock(locked, LOCK_EX | LOCK_NB) == 0; ++i) {
        ::flock(locked, LOCK_UN);
        ::usleep(2000);
    }
    ::close(locked);

    EXPECT_EQ(COutputFileStream::RemoveStaleTemporaries(Path("out.pdf").c_str()), 2);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(Entries(m_dir), (std::set<std::string>{liveName, deadName + "locked", deadName + "toolong",
                                                      deadName + "folder", ".pdfa-XYZ123", "out.pdf"}));
    // A stream's own temporary file is named after this process and stays while it lives.
    BSE::CObjectPtr<COutputFileStream> p = new COutputFileStream(Path("out.pdf").c_str());
    const std::string temporary = p->GetTemporaryPath();
    EXPECT_EQ(temporary.rfind(Path(".pdfa-" + std::to_string(::getpid()) + "-"), 0), 0u) << temporary;
    EXPECT_EQ(COutputFileStream::RemoveStaleTemporaries(Path("out.pdf").c_str()), 1); // the unlocked one now
    EXPECT_EQ(Entries(m_dir).count(temporary.substr(m_dir.size() + 1)), 1u);
}

// What a signal handler removes: the temporary files of the streams that are neither committed
// nor released, also of streams over those (a rewrite of a temporary file); never a target.
TEST_F(OutputFileStreamTest, RemoveOpenTemporaryFiles) {
    WriteFile(Path("kept.pdf"), "old");
    BSE::CObjectPtr<COutputFileStream> pCommitted = new COutputFileStream(Path("kept.pdf").c_str());
    ASSERT_TRUE(Write(pCommitted, "new"));
    ASSERT_TRUE(pCommitted->Commit());
    BSE::CObjectPtr<COutputFileStream> pOpen = new COutputFileStream(Path("out.pdf").c_str());
    BSE::CObjectPtr<COutputFileStream> pRewrite = new COutputFileStream(pOpen->GetTemporaryPath());
    ASSERT_TRUE(Write(pOpen, "data") && Write(pRewrite, "rewrite"));
    {
        BSE::CObjectPtr<COutputFileStream> pReleased = new COutputFileStream(Path("gone.pdf").c_str());
    }
    EXPECT_EQ(Entries(m_dir).size(), 3u);
    BSE::RemoveOpenTemporaryFiles();
    EXPECT_EQ(Entries(m_dir), std::set<std::string>{"kept.pdf"});
    EXPECT_EQ(Contents(Path("kept.pdf")), "new");
    // More streams than are kept track of (64, two of them still held above): the first ones
    // are removed, none fails.
    std::vector<BSE::CObjectPtr<COutputFileStream>> many;
    for (int i = 0; i < 80; ++i)
        many.push_back(new COutputFileStream(Path("m" + std::to_string(i) + ".pdf").c_str()));
    EXPECT_EQ(Entries(m_dir).size(), 81u);
    BSE::RemoveOpenTemporaryFiles();
    EXPECT_EQ(Entries(m_dir).size(), 81u - 62u);
    for (const auto& p : many)
        EXPECT_TRUE(p->IsValid());
}

} // namespace
