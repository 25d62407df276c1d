// PDF objects parsed from text for the annotation tests.
#pragma once

#include <string>

#include "../pdf/objects/reader_test_util.h"
#include "pdf/objects/parser.h"
#include "streams/bufferedstream.h"

namespace annottest {

inline PDF::CObjectPtr Parse(const std::string& text) {
    BSE::CObjectPtr<BSE::CMemoryStream> pText(readertest::MemoryOf(text));
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pText, false, 64));
    PDF::CParser parser(nullptr, in);
    parser.GetScanner().NextToken();
    return parser.ParseObject();
}

} // namespace annottest
