// The converter's object hooks: roles by key path and by Type and Subtype, the name repair,
// the limits on numbers and strings, device colour substitutes and the output intent.
#include <unistd.h>

#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../pdf/objects/tool_test_util.h"
#include "../converter_test_util.h"
#include "../render_util.h"
#include "converter/hooks/keytags.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/values.h"

namespace hookstest {

namespace fs = std::filesystem;
using PDF::CObjectPtr;

// Roles ---------------------------------------------------------------------------------------

TEST(ConverterHooksRoles, LookupByKey) {
    // Tables and end tags are compared as plain addresses, so a row passes only when the lookup
    // returns the very same object. The rows fix four rules: the colorants table gives the colour
    // space role for Cyan and for Any alike, letter case counts (mediabox finds nothing), an end
    // tag such as NumberTag used as a table yields null, and so does a null table.
    struct SCase {
        const void* table;
        const char* key;
        const void* expected;
    } cases[] = {
        {PDF::DeviceNAttributesKeys, "Colorants", PDF::ColorantsKeys},
        {PDF::ColorantsKeys, "Cyan", PDF::ColorSpaceTag},
        {PDF::ColorantsKeys, "Any", PDF::ColorSpaceTag},
        {PDF::PageKeys, "MediaBox", PDF::PageBoxTag},
        {PDF::PageKeys, "ArtBox", PDF::PageBoxTag},
        {PDF::PageKeys, "Unknown", nullptr},
        {PDF::PageKeys, "mediabox", nullptr},
        {PDF::AnnotationKeys, "V", PDF::FieldValueTag},
        {PDF::AnnotationKeys, "LLE", PDF::NumberTag},
        {PDF::CatalogKeys, "OutputIntents", PDF::OutputIntentKeys},
        {PDF::OutputIntentKeys, "DestOutputProfile", PDF::ICCProfileTag},
        {PDF::AdditionalActionsKeys, "O", PDF::ActionKeys},
        {PDF::NumberFormatKeys, "D", PDF::IntegerTag},
        {PDF::NumberTag, "Anything", nullptr},
        {nullptr, "Pages", nullptr},
    };
    // The key is printed on failure because the pointers themselves would tell a reader nothing.
    for (const SCase& c : cases)
        EXPECT_EQ(PDF::FindKeyTag(c.table, c.key), c.expected) << c.key;
}

// Type is tried first and Subtype is the fallback, both for a missing Type and for one that is not
// recognised: Unknown with Link still gives the annotation table. A font subtype on its own,
// CIDFontType2, gives null, while Form and Widget are enough without a Type.
TEST(ConverterHooksRoles, ClassificationByTypeAndSubtype) {
    struct SCase {
        const char* type;
        const char* subtype;
        const void* expected;
    } cases[] = {
        {"Page", nullptr, PDF::PageKeys},
        {"Font", "Type1", PDF::FontKeys},
        {"XObject", "Image", PDF::ImageKeys},
        {nullptr, "Form", PDF::FormKeys},
        {"Annot", "Widget", PDF::AnnotationKeys},
        {nullptr, "Widget", PDF::AnnotationKeys},
        {nullptr, "CIDFontType2", nullptr},
        {"Sig", nullptr, PDF::SignatureKeys},
        {"DocTimeStamp", nullptr, PDF::SignatureKeys},
        {"Unknown", "Link", PDF::AnnotationKeys},
        {"page", nullptr, nullptr},
        {nullptr, "Whatever", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        CObjectPtr pDict(new PDF::CDictionaryObject());
        // A null in the row leaves the entry out of the dictionary altogether, which is a
        // different case from an entry holding an unknown name.
        if (c.type != nullptr)
            pDict->AddEntry("Type", CObjectPtr(new PDF::CNameObject(c.type)));
        if (c.subtype != nullptr)
            pDict->AddEntry("Subtype", CObjectPtr(new PDF::CNameObject(c.subtype)));
        EXPECT_EQ(PDF::ClassifyObject(pDict.Get()), c.expected)
            << (c.type ? c.type : "-") << " " << (c.subtype ? c.subtype : "-");
    }
    // A null object is valid input and classifies as nothing.
    EXPECT_EQ(PDF::ClassifyObject(nullptr), nullptr);
    // A Type that is not a name falls back to the Subtype.
    CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("Type", CObjectPtr(new PDF::CIntegerObject(3)));
    pDict->AddEntry("Subtype", CObjectPtr(new PDF::CNameObject("Image")));
    EXPECT_EQ(PDF::ClassifyObject(pDict.Get()), PDF::ImageKeys);
}

// The function returns whether the text had to change and hands the usable text back through its
// second argument. Bytes that are not valid UTF-8 are read as single-byte characters and
// rewritten: E9 becomes C3 A9, and 80 becomes the euro sign E2 82 AC. Valid text is only
// shortened, to at most 127 bytes.
TEST(ConverterHooksRoles, RepairNameText) {
    const std::string ascii130(130, 'a');
    // 98 bytes plus one 2-byte character make 100 bytes of valid UTF-8, under the limit, so this
    // text must come back unchanged.
    const std::string utf8_100 = std::string(98, 'b') + "\xC3\xA9";
    // 126 ASCII bytes then a 2-byte character: the character does not fit in 127 bytes.
    const std::string longUtf8 = std::string(126, 'c') + "\xC3\xA9" + "dd";
    struct SCase {
        std::string text;
        bool changed;
        std::string result;
    } cases[] = {
        {ascii130, true, std::string(127, 'a')},
        {"\xE9", true, "\xC3\xA9"},
        {utf8_100, false, utf8_100},
        {longUtf8, true, std::string(126, 'c')},
        {"A\x80", true, "A\xE2\x82\xAC"},
        {"", false, ""},
        {"\xC3", true, "\xC3\x83"},
    };
    for (const SCase& c : cases) {
        // The string starts empty for each case, so the rows marked unchanged also prove that the
        // result is filled in when the function returns false.
        std::string result;
        EXPECT_EQ(PDF::RepairNameText(c.text, result), c.changed) << c.text.size();
        EXPECT_EQ(result, c.result) << c.text.size();
        EXPECT_LE(result.size(), 127u);
    }
    // Invalid text of 200 bytes is converted and cut at a character within 127 bytes.
    std::string result;
    // Each E9 byte grows to two bytes, 400 in all. 63 whole characters take 126 bytes and a 64th
    // would need 128, so the result is 126 bytes long and not 127.
    EXPECT_TRUE(PDF::RepairNameText(std::string(200, '\xE9'), result));
    EXPECT_EQ(result.size(), 126u);
}

// Scalar hooks ----------------------------------------------------------------------------------

class CHookConverter {
public:
    // The compliance level is set before a test gets hold of the converter, because the limits
    // applied by the conversions depend on it.
    explicit CHookConverter(PDF::TPDFCompliance nCode) : m_converter(m_log.Handler()) {
        m_converter.SetCompliance(nCode);
    }
    PDF::CConverter& operator*() { return m_converter; }
    PDF::CConverter* operator->() { return &m_converter; }

private:
    // The log must stay declared ahead of the converter: members are constructed in this order and
    // the converter is given the log's handler. On destruction the order is reversed, so the
    // handler outlives the converter.
    convtest::CLog m_log;
    PDF::CConverter m_converter;
};

TEST(ConverterHooksScalars, RealLimitsByPart) {
    struct SCase {
        PDF::TPDFCompliance level;
        double value;
        bool integer;
        double expected;
    } cases[] = {
        {PDF::kCompliancePDFA1b, 50000.7, true, 50000},
        {PDF::kCompliancePDFA1b, -40000.2, true, -40000},
        {PDF::kCompliancePDFA1b, 5e10, true, 2147483647.0},
        {PDF::kCompliancePDFA1b, -5e10, true, -2147483648.0},
        {PDF::kCompliancePDFA1b, 32767.0, false, 32767.0},
        {PDF::kCompliancePDFA2b, 5e38, false, 3.4e38},
        {PDF::kCompliancePDFA2b, -5e38, false, -3.4e38},
        {PDF::kCompliancePDFA2b, 50000.7, false, 50000.7},
        {PDF::kCompliancePDFA2b, 1e-39, false, 0.0},
        {PDF::kCompliancePDFA3b, -1e-41, false, 0.0},
        {PDF::kCompliancePDFA2b, 1.2e-38, false, 1.2e-38},
        {PDF::kCompliancePDFA2b, -0.0, false, 0.0},
        {PDF::kCompliancePDFA1b, 1e-39, false, 1e-39},
    };
    for (const SCase& c : cases) {
        CHookConverter converter(c.level);
        CObjectPtr pReal(new PDF::CRealObject(c.value));
        CObjectPtr pResult = converter->ConvertReal(pReal.Get());
        ASSERT_FALSE(pResult.IsNull());
        // The type needs its own check, since an integer object also answers GetRealValue and the
        // value alone would not show which kind came back.
        EXPECT_EQ(pResult->GetType(), c.integer ? PDF::eInteger : PDF::eReal) << c.value;
        // This comparison treats 0.0 and -0.0 as equal, so the sign of a zero result is not
        // covered here.
        EXPECT_DOUBLE_EQ(pResult->GetRealValue(), c.expected) << c.value;
    }
}

// The clamp by role comes ahead of the general conversion of reals. 40000.5 under PDF/A-1 shows
// the order: with the number role it gives 32767, whereas the general rule would have made it the
// integer 40000. PDF/A-2 clamps at 2147483647 instead. The integer role limits the range but does
// not round, so 12.9 stays 12.9.
TEST(ConverterHooksScalars, NumberRolesClampBeforeDispatch) {
    struct SCase {
        PDF::TPDFCompliance level;
        const void* role;
        CObjectPtr value;
        double expected;
    } cases[] = {
        {PDF::kCompliancePDFA1b, PDF::NumberTag, CObjectPtr(new PDF::CRealObject(40000.5)), 32767},
        {PDF::kCompliancePDFA1b, PDF::NumberTag, CObjectPtr(new PDF::CIntegerObject(100000)), 32767},
        {PDF::kCompliancePDFA1b, PDF::NumberTag, CObjectPtr(new PDF::CRealObject(-1e9)), -32767},
        {PDF::kCompliancePDFA2b, PDF::NumberTag, CObjectPtr(new PDF::CRealObject(3e9)), 2147483647.0},
        {PDF::kCompliancePDFA2b, PDF::NumberTag, CObjectPtr(new PDF::CRealObject(40000.5)), 40000.5},
        {PDF::kCompliancePDFA2b, PDF::IntegerTag,
         CObjectPtr(new PDF::CIntegerObject(static_cast<int64_t>(4294967296LL))), 2147483647.0},
        {PDF::kCompliancePDFA2b, PDF::IntegerTag, CObjectPtr(new PDF::CRealObject(12.9)), 12.9},
    };
    for (const SCase& c : cases) {
        CHookConverter converter(c.level);
        // Traverse takes the role from this member and not from an argument, so it has to be set
        // before the call.
        converter->m_keyTag = c.role;
        CObjectPtr pResult = converter->Traverse(c.value.Get());
        ASSERT_FALSE(pResult.IsNull());
        EXPECT_DOUBLE_EQ(pResult->GetRealValue(), c.expected);
    }
    // An action entry that is neither a dictionary nor an array is removed.
    CHookConverter converter(PDF::kCompliancePDFA2b);
    converter->m_keyTag = PDF::ActionKeys;
    CObjectPtr pString(new PDF::CStringObject(PDF::CString("x")));
    EXPECT_TRUE(converter->Traverse(pString.Get()).IsNull());
}

// Width arrays: an element that is an array holds numbers, the others are integers; under the
// PDF/A-1 limits only numbers are clamped to 32767.
TEST(ConverterHooksScalars, WidthArrayElementRoles) {
    // The same 40000 stands at the outer and the inner level, so a difference between the two
    // results can only come from the role given to each element. Without a role neither is
    // clamped, since 40000 is already an integer.
    CObjectPtr pInner(new PDF::CArrayObject());
    pInner->Add(CObjectPtr(new PDF::CIntegerObject(40000)));
    CObjectPtr pWidths(new PDF::CArrayObject());
    pWidths->Add(CObjectPtr(new PDF::CIntegerObject(40000)));
    pWidths->Add(pInner);
    struct SCase {
        const void* role;
        double first;
        double inner;
    } cases[] = {{PDF::WidthsTag, 40000, 32767}, {PDF::VerticalWidthsTag, 40000, 32767}, {nullptr, 40000, 40000}};
    for (const SCase& c : cases) {
        CHookConverter converter(PDF::kCompliancePDFA1b);
        converter->m_keyTag = c.role;
        // One input array serves all three rows. The last row expects 40000 inside the inner
        // array, so the earlier traversals must build new objects and leave the input as it was.
        CObjectPtr pResult = converter->Traverse(pWidths.Get());
        ASSERT_FALSE(pResult.IsNull());
        ASSERT_EQ(pResult->GetSize(), 2);
        EXPECT_DOUBLE_EQ((*pResult)[0]->GetRealValue(), c.first);
        ASSERT_EQ((*pResult)[1]->GetSize(), 1);
        EXPECT_DOUBLE_EQ((*(*pResult)[1])[0]->GetRealValue(), c.inner);
        // Elements are visited under roles of their own, and the array's role has to be back in
        // place afterwards, or whatever is converted next would be handled under the wrong one.
        EXPECT_EQ(converter->m_keyTag, c.role);
    }
}

// Gives the form of a PDF text string in UTF-16: the mark FE FF, then each unit with its high byte
// first. A character beyond the basic plane arrives as two units and takes four bytes.
std::string Utf16BE(const std::u16string& text) {
    std::string s = "\xFE\xFF";
    for (char16_t u : text) {
        s += static_cast<char>(u >> 8);
        s += static_cast<char>(u & 0xFF);
    }
    return s;
}

// The copy is made from pointer and length, so zero bytes inside UTF-16 text do not end it, and it
// stays valid after a temporary object passed in has gone.
std::string Bytes(const CObjectPtr& p) {
    PDF::CString& s = p->GetStringValue();
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

// The limit is 65535 bytes under PDF/A-1 and 32767 under PDF/A-2, measured on the text as written
// out. That is why 19999 letters in UTF-16, 40000 bytes on input, are not cut: they fit the
// single-byte encoding and shrink to 19999 bytes.
TEST(ConverterHooksScalars, StringLimitsByRole) {
    // Characters outside PDFDocEncoding keep the text in UTF-16; a pair of units is not split.
    std::u16string wide;
    // The mark and 16382 units fill 2 + 32764 = 32766 bytes. The next character is a pair of four
    // bytes and would reach 32770, beyond 32767, so the text must end just before it, at 32766.
    for (int i = 0; i < 16382; ++i)
        wide += u'\u4E2D';
    wide += u"\U0001F600";
    wide += u"\u4E2D";
    struct SCase {
        PDF::TPDFCompliance level;
        const void* role;
        std::string text;
        size_t expectedLength;
    } cases[] = {
        {PDF::kCompliancePDFA1b, PDF::FieldValueTag, std::string(70000, 'x'), 65535},
        {PDF::kCompliancePDFA2b, PDF::FieldValueTag, std::string(70000, 'x'), 32767},
        {PDF::kCompliancePDFA2b, PDF::OutlineItemTag, Utf16BE(std::u16string(19999, u'a')), 19999},
        {PDF::kCompliancePDFA2b, PDF::StructTextTag, Utf16BE(wide), 32766},
        {PDF::kCompliancePDFA1b, PDF::DocumentInfoTag, std::string(70000, 'k'), 65535},
        {PDF::kCompliancePDFA2b, PDF::DocumentInfoTag, Utf16BE(wide), 32766},
        // Strings of every other role are cut too: text strings at a whole character, other
        // strings at the limit.
        {PDF::kCompliancePDFA2b, PDF::PageLabelsTag, std::string(40000, 'y'), 32767},
        {PDF::kCompliancePDFA2b, PDF::FieldValueTag, Utf16BE(wide), 32766},
        {PDF::kCompliancePDFA2b, nullptr, Utf16BE(wide), 32766},
        {PDF::kCompliancePDFA1b, nullptr, std::string(70000, '\x01'), 65535},
        {PDF::kCompliancePDFA2b, nullptr, "\xEF\xBB\xBF" "AB", 2},
    };
    for (const SCase& c : cases) {
        CHookConverter converter(c.level);
        converter->m_keyTag = c.role;
        // The length is passed explicitly because the UTF-16 rows contain zero bytes, at which a
        // plain C string would stop.
        CObjectPtr pString(new PDF::CStringObject(c.text.data(), static_cast<int>(c.text.size())));
        CObjectPtr pResult = converter->ConvertString(pString.Get());
        ASSERT_FALSE(pResult.IsNull());
        const std::string bytes = Bytes(pResult);
        EXPECT_EQ(bytes.size(), c.expectedLength) << c.text.size();
        // Only the rows with the long UTF-16 text go through these checks: the mark must survive
        // the cut, and the text must end on a whole character.
        if (c.text == Utf16BE(wide)) {
            ASSERT_GE(bytes.size(), 4u);
            EXPECT_EQ(bytes.substr(0, 2), "\xFE\xFF");
            // The last two bytes form the final unit, high byte first. A value from D800 to DBFF
            // is the first half of a pair, and at the end of the text it would mean that the
            // second half was lost.
            const unsigned last = (static_cast<unsigned char>(bytes[bytes.size() - 2]) << 8) |
                                  static_cast<unsigned char>(bytes.back());
            EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "cut inside a surrogate pair";
        }
    }
    CHookConverter converter(PDF::kCompliancePDFA2b);
    // The literal is written in two pieces because a hex escape takes in every hex digit after it,
    // and A and B are such digits. The UTF-8 mark of three bytes is dropped, leaving two of the
    // five bytes.
    CObjectPtr pBom(new PDF::CStringObject("\xEF\xBB\xBF" "AB", 5));
    EXPECT_EQ(Bytes(converter->ConvertString(pBom.Get())), "AB");
}

// The 127-byte limit on names is applied under PDF/A-2. Under PDF/A-1 the same 200-byte name
// passes through whole.
TEST(ConverterHooksScalars, NamesByPart) {
    const std::string longName(200, 'n');
    {
        CHookConverter converter(PDF::kCompliancePDFA2b);
        CObjectPtr pName(new PDF::CNameObject(longName.c_str()));
        CObjectPtr pResult = converter->ConvertName(pName.Get());
        EXPECT_EQ(std::string(pResult->GetName()), std::string(127, 'n'));
    }
    {
        CHookConverter converter(PDF::kCompliancePDFA1b);
        CObjectPtr pName(new PDF::CNameObject(longName.c_str()));
        EXPECT_EQ(std::string(converter->ConvertName(pName.Get())->GetName()), longName);
    }
}

// Device colour and output intents through the tool --------------------------------------------

class CFolder {
public:
    CFolder() {
        // mkdtemp overwrites the six X characters in the buffer it is given and creates the
        // directory, so the pattern must be a writable string, and it holds the real path only
        // after the call.
        std::string pattern = (fs::temp_directory_path() / "pdfhooks-test-XXXXXX").string();
        m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~CFolder() {
        std::error_code ec;
        // The overload with an error code does not report failures by throwing, which matters in a
        // destructor.
        fs::remove_all(m_path, ec);
    }
    std::string operator/(const char* sz) const { return m_path + "/" + sz; }

private:
    std::string m_path;
};

// Binary mode keeps the bytes exactly as built, on which the cross-reference offsets depend. The
// stream closes on return, so a tool started next reads the complete file.
void WriteText(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// A one-page PDF painting a 2 x 2 image in the colour space, with optional extra catalog entries
// and extra objects (numbered from 6).
std::string MakeImagePdf(const std::string& colorSpace, int nComponents, const std::string& catalogExtra = "",
                         const std::vector<std::string>& extraObjects = {}, const std::string& extraXObjects = "",
                         const std::string& extraContent = "") {
    // Entry i holds the byte position of object i + 1; the cross-reference table is written from
    // this list.
    std::vector<size_t> offsets;
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // An object's number is its place in the order of these calls. The bodies refer to each other
    // by fixed numbers (2 pages, 3 page, 4 image, 5 content), so moving a call or adding one in
    // between breaks those references and shifts the extra objects away from 6.
    auto add = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /XObject << /X 4 0 R " +
        extraXObjects + " >> >> >>");
    // Four pixels of one byte per component: 4 bytes for gray, 12 for RGB, 16 for CMYK, all at
    // about half intensity.
    const std::string samples(static_cast<size_t>(4 * nComponents), '\x80');
    add("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace " + colorSpace +
        " /BitsPerComponent 8 /Length " + std::to_string(samples.size()) + " >>\nstream\n" + samples +
        "\nendstream");
    // The matrix stretches the unit square of the image over the whole 200 x 200 page. The closing
    // Q restores the plain page coordinates for the extra content, which must begin with a space
    // so as not to run into that operator.
    const std::string content = "q 200 0 0 200 0 0 cm /X Do Q" + extraContent;
    add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (const std::string& body : extraObjects)
        add(body);
    // Taken before the table is appended, since startxref has to give the position of the word
    // xref itself.
    const size_t nXref = pdf.size();
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // Every entry must be exactly 20 bytes, as readers find entries by multiplication: 10
        // digits, a space, 5 digits, a space, the letter n, a space and the line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(nXref) + "\n%%EOF\n";
    return pdf;
}

// The arguments keep the caller's order behind the tool's path, which matters because options take
// effect one after another. A run is limited to 120 seconds.
tooltest::SProcess Convert(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tooltest::ToolPath("pdfconvert")};
    argv.insert(argv.end(), args.begin(), args.end());
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 120;
    return tooltest::RunProcess(argv, limits);
}

// The output uncompressed, objects in the clear.
std::string Expand(const std::string& path) {
    tooltest::SProcess r = tooltest::RunProcess({"/usr/bin/qpdf", "--qdf", "--object-streams=disable", path, "-"});
    return r.m_out;
}

// The output is put in place for the results 0, 5 and 6.
bool Written(const tooltest::SProcess& r) {
    return r.m_nExit == 0 || r.m_nExit == 5 || r.m_nExit == 6;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Takes over the profile handle and closes it whether or not saving succeeded. A null handle gives
// false, so the result of a create call can be passed straight in. Version 0 leaves the profile's
// own version in place.
bool SaveProfile(cmsHPROFILE h, const std::string& path, double version = 0) {
    if (h == nullptr)
        return false;
    if (version != 0)
        cmsSetProfileVersion(h, version);
    const bool b = cmsSaveProfileToFile(h, path.c_str()) != 0;
    cmsCloseProfile(h);
    return b;
}

TEST(ConverterHooksColour, DeviceRGBBecomesCalibratedOnce) {
    CFolder folder;
    const std::string in = folder / "rgb.pdf", out = folder / "out.pdf";
    WriteText(in, MakeImagePdf("/DeviceRGB", 3));
    tooltest::SProcess r = Convert({in, out});
    ASSERT_TRUE(Written(r)) << r.m_out << r.m_err;
    const std::string text = Expand(out);
    EXPECT_TRUE(Has(text, "/CalRGB")) << text.substr(0, 3000);
    // 0.4124 is the X value of the red primary in the sRGB matrix, so the calibrated space has to
    // describe sRGB and not just any RGB.
    EXPECT_TRUE(Has(text, "0.4124") && Has(text, "/WhitePoint"));
    size_t nEvents = 0;
    // Each search resumes one character past the previous hit, so repeated messages are counted
    // separately.
    for (size_t at = 0; (at = r.m_out.find("Create calibrated color space substitute for DeviceRGB", at)) !=
                        std::string::npos;
         ++at)
        ++nEvents;
    EXPECT_LE(nEvents, 1u) << r.m_out;
}

// DeviceGray without an output intent gets a gray profile of the sRGB tone curve: its grays stay
// the grays the viewers draw for DeviceGray. (The calibrated gray of gamma 2.2 came out tinted in
// poppler, 0.9 g as 250 225 221, and darker in the shadows in Ghostscript.)
TEST(ConverterHooksColour, DeviceGrayKeepsItsGrays) {
    CFolder folder;
    const std::string in = folder / "gray.pdf";
    // Five bands of gray over the 2 x 2 image of 0.5.
    std::string bands;
    const double levels[] = {0.1, 0.3, 0.6, 0.8, 0.9};
    // Each band is 40 units wide and 100 high along the bottom edge. For i = 2 the text is "
    // 0.600000 g 80 0 40 100 re f", covering x from 80 to 120. The upper half of the page still
    // shows the image.
    for (int i = 0; i < 5; ++i)
        bands += " " + std::to_string(levels[i]) + " g " + std::to_string(40 * i) + " 0 40 100 re f";
    WriteText(in, MakeImagePdf("/DeviceGray", 1, "", {}, "", bands));
    auto render = [&](const std::string& pdf, const std::string& base, bool bMupdf) {
        return bMupdf ? convtest::RenderRgbMupdf(pdf, base) : convtest::RenderRgb(pdf, base);
    };
    for (const char* szLevel : {"pdfa-1b", "pdfa-2b"}) {
        SCOPED_TRACE(szLevel);
        const std::string out = folder / (std::string(szLevel) + ".pdf").c_str();
        tooltest::SProcess r = Convert({in, out, "--level", szLevel});
        ASSERT_EQ(r.m_nExit, 0) << r.m_out << r.m_err;
        EXPECT_TRUE(Has(r.m_out, "Generate generic gray color profile.")) << r.m_out;
        const std::string text = Expand(out);
        // The substitute must be a one-component profile space with DeviceGray as its alternate.
        EXPECT_TRUE(Has(text, "/Alternate /DeviceGray") && Has(text, "/N 1")) << text.substr(0, 3000);
        EXPECT_FALSE(Has(text, "/CalGray"));
        EXPECT_EQ(tooltest::RunProcess({tooltest::ToolPath("pdfcheck"), out, "--level", szLevel}).m_nExit, 0);
        for (bool bMupdf : {false, true}) {
            SCOPED_TRACE(bMupdf ? "mutool" : "pdftoppm");
            // Input and output are drawn by the same renderer and compared with each other, so the
            // renderer's own way of showing DeviceGray is the reference and no fixed pixel values
            // are needed.
            const convtest::SRgbPage a = render(in, folder / "in", bMupdf), b = render(out, folder / "out", bMupdf);
            ASSERT_FALSE(a.pixels.empty());
            ASSERT_EQ(a.pixels.size(), b.pixels.size());
            // One pixel inside each band and one of the image above them.
            for (int i = 0; i <= 5; ++i) {
                // The bands are sampled at their centres, x = 20, 60, 100, 140 and 180. Rows count
                // from the top, so h - 50 falls in the bands at the bottom and h - 150 in the
                // image above. The positions count on one pixel per page unit.
                const int x = i < 5 ? 40 * i + 20 : 100, y = i < 5 ? a.h - 50 : a.h - 150;
                // Rows follow one another with three bytes per pixel: at a width of 200, the point
                // x = 60, y = 150 starts at 3 * (150 * 200 + 60) = 90180.
                const size_t at = 3 * (static_cast<size_t>(y) * static_cast<size_t>(a.w) + static_cast<size_t>(x));
                for (size_t c = 0; c < 3; ++c)
                    EXPECT_NEAR(b.pixels[at + c], a.pixels[at + c], 2) << "band " << i << " channel " << c;
            }
        }
    }
}

TEST(ConverterHooksColour, DeviceCMYKGetsGeneratedIntent) {
    CFolder folder;
    const std::string in = folder / "cmyk.pdf", out = folder / "out.pdf";
    WriteText(in, MakeImagePdf("/DeviceCMYK", 4));
    tooltest::SProcess r = Convert({in, out});
    ASSERT_TRUE(Written(r)) << r.m_out << r.m_err;
    tooltest::SProcess json = tooltest::RunProcess({"/usr/bin/qpdf", "--json", out});
    EXPECT_TRUE(Has(json.m_out, "\"/S\": \"/GTS_PDFA1\"")) << json.m_out.substr(0, 2000);
    EXPECT_TRUE(Has(json.m_out, "\"/N\": 4"));
    // Unlike DeviceRGB, which is replaced, the CMYK space stays in the file as it is; the
    // four-component output intent is what gives it a meaning.
    EXPECT_TRUE(Has(json.m_out, "\"/ColorSpace\": \"/DeviceCMYK\""));
}

TEST(ConverterHooksColour, ProfileSettings) {
    CFolder folder;
    const std::string rgb = folder / "rgb.icc", lab = folder / "lab.icc", v4 = folder / "v4.icc";
    // Three profiles cover the decisions below: RGB at version 2.1, Lab, and RGB at version 4.3.
    ASSERT_TRUE(SaveProfile(cmsCreate_sRGBProfile(), rgb, 2.1));
    ASSERT_TRUE(SaveProfile(cmsCreateLab4Profile(nullptr), lab));
    ASSERT_TRUE(SaveProfile(cmsCreate_sRGBProfile(), v4, 4.3));

    // Errors reach the converter's error context with their codes.
    struct SCase {
        // Acceptance depends on both the profile and the level: the version 4.3 profile is refused
        // for PDF/A-1 but taken for PDF/A-2, while Lab is refused at PDF/A-2 as well. Each kind of
        // refusal, including a missing file, has a distinct code.
        PDF::TPDFCompliance level;
        std::string path;
        bool accepted;
        uint32_t error;
    } cases[] = {
        {PDF::kCompliancePDFA2b, rgb, true, 0},
        {PDF::kCompliancePDFA2b, lab, false, 0x83410517},
        {PDF::kCompliancePDFA1b, v4, false, 0x03418518},
        {PDF::kCompliancePDFA2b, v4, true, 0},
        {PDF::kCompliancePDFA2b, folder / "missing.icc", false, 0x80410101},
    };
    for (const SCase& c : cases) {
        convtest::CLog log;
        PDF::CConverter converter(log.Handler());
        // The profile is judged against the level in force when it is set, so the level has to
        // come first.
        converter.SetCompliance(c.level);
        EXPECT_EQ(converter.SetOutputIntentProfile(c.path.c_str()), c.accepted) << c.path;
        if (c.accepted) {
            EXPECT_EQ(converter.m_outputIntentProfileKind, 1);
        } else {
            EXPECT_EQ(log.Handler()->GetLastCode(), c.error) << c.path;
        }
    }

    // The tool applies the options in their order.
    const std::string in = folder / "rgb.pdf", out = folder / "out.pdf";
    WriteText(in, MakeImagePdf("/DeviceRGB", 3));
    // The level is already PDF/A-1 when the profile is read, so the version 4.3 profile is refused
    // with result 3.
    EXPECT_EQ(Convert({in, out, "--level", "pdfa-1b", "--output-intent", v4}).m_nExit, 3);
    // The same options the other way round: the profile is checked while the default level still
    // applies, which accepts it, and the later change of level must not bring back result 3.
    EXPECT_NE(Convert({in, out, "--output-intent", v4, "--level", "pdfa-1b"}).m_nExit, 3);
    EXPECT_EQ(Convert({in, out, "--output-intent", lab}).m_nExit, 3);

    // A device profile replaces the calibrated substitute: DeviceRGB becomes a profile-based space
    // of three components, and the log names the file used.
    tooltest::SProcess r = Convert({in, out, "--device-profile", rgb});
    ASSERT_TRUE(Written(r)) << r.m_out << r.m_err;
    const std::string text = Expand(out);
    EXPECT_TRUE(Has(text, "/ICCBased")) << text.substr(0, 3000);
    EXPECT_TRUE(Has(text, "/Alternate /DeviceRGB"));
    EXPECT_TRUE(Has(text, "/N 3"));
    EXPECT_TRUE(Has(r.m_out, "rgb.icc")) << r.m_out;
}

TEST(ConverterHooksColour, InputIntentCopiedWhenItFits) {
    CFolder folder;
    const std::string rgb = folder / "rgb.icc", v4 = folder / "v4.icc";
    ASSERT_TRUE(SaveProfile(cmsCreate_sRGBProfile(), rgb, 2.1));
    ASSERT_TRUE(SaveProfile(cmsCreate_sRGBProfile(), v4, 4.3));
    // Wraps the profile file as a stream object. It is passed as the first extra object and so
    // gets number 6, the number both intents below refer to.
    auto profileObject = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return "<< /N 3 /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const std::string intents =
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (x) /DestOutputProfile 6 0 R >> "
        "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 6 0 R >>]";
    // The version 2.1 profile is allowed at PDF/A-2, so the intent is copied and DeviceRGB can
    // stay. Version 4.3 is not allowed at PDF/A-1, so the intent is dropped and the colours get
    // the calibrated substitute instead.
    struct SCase {
        const char* level;
        std::string profile;
        bool copied;
    } cases[] = {{"pdfa-2b", rgb, true}, {"pdfa-1b", v4, false}};
    for (const SCase& c : cases) {
        const std::string in = folder / "intent.pdf", out = folder / "out.pdf";
        WriteText(in, MakeImagePdf("/DeviceRGB", 3, intents, {profileObject(c.profile)}));
        tooltest::SProcess r = Convert({in, out, "--level", c.level, "--force"});
        ASSERT_TRUE(Written(r)) << r.m_out << r.m_err;
        EXPECT_EQ(Has(r.m_out, "Copy RGB output intent from input document."), c.copied) << r.m_out;
        const std::string text = Expand(out);
        EXPECT_EQ(Has(text, "/CalRGB"), !c.copied) << c.level;
        // PDF/A-2 keeps the other intent, sharing the PDF/A intent's profile.
        EXPECT_EQ(Has(text, "/GTS_PDFX"), c.copied) << c.level;
    }
}

TEST(ConverterHooksColour, PageBoxesClampedWithOneEvent) {
    // A box too large is reduced; one placed beyond the numbers of the level is moved within
    // them, its size kept.
    struct SCase {
        // In the first row the width 20000 comes down to 14399.9 and the height 2 goes up to 3. In
        // the second the height is cut to 14399.9 and the box moved under 32767, so its lower edge
        // is 32767 - 14399.9 = 18367.1. The third has its corners reversed and is moved up to
        // start at -2147483647.
        const char* box;
        const char* level;
        const char* expected;
        const char* event;
    } cases[] = {
        {"[0 0 20000 2]", "pdfa-2b", "0.00     0.00 14399.90     3.00", "Reduce oversized page boundary."},
        {"[0 30000 9 50000]", "pdfa-1b", "0.00 18367.10     9.00 32767.00", "Clip number value that exceeds"},
        {"[0 0 9 -2200000000]", "pdfa-2b", "0.00 -2147483647.00     9.00 -2147469247.10",
         "Clip number value that exceeds"},
    };
    for (const SCase& c : cases) {
        CFolder folder;
        const std::string in = folder / "box.pdf", out = folder / "out.pdf";
        std::string pdf = MakeImagePdf("/DeviceGray", 1);
        // The page dictionary written without spaces and padded to the same length keeps the
        // cross-reference offsets.
        const std::string page = "/MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /XObject << /X 4 0 R  >> >> >>";
        std::string compact = std::string("/MediaBox") + c.box + "/Contents 5 0 R/Resources<</XObject<</X 4 0 R>>>>>>";
        // The search text must match what MakeImagePdf writes byte for byte, including the two
        // spaces after "4 0 R" left by the empty extra entries. A change to that page dictionary
        // has to be repeated here.
        const size_t nAt = pdf.find(page);
        ASSERT_NE(nAt, std::string::npos);
        ASSERT_LE(compact.size(), page.size());
        compact.resize(page.size(), ' ');
        pdf.replace(nAt, page.size(), compact);
        WriteText(in, pdf);
        tooltest::SProcess r = Convert({in, out, "--level", c.level});
        ASSERT_TRUE(r.m_nExit == 0 || r.m_nExit == 5) << c.box << r.m_out << r.m_err;
        tooltest::SProcess info = tooltest::RunProcess({"/usr/bin/pdfinfo", "-box", out});
        const size_t nBox = info.m_out.find("MediaBox:");
        ASSERT_NE(nBox, std::string::npos) << info.m_out;
        // The expected numbers must begin at the first character that is not a space after the 9
        // characters of "MediaBox:". A match further on, in the line of another box, therefore
        // does not count.
        EXPECT_EQ(info.m_out.find(c.expected, nBox), info.m_out.find_first_not_of(" ", nBox + 9))
            << c.box << info.m_out;
        size_t nEvents = 0;
        for (size_t at = 0; (at = r.m_out.find(c.event, at)) != std::string::npos; ++at)
            ++nEvents;
        EXPECT_EQ(nEvents, 1u) << c.box << r.m_out;
    }
}

// An image of one component in the colour space, as an extra object.
std::string OneComponentImage(const std::string& colorSpace) {
    // The length 4 matches the 2 x 2 samples of one byte each and has to change with them.
    return "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace " + colorSpace +
           " /BitsPerComponent 8 /Length 4 >>\nstream\n\x80\x80\x80\x80\nendstream";
}

TEST(ConverterHooksColour, ColourSpaceArraysRepaired) {
    CFolder folder;
    const std::string in = folder / "cs.pdf", out = folder / "out.pdf";
    const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>";
    const std::string tintGray = "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
    // The extra objects are numbered from 6 in list order: the two Separation images are 6 and 7,
    // the tint functions 8 and 9, the DeviceN image 10. The references inside the arrays and the
    // resource names rely on this. /A is painted before /B, which makes the CMYK version of Spot
    // the first one met.
    WriteText(in, MakeImagePdf("[/I /G 1 <0080>]", 1, "",
                               {OneComponentImage("[/Separation /Spot /DeviceCMYK 8 0 R]"),
                                OneComponentImage("[/Separation /Spot /DeviceGray 9 0 R]"), tint, tintGray,
                                OneComponentImage("[/DeviceN [/Lonely] /DeviceGray 9 0 R]")},
                               "/A 6 0 R /B 7 0 R /C 10 0 R", " q /A Do Q q /B Do Q q /C Do Q"));
    tooltest::SProcess r = Convert({in, out});
    ASSERT_TRUE(Written(r)) << r.m_out << r.m_err;
    tooltest::SProcess json = tooltest::RunProcess({"/usr/bin/qpdf", "--json", out});
    const std::string& text = json.m_out;
    // The abbreviation is expanded; its gray base is covered by the generated substitute.
    EXPECT_TRUE(Has(text, "\"/Indexed\"")) << text;
    // The closing quote and comma limit the search to the abbreviation as an array element, so
    // /Indexed does not match.
    EXPECT_FALSE(Has(text, "\"/I\",")) << text;
    // Both Separations of one colorant share the first one's alternate space and tint transform.
    size_t nSpot = 0;
    for (size_t at = 0; (at = text.find("\"/Spot\",", at)) != std::string::npos; ++at) {
        ++nSpot;
        // The searched text is 8 characters long, so the next quote opens the element after the
        // colorant name, which in a Separation array is the alternate space. It must be DeviceCMYK
        // for the image that came in with DeviceGray too.
        const size_t nNext = text.find('"', at + 8);
        ASSERT_NE(nNext, std::string::npos);
        EXPECT_EQ(text.compare(nNext, 13, "\"/DeviceCMYK\""), 0) << text.substr(at, 80);
    }
    EXPECT_GE(nSpot, 2u) << text;
    // The DeviceN colorant without a Separation gets a synthesised one (256 samples) in its
    // Colorants.
    EXPECT_TRUE(Has(text, "\"/Lonely\"")) << text;
    EXPECT_TRUE(Has(text, "\"/Colorants\"")) << text;
    // A Size whose value is an array belongs to a sampled function; the trailer's Size is a plain
    // number and does not match.
    EXPECT_TRUE(Has(text, "\"/Size\": [\n")) << text;
    EXPECT_TRUE(Has(text, "\"/DeviceCMYK\"")) << text;
}

} // namespace hookstest
