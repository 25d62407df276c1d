// Article threads in the copy.
#include "converter/converter.h"

namespace PDF {

// Not available yet: threads are not copied.
CObjectPtr CConverter::CopyThread(CObject*) { return CObjectPtr(); }

} // namespace PDF
