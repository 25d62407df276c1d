// The command table of the test tools: each command lives in a file of its own and registers
// itself from a static object, so adding one touches no other file; main dispatches on it.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

namespace tooltable {

// Runs one command: argc/argv start after the command name. Answers the exit code.
using CommandFunction = int (*)(int argc, char** argv);

struct SCommand {
    const char* name;
    const char* usage;
    CommandFunction run;
};

// Built on first use, so registrations from other files' static objects find it.
inline std::vector<SCommand>& Commands() {
    static std::vector<SCommand> commands;
    return commands;
}

inline void Register(const char* name, const char* usage, CommandFunction run) {
    Commands().push_back(SCommand{name, usage, run});
}

// A command file defines one static object of this type, which adds the command to the table.
struct CRegisteredCommand {
    CRegisteredCommand(const char* name, const char* usage, CommandFunction run) { Register(name, usage, run); }
};

// Runs the command argv[1] names; without one, prints the usage of every command (exit 2).
inline int Dispatch(const char* szTool, int argc, char** argv) {
    if (argc >= 2) {
        for (const SCommand& c : Commands())
            if (std::strcmp(argv[1], c.name) == 0)
                return c.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "usage:\n");
    for (const SCommand& c : Commands())
        std::fprintf(stderr, "  %s %s %s\n", szTool, c.name, c.usage);
    return 2;
}

}  // namespace tooltable
