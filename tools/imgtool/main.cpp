// imgtool: reads image files through the library's image readers (a test tool, not part of
// the program). Usage: imgtool COMMAND ARGS...
#include "command.h"

#include <cstdio>
#include <cstring>

namespace imgtool {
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

ImgToolCommand::ImgToolCommand(const char* name, const char* usage, CommandFunction run) {
    int* count = nullptr;
    Entry* entries = Commands(&count);
    if (*count < kMaxCommands)
        entries[(*count)++] = Entry{name, usage, run};
}

}  // namespace imgtool

int main(int argc, char** argv) {
    int* count = nullptr;
    imgtool::Entry* entries = imgtool::Commands(&count);
    if (argc >= 2) {
        for (int i = 0; i < *count; ++i)
            if (std::strcmp(argv[1], entries[i].name) == 0)
                return entries[i].run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "usage:\n");
    for (int i = 0; i < *count; ++i)
        std::fprintf(stderr, "  imgtool %s %s\n", entries[i].name, entries[i].usage);
    return 2;
}
