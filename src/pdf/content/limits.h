// Named bounds of the content parser on hostile content.
#pragma once

namespace PDF {

// Graphics states stored by "q"; saves beyond this depth are counted, not stored, so that
// every "Q" still pairs with its "q" (reported once per parse with 0x80410511).
constexpr int kMaxGraphicsStateDepth = 1024;
// Form XObjects entered one inside the other; deeper forms are skipped (0x8041051B).
constexpr int kMaxFormDepth = 32;
// Operators that the forms drawn from one content stream may run together (a form drawn many
// times, or forms that draw each other many times, multiply the work); past it the form being
// read stops and no further form is entered (reported once with 0x8041051C).
constexpr long long kMaxFormOperators = 1LL << 24;
// What entering one form costs of that budget (making its parser and context weighs about as
// much as reading this many operators).
constexpr long long kFormEntryCost = 512;
// Bytes of one content stream that are read: past them the parse stops (a Flate bomb of
// operators would take minutes), reported once with the code a decoder gives when a limit stops
// it (BSE::kLimitExceededCode), as when the decoder itself stops at its limit.
constexpr long long kMaxContentBytes = 1LL << 28;
// Marked-content levels whose visibility is kept; deeper levels are counted so that "EMC"
// pops only what its "BDC" pushed.
constexpr int kMarkedContentDepth = 50;
// Records of the operand stack: it grows from 170 to 4096, then to this.
constexpr int kOperandStackInitial = 170;
constexpr int kOperandStackMiddle = 4096;
constexpr int kOperandStackMax = 20480;

} // namespace PDF
