// Every ToUnicode CMap and every embedded CMap of the test corpus: a Unicode decoder loaded
// from it through a font double decodes every code of its code space to the text that our
// PDF::CToUnicode (or CMap encoding) gives, U+FFFD where that gives none, with the same
// code lengths.
//
// Where the two readers differ by design, the comparison says so: CToUnicode turns the
// texts "ff", "fi", "fl", "ffi" and "ffl" into their ligature characters, drops a single
// code mapped to U+0000, reads an odd last destination byte as a unit of its own, carries
// string increments into earlier units, and maps an empty destination to nothing; the
// decoder keeps the text as written, drops the odd byte and advances only the last unit.
// CMaps that the two readers cannot compare (codes of mixed lengths in a ToUnicode CMap,
// codes longer than two bytes, a usecmap operator, a program the parser stops in, and
// mappings whose codes are longer or shorter than the code space says: the decoder takes a
// code as long as the CMap writes it, CToUnicode by its number) are counted and skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../common/corpus_files.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/xreftable.h"
#include "pdffonts.h"
#include "streams/filestream.h"
#include "text/cmapdecoding/cmapparser.h"
#include "text/cmapdecoding/unicodedecoder.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/cmaps/tounicode.h"

namespace {

using namespace cmapdecodingtest;

// Codes are their own CIDs, and no code has a Unicode value of its own: what CToUnicode
// answers comes from the ToUnicode CMap alone.
class CNullEncoding : public PDF::CEncoding {
public:
    // The length, 1 or 2, decides what GetCodeLength, GetCodeFromCID and GetCIDCount answer; the
    // CID methods return the code unchanged for both.
    explicit CNullEncoding(int length) : m_nLength(length) {}
    bool HasMappings() const override { return false; }
    int GetUnicode(unsigned short, unsigned short*, int) const override { return 0; }
    // The table is cleared although the answer is false, so a caller that ignores the result reads
    // zeros. A null table is allowed, since the loop condition tests it first.
    bool GetUnicodeTable(int* table, int count) const override {
        for (int i = 0; table && i < count; ++i)
            table[i] = 0;
        return false;
    }
    void GetUnicodeRangeBits(unsigned int bits[4]) const override {
        bits[0] = bits[1] = bits[2] = bits[3] = 0;
    }
    int GetCode(unsigned short) const override { return -1; }
    bool IsIdentity() const override { return true; }
    const char* GetName() const override { return "Identity"; }
    int GetWMode() const override { return 0; }
    int GetCIDFromCode1(unsigned short code) const override { return code; }
    int GetCIDFromCode2(unsigned short code) const override { return code; }
    int GetCodeFromCID(int cid, unsigned char code[2]) const override {
        // Both bytes are written even when the length is 1, so the array needs room for two.
        code[0] = static_cast<unsigned char>(cid);
        code[1] = static_cast<unsigned char>(cid >> 8);
        return m_nLength;
    }
    void SetUnicodeTable(const char*) override {}
    const char* GetOrdering() const override { return "Identity"; }
    int GetCodeLength() const override { return m_nLength; }
    int GetCodeFromGlyphName(const char*) const override { return -1; }
    const char* GetGlyphName(int) const override { return nullptr; }
    const char* const* GetGlyphNames() const override { return nullptr; }
    int GetCIDCount() const override { return m_nLength == 1 ? 256 : 0x10000; }

private:
    int m_nLength;
};

// What one pass of the parser tells about a CMap before the two readers are compared. The ranges
// hold raw bytes, and the sets of lengths show whether codes are mixed or mappings disagree with
// the code space. After a parser error the contents cover only the part before it.
struct SCodeSpace {
    std::vector<std::pair<std::string, std::string>> m_ranges;
    std::set<std::size_t> m_lengths;
    std::set<std::size_t> m_mappingLengths; // of the other entries
    bool m_bOddDestination = false;
    bool m_bParserError = false;
};

SCodeSpace ReadCodeSpace(const std::string& data) {
    SCodeSpace space;
    // With a null context, faulty ranges are dropped silently; only an error the parser raises
    // ends the loop early.
    CObjectPtr<DOC::CCmapParser> parser(new DOC::CCmapParser(Stream(data).Get(), nullptr));
    try {
        for (DOC::CCmapEntry e = parser->GetNext(); e.IsValid(); e = parser->GetNext()) {
            if (e.m_nKind != DOC::CCmapEntry::eCodeSpace) {
                // The low end speaks for both, because the parser skips lines whose ends differ in
                // length.
                space.m_mappingLengths.insert(e.m_nLowLength);
                if (e.m_nKind == DOC::CCmapEntry::eUnicode && (e.m_nDestinationLength % 2) != 0)
                    space.m_bOddDestination = true;
                continue;
            }
            // The strings are built with explicit lengths, since codes may contain 00 bytes. They
            // are copies, so they outlive the parser.
            space.m_ranges.emplace_back(
                std::string(reinterpret_cast<const char*>(e.m_pLow), e.m_nLowLength),
                std::string(reinterpret_cast<const char*>(e.m_pHigh), e.m_nHighLength));
            space.m_lengths.insert(e.m_nLowLength);
        }
    } catch (const BSE::CError&) {
        // The entries read so far stay in the result; both callers test this flag first and give
        // up on the CMap.
        space.m_bParserError = true;
    }
    return space;
}

// Calls f(code bytes, code number) for every code of the code space (one or two bytes),
// each code once.
template <class F> void ForEachCode(const SCodeSpace& space, F f) {
    // One flag for each code number, so that overlapping ranges do not lead to a second call of f.
    std::vector<bool> seen(0x10000);
    for (const auto& r : space.m_ranges) {
        const std::size_t n = r.first.size();
        const auto lo = reinterpret_cast<const unsigned char*>(r.first.data());
        const auto hi = reinterpret_cast<const unsigned char*>(r.second.data());
        // The counter is wider than a byte: with a high end of FF, an unsigned char would wrap to
        // 0 and the loop would never end.
        for (unsigned int a = lo[0]; a <= hi[0]; ++a) {
            if (n == 1) {
                if (!seen[a])
                    f(std::string(1, static_cast<char>(a)), a);
                seen[a] = true;
                continue;
            }
            // The ranges are rectangular, the second byte running through its own limits under
            // every first byte: <8140> <9FFC> gives 31 * 189 = 5859 codes. Reading lo[1] relies on
            // the callers having refused codes longer than two bytes and on the one-byte case
            // having left above.
            for (unsigned int b = lo[1]; b <= hi[1]; ++b) {
                const unsigned int code = (a << 8) | b;
                if (!seen[code]) {
                    const char bytes[2] = {static_cast<char>(a), static_cast<char>(b)};
                    f(std::string(bytes, 2), code);
                }
                seen[code] = true;
            }
        }
    }
}

// Gives the text as hexadecimal units, the form that DecodeFirst is compared in. No units, or a
// negative result, becomes FFFD, which is what the decoder gives for a code without text.
std::string Expected(const PDF::IToUnicode& mapping, unsigned short code) {
    unsigned short units[64];
    const int n = mapping.GetUnicode(code, units, 64);
    return n > 0 ? Units(units, static_cast<std::size_t>(n)) : "FFFD";
}

// The differences by design (see the head of the file).
bool SameByDesign(const std::string& ours, const std::string& theirs) {
    // The letters are what the decoder keeps and the ligature is what CToUnicode makes of them, so
    // the order of the arguments matters: "0066 0069" against "FB01" passes, the reverse does not.
    static const struct {
        const char* m_szLetters;
        const char* m_szLigature;
    } ligatures[] = {{"0066 0066", "FB00"},
                     {"0066 0069", "FB01"},
                     {"0066 006C", "FB02"},
                     {"0066 0066 0069", "FB03"},
                     {"0066 0066 006C", "FB04"}};
    for (const auto& l : ligatures)
        if (ours == l.m_szLetters && theirs == l.m_szLigature)
            return true;
    // A code mapped to U+0000 or to an empty text has no value for CToUnicode, while the decoder
    // returns it as written.
    return (ours == "0000" || ours.empty()) && theirs == "FFFD";
}

// Totals over the whole corpus. A CMap that is skipped raises one of the skip counters and returns
// before m_nToUnicode or m_nEmbedded, so these two count only CMaps really compared.
struct SStats {
    int m_nToUnicode = 0, m_nEmbedded = 0, m_nCodes = 0, m_nSkipped = 0, m_nByDesign = 0, m_nDifferent = 0;
    int m_nMixed = 0, m_nParserErrors = 0, m_nOddDestinations = 0, m_nOtherLengths = 0;
};

// Reads the stream once to learn its code space, leaves out what the readers cannot compare, then
// loads both readers and asks them for each code. The parser error is tested first, because the
// sets are incomplete after one.
void CompareToUnicode(PDF::CObject* stream, const std::string& file, SStats& stats) {
    const std::string data = ReadStream(stream);
    const SCodeSpace space = ReadCodeSpace(data);
    if (space.m_bParserError) {
        ++stats.m_nParserErrors;
        return;
    }
    // The size test comes first and also catches a CMap without code space, so begin() is never
    // dereferenced on an empty set. The word usecmap is searched in the whole text, so a mere
    // mention is enough to skip the CMap.
    if (space.m_lengths.size() != 1 || *space.m_lengths.begin() > 2 ||
        data.find("usecmap") != std::string::npos) {
        ++stats.m_nMixed;
        return;
    }
    // A CMap without mappings passes this test and is compared; then FFFD is expected for its
    // codes.
    if (space.m_mappingLengths.size() > 1 ||
        (space.m_mappingLengths.size() == 1 && *space.m_mappingLengths.begin() != *space.m_lengths.begin())) {
        ++stats.m_nOtherLengths;
        return;
    }
    if (space.m_bOddDestination) {
        ++stats.m_nOddDestinations;
        return;
    }
    const int length = static_cast<int>(*space.m_lengths.begin());
    // Declared before the mapping that receives its address, so it is destroyed after it.
    CNullEncoding encoding(length);
    std::unique_ptr<PDF::CToUnicode> mapping(PDF::CToUnicode::Read(Stream(data).Get(), &encoding, false));
    if (!mapping) {
        ++stats.m_nSkipped;
        return;
    }
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    font->m_pToUnicode = ToUnicodeOf(stream);
    DOC::CUnicodeDecoder decoder;
    decoder.Load(font.Get(), DOC::CUnicodeDecoder::kLenient, nullptr);
    ++stats.m_nToUnicode;
    int reported = 0;
    ForEachCode(space, [&](const std::string& bytes, unsigned int code) {
        ++stats.m_nCodes;
        // The second part is the number of bytes the decoder took for the first character, needed
        // to check the code length as well as the text.
        const auto [ours, taken] = DecodeFirst(decoder, bytes);
        const std::string theirs = Expected(*mapping, static_cast<unsigned short>(code));
        if (taken == bytes.size() && ours == theirs)
            return;
        // The allowance covers the text only; a code of the wrong length is a difference whatever
        // the text says.
        if (taken == bytes.size() && SameByDesign(ours, theirs)) {
            ++stats.m_nByDesign;
            return;
        }
        ++stats.m_nDifferent;
        // Prints at most three failures for each CMap, while m_nDifferent goes on counting all of
        // them.
        if (reported++ < 3)
            ADD_FAILURE() << file << " ToUnicode " << stream->GetObjNumber() << " code " << std::hex << code
                          << ": ours " << ours << " (" << taken << " bytes), theirs " << theirs;
    });
}

// Here a code leads to a CID and the CID to a text, so the collection of the font matters as well
// as the CMap. The expected text is put together from the encoding, its own ranges and its parent.
void CompareEmbedded(PDF::CObject* fontDict, PDF::CObject* cmap, const std::string& file, SStats& stats) {
    const std::string data = ReadStream(cmap);
    const SCodeSpace space = ReadCodeSpace(data);
    if (space.m_bParserError) {
        ++stats.m_nParserErrors;
        return;
    }
    // Mixed lengths are allowed here, unlike for ToUnicode. The set is sorted, so its last element
    // is the longest code, and only that one must not exceed two bytes.
    if (space.m_lengths.empty() || *space.m_lengths.rbegin() > 2) {
        ++stats.m_nMixed;
        return;
    }
    PDF::CObjectPtr descendants = (*fontDict)["DescendantFonts"];
    // Without a descendant dictionary the font keeps the m_info it was created with.
    PDF::CObjectPtr descendant =
        descendants && descendants->IsArray() ? (*descendants)[0] : PDF::CObjectPtr();
    CObjectPtr<CTestCidFont> font(new CTestCidFont());
    font->m_pEncoding = CmapEncodingOf(cmap);
    if (descendant && descendant->IsDictionary())
        font->m_info = InfoOf((*descendant)["CIDSystemInfo"]);
    CRecordingContext context;
    DOC::CUnicodeDecoder decoder;
    // The context is kept, because whether this load reported anything decides below if the
    // encoding gets a Unicode table.
    decoder.Load(font.Get(), 0, &context);

    PDF::CEmbeddedCMapEncoding encoding(cmap);
    DOC::CCidSystemInfo merged;
    // The expected side gets its table only under the conditions in which the decoder could use
    // one: nothing reported by Load and two collections that can be merged. Otherwise the encoding
    // is left without an ordering.
    if (context.m_reported.empty() &&
        DOC::MergeCidSystemInfo(font->m_info, InfoOf((*cmap)["CIDSystemInfo"]), merged, nullptr))
        encoding.SetUnicodeTable(merged.m_ordering.c_str());
    ++stats.m_nEmbedded;
    int reported = 0;
    ForEachCode(space, [&](const std::string& bytes, unsigned int code) {
        ++stats.m_nCodes;
        const auto [ours, taken] = DecodeFirst(decoder, bytes);
        const bool two = bytes.size() == 2;
        const auto c = static_cast<unsigned short>(code);
        const int cid = two ? encoding.GetCIDFromCode2(c) : encoding.GetCIDFromCode1(c);
        const PDF::CToUnicode::CRangeList& own = two ? encoding.GetRanges2() : encoding.GetRanges1();
        const PDF::CEncoding* parent = encoding.GetParent();
        const int parentCid = parent == nullptr ? -1
                              : two             ? parent->GetCIDFromCode2(c)
                                                : parent->GetCIDFromCode1(c);
        // A CID alone does not prove that the CMap maps the code. It must not have FFFF in its low
        // 16 bits, and the code must lie in the CMap's own ranges or get a valid CID from the
        // parent. Everything else is expected to give FFFD.
        const bool mapped = cid >= 0 && (cid & 0xFFFF) != 0xFFFF &&
                            (own.Find(c) >= 0 || (parentCid >= 0 && (parentCid & 0xFFFF) != 0xFFFF));
        std::string theirs = "FFFD";
        // The encoding is asked by CID here, not by code as the ToUnicode mapping is.
        if (mapped)
            theirs = Expected(encoding, static_cast<unsigned short>(cid));
        // For a code without mapping the number of bytes taken is left open, but the text must
        // still be FFFD.
        const bool lengthOk = !mapped || taken == bytes.size();
        if (lengthOk && ours == theirs)
            return;
        // SameByDesign is not consulted for embedded CMaps, so every difference counts.
        ++stats.m_nDifferent;
        if (reported++ < 3)
            ADD_FAILURE() << file << " CMap " << cmap->GetObjNumber() << " code " << std::hex << code
                          << ": ours " << ours << " (" << taken << " bytes), theirs " << theirs << " CID "
                          << cid;
    });
}

TEST(CmapCorpus, DecodersAgreeWithTheBuiltCMaps) {
    const std::vector<std::string> files = corpustest::CorpusFiles({"/corpus"}, true, ".pdf");
    // Without a corpus the test is skipped; otherwise the minimum at the end would make it fail.
    if (files.empty())
        GTEST_SKIP() << "no corpus";
    SStats stats;
    for (const std::string& path : files) {
        PDF::CFileImpl file;
        BSE::CObjectPtr<BSE::CFileStream> input(new BSE::CFileStream(path.c_str(), BSE::CFileStream::eRead));
        // Files that do not open are passed over, yet the total printed at the end includes them.
        if (!input->IsValid() || !file.Open(input))
            continue;
        if (file.IsEncrypted() && !file.Authenticate("")) {
            file.Close();
            continue;
        }
        // Fonts often share a stream, and this set has each one compared once. It is made anew for
        // every file, because object numbers repeat from file to file.
        std::set<int> seen;
        PDF::CXRefTable& table = file.GetMainTable();
        const int size = table.GetSize();
        // Object 0 is the head of the free list in a PDF and never a font. The fixed limit bounds
        // the work on a file with a huge table.
        for (int n = 1; n < size && n < 200000; ++n) {
            const PDF::CXRefEntry& e = table.GetEntry(n);
            if (e.m_nType == PDF::eXRefFree)
                continue;
            // Only for an entry in use is the second field the generation. Objects inside object
            // streams have generation 0, and their field means something else.
            PDF::CObjectPtr object = file.GetObject(n, e.m_nType == PDF::eXRefInUse ? e.m_nSecond : 0);
            if (!object || !object->IsDictionary() || NameText((*object)["Type"]) != "Font")
                continue;
            PDF::CObjectPtr toUnicode = (*object)["ToUnicode"];
            if (toUnicode && toUnicode->IsStream() && seen.insert(toUnicode->GetObjNumber()).second)
                CompareToUnicode(toUnicode, path, stats);
            PDF::CObjectPtr encoding = (*object)["Encoding"];
            // The insert stands last in the condition on purpose: it changes the set, so it may
            // run only for a stream that is going to be compared.
            if (NameText((*object)["Subtype"]) == "Type0" && encoding && encoding->IsStream() &&
                seen.insert(encoding->GetObjNumber()).second)
                CompareEmbedded(object, encoding, path, stats);
        }
        file.Close();
    }
    std::printf("%zu files: %d ToUnicode CMaps and %d embedded CMaps compared over %d codes; %d codes "
                "differ by design, %d differ; skipped: %d mixed or long codes, %d parser errors, %d odd "
                "destinations, %d with mappings of other lengths than their code space, %d others\n",
                files.size(), stats.m_nToUnicode, stats.m_nEmbedded, stats.m_nCodes, stats.m_nByDesign,
                stats.m_nDifferent, stats.m_nMixed, stats.m_nParserErrors, stats.m_nOddDestinations,
                stats.m_nOtherLengths, stats.m_nSkipped);
    // Guards against an empty success: without a minimum, a run that skipped nearly everything
    // would also show no differences.
    EXPECT_GT(stats.m_nToUnicode, 50);
    EXPECT_EQ(stats.m_nDifferent, 0);
}

} // namespace
