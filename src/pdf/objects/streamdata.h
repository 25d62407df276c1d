// Decoding the data of PDF streams through their filter chains.
#pragma once

#include "pdf/objects/object.h"

namespace PDF {

// The decoded data of a stream object (an indirect object holding a stream object), loaded
// when needed: the data through the filters named by /Filter (or /F) with /DecodeParms (or
// /DP), or the raw data, from the start, when there is no filter. Null when there is no data or
// a filter stage cannot be made (each reported by the factory). New or held; the caller puts
// the answer into a BSE::CObjectPtr.
IByteStream* GetDecodedStream(CObject* pObject);

} // namespace PDF
