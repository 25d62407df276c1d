// CMap encodings: a composite font's codes of one or two bytes to CIDs through a
// CMap, and CIDs to Unicode through the CID-to-Unicode table of the font's
// character collection. In these classes the code that GetUnicode and
// GetUnicodeTable take and that GetCode answers is a CID.
//
// InstallCMapEncodings (called by PDF::InstallServices) installs the CMap factory behind
// CEncoding::Create(name, true).
#pragma once

#include "text/cmaps/cjktables.h"
#include "text/encodings/encoding.h"

namespace PDF {

// Installs the CMap factory into CEncoding::Create (again: no effect).
void InstallCMapEncodings();

// The Unicode text of a CID in a CID-to-Unicode table: a range value from 1 to
// 0xFFFE as one unit, else the text of a string entry (the CID's offset from the
// entry's first CID added to its last unit, carrying towards the first); the
// units written, 0 (traced) when the table has none.
int GetTableUnicode(const SCIDToUnicode* table, unsigned short cid, unsigned short* out, int capacity);
// Copies a zero-terminated text of a string mapping for the code at offset from the
// mapping's first code (see GetTableUnicode); the units written. A full buffer
// ends the copy with the trace "ToUnicode string overflow for CID %d.".
int CopyStringUnicode(const unsigned short* text, unsigned int offset, unsigned short* out, int capacity,
                      int cid);

// The code point of a zero-terminated UTF-16 text that holds exactly one (a unit or
// a surrogate pair), else -1.
long GetSingleCodePoint(const unsigned short* text);

// The base of the CMap encodings: the CID-to-Unicode side.
class CCMapEncoding : public CEncoding {
public:
    // True when a table is set and it has more than one range.
    bool HasMappings() const override;
    int GetUnicode(unsigned short cid, unsigned short* out, int capacity) const override;
    bool GetUnicodeTable(int* table, int count) const override;
    void GetUnicodeRangeBits(unsigned int bits[4]) const override;
    // The first range in table order whose Unicode span holds the value; string
    // entries are not searched.
    int GetCode(unsigned short unicode) const override;

    const char* GetName() const override { return nullptr; }
    void SetUnicodeTable(const char* ordering) override;
    // The table's ordering, "Identity" without table.
    const char* GetOrdering() const override;
    int GetCodeFromGlyphName(const char*) const override { return 0; }
    const char* GetGlyphName(int) const override { return nullptr; }
    const char* const* GetGlyphNames() const override { return nullptr; }
    // One past the last CID of the table's ranges and string entries; 0 without table.
    int GetCIDCount() const override;

    const SCIDToUnicode* GetUnicodeTableData() const { return m_pUnicodeTable; }

protected:
    CCMapEncoding() = default;

    const SCIDToUnicode* m_pUnicodeTable = nullptr;
};

// The encoding of a predefined CMap: a chain of at most four records, the named
// CMap first, then its parent, its parent's parent ...
class CStandardCMapEncoding : public CCMapEncoding {
public:
    static constexpr int kMaxChain = 4;

    // A null name means "Identity-H"; an unknown name is traced ("Unknown encoding
    // %s.") and gives the Identity-H record alone.
    explicit CStandardCMapEncoding(const char* name);
    // Identity-H and Identity-V give a chain of their one record; any other name
    // gives null when it or a parent in its chain is unknown.
    static CStandardCMapEncoding* Create(const char* name);

    bool IsIdentity() const override;
    // The first record's name ("Unknown" for an empty chain).
    const char* GetName() const override;
    int GetWMode() const override;
    int GetCIDFromCode1(unsigned short code) const override;
    int GetCIDFromCode2(unsigned short code) const override;
    int GetCodeFromCID(int cid, unsigned char code[2]) const override;
    int GetCodeLength() const override;
    // For the last record of the chain: one past the larger of its last two-byte
    // and last one-byte code.
    int GetCIDCount() const override;

    int GetChainLength() const { return m_nChain; }
    const SPredefinedCMap* GetChainRecord(int i) const { return m_apChain[i]; }

private:
    CStandardCMapEncoding() = default;
    int GetCID(unsigned short code, bool twoBytes) const;

    const SPredefinedCMap* m_apChain[kMaxChain] = {};
    int m_nChain = 0;
};

} // namespace PDF
