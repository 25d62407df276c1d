/*
 * Reports, through BSE_TRACE, conflicts and exceeded bounds met while a code table is filled. The
 * functions change no table; the table and work limits are traced once per decoder, the others at
 * each occurrence.
 */
#include "text/cmapdecoding/cmapdecoder.h"

namespace DOC::CmapDecoderDetail {

namespace {
constexpr const char* kComponent = "CMap Decoder";
}

void TraceConflict() {
    BSE_TRACE("E", kComponent, "Code length conflict in CMap");
}

void TraceTableLimit() {
    BSE_TRACE("E", kComponent, "Code table full (%d tables): further codes are not stored.", 65536);
}

void TraceWorkLimit() {
    BSE_TRACE("E", kComponent, "CMap too large: further ranges are not stored.");
}

void TraceCodeLength(std::size_t n) {
    BSE_TRACE("E", kComponent, "Code of %d bytes is not stored.", static_cast<int>(n));
}

} // namespace DOC::CmapDecoderDetail
