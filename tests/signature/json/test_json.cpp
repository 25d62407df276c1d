// The JSON reader and writer: a table of reader cases, the writer's layout and sinks, the
// bounds on hostile text, and a round trip through python3's json module.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/text.h"
#include "signature/json/json.h"
#include "streams/memorystream.h"
#include "streams/textstream.h"

namespace {

// Runs JSON text through the reader and writer and compares the results as UTF-8 strings. U16 and
// U8 convert at the border, since the library takes and gives zero-terminated UTF-16; U16 stops at
// the first malformed sequence and keeps what came before. JsonTry joins parsing with JsonCompact,
// so a tree and an error can both be stated as one string, while JsonWrite measures, fills and
// checks a buffer. Parse errors are thrown as pointers, and the catching code deletes them.
std::basic_string<unsigned short> U16(const std::string& utf8) {
    std::basic_string<unsigned short> out;
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        int cp;
        p = BSE::Utf8DecodeChar(cp, p, end);
        if (cp < 0)
            break;
        if (cp >= 0x10000) {
            // A code point above 0xFFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
            // whose upper bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
            out += static_cast<unsigned short>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<unsigned short>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<unsigned short>(cp);
        }
    }
    return out;
}

std::string U8(const unsigned short* text) {
    std::size_t n = 0;
    // A null pointer counts as empty text.
    while (text && text[n])
        ++n;
    return BSE::Utf16ToUtf8Text(text, n);
}

// A compact rendering of a tree for comparisons (numbers in %g).
std::string JsonCompact(const JSON::CValue& v) {
    switch (v.GetKind()) {
    case JSON::eNull:
        return "null";
    case JSON::eTrue:
        return "true";
    case JSON::eFalse:
        return "false";
    case JSON::eNumber: {
        char b[64];
        // Fifteen digits hide binary rounding, so -1.25e-2 prints as -0.0125; an infinite value
        // prints as inf.
        std::snprintf(b, sizeof b, "%.15g", v.GetNumber());
        return b;
    }
    case JSON::eString:
        return "\"" + U8(v.GetString()) + "\"";
    case JSON::eArray: {
        std::string s = "[";
        for (int i = 0; i < v.GetCount(); ++i)
            s += (i ? "," : "") + JsonCompact(v.GetAt(i));
        return s + "]";
    }
    case JSON::eObject: {
        std::string s = "{";
        // p is a position handed on by GetNextMember, not a running index, so the comma depends on
        // whether s already holds more than the opening brace.
        for (int p = v.GetFirstMember(); p < v.GetEndMember(); p = v.GetNextMember(p))
            s += (s.size() > 1 ? "," : "") + ("\"" + U8(v.GetMemberName(p)) + "\":") +
                 JsonCompact(v.GetMemberValue(p));
        return s + "}";
    }
    }
    return "?";
}

// Parses text; answers the compact tree or "error <code>: <message>".
std::string JsonTry(const std::string& text) {
    std::basic_string<unsigned short> u = U16(text);
    try {
        JSON::CValue v = JSON::CValue::Parse(u.c_str());
        return JsonCompact(v);
    } catch (JSON::CError* e) {
        // The message is copied into s before the error that owns it is deleted.
        std::string s = "error " + std::to_string(e->GetCode()) + ": " + U8(e->GetText());
        delete e;
        return s;
    }
}

std::string JsonWrite(const JSON::CValue& v) {
    // A null buffer only asks for the size, which counts the terminator: an empty array needs 3
    // units.
    const std::size_t n = v.Serialize(nullptr, 0);
    // The 0xFFFF filling makes sure that the zero checked at the end was put there by Serialize.
    std::basic_string<unsigned short> buffer(n, 0xFFFF);
    EXPECT_EQ(v.Serialize(buffer.data(), n), n);
    EXPECT_EQ(buffer[n - 1], 0);
    return U8(buffer.c_str());
}

struct SReaderCase {
    const char* text;
    const char* expected;
};

// Code 2 marks a token that cannot start a value where one is due, including the end of the text;
// the other failures have code 1. Reading stops after the first complete value, so nullx gives
// null, but inside an array the x is read as the next token and refused. The reader is also looser
// than the JSON standard: a leading plus, leading zeros and a bare trailing point pass. A repeated
// key keeps its first place and takes the last value.
const SReaderCase kReaderCases[] = {
    {"", "error 2: Unexpected token EOF."},
    {"}", "error 2: Unexpected token }."},
    {"  ,", "error 2: Unexpected token ,."},
    {"[]", "[]"},
    {"{}", "{}"},
    {"[1,]", "error 2: Unexpected token ]."},
    {"[1 2]", "error 1: Missing comma in array."},
    {"{\"a\" 1}", "error 1: Missing colon in object."},
    {"{1:2}", "error 1: Unexpected token in object."},
    {"{\"a\":1,}", "error 1: Unexpected token in object."},
    {"{\"a\":1 \"b\":2}", "error 1: Missing comma in object."},
    {"nul", "error 1: Invalid keyword."},
    {"trux", "error 1: Invalid keyword."},
    {"nullx", "null"},
    {"[nullx]", "error 1: Unexpected character."},
    {"[true,false,null]", "[true,false,null]"},
    {"-", "error 1: Unexpected character."},
    {".5", "error 1: Unexpected character."},
    {"@", "error 1: Unexpected character."},
    {"1e", "error 1: Invalid number format."},
    {"1e+", "error 1: Invalid number format."},
    {"+7", "7"},
    {"007", "7"},
    {"3.", "3"},
    {"3.e1", "30"},
    {"2.5E2", "250"},
    {"-1.25e-2", "-0.0125"},
    {"9223372036854775807", "9.22337203685478e+18"},
    {"0.000000000000000000000000000001", "1e-30"},
    {"\"a\\/b\"", "\"a/b\""},
    {"\"\\u00e9\\u00E9\"", "\"\xC3\xA9\xC3\xA9\""},
    {"\"\\ud83d\\ude00\"", "\"\xF0\x9F\x98\x80\""},
    {"\"\\b\\f\\n\\r\\t\\\"\\\\\"", "\"\b\f\n\r\t\"\\\""},
    {"\"\\x\"", "error 1: Unexpected character in string."},
    {"\"\\", "error 1: Unexpected escape character in string."},
    {"\"\\u12g4\"", "error 1: Invalid hex encoded character."},
    {"\"\\u12", "error 1: Invalid hex encoded character."},
    {"\"abc", "error 1: Unexpected EOF in string."},
    {"\"a\tb\"", "\"a\tb\""},
    {"\"a\\u0000b\"", "\"a\""}, // text is zero-terminated
    {"{\"k\":1,\"j\":2,\"k\":3}", "{\"k\":3,\"j\":2}"},
    {"[1] trailing garbage", "[1]"},
    // Digit runs beyond 64 bits are refused, not overflowed.
    {"9223372036854775808", "error 1: Number out of range."},
    {"-99999999999999999999", "error 1: Number out of range."},
    {"0.99999999999999999999", "error 1: Number out of range."},
    {"1e99999999999999999999", "error 1: Number out of range."},
    {"1e400", "inf"},
};

TEST(JsonReader, CasesTable) {
    for (const SReaderCase& c : kReaderCases)
        EXPECT_EQ(JsonTry(c.text), c.expected) << "input: " << c.text;
}

TEST(JsonReader, NestingIsBounded) {
    // Empty nested arrays render exactly as written, so equal length means the deepest permitted
    // text was read whole.
    const std::string ok = std::string(JSON::kMaxDepth, '[') + std::string(JSON::kMaxDepth, ']');
    EXPECT_EQ(JsonTry(ok).size(), ok.size());
    // The closing brackets are left out on purpose: the depth error has to come before the reader
    // could notice the missing end.
    EXPECT_EQ(JsonTry(std::string(JSON::kMaxDepth + 1, '[')), "error 1: Nesting too deep.");
    std::string deepObjects;
    for (int i = 0; i < 100000; ++i)
        deepObjects += "{\"a\":";
    EXPECT_EQ(JsonTry(deepObjects), "error 1: Nesting too deep.");
    EXPECT_EQ(JsonTry(std::string(100000, '[')), "error 1: Nesting too deep.");
}

TEST(JsonReader, FromTextStreamAndNullSources) {
    const char text[] = "{\"access_token\": \"t\\u00e9\", \"n\": [1, 2.5]}";
    // The length leaves out the array's terminating zero, which is not part of the text.
    BSE::CObjectPtr<BSE::CMemoryStream> bytes(new BSE::CMemoryStream(text, sizeof text - 1));
    BSE::CObjectPtr<BSE::CTextInputStream> in(new BSE::CTextInputStream(bytes, BSE::eEncodingUtf8));
    JSON::CValue v = JSON::CValue::Parse(in.Get());
    EXPECT_EQ(JsonCompact(v), "{\"access_token\":\"t\xC3\xA9\",\"n\":[1,2.5]}");
    EXPECT_EQ(U8(v.GetMember("access_token").GetString()), "t\xC3\xA9");
    EXPECT_EQ(v.GetMember("missing").GetKind(), JSON::eNull);
    // Looking up a name in an array yields the shared null value, compared here by address, so
    // lookups can be chained without checking each step.
    EXPECT_EQ(&v.GetMember("n").GetMember("x"), &JSON::CValue::null);

    // The casts choose the overload, as a plain nullptr would fit both. Either null source must
    // behave like empty text.
    for (int source = 0; source < 2; ++source) {
        try {
            if (source == 0)
                JSON::CValue::Parse(static_cast<BSE::CTextInputStream*>(nullptr));
            else
                JSON::CValue::Parse(static_cast<const unsigned short*>(nullptr));
            ADD_FAILURE() << "null source parsed";
        } catch (JSON::CError* e) {
            EXPECT_EQ(e->GetCode(), 2u);
            EXPECT_EQ(U8(e->GetText()), "Unexpected token EOF.");
            // The copy is used after the original is deleted, so it must not depend on the
            // original's text.
            JSON::CError* copy = static_cast<JSON::CError*>(e->Clone());
            delete e;
            unsigned short small[4];
            // The message has 21 characters and a terminator. A buffer that is too small gives 0,
            // unlike Serialize, which still answers the full size.
            EXPECT_EQ(copy->GetMessage(nullptr, 0), 22u);
            EXPECT_EQ(copy->GetMessage(small, 4), 0u);
            EXPECT_EQ(copy->GetSeverity(), 2);
            delete copy;
        }
    }
}

TEST(JsonWriter, LayoutAndBuffer) {
    JSON::CValue login(JSON::eObject);
    login.SetMember("api_key", JSON::CValue("k1"));
    login.SetMember("api_secret", JSON::CValue("s1"));
    EXPECT_EQ(JsonWrite(login), "{\n  \"api_key\": \"k1\",\n  \"api_secret\": \"s1\"\n}");

    JSON::CValue v = JSON::CValue::Parse(U16("{\"b\":[1,{}],\"a\":\"x\"}").c_str());
    // Members keep the order of the input, b before a. Each level indents by two spaces, and an
    // empty object stays on one line.
    const std::string expected = "{\n  \"b\": [\n    1,\n    {}\n  ],\n  \"a\": \"x\"\n}";
    EXPECT_EQ(JsonWrite(v), expected);

    const std::size_t n = v.Serialize(nullptr, 0);
    EXPECT_EQ(n, expected.size() + 1);
    // One unit short: all the text fits but the terminator does not, so no zero may appear and the
    // caller must compare the returned size with its own.
    std::basic_string<unsigned short> small(n - 1, 0xFFFF);
    EXPECT_EQ(v.Serialize(small.data(), n - 1), n);
    for (unsigned short c : small)
        EXPECT_NE(c, 0);
    std::basic_string<unsigned short> tiny(3, 0xFFFF);
    // The brace and the line break take two of the three units; the two-space indent after them
    // needs more than the one left.
    EXPECT_EQ(v.Serialize(tiny.data(), 3), n);
    // The shortened copy brings its own terminator, which U8 needs to find the end.
    EXPECT_EQ(U8(std::basic_string<unsigned short>(tiny.substr(0, 2)).c_str()), "{\n");
    EXPECT_EQ(tiny[2], 0xFFFF); // a piece that does not fit is not written

    JSON::CValue scalars(JSON::eArray);
    scalars.Add(JSON::CValue(U16("t\t\"q\\/ \x01\x1f\x7f").c_str()));
    scalars.Add(JSON::CValue(-0.5));
    scalars.Add(JSON::CValue(true));
    scalars.Add(JSON::CValue());
    scalars.Add(JSON::CValue(JSON::eArray));
    EXPECT_EQ(JsonWrite(scalars),
              "[\n  \"t\\t\\\"q\\\\/ \\u0001\\u001F\x7f\",\n  -0.5,\n  true,\n  null,\n  []\n]");

    // Deep indentation crosses the 255-space pieces.
    JSON::CValue deep = JSON::CValue::Parse(U16(std::string(200, '[') + "1" + std::string(200, ']')).c_str());
    const std::string deepText = JsonWrite(deep);
    EXPECT_NE(deepText.find("\n" + std::string(400, ' ') + "1\n"), std::string::npos);
}

TEST(JsonWriter, StreamSinkEscapesForLocaleEncoding) {
    JSON::CValue v(JSON::eObject);
    // One special character is in the name and one in the value, so both paths of the writer are
    // tested.
    v.SetMember("n\xC3\xA9", JSON::CValue("\xE2\x82\xAC"));
    for (int encoding : {BSE::eEncodingUtf8, BSE::eEncodingLocal}) {
        BSE::CObjectPtr<BSE::CMemoryStream> bytes(new BSE::CMemoryStream());
        {
            BSE::CObjectPtr<BSE::CTextOutputStream> out(new BSE::CTextOutputStream(bytes, encoding));
            v.Serialize(out.Get());
            // Buffered text has to reach the memory stream before its length is taken below.
            out->Flush();
        }
        std::string text(static_cast<std::size_t>(bytes->GetLength()), 0);
        bytes->ReadAt(0, reinterpret_cast<unsigned char*>(text.data()), text.size());
        // In UTF-8 both characters are written directly. For the locale encoding they become
        // escapes, which keeps the output ASCII whatever the locale is.
        if (encoding == BSE::eEncodingUtf8)
            EXPECT_EQ(text, "{\n  \"n\xC3\xA9\": \"\xE2\x82\xAC\"\n}");
        else
            EXPECT_EQ(text, "{\n  \"n\\u00E9\": \"\\u20AC\"\n}");
    }
}

// Texts python3 parses; ours parsed and written again must give python the same value.
TEST(JsonWriter, PythonReadsWhatWeWrite) {
    const char* const inputs[] = {
        "{\"api_key\": \"k\", \"api_secret\": \"s\"}",
        "[\"\\u0001\\u0007\\u000b\\u001f\\u007f\", \"\\b\\f\\n\\r\\t\\\"\\\\/\"]",
        "{\"\\u00e9\\u20ac\\ud83d\\ude00\": [1, -2.5, 0.001, 123456789012, 1e-7, 250000]}",
        "[true, false, null, {}, [], {\"a\": {\"b\": [[]]}}]",
        "\"plain\"",
        "-17",
    };
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/pdfa-json-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string base = dir;
    int i = 0;
    for (const char* input : inputs) {
        JSON::CValue v = JSON::CValue::Parse(U16(input).c_str());
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // python opens it.
        std::ofstream(base + "/in" + std::to_string(i)) << input;
        std::ofstream(base + "/out" + std::to_string(i)) << JsonWrite(v);
        ++i;
    }
    // The script sits in shell double quotes and therefore uses only single quotes itself. After
    // the loop i is the number of inputs, which python receives as its second argument. Python
    // compares values, so 250000 and 250000.0 would count as equal.
    const std::string cmd = "/usr/bin/python3 -c \"import json,sys\n"
                            "d=sys.argv[1]\n"
                            "for i in range(int(sys.argv[2])):\n"
                            "  a=json.load(open(d+'/in%d'%i,encoding='utf-8'))\n"
                            "  b=json.load(open(d+'/out%d'%i,encoding='utf-8',errors='surrogatepass'))\n"
                            "  assert a==b,(i,a,b)\n\" " +
                            base + " " + std::to_string(i);
    // A difference or a text python cannot parse ends the script with a non-zero status. EXPECT
    // rather than ASSERT lets the directory be removed even then.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::system(("rm -rf " + base).c_str());
}

} // namespace
