// Downloading a large file from a local "python3 -m http.server" through OpenInputStream,
// against "curl -o" fetching the same URL: seconds and peak RSS of each, and the ratios.
// The body of a large download goes to a temporary file, so our peak memory should stay flat
// whatever the file size; run it with two sizes to see that.
//
//   bench_download [MEGABYTES]   (default 200) makes a file of that size in a temporary
//                                folder, serves it on 127.0.0.1 (port chosen by the system),
//                                fetches it three times each way and prints the best run;
//                                the fetched bytes are checked against the file
//
// Our side runs in a child process ("bench_download --fetch URL") so that its peak RSS is
// its own; temporary files go to PDFTMPDIR (else TMP, else /tmp).
// bench-libs: net
#include "startup/startup.h"
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/errorcontext.h"
#include "base/object.h"
#include "net/http.h"
#include "bench_process.h"


namespace {


// FNV-1a over the bytes.
struct SDigest {
    std::uint64_t m_uHash = 1469598103934665603ull;
    std::uint64_t m_uLength = 0;
    void Add(const unsigned char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            m_uHash = (m_uHash ^ data[i]) * 1099511628211ull;
        m_uLength += n;
    }
    std::string Text() const {
        return std::to_string(m_uLength) + " " + std::to_string(m_uHash);
    }
};

SDigest DigestFile(const std::string& path) {
    SDigest d;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return d;
    std::vector<unsigned char> buffer(1 << 20);
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
        d.Add(buffer.data(), n);
    std::fclose(f);
    return d;
}

class CQuietContext : public BSE::CBasicErrorContext {
public:
    void OnReportError(BSE::IError* error) override {
        std::fprintf(stderr, "error 0x%08X\n", error->GetCode());
        BSE::DeleteError(error);
        m_bFailed = true;
    }
    bool m_bFailed = false;
};

// The child: fetches the URL and prints the length and digest of what it read.
int Fetch(const char* url) {
    CQuietContext context;
    const auto start = std::chrono::steady_clock::now();
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> stream(BSE::OpenInputStream(url, &context));
    if (!stream || !stream->IsValid())
        return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SDigest d;
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        const std::size_t n = stream->Read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        d.Add(buffer.data(), n);
    }
    // The digest, then the seconds OpenInputStream took (the download into the body store).
    std::printf("%s\n%.3f\n", d.Text().c_str(), seconds);
    return 0;
}

// python3 -m http.server over the folder; its pid and port.
pid_t StartServer(const std::string& folder, int& port) {
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::vector<std::string> arguments{python, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                       "--directory", folder};
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    FILE* out = fdopen(fds[0], "r");
    char line[512];
    port = 0;
    while (std::fgets(line, sizeof line, out) != nullptr) {
        const char* p = std::strstr(line, "port ");
        if (p != nullptr) {
            port = std::atoi(p + 5);
            break;
        }
    }
    std::fclose(out);
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    PDF::InstallServices();
    if (argc == 3 && std::strcmp(argv[1], "--fetch") == 0)
        return Fetch(argv[2]);
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
    if (megabytes <= 0) {
        std::fprintf(stderr, "usage: bench_download [MEGABYTES]\n");
        return 2;
    }
    if (access("/usr/bin/curl", X_OK) != 0) {
        std::fprintf(stderr, "bench_download: curl not found\n");
        return 2;
    }
    char folderName[] = "/tmp/bench-download-XXXXXX";
    if (mkdtemp(folderName) == nullptr)
        return 2;
    const std::string folder = folderName;
    const std::string file = folder + "/big.pdf";
    {
        FILE* f = std::fopen(file.c_str(), "wb");
        std::vector<unsigned char> block(1 << 20);
        std::uint32_t x = 1;
        for (long i = 0; i < megabytes && f != nullptr; ++i) {
            for (auto& b : block) {
                x = x * 1664525u + 1013904223u;
                b = static_cast<unsigned char>(x >> 24);
            }
            std::fwrite(block.data(), 1, block.size(), f);
        }
        if (f != nullptr)
            std::fclose(f);
    }
    const std::string expected = DigestFile(file).Text();
    int port = 0;
    const pid_t server = StartServer(folder, port);
    int result = 0;
    if (server <= 0 || port == 0) {
        std::fprintf(stderr, "bench_download: the server did not start\n");
        result = 2;
    } else {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.pdf";
        std::error_code ec;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        const std::string copy = folder + "/curl.out";
        bench::SRun ours, theirs;
        bool ok = true;
        for (int run = 0; run < 3; ++run) {
            const bench::SRun a = bench::RunProgram({self, "--fetch", url}, true);
            ok = ok && a.m_nExit == 0 && a.m_output.rfind(expected + "\n", 0) == 0;
            if (run == 0 || a.m_dSeconds < ours.m_dSeconds)
                ours = a;
            const bench::SRun b = bench::RunProgram({"/usr/bin/curl", "-s", "-o", copy, url});
            ok = ok && b.m_nExit == 0 && DigestFile(copy).Text() == expected;
            if (run == 0 || b.m_dSeconds < theirs.m_dSeconds)
                theirs = b;
            std::filesystem::remove(copy, ec);
        }
        std::printf("file: %ld MiB from %s\n", megabytes, url.c_str());
        const std::size_t eol = ours.m_output.find('\n');
        const double download = eol != std::string::npos ? std::atof(ours.m_output.c_str() + eol + 1) : 0.0;
        std::printf("OpenInputStream: %.3f s (%.3f s of it the download, the rest reading the body back), "
                    "peak RSS %ld KiB\n",
                    ours.m_dSeconds, download, ours.m_nPeakKiB);
        std::printf("curl -o:         %.3f s, peak RSS %ld KiB\n", theirs.m_dSeconds, theirs.m_nPeakKiB);
        std::printf("ratio (ours/curl): time %.2f (download only %.2f), memory %.2f\n",
                    theirs.m_dSeconds > 0 ? ours.m_dSeconds / theirs.m_dSeconds : 0.0,
                    theirs.m_dSeconds > 0 ? download / theirs.m_dSeconds : 0.0,
                    theirs.m_nPeakKiB > 0 ? static_cast<double>(ours.m_nPeakKiB) / theirs.m_nPeakKiB : 0.0);
        std::printf("bytes checked: %s\n", ok ? "identical" : "MISMATCH OR FAILURE");
        result = ok ? 0 : 1;
        kill(server, SIGTERM);
        int status = 0;
        waitpid(server, &status, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return result;
}
