// pdfa_spawn LIMIT PROGRAM ARGS...: runs PROGRAM for the tests' process runner and writes its
// resource use to descriptor 3 ("maxrss-KiB user-us system-us").
//
// The test programs start this small program with posix_spawn, which neither copies them (a fork
// of a test process copies its page tables: tens of milliseconds for a sanitizer build's hundreds
// of megabytes) nor lends the child their peak memory; this program forks while it is small, so
// the peak it reports is the program's own. LIMIT is the address space the program may map in
// bytes (0: no limit). The program dies with this one (a time-out kills this program), and this
// program ends as the program did: with its exit status or by its signal.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3)
        return 127;
    const unsigned long long nAddressSpace = std::strtoull(argv[1], nullptr, 10);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        close(3);
        if (nAddressSpace != 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(nAddressSpace);
            setrlimit(RLIMIT_AS, &limit);
        }
        execv(argv[2], argv + 2);
        _exit(127);
    }
    if (pid < 0)
        return 127;
    int status = 0;
    struct rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    char text[96];
    const int n = std::snprintf(text, sizeof text, "%ld %lld %lld\n", usage.ru_maxrss,
                                static_cast<long long>(usage.ru_utime.tv_sec) * 1000000 + usage.ru_utime.tv_usec,
                                static_cast<long long>(usage.ru_stime.tv_sec) * 1000000 + usage.ru_stime.tv_usec);
    if (n > 0 && write(3, text, static_cast<size_t>(n)) < 0) {
        // The runner reads no usage then; the status still tells how the program ended.
    }
    if (WIFSIGNALED(status)) {
        // Ends by the same signal, without a core file of this program.
        struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
