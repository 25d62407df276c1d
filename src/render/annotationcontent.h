// The content of a form-field appearance rewritten so that its first painted path is filled
// with a highlight colour (or a highlight rectangle over the box appended when it paints no
// path). The content is tokenised again and written token by token.
#pragma once

#include <string>

#include "base/geometry.h"
#include "pdf/objects/object.h"

namespace PDF {

// The rewritten content of the stream (read from its current position to its end).
std::string HighlightAppearanceContent(IByteStream* pContent, const double rgb[3], const BSE::CRect& bbox);
// The same over content bytes.
std::string HighlightAppearanceBytes(const std::string& content, const double rgb[3], const BSE::CRect& bbox);

} // namespace PDF
