#include "streams/jbig2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/error.h"
#include "base/trace.h"
#include "base/limits.h"

// Last, because it defines the keyword inline away (for old C compilers).
#include <jbig2.h>
#undef inline

namespace BSE {

namespace {

const char kComponent[] = "JBIG2";

// Segment types written by the encoder.
constexpr unsigned kPageInformation = 48;
constexpr unsigned kImmediateLosslessGenericRegion = 39;
constexpr unsigned kEndOfPage = 49;

// Messages of the library for one page beyond which its work is stopped: it reports every turn
// of some loops that damaged data keep going (height classes of a symbol dictionary that decode
// no symbol); real pages give a few thousand.
constexpr long kMaxLibraryMessages = 250000;

// The segment types whose data start with a region segment information field (width, height,
// x, y, flags): text, halftone, generic and generic refinement regions, intermediate or not.
bool IsRegionSegment(unsigned type) {
    switch (type) {
    case 4: case 6: case 7: case 20: case 22: case 23: case 36: case 38: case 39: case 40: case 42: case 43:
        return true;
    default:
        return false;
    }
}

// The memory the decoder of an image of this size may use (regions, dictionaries and the page).
std::size_t DecoderMemoryFor(int width, int height) {
    const std::int64_t page = width > 0 && height > 0 ? (static_cast<std::int64_t>(width) + 7) / 8 * height : 0;
    return static_cast<std::size_t>(std::max<std::int64_t>(GetImageDecoderMemory(page), 0));
}

} // namespace

// ---------------------------------------------------------------------------
// An allocator for jbig2dec that refuses to hold more than a bound (the decoder memory limit,
// or what the image's size needs), so that a page size taken from hostile data cannot exhaust
// memory. It keeps its blocks in a list, so that a decoder stopped in the middle of its work
// (see RunLibrary) is released without calling into the library.

struct CJBIG2DecodeFilter::SAllocator {
    Jbig2Allocator base; // first member: jbig2dec passes a pointer to it
    std::size_t used = 0;
    std::size_t limit = 0;
    bool refused = false;
    // The bytes allocated in all (growth of a block counted), and the total up to which the
    // current step of the library may allocate; past it the owner stops the step.
    std::uint64_t allocated = 0;
    std::uint64_t allowed = UINT64_MAX;
    CJBIG2DecodeFilter* owner = nullptr;

    // Counts an allocation of n bytes; past the allowance the owner stops the library (or, when
    // it cannot, the allocation is refused).
    bool Charge(std::size_t n) {
        if (n > allowed - std::min(allowed, allocated)) {
            if (owner != nullptr)
                owner->OnAllowanceExceeded();
            refused = true;
            return false;
        }
        allocated += n;
        return true;
    }

    // Each block starts with its size and its neighbours in the list.
    struct alignas(std::max_align_t) SBlock {
        std::size_t size;
        SBlock* prev;
        SBlock* next;
    };
    static constexpr std::size_t kHeader = sizeof(SBlock);
    SBlock* first = nullptr;

    void Link(SBlock* b) {
        b->prev = nullptr;
        b->next = first;
        if (first != nullptr)
            first->prev = b;
        first = b;
    }
    void Unlink(SBlock* b) {
        if (b->prev != nullptr)
            b->prev->next = b->next;
        else
            first = b->next;
        if (b->next != nullptr)
            b->next->prev = b->prev;
    }
    static SBlock* BlockOf(void* data) {
        return reinterpret_cast<SBlock*>(static_cast<unsigned char*>(data) - kHeader);
    }

    static void* Alloc(Jbig2Allocator* a, std::size_t size) {
        SAllocator* self = reinterpret_cast<SAllocator*>(a);
        if (size > self->limit - self->used || size > SIZE_MAX - kHeader) {
            self->refused = true;
            return nullptr;
        }
        if (!self->Charge(size))
            return nullptr;
        SBlock* b = static_cast<SBlock*>(std::malloc(size + kHeader));
        if (!b) {
            self->refused = true;
            return nullptr;
        }
        b->size = size;
        self->Link(b);
        self->used += size;
        return reinterpret_cast<unsigned char*>(b) + kHeader;
    }
    static void Free(Jbig2Allocator* a, void* block) {
        if (!block)
            return;
        SAllocator* self = reinterpret_cast<SAllocator*>(a);
        SBlock* b = BlockOf(block);
        self->Unlink(b);
        self->used -= b->size;
        std::free(b);
    }
    static void* Realloc(Jbig2Allocator* a, void* block, std::size_t size) {
        if (!block)
            return Alloc(a, size);
        SAllocator* self = reinterpret_cast<SAllocator*>(a);
        SBlock* b = BlockOf(block);
        const std::size_t old = b->size;
        if ((size > old && size - old > self->limit - self->used) || size > SIZE_MAX - kHeader) {
            self->refused = true;
            return nullptr;
        }
        if (size > old && !self->Charge(size - old))
            return nullptr;
        self->Unlink(b);
        SBlock* q = static_cast<SBlock*>(std::realloc(b, size + kHeader));
        if (!q) {
            self->Link(b); // the old block stays valid
            self->refused = true;
            return nullptr;
        }
        q->size = size;
        self->Link(q);
        self->used = self->used - old + size;
        return reinterpret_cast<unsigned char*>(q) + kHeader;
    }
    // Frees every block that is still held.
    void ReleaseAll() {
        while (first != nullptr) {
            SBlock* b = first;
            first = b->next;
            std::free(b);
        }
        used = 0;
    }

    SAllocator(std::size_t bound, CJBIG2DecodeFilter* stopper) : limit(bound), owner(stopper) {
        base.alloc = Alloc;
        base.free = Free;
        base.realloc = Realloc;
    }
    ~SAllocator() { ReleaseAll(); }
    SAllocator(const SAllocator&) = delete;
    SAllocator& operator=(const SAllocator&) = delete;
};

namespace {

void LibraryMessage(void* data, const char* message, Jbig2Severity severity, uint32_t) {
    static_cast<CJBIG2DecodeFilter*>(data)->OnLibraryMessage(message, static_cast<int>(severity));
}

} // namespace

// ---------------------------------------------------------------------------
// CSegmentWalker

namespace {

std::uint32_t Get32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t Get16(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 8) | p[1];
}

// What the coded data of a segment can hold. The arithmetic decoder makes at most 2^15
// decisions per bit it reads (its interval, under 2^16, shrinks by 1 at least at each decision
// and is doubled, taking a bit, when it falls under 2^15), plus two bytes that it reads ahead.
// Huffman codes are at least one bit long.
std::uint64_t ArithmeticDecisions(std::uint64_t bytes) {
    return (std::uint64_t(1) << 15) * (8 * bytes + 16);
}

// Symbols and symbol instances take an integer each at least (four decisions of the arithmetic
// decoder, or a Huffman code).
std::uint64_t MaxCodedItems(bool huffman, std::uint64_t bytes) {
    return huffman ? 8 * bytes : ArithmeticDecisions(bytes) / 4;
}

std::uint64_t BitmapBytes(std::uint64_t width, std::uint64_t height) {
    return (width + 7) / 8 * height;
}

// The memory that decoding a segment may allocate: a fixed part for its coding contexts and
// the library's structures, 1 MiB for each Huffman table it may build, the page, its region
// (the region's bitmap and a reference or refinements of it), the symbols known, and its data
// (symbol and pattern bitmaps: 32768 pixels per byte).
constexpr std::uint64_t kSegmentAllowance = std::uint64_t(256) << 10;
constexpr std::uint64_t kTableAllowance = std::uint64_t(1) << 20;
constexpr std::uint64_t kBytesPerSymbol = 32;
constexpr std::uint64_t kBytesPerDataByte = 4096;

// What a step of the library may allocate beyond the segment it completes: its input buffer,
// which holds the segment's bytes, and the segment's header.
constexpr std::uint64_t kStepAllowance = std::uint64_t(64) << 10;

} // namespace

void CJBIG2DecodeFilter::CSegmentWalker::CutField(unsigned char* data, std::size_t i, std::uint32_t bound) {
    // A field split between two feeds is left as it is (the allocator's bound still holds).
    if (i < 4)
        return;
    unsigned char* p = data + i - 4;
    const std::uint32_t value = Get32(p);
    if (m_nType == kPageInformation && !m_bPageSeen) {
        if (m_nDataOffset == 4) {
            m_nPageWidth = value;
        } else {
            m_nPageHeight = value;
            m_bPageSeen = true;
        }
    }
    if (bound == 0)
        return;
    // 0xFFFFFFFF: a height that the end of stripe segments give.
    if (value <= bound || value == 0xFFFFFFFFu)
        return;
    p[0] = static_cast<unsigned char>(bound >> 24);
    p[1] = static_cast<unsigned char>(bound >> 16);
    p[2] = static_cast<unsigned char>(bound >> 8);
    p[3] = static_cast<unsigned char>(bound);
    std::memcpy(m_prefix + m_nDataOffset - 4, p, 4);
    m_bSizeCut = true;
}

void CJBIG2DecodeFilter::CSegmentWalker::TakeDataByte(unsigned char* data, std::size_t i) {
    if (m_nDataOffset < kPrefixBytes)
        m_prefix[m_nDataOffset] = data[i];
    ++m_nDataOffset;
    if ((m_nType == kPageInformation || IsRegionSegment(m_nType)) &&
        (m_nDataOffset == 4 || m_nDataOffset == 8))
        CutField(data, i + 1, m_nDataOffset == 4 ? m_nMaxWidth : m_nMaxHeight);
}

void CJBIG2DecodeFilter::CSegmentWalker::EndSegment() {
    std::uint64_t budget = 0;
    m_bSegmentDamaged = !Judge(m_nLength, budget);
    m_nSegmentBudget = budget;
    m_bDamaged = m_bDamaged || m_bSegmentDamaged;
    m_bAtEnd = true;
    m_state = eHeader;
}

bool CJBIG2DecodeFilter::CSegmentWalker::Judge(std::uint64_t length, std::uint64_t& budget) {
    const unsigned char* p = m_prefix;
    const std::uint64_t kept = std::min<std::uint64_t>(length, kPrefixBytes);
    budget = kSegmentAllowance;
    // Regions start with their size (cut to the page's bound).
    std::uint64_t regionPixels = 0, regionBytes = 0;
    if (IsRegionSegment(m_nType) && kept >= 17) {
        regionPixels = std::uint64_t(Get32(p)) * Get32(p + 4);
        regionBytes = BitmapBytes(Get32(p), Get32(p + 4));
        budget += 2 * m_nPageBytes + 4 * regionBytes;
    }
    // Counts beyond a region's pixels: at least as many as it has, and one for an empty region.
    const std::uint64_t regionItems = std::max<std::uint64_t>(regionPixels, 1);
    switch (m_nType) {
    case 0: { // symbol dictionary
        if (kept < 2)
            return true;
        const std::uint32_t flags = Get16(p);
        const bool huffman = flags & 1, aggregate = flags & 2;
        const unsigned templ = (flags >> 10) & 3;
        const bool refinementTemplate = flags & 0x1000;
        const std::uint64_t adaptive = huffman ? 0 : templ == 0 ? 8 : 2;
        const std::uint64_t at = 2 + adaptive + (aggregate && !refinementTemplate ? 4 : 0);
        if (kept < at + 8)
            return true;
        const std::uint64_t created = Get32(p + at + 4);
        const std::uint64_t coded = length - (at + 8);
        budget += (huffman ? (aggregate ? 12 : 6) : 0) * kTableAllowance + 2 * m_nPageBytes +
                  kBytesPerDataByte * coded + kBytesPerSymbol * m_nSymbols;
        if (created > MaxCodedItems(huffman, coded)) {
            m_pDamage = "a symbol dictionary of more symbols than its data can code";
            return false;
        }
        // Its symbols, as many as its data pay for, are known to the segments after it.
        m_nSymbols += std::min(created, kBytesPerDataByte / kBytesPerSymbol * (coded + 2));
        return true;
    }
    case 4: case 6: case 7: { // text region
        if (kept < 19)
            return true;
        const std::uint32_t flags = Get16(p + 17);
        const bool huffman = flags & 1, refine = flags & 2, refinementTemplate = flags & 0x8000;
        // Huffman table selections, or the refinement template pixels of arithmetic coding (the
        // library reads them only then).
        const std::uint64_t at = 19 + (huffman ? 2 : refine && !refinementTemplate ? 4 : 0);
        if (kept < at + 4)
            return true;
        const std::uint64_t instances = Get32(p + at);
        const std::uint64_t coded = length - (at + 4);
        // The region's bitmap is filled with instances; refined ones are decoded into bitmaps of
        // their own that cover the region a few times at most.
        budget += (huffman ? (refine ? 10 : 5) : 0) * kTableAllowance + 4 * regionBytes +
                  kBytesPerSymbol * m_nSymbols;
        if (instances > MaxCodedItems(huffman, coded) || instances > regionItems) {
            m_pDamage = "a text region of more symbol instances than its data can code or its region hold";
            return false;
        }
        return true;
    }
    case 16: { // pattern dictionary
        if (kept < 7)
            return true;
        const bool mmr = p[0] & 1;
        const std::uint64_t patterns = std::uint64_t(Get32(p + 3)) + 1;
        const std::uint64_t pixels = patterns * p[1] * p[2];
        const std::uint64_t coded = length - 7;
        // Their bitmaps, as symbols are, from the data: the patterns are decoded as one bitmap
        // (each pixel a decision of the arithmetic decoder), then copied one by one. A bitmap
        // the dictionary may not allocate is not decoded.
        budget += 2 * m_nPageBytes + kBytesPerDataByte * coded;
        if ((!mmr && pixels > ArithmeticDecisions(coded)) || 2 * BitmapBytes(patterns * p[1], p[2]) > budget) {
            m_pDamage = "a pattern dictionary of more pixels than its data can code";
            return false;
        }
        return true;
    }
    case 20: case 22: case 23: { // halftone region
        if (kept < 38)
            return true;
        const bool mmr = p[17] & 1, skip = p[17] & 8;
        const std::uint64_t gridWidth = Get32(p + 18), gridHeight = Get32(p + 22);
        const std::uint64_t cells = gridWidth * gridHeight;
        const std::uint64_t coded = length - 38;
        // A grid has no more cells than the region pixels, and without skipped cells its gray
        // values take a decision each at least.
        if (gridWidth > regionItems || gridHeight > regionItems || cells > regionItems ||
            (!mmr && !skip && cells > ArithmeticDecisions(coded))) {
            m_pDamage =
                "a halftone region of more grid cells than its region has pixels or its data can code";
            return false;
        }
        // Gray values, bit planes and skip flags of the cells.
        budget += 8 * cells + kBytesPerSymbol * gridWidth;
        return true;
    }
    case kPageInformation: {
        // The page's bitmap: of its first stripe at most when its height is not known.
        if (kept < 19) {
            budget += 4 * m_nPageBytes;
            return true;
        }
        const std::uint32_t height = Get32(p + 4), striping = Get16(p + 17);
        const std::uint64_t stripe = (striping & 0x8000) ? striping & 0x7FFF : 0x7FFF;
        const std::uint64_t rows = height != 0xFFFFFFFFu ? height : stripe;
        budget += 4 * BitmapBytes(Get32(p), rows);
        return true;
    }
    default:
        // Regions have their terms; tables and the rest their data.
        if (!IsRegionSegment(m_nType))
            budget += kBytesPerDataByte * length;
        return true;
    }
}

std::uint64_t CJBIG2DecodeFilter::CSegmentWalker::GetUnfinishedBudget() const {
    if (m_state != eScan && m_state != eUnknown)
        return 0;
    std::uint64_t budget = 0;
    CSegmentWalker copy = *this;
    copy.Judge(m_nDataOffset, budget);
    return budget;
}

std::size_t CJBIG2DecodeFilter::CSegmentWalker::Feed(unsigned char* data, std::size_t n) {
    if (m_bAtEnd) {
        m_bAtEnd = false;
        m_bSegmentDamaged = false;
        m_nSegmentBudget = 0;
        m_nPending = 0;
    }
    std::size_t i = 0;
    while (i < n && !m_bAtEnd) {
        switch (m_state) {
        case eHeader: {
            m_header[m_nHeader++] = data[i++];
            // Number (4), flags (1), referred-to count and retention (1, or 4 in
            // the long form).
            const bool longForm = m_nHeader >= 6 && (m_header[5] >> 5) == 7;
            if (m_nHeader < 6 || (longForm && m_nHeader < 9))
                break;
            const std::uint32_t number = Get32(m_header);
            std::uint64_t count = m_header[5] >> 5;
            std::uint64_t retention = 0;
            if (longForm) {
                count = Get32(m_header + 5) & 0x1FFFFFFFu;
                retention = (count + 8) / 8; // one bit for the segment and each referred one
            }
            const std::uint64_t referredSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
            const std::uint64_t pageSize = (m_header[4] & 0x40) ? 4 : 1;
            m_nSkip = retention + count * referredSize + pageSize;
            m_nType = m_header[4] & 0x3Fu;
            m_nHeader = 0;
            m_state = eSkip;
            break;
        }
        case eSkip: {
            const std::uint64_t take = std::min<std::uint64_t>(m_nSkip, n - i);
            i += static_cast<std::size_t>(take);
            m_nSkip -= take;
            if (m_nSkip == 0)
                m_state = eLength;
            break;
        }
        case eLength:
            m_header[m_nHeader++] = data[i++];
            if (m_nHeader == 4) {
                m_nLength = Get32(m_header);
                m_nHeader = 0;
                m_nDataOffset = 0;
                if (m_nLength == 0xFFFFFFFFu) {
                    // An unknown length: the library finds the end of an immediate generic
                    // region; any other such segment cannot be followed.
                    m_state = m_nType == 38 ? eScan : eUnknown;
                    m_iPrevious = -1;
                    m_bMarker = false;
                    m_nRowCount = 0;
                } else if (m_nLength == 0) {
                    EndSegment();
                } else {
                    m_nSkip = m_nLength;
                    m_state = eData;
                }
            }
            break;
        case eData:
            if (m_nDataOffset < kPrefixBytes) {
                // The fixed fields, byte by byte.
                TakeDataByte(data, i);
                ++i;
                --m_nSkip;
            } else {
                const std::uint64_t take = std::min<std::uint64_t>(m_nSkip, n - i);
                i += static_cast<std::size_t>(take);
                m_nSkip -= take;
                m_nDataOffset += take;
            }
            if (m_nSkip == 0)
                EndSegment();
            break;
        case eScan: {
            // The region information and flags (18 bytes), then the end marker (FF AC, or
            // 00 00 for MMR data), then a row count of four bytes.
            const unsigned char byte = data[i];
            TakeDataByte(data, i);
            ++i;
            if (m_bMarker) {
                if (++m_nRowCount == 4) {
                    m_nLength = m_nDataOffset;
                    EndSegment();
                }
            } else if (m_nDataOffset > 18) {
                const bool mmr = m_prefix[17] & 1;
                const int first = mmr ? 0x00 : 0xFF, second = mmr ? 0x00 : 0xAC;
                if (m_iPrevious == first && byte == second)
                    m_bMarker = true;
                m_iPrevious = m_bMarker ? -1 : byte;
            }
            break;
        }
        case eUnknown:
            if (m_nDataOffset < kPrefixBytes) {
                TakeDataByte(data, i);
                ++i;
            } else {
                m_nDataOffset += n - i;
                i = n;
            }
            break;
        }
    }
    // A skip of nothing ends at once.
    if (m_state == eSkip && m_nSkip == 0)
        m_state = eLength;
    m_nPending += i;
    return i;
}

void CJBIG2DecodeFilter::CSegmentWalker::FeedAll(unsigned char* data, std::size_t n) {
    std::size_t at = 0;
    while (at < n)
        at += Feed(data + at, n - at);
}

bool CJBIG2DecodeFilter::CSegmentWalker::IsTruncated() const {
    switch (m_state) {
    case eHeader:
        return false; // between segments, or a few stray bytes after the last one
    case eScan:
    case eUnknown:
        return false;
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------
// CJBIG2DecodeFilter

CJBIG2DecodeFilter::CJBIG2DecodeFilter(IBasicStream<unsigned char>* inner, const CJBIG2Parameters& params,
                                       IErrorContext* errorContext)
    : CBufferedDecodeFilter(inner, errorContext), m_params(params) {}

CJBIG2DecodeFilter::~CJBIG2DecodeFilter() {
    FreeDecoder();
}

void CJBIG2DecodeFilter::FreeDecoder() {
    if (m_pImage && m_pContext)
        jbig2_release_page(m_pContext, m_pImage);
    m_pImage = nullptr;
    if (m_pContext)
        jbig2_ctx_free(m_pContext);
    m_pContext = nullptr;
    if (m_pGlobalContext)
        jbig2_global_ctx_free(m_pGlobalContext);
    m_pGlobalContext = nullptr;
    m_pAllocator.reset();
}

bool CJBIG2DecodeFilter::OnReset() {
    FreeDecoder();
    m_bStarted = false;
    m_iWidth = m_iHeight = 0;
    m_iRow = 0;
    m_bTruncated = false;
    m_error.clear();
    m_warning.clear();
    return true;
}

void CJBIG2DecodeFilter::OnLibraryMessage(const char* message, int severity) {
    if (++m_nMessages > kMaxLibraryMessages && m_pStop != nullptr) {
        m_pStopReason = "too many messages of the library";
        std::longjmp(*m_pStop, 1);
    }
    if (severity == JBIG2_SEVERITY_FATAL) {
        if (m_error.empty())
            m_error = message ? message : "";
    } else if (severity == JBIG2_SEVERITY_WARNING) {
        BSE_TRACE("D", kComponent, "%s", message ? message : "");
        // jbig2dec reports some failures as warnings; the first one explains
        // a failure that jbig2_data_in answers.
        if (m_warning.empty())
            m_warning = message ? message : "";
    }
}

void CJBIG2DecodeFilter::OnAllowanceExceeded() {
    if (m_pStop != nullptr) {
        m_pStopReason = "a segment allocating more than its data and region can need";
        std::longjmp(*m_pStop, 1);
    }
}

void CJBIG2DecodeFilter::DataFailed() {
    if (m_error.empty())
        m_error = m_warning.empty() ? "failed to decode" : m_warning;
}

void CJBIG2DecodeFilter::Fail(std::uint32_t code) {
    CError* error = new CError(code);
    if (code == kJBIG2DecodeError)
        error->Add("msg", m_error.empty() ? "no page" : m_error.c_str());
    ReportDecodeError(error);
}

bool CJBIG2DecodeFilter::ReadGlobals(std::vector<unsigned char>& data) {
    IBasicStream<unsigned char>* globals = m_params.m_pGlobals.Get();
    globals->Reset();
    const std::int64_t limit = GetLimit(ELimit::DecoderMemory);
    std::int64_t wanted = m_params.m_nGlobalsLength > 0 ? m_params.m_nGlobalsLength : limit + 1;
    unsigned char buffer[8192];
    while (wanted > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(wanted, sizeof buffer));
        std::size_t got = globals->Read(buffer, n);
        if (got == 0)
            break;
        data.insert(data.end(), buffer, buffer + got);
        wanted -= static_cast<std::int64_t>(got);
        if (static_cast<std::int64_t>(data.size()) > limit)
            return false;
    }
    return true;
}

bool CJBIG2DecodeFilter::RunLibrary(ELibraryStep step, _Jbig2Ctx* context, const unsigned char* data,
                                    std::size_t n, std::uint64_t allowance) {
    // Nothing with a destructor lives in this frame or in those the jump leaves.
    std::jmp_buf stop;
    if (setjmp(stop) != 0) {
        m_pStop = nullptr;
        m_pAllocator->allowed = UINT64_MAX;
        return false;
    }
    m_pStop = &stop;
    const std::uint64_t allocated = m_pAllocator->allocated;
    m_pAllocator->allowed = allowance > UINT64_MAX - allocated ? UINT64_MAX : allocated + allowance;
    const int result = step == eFeed ? jbig2_data_in(context, data, n) : jbig2_complete_page(context);
    m_pAllocator->allowed = UINT64_MAX;
    m_pStop = nullptr;
    m_bDataFailed = result < 0;
    return true;
}

bool CJBIG2DecodeFilter::FeedSegments(_Jbig2Ctx* context, CSegmentWalker& walker, unsigned char* data,
                                      std::size_t n) {
    std::size_t at = 0;
    while (at < n && !walker.IsDamaged() && !m_bDataFailed) {
        const std::size_t part = walker.Feed(data + at, n - at);
        // The library keeps the segment's bytes until they are complete, in a buffer that it
        // doubles.
        std::uint64_t allowance = kStepAllowance + 4 * walker.GetPendingBytes();
        std::size_t fed = part;
        if (walker.IsAtSegmentEnd()) {
            if (walker.IsSegmentDamaged()) {
                // Without its last byte the library does not decode the segment.
                BSE_TRACE("I", kComponent, "Decoding ends before %s.", walker.GetDamage());
                fed = part - 1;
            } else {
                allowance += walker.GetSegmentBudget();
            }
        }
        const unsigned char* const piece = data + at;
        at += part;
        // A region of unknown length is held up to its end marker, then given at once.
        if (walker.IsScanning() || !m_held.empty()) {
            m_held.insert(m_held.end(), piece, piece + fed);
            if (!walker.IsScanning() && !FeedHeld(context, allowance))
                return false;
        } else if (fed > 0 && !RunLibrary(eFeed, context, piece, fed, allowance)) {
            return false;
        }
    }
    // The rest of the data read is followed still, to tell the damage in it (a size cut, data
    // that end inside a segment).
    if (at < n)
        walker.FeedAll(data + at, n - at);
    return true;
}

bool CJBIG2DecodeFilter::FeedHeld(_Jbig2Ctx* context, std::uint64_t allowance) {
    if (m_held.empty())
        return true;
    const bool ran = RunLibrary(eFeed, context, m_held.data(), m_held.size(), allowance);
    std::vector<unsigned char>().swap(m_held);
    return ran;
}

void CJBIG2DecodeFilter::AbandonDecoder() {
    BSE_TRACE("I", kComponent, "Decoding stopped after %ld messages of the library: %s.", m_nMessages,
              m_pStopReason ? m_pStopReason : "");
    m_pImage = nullptr;
    m_pContext = nullptr;
    m_pGlobalContext = nullptr;
    if (m_pAllocator)
        m_pAllocator->ReleaseAll();
    Fail(kLimitExceededCode);
}

namespace {

// Without a size in the image's dictionary the page of the data is taken when it holds at most
// kMaxUnsizedPageBytes of rows, or at most kMaxUnsizedBytesPerByte of them per byte of data (a
// page of claimed millions of rows over a few bytes is damage, whatever the coder could make of
// them); the data are read up to kMaxUnsizedDataBytes to tell.
constexpr std::int64_t kMaxUnsizedPageBytes = std::int64_t(8) << 20;
constexpr std::int64_t kMaxUnsizedBytesPerByte = 1024;
constexpr std::size_t kMaxUnsizedDataBytes = std::size_t(64) << 20;

} // namespace

// The image's size from the data (all of them read into data) when the dictionary gives none:
// false, the page not decoded, when their page information gives a size that is not sane.
bool CJBIG2DecodeFilter::SizeFromData(std::vector<unsigned char>& data) {
    unsigned char buffer[8192];
    for (;;) {
        const std::size_t got = m_pInput->Read(buffer, sizeof buffer);
        if (got == 0)
            break;
        data.insert(data.end(), buffer, buffer + got);
        if (data.size() > kMaxUnsizedDataBytes)
            return false;
    }
    CSegmentWalker probe;
    probe.FeedAll(data.data(), data.size());
    const std::int64_t width = probe.GetPageWidth(), height = probe.GetPageHeight();
    // Data without a page information make no page: the library tells what they are.
    if (width == 0 && height == 0)
        return true;
    if (width <= 0 || width > GetLimit(ELimit::ImageWidth))
        return false;
    const std::int64_t rowBytes = (width + 7) / 8;
    const std::int64_t allowed = std::max<std::int64_t>(
        kMaxUnsizedPageBytes, kMaxUnsizedBytesPerByte * static_cast<std::int64_t>(data.size()));
    // A striped page of unknown height (0xFFFFFFFF) grows up to what the data may give.
    const std::int64_t rows =
        height == 0xFFFFFFFFll ? std::min({allowed / rowBytes, static_cast<std::int64_t>(GetLimit(ELimit::ImageHeight)),
                                           static_cast<std::int64_t>(GetLimit(ELimit::ImagePixels)) / width})
                               : height;
    if (rows <= 0 || rows > GetLimit(ELimit::ImageHeight) || rows * rowBytes > allowed ||
        width * rows > GetLimit(ELimit::ImagePixels))
        return false;
    m_params.m_iWidth = static_cast<int>(width);
    m_params.m_iHeight = static_cast<int>(rows);
    return true;
}

bool CJBIG2DecodeFilter::DecodePage() {
    m_bStarted = true;
    // An image of no known size is decoded only at the size its data prove.
    std::vector<unsigned char> unsized;
    const bool bUnsized = m_params.m_iWidth <= 0 || m_params.m_iHeight <= 0;
    if (bUnsized && !SizeFromData(unsized)) {
        BSE_TRACE("I", kComponent, "The image has no size and its data give none that they can fill.");
        Fail(kLimitExceededCode);
        return false;
    }
    // An image whose decoding takes far more memory than its size is damage (a region or page
    // of claimed gigapixels): the allocator refuses it, which bounds the time too.
    m_pAllocator =
        std::make_unique<SAllocator>(DecoderMemoryFor(m_params.m_iWidth, m_params.m_iHeight), this);
    m_nMessages = 0;
    m_pStopReason = nullptr;
    m_held.clear();
    Jbig2Allocator* allocator = &m_pAllocator->base;
    const std::uint64_t pageBytes = m_params.m_iWidth > 0 && m_params.m_iHeight > 0
                                        ? BitmapBytes(static_cast<std::uint64_t>(m_params.m_iWidth),
                                                      static_cast<std::uint64_t>(m_params.m_iHeight))
                                        : 0;

    std::uint64_t symbols = 0;
    if (m_params.m_pGlobals) {
        std::vector<unsigned char> globals;
        if (!ReadGlobals(globals)) {
            Fail(kLimitExceededCode);
            return false;
        }
        Jbig2Ctx* g = jbig2_ctx_new(allocator, JBIG2_OPTIONS_EMBEDDED, nullptr, LibraryMessage, this);
        if (!g) {
            Fail(m_pAllocator->refused ? kLimitExceededCode : kJBIG2DecodeError);
            return false;
        }
        CSegmentWalker walker(0, 0, pageBytes);
        if (!globals.empty()) {
            if (!FeedSegments(g, walker, globals.data(), globals.size()) ||
                (!m_bDataFailed && !FeedHeld(g, kStepAllowance + 4 * walker.GetPendingBytes()))) {
                AbandonDecoder();
                return false;
            }
            std::vector<unsigned char>().swap(m_held); // after a failure of the library
            if (m_bDataFailed)
                DataFailed();
        }
        m_pGlobalContext = jbig2_make_global_ctx(g);
        // Global segments after a damaged one are not decoded; the page is.
        m_bTruncated = walker.IsTruncated() || walker.IsDamaged();
        symbols = walker.GetSymbols();
    }

    m_pContext = jbig2_ctx_new(allocator, JBIG2_OPTIONS_EMBEDDED, m_pGlobalContext, LibraryMessage, this);
    if (!m_pContext) {
        Fail(m_pAllocator->refused ? kLimitExceededCode : kJBIG2DecodeError);
        return false;
    }
    // A page or region larger than the image's dictionary says is damage: it is cut to that
    // size.
    CSegmentWalker walker(static_cast<std::uint32_t>(std::max(m_params.m_iWidth, 0)),
                          static_cast<std::uint32_t>(std::max(m_params.m_iHeight, 0)), pageBytes, symbols);
    unsigned char buffer[8192];
    std::size_t nUnsizedFed = 0;
    for (;;) {
        std::size_t got = 0;
        unsigned char* chunk = buffer;
        if (bUnsized) {
            chunk = unsized.data() + nUnsizedFed;
            got = std::min(unsized.size() - nUnsizedFed, sizeof buffer);
            nUnsizedFed += got;
        } else {
            got = m_pInput->Read(buffer, sizeof buffer);
        }
        if (got == 0)
            break;
        if (!FeedSegments(m_pContext, walker, chunk, got)) {
            AbandonDecoder();
            return false;
        }
        if (m_bDataFailed) {
            DataFailed();
            break;
        }
        // A damaged segment ends the data: the page is made of the segments before it.
        if (walker.IsDamaged())
            break;
    }
    // A region of unknown length without its end marker: the library decodes it with the data
    // it has when the page is completed.
    if (!m_bDataFailed && !FeedHeld(m_pContext, kStepAllowance + 4 * walker.GetPendingBytes())) {
        AbandonDecoder();
        return false;
    }
    std::vector<unsigned char>().swap(m_held);
    m_bTruncated = m_bTruncated || walker.IsTruncated() || walker.IsDamaged();
    if (walker.IsSizeCut()) {
        BSE_TRACE("I", kComponent, "A page or region is larger than the image (%d x %d); cut to it.", m_params.m_iWidth,
                  m_params.m_iHeight);
        ReportError(GetErrorContext(), new CError(kLimitExceededCode));
    }
    // Completing the page decodes a region of unknown length left at the end, and may extend
    // a striped page.
    if (!RunLibrary(eComplete, m_pContext, nullptr, 0,
                    kStepAllowance + 2 * pageBytes + 4 * walker.GetPendingBytes() +
                        walker.GetUnfinishedBudget())) {
        AbandonDecoder();
        return false;
    }
    m_pImage = jbig2_page_out(m_pContext);
    if (m_pAllocator->refused) {
        Fail(kLimitExceededCode);
        return false;
    }
    if (!m_pImage) {
        Fail(kJBIG2DecodeError);
        return false;
    }
    const std::int64_t pixels =
        static_cast<std::int64_t>(m_pImage->width) * static_cast<std::int64_t>(m_pImage->height);
    if (m_pImage->width == 0 || m_pImage->height == 0 ||
        static_cast<std::int64_t>(m_pImage->width) > GetLimit(ELimit::ImageWidth) ||
        static_cast<std::int64_t>(m_pImage->height) > GetLimit(ELimit::ImageHeight) ||
        pixels > GetLimit(ELimit::ImagePixels)) {
        Fail(kLimitExceededCode);
        return false;
    }
    m_iWidth = static_cast<int>(m_pImage->width);
    m_iHeight = static_cast<int>(m_pImage->height);
    m_iRow = 0;
    return true;
}

bool CJBIG2DecodeFilter::DecodeMore() {
    if (!m_pInput)
        return false;
    if (!m_bStarted && !DecodePage())
        return false;
    if (!m_pImage)
        return false;
    if (m_iRow >= m_iHeight) {
        if (!m_error.empty())
            Fail(kJBIG2DecodeError);
        else if (m_bTruncated)
            Fail(kLimitExceededCode);
        return false;
    }
    // Up to about 64 KiB of rows at a time, black as 0.
    const std::size_t rowBytes = (static_cast<std::size_t>(m_iWidth) + 7) / 8;
    const int rows = std::max(1, std::min(m_iHeight - m_iRow, static_cast<int>(65536 / rowBytes)));
    unsigned char* out = ReserveOutput(rowBytes * static_cast<std::size_t>(rows));
    const unsigned char lastMask = static_cast<unsigned char>(0xFF << ((8 - m_iWidth % 8) % 8));
    for (int r = 0; r < rows; ++r, ++m_iRow) {
        const unsigned char* in = m_pImage->data + static_cast<std::size_t>(m_iRow) * m_pImage->stride;
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i] = static_cast<unsigned char>(~in[i]);
        out[rowBytes - 1] &= lastMask;
        out += rowBytes;
    }
    CommitOutput(rowBytes * static_cast<std::size_t>(rows));
    return true;
}

// ---------------------------------------------------------------------------
// CJBIG2EncodeFilter

namespace {

CCCITTFaxParameters MMRSettings(int width) {
    CCCITTFaxParameters p;
    p.m_iK = -1;
    p.m_iColumns = width;
    p.m_bBlackIs1 = false; // the rows given have 0 for black
    p.m_bEndOfBlock = true;
    return p;
}

void Put32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

std::uint32_t PixelsPerMetre(double dpi) {
    if (!(dpi > 0) || dpi > 1e6)
        return 0;
    return static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
}

} // namespace

CJBIG2EncodeFilter::CJBIG2EncodeFilter(IBasicStream<unsigned char>* output, const CJBIG2Parameters& params,
                                       IErrorContext* errorContext)
    : CBufferedEncodeFilter(output, errorContext), m_params(params), m_encoder(MMRSettings(params.m_iWidth)) {
    if (m_encoder.IsValid())
        m_row.resize(m_encoder.GetRowBytes());
}

CJBIG2EncodeFilter::~CJBIG2EncodeFilter() {
    Close();
}

bool CJBIG2EncodeFilter::IsValid() const {
    return CBufferedEncodeFilter::IsValid() && m_encoder.IsValid();
}

void CJBIG2EncodeFilter::TakeCoded() {
    const std::vector<unsigned char>& coded = m_encoder.GetOutput();
    m_coded.insert(m_coded.end(), coded.begin(), coded.end());
    m_encoder.ClearOutput();
}

std::size_t CJBIG2EncodeFilter::OnWrite(const unsigned char* data, std::size_t n) {
    if (!IsValid())
        return 0;
    std::size_t taken = 0;
    while (taken < n) {
        std::size_t part = std::min(n - taken, m_row.size() - m_nRowFill);
        std::memcpy(m_row.data() + m_nRowFill, data + taken, part);
        m_nRowFill += part;
        taken += part;
        if (m_nRowFill == m_row.size()) {
            if (m_encoder.GetRowCount() >= GetLimit(ELimit::ImageHeight))
                return 0;
            m_encoder.EncodeRow(m_row.data());
            m_nRowFill = 0;
            TakeCoded();
        }
    }
    return taken;
}

bool CJBIG2EncodeFilter::Put(const void* data, std::size_t n) {
    return m_pOutput && m_pOutput->WriteAll(static_cast<const unsigned char*>(data), n);
}

bool CJBIG2EncodeFilter::PutSegmentHeader(std::uint32_t number, unsigned type, std::uint32_t length) {
    // Number, flags (type; one-byte page association), no referred-to segments,
    // page 1, data length.
    unsigned char h[11];
    Put32(h, number);
    h[4] = static_cast<unsigned char>(type & 0x3F);
    h[5] = 0;
    h[6] = 1;
    Put32(h + 7, length);
    return Put(h, sizeof h);
}

bool CJBIG2EncodeFilter::OnClose() {
    if (!IsValid())
        return false;
    // Complete the last row and the rows up to the given height with white.
    if (m_nRowFill > 0) {
        std::memset(m_row.data() + m_nRowFill, 0xFF, m_row.size() - m_nRowFill);
        m_encoder.EncodeRow(m_row.data());
        m_nRowFill = 0;
    }
    if (m_encoder.GetRowCount() < m_params.m_iHeight) {
        std::memset(m_row.data(), 0xFF, m_row.size());
        while (m_encoder.GetRowCount() < m_params.m_iHeight &&
               m_encoder.GetRowCount() < GetLimit(ELimit::ImageHeight)) {
            m_encoder.EncodeRow(m_row.data());
            TakeCoded();
        }
    }
    const std::uint32_t width = static_cast<std::uint32_t>(m_params.m_iWidth);
    const std::uint32_t height = static_cast<std::uint32_t>(m_encoder.GetRowCount());
    m_encoder.Finish();
    TakeCoded();

    bool ok = true;
    // Page information: size, resolution, flags (eventually lossless, default
    // pixel 0, combination operator OR), no striping.
    unsigned char page[19];
    Put32(page, width);
    Put32(page + 4, height);
    Put32(page + 8, PixelsPerMetre(m_params.m_dXResolution));
    Put32(page + 12, PixelsPerMetre(m_params.m_dYResolution));
    page[16] = 0x01;
    page[17] = 0;
    page[18] = 0;
    ok = ok && PutSegmentHeader(0, kPageInformation, sizeof page) && Put(page, sizeof page);

    // The generic region: region information (size, position 0, 0, operator OR),
    // then the region flags (MMR) and the coded rows.
    unsigned char region[18];
    Put32(region, width);
    Put32(region + 4, height);
    Put32(region + 8, 0);
    Put32(region + 12, 0);
    region[16] = 0;
    region[17] = 0x01;
    ok = ok &&
         PutSegmentHeader(1, kImmediateLosslessGenericRegion,
                          static_cast<std::uint32_t>(sizeof region + m_coded.size())) &&
         Put(region, sizeof region) && (m_coded.empty() || Put(m_coded.data(), m_coded.size()));
    ok = ok && PutSegmentHeader(2, kEndOfPage, 0);
    m_coded.clear();
    m_coded.shrink_to_fit();
    return CBufferedEncodeFilter::OnClose() && ok;
}

} // namespace BSE
