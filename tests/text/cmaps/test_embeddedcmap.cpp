// Embedded CMaps: the program reader, CID bounds and their reports, usecmap and
// /UseCMap parents (with chains that lead back), and the encoding answers.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../base/trace_capture.h"
#include "cmap_test_util.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/embeddedcmap.h"

namespace {

using namespace PDF;
using cmaptest::CMapProgram;
using cmaptest::CRecordingContext;
using cmaptest::Stream;

// The code the reader reports for a CID outside 0 to 65535. CIDsBeyondTheLimit counts it for
// values that are too high and also for a negative one.
constexpr uint32_t kCIDTooLarge = 0x8041031Eu;
// The code reported when usecmap names a CMap that is not predefined. The report then carries the
// operator, the name found and what was expected.
constexpr uint32_t kWrongValue = 0x80410607u;

// Starts from an encoding without ranges, name or ordering, so whatever a test sees afterwards
// came from the program or is a default. Read must answer true for whatever program is passed, the
// random ones included. Without a context of the caller, reports go to a local one and are
// dropped.
std::unique_ptr<CEmbeddedCMapEncoding> ReadProgram(const std::string& program,
                                                   CRecordingContext* context = nullptr) {
    std::unique_ptr<CEmbeddedCMapEncoding> e(
        new CEmbeddedCMapEncoding(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr));
    CRecordingContext local;
    EXPECT_TRUE(e->Read(Stream(program).Get(), context ? context : &local));
    return e;
}

// One program with a value for every header entry and with one- and two-byte codes in each kind of
// section. The reader has to keep the two code lengths apart: <20> and <0020> are different codes.
TEST(EmbeddedCMapTest, ReadsTheProgram) {
    const std::string program =
        CMapProgram("/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def "
                    "/Supplement 6 def end def\n"
                    "/CMapName /Test-H def /CMapVersion 2.5 def /CMapType 1 def /WMode 1 def\n"
                    "2 begincodespacerange <00> <7F> <8140> <9FFC> endcodespacerange\n"
                    "3 begincidrange <20> <7E> 1 <8140> <817E> 633 <8180> <8182> 700 endcidrange\n"
                    "2 begincidchar <21> 500 <9000> 900 endcidchar\n"
                    "1 beginnotdefrange <00> <1F> 231 endnotdefrange\n"
                    "1 beginnotdefrange <9100> <91FF> 1 endnotdefrange\n");
    CRecordingContext context;
    auto e = ReadProgram(program, &context);
    // A well-formed program must not cause a single report.
    EXPECT_TRUE(context.m_reported.empty());
    EXPECT_STREQ(e->GetName(), "Test-H");
    EXPECT_EQ(e->GetWMode(), 1);
    EXPECT_DOUBLE_EQ(e->GetVersion(), 2.5);
    EXPECT_STREQ(e->GetRegistry(), "Adobe");
    EXPECT_STREQ(e->GetCMapOrdering(), "Japan1");
    EXPECT_EQ(e->GetSupplement(), 6);
    // The Ordering of the program is only kept: the table is the font's choice.
    EXPECT_STREQ(e->GetOrdering(), "Identity");

    // CID ranges count up with the code: 0x41 gives 1 + (0x41 - 0x20) = 34 and 0x817E gives 633 +
    // 0x3E = 695. Notdef ranges give one CID for all their codes, so 0x9123 gives 1 and not 0x24.
    // A code in no range gives -1, as 0x7F does although the code space includes it.
    struct Case {
        int bytes;
        unsigned short code;
        int cid;
    } cases[] = {
        {1, 0x20, 1},     {1, 0x41, 34},  {1, 0x7E, 95},    {1, 0x21, 500}, // cidchar wins over the range
        {1, 0x05, 231},   {1, 0x7F, -1},  {2, 0x8140, 633}, {2, 0x817E, 695}, {2, 0x8181, 701},
        {2, 0x9000, 900}, {2, 0x9123, 1}, {2, 0x8183, -1},  {2, 0x0020, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The byte count picks the lookup, because the number alone is ambiguous: 0x20 has CID 1
        // as a one-byte code and none as a two-byte code.
        EXPECT_EQ(c.bytes == 1 ? e->GetCIDFromCode1(c.code) : e->GetCIDFromCode2(c.code), c.cid);
    }
    // One- and two-byte ranges: no single code length.
    EXPECT_EQ(e->GetCodeLength(), 0);
    EXPECT_FALSE(e->IsIdentity());
    unsigned char bytes[2];
    // The reverse lookup returns the number of code bytes and stores the low byte first. CID 634
    // belongs to code 0x8141, which comes back as 0x41, 0x81. A CID without a code returns 0.
    EXPECT_EQ(e->GetCodeFromCID(34, bytes), 1);
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(e->GetCodeFromCID(634, bytes), 2);
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(bytes[1], 0x81);
    EXPECT_EQ(e->GetCodeFromCID(5000, bytes), 0);
    // The count is the highest CID plus one, here 900 + 1, and not the number of CIDs in use.
    EXPECT_EQ(e->GetCIDCount(), 901);
}

TEST(EmbeddedCMapTest, DefaultsAndIdentity) {
    // The program sets neither name, writing mode nor version, so the defaults show. The single
    // range maps every two-byte code to itself, which is what makes the encoding an identity.
    auto plain = ReadProgram(CMapProgram("1 begincidrange <0000> <FFFF> 0 endcidrange\n"));
    EXPECT_STREQ(plain->GetName(), "Unknown");
    EXPECT_EQ(plain->GetWMode(), 0);
    EXPECT_DOUBLE_EQ(plain->GetVersion(), 1.0);
    EXPECT_TRUE(plain->IsIdentity());
    EXPECT_EQ(plain->GetCodeLength(), 2);
    // 65535 + 1 does not fit 16 bits, so the count has to be held in a wider type.
    EXPECT_EQ(plain->GetCIDCount(), 0x10000);
    EXPECT_EQ(plain->GetCIDFromCode2(0xABCD), 0xABCD);

    auto one = ReadProgram(CMapProgram("1 begincidrange <00> <FF> 0 endcidrange\n"));
    EXPECT_TRUE(one->IsIdentity());
    EXPECT_EQ(one->GetCodeLength(), 1);
    // The same range starting at CID 1 is no identity. Its last code would need CID 65536, one
    // above the highest.
    auto shifted = ReadProgram(CMapProgram("1 begincidrange <0000> <FFFF> 1 endcidrange\n"));
    EXPECT_FALSE(shifted->IsIdentity());

    // An invalid stream changes nothing.
    CEmbeddedCMapEncoding e(nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, "Kept", 0, "Japan1");
    // A null last code makes a range of one code. The range, the name and the ordering are set
    // before the failing Read so that a reset of any of them would be noticed.
    e.AddCIDRange("<41>", nullptr, 7);
    EXPECT_FALSE(e.Read(nullptr, nullptr));
    EXPECT_EQ(e.GetCIDFromCode1(0x41), 7);
    EXPECT_STREQ(e.GetName(), "Kept");
    EXPECT_STREQ(e.GetOrdering(), "Japan1");
}

TEST(EmbeddedCMapTest, CIDsBeyondTheLimit) {
    {
        CRecordingContext context;
        // 65500 + 0x23 = 65535 is the last CID that fits. From code 0x24 on the CID would be 65536
        // or more, so the range is split there and the rest, 0x24 to 0xFF, becomes a notdef range
        // with CID 0. The report comes once for the range and not once for each code.
        auto e = ReadProgram(CMapProgram("1 begincidrange <00> <FF> 65500 endcidrange\n"), &context);
        EXPECT_EQ(context.Count(kCIDTooLarge), 1);
        EXPECT_EQ(e->GetCIDFromCode1(0x00), 65500);
        EXPECT_EQ(e->GetCIDFromCode1(0x23), 65535);
        EXPECT_EQ(e->GetCIDFromCode1(0x24), 0);
        EXPECT_EQ(e->GetCIDFromCode1(0xFF), 0);
        ASSERT_EQ(e->GetNotdefRanges1().GetCount(), 1);
        EXPECT_EQ(e->GetNotdefRanges1()[0].m_nFirst, 0x24);
    }
    {
        CRecordingContext context;
        // Each of the four sections breaks the limit in its own way: a single code, a whole range,
        // a notdef range and a negative CID. Each adds one report.
        auto e = ReadProgram(CMapProgram("1 begincidchar <8140> 70000 endcidchar\n"
                                         "1 begincidrange <8200> <82FF> 100000 endcidrange\n"
                                         "1 beginnotdefrange <8300> <8301> 99999 endnotdefrange\n"
                                         "1 begincidchar <8400> -5 endcidchar\n"),
                             &context);
        EXPECT_EQ(context.Count(kCIDTooLarge), 4);
        EXPECT_EQ(e->GetCIDFromCode2(0x8140), 0);
        EXPECT_EQ(e->GetCIDFromCode2(0x8250), 0);
        EXPECT_EQ(e->GetCIDFromCode2(0x8301), 0);
        EXPECT_EQ(e->GetCIDFromCode2(0x8400), 0);
        // No CID range is left over for these codes, yet they answer 0 and not the -1 of an
        // unmapped code.
        EXPECT_EQ(e->GetRanges2().GetCount(), 0);
    }
}

// Moving a CID: a CID range is split at its code of the CID, the codes a notdef range answers for
// take CID ranges of their own (a code a CID range holds stays), and every other code keeps its
// CID; the moved CID's code is found again, also one a notdef range gives.
TEST(EmbeddedCMapTest, MoveCIDKeepsEveryOtherCode) {
    auto e = ReadProgram(CMapProgram("1 begincidrange <40> <43> 0 endcidrange\n"
                                     "1 begincidrange <8000> <8003> 0 endcidrange\n"
                                     "1 beginnotdefrange <10> <12> 0 endnotdefrange\n"
                                     "1 begincidchar <11> 9 endcidchar\n"
                                     "1 beginnotdefrange <20> <21> 5 endnotdefrange\n"));
    unsigned char code[2] = {};
    // CID 5 comes only from a notdef range, and its first code is the one found.
    ASSERT_EQ(e->GetCodeFromCID(5, code), 1);
    EXPECT_EQ(code[0], 0x20);
    // The result is the number of codes moved: 0x40, 0x8000, 0x10 and 0x12. Code 0x11 lies in the
    // notdef range too, but its cidchar gives it CID 9, so it does not count and must keep 9.
    EXPECT_EQ(e->MoveCID(0, 700), 4);
    const struct {
        unsigned short code;
        bool twoBytes;
        int cid;
    } expected[] = {{0x40, false, 700}, {0x41, false, 1}, {0x43, false, 3}, {0x8000, true, 700}, {0x8001, true, 1},
                    {0x8003, true, 3},  {0x10, false, 700}, {0x11, false, 9}, {0x12, false, 700}, {0x20, false, 5}};
    for (const auto& x : expected) {
        SCOPED_TRACE(x.code);
        EXPECT_EQ(x.twoBytes ? e->GetCIDFromCode2(x.code) : e->GetCIDFromCode1(x.code), x.cid);
    }
    // Four codes now have CID 700, and the one-byte code 0x10 is the one returned. CID 0 has no
    // code any more, so a second move of it finds nothing and returns 0.
    ASSERT_EQ(e->GetCodeFromCID(700, code), 1);
    EXPECT_EQ(code[0], 0x10);
    EXPECT_EQ(e->GetCodeFromCID(0, code), 0);
    EXPECT_EQ(e->MoveCID(0, 701), 0);

    // Through an Identity-H parent code 0 shows CID 0: it takes a range of the own.
    auto child = ReadProgram(CMapProgram("/Identity-H usecmap\n1 begincidchar <0041> 38 endcidchar\n"));
    // Checks first that the parent answers for code 0, since the move below is meant to override
    // an inherited CID. Afterwards 0x0042 must still come from the parent, which shows that only
    // the one code was taken over.
    ASSERT_EQ(child->GetCIDFromCode2(0x0000), 0);
    EXPECT_EQ(child->MoveCID(0, 700), 1);
    EXPECT_EQ(child->GetCIDFromCode2(0x0000), 700);
    EXPECT_EQ(child->GetCIDFromCode2(0x0041), 38);
    EXPECT_EQ(child->GetCIDFromCode2(0x0042), 0x42);
}

TEST(EmbeddedCMapTest, UsecmapOperator) {
    {
        // The capture has to exist before the program is read, because the trace line is written
        // during reading.
        pdfa_test::CTraceCapture trace;
        CRecordingContext context;
        auto e = ReadProgram(
            CMapProgram("/UniJIS-UCS2-H usecmap\n1 begincidrange <3001> <3001> 9999 endcidrange\n"),
            &context);
        EXPECT_TRUE(context.m_reported.empty());
        EXPECT_TRUE(trace.Has("D", "CMap Encoding", "Operator usecmap: UniJIS-UCS2-H"));
        ASSERT_NE(e->GetParent(), nullptr);
        EXPECT_STREQ(e->GetParent()->GetName(), "UniJIS-UCS2-H");
        EXPECT_STREQ(e->GetUseCMapName(), "UniJIS-UCS2-H");
        // The program's own range is asked before the parent, so 0x3001 gives 9999, while 0x0041
        // is found in the parent only.
        EXPECT_EQ(e->GetCIDFromCode2(0x3001), 9999);
        EXPECT_EQ(e->GetCIDFromCode2(0x0041), 34);
        // Codes the parent lacks come back as 0xFFFF.
        EXPECT_EQ(e->GetCIDFromCode2(0xE000), 0xFFFF);
        EXPECT_EQ(e->GetCodeLength(), 2);
        // The parent's CIDs count as well, so the test asks only for more than 9999, the highest
        // CID of the program itself.
        EXPECT_GT(e->GetCIDCount(), 9999);
    }
    {
        CRecordingContext context;
        // An unknown name is reported and leaves the encoding without a parent, but the reading as
        // a whole still succeeds.
        auto e = ReadProgram(CMapProgram("/My-Own-CMap usecmap\n"), &context);
        ASSERT_EQ(context.m_reported.size(), 1u);
        EXPECT_EQ(context.m_reported[0].m_nCode, kWrongValue);
        EXPECT_EQ(context.m_reported[0].m_key, "usecmap");
        EXPECT_EQ(context.m_reported[0].m_v1, "My-Own-CMap");
        EXPECT_EQ(context.m_reported[0].m_v2, "a predefined CMap");
        EXPECT_EQ(e->GetParent(), nullptr);
    }
    {
        // usecmap without a literal name before it does nothing.
        CRecordingContext context;
        auto e = ReadProgram(CMapProgram("(UniJIS-UCS2-H) usecmap\n"), &context);
        EXPECT_TRUE(context.m_reported.empty());
        EXPECT_EQ(e->GetParent(), nullptr);
    }
}

TEST(EmbeddedCMapTest, UseCMapEntries) {
    // By name.
    {
        // Here the parent comes from the stream's dictionary and the program has no usecmap. The
        // constructor that takes the object reads both.
        PDF::CObjectPtr dict(new PDF::CDictionaryObject());
        dict->AddEntry("UseCMap", PDF::CObjectPtr(new PDF::CNameObject("90ms-RKSJ-H")));
        PDF::CObjectPtr cmap(
            new cmaptest::CTestStreamObject(CMapProgram("1 begincidchar <41> 7 endcidchar\n"), dict));
        CEmbeddedCMapEncoding e(cmap);
        ASSERT_NE(e.GetParent(), nullptr);
        EXPECT_STREQ(e.GetParent()->GetName(), "90ms-RKSJ-H");
        EXPECT_EQ(e.GetCIDFromCode1(0x41), 7);
        EXPECT_EQ(e.GetCIDFromCode2(0x8140), 633);
    }
    // A chain A -> B -> A between two streams ends after B.
    {
        // Both dictionaries are created first and get their entries only after both streams exist,
        // since each entry refers to the other stream.
        PDF::CObjectPtr dictA(new PDF::CDictionaryObject());
        PDF::CObjectPtr dictB(new PDF::CDictionaryObject());
        PDF::CObjectPtr a(
            new cmaptest::CTestStreamObject(CMapProgram("1 begincidchar <41> 1 endcidchar\n"), dictA));
        PDF::CObjectPtr b(
            new cmaptest::CTestStreamObject(CMapProgram("1 begincidchar <42> 2 endcidchar\n"), dictB));
        dictA->AddEntry("UseCMap", b);
        dictB->AddEntry("UseCMap", a);
        {
            CEmbeddedCMapEncoding e(a);
            ASSERT_NE(e.GetParent(), nullptr);
            // The parent taken from a stream is itself an embedded CMap. Its own parent must be
            // null: B leads back to A, which is already being read, and following it would never
            // end.
            const auto* parent = dynamic_cast<const CEmbeddedCMapEncoding*>(e.GetParent());
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(parent->GetParent(), nullptr);
            EXPECT_EQ(e.GetCIDFromCode1(0x41), 1);
            EXPECT_EQ(e.GetCIDFromCode1(0x42), 2);
            // Both objects must be unlocked again as soon as the chain is read, while the encoding
            // is still alive. A lock left behind would make a later reading take them for part of
            // a chain.
            EXPECT_FALSE(a->IsLocked());
            EXPECT_FALSE(b->IsLocked());
        }
        // Break the cycle of the test objects.
        dictA->DeleteEntry("UseCMap");
    }
    // A long chain of distinct streams is followed only so deep.
    {
        std::vector<PDF::CObjectPtr> dicts, streams;
        const int n = 100;
        for (int i = 0; i < n; ++i) {
            dicts.emplace_back(new PDF::CDictionaryObject());
            char body[64];
            // Stream i maps only the two-byte code i to CID i + 1, so the CID found tells which
            // stream of the chain answered.
            std::snprintf(body, sizeof body, "1 begincidchar <%04X> %d endcidchar\n", i, i + 1);
            streams.emplace_back(new cmaptest::CTestStreamObject(CMapProgram(body), dicts.back()));
        }
        for (int i = 0; i + 1 < n; ++i)
            dicts[i]->AddEntry("UseCMap", streams[i + 1]);
        CEmbeddedCMapEncoding e(streams[0]);
        int depth = 0;
        // Counts the parents without the encoding itself. The cast holds for each of them because
        // all parents in this chain come from streams.
        for (const CEncoding* p = e.GetParent(); p;
             p = dynamic_cast<const CEmbeddedCMapEncoding*>(p)->GetParent())
            ++depth;
        EXPECT_EQ(depth, CEmbeddedCMapEncoding::kMaxUseCMapDepth);
        EXPECT_EQ(e.GetCIDFromCode2(0x0000), 1);
        // Code 5 is held only by the fifth parent, so the lookup has to climb the chain and not
        // stop at the first parent.
        EXPECT_EQ(e.GetCIDFromCode2(0x0005), 6);
    }
    // CreateFromObject: names, streams and nothing else.
    {
        // The caller owns the result. A name gives the predefined CMap, whose vertical writing
        // mode shows here, while an integer or a null object gives null.
        std::unique_ptr<CEncoding> byName(
            CEmbeddedCMapEncoding::CreateFromObject(PDF::CObjectPtr(new PDF::CNameObject("Identity-V"))));
        ASSERT_NE(byName, nullptr);
        EXPECT_EQ(byName->GetWMode(), 1);
        std::unique_ptr<CEncoding> none(
            CEmbeddedCMapEncoding::CreateFromObject(PDF::CObjectPtr(new PDF::CIntegerObject(3))));
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(CEmbeddedCMapEncoding::CreateFromObject(nullptr), nullptr);
    }
}

TEST(EmbeddedCMapTest, RangesFromArraysAndByHand) {
    const SCodeRange one[] = {{0x20, 0x7E, 1}};
    const SCodeRange two[] = {{0x8140, 0x817E, 633}, {0x8180, 0x81AC, 696}};
    const SCodeRange notdef[] = {{0x00, 0x1F, 231}};
    // Each array is passed with its count: one-byte ranges, two-byte ranges, then the notdef
    // ranges of both lengths. A null array goes with the count 0.
    CEmbeddedCMapEncoding e(one, 1, two, 2, notdef, 1, nullptr, 0, "Built-H", 0, "Japan1");
    EXPECT_STREQ(e.GetName(), "Built-H");
    EXPECT_STREQ(e.GetRegistry(), "Adobe");
    EXPECT_EQ(e.GetSupplement(), 0);
    EXPECT_STREQ(e.GetOrdering(), "Japan1");
    EXPECT_EQ(e.GetCIDFromCode1(0x41), 34);
    EXPECT_EQ(e.GetCIDFromCode1(0x01), 231);
    EXPECT_EQ(e.GetCIDFromCode2(0x8181), 697);
    // The last range ends at CID 696 + (0x81AC - 0x8180) = 740, so the count is 741.
    EXPECT_EQ(e.GetCIDCount(), 696 + 0x2C + 1);
    unsigned short u[4];
    // The given ordering selects the table that turns CIDs into Unicode, and in Japan1 CID 34 is
    // the letter A.
    EXPECT_EQ(e.GetUnicode(34, u, 4), 1);
    EXPECT_EQ(u[0], 'A');

    // The count follows ranges added later: code 0x9001 gets CID 5001, so the count becomes 5002.
    e.AddCIDRange("<9000>", "<9001>", 5000);
    EXPECT_EQ(e.GetCIDCount(), 5002);
    e.AddNotdefRange("<A0>", nullptr, 1);
    EXPECT_EQ(e.GetNotdefRanges1().GetCount(), 2);
    pdfa_test::CTraceCapture trace;
    // Codes have at most two bytes. A three-byte string is refused with an error trace.
    e.AddCIDRange("<123456>", nullptr, 9);
    EXPECT_TRUE(trace.Has("E", "Font Encoding", "Unicode too long."));
}

TEST(EmbeddedCMapTest, HostileProgramsEnd) {
    // The fixed seed makes a failing program come back on the next run.
    std::mt19937 random(7);
    // All pieces are words the reader knows, so the random programs get past the scanner and reach
    // the operators with missing, swapped or surplus operands and unbalanced brackets.
    const char* pieces[] = {"begincidrange",
                            "begincidchar",
                            "beginnotdefrange",
                            "usecmap",
                            "/UniGB-UCS2-H",
                            "/CMapName",
                            "/WMode",
                            "<00>",
                            "<FFFF>",
                            "<01>",
                            "65535",
                            "-1",
                            "99999999",
                            "(x)",
                            "[",
                            "]",
                            "<<",
                            ">>",
                            "{",
                            "endcidrange"};
    for (int n = 0; n < 200; ++n) {
        std::string program;
        for (int i = 0; i < 300; ++i) {
            program += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            program += ' ';
        }
        CRecordingContext context;
        auto e = ReadProgram(program, &context);
        // The answers are not compared. What counts is that lookups on such a map end, also where
        // a random usecmap gave it a parent. The factor 211 spreads the two-byte codes up to 299 *
        // 211 = 63089, which still fits 16 bits.
        for (int code = 0; code < 300; ++code) {
            e->GetCIDFromCode1(static_cast<unsigned short>(code));
            e->GetCIDFromCode2(static_cast<unsigned short>(code * 211));
        }
        e->GetCIDCount();
        e->GetCodeLength();
    }
}

} // namespace
