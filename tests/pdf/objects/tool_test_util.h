// Running external tools from tests (qpdf, poppler, our own tools), and a small reader of the JSON
// that qpdf writes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace tooltest {

#if defined(__SANITIZE_ADDRESS__)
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

// Every file in the slowest corpus comparisons (configured with -DPDFA_FULL_CORPUS=ON), else a
// fixed subset of them.
#if defined(PDFA_FULL_CORPUS)
constexpr bool kFullCorpus = true;
#else
constexpr bool kFullCorpus = false;
#endif

// The stride of a slow corpus comparison with other programs: every file with PDFA_FULL_CORPUS,
// else every nNormal-th file of the list, and every nSanitized-th under the sanitizers (a fixed
// subset either way).
constexpr size_t CorpusStride(size_t nNormal, size_t nSanitized) {
    return kFullCorpus ? 1 : kSanitized ? nSanitized : nNormal;
}

// The program of that name in the folder of the running test program (the build's bin folder).
inline std::string ToolPath(const char* szName) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / szName).string();
}

struct SRun {
    int m_nExit = -1; // -1: no exit status (the command could not be run or was killed)
    std::string m_out;
};

// Runs a shell command and collects its standard output; standard error goes where the
// command sends it (append "2>&1" to collect it too, "2>/dev/null" to drop it).
inline SRun Shell(const std::string& command) {
    SRun r;
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return r;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        r.m_out.append(buffer, n);
    const int status = pclose(p);
    if (WIFEXITED(status))
        r.m_nExit = WEXITSTATUS(status);
    return r;
}

// A program run without the shell, with its standard output and standard error kept apart.
struct SProcess {
    int m_nExit = -1;         // -1: no exit status (not started, killed by a signal or by the time limit)
    int m_nSignal = 0;        // the signal that ended it
    bool m_bTimedOut = false; // killed when its time was up
    long m_nPeakKiB = 0;      // its peak resident memory; Linux counts in what this process had
                              // resident when it forked, so it is an upper bound
    double m_seconds = 0;
    double m_cpuSeconds = 0; // its user and system time: unlike m_seconds, not stretched by a loaded machine
    std::string m_out;
    std::string m_err;
};

struct SProcessLimits {
    int m_nSeconds = 60;            // then it is killed
    uint64_t m_nAddressSpace = 0;   // bytes of address space it may map; 0: unlimited
    std::vector<std::string> m_env; // "NAME=VALUE" set for it (replacing the inherited value)
    size_t m_nMaxOutput = 64 << 20; // bytes kept of each output; the rest is read and dropped
};

// Runs the program argv[0] (a path) with the arguments. Safe to call from several threads: the
// pipes are closed on exec, so no other child holds them open. The program is started through
// pdfa_spawn (tests/common/spawn.cpp) beside the test program when it is there: posix_spawn
// copies nothing of this process, and the peak memory is the program's own. Without it the
// program is forked from here (slower for a large test process; the peak then includes what this
// process had resident, an upper bound).
inline SProcess RunProcess(const std::vector<std::string>& argv, const SProcessLimits& limits = {}) {
    SProcess r;
    if (argv.empty())
        return r;
    static const std::string spawner = [] {
        const std::string path = ToolPath("pdfa_spawn");
        return access(path.c_str(), X_OK) == 0 ? path : std::string();
    }();
    // Everything the child needs is prepared before it starts: after a fork, only exec-safe calls.
    const std::string limitText = std::to_string(limits.m_nAddressSpace);
    std::vector<char*> args;
    if (!spawner.empty()) {
        args.push_back(const_cast<char*>(spawner.c_str()));
        args.push_back(const_cast<char*>(limitText.c_str()));
    }
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        const char* pEqual = std::strchr(*e, '=');
        const size_t nName = pEqual != nullptr ? static_cast<size_t>(pEqual - *e) + 1 : std::strlen(*e);
        const bool bReplaced = std::any_of(limits.m_env.begin(), limits.m_env.end(), [&](const std::string& v) {
            return v.compare(0, nName, *e, nName) == 0;
        });
        if (!bReplaced)
            envText.emplace_back(*e);
    }
    envText.insert(envText.end(), limits.m_env.begin(), limits.m_env.end());
    std::vector<char*> env;
    for (const std::string& e : envText)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    int outPipe[2], errPipe[2], usagePipe[2] = {-1, -1};
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return r;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return r;
    }
    if (!spawner.empty() && pipe2(usagePipe, O_CLOEXEC) != 0) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            close(fd);
        return r;
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (!spawner.empty()) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        posix_spawn_file_actions_adddup2(&actions, usagePipe[1], 3);
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(usagePipe[1]);
    } else {
        pid = fork();
        if (pid == 0) {
            const int nullFd = open("/dev/null", O_RDONLY);
            if (nullFd >= 0)
                dup2(nullFd, 0);
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
            if (limits.m_nAddressSpace != 0) {
                struct rlimit limit;
                limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(limits.m_nAddressSpace);
                setrlimit(RLIMIT_AS, &limit);
            }
            execve(args[0], args.data(), env.data());
            _exit(127);
        }
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        if (usagePipe[0] >= 0)
            close(usagePipe[0]);
        return r;
    }
    const auto deadline = start + std::chrono::seconds(limits.m_nSeconds);
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* outputs[2] = {&r.m_out, &r.m_err};
    int nOpen = 2;
    while (nOpen > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            r.m_bTimedOut = true;
            break;
        }
        const int nReady = poll(fds, 2, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        if (nReady < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2 && nReady > 0; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                const size_t nKeep = std::min(static_cast<size_t>(n), limits.m_nMaxOutput - std::min(limits.m_nMaxOutput, outputs[i]->size()));
                outputs[i]->append(buffer, nKeep);
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --nOpen;
            }
        }
    }
    for (struct pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.m_nPeakKiB = usage.ru_maxrss;
    r.m_cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (usagePipe[0] >= 0) {
        // The program's own use, as pdfa_spawn measured it (nothing when it was killed).
        char text[128] = {};
        size_t nText = 0;
        for (ssize_t n; nText + 1 < sizeof text && (n = read(usagePipe[0], text + nText, sizeof text - 1 - nText)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            nText += static_cast<size_t>(n);
        }
        close(usagePipe[0]);
        long nPeak = 0;
        long long nUser = 0, nSystem = 0;
        if (std::sscanf(text, "%ld %lld %lld", &nPeak, &nUser, &nSystem) == 3) {
            r.m_nPeakKiB = nPeak;
            r.m_cpuSeconds = double(nUser + nSystem) / 1e6;
        }
    }
    if (WIFEXITED(status) && !r.m_bTimedOut)
        r.m_nExit = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.m_nSignal = WTERMSIG(status);
    return r;
}

// The path in single quotes for the shell.
inline std::string Quoted(const std::string& path) {
    std::string s = "'";
    for (char c : path)
        s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

// Runs the work for every index on all hardware threads.
template <class F> void ForEachParallel(size_t nCount, F&& work) {
    std::atomic<size_t> next{0};
    const unsigned nThreads = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < nThreads; ++t)
        threads.emplace_back([&]() {
            for (size_t i = next++; i < nCount; i = next++)
                work(i);
        });
    for (std::thread& t : threads)
        t.join();
}

// A JSON value kept as a tree.
struct SJson {
    enum EType { eNull, eBool, eNumber, eString, eArray, eObject } m_type = eNull;
    std::string m_text; // strings as UTF-8, numbers and literals as written
    std::vector<SJson> m_elements;
    std::vector<std::pair<std::string, SJson>> m_members;
    // Out of the class: the members' pairs need the whole type.
    SJson();
    SJson(const SJson&);
    SJson(SJson&&) noexcept;
    SJson& operator=(const SJson&);
    SJson& operator=(SJson&&) noexcept;
    ~SJson();
    const SJson* Find(const char* szKey) const;
};
inline SJson::SJson() = default;
inline SJson::SJson(const SJson&) = default;
inline SJson::SJson(SJson&&) noexcept = default;
inline SJson& SJson::operator=(const SJson&) = default;
inline SJson& SJson::operator=(SJson&&) noexcept = default;
inline SJson::~SJson() = default;
inline const SJson* SJson::Find(const char* szKey) const {
    for (const auto& m : m_members)
        if (m.first == szKey)
            return &m.second;
    return nullptr;
}

class CJsonReader {
public:
    explicit CJsonReader(const std::string& text) : m_text(text) {}
    bool Read(SJson& value, int nDepth = 0) {
        Skip();
        if (m_pos >= m_text.size() || nDepth > 200)
            return false;
        const char c = m_text[m_pos];
        if (c == '{') {
            value.m_type = SJson::eObject;
            ++m_pos;
            Skip();
            if (Peek() == '}')
                return ++m_pos, true;
            for (;;) {
                std::string key;
                Skip();
                if (!String(key))
                    return false;
                Skip();
                if (Peek() != ':')
                    return false;
                ++m_pos;
                value.m_members.emplace_back(std::move(key), SJson());
                if (!Read(value.m_members.back().second, nDepth + 1))
                    return false;
                Skip();
                if (Peek() == ',') {
                    ++m_pos;
                    continue;
                }
                return Peek() == '}' ? (++m_pos, true) : false;
            }
        }
        if (c == '[') {
            value.m_type = SJson::eArray;
            ++m_pos;
            Skip();
            if (Peek() == ']')
                return ++m_pos, true;
            for (;;) {
                value.m_elements.emplace_back();
                if (!Read(value.m_elements.back(), nDepth + 1))
                    return false;
                Skip();
                if (Peek() == ',') {
                    ++m_pos;
                    continue;
                }
                return Peek() == ']' ? (++m_pos, true) : false;
            }
        }
        if (c == '"') {
            value.m_type = SJson::eString;
            return String(value.m_text);
        }
        value.m_type = c == 't' || c == 'f' ? SJson::eBool : c == 'n' ? SJson::eNull : SJson::eNumber;
        while (m_pos < m_text.size() && std::strchr(",]} \t\r\n", m_text[m_pos]) == nullptr)
            value.m_text += m_text[m_pos++];
        return true;
    }

private:
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : 0; }
    void Skip() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    unsigned Hex4() {
        if (m_pos + 4 > m_text.size())
            return 0xFFFD;
        const unsigned v = static_cast<unsigned>(std::strtoul(m_text.substr(m_pos, 4).c_str(), nullptr, 16));
        m_pos += 4;
        return v;
    }
    static void PutUtf8(std::string& out, unsigned c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    bool String(std::string& out) {
        if (Peek() != '"')
            return false;
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            char c = m_text[m_pos];
            if (c == '"')
                return ++m_pos, true;
            if (c == '\\' && m_pos + 1 < m_text.size()) {
                c = m_text[++m_pos];
                if (c == 'u') {
                    ++m_pos;
                    unsigned u = Hex4();
                    if (u >= 0xD800 && u < 0xDC00 && m_text.compare(m_pos, 2, "\\u") == 0) {
                        m_pos += 2;
                        const unsigned low = Hex4();
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    }
                    PutUtf8(out, u);
                    --m_pos;
                    continue;
                }
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'b' ? '\b' : c == 'f' ? '\f' : c;
            }
            out += c;
        }
        return false;
    }
    const std::string& m_text;
    size_t m_pos = 0;
};

inline std::string FromBase64(const std::string& text) {
    std::string out;
    uint32_t nBits = 0;
    int nCount = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        nBits = nBits << 6 | static_cast<uint32_t>(v);
        if ((nCount += 6) >= 8) {
            nCount -= 8;
            out += static_cast<char>((nBits >> nCount) & 0xFF);
        }
    }
    return out;
}

} // namespace tooltest
