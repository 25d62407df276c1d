// Measuring a benchmark's work: run in a child process (a function of this program, or another
// program), timed by the wall clock, with the child's peak resident size from the kernel.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct SRun {
    int m_nExit = -1; // the child's exit code; -1 when it could not run or did not exit
    double m_dSeconds = 0;
    double m_dCpuSeconds = 0; // user and system time of the child
    long m_nPeakKiB = 0;
    std::string m_output; // standard output, when captured
};

namespace detail {
inline void Finish(pid_t pid, std::chrono::steady_clock::time_point start, SRun& r) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return;
    r.m_dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.m_dCpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.m_nPeakKiB = usage.ru_maxrss;
    r.m_nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace detail

// Runs the work in a child process; its exit code is the work's result.
inline SRun InChild(const std::function<int()>& work) {
    SRun r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0)
        _exit(work());
    detail::Finish(pid, start, r);
    return r;
}

// Runs the program with the arguments (found on PATH); errors go to /dev/null, and so does the
// standard output unless it is captured.
inline SRun RunProgram(const std::vector<std::string>& arguments, bool bCaptureOutput = false) {
    SRun r;
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (bCaptureOutput && pipe(fds) != 0)
        return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (bCaptureOutput) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (bCaptureOutput)
        close(fds[1]);
    if (rc != 0) {
        if (bCaptureOutput)
            close(fds[0]);
        return r;
    }
    if (bCaptureOutput) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            r.m_output.append(buffer, static_cast<std::size_t>(n));
        close(fds[0]);
    }
    detail::Finish(pid, start, r);
    return r;
}

// Seconds since the time point.
inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The peak resident size of this process so far.
inline long PeakRSSKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The size of the file in bytes, -1 when it cannot be read.
inline long long FileSize(const std::string& path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? static_cast<long long>(s.st_size) : -1;
}

} // namespace bench
