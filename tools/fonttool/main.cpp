// fonttool: reads, checks, repairs and writes font programs (a test tool, not part of the
// program). Usage: fonttool COMMAND ARGS...; every command prints its traces on stderr.
#include "command.h"

#include <cstdio>
#include <cstring>

namespace fonttool {
namespace {

struct Entry {
    const char* name;
    const char* usage;
    CommandFunction run;
};

constexpr int kMaxCommands = 64;

Entry* Commands(int** count) {
    static Entry entries[kMaxCommands];
    static int n = 0;
    *count = &n;
    return entries;
}

}  // namespace

FontToolCommand::FontToolCommand(const char* name, const char* usage, CommandFunction run) {
    int* count = nullptr;
    Entry* entries = Commands(&count);
    if (*count < kMaxCommands)
        entries[(*count)++] = Entry{name, usage, run};
}

}  // namespace fonttool

int main(int argc, char** argv) {
    int* count = nullptr;
    fonttool::Entry* entries = fonttool::Commands(&count);
    if (argc >= 2) {
        for (int i = 0; i < *count; ++i)
            if (std::strcmp(argv[1], entries[i].name) == 0)
                return entries[i].run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "usage:\n");
    for (int i = 0; i < *count; ++i)
        std::fprintf(stderr, "  fonttool %s %s\n", entries[i].name, entries[i].usage);
    return 2;
}
