// The stream filter factory and the decode chain of stream objects.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "pdf/objects/filterfactory.h"
#include "pdf/objects/parser.h"
#include "pdf/objects/streamdata.h"
#include "reader_test_util.h"
#include "streams/predictor.h"

namespace {

using readertest::CCodeRecorder;

// compressBound gives the worst-case size, so one compress call fits. n goes in as the capacity of
// out and comes back as the bytes written, and the resize drops the unused tail.
std::string Deflate(const std::string& data) {
    uLongf n = compressBound(data.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(n);
    return out;
}

// Turns each byte into two uppercase digits, 0x78 into "78", and ends with '>', the end marker of
// ASCIIHex data. The loop variable must be unsigned: a negative char would give a negative index
// into kDigits.
std::string Hex(const std::string& data) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : data) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out + ">";
}

// /Length counts the data alone, not the line break before endstream, so binary data may hold any
// bytes.
std::string StreamBody(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

struct SDecoded {
    bool m_bDecoded;
    std::string m_data;
    std::vector<uint32_t> m_codes;
};

// Wraps the dictionary and data as the second body of a small PDF, reads it back as object 2 and
// drains its decode chain. The recorder is declared before the file that points to it, so it
// outlives the file.
SDecoded Decode(const std::string& dict, const std::string& data, PDF::TPDFCompliance nCode = 0) {
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    if (nCode != 0)
        file.SetCompliance(nCode, true);
    // Value-initialised, so a failed Open returns false with no data and no codes. Cases that
    // expect one finding still fail then.
    SDecoded r{};
    if (!file.Open(readertest::MemoryOf(readertest::MakePdf({"<< /Type /Catalog >>", StreamBody(dict, data)}))))
        return r;
    // Drops whatever Open reported, so the codes returned come only from fetching and decoding the
    // stream.
    errors.m_codes.clear();
    PDF::CObjectPtr pStream = file.GetObject(2, 0);
    BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pStream));
    r.m_bDecoded = readertest::ReadAll(pData, r.m_data) && !pData.IsNull();
    // Copied after ReadAll, so findings raised while the data is being read count too.
    r.m_codes = errors.m_codes;
    return r;
}

int CountOf(const SDecoded& d, uint32_t nCode) {
    int n = 0;
    for (uint32_t c : d.m_codes)
        n += c == nCode;
    return n;
}

TEST(FilterFactory, DecodeChains) {
    const std::string text = "The quick brown fox jumps over the lazy dog.";
    // PNG "Up" rows of 4 bytes: each row adds to the one above.
    const std::string png = std::string("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10);
    // Filters run left to right and parameter arrays pair by position, so null belongs to the hex
    // stage. The two "Up" rows become 1 2 3 4 and 2 3 4 5. With a lone dictionary beside a filter
    // array no predictor runs, and all 10 bytes come back, row tags included. "raC<" decodes to FE
    // 61 80: a run of 257 - 254 = 3 'a', then the end marker.
    struct SCase {
        const char* m_szName;
        std::string m_dict;
        std::string m_data;
        bool m_bDecoded;
        std::string m_expected;
        int m_nUnknown;
    } cases[] = {
        {"no filter", "", text, true, text, 0},
        {"FlateDecode", "/Filter /FlateDecode", Deflate(text), true, text, 0},
        {"Fl", "/Filter /Fl", Deflate(text), true, text, 0},
        {"fl is unknown", "/Filter /fl", Deflate(text), false, "", 1},
        {"Foo", "/Filter /Foo", text, false, "", 1},
        {"array with hex first", "/Filter [/ASCIIHexDecode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 4 >>]",
         Hex(Deflate(png)), true, std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8), 0},
        {"dictionary with an array is not used", "/Filter [/FlateDecode] /DecodeParms << /Predictor 12 /Columns 4 >>",
         Deflate(png), true, png, 0},
        {"ASCII85 and RunLength", "/Filter [/A85 /RL]", "raC<~>", true, "aaa", 0},
        {"Crypt Identity", "/Filter /Crypt /DecodeParms << /Name /Identity >>", text, true, text, 0},
        {"Crypt StdCF", "/Filter /Crypt /DecodeParms << /Name /StdCF >>", text, false, "", 1},
        {"later stage unknown", "/Filter [/AHx /Bar]", Hex(text), false, "", 1},
    };
    for (const SCase& c : cases) {
        const SDecoded d = Decode(c.m_dict, c.m_data);
        EXPECT_EQ(d.m_bDecoded, c.m_bDecoded) << c.m_szName;
        if (c.m_bDecoded) {
            EXPECT_EQ(d.m_data, c.m_expected) << c.m_szName;
        }
        // Checked for every case: successful chains must report nothing unknown, and failing ones
        // exactly one finding, not one per stage.
        EXPECT_EQ(CountOf(d, 0x80410201), c.m_nUnknown) << c.m_szName;
    }
}

// Checks only the type of the outermost filter; no data is read from it. Predictor 1 must leave
// the plain decoder, while 0 and 12 must both add the prediction stage.
TEST(FilterFactory, PredictorOnlyWhenNotOne) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(Deflate("x").data(), Deflate("x").size()));
    for (int nPredictor : {1, 0, 12}) {
        BSE::CObjectPtr<BSE::CMemoryStream> pInner(new BSE::CMemoryStream(0, 8192));
        // Declared outside the block because the parsed dictionary is needed after the parser and
        // its input are gone.
        PDF::CObjectPtr pParameters;
        {
            const std::string text = "<< /Predictor " + std::to_string(nPredictor) + " /Columns 5 >>";
            BSE::CObjectPtr<BSE::CMemoryStream> pText(readertest::MemoryOf(text));
            BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pText, false, 64));
            PDF::CParser parser(nullptr, in);
            // Loads the first token, "<<", which ParseObject then starts from.
            parser.GetScanner().NextToken();
            pParameters = parser.ParseObject();
        }
        BSE::CObjectPtr<PDF::IByteStream> pDecoder(PDF::CreateDecodeFilter(pData, "FlateDecode", nullptr, pParameters));
        ASSERT_FALSE(pDecoder.IsNull());
        const bool bPredictor = dynamic_cast<BSE::CPredictionDecodeFilter*>(pDecoder.Get()) != nullptr;
        EXPECT_EQ(bPredictor, nPredictor != 1) << nPredictor;
    }
}

// Looks at finding counts only, not at whether the data decoded. Each code is tried with and
// without a compliance level, as a plain file may use these filters freely. The /F case expects 2
// where /Filter /AHx expects 1: there both the key and the filter name are short forms.
TEST(FilterFactory, ConformanceFindingsOnNames) {
    const std::string text = "abc";
    struct SCase {
        const char* m_szName;
        std::string m_dict;
        std::string m_data;
        PDF::TPDFCompliance m_nCode;
        uint32_t m_nFinding;
        int m_nCount;
    } cases[] = {
        {"abbreviation under PDF/A", "/Filter /AHx", Hex(text), PDF::kCompliancePDFA2b, 0x0041862E, 1},
        {"abbreviation without compliance", "/Filter /AHx", Hex(text), 0, 0x0041862E, 0},
        {"LZW under PDF/A", "/Filter /LZWDecode", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), PDF::kCompliancePDFA2b, 0x00418608, 1},
        {"LZW without compliance", "/Filter /LZWDecode", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), 0, 0x00418608, 0},
        {"F key under PDF/A", "/F /AHx", Hex(text), PDF::kCompliancePDFA1b, 0x0041862E, 2},
    };
    for (const SCase& c : cases) {
        const SDecoded d = Decode(c.m_dict, c.m_data, c.m_nCode);
        EXPECT_EQ(CountOf(d, c.m_nFinding), c.m_nCount) << c.m_szName;
    }
}

// Device and Cal spaces get their count from the name, ICCBased from /N. Indexed gives 1 whatever
// its base, since a sample is one index. DeviceN counts its names, so /A and /B give 2 although
// the alternate space has 4. An unknown name or a number gives 0.
TEST(FilterFactory, InterimColorSpaceComponents) {
    struct SCase {
        const char* m_szColorSpace;
        int m_nComponents;
    } cases[] = {
        {"/DeviceGray", 1}, {"/G", 1}, {"/DeviceRGB", 3}, {"/DeviceCMYK", 4}, {"/CMYK", 4},
        {"[/ICCBased << /N 4 >>]", 4}, {"[/CalRGB << >>]", 3}, {"[/CalCMYK << >>]", 4}, {"[/Indexed /DeviceRGB 1 <000000FFFFFF>]", 1},
        {"[/DeviceN [/A /B] /DeviceCMYK null]", 2}, {"/Nonsense", 0}, {"5", 0},
    };
    for (const SCase& c : cases) {
        BSE::CObjectPtr<BSE::CMemoryStream> pText(readertest::MemoryOf(c.m_szColorSpace));
        BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pText, false, 64));
        PDF::CParser parser(nullptr, in);
        parser.GetScanner().NextToken();
        PDF::CObjectPtr pColorSpace = parser.ParseObject();
        EXPECT_EQ(PDF::GetColorSpaceComponents(pColorSpace), c.m_nComponents) << c.m_szColorSpace;
    }
}

} // namespace
