// Font descriptors, embedded font files with their programs, and renaming after a subset.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "base/trace.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/programs/type1program.h"
#include "pdf/document/document.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/name.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "streams/cachedstream.h"
#include "streams/filter.h"
#include "streams/memorystream.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "text/fonts/fontdetail.h"

namespace PDF {

using namespace FontDetail;

namespace {

// The decoded program data that font files keep, together, and the reads of programs that
// decoded a stream.
std::atomic<std::size_t> g_nDecodedKept{0};
std::atomic<std::size_t> g_nStreamDecodes{0};

// The bytes of decoded data the font files may keep still.
std::size_t DecodedDataRoom() {
    // The minimum keeps the unsigned subtraction from wrapping: with a count at or above the bound
    // the room is 0.
    return CFontFile::kDecodedDataBound - std::min(CFontFile::kDecodedDataBound, g_nDecodedKept.load());
}

// A stream that hands on what a decoded stream gives and records it, up to a bound (past it
// the record is dropped), noting a failed read and the end of the data.
class CRecordingStream : public BSE::CDelegateFilter {
public:
    CRecordingStream(IByteStream* pInner, std::size_t nBound)
        : CDelegateFilter(pInner, nullptr), m_nBound(nBound) {}
    std::size_t Read(unsigned char* buffer, std::size_t n) override {
        // Going through ReadEx means both ways of reading record. The caller sees 0 for a failed
        // read as for the end, but m_bFailed still tells them apart.
        const std::ptrdiff_t got = ReadEx(buffer, n);
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
    std::ptrdiff_t ReadEx(unsigned char* buffer, std::size_t n) override {
        const std::ptrdiff_t got = CDelegateFilter::ReadEx(buffer, n);
        if (got < 0) {
            m_bFailed = true;
        } else if (got == 0) {
            // A result of 0 means the end only when bytes were asked for; a request for 0 bytes
            // gives 0 anywhere in the stream.
            m_bEnd = m_bEnd || n > 0;
        } else if (!m_bOver) {
            // The record stays within the bound, so this subtraction cannot wrap, while adding the
            // sizes first could overflow. With a bound of 10 and 8 bytes recorded, a read of 3
            // exceeds the 2 left and drops the record. With a bound of 0 the first byte does so,
            // and nothing is stored.
            if (static_cast<std::size_t>(got) > m_nBound - m_data.size()) {
                m_bOver = true;
                // Swapping with a temporary gives the memory back at once, which clear() need not
                // do.
                std::string().swap(m_data);
            } else {
                m_data.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
            }
        }
        return got;
    }
    // The whole data, read to their end without a failed read; empty otherwise.
    bool IsComplete() const { return m_bEnd && !m_bFailed && !m_bOver; }
    // A dropped record reports one more than the bound, so that it reads as too large for the room
    // it was given.
    std::size_t GetRecorded() const { return m_bOver ? m_nBound + 1 : m_data.size(); }
    // The string is moved out, so the recorded size has to be asked for before this call.
    std::string TakeData() { return std::move(m_data); }

protected:
    ~CRecordingStream() override = default;

private:
    std::size_t m_nBound;
    std::string m_data;
    bool m_bEnd = false;
    bool m_bFailed = false;
    bool m_bOver = false;
};

// Decoded data kept, given as the decoded stream gave them: with the length it told (unknown
// for a filter's data) and its block size.
class CDecodedDataStream : public BSE::CSpanStream {
public:
    // The data come by reference, beside the owner that holds them. The shared pointer keeps that
    // owner alive as long as the stream, even if the font file drops its decoded data meanwhile.
    CDecodedDataStream(std::shared_ptr<const void> pOwner, const std::string& data, std::int64_t nGivenLength,
                       std::size_t nBlockSize)
        : CSpanStream(reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<std::int64_t>(data.size())),
          m_pOwner(std::move(pOwner)), m_nGivenLength(nGivenLength), m_nBlockSize(nBlockSize) {}
    std::int64_t GetLength() override { return m_nGivenLength; }
    std::size_t GetBlockSize() override { return m_nBlockSize; }

protected:
    ~CDecodedDataStream() override = default;

private:
    std::shared_ptr<const void> m_pOwner;
    std::int64_t m_nGivenLength;
    std::size_t m_nBlockSize;
};

// A UTF-16 name as the bytes of a PDF name (UTF-8; PDFDocEncoding-like bytes when it is
// not valid).
std::string NameBytes(const unsigned short* name) {
    // A UTF-16 unit takes at most three bytes in UTF-8 and a surrogate pair four for its two
    // units, so four per unit leaves room, and the extra four cover the terminator.
    std::vector<char> buffer(Length(name) * 4 + 4, 0);
    if (BSE::Utf16ToUtf8(name, BSE::kZeroTerminated, buffer.data(), buffer.size()) > 0)
        return buffer.data();
    // Without a valid conversion, units below 0x100 go out as one byte and the others as a
    // question mark: 0x00E9 gives the byte E9, 0x20AC gives '?'.
    std::string s;
    for (std::size_t i = 0; name != nullptr && name[i] != 0; ++i)
        s += name[i] < 0x100 ? static_cast<char>(name[i]) : '?';
    return s;
}

} // namespace

// CFontBase --------------------------------------------------------------------------------

int CFontBase::GetObjectNumber() const {
    // An unpinned font answers from the number that Unpin remembered, with no object held. In both
    // cases 0 means that there is no number.
    if (m_nUnpinned != 0)
        return m_nUnpinned;
    CObject* pObject = GetHeldObject();
    return pObject != nullptr && pObject->IsIndirect() ? std::max(pObject->GetObjNumber(), 0) : 0;
}

// Gives up the reference to the object and keeps its number, from which Repin fetches it again.
// Repin asks this document's file for generation 0, so an object of another file or generation is
// refused, as is one that is loaded, dirty or locked. A true result means unpinned, also when it
// was so before.
bool CFontBase::Unpin() {
    if (m_nUnpinned != 0)
        return true;
    auto* pIndirect = dynamic_cast<CIndirectObject*>(GetHeldObject());
    if (pIndirect == nullptr || m_pDocument == nullptr || !m_pDocument->IsOpenedForReading() ||
        pIndirect->GetFile() != m_pDocument->GetFile() || pIndirect->GetObjNumber() <= 0 ||
        pIndirect->GetGenNumber() != 0 || pIndirect->IsLoaded() || pIndirect->IsDirty() || pIndirect->IsLocked())
        return false;
    // The object may live on in the file's table, so its pointer back to this font is cleared
    // before the reference goes. It is compared first because the user data may belong to another
    // semantic object.
    if (pIndirect->GetUserData() == static_cast<CPtrSemanticObject*>(this))
        pIndirect->SetUserData(nullptr);
    m_nUnpinned = pIndirect->GetObjNumber();
    m_pObject = CObjectPtr();
    return true;
}

// Examines the object without pinning it again: an unpinned one is looked up in the file's table
// of held objects. With bUnlocked set, a locked object does not count as unchanged.
bool CFontBase::IsUnchangedIndirect(bool bUnlocked) const {
    CIndirectObject* pIndirect = nullptr;
    if (m_nUnpinned == 0)
        pIndirect = dynamic_cast<CIndirectObject*>(GetHeldObject());
    else if (CFileImpl* pFile = m_pDocument->GetFile())
        pIndirect = pFile->GetMainTable().GetHeldObject(m_nUnpinned);
    // No object here means two things. For an unpinned font the table holds none, and Unpin let go
    // of a clean object, so it counts as unchanged. For a pinned font the object is not an
    // indirect one, and the answer is false.
    if (pIndirect == nullptr)
        return m_nUnpinned != 0;
    return !pIndirect->IsDirty() && !(bUnlocked && pIndirect->IsLocked());
}

// Const towards callers, since the font still stands for the same object and only the way it is
// held changes; hence the cast.
void CFontBase::Repin() const {
    auto* pThis = const_cast<CFontBase*>(this);
    const int n = m_nUnpinned;
    pThis->m_nUnpinned = 0;
    if (CFileImpl* pFile = m_pDocument->GetFile())
        pThis->m_pObject = pFile->GetObject(n, 0);
}

// CFontDescriptor --------------------------------------------------------------------------

CFontDescriptor::~CFontDescriptor() {
    // The object can outlive this descriptor, so a pointer back to it must not remain. User data
    // that point elsewhere are left alone.
    CObject* pObject = GetHeldObject();
    if (pObject != nullptr && pObject->GetUserData() == static_cast<CPtrSemanticObject*>(this))
        pObject->SetUserData(nullptr);
    // Takes this descriptor off the holder count of its font file.
    SetFontFile(nullptr);
}

// Records 1 for a program known to be TrueType and 2 for one known not to be. When the file cannot
// tell yet, the earlier value stays, and the release mark is likewise set here but not cleared.
void CFont::NoteProgramKind(const CFontFile* pFile) {
    if (CFontFile::IsKnownTrueType(pFile))
        m_nProgramKind = 1;
    else if (CFontFile::IsKnownNonTrueType(pFile))
        m_nProgramKind = 2;
    if (pFile != nullptr && pFile->WasReleased())
        m_bProgramReleased = true;
}

// Builds a 64-bit identity. A descriptor with its own object gets the object number in the upper
// half and a hash of text, encoding and bits in the lower: object 5 gives 5 << 32 plus 32 hash
// bits. Another gets its address with bit 63 set. Object numbers are positive ints and leave that
// bit clear, so the two kinds cannot meet. An address identifies the descriptor only during its
// lifetime.
CFontDescriptor::TIdentity CFontDescriptor::GetIdentity() const {
    const SFontCacheKey& key = m_cacheKey;
    if (key.m_nObject <= 0 || (key.m_nBits & SFontCacheKey::eDirect) != 0)
        return uint64_t(1) << 63 | static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(this));
    // The text's number may change when it is given up and held again: its hash does not.
    uint64_t h = GetDocument() != nullptr ? GetDocument()->HashOfFontKeyText(key.m_nText) : key.m_nText;
    h ^= static_cast<uint64_t>(static_cast<uint32_t>(key.m_nEncoding)) << 8 ^ key.m_nBits;
    // The finalizer of SplitMix64: every input bit reaches the upper half.
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    // The upper half of the mixed hash is used, moved down into the 32 bits below the object
    // number.
    return static_cast<uint64_t>(static_cast<uint32_t>(key.m_nObject)) << 32 | (h >> 32);
}

// The new file gains its holder before the old one loses its own, so setting the same file again
// does not let the count touch zero in between. The descriptor counts as a holder but does not
// delete the file.
void CFontDescriptor::SetFontFile(CFontFile* pFontFile) {
    if (pFontFile != nullptr)
        pFontFile->m_holders.Add();
    if (m_pFontFile != nullptr)
        m_pFontFile->m_holders.Remove();
    m_pFontFile = pFontFile;
}

// A missing entry, a value that is not a number and a value that is not finite give 0, so a caller
// cannot tell these from a real zero.
double CFontDescriptor::Real(const CFontDescriptor* p, const char* szKey) {
    if (p == nullptr)
        return 0;
    CObjectPtr pValue = Entry(p->GetObject(), szKey);
    if (!IsNumber(pValue))
        return 0;
    const double d = pValue->GetRealValue();
    return std::isfinite(d) ? d : 0;
}

int CFontDescriptor::GetFlags(const CFontDescriptor* p) {
    if (p == nullptr)
        return 0;
    CObjectPtr pFlags = Entry(p->GetObject(), "Flags");
    return IsNumber(pFlags) ? static_cast<int>(pFlags->GetIntegerValue()) : 0;
}

// Without a descriptor the box is left as the caller filled it, so it needs a value beforehand.
void CFontDescriptor::GetFontBBox(const CFontDescriptor* p, SFontRect& box) {
    if (p == nullptr)
        return;
    BSE::CRect r = ReadRect(Entry(p->GetObject(), "FontBBox"));
    r.Normalize();
    box.x1 = r.x1;
    box.y1 = r.y1;
    box.x2 = r.x2;
    box.y2 = r.y2;
}

CString CFontDescriptor::GetCharSet(const CFontDescriptor* p) {
    if (p == nullptr)
        return CString();
    CObjectPtr pValue = Entry(p->GetObject(), "CharSet");
    return !pValue.IsNull() && pValue->IsString() ? pValue->GetStringValue() : CString();
}

// Gives 1, 2 or 3 for the first of the three keys present, in this order, and 0 for none. A direct
// entry counts here too, unlike in the first search of GetFontFile.
int CFontDescriptor::GetFontFileKind(const CFontDescriptor* p) {
    if (p == nullptr)
        return 0;
    static const char* const kKeys[] = {"FontFile", "FontFile2", "FontFile3"};
    for (int i = 0; i < 3; ++i)
        if (!Entry(p->GetObject(), kKeys[i]).IsNull())
            return i + 1;
    return 0;
}

// Finds the file once and remembers it. A failed search is not remembered, so a later call looks
// again. The first indirect entry wins over an earlier direct one: with a direct FontFile and an
// indirect FontFile2, the second is taken.
CFontFile* CFontDescriptor::GetFontFile(CFont* pFont) {
    if (m_pFontFile != nullptr)
        return m_pFontFile;
    CObject* pDict = GetObject();
    CObjectPtr pChosen;
    for (const char* szKey : {"FontFile", "FontFile2", "FontFile3"}) {
        CObjectPtr p = Entry(pDict, szKey);
        if (!p.IsNull() && p->IsIndirect()) {
            pChosen = p;
            break;
        }
    }
    // With no indirect entry, FontFile3 is the one key still accepted as a direct object.
    if (pChosen.IsNull())
        pChosen = Entry(pDict, "FontFile3");
    if (pChosen.IsNull() || m_pDocument == nullptr)
        return nullptr;
    SetFontFile(m_pDocument->GetFontFile(pFont, pChosen));
    return m_pFontFile;
}

// The program returned still belongs to the font file, which may delete it when it is released,
// parked or replaced. A descriptor without a font file gives null silently; the trace is for a
// file that is there but cannot be read.
CFontProgram* CFontDescriptor::LoadFontProgram(CFontDescriptor* p, CFont* pFont) {
    if (p == nullptr)
        return nullptr;
    CFontFile* pFile = p->GetFontFile(pFont);
    if (pFile == nullptr)
        return nullptr;
    CFontProgram* pProgram = CFontFile::GetFontProgram(pFile);
    if (pProgram == nullptr) {
        CObjectPtr pName = Entry(p->GetObject(), "FontName");
        BSE_TRACE("E", kFontComponent, "Couldn't read font program for font %s.",
                  !pName.IsNull() && pName->IsName() ? pName->GetName() : "(null)");
    }
    return pProgram;
}

// CFontFile --------------------------------------------------------------------------------

struct CFontFile::SDecodedData {
    std::string m_data;
    // What the decoded stream told of itself.
    std::int64_t m_nGivenLength = -1;
    std::size_t m_nBlockSize = 1;
    SDecodedData() = default;
    SDecodedData(const SDecodedData&) = delete;
    SDecodedData& operator=(const SDecodedData&) = delete;
    // Gives back the bytes that ReadProgram counted when it kept the data. The size must therefore
    // stay what it was then, and copying is forbidden so that the same bytes are not subtracted
    // twice.
    ~SDecodedData() { g_nDecodedKept -= m_data.size(); }
};

CFontFile::~CFontFile() {
    // Must come while the list is still reachable: its neighbours and the list's ends would
    // otherwise keep pointing to a deleted file.
    Unlink();
    delete m_pProgram;
}

// True when the file holds no state that reading its stream again would not restore: not pinned,
// read, kept, held or listed, and nothing parked.
bool CFontFile::IsIdle() const {
    return !IsPinned() && !m_bRead && !m_bKept && !m_bHeld && !m_bLinked && m_pProgram == nullptr &&
           (m_pParked == nullptr || !m_pParked->HoldsParking());
}

// The read flag and the program are not tested, because ReleaseProgram resets both. Being linked
// is required, since ReleaseProgram refuses a file that is on no list.
bool CFontFile::IsIdleOnceReleased() const {
    return !IsPinned() && !m_bKept && !m_bHeld && m_bLinked &&
           (m_pParked == nullptr || !m_pParked->HoldsParking());
}

// The value -1 means that no data are kept, as distinct from kept data of length 0.
std::int64_t CFontFile::GetDecodedLength() const {
    return m_pParked != nullptr && m_pParked->m_pDecoded != nullptr
               ? static_cast<std::int64_t>(m_pParked->m_pDecoded->m_data.size())
               : -1;
}

std::size_t CFontFile::GetDecodedDataBytes() {
    return g_nDecodedKept.load();
}

std::size_t CFontFile::GetStreamDecodes() {
    return g_nStreamDecodes.load();
}

// Where a neighbour is missing, the list's own end is corrected instead, so one pair of
// assignments serves the ends and the middle. In a list of A (newest), B and C (oldest), removing
// C clears B's older link and makes B the oldest.
void CFontFile::Unlink() {
    if (!m_bLinked)
        return;
    (m_pNewer != nullptr ? m_pNewer->m_pOlder : m_pList->m_pNewest) = m_pOlder;
    (m_pOlder != nullptr ? m_pOlder->m_pNewer : m_pList->m_pOldest) = m_pNewer;
    m_pNewer = m_pOlder = nullptr;
    m_bLinked = false;
    --m_pList->m_nCount;
}

// Puts the file at the newest end, so the list runs by last use and Release takes from the other
// end. A kept file, or one without a program, is not listed because there is nothing that may be
// released.
void CFontFile::LinkFirst() {
    if (m_pList == nullptr || m_bKept || m_pProgram == nullptr)
        return;
    if (m_bLinked) {
        if (m_pList->m_pNewest == this)
            return;
        Unlink();
    }
    m_pOlder = m_pList->m_pNewest;
    (m_pOlder != nullptr ? m_pOlder->m_pNewer : m_pList->m_pOldest) = this;
    m_pList->m_pNewest = this;
    m_bLinked = true;
    ++m_pList->m_nCount;
}

void CFontFile::SetProgramList(SProgramList* pList) {
    // Unlinking works on the old list's ends and count, so it has to precede the change of
    // m_pList.
    Unlink();
    m_pList = pList;
    if (pList == nullptr)
        m_bKept = true;
    else
        LinkFirst();
}

// Takes the program off the release list, so a bound can no longer delete it. Without bParkable it
// is also held, which makes ParkProgram refuse it; a later call with bParkable does not lift that.
void CFontFile::KeepProgram(CFontFile* p, bool bParkable) {
    if (p == nullptr)
        return;
    p->Unlink();
    p->m_bKept = true;
    if (!bParkable)
        p->m_bHeld = true;
}

void CFontFile::KeepFontProgram(CFont* pFont, bool bParkable) {
    CFontDescriptor* pDescriptor = pFont != nullptr ? pFont->GetFontDescriptor() : nullptr;
    if (pDescriptor != nullptr)
        KeepProgram(pDescriptor->GetFontFile(pFont), bParkable);
}

// Releases the least recently used programs until the count fits; a bound of 0 means no limit.
// With a bound of 3 and 5 programs listed, the two oldest go. A successful ReleaseProgram unlinks
// the oldest file, so the loop moves on.
void CFontFile::SProgramList::Release() {
    while (m_nBound > 0 && m_nCount > m_nBound && m_pOldest != nullptr)
        if (!m_pOldest->ReleaseProgram())
            break;
}

// Deletes the program and marks the file unread, so the next GetFontProgram reads it again.
// Program pointers handed out before are invalid afterwards. The released mark stays, and lets
// that later read be counted as a repeat.
bool CFontFile::ReleaseProgram() {
    // Only a file of a document with a bound is on a list.
    if (!m_bLinked || m_pList == nullptr)
        return false;
    SProgramList* pList = m_pList;
    Unlink();
    delete m_pProgram;
    m_pProgram = nullptr;
    m_bRead = false;
    m_bReleased = true;
    ++pList->m_nReleased;
    return true;
}

void CFontFile::SProgramList::Clear() {
    if (m_nReleased > 0)
        BSE_TRACE("D", kFontComponent, "Font programs released: %ld, read again: %ld.", m_nReleased, m_nReread);
    if (m_pType1Models != nullptr)
        BSE_TRACE("D", kFontComponent, "Type 1 programs parsed: %ld, sharing a model read before: %ld.",
                  m_pType1Models->GetParsed(), m_pType1Models->GetShared());
    // Unlinking the oldest file makes the next newer one the oldest, until the list is empty. The
    // programs stay with their files, which can no longer join this list.
    while (m_pOldest != nullptr) {
        CFontFile* p = m_pOldest;
        p->Unlink();
        p->m_pList = nullptr;
    }
}

// An OpenType program counts as repaired when either its tables or its outlines were. Other kinds,
// and null, give false.
bool CFontFile::WasRepaired(CFontProgram* pProgram) {
    if (auto* p = dynamic_cast<CFontProgramTrueType*>(pProgram))
        return p->GetModel().m_bRepaired;
    if (auto* p = dynamic_cast<CFontProgramOpenType*>(pProgram))
        return p->GetTablePart().GetModel().m_bRepaired || p->GetOutlinePart().GetModel().repaired;
    if (auto* p = dynamic_cast<CFontProgramType1C*>(pProgram))
        return p->GetModel().repaired;
    return false;
}

bool CFontFile::WasDamaged(CFontProgram* pProgram) {
    if (auto* p = dynamic_cast<CFontProgramTrueType*>(pProgram))
        return p->GetModel().m_bTableCut || p->GetModel().m_bGlyphsLost;
    if (auto* p = dynamic_cast<CFontProgramOpenType*>(pProgram))
        return p->GetTablePart().GetModel().m_bTableCut || p->GetTablePart().GetModel().m_bGlyphsLost;
    return false;
}

// Returns the program, reading or restoring it on the first call. The file stays the owner unless
// bGive is set.
CFontProgram* CFontFile::GetFontProgram(CFontFile* p, bool bGive) {
    if (p == nullptr)
        return nullptr;
    if (!p->m_bRead) {
        // Set before the read and whatever its outcome, so a program that cannot be read gives
        // null on later calls without another attempt.
        p->m_bRead = true;
        if (p->IsProgramParked()) {
            // A parked program comes back from its written bytes or, unchanged, from the stream,
            // kept as before.
            SParked& parked = *p->m_pParked;
            // Source form means that the usage alone was parked: the program is read from the
            // stream and the usage laid over it. Otherwise the parked bytes rebuild the program by
            // themselves.
            if (parked.m_pProgram->IsSourceForm()) {
                p->m_pProgram = p->ReadProgram();
                if (p->m_pProgram != nullptr)
                    parked.m_pProgram->SetUsage(p->m_pProgram);
                // The digest outlasts the parked program, so the next ParkProgram can do without
                // reading the stream for a comparison.
                parked.m_sourceDigest = parked.m_pProgram->GetSourceDigest();
            } else {
                p->m_pProgram = parked.m_pProgram->Restore().release();
            }
            parked.m_pProgram.reset();
            // Nothing kept: the part goes too.
            if (!parked.HoldsParking() && parked.m_pDecoded == nullptr)
                p->m_pParked.reset();
        } else {
            p->m_pProgram = p->ReadProgram();
        }
        if (p->m_bReleased && p->m_pList != nullptr) {
            ++p->m_pList->m_nReread;
        }
        // This answer outlives the program: releasing it, parking it or giving it away does not
        // reset it. A failed read records 0.
        p->m_nTrueType = dynamic_cast<CFontProgramTrueType*>(p->m_pProgram) != nullptr ? 1 : 0;
        // A repaired program is kept: reading it again would repeat the repair and its traces.
        if (p->m_pProgram != nullptr && WasRepaired(p->m_pProgram))
            p->m_bKept = true;
    }
    CFontProgram* pProgram = p->m_pProgram;
    if (bGive) {
        // The caller now owns the program. The file forgets it without deleting it and returns to
        // the unread state, so a later call reads a fresh one.
        p->Unlink();
        p->m_pProgram = nullptr;
        p->m_bRead = false;
    } else {
        // Using the program makes it the newest on the list. No program is released here; that
        // waits for a call of the list's Release.
        p->LinkFirst();
    }
    return pProgram;
}

CFontProgram* CFontFile::ReadProgram() {
    // Data kept are read as the stream was (through the same cache).
    if (m_pParked != nullptr && m_pParked->m_pDecoded != nullptr) {
        const std::shared_ptr<const SDecodedData> pDecoded = m_pParked->m_pDecoded;
        BSE::CObjectPtr<IByteStream> pKept(new CDecodedDataStream(
            pDecoded, pDecoded->m_data, pDecoded->m_nGivenLength, pDecoded->m_nBlockSize));
        return CreateProgram(pKept.Get());
    }
    CObject* pStream = GetObject();
    BSE::CObjectPtr<IByteStream> pData(pStream != nullptr ? pStream->OnGetDecodedStream() : nullptr);
    if (pData.IsNull() || !pData->IsValid())
        return nullptr;
    ++g_nStreamDecodes;
    // Both answers are stored with the kept data, so that CDecodedDataStream can repeat them on a
    // later read.
    const std::int64_t nGivenLength = pData->GetLength();
    const std::size_t nBlockSize = pData->GetBlockSize();
    // Recorded while they may still fit the bound, where the document keeps them.
    const std::size_t nRoom = m_pDocument != nullptr && m_pDocument->MayKeepDecodedFontData()
                                  ? DecodedDataRoom()
                                  : 0;
    // The recorder sits between the decoder and the cache, so it records what the cache draws from
    // the decoder and not what the program asks of the cache.
    BSE::CObjectPtr<CRecordingStream> pRecording(new CRecordingStream(pData.Get(), nRoom));
    BSE::CObjectPtr<IByteStream> pCached(new BSE::CCachedInputStream(pRecording.Get()));
    CFontProgram* pProgram = CreateProgramFromCache(pCached.Get());
    // The data are kept for a program that a later read would give again (not a repaired one:
    // that would repeat the repair) when they fit the bound: read on to their end first (from
    // where the program stands, in case it reads on). A Type 1 program is neither parked nor
    // compared, and its later reads take the document's Type 1 models: its data would only
    // wait, a long document's fonts filling the bound through the analysis.
    if (pProgram == nullptr || nRoom == 0 || WasRepaired(pProgram) ||
        dynamic_cast<CFontProgramType1*>(pProgram) != nullptr ||
        pRecording->GetRecorded() > DecodedDataRoom())
        return pProgram;
    const std::int64_t nAt = pCached->Tell();
    const bool bEnd = pCached->Skip(-1);
    pCached->Seek(nAt);
    // The count is taken last, since it reserves the bytes: if an earlier test fails, nothing has
    // been reserved. The bound is tested again here because the counter is shared by the font
    // files and may have grown since the room was computed.
    if (!bEnd || !pRecording->IsComplete() || !pData->IsValid() ||
        !TakeWithinBound(g_nDecodedKept, pRecording->GetRecorded(), kDecodedDataBound))
        return pProgram;
    auto pDecoded = std::make_shared<SDecodedData>();
    pDecoded->m_data = pRecording->TakeData();
    // A string grown by appending can hold spare capacity, which the count of kept bytes does not
    // include.
    pDecoded->m_data.shrink_to_fit();
    pDecoded->m_nGivenLength = nGivenLength;
    pDecoded->m_nBlockSize = nBlockSize;
    if (m_pParked == nullptr)
        m_pParked = std::make_unique<SParked>();
    m_pParked->m_pDecoded = std::move(pDecoded);
    // The document is not null here: without one the room would have been 0 and the method would
    // have returned above.
    m_pDocument->NoteDecodedFontDataKept();
    return pProgram;
}

CFontProgram* CFontFile::CreateProgram(IByteStream* pData) {
    BSE::CObjectPtr<IByteStream> pCached(new BSE::CCachedInputStream(pData));
    return CreateProgramFromCache(pCached.Get());
}

CFontProgram* CFontFile::CreateProgramFromCache(IByteStream* pCached) {
    // A file on a release list reads through the document's Type 1 models: a program of data
    // read before takes the model read then.
    if (m_pList != nullptr) {
        // The models are created at the first read and belong to the list, so the files on it
        // share them.
        if (m_pList->m_pType1Models == nullptr)
            m_pList->m_pType1Models = std::make_shared<CType1ModelCache>();
        return m_pList->m_pType1Models->Create(pCached);
    }
    return CFontProgram::Create(pCached, nullptr, true);
}

const std::string& CFontFile::SourceDigest() const {
    // The result is a reference, so the empty answer needs an object that outlives the call.
    static const std::string kNone;
    return m_pParked != nullptr ? m_pParked->m_sourceDigest : kNone;
}

// Replaces a kept program by a more compact parked form, from which GetFontProgram brings it back.
// Programs that are not kept are left to the release list, and held ones are refused. After a true
// result, program pointers obtained earlier are invalid.
bool CFontFile::ParkProgram(bool bDropTag) {
    if (m_pProgram == nullptr || !m_bKept || m_bHeld || IsProgramParked())
        return false;
    // The program read again from the stream (not a repaired one: that would repeat the repair
    // and its traces), against which an unchanged program is parked as its usage alone; not
    // needed when a program read from it was parked so before (its digest tells), nor read again
    // once a park found that the program is not the stream's.
    std::unique_ptr<CFontProgram> pSource;
    const bool bCompare = SourceDigest().empty() && (m_pParked == nullptr || !m_pParked->m_bNotSource) &&
                          !WasRepaired(m_pProgram) && dynamic_cast<CFontProgramType1*>(m_pProgram) == nullptr;
    if (bCompare) {
        // The stream's object goes again if the read loaded it.
        auto* pIndirect = dynamic_cast<CIndirectObject*>(GetObject());
        const bool bLoaded = pIndirect != nullptr && pIndirect->IsLoaded();
        pSource.reset(ReadProgram());
        if (pIndirect != nullptr && !bLoaded)
            pIndirect->Unload();
        if (pSource != nullptr && WasRepaired(pSource.get()))
            pSource.reset();
    }
    std::unique_ptr<CParkedFontProgram> pParked =
        CParkedFontProgram::Park(m_pProgram, bDropTag, pSource.get(), SourceDigest());
    // When parking is refused, the program stays in use as it was, though the read for the
    // comparison may have left decoded data in m_pParked.
    if (pParked == nullptr)
        return false;
    delete m_pProgram;
    m_pProgram = nullptr;
    m_bRead = false;
    // The part may exist already, from that read or from an earlier park, and then its digest and
    // marks must survive.
    if (m_pParked == nullptr)
        m_pParked = std::make_unique<SParked>();
    m_pParked->m_pProgram = std::move(pParked);
    if (!m_pParked->m_pProgram->IsSourceForm()) {
        if (bCompare)
            m_pParked->m_bNotSource = true;
        // The program comes back from its own bytes: the stream's data are not read again.
        m_pParked->m_pDecoded.reset();
    }
    return true;
}

// Takes ownership of the program and drops the old one with whatever was parked. Passing the
// current program again does not delete it. Null leaves the file unread, so the next
// GetFontProgram reads the stream.
void CFontFile::SetFontProgram(CFontProgram* pProgram) {
    m_pParked.reset();
    if (pProgram != m_pProgram)
        delete m_pProgram;
    m_pProgram = pProgram;
    m_bRead = pProgram != nullptr;
    m_nTrueType = dynamic_cast<CFontProgramTrueType*>(pProgram) != nullptr ? 1 : 0;
    // The stream does not hold this program, so releasing it would lose it.
    KeepProgram(this);
}

bool CFontFile::WriteFontProgram(unsigned int nFlags, const char* szFilter) {
    CFontProgram* pProgram = GetFontProgram(this);
    if (pProgram == nullptr)
        return false;
    // Kept before the character maps are reduced, because a release would bring back the program
    // as the stream had it.
    KeepProgram(this);
    // The stream gets other data.
    if (m_pParked != nullptr)
        m_pParked->m_pDecoded.reset();
    pProgram->ReduceCMaps(nFlags);
    // The low three flag bits with value 1 select the composite form: flags 9 give 9 & 7 = 1 and
    // select it, flags 10 give 2 and do not.
    return WriteFontProgram(GetObject(), pProgram, (nFlags & 7) == 1, szFilter);
}

bool CFontFile::WriteFontProgram(CObject* pStream, CFontProgram* pProgram, bool bCID, const char* szFilter) {
    if (pProgram == nullptr || BSE::IsNull(pStream) || !pStream->IsStream())
        return false;
    // A composite font's OpenType program with CFF outlines goes as its bare CFF font, which
    // every reader draws through its charset: written without the tables that only simple fonts
    // need (cmap, name), some readers draw its glyphs blank.
    if (auto* pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram); bCID && pOpenType != nullptr &&
                                                                         pOpenType->GetOutlineFormat() == 3)
        pProgram = &pOpenType->GetOutlinePart();
    bool bComplete = false;
    {
        // The inner block lets go of the encoder and the buffer before the stream's entries are
        // changed.
        BSE::CObjectPtr<IByteStream> pEncoder(pStream->OnGetEncodeFilter(szFilter, nullptr));
        if (pEncoder.IsNull() || !pEncoder->IsValid())
            return false;
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut(new BSE::CBufferedOutputStream(pEncoder.Get()));
        bool bWritten = false;
        try {
            bWritten = pProgram->Write(pOut.Get());
        } catch (const BSE::CError* pError) {
            BSE_TRACE("E", kFontComponent, "Exception 0x%08X thrown while writing a font program.",
                      pError != nullptr ? pError->GetCode() : 0u);
            bWritten = false;
        }
        // Complete only when the program, the buffer and the encoder all took the data.
        bComplete = bWritten && pOut->Flush() && pOut->IsValid() && pEncoder->IsValid();
    }
    if (!bComplete) {
        BSE_TRACE("E", kFontComponent, "Writing the font program failed; the font file entries stay as they were.");
        return false;
    }
    // The entries follow the kind of program and are set after a complete write. For Type 1 they
    // give the lengths of the clear text, the encrypted part and the closing part, which a reader
    // needs to split the data.
    if (auto* pType1 = dynamic_cast<CFontProgramType1*>(pProgram)) {
        const PFB::CPFB& model = pType1->GetReadModel();
        pStream->AddEntry("Length1", CObjectPtr(new CIntegerObject(model.m_nLength1)));
        pStream->AddEntry("Length2", CObjectPtr(new CIntegerObject(model.m_nLength2)));
        pStream->AddEntry("Length3", CObjectPtr(new CIntegerObject(model.m_nLength3)));
    } else if (dynamic_cast<CFontProgramTrueType*>(pProgram) != nullptr && pProgram->GetOutlineFormat() == 2) {
        pStream->AddEntry("Length1", CObjectPtr(new CIntegerObject(pProgram->GetLength1())));
    } else if (dynamic_cast<CFontProgramType1C*>(pProgram) != nullptr) {
        pStream->AddEntry("Subtype", CObjectPtr(new CNameObject(bCID ? "CIDFontType0C" : "Type1C")));
    } else {
        // Also reached by a TrueType-class program whose outline format is not 2.
        pStream->AddEntry("Subtype", CObjectPtr(new CNameObject("OpenType")));
    }
    return true;
}

// Renaming ---------------------------------------------------------------------------------

void CFont::UpdateFontName() {
    // The cache is cleared first so that GetName works from the current entries.
    ClearNameCache();
    const unsigned short* pName = GetName();
    if (pName == nullptr || pName[0] == 0)
        return;
    std::vector<unsigned short> name(pName, pName + Length(pName));
    // Removes a subset tag, and repeated ones too: "ABCDEF+GHIJKL+Sample" becomes "Sample". The
    // size test leaves at least one character, so a name that is just "ABCDEF+" stays. The plus
    // sign in seventh place is the whole test; the six characters before it are not examined.
    while (name.size() > 7 && name[6] == '+')
        name.erase(name.begin(), name.begin() + 7);
    CFontProgram* pProgram = GetFontProgram();
    std::vector<unsigned short> full;
    const unsigned short* pTag = pProgram != nullptr ? pProgram->GetSubsetTag() : nullptr;
    // A tag the program already has is reused, so that program and dictionaries agree. Without a
    // program the name gets no tag.
    if (pProgram != nullptr && pTag == nullptr)
        pTag = pProgram->ComputeSubsetTag();
    if (pTag != nullptr) {
        full.assign(pTag, pTag + Length(pTag));
        full.push_back('+');
    }
    full.insert(full.end(), name.begin(), name.end());
    CObject* pDict = GetObject();
    CObjectPtr pDescendant;
    std::string suffix;
    if (IsComposite()) {
        CObjectPtr pDescendants = Entry(pDict, "DescendantFonts");
        if (!pDescendants.IsNull() && pDescendants->IsArray())
            pDescendant = pDescendants[0];
        CEncoding* pEncoding = GetEncoding();
        const char* szCMap = pEncoding != nullptr ? pEncoding->GetName() : nullptr;
        // By PDF convention, a composite font with a CIDFontType0 descendant is named after the
        // descendant, a hyphen and the CMap. The suffix is cut off here if present and added again
        // for the font's own BaseFont alone. "Sample-Identity-H" thus gives "ABCDEF+Sample" for
        // the descendant and "ABCDEF+Sample-Identity-H" for the font, not a doubled suffix.
        if (szCMap != nullptr && *szCMap != 0 && IsName(Entry(pDescendant, "Subtype"), "CIDFontType0")) {
            suffix = std::string("-") + szCMap;
            if (full.size() >= suffix.size()) {
                bool bEnds = true;
                for (std::size_t i = 0; i < suffix.size() && bEnds; ++i)
                    bEnds = full[full.size() - suffix.size() + i] == static_cast<unsigned char>(suffix[i]);
                if (bEnds)
                    full.resize(full.size() - suffix.size());
            }
        }
    }
    // SetFontName and NameBytes receive a bare pointer and need the terminating zero.
    full.push_back(0);
    if (pProgram != nullptr) {
        // Kept before the renaming: a program read again from the stream would carry the old name.
        CFontFile::KeepFontProgram(this);
        pProgram->SetFontName(full.data());
    }
    const std::string bytes = NameBytes(full.data());
    if (CFontDescriptor* pDescriptor = GetFontDescriptor()) {
        if (CObject* pDescriptorDict = pDescriptor->GetObject())
            pDescriptorDict->AddEntry("FontName", CObjectPtr(new CNameObject(bytes.c_str())));
    }
    if (!pDescendant.IsNull() && pDescendant->IsDictionary())
        pDescendant->AddEntry("BaseFont", CObjectPtr(new CNameObject(bytes.c_str())));
    const std::string finalName = bytes + suffix;
    if (pDict != nullptr)
        pDict->AddEntry("BaseFont", CObjectPtr(new CNameObject(finalName.c_str())));
    ClearNameCache();
    // The descendant has a name cache of its own, which would still show the BaseFont replaced
    // above.
    if (auto* pType0 = dynamic_cast<CType0Font*>(this)) {
        if (CFont* pDescendantFont = pType0->GetDescendantFont())
            pDescendantFont->ClearNameCache();
    }
    // Fills the cache again, now from the new entries.
    GetName();
}

// Writes the name without its tag, with bytes outside 0x21 to 0x7E as '#' and two hex digits, so a
// space becomes "#20". The result is terminated whenever the buffer has room for one byte.
void CFont::GetEscapedName(char* szBuffer, int nSize) {
    if (szBuffer == nullptr || nSize <= 0)
        return;
    char utf8[256];
    if (BSE::Utf16ToUtf8(GetName(), BSE::kZeroTerminated, utf8, sizeof utf8) == 0)
        utf8[0] = 0;
    // Cuts after the last plus sign wherever it stands, unlike UpdateFontName, which looks at the
    // seventh place: "A+B" gives "B".
    const char* p = std::strrchr(utf8, '+');
    p = p != nullptr ? p + 1 : utf8;
    int n = 0;
    for (; *p != 0; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b >= 0x21 && b <= 0x7E) {
            if (n + 1 >= nSize)
                continue;
            szBuffer[n++] = static_cast<char>(b);
        } else {
            // An escape is written whole or left out, with one byte spared for the terminator. The
            // loop goes on, so a later plain character can still fit: with a size of 4, "ab c"
            // skips the space and gives "abc".
            if (n + 3 >= nSize)
                continue;
            static const char kHex[] = "0123456789ABCDEF";
            szBuffer[n++] = '#';
            szBuffer[n++] = kHex[b >> 4];
            szBuffer[n++] = kHex[b & 15];
        }
    }
    szBuffer[n] = 0;
}

bool CFont::MergeFontProgram(CFont* pOther, unsigned int nOptions) {
    if (pOther == nullptr || pOther == this || GetFontDescriptor() == nullptr || pOther->GetFontDescriptor() == nullptr)
        return false;
    CFontProgram* pProgram = GetFontProgram();
    CFontProgram* pOtherProgram = pOther->GetFontProgram();
    // Two fonts that share one program have nothing to merge, and the deletion below would destroy
    // the program both use.
    if (pProgram == nullptr || pOtherProgram == nullptr || pProgram == pOtherProgram)
        return false;
    // The merge changes this font's program in place.
    CFontFile::KeepFontProgram(this);
    CFontFile::KeepFontProgram(pOther);
    const int result = pProgram->Merge(pOtherProgram, nOptions);
    // Result 1 means that the glyph map and the code count must be made anew; with result 2 they
    // stay valid. Both go on to share the program, and other results leave the two fonts with
    // their own files.
    if (result == 1) {
        FreeGlyphMap();
        m_bGlyphMapKnown = false;
        const int nOld = m_nCodeCount;
        // Marks the count as unknown so that GetCodeCount determines it from the merged program.
        // Resizing is needed only if a count was known before and differs.
        m_nCodeCount = -1;
        const int nNew = GetCodeCount();
        if (nOld >= 0 && nNew != nOld)
            ResizeCodes(nOld, nNew);
    } else if (result != 2) {
        return false;
    }
    CFontDescriptor* pOtherDescriptor = pOther->GetFontDescriptor();
    // Must run before the descriptor is redirected: afterwards GetFontFile would return this
    // font's file, and the merged program would be deleted. Taking the program with bGive also
    // keeps the other file from pointing to the deleted object.
    delete CFontFile::GetFontProgram(pOtherDescriptor->GetFontFile(pOther), true);
    pOtherDescriptor->SetFontFile(GetFontDescriptor()->GetFontFile(this));
    // The descriptor no longer leads to its own file: made again it would.
    pOtherDescriptor->Keep();
    return true;
}

bool CFont::WriteInstallableProgram(BSE::IBasicStream<unsigned char>* pStream, bool bOption1, bool bOption2) {
    CFontProgram* pProgram = GetFontDescriptor() != nullptr ? GetFontProgram() : nullptr;
    if (pProgram == nullptr || pStream == nullptr)
        return false;
    BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut(new BSE::CBufferedOutputStream(pStream));
    const bool bWritten = pProgram->WriteInstallable(pOut.Get(), this, pStream->GetName(), bOption1, bOption2);
    // Flush stands first so that it runs even after a failed write; the result is true when both
    // succeeded.
    return pOut->Flush() && bWritten;
}

} // namespace PDF
