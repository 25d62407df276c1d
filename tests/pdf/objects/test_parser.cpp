// The PDF parser: the object grammar, nesting limits, indirect objects and stream lengths.
#include <gtest/gtest.h>

#include <string>

#include "pdf/objects/indirect.h"
#include "pdf/objects/parser.h"
#include "pdf/objects/streamdata.h"
#include "reader_test_util.h"

namespace {

using readertest::CCodeRecorder;

// A parser without file over a text (as content parsers use it).
struct CTextParser {
    // The scanner starts on the first token because ParseObject begins at the scanner's current
    // token instead of fetching one. A test can therefore call ParseObject straight after
    // construction, and afterwards the current token is the one that follows the object.
    explicit CTextParser(const std::string& text)
        : m_pMemory(readertest::MemoryOf(text)), m_pInput(new BSE::CBufferedInputStream(m_pMemory, false, 64)),
          m_parser(nullptr, m_pInput) {
        m_parser.SetParent(&m_errors);
        m_parser.GetScanner().NextToken();
    }
    // Declaration order matters: the input stream is built over the memory stream and the parser
    // over the input stream. The recorder is declared before the parser, so it is destroyed after
    // it and the parser's parent pointer stays valid.
    BSE::CObjectPtr<BSE::CMemoryStream> m_pMemory;
    BSE::CObjectPtr<BSE::CBufferedInputStream> m_pInput;
    CCodeRecorder m_errors;
    PDF::CParser m_parser;
};

TEST(Parser, DictionariesAndArraysEndSilently) {
    struct SCase {
        const char* m_szText;
        int m_nType;
        int m_nSize;
        // The token left current after ParseObject. The closing bracket of a complete object has
        // been consumed, while a token that cut the object short, such as "endobj", is still there
        // for the caller.
        int m_nKindAfter;
    } cases[] = {
        {"<< /A null /B 1 >>", PDF::eDictionary, 1, PDF::eTokEnd},
        {"<< /A 1 /B >>", PDF::eDictionary, 1, PDF::eTokEnd},
        {"<< /A 1 endobj", PDF::eDictionary, 1, PDF::eTokEndObj},
        {"[1 2", PDF::eArray, 2, PDF::eTokEnd},
        {"[1 2 R 3]", PDF::eArray, 2, PDF::eTokR}, // no file: integers are never references
        {"[null (s) /n 1.5 true [ ] << >>]", PDF::eArray, 7, PDF::eTokEnd},
    };
    // An entry whose value is null, or a key with no value before ">>", adds nothing to the size.
    // In "[1 2 R 3]" the array ends at "R" with 1 and 2 as its elements, "R" stays current and 3
    // is not read.
    for (const SCase& c : cases) {
        CTextParser p(c.m_szText);
        PDF::CObjectPtr pObject = p.m_parser.ParseObject();
        ASSERT_FALSE(pObject.IsNull()) << c.m_szText;
        EXPECT_EQ(pObject->GetType(), c.m_nType) << c.m_szText;
        EXPECT_EQ(pObject->GetSize(), c.m_nSize) << c.m_szText;
        EXPECT_EQ(p.m_parser.GetScanner().m_nKind, c.m_nKindAfter) << c.m_szText;
        EXPECT_TRUE(p.m_errors.m_codes.empty()) << c.m_szText;
    }
    CTextParser d("<< /A null /B 1 >>");
    PDF::CObjectPtr pDict = d.m_parser.ParseObject();
    EXPECT_TRUE((*pDict)["A"].IsNull());
    EXPECT_EQ((*pDict)["B"]->GetIntegerValue(), 1);
}

// Where a key belongs, a bare word (a name written with a space, or one that spells a content
// operator), a value or a stray "]" is skipped and reported once, and the keys after it are
// read; the end of the object ends the dictionary as before, and so does a long run of stray
// tokens.
TEST(Parser, StrayTokensWhereAKeyBelongsAreSkipped) {
    // One word more than the limit of 32. The dictionary gives up at the 33rd "x", which stays
    // current as an unknown token, so /B is not read and the size is 1.
    std::string manyWords;
    for (int i = 0; i < 33; ++i)
        manyWords += "x ";
    struct SCase {
        std::string m_text;
        int m_nSize;
        int m_nKindAfter;
    } cases[] = {
        {"<< /BaseFont /AB+Arial,Unicode MS /Subtype /Type0 /Encoding /Identity-H >>", 3, PDF::eTokEnd},
        {"<< /Type /Pages /Kids 3 ] /Count 1 >>", 3, PDF::eTokEnd},
        {"<< /A 1 2 (s) [1 2] << /X 1 >> true /B 2 >>", 2, PDF::eTokEnd},
        // Bare words that spell content operators: a reference whose "R" became "G", say.
        {"<< /Type /Catalog /Metadata 2 0 G /Pages 3 0 R >>", 3, PDF::eTokEnd},
        {"<< /A 1 Tf BT ' /B 2 >>", 2, PDF::eTokEnd},
        {"<< /A 1 MS endobj", 1, PDF::eTokEndObj},
        {"<< /A 1 MS stream", 1, PDF::eTokStream},
        {"<< /A 1 MS", 1, PDF::eTokEnd},
        // After 32 stray tokens the dictionary ends where it stands.
        {"<< /A 1 " + manyWords + "/B 2 >>", 1, PDF::eTokUnknown},
    };
    for (const SCase& c : cases) {
        CTextParser p(c.m_text);
        PDF::CObjectPtr pObject = p.m_parser.ParseObject();
        ASSERT_FALSE(pObject.IsNull()) << c.m_text;
        EXPECT_EQ(pObject->GetSize(), c.m_nSize) << c.m_text;
        EXPECT_EQ(p.m_parser.GetScanner().m_nKind, c.m_nKindAfter) << c.m_text;
        // One report covers the whole dictionary, not each run of stray tokens. Without a file "2
        // 0 G" gives /Metadata the value 2 and leaves "0 G" stray, and "3 0 R" gives /Pages the
        // value 3 and leaves "0 R" stray: two runs, three entries, one code.
        ASSERT_EQ(p.m_errors.m_codes.size(), 1u) << c.m_text;
        EXPECT_EQ(p.m_errors.m_codes[0], 0x80410501u) << c.m_text;
    }
    CTextParser d("<< /BaseFont /AB+Arial,Unicode MS /Subtype /Type0 >>");
    PDF::CObjectPtr pDict = d.m_parser.ParseObject();
    // The space ends the name, so "MS" is the stray word. Skipping it keeps /Subtype in the
    // position of a key; taking "MS" as a key would shift all later pairs by one.
    EXPECT_STREQ((*pDict)["BaseFont"]->GetName(), "AB+Arial,Unicode");
    EXPECT_STREQ((*pDict)["Subtype"]->GetName(), "Type0");
}

// A parser that recursed for all 200000 openings would exhaust the stack. The limit has to hold
// for arrays and for dictionaries, and the refusal is reported once, not again at each level while
// the parser returns.
TEST(Parser, DeepNestingIsRefusedWithoutStackOverflow) {
    for (const char* szOpen : {"[", "<< /K "}) {
        std::string text;
        for (int i = 0; i < 200000; ++i)
            text += szOpen;
        CTextParser p(text);
        PDF::CObjectPtr pObject = p.m_parser.ParseObject();
        EXPECT_EQ(p.m_errors.Count(0x00418114), 1) << szOpen;
        // The depth reached is bounded.
        int nDepth = 0;
        // Follows the first element or the /K value down to a null pointer, counting the objects
        // passed. The bound of 300 leaves some room and does not pin the parser's exact limit.
        for (PDF::CObjectPtr q = pObject; !q.IsNull(); ++nDepth)
            q = q->IsArray() ? q[0] : (*q)["K"];
        EXPECT_LE(nDepth, 300) << szOpen;
    }
    // In a file the object is not read at all.
    std::string deep(200000, '[');
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    // MakePdf numbers the bodies from 1 in the order given, so the deeply nested array is object
    // 2.
    ASSERT_TRUE(file.Open(readertest::MemoryOf(readertest::MakePdf({"<< /Type /Catalog >>", deep}))));
    PDF::CObjectPtr pDeep = file.GetObject(2, 0);
    // The indirect object itself is still handed out; it is its value that is null when the body
    // can't be parsed.
    ASSERT_FALSE(pDeep.IsNull());
    EXPECT_TRUE(pDeep->GetValueObject().IsNull());
    EXPECT_GE(errors.Count(0x00418114), 1);
}

// With a file behind the parser, "1 2 R" is one reference, so the array has two elements where the
// same text without a file gave 1 and 2 and stopped. References to object 0 and to a number far
// beyond the file's objects read as null, like absent keys.
TEST(Parser, ReferencesInAFile) {
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    const std::string pdf = readertest::MakePdf({"<< /Type /Catalog /A [1 2 R 3] /Z 0 0 R /Far 9000000 0 R >>"});
    ASSERT_TRUE(file.Open(readertest::MemoryOf(pdf)));
    PDF::CObjectPtr pRoot = file.GetRoot();
    PDF::CObjectPtr pA = (*pRoot)["A"];
    ASSERT_EQ(pA->GetSize(), 2);
    EXPECT_TRUE(pA[0]->IsIndirect());
    EXPECT_EQ(pA[0]->GetObjNumber(), 1);
    EXPECT_EQ(pA[1]->GetIntegerValue(), 3);
    EXPECT_TRUE((*pRoot)["Z"].IsNull());
    EXPECT_TRUE((*pRoot)["Far"].IsNull());
}

// A length counts as right when "endstream" follows the data it spans, with a line end allowed
// between them. Otherwise the data runs up to "endstream" and keeps the line end before it:
// /Length 5 gives "hello", but a length that can't be resolved gives "hello\n". A length that
// leads back to itself, directly or through objects 3 and 4, must end in this fallback and not in
// endless recursion.
TEST(Parser, StreamLengths) {
    struct SCase {
        const char* m_szName;
        std::vector<std::string> m_bodies;
        std::string m_data;
        int m_nWrongLength; // count of 0x80410306
    } cases[] = {
        {"direct", {"<< /Type /Catalog >>", "<< /Length 5 >>\nstream\nhello\nendstream"}, "hello", 0},
        {"indirect", {"<< /Type /Catalog >>", "<< /Length 3 0 R >>\nstream\nhello\nendstream", "5"}, "hello", 0},
        {"10 too small", {"<< /Type /Catalog >>", "<< /Length 1 >>\nstream\nhello world\nendstream"}, "hello world\n", 1},
        {"refers to itself", {"<< /Type /Catalog >>", "<< /Length 2 0 R >>\nstream\nhello\nendstream"}, "hello\n", 1},
        {"loops", {"<< /Type /Catalog >>", "<< /Length 3 0 R >>\nstream\nhello\nendstream", "4 0 R", "3 0 R"}, "hello\n", 1},
        {"missing", {"<< /Type /Catalog >>", "<< >>\nstream\r\nab\r\nendstream"}, "ab\r\n", 1},
        {"zero", {"<< /Type /Catalog >>", "<< /Length 0 >>\nstream\n\nendstream"}, "", 0},
    };
    for (const SCase& c : cases) {
        // A new recorder and file for each case keep the counts from adding up across cases.
        CCodeRecorder errors;
        PDF::CFileImpl file(&errors);
        ASSERT_TRUE(file.Open(readertest::MemoryOf(readertest::MakePdf(c.m_bodies)))) << c.m_szName;
        PDF::CObjectPtr pStream = file.GetObject(2, 0);
        ASSERT_TRUE(pStream->IsStream()) << c.m_szName;
        BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pStream));
        std::string data;
        ASSERT_TRUE(readertest::ReadAll(pData, data)) << c.m_szName;
        EXPECT_EQ(data, c.m_data) << c.m_szName;
        // Counted after the data has been read, so a finding made while loading the object or
        // while reading its stream is included.
        EXPECT_EQ(errors.Count(0x80410306), c.m_nWrongLength) << c.m_szName;
        EXPECT_EQ(errors.Count(0x80410308), 0) << c.m_szName;
    }
}

TEST(Parser, IndirectObjectFailuresAndStrictFindings) {
    // Object 2's entry points at "1 0 obj": identity mismatch, no object from its offset.
    std::string pdf = readertest::MakePdf({"<< /Type /Catalog >>", "(two)"});
    const size_t at = pdf.find("2 0 obj");
    // One digit replaces another, so the offsets in the cross-reference table still hold and the
    // mismatch of the object number is the one thing wrong.
    pdf.replace(at, 1, "1");
    CCodeRecorder errors;
    PDF::CFileImpl file(&errors);
    ASSERT_TRUE(file.Open(readertest::MemoryOf(pdf)));
    PDF::CObjectPtr p2 = file.GetObject(2, 0);
    EXPECT_TRUE(p2->GetValueObject().IsNull());
    EXPECT_GE(errors.Count(0x80410303), 1);

    // Strict mode: separators.
    const std::string loose = "%PDF-1.7\n1 0 obj <</Type/Catalog>> endobj\nxref\n0 2\n0000000000 65535 f\r\n"
                              "0000000009 00000 n\r\ntrailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n42\n%%EOF\n";
    // The offsets in the text are exact and must be recomputed if it changes. The header takes 9
    // bytes, so object 1 starts at 9; its line takes 33, so "xref" starts at 9 + 33 = 42.
    CCodeRecorder strict;
    PDF::CFileImpl strictFile(&strict);
    // Set before Open, so that object 1 is read in strict mode. Its spaces after "obj" and before
    // "endobj" stand where strict mode reports a finding, yet the object still loads.
    strictFile.SetCompliance(PDF::kCompliancePDFA2b, true);
    ASSERT_TRUE(strictFile.Open(readertest::MemoryOf(loose)));
    ASSERT_FALSE(strictFile.GetRoot()->GetValueObject().IsNull());
    EXPECT_EQ(strict.Count(0x03418525), 1); // after "obj"
    EXPECT_EQ(strict.Count(0x03418524), 1); // before "endobj"
}

} // namespace
