// Lookups of the schema: fields in order, whole case-sensitive keys, choices by kind, arrays
// with fixed and repeating positions, merges, trees, weak and volatile types.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pdf/objects/pdffile.h"
#include "schema_test_util.h"
#include "tests/pdf/objects/reader_test_util.h"

using namespace schematest;
using namespace CTX;

namespace {

// Checks which type object the schema answers for a dictionary key, an array index or the kind of
// a value. Field and Element cast a prototype to CDict or CArray and ask its GetFieldType;
// TypeOf<T>::Get asks a type directly, with no container around the value. Answers are compared by
// prototype address or, through NameOf, by name. Two empty answers must be kept apart: a null
// pointer, shown as "-", means that no type applies, while the CNull prototype means that the
// position is known but its value is missing.
const IContext* Field(const IContext* pType, const char* szKey, const PDF::CObjectPtr& value) {
    const auto* pDict = dynamic_cast<const CDict*>(pType);
    EXPECT_NE(pDict, nullptr) << GetTypeName(pType);
    return pDict ? pDict->GetFieldType(szKey, value.Get()) : nullptr;
}

// A null type from an earlier lookup also fails the cast. The failure is recorded but not fatal,
// and null is returned, so nested lookups as in Trees go on without a crash.
const IContext* Element(const IContext* pType, int nIndex, const PDF::CObjectPtr& value) {
    const auto* pArray = dynamic_cast<const CArray*>(pType);
    EXPECT_NE(pArray, nullptr) << GetTypeName(pType);
    return pArray ? pArray->GetFieldType(nIndex, value.Get()) : nullptr;
}

// Makes a std::string so that EXPECT_EQ compares text and not pointers. A null type is fine here,
// since GetTypeName gives "-" for it.
std::string NameOf(const IContext* p) { return GetTypeName(p); }

// Test-only types over the templates.
inline constexpr char sz_K[] = "K";
// Keys are passed to CField by address, and a string literal cannot be a template argument, so
// each key needs a named array.
inline constexpr char sz_L[] = "L";
// The same key twice, a choice before a plain type. A name stops at the choice; a string is
// refused there and reaches the second field, which answers CInteger without checking the kind.
class CFirstTwice : public CDictImp<CDict, CField<&sz_Filter, CAltType<CName>>, CField<&sz_Filter, CInteger>> {};
class CKName : public CDictImp<CDict, CField<&sz_K, CName>> {};
class CKIntLReal : public CDictImp<CDict, CField<&sz_K, CInteger>, CField<&sz_L, CReal>> {};
// Both parts know K but with different types, and only the second knows L, so the answer shows
// which part was asked first.
class CMerged : public CMergeDict<CKName, CKIntLReal> {};
class CAnyString : public CDictImp<CDict, CFieldAnyName<CString>> {};
typedef CArrayImp<CName, CInteger, CReal, CString> CFour;
// Strings at even positions and integers at odd ones, repeated without end.
typedef CArrayImpRep<CString, CInteger> CPairs;

// Type and value are functions, called only inside the test, so the static table builds no PDF
// objects and asks for no prototypes before main.
struct SFieldCase {
    const char* what;
    const IContext* (*type)();
    const char* key;
    PDF::CObjectPtr (*value)();
    // Compared with NameOf's result: "-" for a null answer, "CNull" for a known key without a
    // value.
    const char* expected;
};

PDF::CObjectPtr None() { return PDF::CObjectPtr(); }
PDF::CObjectPtr NameV() { return Name("FlateDecode"); }
PDF::CObjectPtr ArrayV() { return Array(); }
PDF::CObjectPtr DictV() { return Dict(); }
PDF::CObjectPtr StrV() { return Str("abc"); }
PDF::CObjectPtr IntV() { return Int(3); }
PDF::CObjectPtr DirectStreamV() { return DirectStream(); }

const IContext* Stream() { return Proto<CStream>(); }
const IContext* Jbig2() { return Proto<CJBIG2DecodeParms>(); }
const IContext* FirstTwice() { return Proto<CFirstTwice>(); }
const IContext* Merged() { return Proto<CMerged>(); }
const IContext* AnyString() { return Proto<CAnyString>(); }
const IContext* WeakStream() { return Proto<CWeakRef<CStream>>(); }
const IContext* PlainDict() { return Proto<CDict>(); }

// Choices and plain fields differ on missing or unfitting values. Filter is a choice, so a missing
// value or a dictionary fits no alternative and gives "-". JBIG2Globals is plain, so a missing
// value gives CNull and a present one gives the type whatever its kind. In the same way K with the
// integer 3 still answers CName.
const SFieldCase kFieldCases[] = {
    {"filter name", Stream, "Filter", NameV, "CFilter"},
    {"filter array", Stream, "Filter", ArrayV, "CFilterArray"},
    {"filter dictionary", Stream, "Filter", DictV, "-"},
    {"filter missing", Stream, "Filter", None, "-"},
    {"lower-case key", Stream, "filter", NameV, "-"},
    {"key cut short", Stream, "Filte", NameV, "-"},
    {"key too long", Stream, "Filters", NameV, "-"},
    {"untyped stream key", Stream, "Length", IntV, "-"},
    {"decode parameters", Stream, "DecodeParms", DictV, "CDecodeParms"},
    {"decode parameter array", Stream, "DecodeParms", ArrayV, "CDecodeParmsArray"},
    {"decode parameters named null", Stream, "DecodeParms", NameV, "-"},
    {"file name", Stream, "F", StrV, "CFileSpecString"},
    {"file dictionary", Stream, "F", DictV, "CFileSpecDict"},
    {"file filter", Stream, "FFilter", NameV, "CFilter"},
    {"file decode parameters", Stream, "FDecodeParms", ArrayV, "CDecodeParmsArray"},
    {"globals missing", Jbig2, "JBIG2Globals", None, "CNull"},
    {"globals present", Jbig2, "JBIG2Globals", DictV, "CJBIG2Globals"},
    {"no such key", Jbig2, "Globals", DictV, "-"},
    {"plain dictionary", PlainDict, "Anything", IntV, "-"},
    {"rejected choice goes on", FirstTwice, "Filter", StrV, "CInteger"},
    {"missing value under a choice goes on", FirstTwice, "Filter", None, "CNull"},
    {"accepted choice ends", FirstTwice, "Filter", NameV, "CName"},
    {"merge: first type wins", Merged, "K", IntV, "CName"},
    {"merge: second type answers", Merged, "L", IntV, "CReal"},
    {"merge: neither", Merged, "M", IntV, "-"},
    {"every key", AnyString, "Whatever", IntV, "CString"},
    {"every key, missing value", AnyString, "X", None, "CNull"},
    {"weak reference keeps the keys", WeakStream, "Filter", NameV, "CFilter"},
    {"direct stream under a plain type", Jbig2, "JBIG2Globals", DirectStreamV, "CJBIG2Globals"},
};

TEST(SchemaLookup, FieldsAnswerByKeyAndKind) {
    for (const SFieldCase& c : kFieldCases) {
        // Keeps the object alive during the lookup, which receives only a raw pointer.
        PDF::CObjectPtr v = c.value();
        EXPECT_EQ(NameOf(Field(c.type(), c.key, v)), c.expected) << c.what;
    }
}

TEST(SchemaLookup, TestTypesHaveNoNameButAnswer) {
    EXPECT_STREQ(GetTypeName(Proto<CMerged>()), "?");
    EXPECT_STREQ(GetTypeName(nullptr), "-");
}

TEST(SchemaLookup, NullKeyAnswersNull) {
    // A name is a valid Filter value, so only the null key can cause the null answers, even from
    // the type that accepts every key.
    PDF::CObjectPtr v = Name("A");
    EXPECT_EQ(Field(Proto<CStream>(), nullptr, v), nullptr);
    EXPECT_EQ(Field(Proto<CAnyString>(), nullptr, v), nullptr);
}

TEST(SchemaLookup, FixedPositions) {
    // One integer serves all four positions: index 0 answers CName for it, so the position alone
    // decides and the kind is not checked.
    PDF::CObjectPtr v = Int(1);
    const IContext* p = Proto<CFour>();
    EXPECT_EQ(Element(p, 0, v), Proto<CName>());
    EXPECT_EQ(Element(p, 1, v), Proto<CInteger>());
    EXPECT_EQ(Element(p, 2, v), Proto<CReal>());
    EXPECT_EQ(Element(p, 3, v), Proto<CString>());
    EXPECT_EQ(Element(p, 4, v), nullptr);
    EXPECT_EQ(Element(p, -1, v), nullptr);
    // A valid index with a missing value gives CNull, unlike the indexes 4 and -1, which lie
    // outside and give null.
    EXPECT_EQ(Element(p, 2, PDF::CObjectPtr()), Proto<CNull>());
    // Equal types still count as separate positions: index 1 is typed, index 2 is past the end.
    const IContext* pair = Proto<CArrayImp<CInteger, CInteger>>();
    EXPECT_EQ(NameOf(Element(pair, 1, v)), "CInteger");
    EXPECT_EQ(Element(pair, 2, v), nullptr);
    // A fixed array of one type types index 0 only.
    EXPECT_EQ(Element(Proto<CArrayImp<CName>>(), 1, v), nullptr);
}

TEST(SchemaLookup, RepeatingPositions) {
    PDF::CObjectPtr v = Str("s");
    // The answers agree with index % 2 under C++'s signed remainder: 4 and -2 give 0, the string;
    // 5 and 1000001 give 1, the integer; -1 and -3 give -1, which matches no position.
    struct {
        int index;
        const IContext* expected;
    } const pairs[] = {{0, Proto<CString>()}, {1, Proto<CInteger>()}, {4, Proto<CString>()},
                       {5, Proto<CInteger>()}, {-1, nullptr},          {-2, Proto<CString>()},
                       {-3, nullptr},          {1000001, Proto<CInteger>()}};
    for (const auto& c : pairs)
        EXPECT_EQ(Element(Proto<CPairs>(), c.index, v), c.expected) << c.index;
    // With a single repeating type the remainder by 1 is 0 for every index, negative ones and
    // INT32_MIN included, so none is refused.
    for (int i : {0, 7, 1000, -1, -5, INT32_MIN, INT32_MAX})
        EXPECT_EQ(NameOf(Element(Proto<CArrayImpRep<CTextString>>(), i, v)), "CTextString") << i;
    EXPECT_EQ(NameOf(Element(Proto<CFilterArray>(), 7, Name("A"))), "CFilter");
    EXPECT_EQ(NameOf(Element(Proto<CFilterArray>(), 7, PDF::CObjectPtr())), "CNull");
}

TEST(SchemaLookup, ChoicesByKind) {
    struct {
        PDF::CObjectPtr value;
        const char* fieldValue;
        const char* richText;
    } const cases[] = {
        {Str("t"), "CTextString", "CRichTextString"},
        {Name("N"), "CName", "-"},
        {DirectStream(), "CStream", "CRichTextStream"},
        {Array(), "CArrayImpRep<CTextString>", "-"},
        {Int(4), "-", "-"},
        {Dict(), "-", "-"},
        {PDF::CObjectPtr(), "-", "-"},
    };
    // The same value can suit one choice and not the other: a name is a field value but not rich
    // text. A missing value gives "-" here and not CNull, because no alternative accepts it.
    for (const auto& c : cases) {
        EXPECT_EQ(NameOf(TypeOf<CFormFieldValue>::Get(c.value.Get())), c.fieldValue);
        EXPECT_EQ(NameOf(TypeOf<CRichText>::Get(c.value.Get())), c.richText);
    }
    // A pointer below 4096 is absent.
    EXPECT_EQ(TypeOf<CFormFieldValue>::Get(reinterpret_cast<const PDF::CObject*>(4095)), nullptr);
    // A number alternative takes integers too.
    typedef CAltType<CReal, CName> CNumberOrName;
    // The integer 2 is accepted by CReal, and the answer is CReal, the alternative that took it,
    // not CInteger.
    EXPECT_EQ(TypeOf<CNumberOrName>::Get(Int(2).Get()), Proto<CReal>());
    EXPECT_EQ(TypeOf<CNumberOrName>::Get(Real(2.5).Get()), Proto<CReal>());
    EXPECT_EQ(TypeOf<CNumberOrName>::Get(Bool(true).Get()), nullptr);
    // A choice standing as an alternative accepts what its own alternatives accept.
    typedef CAltType<CAltType<CName, CString>, CInteger> CNested;
    // The answer is the inner alternative that matched, not the inner choice itself. Real 1.5
    // fails all three, since CInteger does not take reals although CReal takes integers.
    EXPECT_EQ(TypeOf<CNested>::Get(Str("x").Get()), Proto<CString>());
    EXPECT_EQ(TypeOf<CNested>::Get(Int(1).Get()), Proto<CInteger>());
    EXPECT_EQ(TypeOf<CNested>::Get(Real(1.5).Get()), nullptr);
}

TEST(SchemaLookup, KindTestsOnFileObjects) {
    // Object 2 is a stream, object 3 a dictionary: an indirect stream passes the dictionary
    // and the stream test; a direct stream only the stream test.
    const std::string pdf = readertest::MakePdf(
        {"<< /Type /Catalog >>", "<< /Length 3 >>\nstream\nabc\nendstream", "<< /A 1 >>"});
    auto input = readertest::MemoryOf(pdf);
    PDF::CFileImpl file(nullptr);
    ASSERT_TRUE(file.Open(input.Get()));
    PDF::CObjectPtr stream = file.GetObject(2, 0);
    PDF::CObjectPtr dict = file.GetObject(3, 0);
    // Fatal, because the checks below mean nothing if the stream could not be read.
    ASSERT_FALSE(stream.IsNull());
    EXPECT_TRUE(IsStream(stream.Get()));
    EXPECT_TRUE(IsDictionary(stream.Get()));
    EXPECT_FALSE(IsStream(dict.Get()));
    EXPECT_TRUE(IsDictionary(dict.Get()));
    PDF::CObjectPtr direct = DirectStream();
    EXPECT_TRUE(IsStream(direct.Get()));
    EXPECT_FALSE(IsDictionary(direct.Get()));
    // The two choices differ only in order. An indirect stream passes both kind tests, so the
    // first alternative wins; the direct stream and the dictionary pass one test each and get the
    // same type in either order.
    typedef CAltType<CJBIG2Globals, CFileSpecDict> CStreamFirst;
    typedef CAltType<CFileSpecDict, CJBIG2Globals> CDictFirst;
    EXPECT_EQ(NameOf(TypeOf<CStreamFirst>::Get(stream.Get())), "CJBIG2Globals");
    EXPECT_EQ(NameOf(TypeOf<CDictFirst>::Get(stream.Get())), "CFileSpecDict");
    EXPECT_EQ(NameOf(TypeOf<CDictFirst>::Get(direct.Get())), "CJBIG2Globals");
    EXPECT_EQ(NameOf(TypeOf<CStreamFirst>::Get(dict.Get())), "CFileSpecDict");
    file.Close();
}

TEST(SchemaLookup, ValueFunctionsOnAbsentValues) {
    // Not a real object: the address lies below 4096, so each function has to recognise it as
    // absent before reading through it.
    const PDF::CObject* absent = reinterpret_cast<const PDF::CObject*>(100);
    EXPECT_FALSE(IsBoolean(absent));
    EXPECT_FALSE(IsDictionary(nullptr));
    EXPECT_TRUE(GetBooleanValue(absent, true));
    EXPECT_EQ(GetIntegerValue(nullptr, -7), -7);
    EXPECT_STREQ(GetNameValue(absent, "d"), "d");
    EXPECT_EQ(GetSize(absent), 0);
    PDF::CString fallback("fb", 2);
    // Addresses are compared: the function returns a reference to the fallback itself, so the
    // fallback must outlive the use of the result.
    EXPECT_EQ(&GetStringValue(nullptr, fallback), &fallback);
    // 2^40 does not fit in 32 bits and is clamped to INT32_MAX. Plain truncation would give 0, the
    // same as the default passed below.
    PDF::CObjectPtr big(new PDF::CIntegerObject(int64_t(1) << 40));
    EXPECT_EQ(GetIntegerValue(big.Get(), 0), INT32_MAX);
    EXPECT_STREQ(GetNameValue(Name("Nm").Get(), ""), "Nm");
}

TEST(SchemaLookup, Trees) {
    typedef CNameTree<CStream> CTree;
    PDF::CObjectPtr v = Array();
    const IContext* kids = Field(Proto<CTree>(), "Kids", v);
    // Kids leads back to the tree's own prototype, so one type describes a tree of any depth.
    EXPECT_EQ(kids, Proto<CArrayImpRep<CTree>>());
    EXPECT_EQ(Element(kids, 9, Dict()), Proto<CTree>());
    const IContext* names = Field(Proto<CTree>(), "Names", v);
    // Keys and values alternate in Names: index 0 is a key, index 3 a value of the tree's
    // parameter type. Nums below does the same with integer keys.
    EXPECT_EQ(Element(names, 0, Str("k")), Proto<CString>());
    EXPECT_EQ(Element(names, 3, Dict()), Proto<CStream>());
    const IContext* limits = Field(Proto<CTree>(), "Limits", v);
    EXPECT_EQ(Element(limits, 1, Str("z")), Proto<CString>());
    // Limits has exactly two positions and does not repeat.
    EXPECT_EQ(Element(limits, 2, Str("z")), nullptr);
    EXPECT_EQ(Field(Proto<CTree>(), "Nums", v), nullptr);
    typedef CNumberTree<CName> CNums;
    const IContext* nums = Field(Proto<CNums>(), "Nums", v);
    EXPECT_EQ(Element(nums, 2, Int(1)), Proto<CInteger>());
    EXPECT_EQ(Element(nums, 1, Name("x")), Proto<CName>());
    EXPECT_EQ(Element(Field(Proto<CNums>(), "Limits", v), 0, Int(0)), Proto<CInteger>());
}

TEST(SchemaLookup, VolatileAndWeak) {
    struct {
        const IContext* type;
        int category;
    } const types[] = {
        {Proto<CVolatile<(TVolatile)1, CString>>(), 1},     {Proto<CVolatile<(TVolatile)2, CInteger>>(), 2},
        {Proto<CVolatile<(TVolatile)4, CTextString>>(), 4}, {Proto<CVolatile<(TVolatile)1, CDate>>(), 1},
        {Proto<CString>(), 0},                               {Proto<CStream>(), 0},
        {Proto<CWeakRef<CStream>>(), 0},
    };
    for (const auto& t : types) {
        const auto* p = dynamic_cast<const CTX::CObject*>(t.type);
        ASSERT_NE(p, nullptr);
        // Runs through every combination of the three category bits. A type is volatile when the
        // mask holds its bit: category 2 answers true for masks 2, 3, 6 and 7, and category 0 for
        // none.
        for (int mask = 0; mask <= 7; ++mask)
            EXPECT_EQ(p->IsVolatile(mask), (mask & t.category) != 0) << GetTypeName(t.type) << " " << mask;
        EXPECT_EQ(p->IsWeak(), t.type == Proto<CWeakRef<CStream>>());
    }
    // A volatile type is a prototype of its own, distinct from the wrapped type's.
    EXPECT_NE((Proto<CVolatile<(TVolatile)1, CName>>()), Proto<CName>());
    // The wrapper still derives from the wrapped type, so casts to CName keep working on it.
    EXPECT_NE(dynamic_cast<const CName*>(Proto<CVolatile<(TVolatile)1, CName>>()), nullptr);
}

TEST(SchemaLookup, TypeIdentity) {
    // CInteger derives from CReal and not the other way round, so a cast to CReal also matches
    // integers.
    EXPECT_NE(dynamic_cast<const CReal*>(Proto<CInteger>()), nullptr);
    EXPECT_EQ(dynamic_cast<const CInteger*>(Proto<CReal>()), nullptr);
    // CNull's own type answers its prototype for a present value too.
    EXPECT_EQ(TypeOf<CNull>::Get(Int(1).Get()), Proto<CNull>());
    // A plain type does not check the kind: a dictionary still gets CStream, and only an absent
    // value gives CNull.
    EXPECT_EQ(TypeOf<CStream>::Get(Dict().Get()), Proto<CStream>());
    EXPECT_EQ(TypeOf<CStream>::Get(nullptr), Proto<CNull>());
    // Comparing types by address, as done throughout these tests, relies on one instance per type.
    EXPECT_EQ(CUnique<CStream>::GetInstance(), CUnique<CStream>::GetInstance());
    // Two fields of one type answer one address.
    EXPECT_EQ(Field(Proto<CStream>(), "Filter", Name("A")), Field(Proto<CStream>(), "FFilter", Name("B")));
}

TEST(SchemaLookup, EveryNamedTypeAnswersUnderItsName) {
    // Fatal, so that an empty or nearly empty table cannot pass by running the loop on little or
    // nothing.
    ASSERT_GT(GetTypeCount(), 30);
    // A present value is needed, since a plain type answers CNull for an absent one and the name
    // would not match.
    PDF::CObjectPtr v = Dict();
    for (int i = 0; i < GetTypeCount(); ++i) {
        const char* szName = GetTypeNameAt(i);
        // The full circle: the name at i finds a getter, and the type it answers must carry that
        // same name.
        TGetType get = FindType(szName);
        ASSERT_NE(get, nullptr) << szName;
        EXPECT_STREQ(GetTypeName(get(v.Get())), szName);
    }
    EXPECT_EQ(FindType("CNoSuchType"), nullptr);
    EXPECT_EQ(FindType(nullptr), nullptr);
    EXPECT_EQ(FindType("CDate"), nullptr);  // no prototype
    EXPECT_EQ(FindType("CArray"), nullptr);
}

}  // namespace
