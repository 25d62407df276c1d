// sigtool commands: each command file defines one static SigToolCommand object, which adds
// itself to the table that main dispatches on (see tools/common/commandtable.h).
#pragma once

#include <vector>

#include "../common/commandtable.h"

namespace sigtool {

using SigToolCommand = tooltable::CRegisteredCommand;

// The inputs of a command: the file's bytes, or with --pem the bytes of each PEM block.
// False (with a message on stderr) when the file cannot be read or holds no PEM block.
bool ReadInputs(const char* path, bool pem, std::vector<std::vector<unsigned char>>& inputs);

} // namespace sigtool
