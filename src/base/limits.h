// The bounds on hostile input, in one place. Every reader of the library (decoders and
// streams, the PDF reader, the content parser, fonts, XML and XMP, the network layer and the
// linearizer's own PDF layer) refuses or cuts input at one of these, with a diagnostic or an
// error code, instead of allocating, recursing or looping without end. The limits of the
// decoders and of the network layer can be lowered at run time (SetLimit, SetNetLimit and their
// guards); the others are constants. Bounds that only one function uses stand as kMax...
// constants beside it.
#pragma once

#include "base/messagecodes.h"
#include <atomic>
#include <cstddef>
#include <cstdint>

// ================================================================================================
// Decoders and streams
// Named resource limits that every decoder and stream asks, so that hostile
// input is refused the same way everywhere. Each limit has a default; a test (or
// the program) can lower one, best through a CLimitGuard that restores it.

namespace BSE {

enum class ELimit : int {
    DecodedBytes,  // bytes a decoder delivers for one stream
    ImageWidth,    // pixels in one image row
    ImageHeight,   // rows of one image
    ImagePixels,   // width x height of one image
    DecoderMemory, // working memory one decoder may allocate (tables, rows, windows)
    BufferSize,    // the largest buffer a buffered stream allocates
    CacheMemory,   // bytes a cached stream keeps in memory before it uses a temporary file
    Count
};

// The code a decoder reports when a limit stops it ("Unexpected end of stream or
// invalid number of bytes in stream.").
constexpr std::uint32_t kLimitExceededCode = MSG::kUnexpectedEndOfStreamOrInvalid;

namespace detail {

constexpr std::int64_t kLimitDefaults[] = {
    std::int64_t(1) << 31, // DecodedBytes: 2 GiB
    std::int64_t(1) << 20, // ImageWidth
    std::int64_t(1) << 20, // ImageHeight
    std::int64_t(1) << 30, // ImagePixels
    std::int64_t(1) << 30, // DecoderMemory: 1 GiB (large single-tile scans need it)
    std::int64_t(1) << 24, // BufferSize: 16 MiB
    std::int64_t(1) << 25, // CacheMemory: 32 MiB
};
static_assert(sizeof kLimitDefaults / sizeof kLimitDefaults[0] ==
              static_cast<std::size_t>(ELimit::Count));

inline std::atomic<std::int64_t>* Limits() {
    static std::atomic<std::int64_t> values[static_cast<int>(ELimit::Count)] = {
        kLimitDefaults[0], kLimitDefaults[1], kLimitDefaults[2], kLimitDefaults[3],
        kLimitDefaults[4], kLimitDefaults[5], kLimitDefaults[6]};
    return values;
}

} // namespace detail

inline std::int64_t GetLimit(ELimit limit) {
    return detail::Limits()[static_cast<int>(limit)].load(std::memory_order_relaxed);
}

inline std::int64_t GetDefaultLimit(ELimit limit) {
    return detail::kLimitDefaults[static_cast<int>(limit)];
}

// Sets a limit and answers the previous value.
inline std::int64_t SetLimit(ELimit limit, std::int64_t value) {
    return detail::Limits()[static_cast<int>(limit)].exchange(value, std::memory_order_relaxed);
}

// The working memory a decoder may use for an image whose dictionary gives its size (the bytes
// it decodes to): a fixed allowance and a few times those bytes, at most the DecoderMemory
// limit. Data that claim more (a page, region or frame of gigapixels in a small image) are
// damage. Without a size (0) the limit alone.
inline std::int64_t GetImageDecoderMemory(std::int64_t decodedBytes) {
    const std::int64_t limit = GetLimit(ELimit::DecoderMemory);
    constexpr std::int64_t kAllowance = std::int64_t(64) << 20;
    constexpr std::int64_t kFactor = 16;
    if (decodedBytes <= 0 || decodedBytes > (limit - kAllowance) / kFactor)
        return limit;
    return kAllowance + kFactor * decodedBytes;
}

// Sets a limit for the guard's lifetime.
class CLimitGuard {
public:
    CLimitGuard(ELimit limit, std::int64_t value) : m_limit(limit), m_old(SetLimit(limit, value)) {}
    ~CLimitGuard() { SetLimit(m_limit, m_old); }
    CLimitGuard(const CLimitGuard&) = delete;
    CLimitGuard& operator=(const CLimitGuard&) = delete;

private:
    ELimit m_limit;
    std::int64_t m_old;
};

} // namespace BSE

// ================================================================================================
// Reading PDF files
// Named limits of reading PDF files, so that hostile input is refused the same way everywhere.

namespace PDF {

// Arrays and dictionaries nested deeper than this are not read; the parser reports the file as
// corrupt and the object ends there.
constexpr int kMaxNestingDepth = 256;
// Bytes of one string or name the lexer keeps; the rest is consumed and dropped.
constexpr size_t kMaxTokenTextBytes = size_t(1) << 24;
// References to numbers at or above this, while the table is being built, give null.
constexpr int kMaxPlaceholderObjectNumber = 8388607;
// Object numbers at or above this are ignored by the cross-reference readers and the recovery
// scan, which bounds the table.
constexpr int64_t kMaxObjectNumber = 10000000;
// Sections followed through "Prev" and "XRefStm".
constexpr int kMaxXRefSections = 4096;
// Objects whose loading may nest (a stream's Length that is in another object, an object
// stream whose data needs another object, ...).
constexpr int kMaxLoadDepth = 32;
// Indirect references followed: to find a stream's Length, and through an object whose value
// is a reference again (a longer chain, or one that loops, names nothing).
constexpr int kMaxReferenceChain = 32;
// The largest file position that cross-reference entries and object handles keep (48-bit
// signed fields): a larger one is kept as this, which lies past the end of any file.
constexpr int64_t kMaxFilePosition = (int64_t(1) << 47) - 1;
// The widest field of a cross-reference stream row, in bytes.
constexpr int64_t kMaxXRefFieldWidth = 8;
// Decoded object streams kept in memory by a file: at most this many, and beyond the one in use
// at most kObjectStreamCacheBytes of memory held (their data in whole blocks, their headers), so
// that a walk over a file of many small streams decodes each once and walk after walk finds a
// file's small streams decoded, while a large document's streams cost a small fixed share of the
// peak.
constexpr int kObjectStreamCacheSize = 4096;
constexpr int64_t kObjectStreamCacheBytes = int64_t(4) << 20;
// A file made here reads its object streams back only for objects it wrote a little before (a
// page's fonts for the next pages): it keeps at most this much of them decoded, so that what it
// keeps does not grow with the number of streams written.
constexpr int64_t kWrittenObjectStreamCacheBytes = int64_t(64) << 10;
// The smallest room one header record of an object stream takes ("1 0 "): a stream whose N
// asks for more than its data can hold is refused.
constexpr int64_t kMinObjectStreamRecordBytes = 4;
// The largest decoded object stream that is loaded.
constexpr int64_t kMaxObjectStreamBytes = int64_t(1) << 28;
// The most decoded bytes of object streams that the recovery scan searches for a catalog.
constexpr int64_t kMaxCatalogSearchBytes = kMaxObjectStreamBytes;
// The most bytes of JBIG2 global segments kept in memory for a decoder.
constexpr int64_t kMaxJBIG2GlobalsBytes = int64_t(1) << 28;

} // namespace PDF

// ================================================================================================
// PDF/A implementation limits
// The longest string in bytes and the longest array that a PDF/A file may hold: the validator
// rejects longer ones, and the converter writes within them (PDF 1.x has the PDF/A-1 limits).

namespace PDF {

constexpr size_t kMaxPdfA1StringBytes = 65535; // PDF/A-1
constexpr size_t kMaxPdfA2StringBytes = 32767; // PDF/A-2 and PDF/A-3
// The most elements of an array at PDF/A-1 (and PDF 1.x); the converter writes no longer TJ at
// any level (the content parser's operand stack holds fewer than three times as many).
constexpr int kMaxPdfA1ArrayElements = 8191;

// The string limit of a PDF/A part (1, 2 or 3).
constexpr size_t MaxPdfAStringBytes(int nPart) {
    return nPart == 1 ? kMaxPdfA1StringBytes : kMaxPdfA2StringBytes;
}

} // namespace PDF

// ================================================================================================
// The content parser
// Named bounds of the content parser on hostile content.

namespace PDF {

// Graphics states stored by "q"; saves beyond this depth are counted, not stored, so that
// every "Q" still pairs with its "q" (reported once per parse with 0x80410511).
constexpr int kMaxGraphicsStateDepth = 1024;
// Form XObjects entered one inside the other; deeper forms are skipped (0x8041051B).
constexpr int kMaxFormDepth = 32;
// Operators that the forms drawn from one content stream may run together (a form drawn many
// times, or forms that draw each other many times, multiply the work); past it the form being
// read stops and no further form is entered (reported once with 0x8041051C).
constexpr long long kMaxFormOperators = 1LL << 24;
// What entering one form costs of that budget (making its parser and context weighs about as
// much as reading this many operators).
constexpr long long kFormEntryCost = 512;
// Bytes of one content stream that are read: past them the parse stops (a Flate bomb of
// operators would take minutes), reported once with the code a decoder gives when a limit stops
// it (BSE::kLimitExceededCode), as when the decoder itself stops at its limit.
constexpr long long kMaxContentBytes = 1LL << 28;
// Decoded bytes past an inline image's computed length that are read to reach the end of its
// data (the parser, to find where the data end; the copy, to see that they decode cleanly).
constexpr int64_t kMaxInlineDrainedBytes = int64_t(1) << 26;
// Marked-content levels whose visibility is kept; deeper levels are counted so that "EMC"
// pops only what its "BDC" pushed.
constexpr int kMarkedContentDepth = 50;
// Records of the operand stack: it grows from 170 to 4096, then to this.
constexpr int kOperandStackInitial = 170;
constexpr int kOperandStackMiddle = 4096;
constexpr int kOperandStackMax = 20480;

} // namespace PDF

// ================================================================================================
// CFF font sets
// The bounds that keep reading, checking and writing a CFF font set finite on any
// input. Each one is named here so that hostile fonts are refused the same way
// everywhere and a test can reach every refusal.

namespace CFF {

// Fonts in one font set: the model has this many slots.
constexpr int kMaxFonts = 16;
// Font DICTs of one CID-keyed font: an FDSelect entry is one byte.
constexpr int kMaxFontDicts = 256;
// Operands on the operand stack of a DICT or a charstring.
constexpr int kMaxOperands = 48;
// Stems declared in one glyph: the hint and counter masks hold 32 bytes.
constexpr int kMaxStems = 256;
// Nesting of subroutine calls (a glyph calling a subroutine is depth 1).
constexpr int kMaxSubrDepth = 10;
// Operators run for one glyph, subroutine bodies included.
constexpr int kMaxGlyphOperators = 1 << 16;
// Operators run by the glyph check of one Read over all glyphs.
constexpr std::int64_t kMaxCheckOperators = std::int64_t(1) << 26;
// Bytes of one INDEX entry, Private DICT or other block read from a font.
constexpr std::int64_t kMaxBlockSize = 65536;

// The integer errors that end a scan (thrown as int, caught by the public operations).
enum EScanError : int {
    eScanStop = 0,         // a callback's stop signal (the width parser)
    eEndOfData = 1,        // end of the data inside an operator or operand
    eStackUnderflow = 2,   // an operator found fewer operands than it takes
    eBadOperand = 3,       // an operand byte the dialect does not know
    eStackOverflow = 4,    // more than kMaxOperands operands
    eBadSubrNumber = 5,    // a subroutine number outside its INDEX
    eTooManyStems = 6,     // more than kMaxStems stems in one glyph
    eSubrTooDeep = 7,      // subroutine calls nested deeper than kMaxSubrDepth
    eTooManyOperators = 8, // more than kMaxGlyphOperators operators in one glyph
};

} // namespace CFF

// ================================================================================================
// XML, RDF and XMP
// Named bounds of the XML, RDF and XMP layers, so that hostile input is refused the same
// way everywhere. libxml2 itself (used without its "huge" option) bounds the nesting depth
// of elements to 256, the length of names and texts, and entity expansion.

namespace XML {

// Attributes (namespace declarations included) in one start tag. libxml2 checks the
// attributes of a tag pairwise for duplicates, so the count must stay small.
constexpr int kMaxAttributesPerElement = 4096;
// Namespace declarations in scope at one element; libxml2 searches them linearly for
// every prefixed name.
constexpr int kMaxNamespacesInScope = 1024;
// XInclude passes of ProcessXIncludes.
constexpr int kMaxXIncludePasses = 16;
// The text that the entity references of a document stand for may be at most this many times
// the document's bytes; a document beyond it is refused (libxml2 bounds only the expansion it
// does itself while parsing, and references are kept as such there).
constexpr size_t kMaxEntityAmplification = 10;
// Entities referring to entities, at most this deep.
constexpr int kMaxEntityNesting = 40;

} // namespace XML

namespace XMP {

// Nesting of RDF resources read into one XMP tree (references between named resources can
// chain far beyond the nesting of the XML).
constexpr int kMaxResourceDepth = 256;
// Resource visits per reading, per property and resource of the graph: a resource that is
// the value of many properties is read again for each of them.
constexpr int kResourceVisitsPerNode = 4;
// How far an rdf:_N item may lie beyond the properties of its array resource.
constexpr unsigned int kMaxArrayGap = 1024;

} // namespace XMP

// ================================================================================================
// The network layer
// Named limits of the network layer, so that a hostile or silent server is refused the same
// way everywhere. Each limit has a default; a test (or the program) can lower one, best
// through a CNetLimitGuard that restores it.

namespace BSE {

enum class ENetLimit : int {
    HeaderLines,  // header lines of one response (the status line not counted)
    HeaderBytes,  // bytes of one response head (status line and header lines)
    BodyBytes,    // bytes of one response body, also the bound of every chunk size
    ReadTimeout,  // seconds OpenInputStream waits for the next bytes of a response
    InflatedBytes, // bytes a deflate-coded body may inflate to
    Count
};

namespace detail {

constexpr std::int64_t kNetLimitDefaults[] = {
    256,                    // HeaderLines
    std::int64_t(1) << 16,  // HeaderBytes: 64 KiB
    std::int64_t(1) << 34,  // BodyBytes: 16 GiB
    120,                    // ReadTimeout: two minutes
    std::int64_t(1) << 28,  // InflatedBytes: 256 MiB
};
static_assert(sizeof kNetLimitDefaults / sizeof kNetLimitDefaults[0] ==
              static_cast<std::size_t>(ENetLimit::Count));

inline std::atomic<std::int64_t>* NetLimits() {
    static std::atomic<std::int64_t> values[static_cast<int>(ENetLimit::Count)] = {
        kNetLimitDefaults[0], kNetLimitDefaults[1], kNetLimitDefaults[2], kNetLimitDefaults[3],
        kNetLimitDefaults[4]};
    return values;
}

} // namespace detail

// The longest line of a message head (longer lines are cut and the rest read as the next
// line) and the longest chunk-size or trailer line kept.
constexpr std::size_t kHttpLineLimit = 4095;
constexpr std::size_t kChunkLineLimit = 127;

inline std::int64_t GetNetLimit(ENetLimit limit) {
    return detail::NetLimits()[static_cast<int>(limit)].load(std::memory_order_relaxed);
}

inline std::int64_t GetDefaultNetLimit(ENetLimit limit) {
    return detail::kNetLimitDefaults[static_cast<int>(limit)];
}

// Sets a limit and answers the previous value.
inline std::int64_t SetNetLimit(ENetLimit limit, std::int64_t value) {
    return detail::NetLimits()[static_cast<int>(limit)].exchange(value, std::memory_order_relaxed);
}

// Sets a limit for the guard's lifetime.
class CNetLimitGuard {
public:
    CNetLimitGuard(ENetLimit limit, std::int64_t value) : m_limit(limit), m_old(SetNetLimit(limit, value)) {}
    ~CNetLimitGuard() { SetNetLimit(m_limit, m_old); }
    CNetLimitGuard(const CNetLimitGuard&) = delete;
    CNetLimitGuard& operator=(const CNetLimitGuard&) = delete;

private:
    ENetLimit m_limit;
    std::int64_t m_old;
};

} // namespace BSE

// ================================================================================================
// The linearizer's own PDF layer
// Every bound the PD layer puts on what it reads, in one place. Hostile input meets one of
// these and is refused (or cut) with a diagnostic or an error code instead of making the
// reader allocate, recurse or loop without end.

// Input object numbers at and above this are ignored: the output side marks numbers it has
// already translated by adding this value.
constexpr std::int64_t kPDMaxObjectNumber = 10000000;

// Nesting of arrays and dictionaries the parser accepts; copies, visitor walks and the page
// tree walk stop at the same depth.
constexpr int kPDMaxDepth = 500;

// Objects read while another one is being read (an indirect /Length, a "5 0 R 0 R" form).
constexpr int kPDMaxNestedReads = 8;

// Bytes of one token (a string, a name, a word).
constexpr std::int64_t kPDMaxTokenBytes = std::int64_t(16) << 20;

// Bytes one stream decodes to.
constexpr std::int64_t kPDMaxDecodedBytes = std::int64_t(256) << 20;

// Bytes of stream data the reader may take by searching for "endstream" (data without a usable
// /Length), per file: this many times the file size plus kPDRecoverySlack. Beyond that such
// data end where the search stands, so that no file makes reading quadratic.
constexpr std::int64_t kPDRecoveryFactor = 2;
constexpr std::int64_t kPDRecoverySlack = std::int64_t(16) << 20;

// Cross-reference sections followed through /Prev and /XRefStm.
constexpr int kPDMaxXrefSections = 4096;

// Width in bytes of one field of a cross-reference stream entry.
constexpr int kPDMaxXrefFieldBytes = 8;

// Keys and entries of one dictionary.
constexpr int kPDMaxDictKeys = 262144;

// Bytes the look-ahead of the file input may span (numbers separated by white space).
constexpr int kPDLookaheadBytes = 1024;

// Bytes of one diagnostics line (the rest is cut).
constexpr int kPDDiagnosticBytes = 256;
