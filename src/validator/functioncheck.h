// The function check of the validator that the converter uses too, so that what the copy writes
// as a function is what the analysis accepts.
#pragma once

#include "pdf/objects/object.h"

namespace PDF {

// Whether the analysis accepts the function (a dictionary, stream or array of functions, direct
// or indirect) where nIn inputs and, when nOut >= 0, nOut outputs are asked: the function layer
// makes it with those counts, and it and each function nested in it have the entries their type
// requires, of the kinds the check accepts. Nothing is reported.
bool IsAcceptedFunction(CObject* pFunction, int nIn, int nOut);

} // namespace PDF
