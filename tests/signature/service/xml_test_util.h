// What the XML protocol tests share: UTF-16 texts as UTF-8, memory streams to and from texts,
// and the canonical form of an XML text.
#pragma once

#include <string>

#include "base/text.h"
#include "streams/memorystream.h"

#include "service_test_util.h"

namespace xmltest {

inline std::string Utf8(const unsigned short* text) {
    return BSE::Utf16ToUtf8Text(text, BSE::kZeroTerminated);
}

inline std::string Body(BSE::IBasicStream<unsigned char>* stream) {
    std::string out;
    stream->Reset();
    unsigned char buffer[4096];
    for (std::size_t n; (n = stream->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<const char*>(buffer), n);
    return out;
}

inline BSE::CObjectPtr<BSE::CMemoryStream> Stream(const std::string& text) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(text.data(), text.size()));
}

// The canonical form: xmllint --c14n, or C14N 2.0 of Python's library (which takes the
// relative namespace URI references xmllint refuses).
inline std::string Canonical(const std::string& xml, bool bC14N2 = false) {
    static int s_count = 0;
    const std::string path = svctest::g_testHome + "/c14n-" + std::to_string(++s_count) + ".xml";
    pdfa_test::WriteFile(path, xml);
    const std::string command =
        bC14N2 ? pdfa_test::Python() +
                     " -c 'import sys, xml.etree.ElementTree as E; "
                     "sys.stdout.write(E.canonicalize(from_file=sys.argv[1]))' "
               : std::string("xmllint --c14n ");
    const tooltest::SRun run = tooltest::Shell(command + tooltest::Quoted(path) + " 2>&1");
    EXPECT_EQ(run.m_nExit, 0) << run.m_out;
    return run.m_out;
}

} // namespace xmltest
