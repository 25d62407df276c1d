// Commands of the font test tool. Each command lives in a file of its own and registers
// itself with a static fonttool::FontToolCommand object (see tools/common/commandtable.h).
#pragma once

#include "../common/commandtable.h"

namespace fonttool {

using CommandFunction = tooltable::CommandFunction;

using FontToolCommand = tooltable::CRegisteredCommand;

}  // namespace fonttool
