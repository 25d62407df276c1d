// A CMap embedded in a PDF file as the /Encoding stream of a Type 0 font: its
// program read into range lists, chained to the parent CMap given by the usecmap
// operator or the /UseCMap entry. The converter and the validator also build such
// encodings from range arrays to write new CMaps. The CID-to-Unicode side comes from
// CCMapEncoding; the table is chosen by the font (SetUnicodeTable), the Ordering read
// from the program is only kept.
//
// Choices where the rules leave room:
// - /UseCMap chains are followed at most kMaxUseCMapDepth levels deep (a chain back
//   to a CMap being read ends as well, through the object lock).
// - A negative CID in a cidrange or cidchar entry is treated like one above 0xFFFF.
// - AddCIDRange resolves overlaps as the program reader does; AddNotdefRange does not.
#pragma once

#include "base/errorcontext.h"
#include "base/string.h"
#include "streams/stream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/tounicode.h"

namespace PDF {

class CObject;

class CEmbeddedCMapEncoding : public CCMapEncoding {
public:
    static constexpr int kMaxUseCMapDepth = 16;

    // From range arrays (each with its count; null with 0 for none), added without
    // overlap resolution: Registry "Adobe", Supplement 0, version 1.0, no parent, the
    // CID-to-Unicode table of the ordering.
    CEmbeddedCMapEncoding(const SCodeRange* ranges1, int count1, const SCodeRange* ranges2, int count2,
                          const SCodeRange* notdef1, int notdefCount1, const SCodeRange* notdef2,
                          int notdefCount2, const char* name, int wmode, const char* ordering);
    // Reads the decoded data of a CMap stream object (errors go to the object's
    // file) and, when the program named no parent, takes the parent from /UseCMap.
    explicit CEmbeddedCMapEncoding(CObject* cmap);
    // Deletes the parent.
    ~CEmbeddedCMapEncoding() override;
    CEmbeddedCMapEncoding(const CEmbeddedCMapEncoding&) = delete;
    CEmbeddedCMapEncoding& operator=(const CEmbeddedCMapEncoding&) = delete;

    // Reads a CMap program into the four range lists (which are cleared first).
    // False when the stream is not valid (nothing changes) or cannot be reset.
    bool Read(BSE::IBasicStream<unsigned char>* stream, BSE::IErrorContext* context);

    // Adds a range given as hexadecimal strings in angle brackets ("<8140>"); the
    // byte count of the low code (1, otherwise 2) chooses the list, a null high code
    // equals the low one. More than two bytes are cut (traced "Unicode too long.").
    void AddCIDRange(const char* low, const char* high, int cid);
    void AddNotdefRange(const char* low, const char* high, int cid);
    // Gives the codes that the own ranges map to CID `from` CID `to` instead: a CID range is
    // split at its code of the CID, each code a notdef range of the CID answers for (one
    // without a CID range, of a CMap without parent) and the parent's first code of the CID take
    // a CID range of their own. Answers the number of codes moved.
    int MoveCID(unsigned short from, unsigned short to);
    // Whether the program read gave a CID beyond the limit (read as CID 0, a notdef range's).
    bool HasCIDsBeyondLimit() const { return m_bCIDBeyondLimit; }

    bool IsIdentity() const override;
    const char* GetName() const override { return m_name.GetData(); }
    int GetWMode() const override { return m_nWMode; }
    // Own ranges first; without a hit the parent's answer in its low 16 bits (so
    // "none" is 0xFFFF), or without parent the own notdef ranges, else -1.
    int GetCIDFromCode1(unsigned short code) const override;
    int GetCIDFromCode2(unsigned short code) const override;
    // The first code of the CID by the own CID ranges, else the parent's, else (without parent)
    // by the own notdef ranges.
    int GetCodeFromCID(int cid, unsigned char code[2]) const override;
    int GetCodeLength() const override;
    int GetCIDCount() const override;

    const char* GetRegistry() const { return m_registry.GetData(); }
    const char* GetCMapOrdering() const { return m_ordering.GetData(); }
    int GetSupplement() const { return m_nSupplement; }
    double GetVersion() const { return m_dVersion; }
    // The name given to the usecmap operator (empty when none).
    const char* GetUseCMapName() const { return m_useCMap.GetData(); }
    const CEncoding* GetParent() const { return m_pParent; }

    const CToUnicode::CRangeList& GetRanges1() const { return m_ranges1; }
    const CToUnicode::CRangeList& GetRanges2() const { return m_ranges2; }
    const CToUnicode::CRangeList& GetNotdefRanges1() const { return m_notdef1; }
    const CToUnicode::CRangeList& GetNotdefRanges2() const { return m_notdef2; }

    // The CMap encoding of a CMap's /UseCMap value: a name gives the predefined
    // CMap, a stream (or dictionary) an embedded CMap read from it; null otherwise.
    // Fonts make their encodings through CEncoding::CreateFromObject (the font layer).
    static CEncoding* CreateFromObject(CObject* object);

private:
    CEmbeddedCMapEncoding(CObject* cmap, int depth);
    static CEncoding* CreateFromObject(CObject* object, int depth);
    void Load(CObject* cmap, int depth);
    void AddRange(const char* low, const char* high, int cid, bool notdef);
    int GetCID(unsigned short code, bool twoBytes) const;

    CToUnicode::CRangeList m_ranges1;
    CToUnicode::CRangeList m_ranges2;
    CToUnicode::CRangeList m_notdef1;
    CToUnicode::CRangeList m_notdef2;
    int m_nWMode = 0;
    BSE::CBasicString<char> m_name{"Unknown"};
    double m_dVersion = 1.0;
    BSE::CBasicString<char> m_registry;
    BSE::CBasicString<char> m_ordering;
    int m_nSupplement = 0;
    BSE::CBasicString<char> m_useCMap;
    CEncoding* m_pParent = nullptr;
    mutable int m_nCIDCount = 0;
    mutable bool m_bCIDCountKnown = false;
    bool m_bCIDBeyondLimit = false;
};

} // namespace PDF
