// The shared value checks (deep comparison, NUL strings, integer reference chains, array
// lengths, rendering intents), the colour-space description, the font count, what a run
// forgets before it starts, the PDF 1.4 based answer, the upgrade state of hidden optional
// content and the page's blending colour space.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/text.h"
#include "colour/families.h"
#include "colour/pdfcolorspace.h"
#include "pdf/content/contentparser.h"
#include "pdf/document/document.h"
#include "pdf/objects/values.h"
#include "text/fonts/font.h"
#include "validator/validator.h"
#include "pdf_builder.h"

namespace {

// Expects text that ends in a zero unit. A null pointer counts as length 0 and gives an empty
// string, so an error without a certain text can be recorded like the others.
std::string Utf8(const unsigned short* sz) {
    size_t n = 0;
    while (sz != nullptr && sz[n] != 0)
        ++n;
    std::string out(n * 3 + 4, '\0');
    out.resize(BSE::Utf16ToUtf8(sz, n, &out[0], out.size()));
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

// The numbers start at -1, which stands for "not given". That keeps a missing number apart from a
// real 0, such as the length reported for a null array.
struct STaken {
    uint32_t m_nCode;
    uint32_t m_nCategory;
    std::string m_key, m_v1, m_v2;
    long m_n1 = -1, m_n2 = -1;
};

// Sees every error taken, also while a run's observer is attached.
class CHandler : public BSE::CErrorHandler, public BSE::IErrorListener {
public:
    CHandler() {
        SetThreshold(0);
        AddListener(this);
    }
    // Taken off the list here, while the listener part of the object still exists.
    ~CHandler() override { RemoveListener(this); }
    void OnReport(uint32_t, va_list) override {}
    // Records nothing, because OnErrorTaken does; adding the error here too would count it twice.
    bool OnHandleError(BSE::IError*) override { return false; }
    // Copies the texts and numbers out, so a record stays usable whatever becomes of the error
    // object. An error that is no context error keeps empty texts and -1.
    void OnErrorTaken(const BSE::IError* pError) override {
        STaken t{pError->GetCode(), PDF::GetIssueCategory(pError), "", "", ""};
        if (auto* p = dynamic_cast<const BSE::CContextError*>(pError)) {
            t.m_key = Utf8(p->GetText("key"));
            t.m_v1 = Utf8(p->GetText("v1"));
            t.m_v2 = Utf8(p->GetText("v2"));
            t.m_n1 = p->GetIntegerValue("n1", -1);
            t.m_n2 = p->GetIntegerValue("n2", -1);
        }
        m_taken.push_back(t);
    }
    // Findings of the code (of the category only, when one is given).
    int Count(uint32_t nCode, uint32_t nCategory = 0) const {
        // Category 0 means "whatever the category", so it cannot be used to ask for findings whose
        // category is 0.
        int n = 0;
        for (const STaken& t : m_taken)
            n += t.m_nCode == nCode && (nCategory == 0 || t.m_nCategory == nCategory);
        return n;
    }
    // Gives the first match in order of arrival, or null. The pointer leads into the vector, so
    // adding to or clearing the list ends its validity.
    const STaken* Find(uint32_t nCode) const {
        for (const STaken& t : m_taken)
            if (t.m_nCode == nCode)
                return &t;
        return nullptr;
    }
    std::vector<STaken> m_taken;
};

// Produces the zlib format that FlateDecode expects. The length goes in as the size of the buffer,
// chosen for the worst case, and comes back as the bytes written, to which the string is then cut.
std::string Deflate(const std::string& data) {
    uLongf n = compressBound(data.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(data.data()), data.size(), 9);
    out.resize(n);
    return out;
}

// A validator opened over the bytes (kept in memory) for a compliance.
struct SOpened {
    // The order of these members matters: the document takes the handler and the validator takes
    // the document, so each must exist before the next and outlive it.
    CHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    PDF::CValidator m_validator{&m_document};
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream;
    bool m_bOpened = false;

    SOpened(const std::string& bytes, PDF::TPDFCompliance nCompliance) {
        // The services, colour spaces and fonts are installed before the file is opened, so that
        // they are in place for whatever opening or a later check creates.
        PDF::InstallContentServices();
        PDF::InstallColorSpaceFamilies();
        PDF::InstallFontObjects();
        m_pStream = readertest::MemoryOf(bytes);
        m_bOpened = m_validator.Open(m_pStream.Get(), PDF::CTextString(), nCompliance);
        // Drops what opening reported, so a test sees only the findings of its own calls. Whether
        // opening worked is left in the flag, which tests assert first.
        m_handler.m_taken.clear();
    }
    // Members are destroyed in reverse order, which would release the stream first. Closing in the
    // destructor's body happens while the stream and the validator are still there.
    ~SOpened() { m_document.Close(); }
    PDF::CObjectPtr Object(int n) { return m_document.GetFile()->GetObject(n, 0); }
};

// Object numbers follow the position in the list given to BuildPdf, starting at 1. The catalog
// refers to 2 0 R, so these two must come first in this order, and a test's own objects start at
// 3.
const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [] /Count 0 >>";

// Streams are equal when their decoded data and remaining entries are: objects 3 and 4 differ in
// Filter, Length and key order and still match.
TEST(Values, ObjectsEqual) {
    const std::string fn = "{ 0 1 exch sub dup dup }";
    const std::string packed = Deflate(fn);
    std::vector<std::string> objects = {
        kCatalog, kPages,
        // 3, 4: the same function, compressed and not, with different lengths; 5: other data.
        "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] /Filter /FlateDecode /Length " +
            std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream",
        "<< /Range [0 1 0 1 0 1] /Domain [0 1] /FunctionType 4 /Length " + std::to_string(fn.size()) +
            " >>\nstream\n" + fn + "\nendstream",
        "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1] /Length 5 >>\nstream\n{ 0 }\nendstream",
        // 6, 7: arrays that hold themselves.
        "[6 0 R]", "[7 0 R]",
        // 8, 9: equal dictionaries (numbers within the tolerance, Length ignored); 10: a key more.
        "<< /A 1 /B [1 2.0] /C (x) >>", "<< /B [1.00005 2] /Length 7 /C (x) /A 1.0 >>", "<< /A 1 /B [1 2] /C (x) /D 0 >>",
        // 11: direct values.
        "<< /one 1.0 /close 1.00005 /far 1.001 /zero 0 /realzero 0.0 /s (ab) /s2 (ab) /s3 (ac) /n /X /n2 /X "
        "/t true /i 1 /d1 << /K [1 (a)] >> /d2 << /K [1 (a)] >> >>",
        // 12: a dictionary without data against the stream 4.
        "<< /Range [0 1 0 1 0 1] /Domain [0 1] /FunctionType 4 >>",
        // 13: the same as a direct dictionary.
        "<< /F << /Range [0 1 0 1 0 1] /Domain [0 1] /FunctionType 4 >> >>",
    };
    SOpened o(pdftest::BuildPdf(objects), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(o.m_bOpened);
    PDF::CObjectPtr d = o.Object(11);
    // The number cases bracket the tolerance: a difference of 0.00005 passes and 0.001 does not,
    // and integer against real does not matter. An extra key is tried from both sides, since a
    // comparison that walked the keys of one dictionary only would miss it in one direction.
    struct SCase {
        const char* m_szName;
        PDF::CObjectPtr a, b;
        bool m_bEqual;
    } cases[] = {
        {"streams with equal data, differently encoded", o.Object(3), o.Object(4), true},
        {"streams with other data", o.Object(4), o.Object(5), false},
        {"a stream and a dictionary", o.Object(4), o.Object(12), false},
        {"a stream and a direct dictionary", o.Object(4), o.Object(13)["F"], false},
        {"self-holding arrays", o.Object(6), o.Object(7), false},
        {"the same object", o.Object(6), o.Object(6), true},
        {"equal dictionaries", o.Object(8), o.Object(9), true},
        {"a key more", o.Object(8), o.Object(10), false},
        {"a key more, the other way", o.Object(10), o.Object(8), false},
        {"1.0 and 1.00005", d["one"], d["close"], true},
        {"1.0 and 1.001", d["one"], d["far"], false},
        {"0 and 0.0", d["zero"], d["realzero"], true},
        {"integer 1 and real 1.0", d["i"], d["one"], true},
        {"equal strings", d["s"], d["s2"], true},
        {"other strings", d["s"], d["s3"], false},
        {"equal names", d["n"], d["n2"], true},
        {"a name and a string", d["n"], d["s"], false},
        {"true and 1", d["t"], d["i"], false},
        {"nested direct dictionaries", d["d1"], d["d2"], true},
        {"null and null", PDF::CObjectPtr(), PDF::CObjectPtr(), true},
        {"null and a number", PDF::CObjectPtr(), d["i"], false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PDF::ObjectsEqual(c.a.Get(), c.b.Get()), c.m_bEqual) << c.m_szName;
    // Nothing stays locked after a comparison.
    EXPECT_FALSE(o.Object(6)->IsLocked());
    EXPECT_FALSE(o.Object(3)->IsLocked());
}

TEST(Values, ObjectsEqualBoundedOnSharedGraphs) {
    // Each level holds the next twice: without a bound, comparing two such chains visits
    // 2^depth pairs.
    std::vector<std::string> objects = {kCatalog, kPages};
    const int nLevels = 60;
    for (int chain = 0; chain < 2; ++chain)
        for (int i = 0; i < nLevels; ++i) {
            // The first chain takes objects 3 to 62 and the second 63 to 122; each array names its
            // successor twice and the last holds 1. The small comparison at the end starts at 55
            // and 115, eight levels from the end, which makes 2^8 - 1 = 255 pairs of arrays.
            const int n = 3 + chain * nLevels + i;
            objects.push_back(i + 1 < nLevels ? "[" + std::to_string(n + 1) + " 0 R " + std::to_string(n + 1) + " 0 R]"
                                              : "[1]");
        }
    SOpened o(pdftest::BuildPdf(objects), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(o.m_bOpened);
    // A full comparison would visit 2^60 pairs; the bound ends it (as unequal) at once.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(PDF::ObjectsEqual(o.Object(3).Get(), o.Object(3 + nLevels).Get()));
    // The limit is generous so that a slow machine passes, yet a comparison growing with 2^60
    // could not come near it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Small shared graphs still compare fully.
    EXPECT_TRUE(PDF::ObjectsEqual(o.Object(3 + nLevels - 8).Get(), o.Object(3 + 2 * nLevels - 8).Get()));
}

TEST(Values, ObjectsEqualBoundedOnLongChains) {
    // Two chains of 2,000 arrays, each holding the next: deeper than the comparison goes.
    std::vector<std::string> objects = {kCatalog, kPages};
    // The chains take objects 3 to 2002 and 2003 to 4002. Each level adds just one pair, so it is
    // the depth that grows here, not the number of pairs as in the shared graphs.
    const int nLength = 2000;
    for (int chain = 0; chain < 2; ++chain)
        for (int i = 0; i < nLength; ++i) {
            const int n = 3 + chain * nLength + i;
            objects.push_back(i + 1 < nLength ? "[" + std::to_string(n + 1) + " 0 R]" : "[1]");
        }
    SOpened o(pdftest::BuildPdf(objects), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(o.m_bOpened);
    EXPECT_FALSE(PDF::ObjectsEqual(o.Object(3).Get(), o.Object(3 + nLength).Get()));
    // The comparison gives up far down, while the arrays above are still being compared. The first
    // two links of both chains show that this early end leaves no lock behind on the way back up.
    for (int n : {3, 4, 3 + nLength, 3 + nLength + 1})
        EXPECT_FALSE(o.Object(n)->IsLocked()) << n;
    // The last hundred links compare fully.
    EXPECT_TRUE(PDF::ObjectsEqual(o.Object(3 + nLength - 100).Get(), o.Object(3 + 2 * nLength - 100).Get()));
}

// The doubled backslash leaves \000 in the file, a PDF octal escape, so the string has three bytes
// with the zero in the middle; <00> is a single zero byte. An empty string, a name and a null
// pointer all answer false.
TEST(Values, StringHasNul) {
    SOpened o(pdftest::BuildPdf({kCatalog, kPages, "<< /a (a\\000b) /b (ab) /c <00> /e () /n /X >>"}),
              PDF::kCompliancePDFA2b);
    ASSERT_TRUE(o.m_bOpened);
    PDF::CObjectPtr d = o.Object(3);
    EXPECT_TRUE(PDF::StringHasNul(d["a"].Get()));
    EXPECT_FALSE(PDF::StringHasNul(d["b"].Get()));
    EXPECT_TRUE(PDF::StringHasNul(d["c"].Get()));
    EXPECT_FALSE(PDF::StringHasNul(d["e"].Get()));
    EXPECT_FALSE(PDF::StringHasNul(d["n"].Get()));
    EXPECT_FALSE(PDF::StringHasNul(nullptr));
}

TEST(Values, IntegerReferenceChains) {
    std::vector<std::string> objects = {kCatalog, kPages};
    // 3 -> 4 -> 5: an integer beyond 32 bits at the end of a short chain.
    objects.push_back("4 0 R");
    // These objects consist of nothing but a reference, so finding the value takes one step per
    // object.
    objects.push_back("5 0 R");
    objects.push_back("3000000000");
    // 6 -> 7 -> 6: a loop.
    objects.push_back("7 0 R");
    objects.push_back("6 0 R");
    // 8 -> 9 -> ... -> 8 + 130: longer than the limit, ending in a small integer.
    for (int i = 0; i < 130; ++i)
        objects.push_back(std::to_string(9 + i) + " 0 R");
    // Objects 8 to 137 are the 130 references, and this one, 138, holds the integer.
    objects.push_back("5");
    SOpened o(pdftest::BuildPdf(objects), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(o.m_bOpened);
    // Objects 3 and 5 end at 3000000000, above 2147483647, and give the range code in category
    // 0x2. The loop at 6 and the overlong chain at 8 never yield a value and share another code in
    // category 0x1.
    struct SCase {
        int m_nObject;
        uint32_t m_nCode;
    } cases[] = {{3, 0x00418312}, {6, 0x80410113}, {8, 0x80410113}, {5, 0x00418312}};
    for (const SCase& c : cases) {
        o.m_handler.m_taken.clear();
        o.m_validator.CheckInteger(o.Object(c.m_nObject).Get());
        ASSERT_EQ(o.m_handler.m_taken.size(), 1u) << c.m_nObject;
        EXPECT_EQ(o.m_handler.m_taken[0].m_nCode, c.m_nCode) << c.m_nObject;
        EXPECT_EQ(o.m_handler.m_taken[0].m_nCategory, c.m_nCode == 0x80410113 ? 0x1u : 0x2u) << c.m_nObject;
    }
    o.m_handler.m_taken.clear();
    // The end of the long chain, asked for directly, is fine. So the finding for object 8 comes
    // from the length of the chain and not from the value 5.
    o.m_validator.CheckInteger(o.Object(8 + 130).Get());
    EXPECT_TRUE(o.m_handler.m_taken.empty());
    // Both ends of the signed 32-bit range are allowed; one below the lower end is the first value
    // reported.
    o.m_validator.CheckIntegerRange(-2147483648LL);
    o.m_validator.CheckIntegerRange(2147483647LL);
    EXPECT_TRUE(o.m_handler.m_taken.empty());
    o.m_validator.CheckIntegerRange(-2147483649LL);
    EXPECT_EQ(o.m_handler.Count(0x00418312), 1);
}

TEST(Values, CmapSubtableAndKeyPredicate) {
    TTF::CCMap cmap;
    const uint16_t ids[][2] = {{0, 3}, {3, 1}, {3, 0}, {3, 1}};
    for (const auto& id : ids) {
        TTF::CCMap::SRecord r;
        r.m_nPlatformID = id[0];
        r.m_nEncodingID = id[1];
        // The format serves as a mark here: it holds the record's position, so the tests can tell
        // which of two records with equal ids was returned. The pair 3, 1 stands at positions 1
        // and 3.
        r.m_nFormat = static_cast<uint16_t>(cmap.m_aRecords.size());
        cmap.m_aRecords.push_back(r);
    }
    const TTF::CCMap::SRecord* p = PDF::FindCmapSubtable(cmap, 3, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_nFormat, 1); // the first in table order
    EXPECT_EQ(PDF::FindCmapSubtable(cmap, 3, 0)->m_nFormat, 2);
    // A pair that is not in the table gives null, not some nearest match.
    EXPECT_EQ(PDF::FindCmapSubtable(cmap, 1, 0), nullptr);
    EXPECT_TRUE(PDF::AcceptAnyKey("Kids"));
    EXPECT_TRUE(PDF::AcceptAnyKey(""));
}

// The first number of a finding is the length found and the second the length expected: 3 and 6
// for the array. A null array counts as length 0 and is reported with 0 and 2.
TEST(Values, ArrayLength) {
    SOpened o(pdftest::BuildPdf({kCatalog, kPages, "[1 2 3]"}), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(o.m_bOpened);
    o.m_validator.CheckArrayLength(o.Object(3).Get(), "Matrix", 3);
    EXPECT_TRUE(o.m_handler.m_taken.empty());
    o.m_validator.CheckArrayLength(o.Object(3).Get(), "Matrix", 6);
    o.m_validator.CheckArrayLength(nullptr, "Decode", 2);
    ASSERT_EQ(o.m_handler.m_taken.size(), 2u);
    EXPECT_EQ(o.m_handler.m_taken[0].m_nCode, 0x8041031Au);
    EXPECT_EQ(o.m_handler.m_taken[0].m_n1, 3);
    EXPECT_EQ(o.m_handler.m_taken[0].m_n2, 6);
    EXPECT_EQ(o.m_handler.m_taken[0].m_nCategory, 0x2u);
    EXPECT_EQ(o.m_handler.m_taken[1].m_n1, 0);
    EXPECT_EQ(o.m_handler.m_taken[1].m_n2, 2);
}

// The result and the report are independent. An unknown name is reported but still returns true;
// only the null name returns false, and without a report. Names are compared with case, so
// "perceptual" is unknown, and under 0x1700 an unknown name is not reported at all.
TEST(Values, RenderingIntent) {
    struct SCase {
        PDF::TPDFCompliance m_nCompliance;
        const char* m_szIntent;
        bool m_bResult;
        bool m_bReported;
    } cases[] = {
        {PDF::kCompliancePDFA2u, "Colorimetric", true, true},
        {PDF::kCompliancePDFA1b, "perceptual", true, true},
        {PDF::kCompliancePDFA2u, "Perceptual", true, false},
        {PDF::kCompliancePDFA2u, "RelativeColorimetric", true, false},
        {PDF::kCompliancePDFA2u, "AbsoluteColorimetric", true, false},
        {PDF::kCompliancePDFA2u, "Saturation", true, false},
        {PDF::kCompliancePDFA2u, nullptr, false, false},
        {0x1700, "Colorimetric", true, false},
    };
    for (const SCase& c : cases) {
        // The compliance is set when the file is opened, so each case needs its own validator.
        SOpened o(pdftest::BuildPdf({kCatalog, kPages}), c.m_nCompliance);
        ASSERT_TRUE(o.m_bOpened);
        EXPECT_EQ(o.m_validator.OnRenderingIntent(c.m_szIntent), c.m_bResult);
        const STaken* p = o.m_handler.Find(0x80410607);
        // Writing a null char pointer to a stream is undefined, hence the substitute text. The
        // assertion also ends the test on a mismatch, so the block below runs only for cases that
        // expect a report, and their names are not null.
        ASSERT_EQ(p != nullptr, c.m_bReported) << (c.m_szIntent ? c.m_szIntent : "(null)");
        if (p != nullptr) {
            EXPECT_EQ(p->m_nCategory, 0x10u);
            EXPECT_EQ(p->m_key, "RenderingIntent");
            EXPECT_EQ(p->m_v1, c.m_szIntent);
            EXPECT_EQ(p->m_v2, "RelativeColorimetric or AbsoluteColorimetric or Perceptual or Saturation");
        }
    }
}

// Whatever GetText returns lives until the end of this expression, and Utf8 has copied the
// characters by then.
std::string Text(PDF::CContextDescription& d) { return Utf8(d.GetText().GetData()); }

TEST(Values, ColorSpaceDescription) {
    const std::string fn = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>";
    // Pasted into the definitions as a direct object. That works because a type 2 function is a
    // plain dictionary, while a type 4 function is a stream and could only be referred to. Its
    // four outputs match the four components of DeviceCMYK.
    const std::string fn2 = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>";
    std::vector<std::string> objects = {kCatalog, kPages,
                                        "<< /DeviceN [/DeviceN [/Cyan /Magenta] /DeviceCMYK 4 0 R] >>", fn};
    SOpened o(pdftest::BuildPdf(objects), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(o.m_bOpened);
    // Of the special spaces, Separation puts its colorant's name into the text. The two DeviceN
    // cases differ only in the attributes dictionary, whose NChannel subtype changes the wording.
    struct SCase {
        std::string m_definition;
        const char* m_szText;
    } cases[] = {
        {"/DeviceGray", "device gray color space"},
        {"/DeviceRGB", "device RGB color space"},
        {"/DeviceCMYK", "device CMYK color space"},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", "calibrated gray color space"},
        {"[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]", "calibrated RGB color space"},
        {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", "LAB color space"},
        {"[/Indexed /DeviceRGB 1 <000000FFFFFF>]", "indexed color space"},
        {"/Pattern", "pattern color space"},
        {"[/Separation /Gold /DeviceCMYK " + fn2 + "]", "separation colorant 'Gold'"},
        {"[/DeviceN [/Cyan /Magenta] /DeviceCMYK " + fn2 + "]", "device N color space"},
        {"[/DeviceN [/Cyan /Magenta] /DeviceCMYK " + fn2 + " << /Subtype /NChannel /Colorants << >> >>]",
         "N channel color space"},
    };
    for (const SCase& c : cases) {
        // The definition as a direct object: parsed from a dictionary entry.
        SOpened one(pdftest::BuildPdf({kCatalog, kPages, "<< /CS " + c.m_definition + " >>"}), PDF::kCompliancePDFA2b);
        ASSERT_TRUE(one.m_bOpened);
        PDF::CContextDescription* pSlot = nullptr;
        PDF::CColorSpaceContextDescription desc(&pSlot, &one.m_document, one.Object(3)["CS"].Get());
        EXPECT_EQ(Text(desc), c.m_szText) << c.m_definition;
    }
    // No colour space can be made: false and an empty text.
    {
        PDF::CContextDescription* pSlot = nullptr;
        PDF::CObjectPtr pBad(new PDF::CNameObject("NoSuchSpace"));
        PDF::CColorSpaceContextDescription desc(&pSlot, &o.m_document, pBad.Get());
        PDF::CDescText text;
        // Describe tells failure by its result, whereas GetText gives an empty text, so a caller
        // that only asks for the text cannot tell why it is empty.
        EXPECT_FALSE(desc.Describe(text));
        EXPECT_EQ(Text(desc), "");
        // The form that takes a colour space directly accepts null and then fails in the same way.
        PDF::CColorSpaceContextDescription none(&pSlot, nullptr);
        EXPECT_FALSE(none.Describe(text));
    }
    // From a colour space already made; the slot is given back in order.
    {
        PDF::CContextDescription* pSlot = nullptr;
        {
            PDF::CColorSpaceContextDescription desc(&pSlot, o.m_document.GetStandardColorSpace(2));
            EXPECT_EQ(pSlot, &desc);
            EXPECT_EQ(Text(desc), "device CMYK color space");
        }
        EXPECT_EQ(pSlot, nullptr);
    }
}

TEST(Values, TopLevelFontCount) {
    std::vector<std::string> objects = {
        kCatalog, kPages,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H /DescendantFonts [5 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> >>",
    };
    SOpened o(pdftest::BuildPdf(objects), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(o.m_bOpened);
    // The count covers the fonts the document has made so far, not the font dictionaries in the
    // file, so it is 0 until the loop below asks for them.
    EXPECT_EQ(o.m_validator.CountTopLevelFonts(), 0);
    for (int n : {3, 4, 5})
        ASSERT_NE(o.m_document.GetFont(o.Object(n).Get()), nullptr) << n;
    // All three were made, but object 5 is the descendant of the Type 0 font 4 and is left out,
    // which leaves 3 and 4.
    EXPECT_EQ(o.m_validator.CountTopLevelFonts(), 2);
}

// A metadata stream without data. Its object number differs between tests, so it has to stand
// where the catalog's Metadata entry points.
const std::string kMeta = "<< /Type /Metadata /Subtype /XML /Length 0 >>\nstream\n\nendstream";

// Leaves state behind by hand, as earlier work on the document would, and expects a run to clear
// it. The page lists the font and the colour space but has no Contents, so nothing is drawn with
// them during the run that could set the state again.
TEST(Values, RunForgetsCachedState) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> /ColorSpace << "
        "/CS0 6 0 R >> >> >>",
        kMeta,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]",
    };
    SOpened o(pdftest::BuildPdf(objects), PDF::kCompliancePDFA1b);
    ASSERT_TRUE(o.m_bOpened);
    PDF::CObjectPtr pFont = o.Object(5);
    ASSERT_NE(o.m_document.GetFont(pFont.Get()), nullptr);
    // Making the font has attached something to its dictionary. Without this check the null
    // expected after the run would prove nothing.
    ASSERT_NE(pFont->GetUserData(), nullptr);
    PDF::CColorSpace* pSpace = PDF::CreateColorSpace(&o.m_document, o.Object(6).Get());
    ASSERT_NE(pSpace, nullptr);
    pSpace->SetChecked(true);
    // The document's standard spaces are not made from an object of the file, so they are tried
    // separately from the CalGray space above.
    o.m_document.GetStandardColorSpace(1)->SetChecked(true);
    EXPECT_TRUE(o.m_validator.Validate());
    EXPECT_EQ(pFont->GetUserData(), nullptr);
    EXPECT_FALSE(pSpace->IsChecked());
    EXPECT_FALSE(o.m_document.GetStandardColorSpace(1)->IsChecked());
    // A second run finds what the first found.
    const size_t nFirst = o.m_handler.m_taken.size();
    // The list is emptied between the runs, so the second size stands for the second run alone.
    // Only the number of findings is compared, not their contents.
    o.m_handler.m_taken.clear();
    EXPECT_TRUE(o.m_validator.Validate());
    EXPECT_EQ(o.m_handler.m_taken.size(), nFirst);
}

// Both PDF/A-1 levels and the plain value 0x1400 count as based on PDF 1.4; PDF/A-2, PDF/A-3 and
// 0x1700 do not. The file is the same throughout, so the answer follows the compliance asked for.
TEST(Values, Pdf14Based) {
    const std::string plain = pdftest::BuildPdf({kCatalog, kPages});
    struct SCase {
        PDF::TPDFCompliance m_nCompliance;
        bool m_bPdf14;
    } cases[] = {{PDF::kCompliancePDFA1b, true}, {PDF::kCompliancePDFA1a, true}, {PDF::kCompliancePDFA2b, false},
                 {PDF::kCompliancePDFA3u, false}, {0x1400, true}, {0x1700, false}};
    for (const SCase& c : cases) {
        SOpened o(plain, c.m_nCompliance);
        ASSERT_TRUE(o.m_bOpened);
        EXPECT_EQ(o.m_document.IsPdf14Based(), c.m_bPdf14) << std::hex << c.m_nCompliance;
    }
    // A file that claims nothing: not opened, and counted as PDF 1.4 based.
    SOpened o(plain, 0);
    EXPECT_FALSE(o.m_bOpened);
    EXPECT_TRUE(o.m_document.IsPdf14Based());
}

TEST(Values, HiddenOptionalContentRaisesUpgradeState) {
    // Builds a file with two optional content groups, objects 5 and 6. The argument lists those
    // switched off and may be empty.
    auto file = [](const char* szOff) {
        return pdftest::BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R /OCProperties << /OCGs [5 0 R 6 0 R] "
                                  "/D << /OFF [" + std::string(szOff) + "] >> >> >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> >>", kMeta,
                                  "<< /Type /OCG /Name (one) >>", "<< /Type /OCG /Name (two) >>"});
    };
    // Under PDF/A-1 the OCProperties entry is reported once in each case, but the state rises to 3
    // only when a group is hidden, and two hidden groups give the same 3 as one. Under PDF/A-2 the
    // same file gives neither.
    struct SCase {
        const char* m_szOff;
        PDF::TPDFCompliance m_nCompliance;
        int m_nState;
        int m_nReported;
    } cases[] = {{"6 0 R", PDF::kCompliancePDFA1b, 3, 1},
                 {"5 0 R 6 0 R", PDF::kCompliancePDFA1b, 3, 1},
                 {"", PDF::kCompliancePDFA1b, 0, 1},
                 {"6 0 R", PDF::kCompliancePDFA2b, 0, 0}};
    for (const SCase& c : cases) {
        SOpened o(file(c.m_szOff), c.m_nCompliance);
        ASSERT_TRUE(o.m_bOpened);
        o.m_validator.Validate();
        EXPECT_EQ(o.m_validator.m_iVisualChange, c.m_nState) << c.m_szOff;
        int n = 0;
        // The key is compared along with the code, so a finding with the same code about another
        // entry is not counted.
        for (const STaken& t : o.m_handler.m_taken)
            n += t.m_nCode == 0x00418608 && t.m_key == "OCProperties";
        EXPECT_EQ(n, c.m_nReported) << c.m_szOff;
    }
}

// Counts a graphics state as transparency, as the content checks do for a soft mask; an
// output intent stands for a profile to blend in.
class CTransparencyValidator : public PDF::CValidator {
public:
    using PDF::CValidator::CValidator;
    // The base method is not called, so what the graphics state holds plays no part: reaching the
    // gs operator is enough to set the flag.
    bool OnExtGState(const PDF::CObjectPtr&) override {
        m_bTransparency = true;
        return true;
    }
    // Keeps the value of the catalog entry itself in place of a profile. The base method is not
    // called, so this hook needs no real profile in the file.
    bool OnOutputIntents(const PDF::CObjectPtr& p) override {
        m_pOutputIntentProfile = p;
        return true;
    }
};

TEST(Values, BlendingColorSpace) {
    // Both arguments are pasted behind existing entries and must be empty or begin with a space.
    // The content "/G0 gs" is exactly 6 bytes and is there to reach the graphics state hook,
    // without which the page would count as having no transparency.
    auto file = [](const std::string& group, const std::string& catalogExtra) {
        return pdftest::BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R" + catalogExtra + " >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /ExtGState "
                                  "<< /G0 << /CA 0.5 >> >> >> /Contents 5 0 R" + group + " >>",
                                  kMeta, "<< /Length 6 >>\nstream\n/G0 gs\nendstream"});
    };
    const std::string intents = " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 >>]";
    // The counts are for "no blending space" and "space not allowed". A group helps only if its S
    // is Transparency and it has a CS. Lab is present but not allowed, so 0 and 1; a CS that
    // cannot be made gives both, 1 and 1. An output intent replaces the missing group, and PDF/A-1
    // has no such check.
    struct SCase {
        const char* m_szName;
        std::string m_group;
        std::string m_catalog;
        PDF::TPDFCompliance m_nCompliance;
        int m_nNoSpace, m_nInvalid;
    } cases[] = {
        {"no group", "", "", PDF::kCompliancePDFA2b, 1, 0},
        {"group without CS", " /Group << /S /Transparency >>", "", PDF::kCompliancePDFA2b, 1, 0},
        {"CS of another group kind", " /Group << /S /Other /CS /DeviceRGB >>", "", PDF::kCompliancePDFA2b, 1, 0},
        {"DeviceRGB", " /Group << /S /Transparency /CS /DeviceRGB >>", "", PDF::kCompliancePDFA2b, 0, 0},
        {"CalGray", " /Group << /S /Transparency /CS [/CalGray << /WhitePoint [0.9505 1 1.089] >>] >>", "",
         PDF::kCompliancePDFA3b, 0, 0},
        {"Lab", " /Group << /S /Transparency /CS [/Lab << /WhitePoint [0.9505 1 1.089] >>] >>", "",
         PDF::kCompliancePDFA2b, 0, 1},
        {"unusable CS", " /Group << /S /Transparency /CS /NoSuchSpace >>", "", PDF::kCompliancePDFA2b, 1, 1},
        {"output intent", "", intents, PDF::kCompliancePDFA2b, 0, 0},
        {"PDF/A-1", "", "", PDF::kCompliancePDFA1b, 0, 0},
    };
    for (const SCase& c : cases) {
        // SOpened always holds a plain validator, so the set-up is repeated here for the derived
        // one.
        PDF::InstallContentServices();
        PDF::InstallColorSpaceFamilies();
        CHandler handler;
        BSE::CObjectPtr<BSE::CMemoryStream> pStream = readertest::MemoryOf(file(c.m_group, c.m_catalog));
        PDF::CDocument document(&handler);
        {
            // The braces end the validator before the document is closed; the handler lives on, so
            // its findings can be counted afterwards.
            CTransparencyValidator v(&document);
            ASSERT_TRUE(v.Open(pStream.Get(), PDF::CTextString(), c.m_nCompliance)) << c.m_szName;
            v.Validate();
        }
        // The page's blending check reports in category 0x8 (the transparency-group check may
        // report the same space in its own category).
        EXPECT_EQ(handler.Count(0x0041861C, 0x8), c.m_nNoSpace) << c.m_szName;
        EXPECT_EQ(handler.Count(0x0041861D, 0x8), c.m_nInvalid) << c.m_szName;
        // The total must equal the count in category 0x8, so a missing space is reported by the
        // page's check alone. The other code is not held to this, because the group check may
        // report it as well.
        EXPECT_EQ(handler.Count(0x0041861C), handler.Count(0x0041861C, 0x8)) << c.m_szName;
        document.Close();
    }
}

} // namespace

namespace {

TEST(Values, PreAnalysisAppearanceLookup) {
    const std::string ap = "<< /Length 0 /Subtype /Form /BBox [0 0 10 10] >>\nstream\n\nendstream";
    const std::string need = " /AcroForm << /Fields [] /NeedAppearances true >>";
    // State "Off" is not among the appearances, so that annotation is flagged. A text field is
    // flagged despite its normal appearance when NeedAppearances is true. A rollover appearance
    // alone suffices, and an empty rectangle needs none. A direct annotation has no object number
    // to flag, so the validator's own member is set instead.
    struct SCase {
        const char* m_szName;
        std::string m_annot;
        std::string m_acroForm;
        bool m_bFlagged; // object 6, when the annotation is indirect
        bool m_bUnfixable;
    } cases[] = {
        {"normal appearance", "6 0 R", "", false, false},
        {"rollover only", "6 0 R", "", false, false},
        {"state found", "6 0 R", "", false, false},
        {"state missing", "6 0 R", "", true, false},
        {"text field, appearances needed", "6 0 R", need, true, false},
        {"text field, appearances not needed", "6 0 R", " /AcroForm << /Fields [] >>", false, false},
        {"direct, without appearance", "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>", "", false, true},
        {"zero rectangle", "6 0 R", "", false, false},
    };
    // Belongs to the cases by position: entry i is the annotation for case i. The loop runs over
    // the number of cases, so both lists must grow together.
    const std::string annots[] = {
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /R 5 0 R >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /AS /On /AP << /N << /On 5 0 R >> >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /AS /Off /AP << /N << /On 5 0 R >> >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 10 10] /AP << /N 5 0 R >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 10 10] /AP << /N 5 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 0 0] >>",
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const SCase& c = cases[i];
        // The annotation itself is object 6 (a spare object when the page holds it directly).
        const std::string bytes = pdftest::BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R" + c.m_acroForm + " >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Annots [" +
                                       c.m_annot + "] >>",
                                   kMeta, ap, annots[i]});
        SOpened o(bytes, PDF::kCompliancePDFA2b);
        ASSERT_TRUE(o.m_bOpened) << c.m_szName;
        // Set before the run, since it is during the run that objects are marked.
        o.m_validator.SetMarkErrorObjects(true);
        o.m_validator.Validate();
        BSE::CPaletteVector flags;
        o.m_validator.TakeObjectFlags(flags);
        // The vector is indexed by object number, so reading entry 6 needs at least seven entries.
        ASSERT_GT(flags.size(), 6u);
        EXPECT_EQ((flags[6] & 0x400000) != 0, c.m_bFlagged) << c.m_szName;
        EXPECT_EQ(o.m_validator.m_bAppearanceUnfixable, c.m_bUnfixable) << c.m_szName;
    }
}


// After a run no page is held: the walk leaves no page's handle behind (the root's Kids would
// hold every one), and the pages are still found by number. Once the flags are taken, objects
// read later record none until the next run.
TEST(Values, RunLeavesNoPageHeld) {
    // Hides the string of the same name for this test. Pages take objects 4 to 303, behind the
    // catalog, the tree's root and the metadata.
    constexpr int kPages = 300;
    std::string kids;
    for (int i = 0; i < kPages; ++i)
        kids += std::to_string(4 + i) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>",
                                        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>",
                                        kMeta};
    for (int i = 0; i < kPages; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> >>");
    SOpened o(pdftest::BuildPdf(objects), PDF::kCompliancePDFA2b);
    ASSERT_TRUE(o.m_bOpened);
    ASSERT_TRUE(o.m_validator.Validate());
    PDF::CXRefTable& table = o.m_document.GetFile()->GetMainTable();
    // Drops the objects nobody holds, so the count that follows shows what is still in use. With
    // 303 objects in the file, fewer than 10 left means the pages are gone.
    table.ReleaseIdleObjects();
    EXPECT_LT(table.GetObjectCount(), 10);
    // Page numbers start at 1, so page 300 is the last and must be object 3 + 300 = 303, read
    // again after its release.
    PDF::CObjectPtr pLast = o.m_document.GetPageTree()->GetPage(kPages);
    ASSERT_FALSE(pLast.IsNull());
    EXPECT_EQ(pLast->GetObjNumber(), 3 + kPages);

    BSE::CPaletteVector flags;
    o.m_validator.TakeObjectFlags(flags);
    // One entry for each number from 0 to 303, which makes 304.
    ASSERT_EQ(flags.size(), static_cast<size_t>(4 + kPages));
    EXPECT_NE(flags[5] & 0x800, 0u); // read by the run
    // Reads the object again on purpose: the zero flags checked next must hold after a read, not
    // just because nothing has happened since the flags were taken.
    ASSERT_TRUE(o.Object(5)->IsDictionary());
    EXPECT_EQ(o.m_validator.GetObjectFlags(5), 0u);
    BSE::CPaletteVector again;
    o.m_validator.TakeObjectFlags(again);
    // Taking the flags hands them over, so a second call gives an empty vector and not one filled
    // with zeros.
    EXPECT_TRUE(again.empty());
    // The next run records again.
    ASSERT_TRUE(o.m_validator.Validate());
    o.m_validator.TakeObjectFlags(again);
    // The same size as after the first run: recording starts over for the whole table, not only
    // for objects read anew.
    ASSERT_EQ(again.size(), flags.size());
    EXPECT_NE(again[5] & 0x800, 0u);
}

} // namespace
