// Commands of the image test tool. Each command lives in a file of its own and registers
// itself with a static imgtool::ImgToolCommand object (see tools/common/commandtable.h).
#pragma once

#include "../common/commandtable.h"

namespace imgtool {

using CommandFunction = tooltable::CommandFunction;

using ImgToolCommand = tooltable::CRegisteredCommand;

}  // namespace imgtool
