/*
 * Builds the code-to-Unicode mapping of a font and decodes strings with it. Load fills two tables
 * from one source: the ToUnicode CMap, a simple font's encoding, or the CMap of a CID-keyed font
 * combined with a CID-to-Unicode table. m_primary holds real text values; m_fallback holds ranges
 * that are known but have no text, so that Decode can consume such a code at its full length.
 * Longer texts lie in a shared pool that the primary values refer to by index. Later insertions
 * into m_primary override earlier ones, so the order of the load steps matters.
 */
#include "text/cmapdecoding/unicodedecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "fonts/programs/fontprogram.h"
#include "text/cmapdecoding/cmapparser.h"
#include "text/cmapdecoding/cmapwalk.h"
#include "text/encodings/encoding.h"
#include "text/encodings/glyphlist.h"

namespace DOC {

namespace {

// References rather than copies, because EncodingValues tells the encodings apart by address.
const PDF::CStandardEncoding& kStandardEncoding = PDF::g_standardEncoding;
const PDF::CMacExpertEncoding& kMacExpertEncoding = PDF::g_macExpertEncoding;
const PDF::CSymbolEncoding& kSymbolEncoding = PDF::g_symbolEncoding;
const PDF::CZapfDingbatsEncoding& kZapfDingbatsEncoding = PDF::g_zapfDingbatsEncoding;

// The Unicode value of every code of a simple encoding (0: none).
struct SEncodingValues {
    unsigned short m_aUnicodes[256];
    // A failed lookup is stored explicitly as 0, the value that MapEncoding treats as no mapping.
    explicit SEncodingValues(const PDF::CSimpleEncoding& encoding) {
        for (int c = 0; c < 256; ++c)
            if (!encoding.GetUnicode(c, m_aUnicodes[c]))
                m_aUnicodes[c] = 0;
    }
};

// The first call builds all six tables, and the returned pointer stays valid because they are
// static. An encoding that matches none of the addresses tested gets the standard table.
const unsigned short* EncodingValues(const PDF::CSimpleEncoding& encoding) {
    // Built once per encoding; the encodings never change.
    static const SEncodingValues standard(kStandardEncoding);
    static const SEncodingValues macRoman(PDF::g_macRomanEncoding);
    static const SEncodingValues winAnsi(PDF::g_winAnsiEncoding);
    static const SEncodingValues macExpert(kMacExpertEncoding);
    static const SEncodingValues symbol(kSymbolEncoding);
    static const SEncodingValues zapf(kZapfDingbatsEncoding);
    if (&encoding == &PDF::g_macRomanEncoding)
        return macRoman.m_aUnicodes;
    if (&encoding == &PDF::g_winAnsiEncoding)
        return winAnsi.m_aUnicodes;
    if (&encoding == &kMacExpertEncoding)
        return macExpert.m_aUnicodes;
    if (&encoding == &kSymbolEncoding)
        return symbol.m_aUnicodes;
    if (&encoding == &kZapfDingbatsEncoding)
        return zapf.m_aUnicodes;
    return standard.m_aUnicodes;
}

// Any kind other than MacExpert and WinAnsi is treated as MacRoman.
const unsigned short* PredefinedValues(int kind) {
    switch (kind) {
    case IPredefinedSimpleEncoding::eMacExpert:
        return EncodingValues(kMacExpertEncoding);
    case IPredefinedSimpleEncoding::eWinAnsi:
        return EncodingValues(PDF::g_winAnsiEncoding);
    default:
        return EncodingValues(PDF::g_macRomanEncoding);
    }
}

// Exact, case-sensitive comparison with an ASCII text. A shorter name stops the loop at its
// terminating zero, so nothing beyond it is read; a longer one such as "SymbolMT" against "Symbol"
// fails the final test.
bool IsName(const BSE::CBasicString<unsigned short>& name, const char* text) {
    const unsigned short* units = name.GetData();
    std::size_t i = 0;
    for (; text[i] != 0; ++i)
        if (units == nullptr || units[i] != static_cast<unsigned char>(text[i]))
            return false;
    return units != nullptr && units[i] == 0;
}

} // namespace

// Combines the CID systems of a font and its CMap. The registries must be equal, and the orderings
// must be equal unless one of them is "Identity", in which case the other side decides. The lower
// supplement wins: Japan1 supplement 6 in the font and 2 in the encoding give 2. On a conflict the
// error is reported, false is returned and merged is left untouched.
bool MergeCidSystemInfo(const CCidSystemInfo& font, const CCidSystemInfo& encoding, CCidSystemInfo& merged,
                        BSE::IErrorContext* context) {
    const auto conflict = [&](const char* property, const std::string& f, const std::string& e) {
        auto* error = new BSE::CError(MSG::kConflictingInCIDSystemInfoVs);
        error->Add("property", property);
        error->Add("font", f.c_str());
        error->Add("encoding", e.c_str());
        BSE::ReportError(context, error);
        return false;
    };
    if (font.m_registry != encoding.m_registry)
        return conflict("registry", font.m_registry, encoding.m_registry);
    // An identity encoding adds nothing of its own, so the font's values are taken whole,
    // including its supplement.
    if (encoding.m_ordering == "Identity") {
        merged = font;
        return true;
    }
    if (font.m_ordering != "Identity" && font.m_ordering != encoding.m_ordering)
        return conflict("ordering", font.m_ordering, encoding.m_ordering);
    merged.m_registry = encoding.m_registry;
    merged.m_ordering = encoding.m_ordering;
    merged.m_nSupplement = std::min(font.m_nSupplement, encoding.m_nSupplement);
    return true;
}

// Gathers decoded units and appends them to the output string in blocks.
class CUnicodeDecoder::CSink {
public:
    explicit CSink(CText& out) : m_out(out) {}
    // Units may sit in the block until here, so the output string is complete only once the sink
    // is gone. The string must outlive the sink.
    ~CSink() { Flush(); }
    CSink(const CSink&) = delete;
    CSink& operator=(const CSink&) = delete;

    void Put(unsigned short unit) {
        if (m_nCount == kSize)
            Flush();
        m_aUnits[m_nCount++] = unit;
    }
    void Put(const unsigned short* units, std::size_t n) {
        // The subtraction can't wrap because the count never exceeds kSize. With 500 units held
        // and 20 arriving, 20 > 12 flushes first and the new text starts an empty block.
        if (n > kSize - m_nCount) {
            Flush();
            // Too long even for an empty block, so it goes straight to the output. The flush just
            // before keeps the units in order.
            if (n > kSize) {
                m_out.Append(units, n);
                return;
            }
        }
        std::memcpy(m_aUnits + m_nCount, units, n * sizeof(unsigned short));
        m_nCount += n;
    }
    void Flush() {
        if (m_nCount > 0)
            m_out.Append(m_aUnits, m_nCount);
        m_nCount = 0;
    }

private:
    static constexpr std::size_t kSize = 512;
    CText& m_out;
    unsigned short m_aUnits[kSize];
    std::size_t m_nCount = 0;
};

// Writes the text of one table value. For a pooled string the delta is added to the last unit
// only: 0066 0069 with delta 1 comes out as 0066 006A.
void CUnicodeDecoder::Append(const CUnicodeValue& value, CSink& out) const {
    switch (value.GetKind()) {
    case CUnicodeValue::eUnit:
        out.Put(value.GetUnit());
        break;
    case CUnicodeValue::ePair:
        out.Put(value.GetHighSurrogate());
        out.Put(value.GetLowSurrogate());
        break;
    default: {
        const unsigned int index = value.GetStringIndex();
        // An index without a stored string writes nothing.
        if (index >= m_aStringStart.size())
            break;
        const std::uint32_t count = m_aStringLength[index];
        // An empty text is a valid mapping to nothing; leaving here also keeps count - 1 below
        // from wrapping.
        if (count == 0)
            break;
        const unsigned short* text = m_aPool.data() + m_aStringStart[index];
        out.Put(text, count - 1);
        out.Put(static_cast<unsigned short>(text[count - 1] + value.GetDelta()));
        break;
    }
    }
}

// Decodes one code and moves input and length past it. The primary table is asked first, and the
// fallback only when the primary finds nothing. Every path with input left consumes at least one
// byte, which DecodeString relies on to end its loop.
void CUnicodeDecoder::Decode(const unsigned char*& input, std::size_t& length, CSink& out) const {
    if (length == 0)
        return;
    CUnicodeValue value;
    int n = m_primary.Lookup(input, length, value);
    if (n == 0) {
        // A match here covers the whole code: with a code space <0000> to <FFFF>, an unmapped 1234
        // gives one replacement for two bytes instead of one per byte.
        n = m_fallback.Lookup(input, length, value);
        if (n == 0) {
            // Neither table knows the code, so one byte is given up and decoding resumes at the
            // next.
            out.Put(kReplacement);
            ++input;
            --length;
            return;
        }
    }
    // A negative result from either table gives up the rest of the string: one replacement stands
    // for all remaining bytes.
    if (n < 0) {
        out.Put(kReplacement);
        input += length;
        length = 0;
        return;
    }
    Append(value, out);
    input += n;
    length -= static_cast<std::size_t>(n);
}

void CUnicodeDecoder::Decode(const unsigned char*& input, std::size_t& length, CText& out) const {
    // The local sink delivers its units when it goes out of scope, so the text is in out on
    // return.
    CSink sink(out);
    Decode(input, length, sink);
}

void CUnicodeDecoder::DecodeString(const unsigned char* input, std::size_t length, CText& out) const {
    // One sink serves the whole string, so short texts are appended in blocks and not one by one.
    CSink sink(out);
    while (length > 0)
        Decode(input, length, sink);
}

// Stores the text for the code range in the most compact form: one unit, a surrogate pair, or a
// string in the pool. lastUnitDelta is added to the last unit, for a range that starts partway
// into a table entry. Earlier primary mappings of these codes are overridden.
void CUnicodeDecoder::InsertText(const unsigned char* low, const unsigned char* high, std::size_t n,
                                 const unsigned short* units, std::size_t count, unsigned int lastUnitDelta) {
    if (count == 1) {
        m_primary.InsertRange(low, high, n,
                              CUnicodeValue::Unit(static_cast<unsigned short>(units[0] + lastUnitDelta)),
                              true, true);
        return;
    }
    // A surrogate pair with a nonzero delta does not qualify and goes to the pool, where the delta
    // is added to its last unit.
    if (count == 2 && lastUnitDelta == 0 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 &&
        units[1] <= 0xDFFF) {
        m_primary.InsertRange(low, high, n, CUnicodeValue::Pair(units[0], units[1]), true, true);
        return;
    }
    // Both the number of strings and the total units are capped. Beyond the caps the codes keep
    // whatever mapping they had, while single units and pairs are still accepted. The trace
    // appears once per decoder.
    if (m_aStringStart.size() >= kMaxStrings || m_aPool.size() + count > kMaxStringUnits) {
        if (!m_bStringsTraced) {
            m_bStringsTraced = true;
            BSE_TRACE("E", "CMap Decoder", "Too many Unicode strings: further string mappings are dropped.");
        }
        return;
    }
    // This is the slot that the two push_back calls below fill. Start and length must be added
    // together, since Append uses one index for both.
    const auto index = static_cast<unsigned int>(m_aStringStart.size());
    m_primary.InsertRange(low, high, n, CUnicodeValue::String(index, 0), true, true);
    m_aStringStart.push_back(static_cast<std::uint32_t>(m_aPool.size()));
    m_aStringLength.push_back(static_cast<std::uint32_t>(count));
    m_aPool.insert(m_aPool.end(), units, units + count);
    if (count > 0 && lastUnitDelta != 0)
        m_aPool.back() = static_cast<unsigned short>(m_aPool.back() + lastUnitDelta);
}

// Goes to the fallback table only, so it can't hide a text mapping that the primary table finds.
void CUnicodeDecoder::InsertReplacement(const unsigned char* low, const unsigned char* high, std::size_t n,
                                        bool override) {
    m_fallback.InsertRange(low, high, n, CUnicodeValue::Unit(kReplacement), false, override);
}

// The sources exclude each other: a ToUnicode CMap is used alone, even if it yields no entries,
// and the font's encoding is then not consulted. Mappings already in the decoder are not cleared,
// and a null font changes nothing.
void CUnicodeDecoder::Load(IFont* font, unsigned int flags, BSE::IErrorContext* context) {
    if (font == nullptr)
        return;
    BSE::CObjectPtr<IToUnicode> toUnicode = font->GetToUnicode();
    if (toUnicode) {
        const void* chain[kMaxUseCMapDepth] = {};
        LoadToUnicode(toUnicode.Get(), context, chain, 0);
        return;
    }
    if (auto* simple = dynamic_cast<ISimpleFont*>(font)) {
        LoadSimple(simple, flags);
        return;
    }
    if (auto* cid = dynamic_cast<ICidKeyedFont*>(font))
        LoadCidKeyed(cid, context);
}

// Loads the used CMap first, so that this CMap's own entries, inserted later, override the
// inherited ones. Without a stream of its own the level contributes only its parent's mappings.
void CUnicodeDecoder::LoadToUnicode(IToUnicode* toUnicode, BSE::IErrorContext* context, const void** chain,
                                    int depth) {
    if (!CheckUseCMapChain(chain, depth, toUnicode))
        return;
    chain[depth] = toUnicode;
    BSE::CObjectPtr<IToUnicode> parent = toUnicode->GetUseCMap();
    if (parent)
        LoadToUnicode(parent.Get(), context, chain, depth + 1);
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> stream = toUnicode->GetStream();
    if (!stream)
        return;
    BSE::CObjectPtr<CCmapParser> parser(new CCmapParser(stream.Get(), context));
    std::vector<unsigned short> units;
    for (CCmapEntry e = parser->GetNext(); e.IsValid(); e = parser->GetNext()) {
        switch (e.m_nKind) {
        case CCmapEntry::eCodeSpace:
        // Only the extent of these ranges matters here: they tell Decode how many bytes an
        // unmapped code takes.
        case CCmapEntry::eNotdef:
            InsertReplacement(e.m_pLow, e.m_pHigh, e.m_nLowLength, true);
            break;
        case CCmapEntry::eUnicode:
            units.clear();
            // The destination is read as big-endian 16-bit units, and an odd last byte is dropped.
            // D8 3D DE 00 becomes D83D DE00, which InsertText stores as a pair.
            for (std::size_t i = 0; i + 1 < e.m_nDestinationLength; i += 2)
                units.push_back(
                    static_cast<unsigned short>((e.m_pDestination[i] << 8) | e.m_pDestination[i + 1]));
            InsertText(e.m_pLow, e.m_pHigh, e.m_nLowLength, units.data(), units.size());
            break;
        case CCmapEntry::eCidRange: {
            BSE_TRACE("E", "CMap Parser", "CID char is not valid in ToUnicode CMap");
            // The CID number is taken as the Unicode value, cut to 16 bits: <01> 65 maps code 01
            // to U+0041.
            const auto unit = static_cast<unsigned short>(e.m_nValue & 0xFFFF);
            InsertText(e.m_pLow, e.m_pHigh, e.m_nLowLength, &unit, 1);
            break;
        }
        default:
            TraceInvalidRangeType(e.m_nKind);
            break;
        }
    }
}

// Inserts runs of consecutive codes with consecutive values as one range that carries only the
// first value: 41 to 5A mapped to 0041 to 005A is a single insertion. Codes with value 0 are left
// alone, so a partial table can be laid over an earlier one.
void CUnicodeDecoder::MapEncoding(const unsigned short* unicodes) {
    int runFirst = -1;
    // The end is inclusive. Without an open run the call does nothing, which makes flush(-1) at
    // code 0 harmless.
    const auto flush = [&](int end) {
        if (runFirst < 0)
            return;
        const auto low = static_cast<unsigned char>(runFirst);
        const auto high = static_cast<unsigned char>(end);
        m_primary.InsertRange(&low, &high, 1, CUnicodeValue::Unit(unicodes[runFirst]), true, true);
        runFirst = -1;
    };
    for (int c = 0; c < 256; ++c) {
        const unsigned short u = unicodes[c];
        if (u == 0) {
            flush(c - 1);
            continue;
        }
        // An open run means that code c - 1 exists and has a value, so the index can't be -1 here.
        if (runFirst >= 0 && static_cast<unsigned short>(unicodes[c - 1] + 1) == u)
            continue;
        flush(c - 1);
        runFirst = c;
    }
    flush(255);
}

// Maps codes by glyph name on top of what is already loaded; null and empty names leave their code
// as it was. If a name is not in the glyph list, the result depends on kLenient: with it, the
// known names are mapped and the unknown ones keep their earlier mapping; without it, one unknown
// name removes the mappings of all named codes, including those found.
void CUnicodeDecoder::MapGlyphNames(const char* const* names, unsigned int flags) {
    unsigned short unicodes[256];
    bool incomplete = false;
    for (int c = 0; c < 256; ++c) {
        unicodes[c] = 0;
        const char* name = names[c];
        if (name == nullptr || name[0] == 0)
            continue;
        const int glyph = PDF::FindGlyphIndex(name);
        if (glyph < 0)
            incomplete = true;
        else
            unicodes[c] = PDF::g_glyphList[glyph].m_nUnicode;
    }
    MapEncoding(unicodes);
    if ((flags & kLenient) != 0 || !incomplete)
        return;
    // Undoes more than the insertion above: a base mapping that a named code had before is gone
    // too.
    for (int c = 0; c < 256; ++c) {
        if (names[c] != nullptr && names[c][0] != 0) {
            const auto code = static_cast<unsigned char>(c);
            m_primary.RemoveRange(&code, &code, 1);
        }
    }
}

// Works in two layers: first a base encoding, then the differences over it, which must come second
// to override. The base is the predefined encoding if there is one; otherwise it depends on the
// kind of font.
void CUnicodeDecoder::LoadSimple(ISimpleFont* font, unsigned int flags) {
    BSE::CObjectPtr<ISimpleEncoding> encoding = font->GetEncoding();
    auto* differences = dynamic_cast<IDifferenceEncoding*>(encoding.Get());
    BSE::CObjectPtr<IPredefinedSimpleEncoding> predefined;
    if (differences != nullptr)
        predefined = differences->GetBaseEncoding();
    else
        predefined = dynamic_cast<IPredefinedSimpleEncoding*>(encoding.Get());

    if (predefined) {
        MapEncoding(PredefinedValues(predefined->GetKind()));
    } else if (dynamic_cast<IType3Font*>(font) != nullptr) {
        // A symbolic Type 3 font gets no base, so only its differences can map codes.
        if (!font->IsSymbolic())
            MapEncoding(EncodingValues(kStandardEncoding));
    } else if (auto* stream = dynamic_cast<ISimpleStreamFont*>(font)) {
        // Standard applies only when the font is neither embedded nor symbolic; in the other cases
        // the font's own encoding is looked for.
        if (!stream->HasFontFile() && !font->IsSymbolic())
            MapEncoding(EncodingValues(kStandardEncoding));
        else
            LoadBuiltIn(stream, flags);
    }

    if (differences != nullptr) {
        std::vector<std::string> names;
        differences->GetDifferences(names);
        // Pads the list with empty names, which MapGlyphNames skips. It must happen before the
        // pointers are taken, because resizing can move the strings.
        names.resize(256);
        const char* pointers[256];
        for (int c = 0; c < 256; ++c)
            pointers[c] = names[static_cast<std::size_t>(c)].c_str();
        MapGlyphNames(pointers, flags);
    }
}

// Finds the encoding a font brings with it. Without a font file, Symbol and ZapfDingbats are
// recognised by their exact names. For Type 1 and CFF programs the standard encoding goes in first
// and the names from the program are laid over it, so the standard values remain if the program
// can't be read. Other font file types add nothing.
void CUnicodeDecoder::LoadBuiltIn(ISimpleStreamFont* font, unsigned int flags) {
    const BSE::CBasicString<unsigned short> name = font->GetName();
    if (!font->HasFontFile()) {
        if (IsName(name, "Symbol")) {
            MapEncoding(EncodingValues(kSymbolEncoding));
            return;
        }
        if (IsName(name, "ZapfDingbats")) {
            MapEncoding(EncodingValues(kZapfDingbatsEncoding));
            return;
        }
    }
    const int type = font->GetFontFileType();
    if (type != IStreamFont::eType1 && type != IStreamFont::eCFF && type != IStreamFont::eOpenTypeCFF)
        return;
    MapEncoding(EncodingValues(kStandardEncoding));
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> stream = font->GetFontFileStream();
    if (!stream)
        return;
    std::unique_ptr<PDF::CFontProgram> program(PDF::CFontProgram::Create(stream.Get(), name.GetData(), true));
    if (!program)
        return;
    // The names are used while program is still alive; it is destroyed when the function returns.
    const char* const* names = program->GetEncoding();
    if (names != nullptr)
        MapGlyphNames(names, flags);
}

// Maps each level of a CID-keyed font's CMap through the CID-to-Unicode table.
class CUnicodeDecoder::CCidLevelVisitor : public CCmapLevelVisitor {
public:
    CCidLevelVisitor(CUnicodeDecoder& decoder, const CCidSystemInfo& font, BSE::IErrorContext* context)
        : m_decoder(decoder), m_font(font), m_pContext(context) {}

    // Chooses one CID-to-Unicode table for the level and maps all its ranges through it. An
    // identity CMap uses the font's CID system directly; other levels must first be merged with
    // it. The table stays null after a conflict or for an unknown system, and MapCidRange then
    // records replacements.
    void Visit(ICmapExtractor& entries, ICmapEncoding& encoding, bool identity) override {
        CCidSystemInfo info = m_font;
        bool known = true;
        if (!identity) {
            CCidSystemInfo own;
            encoding.GetCIDSystemInfo(own);
            known = MergeCidSystemInfo(m_font, own, info, m_pContext);
        }
        const PDF::SCIDToUnicode* table = nullptr;
        // A failed merge has already reported its conflict, so no second error is raised for the
        // same level.
        if (known) {
            if (info.m_registry == "Adobe")
                table = PDF::CCJKTables::GetUnicodeTable(info.m_ordering.c_str());
            if (table == nullptr) {
                auto* error = new BSE::CError(MSG::kUnknownCIDSystem);
                error->Add("registry", info.m_registry.c_str());
                error->Add("ordering", info.m_ordering.c_str());
                error->Add("supplement", info.m_nSupplement);
                BSE::ReportError(m_pContext, error);
            }
        }
        ForEachCidEntry(
            entries, [&](const CCmapEntry& e) { m_decoder.MapCidRange(e, table); },
            [&](const CCmapEntry& e) {
                m_decoder.InsertReplacement(e.m_pLow, e.m_pHigh, e.m_nLowLength, true);
            });
    }

private:
    CUnicodeDecoder& m_decoder;
    // Held by reference: the record is a local of LoadCidKeyed, which outlives the visitor.
    const CCidSystemInfo& m_font;
    BSE::IErrorContext* m_pContext;
};

// A font without an encoding leaves the tables as they are, since the walk returns at once on
// null.
void CUnicodeDecoder::LoadCidKeyed(ICidKeyedFont* font, BSE::IErrorContext* context) {
    CCidSystemInfo info;
    font->GetCIDSystemInfo(info);
    BSE::CObjectPtr<ICmapEncoding> encoding = font->GetEncoding();
    CCidLevelVisitor visitor(*this, info, context);
    WalkCmapEncoding(encoding.Get(), context, visitor);
}

// Splits a code range wherever the table changes from one entry to another or has none. Stretches
// with Unicode values go to InsertText; stretches without are collected and recorded as
// replacements.
void CUnicodeDecoder::MapCidRange(const CCmapEntry& entry, const PDF::SCIDToUnicode* table) {
    if (entry.m_nLowLength == 0 || entry.m_nLowLength != entry.m_nHighLength)
        return;
    // Tested before the last-byte rule, since one replacement fits the whole range even if it
    // spans several leading bytes.
    if (table == nullptr) {
        InsertReplacement(entry.m_pLow, entry.m_pHigh, entry.m_nLowLength, true);
        return;
    }
    if (!SpansOnlyLastByte(entry) || entry.m_nLowLength > CCmapDecoder<CUnicodeValue>::kMaxCodeLength)
        return;
    const std::size_t n = entry.m_nLowLength;
    unsigned char low[CCmapDecoder<CUnicodeValue>::kMaxCodeLength];
    unsigned char high[CCmapDecoder<CUnicodeValue>::kMaxCodeLength];
    std::memcpy(low, entry.m_pLow, n);
    // Also copied from the low code: the leading bytes are equal, and the last byte is set before
    // each use.
    std::memcpy(high, entry.m_pLow, n);
    const unsigned int first = entry.m_pLow[n - 1];
    const unsigned int last = entry.m_pHigh[n - 1];
    int pending = -1; // first code of a run without Unicode values
    const auto flushPending = [&](unsigned int end) {
        if (pending < 0)
            return;
        low[n - 1] = static_cast<unsigned char>(pending);
        high[n - 1] = static_cast<unsigned char>(end);
        // Removes what an earlier level mapped for these codes, as Decode would otherwise still
        // find that text first. The replacement does not override an existing fallback range.
        m_primary.RemoveRange(low, high, n);
        InsertReplacement(low, high, n, false);
        pending = -1;
    };
    // b is wider than a byte, so the loop also ends when last is FF. It has no step here because
    // the body advances by one code or by a whole span.
    for (unsigned int b = first; b <= last;) {
        // Computed in 64 bits so that a large start value can't overflow; CIDs outside 0 to FFFF
        // count as having no Unicode value.
        const long long cid = static_cast<long long>(entry.m_nValue) + (b - first);
        int r = -1;
        int s = -1;
        if (cid >= 0 && cid <= 0xFFFF) {
            r = PDF::FindRange(table->m_pRanges, table->m_nRanges, static_cast<unsigned int>(cid));
            if (r < 0)
                s = PDF::FindRange(table->m_pStrings, table->m_nStrings, static_cast<unsigned int>(cid));
        }
        if (r < 0 && s < 0) {
            if (pending < 0)
                pending = static_cast<int>(b);
            ++b;
            continue;
        }
        flushPending(b - 1);
        const unsigned int rangeLast = r >= 0 ? table->m_pRanges[r].m_nLast : table->m_pStrings[s].m_nLast;
        const unsigned int rangeFirst = r >= 0 ? table->m_pRanges[r].m_nFirst : table->m_pStrings[s].m_nFirst;
        // Number of further codes that the same table entry covers, cut at the end of the range.
        // For code 20 with CID 100, an entry for CIDs 90 to 110 and last 7E, span is min(10, 94) =
        // 10: codes 20 to 2A are inserted at once and the loop goes on at 2B.
        const unsigned int span =
            std::min<unsigned int>(rangeLast - static_cast<unsigned int>(cid), last - b);
        low[n - 1] = static_cast<unsigned char>(b);
        high[n - 1] = static_cast<unsigned char>(b + span);
        // How far the first CID lies inside the table entry, 10 in the example above. It is added
        // to the unit, or to the last unit of a string.
        const auto offset = static_cast<unsigned int>(cid - rangeFirst);
        if (r >= 0) {
            const auto unit = static_cast<unsigned short>(table->m_pRanges[r].m_nValue + offset);
            InsertText(low, high, n, &unit, 1);
        } else {
            const unsigned short* text = table->m_pPool + table->m_pStrings[s].m_nIndex;
            std::size_t count = 0;
            // Pool texts end with a zero unit, which is not counted; an empty one inserts nothing.
            while (text[count] != 0)
                ++count;
            if (count > 0)
                InsertText(low, high, n, text, count, offset);
        }
        b += span + 1;
    }
    // A run without values that reaches the end of the range has not been written yet.
    flushPending(last);
}

} // namespace DOC
