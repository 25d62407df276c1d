// Bilevel images in MO:DCA files (records of structured fields) and bare IOCA image
// segments, converted into a TIFF file for the TIFF codec: one page for each image content,
// its data stored as they are (uncompressed or ITU-T T.6). Problems are short lines on the
// standard error stream.
#pragma once

#include "streams/stream.h"

namespace BSE {
class IErrorContext;
}

namespace PDF {

// Converts a MO:DCA file (first byte 0x00 or 0x5A) or a bare IOCA segment (first byte 0x70)
// from the input's first byte into TIFF pages written to the output. True when at least one
// image content was begun; the output then holds the pages finished.
bool ConvertMODCA(BSE::IBasicStream<unsigned char>* pInput, BSE::IBasicStream<unsigned char>* pOutput,
                  BSE::IErrorContext* pErrorContext);

// Converts IOCA self-defining fields from the input's first byte into TIFF pages written to
// the output. True when at least one image content was begun.
bool ConvertIOCA(BSE::IBasicStream<unsigned char>* pInput, BSE::IBasicStream<unsigned char>* pOutput,
                 BSE::IErrorContext* pErrorContext);

} // namespace PDF
