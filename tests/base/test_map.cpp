/*
 * Checks CBasicMap, a hash table from byte keys to untyped pointers, and the typed maps that are
 * walked by position in the same way: maps holding object references, maps keyed by pointers,
 * string maps owning their values, and a map of names without regard to case. The first tests pin
 * down the hash, the growth and the walk order, and a random test then compares the table with a
 * std::map and a list of keys in insertion order. The reference tests rest on SHeld, which checks
 * at its end that its own references are the only ones left. The maps in those tests therefore
 * live in an inner block and are gone before that check.
 */
#include "base/map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using BSE::CBasicMap;
using BSE::IObject;

namespace {

std::string Key(int i) { return "key" + std::to_string(i); }

// Keys as callers store them: the text with its terminator.
int Set(CBasicMap& m, const std::string& k, void* v) { return m.SetAt(k.c_str(), k.size() + 1, v); }
void* Get(const CBasicMap& m, const std::string& k) { return m.Lookup(k.c_str(), k.size() + 1); }
void* Remove(CBasicMap& m, const std::string& k) { return m.RemoveKey(k.c_str(), k.size() + 1); }
// Numbers stand in for pointers and are never followed. The tests use values from 1 up, because 0
// would be null, the answer for a missing key.
void* Val(intptr_t i) { return reinterpret_cast<void*>(i); }

// Reads each key as a C string, so it suits only maps whose keys were stored with their
// terminator. The loop compares with GetEndPosition() for inequality and leaves it to
// GetNextPosition to skip removed entries.
std::vector<std::string> Walk(const CBasicMap& m) {
    std::vector<std::string> keys;
    for (int pos = m.GetStartPosition(); pos != m.GetEndPosition(); pos = m.GetNextPosition(pos))
        keys.emplace_back(static_cast<const char*>(m.GetKeyAt(pos)));
    return keys;
}

TEST(BasicMap, HashIsOneAtATimeWithArithmeticShifts) {
    // The cases cover embedded zeros, no bytes at all, and bytes from 0x80 up, whose value depends
    // on whether they are read as signed or unsigned.
    struct Case {
        std::string bytes;
        uint32_t hash;
    } cases[] = {
        {std::string("a\0", 2), 0x55F63E9C},
        {"", 0},
        {std::string("abc\0", 4), 0xA0F0C0A0},
        {"\xFF\xFE\x80", 0x5429E1C0},
        {std::string("\x01\0\0\0", 4), 0xBE3DBEE6},
        {"The quick brown fox jumps over the lazy dog", 0x7647F758},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(static_cast<uint32_t>(CBasicMap::Hash(c.bytes.data(), c.bytes.size())), c.hash);
    }
    // Length 2 takes in the terminator, so this is the first case again: 0x55F63E9C ends in 0x9C,
    // whose low five bits are 11100, or 28. Masking also gives a valid slot when the hash is
    // negative as an int.
    EXPECT_EQ(CBasicMap::Hash("a", 2) & 31, 28); // first slot of "a" in 32 slots
}

TEST(BasicMap, TableStartsAt32AndDoublesAtHalf) {
    CBasicMap m;
    EXPECT_EQ(m.GetTableSize(), 0);
    EXPECT_EQ(Get(m, "a"), nullptr); // a map without table finds nothing
    std::vector<int> sizes;
    for (int i = 1; i <= 40; ++i) {
        // SetAt returns the position of the entry, and positions count up from 0 in order of
        // insertion.
        EXPECT_EQ(Set(m, Key(i), Val(i)), i - 1);
        sizes.push_back(m.GetTableSize());
    }
    // sizes[n - 1] is the table size after n entries. The table doubles as soon as the count
    // reaches half its size: 16 of 32 leads to 64, and 32 of 64 to 128.
    EXPECT_EQ(sizes[0], 32);
    EXPECT_EQ(sizes[14], 32);  // 15 entries
    EXPECT_EQ(sizes[15], 64);  // the 16th entry
    EXPECT_EQ(sizes[30], 64);  // 31 entries
    EXPECT_EQ(sizes[31], 128); // the 32nd
    // The slot of a key depends on the table size, so entries have to be placed anew at each
    // growth. All 40 must still be found after two of them.
    for (int i = 1; i <= 40; ++i)
        EXPECT_EQ(Get(m, Key(i)), Val(i));
}

TEST(BasicMap, WalkKeepsFirstInsertionOrderAcrossRemovals) {
    CBasicMap m;
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i)
        Set(m, Key(i), Val(i + 1));
    // Removes 334 of the 1000 keys, 0 to 999 in steps of 3, and leaves 666. The first removal
    // returns the stored value; a repeated one finds nothing and returns null.
    for (int i = 0; i < 1000; i += 3) {
        EXPECT_EQ(Remove(m, Key(i)), Val(i + 1));
        EXPECT_EQ(Get(m, Key(i)), nullptr);
        EXPECT_EQ(Remove(m, Key(i)), nullptr);
    }
    for (int i = 0; i < 1000; ++i)
        if (i % 3 != 0)
            expected.push_back(Key(i));
    EXPECT_EQ(m.GetCount(), static_cast<int>(expected.size()));
    EXPECT_EQ(Walk(m), expected);

    // Replacing keeps the place; a removed key stored again comes last.
    int pos = Set(m, Key(1), Val(77));
    EXPECT_EQ(pos, m.LookupPosition(Key(1).c_str(), Key(1).size() + 1));
    EXPECT_EQ(Walk(m), expected);
    EXPECT_EQ(Get(m, Key(1)), Val(77));
    Set(m, Key(0), Val(5));
    expected.push_back(Key(0));
    EXPECT_EQ(Walk(m), expected);

    // A copy has the same walk; a walk may remove the entry it stands on.
    CBasicMap copy(m);
    EXPECT_EQ(Walk(copy), expected);
    // RemoveKey is given a pointer into the very entry it removes, and GetNextPosition then goes
    // on from the emptied position. Both have to work, so a removal must not shift later entries
    // down, or the walk would miss some.
    for (int p = copy.GetStartPosition(); p != copy.GetEndPosition(); p = copy.GetNextPosition(p))
        copy.RemoveKey(copy.GetKeyAt(p), std::strlen(static_cast<const char*>(copy.GetKeyAt(p))) + 1);
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(copy.GetStartPosition(), copy.GetEndPosition());
    // Emptying the copy must leave the original as it was.
    EXPECT_EQ(Walk(m), expected);

    m.RemoveAll();
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_EQ(m.GetStartPosition(), m.GetEndPosition());
    // RemoveAll gives up the table as well, which brings the map back to the state of a new one.
    EXPECT_EQ(m.GetTableSize(), 0);
}

TEST(BasicMap, AgreesWithAModelUnderRandomEdits) {
    std::mt19937 rng(99);
    CBasicMap m;
    std::map<std::string, intptr_t> model;
    std::vector<std::string> order; // first-insertion order of the keys present
    for (int step = 0; step < 50000; ++step) {
        // With only 300 keys in 50000 steps, keys are often replaced, removed and stored again,
        // which is where the order is easiest to get wrong.
        std::string k = Key(static_cast<int>(rng() % 300));
        switch (rng() % 3) {
        case 0: {
            intptr_t v = step + 1;
            Set(m, k, Val(v));
            // A key goes to the end of the list only if it is absent; a replaced one keeps its
            // place. The search has to come before model[k], which inserts the key itself.
            if (model.find(k) == model.end())
                order.push_back(k);
            model[k] = v;
            break;
        }
        case 1: {
            auto it = model.find(k);
            // The expected value is read through the iterator here, before the erase below makes
            // it invalid.
            EXPECT_EQ(Remove(m, k), it == model.end() ? nullptr : Val(it->second));
            if (it != model.end()) {
                model.erase(it);
                order.erase(std::find(order.begin(), order.end(), k));
            }
            break;
        }
        default: {
            auto it = model.find(k);
            EXPECT_EQ(Get(m, k), it == model.end() ? nullptr : Val(it->second));
        }
        }
        ASSERT_EQ(m.GetCount(), static_cast<int>(model.size()));
        // A full walk costs far more than one edit, so it is compared only at every 1000th step.
        // The count is checked each time.
        if (step % 1000 == 0) {
            ASSERT_EQ(Walk(m), order);
        }
    }
    EXPECT_EQ(Walk(m), order);
}

TEST(BasicMap, ChurnStaysBounded) {
    // Storing and removing ever new keys keeps the table and the entries small.
    CBasicMap m;
    for (int i = 0; i < 200000; ++i) {
        Set(m, Key(i), Val(1));
        // From the ninth key on, each new key is followed by the removal of the one stored 8
        // rounds earlier, so the map never holds more than 9.
        if (i >= 8) {
            ASSERT_EQ(Remove(m, Key(i - 8)), Val(1));
        }
    }
    EXPECT_EQ(m.GetCount(), 8);
    EXPECT_LE(m.GetTableSize(), 64);
    // 200000 keys have each been given a position, so an end position of at most 64 shows that the
    // places of removed entries are reclaimed. The oldest key left is number 199992.
    EXPECT_LE(m.GetEndPosition(), 64);
    EXPECT_EQ(Walk(m).front(), Key(200000 - 8));
}

TEST(BasicMap, KeysAreBytesOfAnyLength) {
    CBasicMap m;
    // The two keys of 1048576 bytes differ only in the last one, so a comparison that stopped
    // early would merge them. The lookup with one byte less must find nothing, because the length
    // is part of the key.
    std::string big(1 << 20, 'x');
    std::string big2 = big;
    big2.back() = 'y';
    m.SetAt(big.data(), big.size(), Val(1));
    m.SetAt(big2.data(), big2.size(), Val(2));
    m.SetAt("", 0, Val(3));
    m.SetAt(nullptr, 0, Val(4)); // the same empty key
    // The zero byte is an ordinary part of these keys. Compared as C strings, this key, the next
    // one and "a" would all be the same.
    m.SetAt("a\0b", 3, Val(5));
    m.SetAt("a\0c", 3, Val(6));
    m.SetAt("a", 1, Val(7));
    // Seven calls, but the two empty keys are one entry, so 6 remain and the later value 4 wins.
    EXPECT_EQ(m.GetCount(), 6);
    EXPECT_EQ(m.Lookup(big.data(), big.size()), Val(1));
    EXPECT_EQ(m.Lookup(big2.data(), big2.size()), Val(2));
    EXPECT_EQ(m.Lookup(big.data(), big.size() - 1), nullptr);
    EXPECT_EQ(m.Lookup("", 0), Val(4));
    EXPECT_EQ(m.Lookup("a\0b", 3), Val(5));
    EXPECT_EQ(m.Lookup("a\0c", 3), Val(6));
    EXPECT_EQ(m.Lookup("a", 1), Val(7));
    size_t len = 0;
    // Position 0 is the first key stored, the long one. Its length comes back through the second
    // argument, since such a key need not end in a zero.
    EXPECT_NE(m.GetKeyAt(0, &len), nullptr);
    EXPECT_EQ(len, big.size());
    EXPECT_EQ(m.GetKeyAt(-1), nullptr);
    EXPECT_EQ(m.GetKeyAt(99), nullptr);
    EXPECT_EQ(m.GetValueAt(99), nullptr);
    // Four-byte object numbers and eight-byte addresses as keys.
    for (int32_t n = 0; n < 5000; ++n)
        m.SetAt(&n, sizeof n, Val(n + 10));
    // The first number is four zero bytes, which is not the empty key stored above. Adding 10
    // keeps its value from being null.
    for (int32_t n = 0; n < 5000; ++n)
        ASSERT_EQ(m.Lookup(&n, sizeof n), Val(n + 10));
}

// Counts living instances, so a test can tell whether the last Release really destroyed the
// object.
class CCounted : public BSE::CObject {
public:
    static int s_alive;
    CCounted() { ++s_alive; }
    ~CCounted() override { --s_alive; }
    bool IsValid() const override { return true; }
};
int CCounted::s_alive = 0;

// Holds one reference to each of three objects. At its end, a count above 1 means that a map kept
// a reference, and a lower one that a map released too often. Once its own references are gone, no
// instance may be alive.
struct SHeld {
    CCounted* o[3];
    SHeld() {
        // A new object starts with no references, so AddRef is what brings its count to 1.
        for (CCounted*& p : o)
            (p = new CCounted)->AddRef();
    }
    ~SHeld() {
        for (CCounted* p : o) {
            EXPECT_EQ(p->GetRefCount(), 1);
            p->Release();
        }
        EXPECT_EQ(CCounted::s_alive, 0);
    }
};

TEST(IObjectMap, Utf16KeysHoldOneReferencePerValue) {
    SHeld h;
    const unsigned short k1[] = {'u', 'r', 'i', 0};
    const unsigned short k2[] = {'u', 'r', 'i', '2', 0};
    {
        // The block ends this map before h checks the counts. Inside it a count of 2 means one
        // reference held by h and one by the map.
        BSE::CIObjectMap<unsigned short*> m;
        EXPECT_EQ(m.SetAt(k1, h.o[0]), 0);
        EXPECT_EQ(m.SetAt(k2, h.o[1]), 1);
        EXPECT_EQ(h.o[0]->GetRefCount(), 2);
        EXPECT_EQ(m.SetAt(k1, h.o[0]), 0); // the same again: no extra reference
        EXPECT_EQ(h.o[0]->GetRefCount(), 2);
        m.SetAt(k1, h.o[2]); // replaces and releases
        EXPECT_EQ(h.o[0]->GetRefCount(), 1);
        EXPECT_EQ(m.Lookup(k1), h.o[2]);
        // The stored key includes its terminator, at index 3 of "uri".
        EXPECT_EQ(m.GetKeyAt(0)[3], 0);
        // The same text at another address must find the entry, as keys are compared by content
        // and not by pointer.
        const unsigned short k1copy[] = {'u', 'r', 'i', 0};
        EXPECT_EQ(m.Lookup(k1copy), h.o[2]);
        EXPECT_EQ(m.Lookup(nullptr), nullptr);
        // A null key is refused with -1, and the refused value gains no reference.
        EXPECT_EQ(m.SetAt(nullptr, h.o[0]), -1);
        EXPECT_EQ(h.o[0]->GetRefCount(), 1);
        {
            BSE::CObjectPtr<IObject> taken = m.RemoveKey(k2);
            EXPECT_EQ(taken.Get(), h.o[1]);
            EXPECT_EQ(h.o[1]->GetRefCount(), 2); // the map's reference, now the caller's
        }
        EXPECT_EQ(h.o[1]->GetRefCount(), 1);
        EXPECT_EQ(m.RemoveKey(k2).Get(), nullptr);
        // A null value still makes an entry: the count is 2 although Lookup answers null. Lookup
        // alone thus cannot tell a null value from a missing key.
        m.SetAt(k2, nullptr);
        EXPECT_EQ(m.GetCount(), 2);
        EXPECT_EQ(m.Lookup(k2), nullptr);
        // Puts an object back under this key, so the map's destructor has a reference to release
        // for it.
        m.SetAt(k2, h.o[1]);
    }
}

TEST(IObjectMap, CharKeysAndTypedMaps) {
    SHeld h;
    {
        BSE::CIObjectMap<char*> m;
        m.SetAt("Sep1", h.o[0]);
        m.SetAt("sep1", h.o[1]); // keys are case-sensitive
        EXPECT_EQ(m.GetCount(), 2);
        EXPECT_EQ(m.Lookup("Sep1"), h.o[0]);
        EXPECT_EQ(m.Lookup("Sep"), nullptr);
        EXPECT_STREQ(m.GetKeyAt(m.GetStartPosition()), "Sep1");
        m.RemoveAll();
        EXPECT_EQ(h.o[0]->GetRefCount(), 1);
        // The map stays usable after RemoveAll, and its destructor now has a reference to release.
        m.SetAt("x", h.o[2]);

        BSE::CObjectMap<char*, CCounted*> typed;
        typed.SetAt("font", h.o[0]);
        EXPECT_EQ(typed.Lookup("font"), h.o[0]);
        EXPECT_EQ(typed.GetValueAt(0), h.o[0]);
        BSE::CObjectPtr<CCounted> taken = typed.RemoveKey("font");
        EXPECT_EQ(taken.Get(), h.o[0]);
        typed.SetAt("font", h.o[1]);

        BSE::CObjectMap<unsigned short*, CCounted*> wide;
        const unsigned short name[] = {'p', 0};
        wide.SetAt(name, h.o[2]);
        EXPECT_EQ(wide.Lookup(name), h.o[2]);
    }
}

TEST(ValueKeyMaps, PointerKeys) {
    SHeld h;
    int a = 0, b = 0;
    {
        BSE::CValueKeyPtrMap<int*, CCounted*> p;
        p.SetAt(&a, h.o[0]);
        p.SetAt(&b, h.o[1]);
        EXPECT_EQ(p.Lookup(&a), h.o[0]);
        EXPECT_EQ(p.GetKeyAt(1), &b);
        EXPECT_EQ(p.GetValueAt(1), h.o[1]);
        EXPECT_EQ(h.o[0]->GetRefCount(), 1); // no reference taken
        // This map holds no references, so it returns a plain pointer and the caller has nothing
        // to release.
        EXPECT_EQ(p.RemoveKey(&a), h.o[0]);
        EXPECT_EQ(p.Lookup(&a), nullptr);
        // A removed position answers null, like one out of range.
        EXPECT_EQ(p.GetKeyAt(0), nullptr);

        BSE::CValueKeyObjectMap<int*, CCounted*> cache;
        cache.SetAt(&a, h.o[0]);
        cache.SetAt(&b, h.o[1]);
        EXPECT_EQ(h.o[0]->GetRefCount(), 2);
        EXPECT_EQ(cache.Lookup(&a), h.o[0]);
        EXPECT_EQ(cache.GetKeyAt(1), &b);
        EXPECT_EQ(cache.Lookup(nullptr), nullptr);

        BSE::CValueKeyIObjectMap set;
        // The object is its own key here. A second add and a null are refused with false, and the
        // count of 2 below shows that the refused add took no reference.
        EXPECT_TRUE(set.AddUnique(h.o[2]));
        EXPECT_FALSE(set.AddUnique(h.o[2]));
        EXPECT_FALSE(set.AddUnique(nullptr));
        EXPECT_TRUE(set.Contains(h.o[2]));
        EXPECT_FALSE(set.Contains(h.o[1]));
        EXPECT_EQ(h.o[2]->GetRefCount(), 2);
        EXPECT_EQ(set.GetCount(), 1);
        // The key is the address of the IObject part. The cast goes through IObject first, because
        // a direct conversion of CCounted to void could give another address if that base did not
        // lie at the start.
        EXPECT_EQ(set.GetKeyAt(0), static_cast<const void*>(static_cast<IObject*>(h.o[2])));
        BSE::CObjectPtr<IObject> out = set.RemoveKey(static_cast<IObject*>(h.o[2]));
        EXPECT_EQ(out.Get(), h.o[2]);
        // Assigning null drops the reference that RemoveKey handed over, leaving only the one held
        // by h.
        out = nullptr;
        EXPECT_EQ(h.o[2]->GetRefCount(), 1);
        set.AddUnique(h.o[2]);
    }
}

TEST(StringMap, OwnsCopiesOfTheValues) {
    BSE::CStringMap<char> m;
    char value[] = "one";
    EXPECT_EQ(m.SetAt("k", value), 0);
    // Changing the caller's array after SetAt must not reach the map, which shows that the text
    // was copied.
    value[0] = 'X';
    EXPECT_STREQ(m.Lookup("k"), "one");
    m.SetAt("k", "two"); // frees the old copy
    // A null value is stored as an empty string. Lookup therefore answers null only for a missing
    // key, as the checks below show.
    m.SetAt("empty", nullptr);
    m.SetAt("z", "last");
    EXPECT_STREQ(m.Lookup("k"), "two");
    EXPECT_STREQ(m.Lookup("empty"), "");
    EXPECT_EQ(m.Lookup("none"), nullptr);
    EXPECT_EQ(m.SetAt(nullptr, "x"), -1);

    // The copy needs its own strings: "two" must survive the removal of "k" from the original.
    BSE::CStringMap<char> copy(m);
    EXPECT_TRUE(m.RemoveKey("k"));
    EXPECT_FALSE(m.RemoveKey("k"));
    EXPECT_STREQ(copy.Lookup("k"), "two");
    std::vector<std::string> walk;
    for (int p = copy.GetStartPosition(); p != copy.GetEndPosition(); p = copy.GetNextPosition(p))
        walk.push_back(std::string(copy.GetKeyAt(p)) + "=" + copy.GetValueAt(p));
    EXPECT_EQ(walk, (std::vector<std::string>{"k=two", "empty=", "z=last"}));
    // Assigning to a filled map replaces its contents, so "k" must vanish and the two entries of m
    // remain.
    copy = m;
    EXPECT_EQ(copy.GetCount(), 2);
    EXPECT_EQ(copy.Lookup("k"), nullptr);

    BSE::CStringMap<unsigned short> u;
    const unsigned short key[] = {'T', 'i', 't', 'l', 'e', 0};
    const unsigned short v1[] = {'A', 0};
    const unsigned short v2[] = {'B', 'C', 0};
    u.SetAt(key, v1);
    u.SetAt(key, v2);
    EXPECT_EQ(u.GetCount(), 1);
    EXPECT_EQ(u.Lookup(key)[1], 'C');
    // The pointers must differ, since the map returns its own copy and not the caller's array.
    EXPECT_NE(u.Lookup(key), v2);
    EXPECT_EQ(u.GetKeyAt(0)[4], 'e');
    BSE::CStringMap<unsigned short> u2(u);
    EXPECT_TRUE(u.RemoveKey(key));
    EXPECT_EQ(u2.Lookup(key)[0], 'B');
}

// The loop body runs before the test, so the terminator is copied too and even an empty string
// gives one element. The test below passes data() of a temporary vector, which is valid only until
// the end of that statement.
std::vector<unsigned short> U16(const char16_t* s) {
    std::vector<unsigned short> v;
    do
        v.push_back(static_cast<unsigned short>(*s));
    while (*s++);
    return v;
}

TEST(NoCaseStringMap, FindsNamesWithoutRegardToCase) {
    BSE::CNoCaseStringMap m;
    EXPECT_EQ(m.Find(U16(u"Arial").data()), nullptr); // never filled
    int a = 0, b = 0, c = 0, d = 0;
    // The name's buffer is gone after this statement, so the finds below work only if the map has
    // kept a copy.
    m.SetAt(U16(u"Arial").data(), &a);
    EXPECT_EQ(m.Find(U16(u"ARIAL").data()), &a);
    EXPECT_EQ(m.Find(U16(u"arial").data()), &a);
    // Only case is ignored; a blank at the end or inside makes a different name.
    EXPECT_EQ(m.Find(U16(u"Arial ").data()), nullptr);
    EXPECT_EQ(m.Find(U16(u"Ari al").data()), nullptr);
    // Differs only in case, so it replaces the value and the spelling of the one entry and adds
    // none.
    m.SetAt(U16(u"ARIAL").data(), &b);
    EXPECT_EQ(m.GetCount(), 1);
    EXPECT_EQ(m.Find(U16(u"Arial").data()), &b);
    EXPECT_EQ(m.GetNameAt(m.GetStartPosition())[1], 'R'); // kept as last given

    m.SetAt(U16(u"").data(), &c); // the empty name is a key
    EXPECT_EQ(m.Find(U16(u"").data()), &c);
    EXPECT_EQ(m.Find(nullptr), nullptr);
    EXPECT_EQ(m.SetAt(nullptr, &c), -1);
    m.SetAt(U16(u"ÉTÉ Σ").data(), &d); // beyond ASCII
    EXPECT_EQ(m.Find(U16(u"été σ").data()), &d);
    // At 10000 characters this name would overrun a small fixed buffer for the folded form.
    std::u16string longName(10000, u'Q');
    m.SetAt(U16(longName.c_str()).data(), &a);
    std::u16string lower(10000, u'q');
    EXPECT_EQ(m.Find(U16(lower.c_str()).data()), &a);
    // The four names are Arial, the empty one, the accented one and the long one.
    EXPECT_EQ(m.GetCount(), 4);

    std::vector<void*> values;
    for (int p = m.GetStartPosition(); p != m.GetEndPosition(); p = m.GetNextPosition(p))
        values.push_back(m.GetValueAt(p));
    // &b comes first because a replacement keeps the place of the entry that &a had opened; &a
    // returns at the end as the value of the long name.
    EXPECT_EQ(values, (std::vector<void*>{&b, &c, &d, &a}));
    m.RemoveAll();
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_EQ(m.Find(U16(u"arial").data()), nullptr);
}

} // namespace
