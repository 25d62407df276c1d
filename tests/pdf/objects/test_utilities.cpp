// Null-safe access, the load guard, and rectangles, matrices, colours and dates in PDF objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "base/lasterror.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "testfile.h"

using PDF::CArrayObject;
using PDF::CObject;
using PDF::CObjectPtr;
using pdfa_test::CRecordingHandler;
using pdfa_test::CTestFile;

namespace {

// A number (integer or real), null, or another object, as array elements.
struct SElement {
    // The value counts for eInt and eReal alone; eNull and eString ignore it.
    enum { eInt, eReal, eNull, eString } kind;
    double value;
};
// The cast is required: inside braces, converting a non-constant int to double is a narrowing that
// does not compile. A double holds a 32-bit int exactly, so Array gets the same number back.
SElement I(int v) {
    return {SElement::eInt, static_cast<double>(v)};
}
SElement R(double v) {
    return {SElement::eReal, v};
}
const SElement Null = {SElement::eNull, 0};
const SElement Str = {SElement::eString, 0};

// Builds a PDF array from a short list, one element per entry and in the same order, so the test
// tables can mix integers, reals, nulls and strings.
CObjectPtr Array(const std::vector<SElement>& elements) {
    CObjectPtr a = new CArrayObject();
    for (const SElement& e : elements) {
        switch (e.kind) {
        case SElement::eInt:
            a->Add(new PDF::CIntegerObject(static_cast<int>(e.value)));
            break;
        case SElement::eReal:
            a->Add(new PDF::CRealObject(e.value));
            break;
        case SElement::eNull:
            // The null takes up a slot, so later elements keep their index. The matrix case with a
            // null second element depends on this to have six elements.
            a->Add(nullptr);
            break;
        case SElement::eString:
            // Stands for an element that is not a number; the readers tested below count it as 0.
            a->Add(new PDF::CStringObject("abc", 3));
            break;
        }
    }
    return a;
}

// Collects the elements of an array that the code under test has written, and checks that they are
// reals even for whole values such as 1. The array must not be null or hold null elements, since
// both are dereferenced.
std::vector<double> Reals(CObject* a) {
    std::vector<double> v;
    for (int i = 0; i < a->GetSize(); ++i) {
        CObjectPtr e = (*a)[i];
        EXPECT_TRUE(e->IsReal());
        v.push_back(e->GetRealValue());
    }
    return v;
}

TEST(Utilities, NullSafeAccess) {
    CObjectPtr d = new PDF::CDictionaryObject();
    CObjectPtr a = Array({I(4), I(5)});
    d->AddEntry("A", a);
    EXPECT_EQ(PDF::GetEntry(d, "A").Get(), a.Get());
    EXPECT_TRUE(PDF::GetEntry(d, "B").IsNull());
    EXPECT_TRUE(PDF::GetEntry(nullptr, "A").IsNull());
    EXPECT_EQ(PDF::GetElement(a, 1)->GetIntegerValue(), 5);
    EXPECT_TRUE(PDF::GetElement(nullptr, 0).IsNull());
    // The array has two elements, so index 2 is the first one past its end and gives null instead
    // of failing.
    EXPECT_TRUE(PDF::GetElement(a, 2).IsNull());
    EXPECT_TRUE(PDF::GetReferencedObject(nullptr).IsNull());
    EXPECT_TRUE(PDF::GetReferencedObject(d).IsNull()) << "a direct object refers to nothing";

    CTestFile file;
    // The source creates the value when the object is loaded, so getting 33 below shows that
    // following the reference also loads it.
    file.sources[3].make = [] { return CObjectPtr(new PDF::CIntegerObject(33)); };
    CObjectPtr table = file.MakeObject(3, 50);
    EXPECT_EQ(PDF::GetReferencedObject(table)->GetIntegerValue(), 33);
}

// Corners are put in order and missing or non-numeric elements count as 0. [10 20 0 5] becomes (0,
// 5, 10, 20); [1 2] is read as 1 2 0 0 and becomes (0, 0, 1, 2). A fifth element is ignored, and
// an object that is no array gives the zero rectangle.
TEST(Utilities, ReadRect) {
    struct Case {
        CObjectPtr object;
        BSE::CRect rect;
    } cases[] = {
        {Array({I(10), I(20), I(0), I(5)}), {0, 5, 10, 20}},
        {Array({I(1), I(2)}), {0, 0, 1, 2}},
        {Array({R(0.5), Null, R(-3), Str}), {-3, 0, 0.5, 0}},
        {Array({I(1), I(2), I(3), I(4), I(5)}), {1, 2, 3, 4}},
        {new PDF::CNameObject("MediaBox"), {0, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        const BSE::CRect r = PDF::ReadRect(cases[i].object);
        EXPECT_EQ(r.x1, cases[i].rect.x1);
        EXPECT_EQ(r.y1, cases[i].rect.y1);
        EXPECT_EQ(r.x2, cases[i].rect.x2);
        EXPECT_EQ(r.y2, cases[i].rect.y2);
    }
    CObjectPtr written = PDF::CreateRectArray(BSE::CRect(1, 2, 3, 4));
    EXPECT_EQ(Reals(written), (std::vector<double>{1, 2, 3, 4}));
}

// Unlike a rectangle, a matrix needs exactly six elements: five or seven give the identity, not a
// partial result. Single nulls and strings count as 0, but six nulls give the identity too, not a
// matrix of zeros.
TEST(Utilities, ReadMatrix) {
    struct Case {
        CObjectPtr object;
        std::vector<double> matrix;
    } cases[] = {
        {Array({I(2), Null, I(0), I(2), I(10), I(20)}), {2, 0, 0, 2, 10, 20}},
        {Array({I(1), I(1), I(1), I(1), I(1)}), {1, 0, 0, 1, 0, 0}},
        {Array({I(1), I(2), I(3), I(4), I(5), I(6), I(7)}), {1, 0, 0, 1, 0, 0}},
        {Array({Null, Null, Null, Null, Null, Null}), {1, 0, 0, 1, 0, 0}},
        {Array({R(0.5), I(1), R(1.5), I(-2), R(3.25), Str}), {0.5, 1, 1.5, -2, 3.25, 0}},
        {new PDF::CDictionaryObject(), {1, 0, 0, 1, 0, 0}},
        {nullptr, {1, 0, 0, 1, 0, 0}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        const BSE::CTransformMatrix m = PDF::ReadMatrix(cases[i].object);
        EXPECT_EQ((std::vector<double>{m.a, m.b, m.c, m.d, m.e, m.f}), cases[i].matrix);
    }
    CObjectPtr written = PDF::CreateMatrixArray(BSE::CTransformMatrix(1, 2, 3, 4, 5, 6));
    EXPECT_EQ(Reals(written), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

// The component count follows the array size, with non-numbers kept as 0, so [0.5 (abc)] has two
// components. An empty array, a name and null all give a count of 0.
TEST(Utilities, ReadColorAndCreateColorArray) {
    struct Case {
        CObjectPtr object;
        std::vector<double> components;
    } cases[] = {
        {Array({R(0.5), Str}), {0.5, 0}},
        {Array({I(1), Null, R(0.25)}), {1, 0, 0.25}},
        {Array({}), {}},
        {new PDF::CNameObject("DeviceRGB"), {}},
        {nullptr, {}},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        const DOC::CColorValue c = PDF::ReadColor(cases[i].object);
        // A fatal assertion, because the loop below indexes the expected vector up to m_nCount and
        // would run past its end if the counts differed.
        ASSERT_EQ(c.m_nCount, static_cast<int>(cases[i].components.size()));
        for (int k = 0; k < c.m_nCount; ++k)
            EXPECT_EQ(c.m_aComponents[k], cases[i].components[k]);
        CObjectPtr back = PDF::CreateColorArray(c);
        EXPECT_EQ(back->GetSize(), c.m_nCount);
    }
}

// An array of more than 32 components is clamped to the record, and the caller is told.
TEST(Utilities, ReadColorClampsTo32AndReports) {
    std::vector<SElement> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(I(i));
    // Resets the last error, so that the code read below comes from this call and not from an
    // earlier test.
    BSE::SetLastError(nullptr);
    // A direct array belongs to no file, so the excess is reported through the last error; the
    // indirect array further down reports to its file's handler instead.
    const DOC::CColorValue direct = PDF::ReadColor(Array(many));
    EXPECT_EQ(direct.m_nCount, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(direct.m_aComponents[i], i);
    BSE::IError* last = BSE::CTLSError::Get();
    EXPECT_EQ(last->GetCode(), 0x8041031Cu);
    unsigned short text[128];
    last->GetMessage(text, 128);
    // The string is built from a bare pointer, so it relies on the message being zero-terminated
    // within the 128 units of the buffer.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)),
              u"Number of colorants 40 exceeds maximum of 32.");

    CRecordingHandler handler;
    CTestFile file(&handler);
    // The lambda refers to many instead of copying it, so the vector has to live until the object
    // is loaded.
    file.sources[8].make = [&] { return Array(many); };
    CObjectPtr indirect = file.MakeObject(8, 80);
    const DOC::CColorValue reported = PDF::ReadColor(indirect);
    EXPECT_EQ(reported.m_nCount, 32);
    // Exactly one report is expected, carrying the number of the object that holds the array, 8.
    EXPECT_EQ(handler.codes, (std::vector<uint32_t>{0x8041031C}));
    EXPECT_EQ(handler.objects, (std::vector<int>{8}));

    DOC::CColorValue tooMany;
    tooMany.m_nCount = 1000; // never read past the record
    EXPECT_EQ(PDF::CreateColorArray(tooMany)->GetSize(), 32);
}

// Offsets are in minutes, so +01'00' is 60. The "D:" prefix and the time may be absent: "20240131"
// parses with hour 0. Text that does not parse leaves the date unset, with its fields zero.
TEST(Utilities, Dates) {
    struct Case {
        const char* text;
        bool parses;
        int year, month, day, hour, offset;
    } cases[] = {
        {"D:20240131235959+01'00'", true, 2024, 1, 31, 23, 60},
        {"D:20240131235959Z", true, 2024, 1, 31, 23, 0},
        {"20240131", true, 2024, 1, 31, 0, 0},
        {"not a date", false, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CObjectPtr s = new PDF::CStringObject(PDF::CString(c.text));
        const BSE::CDate d = PDF::ReadDate(s);
        EXPECT_EQ(d.IsSet(), c.parses);
        EXPECT_EQ(d.GetYear(), c.year);
        EXPECT_EQ(d.GetMonth(), c.month);
        EXPECT_EQ(d.GetDay(), c.day);
        EXPECT_EQ(d.GetHour(), c.hour);
        // The offset is compared just for texts that name a zone; "20240131" has none, so nothing
        // is claimed about it. A new case with a minus zone would need '-' added to this set to be
        // checked.
        if (c.parses && std::string(c.text).find_first_of("Z+") != std::string::npos) {
            EXPECT_EQ(d.GetOffset(), c.offset);
        }
        if (!c.parses) {
            EXPECT_EQ(d.GetMask(), 0u) << "every field zero";
        }
    }
    EXPECT_FALSE(PDF::ReadDate(nullptr).IsSet());
    // The text would parse, but it sits in a name; a date is read from string objects alone.
    EXPECT_FALSE(PDF::ReadDate(CObjectPtr(new PDF::CNameObject("D:20240131"))).IsSet());

    // Written back the same way, also through a string object.
    BSE::CDate d;
    // Parsing and formatting must be inverse here, down to the apostrophes of the zone.
    PDF::ParseDate(d, PDF::CString("D:20240131235959+01'00'"));
    const PDF::CString text = PDF::FormatDate(d);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.GetData()), text.GetLength()),
              "D:20240131235959+01'00'");
    CObjectPtr object = PDF::CreateDateObject(d);
    EXPECT_TRUE(object->IsString());
    EXPECT_TRUE(object->GetStringValue() == text);
    EXPECT_EQ(PDF::FormatDate(BSE::CDate()).GetLength(), 0) << "a date without year writes nothing";

    // Long or zero-holding strings are read only so far.
    PDF::ParseDate(d, PDF::CString(std::string(5000, '9').c_str()));
    // The bytes have no terminator and hold a zero in the middle, so the length is passed
    // explicitly. The year before the zero must still be read.
    const unsigned char withZero[] = {'D', ':', '2', '0', '2', '4', 0, 'x', 'y'};
    PDF::ParseDate(d, PDF::CString(withZero, sizeof withZero));
    EXPECT_EQ(d.GetYear(), 2024);
}

// The load counter shows when the value is really fetched. The guard loads and locks the object
// for its lifetime; with true as second argument it also unloads the value at its end, unless
// another lock remains.
TEST(Utilities, LoadGuardKeepsTheObjectLoadedAndMayUnloadIt) {
    CTestFile file;
    file.sources[4].make = [] { return CObjectPtr(new PDF::CDictionaryObject()); };
    CObjectPtr table = file.MakeObject(4, 40);
    {
        PDF::CObjectLoadGuard guard(table, true);
        EXPECT_EQ(file.loads, 1);
        EXPECT_TRUE(table->IsLocked());
        EXPECT_TRUE(table->IsDictionary());
        // The type query above was answered from the loaded value, so the counter has not moved.
        EXPECT_EQ(file.loads, 1);
    }
    EXPECT_FALSE(table->IsLocked());
    // Asking for the type is what loads the value again; the counter check below relies on this
    // call coming first.
    EXPECT_TRUE(table->IsDictionary());
    EXPECT_EQ(file.loads, 2) << "unloaded when the guard ended";

    {
        PDF::CObjectLoadGuard outer(table, false);
        { PDF::CObjectLoadGuard inner(table, true); }
        // The inner guard has ended, yet the object stays locked: locks are counted, and releasing
        // one leaves the outer guard's in place. The inner request to unload therefore has no
        // effect, and the counter stays at 2.
        EXPECT_TRUE(table->IsLocked());
        EXPECT_TRUE(table->IsDictionary());
        EXPECT_EQ(file.loads, 2) << "another lock keeps the value";
    }
    // A null object must be accepted both when the guard is made and when it is destroyed at the
    // end of the test.
    PDF::CObjectLoadGuard none(nullptr, true);
}

TEST(Utilities, CodeTableComparators) {
    unsigned short records[][2] = {{5, 2}, {1, 9}, {5, 1}, {3, 0}};
    // Sorts by first code and then by second, giving (1,9), (3,0), (5,1), (5,2). The checks on
    // records 2 and 3 show the second code breaking the tie.
    std::qsort(records, 4, sizeof records[0], PDF::CompareCodePairs);
    EXPECT_EQ(records[0][0], 1);
    EXPECT_EQ(records[2][1], 1);
    EXPECT_EQ(records[3][1], 2);
    const unsigned short key[2] = {5, 0};
    // This comparator looks at the first code alone, so the key's 0 does not matter. Two records
    // start with 5 and bsearch may return either, which is why the test asks just for a match. The
    // table must already be sorted by first code.
    EXPECT_NE(std::bsearch(key, records, 4, sizeof records[0], PDF::CompareFirstCode), nullptr);
    // Read as a signed 16-bit value, 0xFFFF would be -1 and sort before 0; codes in the upper half
    // would then be misplaced and searches would miss them.
    const unsigned short high[] = {0xFFFF, 0};
    const unsigned short low[] = {0, 0};
    EXPECT_GT(PDF::CompareFirstCode(high, low), 0) << "values are unsigned";
    EXPECT_EQ(PDF::CompareCodePairs(low, low), 0);
}

} // namespace
