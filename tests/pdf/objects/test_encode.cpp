// Encoding new stream data: OnGetEncodeFilter, Encode, CEncodedStreamObject::GetEncodeFilter and
// the files the object writer makes from them.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "generator_test_util.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/generator.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamdata.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "reader_test_util.h"
#include "streams/memorystream.h"
#include "testfile.h"

namespace {

using PDF::CObject;
using PDF::CObjectPtr;
using PDF::IByteStream;
using pdfa_test::CRecordingHandler;

constexpr uint32_t kUnknownFilter = 0x80410201;

std::string Sample() {
    std::string s;
    for (int i = 0; i < 600; ++i)
        s += "row " + std::to_string(i) + " of some repetitive stream data\n";
    return s;
}

BSE::CObjectPtr<BSE::CMemoryStream> MemoryOf(const std::string& s) {
    return BSE::CObjectPtr<BSE::CMemoryStream>(new BSE::CMemoryStream(s.data(), s.size()));
}

std::string Bytes(IByteStream* p) {
    std::string out;
    if (p == nullptr || !p->Reset())
        return out;
    EXPECT_TRUE(readertest::ReadAll(p, out));
    return out;
}

std::string Inflate(const std::string& data) {
    z_stream z{};
    inflateInit(&z);
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    char buffer[4096];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string("<inflate failed>");
}

// The name of a dictionary entry, "" when absent or not a name.
std::string NameOf(CObject* pObject, const char* szKey) {
    CObjectPtr p = (*pObject)[szKey];
    return !p.IsNull() && p->IsName() ? p->GetName() : "";
}

bool Has(CObject* pObject, const char* szKey) {
    return !(*pObject)[szKey].IsNull();
}

int Count(const std::vector<uint32_t>& codes, uint32_t nCode) {
    int n = 0;
    for (uint32_t c : codes)
        n += c == nCode;
    return n;
}

// A parameter dictionary, new with the count 0 as callers usually hand it over.
PDF::CObject* Parameters(int nPredictor) {
    auto* p = new PDF::CDictionaryObject();
    p->AddEntry("Predictor", new PDF::CIntegerObject(nPredictor));
    return p;
}

// Writes data into the stream answered by OnGetEncodeFilter and releases it (which finishes
// the encoder).
void WriteInto(CObject* pObject, const char* szFilter, CObject* pParameters, const std::string& data) {
    BSE::CObjectPtr<IByteStream> pSink(pObject->OnGetEncodeFilter(szFilter, pParameters));
    ASSERT_FALSE(pSink.IsNull());
    EXPECT_TRUE(pSink->WriteAll(reinterpret_cast<const unsigned char*>(data.data()), data.size()));
}

// The raw bytes of the object's stream object.
std::string RawOf(CObject* pObject) {
    CObjectPtr pStreamObject = pObject->GetStreamObject();
    if (pStreamObject.IsNull())
        return "<no stream object>";
    BSE::CObjectPtr<IByteStream> pRaw(pStreamObject->GetStream());
    return Bytes(pRaw);
}

std::string DecodedOf(CObject* pObject) {
    BSE::CObjectPtr<IByteStream> pDecoded(pObject->OnGetDecodedStream());
    if (pDecoded.IsNull())
        return "<no decoded stream>";
    return Bytes(pDecoded);
}


// OnGetEncodeFilter with each filter of the factory: the dictionary names it (abbreviations
// under /F), parameters the encoder does not need are not written, and the bytes in the
// object's memory stream decode to the data written.
TEST(Encode, OnGetEncodeFilterPerFilter) {
    struct SCase {
        const char* m_szFilter;
        const char* m_szFilterKey;
    } cases[] = {
        {"FlateDecode", "Filter"},    {"Fl", "F"},         {"ASCIIHexDecode", "Filter"}, {"AHx", "F"},
        {"ASCII85Decode", "Filter"},  {"A85", "F"},        {"RunLengthDecode", "Filter"}, {"RL", "F"},
        {"LZWDecode", "Filter"},      {"LZW", "F"},
    };
    const std::string data = Sample();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szFilter);
        CRecordingHandler errors;
        PDF::CFileImpl file(&errors);
        CObjectPtr pObject = file.CreateIndirectObject(0, 0, 3);
        WriteInto(pObject, c.m_szFilter, Parameters(12), data);
        EXPECT_TRUE(pObject->IsDirty());
        EXPECT_TRUE(pObject->IsStream());
        EXPECT_EQ(NameOf(pObject, c.m_szFilterKey), c.m_szFilter);
        EXPECT_FALSE(Has(pObject, "DecodeParms"));
        EXPECT_FALSE(Has(pObject, "DP"));
        const std::string raw = RawOf(pObject);
        EXPECT_NE(raw, data);
        EXPECT_EQ(DecodedOf(pObject), data);
        EXPECT_TRUE(errors.codes.empty());
    }
}

// The Flate encoder others rely on: zlib data in the object's memory stream, /Filter only.
TEST(Encode, FlateIntoMemoryIsZlibData) {
    PDF::CFileImpl file;
    CObjectPtr pObject = file.CreateIndirectObject(0, 0, 3);
    const std::string data = Sample();
    WriteInto(pObject, "FlateDecode", nullptr, data);
    EXPECT_EQ(NameOf(pObject, "Filter"), "FlateDecode");
    const std::string raw = RawOf(pObject);
    EXPECT_LT(raw.size(), data.size() / 4);
    EXPECT_EQ(Inflate(raw), data);
    // The stream object is a plain one over a memory stream: the data is decoded on reading.
    CObjectPtr pStreamObject = pObject->GetStreamObject();
    EXPECT_NE(dynamic_cast<PDF::CStreamObject*>(pStreamObject.Get()), nullptr);
}

// New data replaces the encoding entries of the old; without a filter the data is kept as
// written and the object is changed.
TEST(Encode, OldEncodingEntriesAreRemoved) {
    const std::string pdf = readertest::MakePdf(
        {"<< /Type /Catalog >>", "<< /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >> /F /AHx /DP 1 "
                                 "/Length 4 /Width 3 >>\nstream\nabcd\nendstream"});
    PDF::CFileImpl file;
    ASSERT_TRUE(file.Open(readertest::MemoryOf(pdf)));
    {
        CObjectPtr pObject = file.GetObject(2, 0);
        ASSERT_FALSE(pObject->IsDirty());
        WriteInto(pObject, nullptr, nullptr, "plain data");
    }
    // Dirty objects keep their value although only the table holds them.
    CObjectPtr pObject = file.GetObject(2, 0);
    EXPECT_TRUE(pObject->IsDirty());
    for (const char* szKey : {"Filter", "DecodeParms", "F", "DP", "Length"})
        EXPECT_FALSE(Has(pObject, szKey)) << szKey;
    // The rest of the dictionary stays: the value was loaded before the object changed.
    CObjectPtr pWidth = (*pObject)["Width"];
    ASSERT_FALSE(pWidth.IsNull());
    EXPECT_EQ(pWidth->GetIntegerValue(), 3);
    EXPECT_EQ(RawOf(pObject), "plain data");
    EXPECT_EQ(DecodedOf(pObject), "plain data");

    // Encode does the same.
    CObjectPtr pOther = file.CreateIndirectObject(0, 0, 3);
    pOther->AddEntry("Filter", new PDF::CNameObject("DCTDecode"));
    pOther->AddEntry("Length", new PDF::CIntegerObject(10));
    EXPECT_TRUE(pOther->Encode(MemoryOf("xyz"), nullptr, nullptr));
    EXPECT_FALSE(Has(pOther, "Filter"));
    EXPECT_FALSE(Has(pOther, "Length"));
    EXPECT_EQ(DecodedOf(pOther), "xyz");
}

// A filter the factory cannot make: reported with its name and the object number, the data
// stored unencoded with no filter entry. The image encoders are among them, for now and for
// data they cannot take (16 bits per component for DCT).
TEST(Encode, OnGetEncodeFilterUnknownStoresUnencoded) {
    for (const char* szFilter : {"Foo", "DCTDecode", "CCITTFaxDecode", "JBIG2Decode", "JPXDecode"}) {
        SCOPED_TRACE(szFilter);
        CRecordingHandler errors;
        PDF::CFileImpl file(&errors);
        CObjectPtr pObject = file.CreateIndirectObject(0, 0, 3);
        pObject->AddEntry("Width", new PDF::CIntegerObject(2));
        pObject->AddEntry("Height", new PDF::CIntegerObject(1));
        pObject->AddEntry("BitsPerComponent", new PDF::CIntegerObject(16));
        pObject->AddEntry("ColorSpace", new PDF::CNameObject("DeviceGray"));
        WriteInto(pObject, szFilter, Parameters(2), "\x01\x02\x03\x04");
        ASSERT_EQ(errors.codes.size(), 1u);
        EXPECT_EQ(errors.codes[0], kUnknownFilter);
        EXPECT_EQ(errors.objects[0], pObject->GetObjNumber());
        EXPECT_FALSE(Has(pObject, "Filter"));
        EXPECT_FALSE(Has(pObject, "DecodeParms"));
        EXPECT_EQ(RawOf(pObject), "\x01\x02\x03\x04");
        EXPECT_EQ(DecodedOf(pObject), "\x01\x02\x03\x04");
        EXPECT_TRUE(pObject->IsDirty());
    }
}

// The report names the filter.
TEST(Encode, UnknownFilterReportNamesTheFilter) {
    struct CNameHandler : BSE::CErrorHandler {
        CNameHandler() { SetThreshold(0); }
        void OnReport(uint32_t, va_list) override {}
        bool OnHandleError(BSE::IError* pError) override {
            unsigned short buffer[256];
            const size_t n = pError->GetMessage(buffer, 256);
            std::string text;
            for (size_t i = 0; i < n && i < 256 && buffer[i] != 0; ++i)
                text += static_cast<char>(buffer[i]);
            messages.push_back(text);
            return false;
        }
        std::vector<std::string> messages;
    } errors;
    PDF::CFileImpl file(&errors);
    CObjectPtr pFilled = file.CreateIndirectObject(0, 0, 3);
    WriteInto(pFilled, "Foo", nullptr, "x");
    CObjectPtr pEncoded = file.CreateIndirectObject(0, 0, 3);
    ASSERT_TRUE(pEncoded->Encode(MemoryOf("y"), "Bar", nullptr));
    BSE::CObjectPtr<BSE::CMemoryStream> pOut = new BSE::CMemoryStream();
    CObjectPtr pStreamObject = pEncoded->GetStreamObject();
    BSE::CObjectPtr<IByteStream> pEncoder(pStreamObject->GetEncodeFilter(pOut));
    EXPECT_TRUE(pEncoder.IsNull());
    EXPECT_EQ(errors.messages,
              (std::vector<std::string>{"The filter Foo is unknown.", "The filter Bar is unknown."}));
}

// Encode keeps the data for writing: the dictionary names the filter (and the parameters) at
// once, and the decoded stream is the very data stream given.
TEST(Encode, EncodeKeepsTheDataStream) {
    struct SCase {
        const char* m_szFilter;
        const char* m_szFilterKey;
        const char* m_szParametersKey;
    } cases[] = {
        {"FlateDecode", "Filter", "DecodeParms"},
        {"Fl", "F", "DP"},
        {"DCTDecode", "Filter", "DecodeParms"},
        {"CCF", "F", "DP"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szFilter);
        PDF::CFileImpl file;
        CObjectPtr pObject = file.CreateIndirectObject(0, 0, 3);
        BSE::CObjectPtr<BSE::CMemoryStream> pData = MemoryOf("some data");
        EXPECT_TRUE(pObject->Encode(pData, c.m_szFilter, Parameters(12)));
        EXPECT_TRUE(pObject->IsDirty());
        EXPECT_EQ(NameOf(pObject, c.m_szFilterKey), c.m_szFilter);
        CObjectPtr pParameters = (*pObject)[c.m_szParametersKey];
        ASSERT_FALSE(pParameters.IsNull());
        EXPECT_EQ((*pParameters)["Predictor"]->GetIntegerValue(), 12);
        BSE::CObjectPtr<IByteStream> pDecoded(pObject->OnGetDecodedStream());
        EXPECT_EQ(pDecoded.Get(), static_cast<IByteStream*>(pData.Get()));
        EXPECT_EQ(BSE::CObjectPtr<IByteStream>(PDF::GetDecodedStream(pObject)).Get(),
                  static_cast<IByteStream*>(pData.Get()));
        CObjectPtr pStreamObject = pObject->GetStreamObject();
        auto* pEncoded = dynamic_cast<PDF::CEncodedStreamObject*>(pStreamObject.Get());
        ASSERT_NE(pEncoded, nullptr);
        EXPECT_EQ(pEncoded->IsAbbreviated(), std::strcmp(c.m_szFilterKey, "F") == 0);
        EXPECT_EQ(pEncoded->GetEncodedStream(), static_cast<IByteStream*>(pData.Get()));
        EXPECT_EQ(pEncoded->GetStream(), nullptr);
    }
}

// Data waiting to be encoded reads whole each time it is decoded, and is still written whole
// after that.
TEST(Encode, PendingDataDecodesWholeEveryTime) {
    PDF::CFileImpl file;
    CObjectPtr pObject = file.CreateIndirectObject(0, 0, 3);
    ASSERT_TRUE(pObject->Encode(MemoryOf(Sample()), "FlateDecode", nullptr));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        BSE::CObjectPtr<IByteStream> pDecoded(PDF::GetDecodedStream(pObject));
        ASSERT_FALSE(pDecoded.IsNull());
        std::string out;
        ASSERT_TRUE(readertest::ReadAll(pDecoded, out));
        EXPECT_EQ(out, Sample());
    }
    CObjectPtr pStreamObject = pObject->GetStreamObject();
    auto* pEncoded = dynamic_cast<PDF::CEncodedStreamObject*>(pStreamObject.Get());
    ASSERT_NE(pEncoded, nullptr);
    EXPECT_EQ(Bytes(pEncoded->GetEncodedStream()), Sample());
}

// GetEncodeFilter of the encoded stream object: an encoder that needs no parameters drops
// them from the dictionary; one that cannot be made is reported, its entries are removed, and
// the answer is null so that the data is written unencoded.
TEST(Encode, EncodedStreamObjectGetEncodeFilter) {
    struct SCase {
        const char* m_szFilter;
        bool m_bEncoder;
        const char* m_szFilterKey;
        const char* m_szParametersKey;
    } cases[] = {
        {"FlateDecode", true, "Filter", "DecodeParms"},
        {"Fl", true, "F", "DP"},
        {"ASCIIHexDecode", true, "Filter", "DecodeParms"},
        {"DCTDecode", false, "Filter", "DecodeParms"},
        {"JPXDecode", false, "Filter", "DecodeParms"},
        {"Unknown", false, "Filter", "DecodeParms"},
    };
    const std::string data = Sample();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szFilter);
        CRecordingHandler errors;
        PDF::CFileImpl file(&errors);
        CObjectPtr pObject = file.CreateIndirectObject(0, 0, 3);
        ASSERT_TRUE(pObject->Encode(MemoryOf(data), c.m_szFilter, Parameters(12)));
        CObjectPtr pStreamObject = pObject->GetStreamObject();
        BSE::CObjectPtr<BSE::CMemoryStream> pOut = new BSE::CMemoryStream();
        {
            BSE::CObjectPtr<IByteStream> pEncoder(pStreamObject->GetEncodeFilter(pOut));
            EXPECT_EQ(!pEncoder.IsNull(), c.m_bEncoder);
            EXPECT_FALSE(Has(pObject, c.m_szParametersKey));
            if (c.m_bEncoder) {
                EXPECT_EQ(NameOf(pObject, c.m_szFilterKey), c.m_szFilter);
                EXPECT_TRUE(errors.codes.empty());
                BSE::CObjectPtr<IByteStream> pSource(pStreamObject->GetEncodedStream());
                ASSERT_TRUE(pSource->Reset());
                EXPECT_TRUE(pEncoder->CopyFrom(pSource));
            } else {
                EXPECT_FALSE(Has(pObject, c.m_szFilterKey));
                ASSERT_EQ(errors.codes.size(), 1u);
                EXPECT_EQ(errors.codes[0], kUnknownFilter);
                EXPECT_EQ(errors.objects[0], pObject->GetObjNumber());
            }
        }
        if (std::strcmp(c.m_szFilter, "FlateDecode") == 0) {
            EXPECT_EQ(Inflate(pdfa_test::StreamBytes(pOut)), data);
        }
        // Without a filter name there is nothing to encode with, and nothing more to report.
        if (!c.m_bEncoder) {
            BSE::CObjectPtr<IByteStream> pAgain(pStreamObject->GetEncodeFilter(pOut));
            EXPECT_TRUE(pAgain.IsNull());
            EXPECT_EQ(errors.codes.size(), 1u);
        }
    }
}

// Parameters a kept encoder needs stay: a CEncodedStreamObject over an owner that is not in a
// file names a filter the factory keeps nothing of; direct owners and missing owners are safe.
TEST(Encode, EncodedStreamObjectOwners) {
    CObjectPtr pDictionary = new PDF::CDictionaryObject();
    CObjectPtr pEncoded = new PDF::CEncodedStreamObject(MemoryOf("abc"), "AHx", pDictionary, Parameters(1));
    EXPECT_EQ(NameOf(pDictionary, "F"), "AHx");
    EXPECT_TRUE(Has(pDictionary, "DP"));
    BSE::CObjectPtr<BSE::CMemoryStream> pOut = new BSE::CMemoryStream();
    {
        BSE::CObjectPtr<IByteStream> pEncoder(pEncoded->GetEncodeFilter(pOut));
        ASSERT_FALSE(pEncoder.IsNull());
        EXPECT_FALSE(Has(pDictionary, "DP"));
        EXPECT_TRUE(pEncoder->WriteAll(reinterpret_cast<const unsigned char*>("abc"), 3));
    }
    EXPECT_EQ(pdfa_test::StreamBytes(pOut).substr(0, 6), "616263");

    // No owner: nothing is written anywhere, and there is no encoder.
    CObjectPtr pOrphan = new PDF::CEncodedStreamObject(MemoryOf("abc"), "FlateDecode", nullptr, Parameters(1));
    BSE::CObjectPtr<IByteStream> pNone(pOrphan->GetEncodeFilter(pOut));
    EXPECT_TRUE(pNone.IsNull());
    EXPECT_EQ(BSE::CObjectPtr<IByteStream>(pOrphan->OnGetDecodedStream())->GetLength(), 3);

    // Unknown filter of a direct owner: the entries go, the error has nowhere to go.
    CObjectPtr pDirect = new PDF::CDictionaryObject();
    CObjectPtr pUnknown = new PDF::CEncodedStreamObject(MemoryOf("abc"), "Foo", pDirect, Parameters(1));
    BSE::CObjectPtr<IByteStream> pNoEncoder(pUnknown->GetEncodeFilter(pOut));
    EXPECT_TRUE(pNoEncoder.IsNull());
    EXPECT_FALSE(Has(pDirect, "Filter"));
    EXPECT_FALSE(Has(pDirect, "DecodeParms"));
}

// Without a file, Encode still keeps the data (the trace aside) and OnGetEncodeFilter works.
TEST(Encode, ObjectWithoutFile) {
    CObjectPtr pObject = new PDF::CIndirectObject(5, 0, nullptr, -1, 3);
    EXPECT_TRUE(pObject->Encode(MemoryOf("data"), "FlateDecode", nullptr));
    EXPECT_EQ(NameOf(pObject, "Filter"), "FlateDecode");
    EXPECT_EQ(DecodedOf(pObject), "data");
    WriteInto(pObject, "FlateDecode", nullptr, "other");
    EXPECT_EQ(Inflate(RawOf(pObject)), "other");
    // Unknown: the report has nowhere to go, the data is stored unencoded.
    WriteInto(pObject, "Foo", nullptr, "third");
    EXPECT_EQ(RawOf(pObject), "third");
    EXPECT_FALSE(Has(pObject, "Filter"));
}

// Encode on an object whose file cannot write traces that, and keeps the data all the same; a
// file that writes traces nothing.
TEST(Encode, EncodeTracesAFileThatCannotWrite) {
    const std::string kTrace = "Unable to create encode filter, file is not writable.";
    struct SCase {
        const char* m_szWhat;
        bool m_bFile;
        bool m_bWritable;
        bool m_bTraced;
    } cases[] = {
        {"no file", false, false, true},
        {"read-only file", true, false, true},
        {"file being written", true, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_szWhat);
        pdfa_test::CTraceCapture trace;
        PDF::CFileImpl file;
        if (c.m_bWritable) {
            BSE::CObjectPtr<BSE::CMemoryStream> pOut = new BSE::CMemoryStream();
            ASSERT_TRUE(file.Create(pOut, PDF::CString("0123456789abcdef"), true, false));
        }
        CObjectPtr pObject = c.m_bFile ? file.CreateIndirectObject(0, 0, 3)
                                       : CObjectPtr(new PDF::CIndirectObject(3, 0, nullptr, -1, 3));
        ASSERT_FALSE(pObject.IsNull());
        BSE::CObjectPtr<BSE::CMemoryStream> pData = MemoryOf("kept");
        EXPECT_TRUE(pObject->Encode(pData, "FlateDecode", nullptr));
        EXPECT_EQ(trace.Has("E", "PDF Object", kTrace), c.m_bTraced);
        EXPECT_EQ(BSE::CObjectPtr<IByteStream>(pObject->OnGetDecodedStream()).Get(),
                  static_cast<IByteStream*>(pData.Get()));
        // Without a filter there is nothing to encode, and nothing is traced.
        pdfa_test::CTraceCapture quiet;
        EXPECT_TRUE(pObject->Encode(pData, nullptr, nullptr));
        EXPECT_FALSE(quiet.Has("E", "PDF Object", kTrace));
    }
}

// Both ways of setting data, written by the object writer into a file that our reader opens
// again: every stream decodes to its data, the unknown filter's data is written unencoded with
// a direct /Length, and qpdf accepts the file.
TEST(Encode, WrittenFilesReadBack) {
    const std::string data = Sample();
    std::string written;
    int nEncoded = 0, nFilled = 0, nPlain = 0, nImage = 0, nHex = 0;
    {
        CRecordingHandler errors;
        PDF::CFileImpl file(&errors);
        file.SetVersion(1, 7);
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory = new BSE::CMemoryStream();
        PDF::CGenerator gen(&file, pMemory.Get());
        CObjectPtr pCatalog = file.CreateIndirectObject(0, 0, 3);
        CObjectPtr pPages = file.CreateIndirectObject(0, 0, 3);
        pCatalog->AddEntry("Type", new PDF::CNameObject("Catalog"));
        pCatalog->AddEntry("Pages", pPages);
        pPages->AddEntry("Type", new PDF::CNameObject("Pages"));
        pPages->AddEntry("Kids", new PDF::CArrayObject());
        pPages->AddEntry("Count", new PDF::CIntegerObject(0));

        CObjectPtr pEncoded = file.CreateIndirectObject(0, 0, 3);
        ASSERT_TRUE(pEncoded->Encode(MemoryOf(data), "FlateDecode", Parameters(1)));
        CObjectPtr pFilled = file.CreateIndirectObject(0, 0, 3);
        WriteInto(pFilled, "FlateDecode", nullptr, data);
        CObjectPtr pPlain = file.CreateIndirectObject(0, 0, 3);
        ASSERT_TRUE(pPlain->Encode(MemoryOf("plain"), nullptr, nullptr));
        CObjectPtr pImage = file.CreateIndirectObject(0, 0, 3);
        pImage->AddEntry("BitsPerComponent", new PDF::CIntegerObject(16));
        ASSERT_TRUE(pImage->Encode(MemoryOf("\x01\x02\x03\x04"), "DCTDecode", Parameters(1)));
        CObjectPtr pHex = file.CreateIndirectObject(0, 0, 3);
        ASSERT_TRUE(pHex->Encode(MemoryOf(data), "ASCIIHexDecode", nullptr));
        nEncoded = pEncoded->GetObjNumber();
        nFilled = pFilled->GetObjNumber();
        nPlain = pPlain->GetObjNumber();
        nImage = pImage->GetObjNumber();
        nHex = pHex->GetObjNumber();

        CObjectPtr pCatalogData = new PDF::CArrayObject();
        for (const CObjectPtr& p : {pEncoded, pFilled, pPlain, pImage, pHex})
            pCatalogData->Add(p);
        pCatalog->AddEntry("Data", pCatalogData);
        errors.codes.clear();
        written = pdfa_test::WriteWholeFile(file, gen, pMemory.Get(), {pCatalog, pPages, pEncoded, pFilled, pPlain, pImage, pHex});
        EXPECT_EQ(Count(errors.codes, kUnknownFilter), 1); // the DCT image, once
        // The written objects are clean and read from the output now.
        EXPECT_FALSE(pEncoded->IsDirty());
        EXPECT_FALSE(Has(pImage, "Filter"));
    }

    // The unencoded image data stands in the file with its own length.
    const std::string imageHead = std::to_string(nImage) + " 0 obj\n<<\n/BitsPerComponent 16\n/Length 4\n>>\nstream\n";
    const size_t at = written.find(imageHead);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(written.substr(at + imageHead.size(), 4), "\x01\x02\x03\x04");
    EXPECT_EQ(written.find("/DecodeParms"), std::string::npos);

    CRecordingHandler errors;
    PDF::CFileImpl file(&errors);
    ASSERT_TRUE(file.Open(readertest::MemoryOf(written)));
    struct SExpect {
        int m_nObject;
        std::string m_filter;
        std::string m_data;
    } expected[] = {
        {nEncoded, "FlateDecode", data}, {nFilled, "FlateDecode", data}, {nPlain, "", "plain"},
        {nImage, "", "\x01\x02\x03\x04"}, {nHex, "ASCIIHexDecode", data},
    };
    for (const SExpect& e : expected) {
        SCOPED_TRACE(e.m_nObject);
        CObjectPtr pObject = file.GetObject(e.m_nObject, 0);
        ASSERT_FALSE(pObject.IsNull());
        EXPECT_EQ(NameOf(pObject, "Filter"), e.m_filter);
        EXPECT_EQ(DecodedOf(pObject), e.m_data);
    }
    EXPECT_TRUE(errors.codes.empty());

    if (!pdfa_test::HaveQpdf())
        GTEST_SKIP() << "qpdf not installed";
    EXPECT_EQ(pdfa_test::QpdfCheck(written), 0);
    const std::string path = pdfa_test::WriteTempFile(written);
    int status = -1;
    EXPECT_EQ(pdfa_test::RunCommand("qpdf --show-object=" + std::to_string(nEncoded) +
                                        " --filtered-stream-data " + path,
                                    &status),
              data);
    EXPECT_EQ(status, 0);
    unlink(path.c_str());
}

} // namespace
