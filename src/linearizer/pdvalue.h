// The PD layer's values: the value node PDValue with its dictionaries (PDDict, also named
// PDAttr), and the conversions between PDF syntax and bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "linearizer/pdstring.h"

class PDValue;

// The entries of a dictionary value. Keys are interned per dictionary; the first 20 are
// preset at fixed indices. Lookups by exact key go through a hash index once the table grows,
// so that no dictionary makes reading quadratic.
class PDDict {
public:
    static constexpr int kPresetKeys = 20;
    static const char* const kPreset[kPresetKeys];

    // Throws the C string "new returns 0" when the tables cannot be allocated.
    PDDict();
    PDDict(const PDDict&) = delete;
    PDDict& operator=(const PDDict&) = delete;
    ~PDDict();

    // The index of the key (exact text), interning it when new; kPDMaxDictKeys when the
    // table is full ("SaveAttrVal: too many entries\n").
    int AddKey(const char* name);
    int KeyIndex(const char* name) { return AddKey(name); }
    // The index of an interned key, or -1.
    int FindKey(const char* name) const;
    // Stores the value (owned) under the index, replacing (and destroying) a value there.
    bool SaveAttrVal(int index, PDValue* value);

    // The value under a key: with a leading slash compared exactly, else with each key
    // decoded as a name.
    PDValue* Get(const char* key) const;
    PDValue* GetAt(int index) const;
    int GetType(int index) const;
    std::int64_t GetNumber(int index) const;
    // Entry i in insertion order.
    bool GetEntry(int i, PDValue*& value, const char*& key, int& index) const;
    int Count() const { return m_orderCount; }
    int KeyCount() const { return m_keyCount; }
    int KeyCapacity() const { return m_keyCapacity; }
    const char* KeyName(int index) const { return index >= 0 && index < m_keyCount ? m_keys[index] : nullptr; }

    void RemoveAt(int index);
    void Remove(const char* key);
    // Gives the entry at position i the key name; its value moves to that key's index.
    bool Rename(int i, const char* name);
    // Moves the entry at position i (or under key) into the other dictionary.
    bool MoveEntry(int i, PDDict& target);
    bool MoveEntry(const char* key, PDDict& target);
    // Takes the value out of the entry under the index without destroying it.
    PDValue* Detach(int index);
    void Clear();

private:
    friend class PDValue;
    bool Grow();
    void IndexKey(int index);

    char** m_keys = nullptr;
    PDValue** m_values = nullptr;
    int m_keyCapacity = 0;
    int m_keyCount = 0;
    int* m_order = nullptr;
    int m_orderCapacity = 0;
    int m_orderCount = 0;
    std::unique_ptr<std::unordered_map<std::string_view, int>> m_index;
};

using PDAttr = PDDict;

// One value node. Kinds: 0 none, 1 token (name, keyword, real, large integer), 2 integer,
// 3 reference (number = object number), 4 array (elements chained through next), 5 dictionary,
// 6 string (text in written form). A value owns its elements, dictionary and stream data.
class PDValue {
public:
    enum { eNone = 0, eToken = 1, eInteger = 2, eReference = 3, eArray = 4, eDictionary = 5, eString = 6 };
    // The flag number of integers held as text.
    static constexpr std::int64_t kBigInteger = 2147483647;

    PDValue() = default;
    explicit PDValue(int type) : m_type(type) {}
    // Kind 6 when the text begins with "(", else 1.
    explicit PDValue(const char* text);
    explicit PDValue(const PDString& text);
    explicit PDValue(double real);
    PDValue(const PDValue&) = delete;
    PDValue& operator=(const PDValue&) = delete;
    ~PDValue();

    static PDValue* NewInteger(std::int64_t v);
    static PDValue* NewReference(std::int64_t number);
    static PDValue* NewArray();
    // A dictionary with its preset keys.
    static PDValue* NewDictionary();

    int Type() const { return m_type; }
    void SetType(int t) { m_type = t; }
    std::int64_t Number() const { return m_number; }
    void SetNumber(std::int64_t n) { m_number = n; }
    const PDString& Text() const { return m_text; }
    PDString& Text() { return m_text; }
    PDDict* Dict() const { return m_dict; }
    // Makes this a dictionary (kind 5) with its preset keys.
    PDDict* MakeDictionary();

    // Kind 1 when the text begins with a slash, else 6.
    void SetText(const char* text);
    void SetText(const PDString& text);
    void SetReal(double v);
    // Parses the integer; outside -2147483647..2147483646 the text stays, kind 1, number
    // kBigInteger.
    void SetIntegerFromText(const PDString& text);

    PDValue* First() const { return m_type == eArray ? m_first : nullptr; }
    PDValue* Next() const { return m_next; }
    void SetNext(PDValue* v) { m_next = v; }
    // After the chain of an array was changed by hand: the append hint is dropped.
    void ForgetTail() { m_last = nullptr; }

    int GetInt() const;
    std::int64_t GetInt64() const;
    double GetReal() const;

    // The stream data attached to a dictionary value.
    const unsigned char* StreamData() const { return m_data; }
    std::int64_t StreamLength() const { return m_streamLength; }
    bool HasStream() const { return m_data != nullptr; }
    // Takes over a malloc'ed buffer as the stream data.
    void TakeStream(unsigned char* data, std::int64_t length);
    void ClearStream();
    // Copies the bytes as stream data, sets /Length and /Filter (removed without a name).
    bool AssignStream(const void* data, std::int64_t length, const char* filter);

    // A deep copy; null when the tree nests too deep or memory runs out.
    static PDValue* Copy(const PDValue* v);
    // Deep destruction, without recursion.
    static void Free(PDValue* v);

private:
    friend void SetFirstEl(PDValue*, PDValue*);
    friend void AppendEl(PDValue*, PDValue*);
    friend bool DeleteRef(PDValue*, std::int64_t);
    friend class PDAttrScan;
    static PDValue* CopyAt(const PDValue* v, int depth);
    // Detaches the children of a node into the list, so that destruction needs no recursion.
    void Release();

    int m_type = eNone;
    PDString m_text;
    std::int64_t m_number = 0;
    PDValue* m_next = nullptr;
    PDValue* m_first = nullptr;
    PDValue* m_last = nullptr; // a hint for appending; the chain decides
    PDDict* m_dict = nullptr;
    unsigned char* m_data = nullptr;
    std::int64_t m_streamLength = 0;
};

void SetFirstEl(PDValue* array, PDValue* element);
void AppendEl(PDValue* array, PDValue* element);
bool DeleteRef(PDValue* array, std::int64_t number);

// Text conversions; each writes into out, cleared first.
// Mode 2 hexadecimal, modes 0 and 1 literal (mode 0 takes backslash-digit as already escaped).
void PDEncodeString(const void* bytes, std::int64_t length, int mode, PDString& out);
// Decodes a literal "(...)", hexadecimal "<...>" or name "/..." token; unless raw, UTF-16BE
// text holding only Latin-1 is narrowed.
void PDDecodeString(const char* text, std::int64_t length, bool raw, PDString& out);
void PDNameEncode(const void* bytes, std::int64_t length, PDString& out);
void PDNameDecode(const char* text, std::int64_t length, PDString& out);
std::int64_t PDParseInt(const char* text, std::int64_t length = -1);
double PDParseReal(const char* text, std::int64_t length = -1);
// Right-aligned decimal digits in buffer (width bytes with the terminator); answers the start.
char* PDFormatInt(std::int64_t v, char* buffer, int width, bool zeroFill);
char* PDFormatHex(std::uint64_t v, char* buffer, int width, bool zeroFill);
// At most three decimals (buffer of at least 32 bytes); answers the buffer.
char* PDFormatReal(double v, char* buffer);
