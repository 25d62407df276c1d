// The object hasher: equal structures give one key, and structures that differ in any key,
// value, kind, count or reference give different keys.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "document_test_util.h"
#include "pdf/document/objecthasher.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"

namespace {

using doctest::MakePdf;
using doctest::SOpened;

// Object 2 of a file whose only other object is the catalog: the direct value to hash.
struct SValue {
    SOpened m_doc;
    explicit SValue(const std::string& text)
        : m_doc(MakePdf({"<< /Type /Catalog /Pages 3 0 R >>", "<< /V " + text + " >>",
                         "<< /Type /Pages /Kids [] /Count 0 >>", "(twelve)", "(thirteen)", "null", "null", "null",
                         "null", "null", "null", "null", "null"})) {}
    std::string Key() {
        PDF::CObjectPtr pHolder = m_doc->GetFile()->GetObject(2, 0);
        PDF::CObjectHasher hasher;
        return hasher.ComputeHash(pHolder["V"]);
    }
};

std::string KeyOf(const std::string& text) {
    return SValue(text).Key();
}

TEST(ObjectHasher, KeysAreThirtyTwoHexDigits) {
    const std::string key = KeyOf("<< /Type /Font /Subtype /Type1 /FirstChar 32 >>");
    ASSERT_EQ(key.size(), 32u);
    for (char c : key)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << key;
}

TEST(ObjectHasher, EqualStructuresShareAKey) {
    EXPECT_EQ(KeyOf("<< /A 1 /B [1 2.5 (x) /n true] >>"), KeyOf("<<  /A 1  /B [ 1 2.5 (x) /n true ] >>"));
    EXPECT_EQ(KeyOf("<< /F 12 0 R >>"), KeyOf("<< /F 12 0 R >>"));
}

TEST(ObjectHasher, DifferentStructuresGetDifferentKeys) {
    const std::pair<const char*, const char*> pairs[] = {
        {"<< /A 1 >>", "<< /B 1 >>"},          // keys count
        {"[null 5]", "[5]"},                   // a null element counts
        {"[1 [2 3]]", "[1 [2] 3]"},            // container sizes count
        {"<< /A [1] /B 2 >>", "<< /A [1 2] >>"},
        {"1", "1.0"},                          // integer and real
        {"(ab)", "/ab"},                       // string and name
        {"[(a) (bc)]", "[(ab) (c)]"},          // string boundaries count
        {"<< /F 12 0 R >>", "<< /F 13 0 R >>"},
        {"true", "false"},
    };
    for (const auto& p : pairs)
        EXPECT_NE(KeyOf(p.first), KeyOf(p.second)) << p.first << " vs " << p.second;
}

TEST(ObjectHasher, ReferencesAreNotFollowed) {
    // Objects 4 and 5 differ, but only their numbers enter the key.
    SValue a("<< /F 4 0 R >>");
    const std::string key = a.Key();
    PDF::CObjectPtr p4 = a.m_doc->GetFile()->GetObject(4, 0);
    p4->SetValueObject(PDF::CObjectPtr(new PDF::CIntegerObject(99)));
    EXPECT_EQ(a.Key(), key);
    // An indirect object handed over itself hashes as a reference.
    PDF::CObjectHasher h1, h2;
    PDF::CObjectPtr pRef(new PDF::CDictionaryObject());
    pRef->AddEntry("V", p4);
    const std::string viaDict = h1.ComputeHash(pRef);
    EXPECT_NE(std::string(h2.ComputeHash(p4)), viaDict);
}

} // namespace
