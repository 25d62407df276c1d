/*
 * Compiles the included list of case pairs into a constant table and hands out its address and
 * length.
 */
#include "base/text.h"

namespace BSE {

namespace {
const SCasePair kLowerCaseTable[] = {
#include "base/casetable.inc"
};
} // namespace

const SCasePair* GetLowerCaseTable(std::size_t& count) {
    count = sizeof(kLowerCaseTable) / sizeof(kLowerCaseTable[0]);
    return kLowerCaseTable;
}

} // namespace BSE
