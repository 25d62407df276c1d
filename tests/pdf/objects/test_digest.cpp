/*
 * Checks the byte sequence that a digest computer feeds to its hash function, and the records it
 * fills for indirect objects. A recording hash function stands in for a real one, so the expected
 * input can be spelled out as text tokens with little-endian counts and digests. Direct objects
 * are written out in place, while an indirect object appears only as "obj" plus the digest from
 * its record. The last test covers the two comparison functions for records.
 */
#include "pdf/objects/digest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/streamobjects.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"

using PDF::CObject;
using PDF::CObjectPtr;
using PDF::SDigestRecord;

namespace {

// Keeps what it is fed.
class CTape : public BSE::CHashFunction {
public:
    int GetDigestSize() const override { return 0; }
    void Init() override { bytes.clear(); }
    void Update(const void* data, size_t length) override { bytes.append(static_cast<const char*>(data), length); }
    void Final(unsigned char*) override {}
    std::string bytes;
};

// Records for every object number asked for.
class CComputer : public PDF::CObjectDigestComputer {
public:
    // The record must outlive the call and be the same one on each request for a number, as
    // results are read from it later. References into a std::map stay valid while other records
    // are inserted.
    SDigestRecord* GetDigestRecord(int32_t n) override {
        if (refuse == n)
            return nullptr;
        auto it = records.find(n);
        if (it == records.end()) {
            SDigestRecord r;
            r.m_nObjNumber = n;
            it = records.emplace(n, r).first;
        }
        return &it->second;
    }
    // The tape is local, so the hash function is reset before returning; otherwise the computer
    // would keep a pointer to a destroyed object. Records survive from one call to the next.
    std::string Feed(CObject* p) {
        CTape tape;
        SetHashFunction(&tape);
        Traverse(p);
        SetHashFunction(nullptr);
        return tape.bytes;
    }
    std::map<int, SDigestRecord> records;
    int refuse = -1;
};

// Low byte first: 0x01020304 gives the bytes 04 03 02 01. The braced list keeps zero bytes, which
// a C string would end at.
std::string Le32(uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

TEST(Digest, TokensOfEachKind) {
    CObjectPtr pArray = new PDF::CArrayObject();
    pArray->Add(new PDF::CIntegerObject(7));
    // A null element still counts: the array's token carries the count 2 and ends in "null".
    pArray->Add(CObjectPtr());
    CObjectPtr pDict = new PDF::CDictionaryObject();
    // Added in reverse order on purpose: the expected tokens list "a" before "b".
    pDict->AddEntry("b", new PDF::CIntegerObject(2));
    pDict->AddEntry("a", new PDF::CNameObject("X"));
    struct SCase {
        CObjectPtr object;
        std::string tokens;
    } cases[] = {
        {CObjectPtr(), "null"},
        {new PDF::CBooleanObject(true), "bool" + Le32(0xFFFFFFFF)},
        {new PDF::CBooleanObject(false), "bool" + Le32(0)},
        {new PDF::CIntegerObject(-12), "num-12"},
        {new PDF::CIntegerObject(0), "num0"},
        {new PDF::CRealObject(2.5), "num2.5"},
        {new PDF::CStringObject("a\0b", 3), std::string("stringa\0b", 9)},
        {new PDF::CNameObject(""), "name"},
        {new PDF::CNameObject("Type"), "nameType"},
        {pArray, "array" + Le32(2) + "num7null"},
        {pDict, "dict" + Le32(2) + "entryanameXentrybnum2"},
        {new PDF::CStreamObject(new BSE::CMemoryStream("xyz", 3)), "streamxyzendstream"},
    };
    for (const SCase& c : cases) {
        CComputer computer;
        EXPECT_EQ(computer.Feed(c.object.Get()), c.tokens) << c.tokens;
    }
}

TEST(Digest, OrderAndNameEntryDoNotMatter) {
    CObjectPtr p1 = new PDF::CDictionaryObject();
    p1->AddEntry("Type", new PDF::CNameObject("Font"));
    p1->AddEntry("\xE9", new PDF::CIntegerObject(1)); // sorts after ASCII keys (bytes unsigned)
    p1->AddEntry("Size", new PDF::CIntegerObject(3));
    CObjectPtr p2 = new PDF::CDictionaryObject();
    p2->AddEntry("Size", new PDF::CIntegerObject(3));
    // Only this dictionary has a Name entry. It is left out of the count too, which is 3 for both.
    p2->AddEntry("Name", new PDF::CNameObject("F1"));
    p2->AddEntry("\xE9", new PDF::CIntegerObject(1));
    p2->AddEntry("Type", new PDF::CNameObject("Font"));
    CComputer c;
    const std::string tokens = c.Feed(p1.Get());
    EXPECT_EQ(tokens, c.Feed(p2.Get()));
    EXPECT_EQ(tokens, "dict" + Le32(3) + "entrySizenum3entryTypenameFontentry\xE9num1");
}

TEST(Digest, IndirectObjectsGetOwnDigests) {
    PDF::CFileImpl file;
    auto make = [&](int nValue) {
        CObjectPtr p = file.CreateIndirectObject(0, 0, 3);
        p->AddEntry("V", new PDF::CIntegerObject(nValue));
        p->AddEntry("Self", p); // a cycle
        return p;
    };
    CObjectPtr pA = make(5), pB = make(5), pC = make(6);
    // Different numbers mean different records, so equal digests below must come from equal
    // content.
    ASSERT_NE(pA->GetObjNumber(), pB->GetObjNumber());
    CObjectPtr pArray = new PDF::CArrayObject();
    pArray->Add(pA);
    pArray->Add(pB);
    pArray->Add(pC);
    // A repeated reference yields the same "obj" token again, and the count includes it, hence 4.
    pArray->Add(pA);
    CComputer c;
    const std::string tokens = c.Feed(pArray.Get());
    const SDigestRecord& a = c.records[pA->GetObjNumber()];
    const SDigestRecord& b = c.records[pB->GetObjNumber()];
    const SDigestRecord& cc = c.records[pC->GetObjNumber()];
    EXPECT_EQ(a.m_nState, pA->GetObjNumber());
    EXPECT_EQ(a.m_nDigest, b.m_nDigest); // same content, other numbers
    EXPECT_NE(a.m_nDigest, cc.m_nDigest);
    EXPECT_EQ(tokens, "array" + Le32(4) + "obj" + Le32(a.m_nDigest) + "obj" + Le32(b.m_nDigest) + "obj" +
                          Le32(cc.m_nDigest) + "obj" + Le32(a.m_nDigest));

    // The digest is the MD5 of the object's tokens; the reference back to itself contributes
    // the record's digest at that moment (0 here).
    const std::string own = "dict" + Le32(2) + "entrySelfobj" + Le32(0) + "entryVnum5";
    unsigned char md5[16];
    BSE::CHashMD5().Compute(own.data(), own.size(), md5);
    // Takes the first four MD5 bytes, lowest first: 01 02 03 04 would give 0x04030201. The last
    // byte is cast before shifting because it would otherwise be promoted to a signed int, which
    // cannot hold values from 0x80 up shifted by 24.
    EXPECT_EQ(a.m_nDigest, static_cast<uint32_t>(md5[0] | md5[1] << 8 | md5[2] << 16 | static_cast<uint32_t>(md5[3]) << 24));

    // Without a hash function nothing is fed, but records are still computed.
    CComputer quiet;
    quiet.Traverse(pArray.Get());
    EXPECT_EQ(quiet.records[pA->GetObjNumber()].m_nDigest, a.m_nDigest);

    // An object without record contributes nothing.
    CComputer refusing;
    refusing.refuse = pA->GetObjNumber();
    EXPECT_EQ(refusing.Feed(pA.Get()), "");
}

TEST(Digest, RecordOrderings) {
    // The state of "open" is left at its default, and it sorts after "high" by digest.
    SDigestRecord open, low, high;
    low.m_nState = 1, low.m_nDigest = 5, low.m_nObjNumber = 9;
    high.m_nState = 2, high.m_nDigest = 0xF0000000u, high.m_nObjNumber = 2;
    open.m_nObjNumber = 4;
    // Read as signed, 0xF0000000 would be negative and sort before 5.
    EXPECT_LT(PDF::CompareDigestRecordsByDigest(low, high), 0); // unsigned comparison
    EXPECT_GT(PDF::CompareDigestRecordsByDigest(open, high), 0);
    EXPECT_EQ(PDF::CompareDigestRecordsByDigest(open, open), 0);
    EXPECT_EQ(PDF::CompareDigestRecordsByDigest(low, low), 0);
    // By number only the object numbers 2, 4 and 9 decide, giving high, open, low, whatever the
    // states and digests are.
    EXPECT_LT(PDF::CompareDigestRecordsByNumber(high, open), 0);
    EXPECT_GT(PDF::CompareDigestRecordsByNumber(low, open), 0);
}

} // namespace
