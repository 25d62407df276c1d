// Commands of the font test tool. Each command lives in a file of its own and registers
// itself with a static FontToolCommand object, so adding one touches no other file.
#pragma once

namespace fonttool {

// Runs one command: argc/argv start after the command name. Answers the exit code.
using CommandFunction = int (*)(int argc, char** argv);

struct FontToolCommand {
    FontToolCommand(const char* name, const char* usage, CommandFunction run);
};

}  // namespace fonttool
