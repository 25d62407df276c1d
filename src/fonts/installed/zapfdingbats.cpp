// The built-in ZapfDingbats font (made by gen_zapfdingbats.py).
#include "fonts/installed/fontcollection.h"

namespace PDF {

namespace {
const unsigned char kZapfDingbats[] = {
#include "fonts/installed/zapfdingbats.inc"
};
} // namespace

const unsigned char* CInstalledFontCollection::GetBuiltInFontData(std::size_t& nSize) {
    nSize = sizeof kZapfDingbats;
    return kZapfDingbats;
}

} // namespace PDF
