// The one-time set-up of libxml2 and the traces of the XML and XMP layers. The trace must
// be on before the first document of the process is made, so this program has one test.
#include <gtest/gtest.h>

#include "../base/trace_capture.h"
#include "packet_test_util.h"
#include "xmp/xmllibrary.h"
#include "xmp/xmlnode.h"

using namespace xmp_test;

namespace {

TEST(XmlLibrary, InitialisesOnceAndTraces) {
    pdfa_test::CTraceCapture trace;
    EXPECT_FALSE(XML::CLibraryHandle::Global().IsInitialized());
    {
        BSE::CObjectPtr<XML::CDocument> doc(new XML::CDocument());
        EXPECT_TRUE(doc->IsValid());
        BSE::CObjectPtr<XML::CDocument> second(new XML::CDocument());
        EXPECT_TRUE(second->IsValid());
        // An error on a node of a document without parent context is traced and deleted.
        XML::CElement* e = doc->CreateElement(U(u"e"));
        doc->AppendChild(e);
        BSE::ReportError(e, new BSE::CError(0x8A080000u));
    }
    EXPECT_TRUE(XML::CLibraryHandle::Global().IsInitialized());
    EXPECT_TRUE(trace.Has("I", "libxml", "Module initialized."));
    EXPECT_TRUE(trace.Has("I", "BSE Reporting", "Error 0x8A080000 not reported."));
    int initialised = 0;
    for (const auto& f : trace.Lines())
        initialised += f.size() == 7 && f[6] == "Module initialized.";
    EXPECT_EQ(initialised, 1);
    // A damaged packet attribute is only traced.
    BSE::CBasicString<unsigned short> name, value;
    int spaces = 0;
    EXPECT_EQ(XMP::CPacketParser::ParseAttribute(U(u"a=1"), name, value, spaces), 0u);
    EXPECT_EQ(XMP::CPacketParser::ParseAttribute(U(u"a='1\""), name, value, spaces), 0u);
    EXPECT_TRUE(trace.Has("E", "XMP Packet", "Incorrect XMP packet attribute"));
    EXPECT_TRUE(trace.Has("E", "XMP Packet", "XMP packet attributes must be enclosed with single or double quotes"));
}

} // namespace
