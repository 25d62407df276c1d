// The cross-reference table, cross-reference streams and object streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdf/objects/dictionary.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/objectstream.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "pdf/objects/array.h"
#include "pdf/objects/xreftable.h"
#include "reader_test_util.h"

namespace {

PDF::CObjectPtr IntArray(const std::vector<int64_t>& values) {
    PDF::CObjectPtr p(new PDF::CArrayObject());
    for (int64_t v : values)
        p->Add(PDF::CObjectPtr(new PDF::CIntegerObject(v)));
    return p;
}

// An indirect stream object without file over the given dictionary and data.
PDF::CObjectPtr StreamObject(const PDF::CObjectPtr& pDict, const std::string& data, int nNumber = 5) {
    auto* p = new PDF::CIndirectObject(nNumber, 0, nullptr, -1, 3);
    PDF::CObjectPtr pObject(p);
    BSE::CObjectPtr<PDF::IByteStream> pData(new BSE::CMemoryStream(data.data(), data.size()));
    p->SetLoadedValue(pDict, PDF::CObjectPtr(new PDF::CStreamObject(pData)));
    return pObject;
}

TEST(XRefTable, EntriesOutsideAndInside) {
    PDF::CXRefTable table;
    EXPECT_EQ(table.GetEntry(-1).m_nType, PDF::eXRefFree);
    EXPECT_EQ(table.GetEntry(1000).m_nPosition, 0);
    table.SetEntry(7, 0, 0, 7, 0); // an object cannot live in itself
    EXPECT_EQ(table.GetStreamNumber(7), -1);
    table.SetEntry(8, 0, 0, 3, 4);
    EXPECT_EQ(table.GetStreamNumber(8), 3);
    EXPECT_EQ(table.GetStreamIndex(8), 4);
    table.SetEntry(9, 2, 1234, -1, -1);
    EXPECT_EQ(table.GetEntry(9).m_nSecond, 2);
    EXPECT_EQ(table.GetSize(), 10);
    table.SetEntry(2000000000, 0, 5, -1, -1); // beyond the object number limit: ignored
    EXPECT_EQ(table.GetSize(), 10);
    table.SetEntry(300, 1, 77, -1, -1); // one page: a gap in it and the pages after stay zero
    EXPECT_EQ(table.GetEntry(1000).m_nPosition, 0);
    EXPECT_EQ(table.GetEntry(299).m_nType, PDF::eXRefFree);
    EXPECT_FALSE(table.GetEntry(299).m_bSet);
    EXPECT_EQ(table.GetEntry(300).m_nPosition, 77);
    EXPECT_TRUE(table.GetEntry(300).m_bSet);
}

// Positions keep every offset a file can have (those beyond become one past any file), and
// each entry finds its own object however objects come and go.
TEST(XRefTable, PositionsAndHeldObjects) {
    PDF::CXRefTable table;
    const int64_t nLargest = (int64_t{1} << 47) - 1;
    struct {
        int n;
        int64_t offset;
        int64_t stored;
    } cases[] = {{1, 0, 0}, {2, 123456789012, 123456789012}, {3, nLargest, nLargest},
                 {4, nLargest + 1000, nLargest}, {5, -1, -1}, {6, INT64_MAX, nLargest}};
    for (const auto& c : cases) {
        table.SetEntry(c.n, 2, c.offset, -1, -1);
        EXPECT_EQ(table.GetEntry(c.n).m_nPosition, c.stored) << c.n;
        EXPECT_EQ(table.GetEntry(c.n).m_nType, PDF::eXRefInUse) << c.n;
        EXPECT_EQ(table.GetEntry(c.n).m_nSecond, 2) << c.n;
    }
    table.SetEntry(7, 0, 0, 9, 17);
    EXPECT_EQ(table.GetStreamNumber(7), 9);
    EXPECT_EQ(table.GetStreamIndex(7), 17);
    table.SetFree(8, 65535, 0);
    EXPECT_EQ(table.GetEntry(8).m_nSecond, 65535);

    std::vector<PDF::CObjectPtr> held;
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(table.GetHeldObject(n), nullptr) << n;
        held.push_back(table.GetObject(n, n == 7 ? 0 : 2));
        ASSERT_FALSE(held.back().IsNull()) << n;
        EXPECT_EQ(held.back()->GetObjNumber(), n);
    }
    EXPECT_TRUE(table.GetObject(8, 0).IsNull());
    // A removed entry's object goes; the others keep theirs.
    table.Remove(3);
    EXPECT_EQ(table.GetHeldObject(3), nullptr);
    table.SetEntry(20, 0, 500, -1, -1);
    PDF::CObjectPtr pNew = table.GetObject(20, 0);
    EXPECT_EQ(table.GetHeldObject(20), pNew.Get());
    for (int n = 1; n <= 7; ++n)
        if (n != 3)
            EXPECT_EQ(table.GetHeldObject(n), held[static_cast<size_t>(n - 1)].Get()) << n;
    EXPECT_EQ(table.GetObjectCount(), 7);
    table.Clear();
    EXPECT_EQ(table.GetHeldObject(1), nullptr);
    EXPECT_EQ(table.GetObjectCount(), 0);
}

// Each kind of entry keeps its values exactly, those that fit the entry's own bits and those
// beyond (kept aside), and an entry that moves between the two forgets the old values.
TEST(XRefTable, ValuesAtAndBeyondTheEntryBits) {
    const int64_t nPositions = int64_t{1} << 39; // in use: positions up to this - 2
    struct {
        const char* name;
        PDF::EXRefType type;
        int64_t first; // offset, stream number or next free number
        int second;    // generation or index
    } cases[] = {
        {"offset 0", PDF::eXRefInUse, 0, 0},
        {"unwritten", PDF::eXRefInUse, -1, 0},
        {"largest packed offset", PDF::eXRefInUse, nPositions - 2, 65535},
        {"offset past the bits", PDF::eXRefInUse, nPositions - 1, 0},
        {"offset of 48 bits", PDF::eXRefInUse, (int64_t{1} << 47) - 1, 1},
        {"negative offset", PDF::eXRefInUse, -2, 0},
        {"generation past 16 bits", PDF::eXRefInUse, 100, 65536},
        {"largest generation", PDF::eXRefInUse, 100, INT32_MAX},
        {"negative generation", PDF::eXRefInUse, 100, -1},
        {"largest packed stream", PDF::eXRefCompressed, (1 << 24) - 1, 5},
        {"stream past the bits", PDF::eXRefCompressed, 1 << 24, 5},
        {"largest stream", PDF::eXRefCompressed, INT32_MAX, 5},
        {"largest index", PDF::eXRefCompressed, 3, INT32_MAX},
        {"negative index", PDF::eXRefCompressed, 3, -1},
        {"free", PDF::eXRefFree, 12, 65535},
        {"free, large next", PDF::eXRefFree, INT32_MAX, 2},
        {"free, large generation", PDF::eXRefFree, 0, 1 << 20},
    };
    auto set = [](PDF::CXRefTable& t, int n, PDF::EXRefType type, int64_t first, int second) {
        if (type == PDF::eXRefFree)
            t.SetFree(n, second, static_cast<int>(first));
        else if (type == PDF::eXRefInUse)
            t.SetEntry(n, second, first, -1, -1);
        else
            t.SetEntry(n, 0, 0, static_cast<int>(first), second);
    };
    auto expect = [](PDF::CXRefTable& t, int n, PDF::EXRefType type, int64_t first, int second, const char* name) {
        const PDF::CXRefEntry e = t.GetEntry(n);
        EXPECT_EQ(e.m_nType, type) << name;
        EXPECT_EQ(e.m_nPosition, first) << name;
        EXPECT_EQ(e.m_nSecond, second) << name;
        EXPECT_TRUE(e.m_bSet) << name;
        if (type == PDF::eXRefCompressed) {
            EXPECT_EQ(t.GetStreamNumber(n), first) << name;
            EXPECT_EQ(t.GetStreamIndex(n), second) << name;
        }
    };
    PDF::CXRefTable table;
    int n = 1;
    for (const auto& c : cases) {
        set(table, n, c.type, c.first, c.second);
        set(table, n + 1, c.type, c.first, c.second);
        // The neighbours are not disturbed, and a value written over another reads back.
        for (const auto& d : cases) {
            set(table, n + 1, d.type, d.first, d.second);
            expect(table, n + 1, d.type, d.first, d.second, d.name);
            expect(table, n, c.type, c.first, c.second, c.name);
        }
        n += 2;
    }
    n = 1;
    for (const auto& c : cases) {
        expect(table, n, c.type, c.first, c.second, c.name);
        n += 2;
    }
    // A new index keeps the stream, whichever bits hold them.
    table.SetEntry(100, 0, 0, 1 << 24, 1);
    EXPECT_TRUE(table.SetStreamIndex(100, 7));
    EXPECT_EQ(table.GetStreamNumber(100), 1 << 24);
    EXPECT_EQ(table.GetStreamIndex(100), 7);
    EXPECT_TRUE(table.SetStreamIndex(100, -5));
    EXPECT_EQ(table.GetStreamNumber(100), 1 << 24);
    EXPECT_EQ(table.GetStreamIndex(100), -5);
    // Removed entries are free, whatever they held; objects read from wide entries get their values.
    table.SetEntry(101, 70000, nPositions + 5, -1, -1);
    PDF::CObjectPtr p = table.GetObject(101, 70000);
    ASSERT_FALSE(p.IsNull());
    EXPECT_EQ(p->GetGenNumber(), 70000);
    EXPECT_EQ(static_cast<PDF::CIndirectObject*>(p.Get())->Tell(), nPositions + 5);
    table.Remove(101);
    EXPECT_EQ(table.GetEntry(101).m_nType, PDF::eXRefFree);
    EXPECT_EQ(table.GetEntry(101).m_nSecond, 0);
    EXPECT_TRUE(table.IsMarkedFree(101));
    table.Clear();
    EXPECT_EQ(table.GetEntry(1).m_nType, PDF::eXRefFree);
    EXPECT_FALSE(table.GetEntry(1).m_bSet);
}

// Thousands of objects held and let go in a scattered order, a run of numbers and scattered
// ones (whose buckets collide): each number keeps finding its own object, and the numbers let
// go find none.
TEST(XRefTable, HeldObjectsComeAndGoInAnyOrder) {
    std::vector<int> numbers;
    std::set<int> seen;
    for (int n = 1; n <= 2000; ++n)
        numbers.push_back(n);
    for (uint32_t x = 12345; numbers.size() < 5150;) {
        x = x * 1103515245u + 12345u;
        const int n = 2001 + static_cast<int>((x >> 8) % 200000);
        if (seen.insert(n).second)
            numbers.push_back(n);
    }
    PDF::CXRefTable table;
    std::map<int, PDF::CObjectPtr> held;
    for (int n : numbers) {
        table.SetEntry(n, 0, 10 * static_cast<int64_t>(n), -1, -1);
        held[n] = table.GetObject(n, 0);
    }
    const size_t nCount = numbers.size(); // 5150, prime to the step below
    size_t nGone = 0;
    for (size_t k = 1; k <= nCount; ++k) {
        const int n = numbers[(k * 7919) % nCount];
        table.Remove(n);
        held[n] = PDF::CObjectPtr();
        ++nGone;
        if (nGone % 97 != 0 && nGone != nCount)
            continue;
        for (int m : numbers)
            ASSERT_EQ(table.GetHeldObject(m), held[m].Get()) << m << " after " << nGone;
        EXPECT_EQ(table.GetObjectCount(), static_cast<int>(nCount - nGone));
    }
    // Numbers used again get new objects of their new entries.
    table.SetEntry(4000, 3, 123, -1, -1);
    PDF::CObjectPtr p = table.GetObject(4000, 3);
    ASSERT_FALSE(p.IsNull());
    EXPECT_EQ(table.GetHeldObject(4000), p.Get());
    EXPECT_EQ(p->GetGenNumber(), 3);
}

TEST(XRefTable, CrossReferenceStreams) {
    auto row = [](int t, int f2, int f3) {
        return std::string{static_cast<char>(t), static_cast<char>(f2 >> 8), static_cast<char>(f2 & 0xFF),
                           static_cast<char>(f3)};
    };
    const std::string five = row(0, 0, 255) + row(1, 100, 0) + row(2, 9, 3) + row(1, 300, 1) + row(5, 1, 1);
    struct SCase {
        const char* m_szName;
        std::vector<int64_t> m_w;
        std::vector<int64_t> m_index; // empty: none
        std::string m_data;
        bool m_bResult;
        int m_nSize;
    } cases[] = {
        {"index pairs", {1, 2, 1}, {0, 3, 10, 2}, five, true, 11},
        {"no index", {1, 2, 1}, {}, five.substr(0, 12), true, 3},
        {"zero widths", {0, 0, 0}, {}, five, false, 0},
        {"width above 8", {1, 9, 1}, {}, std::string(60, '\0'), false, 0},
        {"negative width", {1, -2, 1}, {}, five, false, 0},
        {"huge count over short data", {1, 2, 1}, {0, 1000000000}, five.substr(0, 8), true, 2},
        {"data shorter than one row", {1, 2, 1}, {}, "\x01\x00", false, 0},
    };
    for (const SCase& c : cases) {
        PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
        pDict->AddEntry("Size", PDF::CObjectPtr(new PDF::CIntegerObject(3)));
        pDict->AddEntry("W", IntArray(c.m_w));
        if (!c.m_index.empty())
            pDict->AddEntry("Index", IntArray(c.m_index));
        PDF::CObjectPtr pStream = StreamObject(pDict, c.m_data);
        PDF::CXRefTable table;
        EXPECT_EQ(PDF::ReadXRefStream(pStream, table), c.m_bResult) << c.m_szName;
        EXPECT_EQ(table.GetSize(), c.m_nSize) << c.m_szName;
    }
    // The entries of "index pairs": 0, 1, 2, 10, 11; the row of type 5 is skipped.
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("Size", PDF::CObjectPtr(new PDF::CIntegerObject(12)));
    pDict->AddEntry("W", IntArray({1, 2, 1}));
    pDict->AddEntry("Index", IntArray({0, 3, 10, 2}));
    PDF::CXRefTable table;
    ASSERT_TRUE(PDF::ReadXRefStream(StreamObject(pDict, five), table));
    EXPECT_TRUE(table.HasFreeListHead());
    EXPECT_EQ(table.GetEntry(1).m_nType, PDF::eXRefInUse);
    EXPECT_EQ(table.GetEntry(1).m_nPosition, 100);
    EXPECT_EQ(table.GetStreamNumber(2), 9);
    EXPECT_EQ(table.GetStreamIndex(2), 3);
    EXPECT_EQ(table.GetEntry(10).m_nPosition, 300);
    EXPECT_EQ(table.GetEntry(10).m_nSecond, 1);
    EXPECT_EQ(table.GetEntry(11).m_nType, PDF::eXRefFree);

    // W [0 3 1]: every row is in use.
    PDF::CObjectPtr pNoType(new PDF::CDictionaryObject());
    pNoType->AddEntry("Size", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
    pNoType->AddEntry("W", IntArray({0, 3, 1}));
    PDF::CXRefTable typeless;
    ASSERT_TRUE(PDF::ReadXRefStream(StreamObject(pNoType, std::string("\0\0\x10\0\0\0\x20\0", 8)), typeless));
    EXPECT_EQ(typeless.GetEntry(0).m_nType, PDF::eXRefInUse);
    EXPECT_EQ(typeless.GetEntry(1).m_nPosition, 0x20);
}

PDF::CObjectPtr ObjectStream(int64_t nN, int64_t nFirst, const std::string& data) {
    PDF::CObjectPtr pDict(new PDF::CDictionaryObject());
    pDict->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("ObjStm")));
    pDict->AddEntry("N", PDF::CObjectPtr(new PDF::CIntegerObject(nN)));
    pDict->AddEntry("First", PDF::CObjectPtr(new PDF::CIntegerObject(nFirst)));
    return StreamObject(pDict, data, 20);
}

TEST(ObjectStream, MembersAndRefusedHeaders) {
    const std::string data = "10 0 11 3 12 6\n(a) /b [1]";
    PDF::CObjectStream good(ObjectStream(3, 15, data));
    ASSERT_TRUE(good.Load());
    EXPECT_EQ(good.GetCount(), 3);
    PDF::CObjectPtr pMember(new PDF::CIndirectObject(11, 0, nullptr, 0, 0));
    PDF::CObjectPtr pRead = good.GetObject(pMember, 1);
    ASSERT_FALSE(pRead.IsNull());
    EXPECT_STREQ(pMember->GetValueObject()->GetName(), "b");
    PDF::CObjectPtr pWrong(new PDF::CIndirectObject(13, 0, nullptr, 0, 0));
    EXPECT_TRUE(good.GetObject(pWrong, 2).IsNull()); // record 2 holds 12
    EXPECT_TRUE(good.GetObject(pMember, 5).IsNull());

    // A header that ends early: (10, 0), (11, -1), a zeroed third.
    PDF::CObjectStream shortHeader(ObjectStream(3, 8, "10 0 11\n(a) (b) (c)"));
    ASSERT_TRUE(shortHeader.Load());
    EXPECT_TRUE(shortHeader.GetObject(pMember, 1).IsNull());

    struct SCase {
        const char* m_szName;
        int64_t m_nN;
        int64_t m_nFirst;
        std::string m_data;
    } refused[] = {
        {"N beyond the data", 1000000, 15, data},
        {"N beyond INT_MAX", int64_t(1) << 40, 15, data},
        {"no First", 3, -1, data},
        {"First 0", 3, 0, data},
    };
    for (const SCase& c : refused) {
        PDF::CObjectStream s(ObjectStream(c.m_nN, c.m_nFirst, c.m_data));
        EXPECT_FALSE(s.Load()) << c.m_szName;
        EXPECT_TRUE(s.GetObject(pMember, 1).IsNull()) << c.m_szName;
    }

    // What no object stream is, however its data read: a stream of another type (a stream that
    // cross-reference data took for an object stream), one without N. A stream without a type
    // is read, as viewers read it, and so is one whose type names no kind of stream (a damaged
    // ObjStm) while it has an object stream's N and First.
    struct SKind {
        const char* m_szName;
        const char* m_szType; // null: none
        bool m_bCount;
        bool m_bRead;
    } kinds[] = {
        {"another type", "XObject", true, false},
        {"no N", "ObjStm", false, false},
        {"no type", nullptr, true, true},
        {"damaged type", "ObjS\x88m", true, true},
        {"damaged type without N", "ObjS\x88m", false, false},
        {"another kind of stream", "Metadata", true, false},
    };
    for (const SKind& c : kinds) {
        PDF::CObjectPtr p = ObjectStream(3, 15, data);
        PDF::CObjectPtr pDict = p->GetValueObject();
        if (c.m_szType == nullptr)
            pDict->DeleteEntry("Type");
        else
            pDict->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject(c.m_szType)));
        if (!c.m_bCount)
            pDict->DeleteEntry("N");
        PDF::CObjectStream s(p);
        EXPECT_EQ(s.Load(), c.m_bRead) << c.m_szName;
        EXPECT_EQ(s.GetObject(pMember, 1).IsNull(), !c.m_bRead) << c.m_szName;
    }
}

} // namespace
