// The resources of the PDF-backed document: functions, colour-space preparation and creation,
// shadings, shading patterns and image compressions, read from files the tests make and
// created through the factories.
#include <gtest/gtest.h>

#include "colour/iccbased.h"
#include "colour/nchannel.h"

#include <algorithm>
#include <sstream>

#include <lcms2.h>

#include "colour/iccbased.h"
#include "colour/indexed.h"
#include "colour/separation.h"
#include "docmodel/pdfcompressions.h"
#include "docmodel/pdffunctions.h"
#include "docmodel/pdfpage.h"
#include "docmodel/pdfshadings.h"
#include "../pdf/objects/tool_test_util.h"
#include "pdfdoc_test_util.h"
#include "pdf/objects/utilities.h"

using namespace pdfdoctest;

namespace {

// The tests count how often the recorder has seen this code before and after a call, so they check
// the difference and not a total that earlier lookups may have raised.
constexpr uint32_t kNotImplemented = 0x80300050;

// Objects 1 catalog, 2 pages, 3 page; the extra bodies from 4 on.
std::string WithObjects(const std::vector<std::string>& extra) {
    // The body at index i of the finished list is object i + 1, so the first extra body is object
    // 4. References inside the bodies are plain numbers: a body put in the middle shifts those
    // behind it, and the references and the calls to Object must follow.
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"};
    bodies.insert(bodies.end(), extra.begin(), extra.end());
    return MakePdf(bodies);
}

// The generation is fixed at 0, which fits references of the form "4 0 R" that the test bodies
// use.
PDF::CObjectPtr Object(SOpen& o, int n) { return o->GetFile()->GetObject(n, 0); }

// %g keeps six significant digits and drops trailing zeros, so 100.0 becomes "100" and 0.25 stays
// "0.25". Comparing texts built this way hides rounding beyond the sixth digit. The longest %g
// result, sign and three-digit exponent included, fits well within 32 characters.
std::string Real(double d) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", d);
    return sz;
}

// Length comes from data.size(), so binary data with zero bytes is counted fully as long as the
// caller built the string with an explicit length. The line break before endstream is not part of
// the count.
std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

} // namespace

// Functions ------------------------------------------------------------------------------------------

TEST(PdfFunctions, LookupCachesAndReadsValues) {
    // Object 6 stitches object 5 three times, and object 7 puts a function of one input beside one
    // of two. Objects 8 and 9 differ in Order alone. The number behind each body is the one passed
    // to Object below.
    SOpen o(WithObjects({
        "<< /FunctionType 2 /Domain [0 1 0 2] /C0 [0.5] /C1 [1] /N 2 >>",                     // 4 (two inputs)
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >>",             // 5
        "<< /FunctionType 3 /Domain [0 3] /Functions [5 0 R 5 0 R 5 0 R] /Bounds [1 2] "
        "/Encode [0 1 0 1 1 0] >>",                                                           // 6
        "[5 0 R 4 0 R]",                                                                      // 7 disagree
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Order 2", std::string("\x00\xff", 2)), // 8
        Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Order 3", std::string("\x00\xff", 2)), // 9
        "<< /FunctionType 5 >>",                                                              // 10
    }));
    ASSERT_TRUE(o.m_pDocument);
    auto pTwo = o->GetFunction(Object(o, 4), &o.m_recorder);
    ASSERT_TRUE(pTwo);
    // A second lookup of the same object must give the same instance. Later checks compare
    // functions by pointer and depend on this.
    EXPECT_EQ(pTwo.Get(), o->GetFunction(Object(o, 4), &o.m_recorder).Get());
    // With null buffers and zero capacities the call only answers how many inputs there are; the
    // four numbers of Domain make two pairs.
    EXPECT_EQ(pTwo->GetDomain(nullptr, 0, nullptr, 0), 2);
    // The buffer holds one value while the function has two inputs. The full count is still
    // returned, but only lower[0] is written, which the -1 left in lower[1] proves.
    double lower[2] = {-1, -1};
    EXPECT_EQ(pTwo->GetDomain(lower, 1, nullptr, 0), 2);
    EXPECT_EQ(lower[0], 0);
    EXPECT_EQ(lower[1], -1);

    auto pStitch = o->GetFunction(Object(o, 6), &o.m_recorder);
    auto* pStitching = dynamic_cast<DOC::IStitchingFunction*>(pStitch.Get());
    ASSERT_NE(pStitching, nullptr);
    // The buffer has room for four values, yet two come back: three stitched functions have two
    // inner borders.
    double bounds[4] = {};
    EXPECT_EQ(pStitching->GetBounds(bounds, 4), 2);
    EXPECT_EQ(bounds[0], 1);
    EXPECT_EQ(bounds[1], 2);
    BSE::CIObjectArray members;
    EXPECT_EQ(pStitching->GetFunctions(members), 3);
    // The three members are one and the same object in the file, so the first and the last must be
    // one instance, and also the one a direct lookup of object 5 returns. The direct lookup passes
    // no recorder, which must not lead to another instance.
    EXPECT_EQ(members.GetAt(0), members.GetAt(2));
    EXPECT_EQ(members.GetAt(0), static_cast<BSE::IObject*>(o->GetFunction(Object(o, 5), nullptr).Get()));
    double eLo[3], eHi[3];
    // Encode is stored as pairs and handed out split: [0 1 0 1 1 0] gives the lower values 0, 0, 1
    // and the upper values 1, 1, 0. The third pair runs backwards, so swapped buffers would show
    // at index 2.
    EXPECT_EQ(pStitching->GetEncode(eLo, 3, eHi, 3), 3);
    EXPECT_EQ(eLo[2], 1);
    EXPECT_EQ(eHi[2], 0);

    // The smart pointer returned here is a temporary, so the raw pointer kept from it needs
    // another holder of the function. The lookups of objects 8 and 9 further down rely on the same
    // thing.
    auto* pExp = dynamic_cast<DOC::IExponentialFunction*>(o->GetFunction(Object(o, 5), nullptr).Get());
    ASSERT_NE(pExp, nullptr);
    double c1[3];
    // C0 is skipped by its null buffer and zero capacity, while C1 is filled and its length
    // returned.
    EXPECT_EQ(pExp->GetC0C1(nullptr, 0, c1, 3), 3);
    EXPECT_EQ(c1[2], 0.25);
    EXPECT_EQ(pExp->GetN(), 1);

    // The array with disagreeing members and the function of unknown type must each return nothing
    // and add exactly one event, so the expected count rises by 1 and then by 2.
    const int before = o.m_recorder.Count(kNotImplemented);
    EXPECT_FALSE(o->GetFunction(Object(o, 7), &o.m_recorder));
    EXPECT_EQ(o.m_recorder.Count(kNotImplemented), before + 1);
    EXPECT_FALSE(o->GetFunction(Object(o, 10), &o.m_recorder));
    EXPECT_EQ(o.m_recorder.Count(kNotImplemented), before + 2);

    // PDF defines the orders 1 and 3 only. A file that says 2 is read as linear, order 1, while 3
    // is kept as it stands.
    auto* pOrder2 = dynamic_cast<DOC::ISampledFunction*>(o->GetFunction(Object(o, 8), nullptr).Get());
    auto* pOrder3 = dynamic_cast<DOC::ISampledFunction*>(o->GetFunction(Object(o, 9), nullptr).Get());
    ASSERT_TRUE(pOrder2 && pOrder3);
    EXPECT_EQ(pOrder2->GetOrder(), 1);
    EXPECT_EQ(pOrder3->GetOrder(), 3);
    // The expected string needs its explicit length of 2, because its first byte is zero and a
    // plain literal would end there.
    EXPECT_EQ(ReadStream(pOrder3->GetSampleStream()), std::string("\x00\xff", 2));
}

// Object 4 is its own only member, so following members by plain recursion would never return. A
// regression shows itself as a hang or a stack overflow and not as a failed expectation.
TEST(PdfFunctions, SelfContainingStitchingEnds) {
    SOpen o(WithObjects({"<< /FunctionType 3 /Domain [0 1] /Functions [4 0 R] /Bounds [] /Encode [0 1] >>"}));
    // Whatever the lookup answers, it ends.
    o->GetFunction(Object(o, 4), &o.m_recorder);
    SUCCEED();
}

TEST(PdfFunctions, CreatedFunctionsLeaveDefaultsOut) {
    SNew d;
    const double dLo[1] = {0}, dHi[1] = {1}, rLo[3] = {0, 0, 0}, rHi[3] = {1, 1, 1};
    const int size[1] = {2};
    const double eLo[1] = {0}, eHiSame[1] = {1}, eHiOther[1] = {2};
    // Two samples of three outputs at 8 bits make 6 bytes: the first sample is 0 in each output,
    // the second 255.
    auto pSamples = Bytes(std::string("\x00\x00\x00\xff\xff\xff", 6));
    // Order 1 is the default. Encode 0 to 1 equals the default 0 to Size - 1 for two samples, and
    // Decode repeats Range, so none of the three may appear among the keys below.
    auto pPlain = d->CreateSampledFunction(dLo, 1, dHi, 1, rLo, 3, rHi, 3, size, 1, 8, 1, eLo, 1, eHiSame, 1, rLo, 3,
                                           rHi, 3, pSamples);
    ASSERT_TRUE(pPlain);
    auto* pModel = PDFDOC::CFunction::From(pPlain);
    EXPECT_EQ(Keys(pModel->GetPdfObject()), "FunctionType Domain Range Size BitsPerSample Filter");
    double out[3];
    // The input is dHi, that is 1, which lands on the second sample: 255 of 255 scales to 1 in the
    // range 0 to 1. This shows that the model's PDF function can be evaluated right after
    // creation.
    pModel->GetPdfFunction()->Evaluate(dHi, out);
    EXPECT_EQ(out[2], 1);

    auto pSamples2 = Bytes(std::string("\x00\x00\x00\xff\xff\xff", 6));
    // The upper Encode value 2 differs from the default 1 and the order is 3, so both entries are
    // written. Decode still equals Range and stays out.
    auto pEncoded = d->CreateSampledFunction(dLo, 1, dHi, 1, rLo, 3, rHi, 3, size, 1, 8, 3, eLo, 1, eHiOther, 1,
                                             rLo, 3, rHi, 3, pSamples2);
    ASSERT_TRUE(pEncoded);
    EXPECT_EQ(Keys(PDFDOC::CFunction::From(pEncoded)->GetPdfObject()),
              "FunctionType Domain Range Size BitsPerSample Order Encode Filter");

    const double zero[1] = {0}, one[1] = {1}, zeros[2] = {0, 0};
    // C0 of [0] and C1 of [1] are the defaults for a single output, so neither is written. N has
    // no default and is written even when it is 1.
    auto pExp = d->CreateExponentialFunction(dLo, 1, dHi, 1, rLo, 0, rHi, 0, zero, 1, one, 1, 1.0);
    ASSERT_TRUE(pExp);
    // Without outputs given no Range is written.
    EXPECT_EQ(Keys(PDFDOC::CFunction::From(pExp)->GetPdfObject()), "FunctionType Domain N");
    // The default of C0 is the single value 0. Two zeros are not that default, so C0 is written
    // here although each of its numbers is zero.
    auto pExp2 = d->CreateExponentialFunction(dLo, 1, dHi, 1, rLo, 2, rHi, 2, zeros, 2, nullptr, 0, 2.0);
    ASSERT_TRUE(pExp2);
    PDF::CObject* pExp2Object = PDFDOC::CFunction::From(pExp2)->GetPdfObject();
    EXPECT_EQ(Keys(pExp2Object), "FunctionType Domain Range C0 C1 N");
    EXPECT_EQ(PDF::GetEntry(pExp2Object, "C1")->GetSize(), 0);

    // The same function may be added twice. Two members need one bound and two Encode pairs, and
    // the second pair runs from 1 to 0, so the second half mirrors the first.
    BSE::CIObjectArray parts;
    parts.Add(pExp.Get());
    parts.Add(pExp.Get());
    const double bounds[1] = {0.5}, sLo[2] = {0, 1}, sHi[2] = {1, 0};
    auto pStitch = d->CreateStitchingFunction(dLo, 1, dHi, 1, nullptr, 0, nullptr, 0, parts, bounds, 1, sLo, 2, sHi, 2);
    ASSERT_TRUE(pStitch);
    EXPECT_EQ(Keys(PDFDOC::CFunction::From(pStitch)->GetPdfObject()), "FunctionType Domain Bounds Functions Encode");

    // Starting from one input, two dup operators leave three equal values on the stack, which
    // matches the three output ranges passed below.
    auto pProgram = Bytes("{ dup dup }");
    auto pCalc = d->CreatePostScriptFunction(dLo, 1, dHi, 1, rLo, 3, rHi, 3, pProgram);
    ASSERT_TRUE(pCalc);
    EXPECT_EQ(ReadStream(pCalc->GetProgram()), "{ dup dup }");

    // The members agree, with one input and one output each, so the array is made and hands back
    // both.
    auto pArray = d->CreateArrayFunction(parts);
    ASSERT_TRUE(pArray);
    BSE::CIObjectArray got;
    EXPECT_EQ(pArray->GetFunctions(got), 2);

    // Members that disagree in their inputs make no array.
    const double d2Lo[2] = {0, 0}, d2Hi[2] = {1, 1};
    auto pTwoInputs = d->CreateExponentialFunction(d2Lo, 2, d2Hi, 2, rLo, 1, rHi, 1, zero, 1, one, 1, 1.0);
    ASSERT_TRUE(pTwoInputs);
    BSE::CIObjectArray mixed;
    mixed.Add(pExp.Get());
    mixed.Add(pTwoInputs.Get());
    // The refusal must be reported as well as returned: no function, and one more event for the
    // recorder.
    const int before = d.m_recorder.Count(kNotImplemented);
    EXPECT_FALSE(d->CreateArrayFunction(mixed));
    EXPECT_EQ(d.m_recorder.Count(kNotImplemented), before + 1);
}

// Colour spaces --------------------------------------------------------------------------------------

TEST(PdfColorSpaces, PreparationGivesTintTransformsAndAlternates) {
    // The spaces build on one another: object 5 takes its tint from object 4, and object 6 indexes
    // into object 5. Object 7 has a tint transform of a type that cannot be read, which makes its
    // preparation fail.
    SOpen o(WithObjects({
        "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 0] /N 1 >>",          // 4
        "[/Separation /Spot /DeviceRGB 4 0 R]",                                        // 5
        "[/Indexed 5 0 R 1 <00ff>]",                                                   // 6
        "[/DeviceN [/A /B] /DeviceGray << /FunctionType 5 >> << /Subtype /NChannel "
        "/Colorants << /A 5 0 R >> >>]",                                               // 7
    }));
    ASSERT_TRUE(o.m_pDocument);
    PDF::CColorSpace* pSeparation = PDF::CreateColorSpace(o.m_pDocument.Get(), Object(o, 5).Get());
    ASSERT_NE(pSeparation, nullptr);
    auto pPrepared = o->PrepareColorSpace(pSeparation, &o.m_recorder);
    // Preparation works in place: what comes back is the space that was passed in, now with its
    // tint transform attached.
    ASSERT_EQ(pPrepared.Get(), pSeparation);
    auto* pTint = dynamic_cast<PDF::CSeparationColorSpace*>(pSeparation)->GetTintTransform();
    // The tint transform is the document's shared function and not a private copy, so a direct
    // lookup of object 4 must give the same pointer.
    EXPECT_EQ(pTint, static_cast<DOC::IFunction*>(o->GetFunction(Object(o, 4), nullptr).Get()));

    // The same through the colour-space interfaces.
    auto* pTintSpace = dynamic_cast<DOC::ISeparationColorSpace*>(PDF::CColorSpace::AsInterface(pSeparation));
    ASSERT_NE(pTintSpace, nullptr);
    EXPECT_EQ(pTintSpace->GetTintTransform(), pTint);
    ASSERT_NE(pTintSpace->GetAlternateColorSpace(), nullptr);
    EXPECT_EQ(pTintSpace->GetAlternateColorSpace()->GetComponentCount(), 3);
    BSE::CBasicString<char> colorant;
    pTintSpace->GetColorantName(colorant);
    EXPECT_STREQ(colorant.GetData(), "Spot");

    PDF::CColorSpace* pIndexed = PDF::CreateColorSpace(o.m_pDocument.Get(), Object(o, 6).Get());
    ASSERT_NE(pIndexed, nullptr);
    EXPECT_EQ(o->PrepareColorSpace(pIndexed, &o.m_recorder).Get(), pIndexed);
    auto* pIndexedSpace = dynamic_cast<DOC::IIndexedColorSpace*>(PDF::CColorSpace::AsInterface(pIndexed));
    ASSERT_NE(pIndexedSpace, nullptr);
    // The Indexed space names object 5 as its base. Since object 5 was already made above, the
    // base must be that same space and not a second one built from the same array.
    EXPECT_EQ(pIndexedSpace->GetBaseColorSpace(), PDF::CColorSpace::AsInterface(pSeparation));
    size_t nLookup = 0;
    ASSERT_NE(pIndexedSpace->GetLookupBytes(nLookup), nullptr);
    // Two entries, indices 0 and 1, of a base with one component take 2 bytes.
    EXPECT_EQ(nLookup, 2u);

    PDF::CColorSpace* pNChannel = PDF::CreateColorSpace(o.m_pDocument.Get(), Object(o, 7).Get());
    // Reading may already refuse this space, which the test accepts. If a space is made, its
    // preparation has to fail and report exactly one event because of the unreadable tint
    // transform.
    if (pNChannel != nullptr) {
        const int before = o.m_recorder.Count(kNotImplemented);
        EXPECT_FALSE(o->PrepareColorSpace(pNChannel, &o.m_recorder));
        EXPECT_EQ(o.m_recorder.Count(kNotImplemented), before + 1);
    }
    // No colour space in gives none out.
    EXPECT_FALSE(o->PrepareColorSpace(nullptr, &o.m_recorder));
}

TEST(PdfColorSpaces, NChannelPreparationPreparesTheProcessSpace) {
    // The process space is an ICC-based space without a readable profile: prepared, it is its
    // alternate. A second NChannel names a process space that cannot be prepared.
    const std::string garbage = "no profile";
    // Object 5 declares four components and DeviceCMYK as its alternate, but its data is plain
    // text and no profile. Object 6 uses it as the process space of an NChannel with four process
    // components.
    SOpen o(WithObjects({
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>",                  // 4
        "<< /N 4 /Alternate /DeviceCMYK /Length " + std::to_string(garbage.size()) + " >>\nstream\n" + garbage +
            "\nendstream",                                                                          // 5
        "[/DeviceN [/Spot] /DeviceCMYK 4 0 R << /Subtype /NChannel /Process << /ColorSpace [/ICCBased 5 0 R] "
        "/Components [/Cyan /Magenta /Yellow /Black] >> >>]",                                        // 6
    }));
    ASSERT_TRUE(o.m_pDocument);
    auto* pNChannel = dynamic_cast<PDF::CNChannelColorSpace*>(PDF::CreateColorSpace(o.m_pDocument.Get(), Object(o, 6).Get()));
    ASSERT_NE(pNChannel, nullptr);
    // Taken before the preparation, to show that the process space starts as the ICC-based one.
    // The pointer is used again further down to ask for its alternate, so that space has to
    // outlive being replaced.
    PDF::CColorSpace* pBefore = pNChannel->GetProcess();
    ASSERT_NE(pBefore, nullptr);
    ASSERT_NE(dynamic_cast<PDF::CICCBasedColorSpace*>(pBefore), nullptr);
    auto pPrepared = o->PrepareColorSpace(pNChannel, &o.m_recorder);
    // The NChannel itself stays the same object; only the process space it holds is exchanged.
    ASSERT_EQ(pPrepared.Get(), pNChannel);
    PDF::CColorSpace* pAfter = pNChannel->GetProcess();
    ASSERT_NE(pAfter, nullptr);
    EXPECT_EQ(dynamic_cast<PDF::CICCBasedColorSpace*>(pAfter), nullptr) << "stored back as its alternate";
    // The new process space is the very alternate that the ICC-based space already held, not an
    // equal one made afresh.
    EXPECT_EQ(pAfter, pBefore->GetAlternate());
    EXPECT_EQ(pAfter->GetFamily(), DOC::eFamilyDeviceCMYK);
    // The public interface has to follow the exchange too, or callers would still see the
    // ICC-based space.
    EXPECT_EQ(pNChannel->GetProcessColorSpace(), PDF::CColorSpace::AsInterface(pAfter));
    EXPECT_NE(pNChannel->GetTintTransform(), nullptr);
}

TEST(PdfColorSpaces, CreatedSpaces) {
    SNew d;
    // The range has three pairs, lightness first. Lab in PDF stores only the pairs for a and b, so
    // the first pair is dropped and the written array has 4 numbers starting at -50.
    const double white[3] = {0.9505, 1, 1.089}, range[6] = {0, 100, -50, 50, -60, 60};
    auto pLab = d->CreateLabColorSpace(white, nullptr, range);
    ASSERT_TRUE(pLab);
    PDF::CObject* pLabObject = dynamic_cast<PDF::CColorSpace*>(pLab.Get())->GetObject();
    PDF::CObjectPtr pRange = PDF::GetEntry(PDF::GetElement(pLabObject, 1), "Range");
    ASSERT_FALSE(pRange.IsNull());
    EXPECT_EQ(pRange->GetSize(), 4);
    EXPECT_EQ(PDF::GetElement(pRange, 0)->GetRealValue(), -50);

    const double lo[1] = {0}, hi[1] = {1}, c0[3] = {1, 1, 1}, c1[3] = {0, 0, 0}, r3[3] = {0, 0, 0}, r3hi[3] = {1, 1, 1};
    // One input and three outputs: the tint of a space with one colorant must deliver one value
    // for each component of the RGB alternate.
    auto pTint = d->CreateExponentialFunction(lo, 1, hi, 1, r3, 3, r3hi, 3, c0, 3, c1, 3, 1);
    auto pRGB = d->GetDeviceColorSpace(1);
    auto pSep = d->CreateSeparationColorSpace("Gold", pRGB, pTint);
    ASSERT_TRUE(pSep);
    EXPECT_EQ(pSep->GetComponentCount(), 1);

    const char* names[2] = {"Gold", "Silver"};
    const double lo2[2] = {0, 0}, hi2[2] = {1, 1};
    // Two colorants need a tint transform with two inputs; the three outputs still belong to the
    // RGB alternate.
    auto pTint2 = d->CreateExponentialFunction(lo2, 2, hi2, 2, r3, 3, r3hi, 3, c0, 3, c1, 3, 1);
    // Without a process space there are no attributes to write, so the array has the four elements
    // of a plain DeviceN: family, names, alternate and tint transform.
    auto pDeviceN = d->CreateNChannelColorSpace(names, 2, pRGB, pTint2, nullptr, nullptr, 0);
    ASSERT_TRUE(pDeviceN);
    EXPECT_EQ(dynamic_cast<PDF::CColorSpace*>(pDeviceN.Get())->GetObject()->GetSize(), 4);
    const char* components[3] = {"Red", "Green", "Blue"};
    // The process space and its component names call for an attributes dictionary, which becomes
    // the fifth element and carries the subtype NChannel.
    auto pNChannel = d->CreateNChannelColorSpace(names, 2, pRGB, pTint2, pRGB, components, 3);
    ASSERT_TRUE(pNChannel);
    PDF::CObject* pArray = dynamic_cast<PDF::CColorSpace*>(pNChannel.Get())->GetObject();
    ASSERT_EQ(pArray->GetSize(), 5);
    EXPECT_TRUE(PDF::IsName(PDF::GetEntry(PDF::GetElement(pArray, 4), "Subtype"), "NChannel"));

    const unsigned char lookup[6] = {0, 0, 0, 255, 255, 255};
    // Six bytes over a base of three components make two entries, so the highest index is 1.
    // Without a base the entry size is unknown and no space is made.
    auto pIndexed = d->CreateIndexedColorSpace(lookup, 6, pRGB);
    ASSERT_TRUE(pIndexed);
    EXPECT_EQ(dynamic_cast<PDF::CIndexedColorSpace*>(pIndexed.Get())->GetHighestIndex(), 1);
    EXPECT_FALSE(d->CreateIndexedColorSpace(lookup, 6, nullptr));
}

// Shadings -------------------------------------------------------------------------------------------

TEST(PdfShadings, ReadingKinds) {
    const std::string fn = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";
    // Object 4 leaves out Domain and Extend and gives one background number for three components.
    // Object 5 has its box corners in reverse. Objects 6 and 7 are meshes without and with a
    // function, 8 has no usable data, 9 has an unknown colour space, and 10 is a pattern around
    // object 4.
    SOpen o(WithObjects({
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 5 100 100 50] /Function 11 0 R "
        "/Background [0.5] /AntiAlias true >>",                                                 // 4
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 100] /Function 11 0 R "
        "/Domain [0.25 0.75] /Extend [false true] /BBox [10 20 0 5] >>",                       // 5
        Stream("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
               "/BitsPerFlag 8 /Decode [0 1 0 1 0 1]",
               std::string(7, '\0')),                                                           // 6
        Stream("/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
               "/VerticesPerRow 2 /Decode [0 100 0 100 0 1] /Function 11 0 R",
               std::string(12, '\0')),                                                          // 7
        "<< /ShadingType 8 /ColorSpace /DeviceRGB >>",                                          // 8
        "<< /ShadingType 2 /ColorSpace /Nonsense /Function 11 0 R >>",                          // 9
        "<< /Type /Pattern /PatternType 2 /Shading 4 0 R /Matrix [2 0 0 2 5 5] >>",             // 10
        fn,                                                                                     // 11
    }));
    ASSERT_TRUE(o.m_pDocument);
    auto pRadial = o->GetShading(Object(o, 4), &o.m_recorder);
    ASSERT_TRUE(pRadial);
    // Shadings are shared in the same way as functions: asking twice gives one instance.
    EXPECT_EQ(pRadial.Get(), o->GetShading(Object(o, 4), &o.m_recorder).Get());
    auto* pGradient = dynamic_cast<DOC::IGradientShading*>(pRadial.Get());
    ASSERT_NE(pGradient, nullptr);
    // The radii start at -1, a value the file does not contain, so a call that writes nothing
    // would be noticed.
    double p0[2], p1[2], r0 = -1, r1 = -1;
    pGradient->GetCoords(p0, p1);
    pGradient->GetRadii(r0, r1);
    // Radial coordinates are stored as x0 y0 r0 x1 y1 r1. [0 0 5 100 100 50] therefore splits into
    // the points 0 0 and 100 100 here and the radii 5 and 50 below.
    EXPECT_EQ(Real(p0[0]) + " " + Real(p0[1]) + " " + Real(p1[0]) + " " + Real(p1[1]), "0 0 100 100");
    EXPECT_EQ(Real(r0) + " " + Real(r1), "5 50");
    double t0, t1;
    bool e0, e1;
    pGradient->GetDomain(t0, t1);
    pGradient->GetExtend(e0, e1);
    // With neither Domain nor Extend in the file, the parameter runs from 0 to 1 and neither end
    // is extended.
    EXPECT_EQ(Real(t0) + " " + Real(t1) + " " + (e0 ? "1" : "0") + (e1 ? "1" : "0"), "0 1 00");
    DOC::CColorValue background;
    ASSERT_TRUE(pRadial->GetBackground(background));
    // One number is given for an RGB shading. The value is brought to three components, the first
    // being 0.5 and the second filled with 0.
    EXPECT_EQ(background.m_nCount, 3);
    EXPECT_EQ(background.m_aComponents[0], 0.5);
    EXPECT_EQ(background.m_aComponents[1], 0);
    EXPECT_TRUE(pRadial->GetAntiAlias());
    // The setter changes the model object, which is the shared one that other lookups of object 4
    // return.
    pRadial->SetAntiAlias(false);
    EXPECT_FALSE(pRadial->GetAntiAlias());
    EXPECT_EQ(pGradient->GetFunction(), static_cast<DOC::IFunction*>(o->GetFunction(Object(o, 11), nullptr).Get()));

    auto pAxial = o->GetShading(Object(o, 5), &o.m_recorder);
    auto* pAxialGradient = dynamic_cast<DOC::IGradientShading*>(pAxial.Get());
    ASSERT_NE(pAxialGradient, nullptr);
    // An axial shading has no radii, and GetRadii then leaves its arguments alone. The -1 set here
    // is what must still be there.
    r0 = r1 = -1;
    pAxialGradient->GetRadii(r0, r1);
    EXPECT_EQ(r0, -1);
    pAxialGradient->GetDomain(t0, t1);
    pAxialGradient->GetExtend(e0, e1);
    EXPECT_EQ(Real(t0) + " " + Real(t1) + " " + (e0 ? "1" : "0") + (e1 ? "1" : "0"), "0.25 0.75 01");
    BSE::CRect box;
    ASSERT_TRUE(pAxial->GetBBox(box));
    // The box [10 20 0 5] is put in order on reading: x runs from 0 to 10 and y from 5 to 20.
    EXPECT_EQ(Real(box.x1) + " " + Real(box.y1) + " " + Real(box.x2) + " " + Real(box.y2), "0 5 10 20");

    auto pFree = o->GetShading(Object(o, 6), &o.m_recorder);
    auto* pMesh = dynamic_cast<DOC::IMeshShading*>(pFree.Get());
    ASSERT_NE(pMesh, nullptr);
    double xyMin[2], xyMax[2];
    DOC::CColorValue cMin, cMax;
    // Decode has 6 numbers. Four of them are the x and y limits, which leaves one pair for the
    // colour, so the count is 1 although the colour space has three components.
    ASSERT_TRUE(pMesh->GetDecode(xyMin, xyMax, cMin, cMax));
    EXPECT_EQ(cMin.m_nCount, 1);
    EXPECT_EQ(cMax.m_aComponents[0], 1);
    EXPECT_EQ(pMesh->GetBitsPerFlag(), 8);
    // A free-form mesh has flags but no rows, so the row length reads as 0. Object 6 names no
    // function either, and that comes back as null.
    EXPECT_EQ(pMesh->GetVerticesPerRow(), 0);
    EXPECT_EQ(pMesh->GetFunction(), nullptr);
    EXPECT_EQ(ReadStream(pMesh->GetStream()).size(), 7u);

    auto pLattice = o->GetShading(Object(o, 7), &o.m_recorder);
    auto* pLatticeMesh = dynamic_cast<DOC::IMeshShading*>(pLattice.Get());
    ASSERT_NE(pLatticeMesh, nullptr);
    EXPECT_EQ(pLatticeMesh->GetVerticesPerRow(), 2);
    ASSERT_NE(pLatticeMesh->GetFunction(), nullptr);
    // With a function the mesh stores one parameter instead of colour components, hence again a
    // single colour pair. The y limits 0 to 100 are the second pair of Decode.
    ASSERT_TRUE(pLatticeMesh->GetDecode(xyMin, xyMax, cMin, cMax));
    EXPECT_EQ(xyMax[1], 100);
    EXPECT_EQ(cMin.m_nCount, 1);

    // A failed shading is tried and reported again on each lookup, so two calls give two events.
    // The unknown colour space of object 9 also gives no shading, but it must not add to this
    // count.
    const int before = o.m_recorder.Count(kNotImplemented);
    EXPECT_FALSE(o->GetShading(Object(o, 8), &o.m_recorder));
    EXPECT_FALSE(o->GetShading(Object(o, 8), &o.m_recorder));
    EXPECT_EQ(o.m_recorder.Count(kNotImplemented), before + 2);
    EXPECT_FALSE(o->GetShading(Object(o, 9), &o.m_recorder));
    EXPECT_EQ(o.m_recorder.Count(kNotImplemented), before + 2);

    auto pPattern = o->GetShadingPattern(Object(o, 10), &o.m_recorder);
    ASSERT_TRUE(pPattern);
    // The pattern refers to object 4, so it must hold the shading read at the start of the test
    // and not build another.
    EXPECT_EQ(pPattern->GetShading().Get(), static_cast<DOC::IShading*>(pRadial.Get()));
    EXPECT_EQ(pPattern->GetMatrix().a, 2);
}

TEST(PdfShadings, CreatedShadingsWriteWhatTheirKindNeeds) {
    SNew d;
    const double lo[1] = {0}, hi[1] = {1}, c0[3] = {1, 0, 0}, c1[3] = {0, 0, 1}, r[3] = {0, 0, 0}, rh[3] = {1, 1, 1};
    auto pFunction = d->CreateExponentialFunction(lo, 1, hi, 1, r, 3, rh, 3, c0, 3, c1, 3, 1);
    auto pRGB = d->GetDeviceColorSpace(1);
    const double a[2] = {0, 0}, b[2] = {100, 100};
    // The numbers after the start point are the two radii, unused for an axial shading, and the
    // parameter limits 0 and 1. Those limits and the two false flags are defaults, so neither
    // Domain nor Extend is expected.
    auto pAxial = d->CreateGradientShading(2, pRGB, pFunction, a, 0, 0, 0, 1, b, false, false);
    ASSERT_TRUE(pAxial);
    EXPECT_EQ(Keys(PDFDOC::CShading::From(pAxial)->GetPdfObject()), "ShadingType ColorSpace Function Coords");
    // One extended end is enough for Extend to be written, and then as a pair: its first element
    // is false and its second true. The radii join the two points, which makes six coordinates.
    auto pRadial = d->CreateGradientShading(3, pRGB, pFunction, a, 5, 50, 0, 1, b, false, true);
    PDF::CObject* pRadialObject = PDFDOC::CShading::From(pRadial)->GetPdfObject();
    EXPECT_EQ(Keys(pRadialObject), "ShadingType ColorSpace Function Coords Extend");
    EXPECT_EQ(PDF::GetEntry(pRadialObject, "Coords")->GetSize(), 6);
    EXPECT_FALSE(PDF::GetElement(PDF::GetEntry(pRadialObject, "Extend"), 0)->GetBooleanValue());

    // A free-form mesh takes the flag width and has no row length; the lattice mesh below takes a
    // row length and no flags. The unused argument is 0 in each case and its key must not be
    // written.
    auto pFree = d->CreateMeshShading(4, pRGB, 8, 8, 8, Bytes(std::string(7, '\0')), nullptr, 0);
    ASSERT_TRUE(pFree);
    EXPECT_EQ(Keys(PDFDOC::CShading::From(pFree)->GetPdfObject()),
              "ShadingType ColorSpace BitsPerCoordinate BitsPerComponent BitsPerFlag Filter");
    auto pLattice = d->CreateMeshShading(5, pRGB, 8, 8, 0, Bytes(std::string(4, '\0')), pFunction, 3);
    ASSERT_TRUE(pLattice);
    EXPECT_EQ(Keys(PDFDOC::CShading::From(pLattice)->GetPdfObject()),
              "ShadingType ColorSpace BitsPerCoordinate BitsPerComponent VerticesPerRow Function Filter");
    EXPECT_EQ(pLattice->GetVerticesPerRow(), 3);
    EXPECT_EQ(pLattice->GetFunction(), static_cast<DOC::IFunction*>(pFunction.Get()));
    const double xyMin[2] = {0, 0}, xyMax[2] = {100, 100};
    DOC::CColorValue cMin, cMax;
    // The count decides how many colour pairs are written. With one, Decode gets four numbers for
    // x and y and two for the colour, 6 in total. Creation alone wrote no Decode, as the key list
    // above shows.
    cMin.m_nCount = cMax.m_nCount = 1;
    cMax.m_aComponents[0] = 1;
    pLattice->SetDecode(xyMin, xyMax, cMin, cMax);
    EXPECT_EQ(PDF::GetEntry(PDFDOC::CShading::From(pLattice)->GetPdfObject(), "Decode")->GetSize(), 6);

    // The unit square as domain and the identity as matrix are the defaults, so only the three
    // remaining entries are written.
    auto pFunctionBased = d->CreateFunctionBasedShading(pRGB, BSE::CRect(0, 0, 1, 1), BSE::CTransformMatrix(), pFunction);
    ASSERT_TRUE(pFunctionBased);
    EXPECT_EQ(Keys(PDFDOC::CShading::From(pFunctionBased)->GetPdfObject()), "ShadingType ColorSpace Function");

    // An identity matrix is left out of the pattern too, while the shift by 5 and 5 further down
    // has to be written.
    auto pPattern = d->CreateShadingPattern(pAxial, BSE::CTransformMatrix());
    ASSERT_TRUE(pPattern);
    auto* pPatternModel = dynamic_cast<PDFDOC::CShadingPattern*>(pPattern.Get());
    EXPECT_EQ(Keys(pPatternModel->GetPdfObject()), "Type PatternType Shading");
    auto pMoved = d->CreateShadingPattern(pAxial, BSE::CTransformMatrix(1, 0, 0, 1, 5, 5));
    EXPECT_EQ(Keys(dynamic_cast<PDFDOC::CShadingPattern*>(pMoved.Get())->GetPdfObject()),
              "Type PatternType Matrix Shading");
}

// Compressions -----------------------------------------------------------------------------------------

TEST(PdfCompressions, CreatedParametersLeaveDefaultsOut) {
    SNew d;
    // Each row pairs a compression with the keys its parameters must have; null means that no
    // parameter dictionary may exist at all. With predictor 1 the colours and columns say nothing,
    // so the first row has none although 3 and 100 are not defaults. A CCITT flag value of 4
    // stands for the default end-of-block setting, so clearing it writes EndOfBlock.
    struct SCase {
        BSE::CObjectPtr<DOC::IImageCompression> p;
        const char* szKeys;
    } cases[] = {
        {d->CreateGenericDataCompression(0, 1, 3, 8, 100, true), nullptr},
        {d->CreateGenericDataCompression(0, 12, 3, 8, 100, true), "Predictor Colors Columns"},
        {d->CreateGenericDataCompression(1, 1, 1, 8, 1, false), "EarlyChange"},
        {d->CreateCcittFaxCompression(-1, 4, 1728), "K"},
        {d->CreateCcittFaxCompression(-1, 0, 1728), "K EndOfBlock"},
        {d->CreateCcittFaxCompression(0, 4, 1728), nullptr},
        {d->CreateJpegCompression(1), nullptr},
        {d->CreateJpegCompression(0), "ColorTransform"},
        {d->CreateJpeg2000Compression(), nullptr},
    };
    for (auto& c : cases) {
        auto* p = dynamic_cast<PDFDOC::CImageCompression*>(c.p.Get());
        ASSERT_NE(p, nullptr);
        if (c.szKeys == nullptr)
            EXPECT_EQ(p->GetParameters(), nullptr) << p->GetFilterName(false);
        else
            EXPECT_EQ(Keys(p->GetParameters()), c.szKeys);
    }
    // The checks below pick rows of the table by position, so a row inserted above them shifts the
    // indices. They confirm that settings which were written can also be read back through the
    // interfaces.
    auto* pLzw = dynamic_cast<DOC::IGenericDataCompression*>(cases[2].p.Get());
    EXPECT_FALSE(pLzw->GetEarlyChange());
    EXPECT_EQ(dynamic_cast<DOC::ICcittFaxCompression*>(cases[4].p.Get())->GetFlags(), 0);
    EXPECT_EQ(dynamic_cast<DOC::IJpegCompression*>(cases[7].p.Get())->GetTransform(), 0);

    auto pGlobals = Bytes("globals");
    // The shared segments are passed as a stream and must come back unchanged.
    auto pJbig2 = d->CreateJbig2Compression(pGlobals);
    ASSERT_TRUE(pJbig2);
    EXPECT_EQ(ReadStream(pJbig2->GetGlobals()), "globals");
}

TEST(PdfCompressions, ReadingSplitsTheChain) {
    // Object 4 wraps JPEG data in hex text, and its parameter array has a null for the filter that
    // takes none. Object 5 has no image compression at its end. Objects 6 and 7 have different
    // data but refer to the same globals in object 8.
    SOpen o(WithObjects({
        Stream("/Subtype /Image /Filter [/ASCIIHexDecode /DCTDecode] /DecodeParms [null << /ColorTransform 0 >>]",
               "414243>"),                                                                                 // 4
        Stream("/Subtype /Image /Filter [/FlateDecode /ASCIIHexDecode]", std::string("\x78\x9c\x33\x34\xb4\x03\x00\x01\x36\x00\xa1", 11)), // 5
        Stream("/Subtype /Image /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 8 0 R >>", "a"),        // 6
        Stream("/Subtype /Image /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 8 0 R >>", "b"),        // 7
        Stream("", "g"),                                                                                   // 8
        Stream("/Subtype /Image /Filter /CCITTFaxDecode /DecodeParms << /K -1 /BlackIs1 true /EndOfLine true >>",
               "c"),                                                                                       // 9
        Stream("/Subtype /Image /Filter /FlateDecode /DecodeParms << /Predictor 7 >>", "d"),               // 10
    }));
    ASSERT_TRUE(o.m_pDocument);
    BSE::CObjectPtr<PDF::IByteStream> pData;
    auto pDct = o->GetImageCompression(Object(o, 4), pData, &o.m_recorder);
    auto* pJpeg = dynamic_cast<DOC::IJpegCompression*>(pDct.Get());
    ASSERT_NE(pJpeg, nullptr);
    EXPECT_EQ(pJpeg->GetTransform(), 0);
    // The filters in front of the last are undone and only the image filter is left for the
    // caller: the hex digits 41 42 43 become "ABC", which is what the JPEG decoder would receive.
    EXPECT_EQ(ReadStream(pData.Get()), "ABC");

    // This chain ends in ASCIIHexDecode, which is no image compression. None is returned, and the
    // data comes back fully decoded, through both filters, as one byte.
    EXPECT_FALSE(o->GetImageCompression(Object(o, 5), pData, &o.m_recorder));
    EXPECT_EQ(ReadStream(pData.Get()), "\x11");

    BSE::CObjectPtr<PDF::IByteStream> pData6, pData7;
    auto pA = o->GetImageCompression(Object(o, 6), pData6, &o.m_recorder);
    auto pB = o->GetImageCompression(Object(o, 7), pData7, &o.m_recorder);
    ASSERT_TRUE(pA);
    // Same filter and same globals give one shared compression, even though the two images have
    // parameter dictionaries of their own.
    EXPECT_EQ(pA.Get(), pB.Get());
    EXPECT_EQ(ReadStream(dynamic_cast<DOC::IJbig2Compression*>(pA.Get())->GetGlobals()), "g");

    auto pFax = o->GetImageCompression(Object(o, 9), pData, &o.m_recorder);
    auto* pCcitt = dynamic_cast<DOC::ICcittFaxCompression*>(pFax.Get());
    ASSERT_NE(pCcitt, nullptr);
    // 13 is 8 + 4 + 1. The 4 is the end-of-block flag, on by default because the file does not
    // mention it; the other two bits come from BlackIs1 and EndOfLine.
    EXPECT_EQ(pCcitt->GetFlags(), 13);
    EXPECT_EQ(pCcitt->GetK(), -1);
    // The file gives no Columns, so the PDF default of 1728 applies.
    EXPECT_EQ(pCcitt->GetColumns(), 1728);
    // The kind depends on the parameters as well as on the name: with K of -1 the CCITT filter
    // gives 6, while the table below expects 4 for it without parameters. The abbreviated name is
    // accepted like the full one.
    EXPECT_EQ(PDFDOC::GetCompressionKind("CCF", dynamic_cast<PDFDOC::CImageCompression*>(pFax.Get())->GetParameters()), 6);

    auto pFlate = o->GetImageCompression(Object(o, 10), pData, &o.m_recorder);
    auto* pGeneric = dynamic_cast<DOC::IGenericDataCompression*>(pFlate.Get());
    ASSERT_NE(pGeneric, nullptr);
    // 7 is not among the predictor values PDF defines and is read as 1, no prediction. The columns
    // and the bits per component are absent and take their defaults 1 and 8.
    EXPECT_EQ(pGeneric->GetPredictor(), 1);
    EXPECT_EQ(pGeneric->GetColumns(), 1);
    EXPECT_EQ(pGeneric->GetBitsPerComponent(), 8);

    // Names are tried without parameters, some in the short form of inline images and some in
    // full.
    struct {
        const char* szName;
        int nKind;
    } kinds[] = {{"DCT", 1}, {"FlateDecode", 2}, {"LZW", 3}, {"CCITTFaxDecode", 4}, {"JBIG2Decode", 7},
                 {"JPXDecode", 8}, {"RunLengthDecode", 10}};
    for (auto& k : kinds)
        EXPECT_EQ(PDFDOC::GetCompressionKind(k.szName, nullptr), k.nKind) << k.szName;
}

// Written files as qpdf shows them ---------------------------------------------------------------------

namespace {

// A JSON value of qpdf as compact text: numbers as %g, references as "R", dictionaries with
// the keys in qpdf's order, stream dictionaries without their Length.
std::string JsonText(const tooltest::SJson& v) {
    // Numbers pass through Real, so that 1 and 1.0 give the same text and expected values can be
    // written in their shortest form.
    switch (v.m_type) {
    case tooltest::SJson::eNumber:
        return Real(std::strtod(v.m_text.c_str(), nullptr));
    case tooltest::SJson::eString: {
        int n = 0, g = 0;
        char r = 0;
        // qpdf gives a reference as a string such as "12 0 R". Both numbers and the letter must be
        // found, so a name such as "/DeviceRGB" fails at the first number and is returned as it
        // is. The object number is dropped because it depends on the order of writing.
        if (std::sscanf(v.m_text.c_str(), "%d %d %c", &n, &g, &r) == 3 && r == 'R')
            return "R";
        return v.m_text;
    }
    case tooltest::SJson::eArray: {
        std::string s = "[";
        // The text starts as "[", so a length above 1 means that an element is already there and a
        // space is needed.
        for (const auto& e : v.m_elements)
            s += (s.size() > 1 ? " " : "") + JsonText(e);
        return s + "]";
    }
    case tooltest::SJson::eObject: {
        std::string s = "<<";
        // Length depends on how well the data was compressed and would tie the expected texts to
        // the encoder.
        for (const auto& [key, value] : v.m_members)
            if (key != "/Length")
                s += " " + key + " " + JsonText(value);
        return s + " >>";
    }
    default:
        return v.m_text;
    }
}

// A written object as the test expects it: the elements of an array before its dictionary
// (none for a dictionary of its own), then the dictionary's entries in the order written.
struct SWrittenCase {
    const char* szName;
    // Borrowed from the document that made it and valid only as long as that document lives. After
    // the file is written only the texts of the case are used.
    PDF::CObject* pObject;
    // For instance "/Indexed /DeviceRGB 1 R", with each reference reduced to "R" as JsonText does
    // it.
    std::string head;
    std::vector<std::pair<std::string, std::string>> entries;

    // As qpdf shows it: keys sorted.
    std::string Shown() const {
        // The sorting is done on a copy, since Order needs the entries as they were listed. With
        // head "/Lab" and two entries the result is "[/Lab << /Range ... /WhitePoint ... >>]";
        // with a head and no entries it is just the bracketed head, and without a head just the
        // dictionary.
        auto sorted = entries;
        std::sort(sorted.begin(), sorted.end());
        std::string dict;
        if (!entries.empty()) {
            dict = "<<";
            for (const auto& [key, value] : sorted)
                dict += " /" + key + " " + value;
            dict += " >>";
        }
        if (head.empty())
            return dict;
        return "[" + head + (dict.empty() ? "" : " " + dict) + "]";
    }
    // The keys in listed order with single spaces between them, the same form that Keys gives for
    // an object.
    std::string Order() const {
        std::string s;
        for (const auto& e : entries)
            s += (s.empty() ? "" : " ") + e.first;
        return s;
    }
};

// The object's value (or its stream's dictionary) in the "qpdf --json" objects.
const tooltest::SJson* JsonObject(const tooltest::SJson& objects, const tooltest::SJson* pValue) {
    // A string is taken as a reference: "12 0 R" is looked up under "obj:12 0 R", and the result
    // is the stream's dictionary or the plain value. At most four references are followed, so a
    // circle of them cannot loop forever. A string that names no object gives null.
    for (int hop = 0; pValue != nullptr && hop < 4; ++hop) {
        if (pValue->m_type != tooltest::SJson::eString)
            return pValue;
        const tooltest::SJson* pObject = objects.Find(("obj:" + pValue->m_text).c_str());
        if (pObject == nullptr)
            return nullptr;
        const tooltest::SJson* pStream = pObject->Find("stream");
        pValue = pStream != nullptr ? pStream->Find("dict") : pObject->Find("value");
    }
    return pValue;
}

} // namespace

// Every factory's cases, the defaults left out: the file passes "qpdf --check", qpdf shows each
// object with exactly the entries expected, and reading the file back gives them in the order
// written (qpdf itself shows dictionary keys sorted).
TEST(PdfWritten, FactoryCasesAsQpdfShowsThem) {
    // Both outlive the inner block, in which the creating document lives. The checks after the
    // block work from the bytes and the expected texts alone.
    std::string bytes;
    std::vector<SWrittenCase> cases;
    {
        SNew d;
        const double lo[1] = {0}, hi[1] = {1}, r[3] = {0, 0, 0}, rh[3] = {1, 1, 1}, c0[3] = {1, 0, 0},
                     c1[3] = {0, 0, 1}, zero[1] = {0}, one[1] = {1}, two[1] = {2}, half[1] = {0.5};
        const int size[1] = {2};
        // These helpers reach from the public interfaces to the PDF object behind each one, which
        // is what gets registered and written.
        auto fn = [](auto& p) { return PDFDOC::CFunction::From(p.Get())->GetPdfObject(); };
        auto sh = [](auto& p) { return PDFDOC::CShading::From(p.Get())->GetPdfObject(); };
        auto cs = [](auto& p) { return dynamic_cast<PDF::CColorSpace*>(p.Get())->GetObject(); };
        auto cp = [](auto& p) { return dynamic_cast<PDFDOC::CImageCompression*>(p.Get())->GetParameters(); };
        // Each call makes a new stream, so the two sampled functions do not share one.
        auto samples = [] { return Bytes(std::string("\xff\x00\x00\x00\x00\xff", 6)); };

        auto pSampled = d->CreateSampledFunction(lo, 1, hi, 1, r, 3, rh, 3, size, 1, 8, 1, lo, 1, one, 1, r, 3, rh,
                                                 3, samples());
        // Decode runs from 1 down to 0 for each output, the reverse of Range, and must therefore
        // be written as [1 0 1 0 1 0]. Encode up to 2 and order 3 are not defaults either, so this
        // case shows the optional entries together.
        const double dLo[3] = {1, 1, 1}, dHi[3] = {0, 0, 0};
        auto pSampledAll = d->CreateSampledFunction(lo, 1, hi, 1, r, 3, rh, 3, size, 1, 8, 3, lo, 1, two, 1, dLo,
                                                    3, dHi, 3, samples());
        auto pExp = d->CreateExponentialFunction(lo, 1, hi, 1, r, 3, rh, 3, c0, 3, c1, 3, 1);
        auto pGray = d->CreateExponentialFunction(lo, 1, hi, 1, nullptr, 0, nullptr, 0, zero, 1, one, 1, 1);
        // Only C0 differs from its default; C1 of [1] must stay out while C0 is written.
        auto pGamma = d->CreateExponentialFunction(lo, 1, hi, 1, nullptr, 0, nullptr, 0, half, 1, one, 1, 2.5);
        BSE::CIObjectArray pair;
        pair.Add(pExp.Get());
        pair.Add(pExp.Get());
        const double sLo[2] = {0, 1}, sHi[2] = {1, 0};
        auto pStitch = d->CreateStitchingFunction(lo, 1, hi, 1, nullptr, 0, nullptr, 0, pair, half, 1, sLo, 2, sHi, 2);
        auto pCalc = d->CreatePostScriptFunction(lo, 1, hi, 1, r, 3, rh, 3, Bytes("{ dup dup }"));
        BSE::CIObjectArray grays;
        grays.Add(pGray.Get());
        grays.Add(pGamma.Get());
        auto pArray = d->CreateArrayFunction(grays);

        auto pRGB = d->GetDeviceColorSpace(1);
        const double a[2] = {0, 0}, b[2] = {100, 0};
        auto pAxial = d->CreateGradientShading(2, pRGB, pSampled, a, 0, 0, 0, 1, b, true, true);
        auto pAxialPlain = d->CreateGradientShading(2, pRGB, pExp, a, 0, 0, 0, 1, b, false, false);
        auto pAxialDomain = d->CreateGradientShading(2, pRGB, pExp, a, 0, 0, 0.25, 0.75, b, false, false);
        auto pRadial = d->CreateGradientShading(3, pRGB, pExp, a, 5, 50, 0, 1, b, false, true);
        auto pFunctionBased = d->CreateFunctionBasedShading(pRGB, BSE::CRect(0, 0, 1, 1), BSE::CTransformMatrix(),
                                                            pCalc);
        // The rectangle is given by its corners 0, 0 and 2, 1, but Domain lists the limits of x
        // before those of y, so it is expected as [0 2 0 1].
        auto pFunctionBasedMoved = d->CreateFunctionBasedShading(pRGB, BSE::CRect(0, 0, 2, 1),
                                                                 BSE::CTransformMatrix(100, 0, 0, 100, 0, 0), pCalc);
        auto pFree = d->CreateMeshShading(4, pRGB, 8, 8, 8, Bytes(std::string(7, '\0')), nullptr, 0);
        auto pLattice = d->CreateMeshShading(5, pRGB, 8, 8, 0, Bytes(std::string(6, '\0')), pExp, 2);
        auto pCoons = d->CreateMeshShading(6, pRGB, 16, 8, 2, Bytes(std::string(10, '\0')), nullptr, 0);
        auto pTensor = d->CreateMeshShading(7, pRGB, 16, 8, 2, Bytes(std::string(10, '\0')), nullptr, 0);
        auto pPattern = d->CreateShadingPattern(pAxial, BSE::CTransformMatrix());
        auto pMoved = d->CreateShadingPattern(pAxial, BSE::CTransformMatrix(1, 0, 0, 1, 5, 5));

        const double white[3] = {0.9505, 1, 1.089}, black[3] = {0.1, 0.1, 0.1}, range[6] = {0, 100, -50, 50, -60, 60},
                     gamma[3] = {2.2, 2.2, 2.2}, matrix[9] = {0.4, 0.2, 0, 0.3, 0.7, 0.1, 0.2, 0.1, 0.9};
        auto pLab = d->CreateLabColorSpace(white, nullptr, range);
        std::string profile;
        {
            // A real profile is needed for the ICC cases, so the library's built-in sRGB is saved
            // to memory. The first save, without a buffer, only reports the size; the second fills
            // the string once it has that size.
            cmsHPROFILE hProfile = cmsCreate_sRGBProfile();
            cmsUInt32Number nBytes = 0;
            cmsSaveProfileToMem(hProfile, nullptr, &nBytes);
            profile.resize(nBytes);
            cmsSaveProfileToMem(hProfile, profile.data(), &nBytes);
            cmsCloseProfile(hProfile);
        }
        auto pICC = d->CreateICCBasedColorSpace(Bytes(profile), pRGB);
        auto pICCBare = d->CreateICCBasedColorSpace(Bytes(profile), nullptr);
        // CalGray has a single component, so of the three gamma values only one number is written.
        // The CalRGB call beside it keeps all three and leaves out the black point, which is null.
        auto pCalGray = d->CreateCalGrayColorSpace(white, black, gamma);
        auto pCalRGB = d->CreateCalRGBColorSpace(matrix, 9, white, nullptr, gamma);
        const unsigned char lookup[6] = {0, 0, 0, 255, 255, 255};
        auto pIndexed = d->CreateIndexedColorSpace(lookup, 6, pRGB);
        auto pSeparation = d->CreateSeparationColorSpace("Gold", pRGB, pExp);
        const char* names[2] = {"Gold", "Silver"};
        const double lo2[2] = {0, 0}, hi2[2] = {1, 1};
        auto pTint2 = d->CreateExponentialFunction(lo2, 2, hi2, 2, r, 3, rh, 3, c0, 3, c1, 3, 1);
        auto pDeviceN = d->CreateNChannelColorSpace(names, 2, pRGB, pTint2, nullptr, nullptr, 0);
        const char* components[3] = {"Red", "Green", "Blue"};
        auto pNChannel = d->CreateNChannelColorSpace(names, 2, pRGB, pTint2, pRGB, components, 3);

        auto pFlate = d->CreateGenericDataCompression(0, 12, 3, 8, 100, true);
        // One colour is the default and is left out, while 4 bits and 7 columns are written.
        auto pTiff = d->CreateGenericDataCompression(0, 2, 1, 4, 7, true);
        auto pLzw = d->CreateGenericDataCompression(1, 1, 1, 8, 1, false);
        auto pFax = d->CreateCcittFaxCompression(-1, 0, 1728);
        auto pFaxK = d->CreateCcittFaxCompression(-1, 4, 1728);
        auto pJpeg = d->CreateJpegCompression(0);

        // Whether the streams made from Bytes get a filter is read off the first sampled function,
        // and the expectations of the other streams follow from it. The ICC profile cases state
        // their filter outright.
        const std::string samplesFilter = PDF::GetEntry(fn(pSampled), "Filter").IsNull() ? "" : "/FlateDecode";
        using E = std::vector<std::pair<std::string, std::string>>;
        // Filter is appended last because it is written after the entries of the object itself,
        // and the order is checked too. The list is taken by value so that it can be extended.
        auto streamed = [&](E e) {
            if (!samplesFilter.empty())
                e.emplace_back("Filter", samplesFilter);
            return e;
        };
        // The entries of each case stand in the order in which the file must have them, not
        // sorted; Shown sorts them where qpdf's output is compared. For arrays the text before the
        // entries holds the leading elements.
        cases = {
            {"sampled defaults", fn(pSampled), "",
             streamed({{"FunctionType", "0"}, {"Domain", "[0 1]"}, {"Range", "[0 1 0 1 0 1]"}, {"Size", "[2]"},
                       {"BitsPerSample", "8"}})},
            {"sampled order encode decode", fn(pSampledAll), "",
             streamed({{"FunctionType", "0"}, {"Domain", "[0 1]"}, {"Range", "[0 1 0 1 0 1]"}, {"Size", "[2]"},
                       {"BitsPerSample", "8"}, {"Order", "3"}, {"Encode", "[0 2]"},
                       {"Decode", "[1 0 1 0 1 0]"}})},
            {"exponential", fn(pExp), "",
             {{"FunctionType", "2"}, {"Domain", "[0 1]"}, {"Range", "[0 1 0 1 0 1]"}, {"C0", "[1 0 0]"},
              {"C1", "[0 0 1]"}, {"N", "1"}}},
            {"exponential defaults", fn(pGray), "", {{"FunctionType", "2"}, {"Domain", "[0 1]"}, {"N", "1"}}},
            {"exponential C0 only", fn(pGamma), "",
             {{"FunctionType", "2"}, {"Domain", "[0 1]"}, {"C0", "[0.5]"}, {"N", "2.5"}}},
            {"stitching", fn(pStitch), "",
             {{"FunctionType", "3"}, {"Domain", "[0 1]"}, {"Bounds", "[0.5]"}, {"Functions", "[R R]"},
              {"Encode", "[0 1 1 0]"}}},
            {"calculator", fn(pCalc), "",
             streamed({{"FunctionType", "4"}, {"Domain", "[0 1]"}, {"Range", "[0 1 0 1 0 1]"}})},
            {"array of functions", fn(pArray), "R R", {}},
            {"axial extended", sh(pAxial), "",
             {{"ShadingType", "2"}, {"ColorSpace", "/DeviceRGB"}, {"Function", "R"}, {"Coords", "[0 0 100 0]"},
              {"Extend", "[true true]"}}},
            {"axial defaults", sh(pAxialPlain), "",
             {{"ShadingType", "2"}, {"ColorSpace", "/DeviceRGB"}, {"Function", "R"}, {"Coords", "[0 0 100 0]"}}},
            {"axial domain", sh(pAxialDomain), "",
             {{"ShadingType", "2"}, {"ColorSpace", "/DeviceRGB"}, {"Function", "R"}, {"Coords", "[0 0 100 0]"},
              {"Domain", "[0.25 0.75]"}}},
            {"radial", sh(pRadial), "",
             {{"ShadingType", "3"}, {"ColorSpace", "/DeviceRGB"}, {"Function", "R"},
              {"Coords", "[0 0 5 100 0 50]"}, {"Extend", "[false true]"}}},
            {"function-based defaults", sh(pFunctionBased), "",
             {{"ShadingType", "1"}, {"ColorSpace", "/DeviceRGB"}, {"Function", "R"}}},
            {"function-based domain matrix", sh(pFunctionBasedMoved), "",
             {{"ShadingType", "1"}, {"ColorSpace", "/DeviceRGB"}, {"Domain", "[0 2 0 1]"},
              {"Matrix", "[100 0 0 100 0 0]"}, {"Function", "R"}}},
            {"free-form mesh", sh(pFree), "",
             streamed({{"ShadingType", "4"}, {"ColorSpace", "/DeviceRGB"}, {"BitsPerCoordinate", "8"},
                       {"BitsPerComponent", "8"}, {"BitsPerFlag", "8"}})},
            {"lattice mesh", sh(pLattice), "",
             streamed({{"ShadingType", "5"}, {"ColorSpace", "/DeviceRGB"}, {"BitsPerCoordinate", "8"},
                       {"BitsPerComponent", "8"}, {"VerticesPerRow", "2"}, {"Function", "R"}})},
            {"coons mesh", sh(pCoons), "",
             streamed({{"ShadingType", "6"}, {"ColorSpace", "/DeviceRGB"}, {"BitsPerCoordinate", "16"},
                       {"BitsPerComponent", "8"}, {"BitsPerFlag", "2"}})},
            {"tensor mesh", sh(pTensor), "",
             streamed({{"ShadingType", "7"}, {"ColorSpace", "/DeviceRGB"}, {"BitsPerCoordinate", "16"},
                       {"BitsPerComponent", "8"}, {"BitsPerFlag", "2"}})},
            {"shading pattern", dynamic_cast<PDFDOC::CShadingPattern*>(pPattern.Get())->GetPdfObject(), "",
             {{"Type", "/Pattern"}, {"PatternType", "2"}, {"Shading", "R"}}},
            {"shading pattern matrix", dynamic_cast<PDFDOC::CShadingPattern*>(pMoved.Get())->GetPdfObject(), "",
             {{"Type", "/Pattern"}, {"PatternType", "2"}, {"Matrix", "[1 0 0 1 5 5]"}, {"Shading", "R"}}},
            {"iccbased", cs(pICC), "/ICCBased R", {}},
            // The profile's data is encoded first; without an alternate the device space of its
            // components is given.
            {"iccbased profile", PDF::GetElement(cs(pICC), 1).Get(), "",
             {{"Filter", "/FlateDecode"}, {"N", "3"}, {"Alternate", "/DeviceRGB"}}},
            {"iccbased profile without alternate", PDF::GetElement(cs(pICCBare), 1).Get(), "",
             {{"Filter", "/FlateDecode"}, {"N", "3"}, {"Alternate", "/DeviceRGB"}}},
            {"lab", cs(pLab), "/Lab", {{"WhitePoint", "[0.9505 1 1.089]"}, {"Range", "[-50 50 -60 60]"}}},
            {"calgray", cs(pCalGray), "/CalGray",
             {{"WhitePoint", "[0.9505 1 1.089]"}, {"BlackPoint", "[0.1 0.1 0.1]"}, {"Gamma", "2.2"}}},
            {"calrgb", cs(pCalRGB), "/CalRGB",
             {{"WhitePoint", "[0.9505 1 1.089]"}, {"Matrix", "[0.4 0.2 0 0.3 0.7 0.1 0.2 0.1 0.9]"},
              {"Gamma", "[2.2 2.2 2.2]"}}},
            {"indexed", cs(pIndexed), "/Indexed /DeviceRGB 1 R", {}},
            {"separation", cs(pSeparation), "/Separation /Gold /DeviceRGB R", {}},
            {"devicen", cs(pDeviceN), "/DeviceN [/Gold /Silver] /DeviceRGB R", {}},
            {"nchannel", cs(pNChannel), "/DeviceN [/Gold /Silver] /DeviceRGB R",
             {{"Subtype", "/NChannel"}, {"Process", "<< /ColorSpace /DeviceRGB /Components [/Red /Green /Blue] >>"}}},
            {"flate predictor 12", cp(pFlate), "", {{"Predictor", "12"}, {"Colors", "3"}, {"Columns", "100"}}},
            {"flate predictor 2", cp(pTiff), "",
             {{"Predictor", "2"}, {"BitsPerComponent", "4"}, {"Columns", "7"}}},
            {"lzw", cp(pLzw), "", {{"EarlyChange", "0"}}},
            {"ccitt flags 0", cp(pFax), "", {{"K", "-1"}, {"EndOfBlock", "false"}}},
            {"ccitt end of block", cp(pFaxK), "", {{"K", "-1"}}},
            {"jpeg", cp(pJpeg), "", {{"ColorTransform", "0"}}},
        };
        // The page only serves to make the objects reachable. Each is registered as a resource
        // under the name C and its index, which is how the checks below find it again in the
        // written file.
        auto pPage = d->CreatePage(BSE::CRect(0, 0, 100, 100));
        PDF::CResources* pResources = dynamic_cast<PDFDOC::CPage*>(pPage.Get())->GetResources(true);
        for (size_t i = 0; i < cases.size(); ++i) {
            // A factory that failed, or parameters that were left out entirely, would be null here
            // and could not be registered; the case name tells which.
            ASSERT_NE(cases[i].pObject, nullptr) << cases[i].szName;
            pResources->SetResource("Properties", ("C" + std::to_string(i)).c_str(), cases[i].pObject);
        }
        // The page joins the document once its resources are complete, and only then is the file
        // finished.
        pPage->AppendToDocument();
        bytes = d.Finish();
    }
    const std::string path = TempFile("written.pdf", bytes);
    // Starts at a value other than 0, so that a command which sets no result cannot pass for a
    // success.
    int rc = -1;
    RunCommand("qpdf --check '" + path + "'", &rc);
    EXPECT_EQ(rc, 0);
    tooltest::SJson root;
    ASSERT_TRUE(tooltest::CJsonReader(RunCommand("qpdf --json=2 --json-key=qpdf '" + path + "'")).Read(root));
    // The file can go now, since both runs of qpdf have read it and the checks below use the
    // parsed JSON and the bytes in memory.
    std::remove(path.c_str());
    const tooltest::SJson* pQpdf = root.Find("qpdf");
    // In version 2 of its JSON, qpdf puts two elements under this key: facts about the file, then
    // the map of objects.
    ASSERT_TRUE(pQpdf != nullptr && pQpdf->m_elements.size() == 2);
    const tooltest::SJson& objects = pQpdf->m_elements[1];
    // The Properties of the one page.
    const tooltest::SJson* pProperties = nullptr;
    // Streams have no "value" member and are passed over by the null check. Resources and
    // Properties may each be direct or a reference, and JsonObject resolves both forms.
    for (const auto& [key, object] : objects.m_members) {
        const tooltest::SJson* pValue = object.Find("value");
        const tooltest::SJson* pType = pValue ? pValue->Find("/Type") : nullptr;
        if (pType != nullptr && pType->m_text == "/Page") {
            const tooltest::SJson* pResources = JsonObject(objects, pValue->Find("/Resources"));
            pProperties = pResources ? JsonObject(objects, pResources->Find("/Properties")) : nullptr;
        }
    }
    ASSERT_NE(pProperties, nullptr);

    // The second reading uses the library itself, because qpdf sorts dictionary keys and so cannot
    // show the order in which they were written.
    SOpen o(bytes);
    ASSERT_TRUE(o.m_pDocument);
    BSE::CObjectPtr<DOC::IPage> pFirst = o.Page(1);
    auto* pReadPage = dynamic_cast<PDFDOC::CPage*>(pFirst.Get());
    ASSERT_NE(pReadPage, nullptr);
    PDF::CObjectPtr pReadProperties = PDF::GetEntry(pReadPage->GetResources(false)->Get(), "Properties");
    for (size_t i = 0; i < cases.size(); ++i) {
        const SWrittenCase& c = cases[i];
        const std::string name = "C" + std::to_string(i);
        // qpdf keeps the slash of names, so case 0 is looked up as "/C0" here and as "C0" through
        // the library below.
        const tooltest::SJson* pShown = JsonObject(objects, pProperties->Find(("/" + name).c_str()));
        ASSERT_NE(pShown, nullptr) << c.szName;
        EXPECT_EQ(JsonText(*pShown), c.Shown()) << c.szName;
        // An array without a dictionary has no keys whose order could be compared; its elements
        // were checked just above.
        if (c.entries.empty())
            continue;
        PDF::CObjectPtr pRead = PDF::GetEntry(pReadProperties, name.c_str());
        if (!c.head.empty() && !pRead.IsNull())
            pRead = PDF::GetElement(pRead, pRead->GetSize() - 1); // the dictionary ends the array
        ASSERT_FALSE(pRead.IsNull()) << c.szName;
        std::string order = Keys(pRead.Get());
        // Length is added to streams when they are written and is not listed in the cases. The 7
        // characters removed are the word and the space before it, so the keys on either side stay
        // properly separated.
        const size_t length = order.find(" Length");
        if (length != std::string::npos)
            order.erase(length, 7);
        EXPECT_EQ(order, c.Order()) << c.szName;
    }
}
