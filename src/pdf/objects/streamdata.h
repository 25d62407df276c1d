// Decoding and encoding the data of PDF streams through their filter chains.
#pragma once

#include "pdf/objects/object.h"

namespace PDF {

// The decoded data of a stream object (an indirect object holding a stream object), loaded
// when needed: the data through the filters named by /Filter (or /F) with /DecodeParms (or
// /DP), or the raw data, from the start, when there is no filter. Null when there is no data or
// a filter stage cannot be made (each reported by the factory). New or held; the caller puts
// the answer into a BSE::CObjectPtr. With bEmbedded (data that end inside other data, such as an
// inline image read from its content), each filter stage after the first takes the stage before
// it a byte a read, so that no stage decodes more of its input than the stages after it ask for:
// the data then end where the last stage's data end, as the decoders find that end.
IByteStream* GetDecodedStream(CObject* pObject, bool bEmbedded = false);

// Gives the indirect object new stream data that is encoded while it is written: the object
// gets a new memory stream as its data, its dictionary loses /Filter, /DecodeParms, /F, /DP and
// /Length (an empty dictionary when it had no value), and the answer is the stream to write
// the unencoded data into. With a filter name that is the encoder over the memory stream (made
// by the filter factory, with the object for the image properties), and the dictionary gets
// /Filter (or /F for an inline-image abbreviation) and, when the factory kept them, the
// parameters as /DecodeParms (or /DP). A filter the factory cannot make is reported as unknown
// (0x80410201) and the memory stream itself is answered: the data is stored unencoded, with no
// filter entry. The encoder finishes its data when the caller releases it. The answer is new
// (an encoder) or held by the object's stream object; null when the object is null.
IByteStream* GetEncodeFilter(CObject* pObject, const char* szFilter, CObject* pParameters);

// Gives the indirect object unencoded data that is encoded only when the file is written: the
// dictionary is prepared as by GetEncodeFilter; without a filter name the data becomes the
// object's stream data as it is, with one a CEncodedStreamObject holds it and writes the
// filter entries. False only when the object is null. With bQuick a Flate encoder takes zlib's
// fastest level (CreateEncodeFilter).
bool EncodeStream(CObject* pObject, IByteStream* pData, const char* szFilter, CObject* pParameters,
                  bool bQuick = false);

} // namespace PDF
