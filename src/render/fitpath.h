// The path stream the painters fit to the pixel grid (REN::CPathStream::FitToPixels).
#pragma once

#include "render/engine/pathstream.h"

namespace PDF {

class CFitPath : public REN::CPathStream {
public:
    CFitPath() = default;
};

} // namespace PDF
