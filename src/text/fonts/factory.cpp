// The document's font factory and its caches of fonts, descriptors and font files.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/trace.h"
#include "pdf/document/document.h"
#include "pdf/document/objecthasher.h"
#include "pdf/objects/indirect.h"
#include "pdf/objects/probedtable.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "text/fonts/font.h"
#include "text/fonts/fontdetail.h"
#include "fonts/programs/type1program.h"

namespace PDF {

using namespace FontDetail;

namespace {

// The links of a chain of references to a font dictionary that are followed, at most (the
// depth to which the object copier nests values).
constexpr int kMaxFontReferenceChain = 4096;

std::string HashOf(CObject* pObject) {
    CObjectHasher hasher;
    const char* sz = hasher.ComputeHash(pObject);
    return sz != nullptr ? sz : "";
}

enum EKind { eKindOpen, eKindType1, eKindTrueType, eKindType3, eKindType0, eKindCFF };

// The kind of program in the first bytes of a font file; open when none is recognised.
EKind ProbeProgram(CObject* pFontFile) {
    BSE::CObjectPtr<IByteStream> pData(pFontFile->OnGetDecodedStream());
    if (pData.IsNull() || !pData->IsValid())
        return eKindOpen;
    BSE::CObjectPtr<BSE::CBufferedInputStream> in(new BSE::CBufferedInputStream(pData.Get(), true, 256));
    unsigned char b[4] = {};
    if (in->ReadAll(b, 4) < 4)
        return eKindOpen;
    const unsigned int tag = static_cast<unsigned int>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    if (tag == 0x00010000u || tag == 0x74727565u /* true */ || tag == 0x74746366u /* ttcf */)
        return eKindTrueType;
    if ((b[0] == 0x80 && b[1] == 0x01) || (b[0] == 0x25 && b[1] == 0x21))
        return eKindType1;
    // OpenType with CFF outlines counts as CFF.
    if (tag == 0x4F54544Fu /* OTTO */)
        return eKindCFF;
    if (b[2] >= 4 && b[2] <= 8 && b[3] >= 1 && b[3] <= 4)
        return eKindCFF;
    return eKindOpen;
}

// The key of a cached descriptor or font file (font.h).
using SFontKey = SFontCacheKey;

// The texts of the keys, each held once with the number of keys that hold it, numbered from 1
// (the number of a text no key holds any more is given to the next new text).
class CKeyTexts {
public:
    // The number of the text; 0 when no key holds it.
    uint32_t Find(const std::string& text) const {
        auto it = m_uses.find(text);
        return it != m_uses.end() ? it->second.m_nNumber : 0;
    }
    // Holds the text once more; its number.
    uint32_t Hold(const std::string& text) {
        auto it = m_uses.try_emplace(text, SUse{}).first;
        SUse& use = it->second;
        if (use.m_nKeys == 0) {
            if (m_free.empty()) {
                m_texts.push_back(nullptr);
                use.m_nNumber = static_cast<uint32_t>(m_texts.size());
            } else {
                use.m_nNumber = m_free.back();
                m_free.pop_back();
            }
            m_texts[use.m_nNumber - 1] = &*it;
            use.m_nHash = static_cast<uint64_t>(m_uses.hash_function()(text));
        }
        ++use.m_nKeys;
        return use.m_nNumber;
    }
    // A hash of the text held under the number (0 for 0), taken when the text was first held.
    uint64_t HashOf(uint32_t nNumber) const { return nNumber == 0 ? 0 : m_texts[nNumber - 1]->second.m_nHash; }
    // Gives up one hold of a text held (0: nothing).
    void Release(uint32_t nNumber) {
        if (nNumber == 0)
            return;
        auto it = m_uses.find(m_texts[nNumber - 1]->first);
        if (--it->second.m_nKeys == 0) {
            m_texts[nNumber - 1] = nullptr;
            m_free.push_back(nNumber);
            m_uses.erase(it);
        }
    }

private:
    struct SUse {
        uint32_t m_nNumber = 0;
        uint32_t m_nKeys = 0;
        uint64_t m_nHash = 0;
    };
    std::unordered_map<std::string, SUse> m_uses;
    // The texts by number - 1 (null for a number given up), and the numbers given up.
    std::vector<const std::pair<const std::string, SUse>*> m_texts;
    std::vector<uint32_t> m_free;
};

// A key without its text's number, with the text it needs (SFontKey::HasText).
struct SKeyQuery {
    SFontKey m_key;
    std::string m_text;
};

// The object of a key: its number, or the hash text of a direct one.
void AddObject(SKeyQuery& query, CObject* pObject) {
    if (pObject->IsIndirect()) {
        query.m_key.m_nObject = pObject->GetObjNumber();
    } else {
        query.m_key.m_nBits |= SFontKey::eDirect;
        query.m_text = HashOf(pObject);
    }
}

// The encoding of the font into the key: the /Encoding name, the number of an indirect value,
// the hash text of a direct one, or none without the entry.
void AddEncoding(SKeyQuery& query, CFont* pFont) {
    CObjectPtr pEncoding = Entry(pFont->GetObject(), "Encoding");
    if (pEncoding.IsNull())
        return;
    int nKind = 3;
    std::string text;
    if (pEncoding->IsName()) {
        nKind = 1;
        text = pEncoding->GetName();
    } else if (pEncoding->IsIndirect()) {
        nKind = 2;
        query.m_key.m_nEncoding = pEncoding->GetObjNumber();
    } else {
        text = HashOf(pEncoding);
    }
    query.m_key.m_nBits |= static_cast<unsigned char>(nKind << SFontKey::eEncodingShift);
    if (nKind != 2) {
        query.m_text += '\n';
        query.m_text += text;
    }
}

// A cache of descriptors or font files by key (8 bytes a slot: the object keeps its key).
template <class T>
class CKeyedCache {
public:
    struct SSlot {
        T* m_p; // null: an empty slot
    };

    explicit CKeyedCache(CKeyTexts* pTexts) : m_pTexts(pTexts) {}
    ~CKeyedCache() { Clear(); }
    CKeyedCache(const CKeyedCache&) = delete;
    CKeyedCache& operator=(const CKeyedCache&) = delete;

    // The object cached under the key; null when none is.
    T* Find(const SKeyQuery& query) const {
        SFontKey key = query.m_key;
        if (key.HasText() && (key.m_nText = m_pTexts->Find(query.m_text)) == 0)
            return nullptr;
        return m_table.Find(key).m_p;
    }
    // Caches the object under the key (which has none yet).
    void Add(const SKeyQuery& query, T* p) {
        SFontKey key = query.m_key;
        if (key.HasText())
            key.m_nText = m_pTexts->Hold(query.m_text);
        p->m_cacheKey = key;
        try {
            m_table.Insert(SSlot{p});
        } catch (...) {
            m_pTexts->Release(key.m_nText);
            throw;
        }
    }
    // Deletes a cached object and removes its entry.
    void Erase(T* p) { Erase(SFontKey(p->m_cacheKey)); }
    // Calls fn(object) for every object (in no particular order); deletes those for which it
    // answers true and removes their entries afterwards.
    template <class F> void EraseIf(F fn) {
        std::vector<SFontKey> gone;
        m_table.ForEach([&fn, &gone](const SSlot& slot) {
            if (fn(slot.m_p))
                gone.push_back(slot.m_p->m_cacheKey);
        });
        for (const SFontKey& key : gone)
            Erase(key);
    }
    // Deletes every object.
    void Clear() {
        m_table.ForEach([this](const SSlot& slot) {
            m_pTexts->Release(slot.m_p->m_cacheKey.m_nText);
            delete slot.m_p;
        });
        m_table.Clear();
    }

private:
    struct STraits {
        using TKey = SFontKey;
        static bool IsEmpty(const SSlot& slot) { return slot.m_p == nullptr; }
        static const SFontKey& KeyOf(const SSlot& slot) { return slot.m_p->m_cacheKey; }
        static uint64_t HashOf(const SFontKey& key) {
            uint64_t h = key.m_nText;
            for (const uint64_t n : {static_cast<uint64_t>(static_cast<uint32_t>(key.m_nObject)),
                                     static_cast<uint64_t>(static_cast<uint32_t>(key.m_nEncoding)),
                                     static_cast<uint64_t>(key.m_nBits)})
                h = (h ^ n) * 0x100000001B3ull;
            return h;
        }
    };
    // Deletes the key's object and removes its entry (the key is not the object's own).
    void Erase(const SFontKey& key) {
        const SSlot slot = m_table.Erase(key);
        delete slot.m_p;
        m_pTexts->Release(key.m_nText);
    }

    CKeyTexts* m_pTexts;
    CProbedTable<SSlot, STraits> m_table;
};

// The fonts that let go of their dictionaries, by the dictionary's number (a slot is the font,
// which knows its number): the dictionary fetched again no longer leads to its font through its
// user data.
class CFontsByNumber {
public:
    CFont* Find(int n) const { return m_table.Find(n).m_p; }
    void Add(CFont* p) {
        if (Find(p->GetObjectNumber()) == nullptr)
            m_table.Insert(SSlot{p});
    }
    void Erase(int n) { m_table.Erase(n); }
    void Clear() { m_table.Clear(); }

private:
    struct SSlot {
        CFont* m_p; // null: an empty slot
    };
    struct STraits {
        using TKey = int;
        static bool IsEmpty(const SSlot& slot) { return slot.m_p == nullptr; }
        static int KeyOf(const SSlot& slot) { return slot.m_p->GetObjectNumber(); }
        static uint64_t HashOf(int n) { return static_cast<uint64_t>(static_cast<uint32_t>(n)); }
    };
    CProbedTable<SSlot, STraits> m_table;
};

class CDocumentFonts : public IDocumentFonts {
public:
    explicit CDocumentFonts(CDocument* pDocument) : m_pDocument(pDocument) {}
    ~CDocumentFonts() override {
        // Fonts first (in creation order), then descriptors, then font files.
        for (CFont* p : m_fonts)
            delete p;
        m_fonts.clear();
        m_descriptors.Clear();
        m_awaitingIdle.clear();
        m_awaitingRelease.clear();
        m_programs.Clear();
        m_files.Clear();
        m_fontMap.clear();
        m_unpinned.Clear();
    }
    CDocumentFonts(const CDocumentFonts&) = delete;
    CDocumentFonts& operator=(const CDocumentFonts&) = delete;

    CFont* GetFont(CObject* pObject) override;
    CFont* GetHelvetica() override;
    CFontDescriptor* GetFontDescriptor(CFont* pFont, CObject* pDescriptor) override;
    CFontFile* GetFontFile(CFont* pFont, CObject* pFontFile) override;
    void ForEachFont(const std::function<void(CFont*)>& fn) override {
        for (CFont* p : m_fonts)
            fn(p);
    }
    bool MayKeepDecodedFontData() const override { return m_nKeptDecoded < kKeptDecodedFontFiles; }
    void NoteDecodedFontDataKept() override { ++m_nKeptDecoded; }
    void ReleaseFontPrograms() override {
        m_programs.m_nBound = m_pDocument != nullptr ? m_pDocument->GetFontProgramBound() : 0;
        const long nReleased = m_programs.m_nReleased;
        m_programs.Release();
        if (m_programs.m_nReleased != nReleased && !m_awaitingRelease.empty())
            DropReleasedFiles();
    }
    int ReleaseUnusedFonts(bool bAll) override;
    void DeleteFonts(std::vector<CFont*>& fonts) override;
    void UnpinObjects(CFont* pFont) override;
    void ForgetFontsByNumber() override { m_unpinned.Clear(); }
    void NoteDictionaryChanged(CFont* pFont) override {
        CObject* pObject = pFont != nullptr ? pFont->GetObject() : nullptr;
        if (BSE::IsNull(pObject) || pObject->IsIndirect() || !pObject->IsDictionary())
            return;
        const std::string key = HashOf(pObject);
        if (!key.empty())
            m_fontMap.try_emplace(key, pFont);
    }
    void ReleaseIdleDescriptors() override { m_bReleaseIdleDescriptors = m_bReleaseIdleFiles = true; }
    void ReleaseIdleFontFiles() override { m_bReleaseIdleFiles = true; }
    uint64_t HashOfKeyText(uint32_t nText) const override { return m_texts.HashOf(nText); }
    std::shared_ptr<void> GetKnownProgramData() override { return Models().GetKnownCffData(); }
    void SetKnownProgramData(const std::shared_ptr<void>& pKnown) override {
        Models().ShareKnownCffData(std::static_pointer_cast<CKnownCffData>(pKnown));
    }

private:
    CType1ModelCache& Models() {
        if (m_programs.m_pType1Models == nullptr)
            m_programs.m_pType1Models = std::make_shared<CType1ModelCache>();
        return *m_programs.m_pType1Models;
    }

    CDocument* m_pDocument;
    std::vector<CFont*> m_fonts;
    // Direct font dictionaries by hash text.
    std::unordered_map<std::string, CFont*> m_fontMap;
    // Fonts of indirect dictionaries that let go of them once (UnpinObjects).
    CFontsByNumber m_unpinned;
    CKeyTexts m_texts;
    CKeyedCache<CFontDescriptor> m_descriptors{&m_texts};
    CKeyedCache<CFontFile> m_files{&m_texts};
    // The font files whose programs may be released, when the document has a bound.
    CFontFile::SProgramList m_programs;
    CFont* m_pHelvetica = nullptr;
    bool m_bReleaseIdleDescriptors = false;
    // The font files that kept decoded data so far.
    int m_nKeptDecoded = 0;
    bool m_bReleaseIdleFiles = false;
    // The release interval (ReleaseUnusedFonts): fonts requested in it carry its stamp
    // (RequestStamp) and are listed once, as are those of the interval before.
    uint32_t m_nInterval = 1;
    // The stamps run from 1 to 65535 and begin again; as a new cycle begins, every font's stamp
    // goes back to 0, so that a stamp tells a request of the interval itself, never one of an
    // interval a cycle before.
    static uint16_t RequestStamp(uint32_t nInterval) { return static_cast<uint16_t>(nInterval % 65535 + 1); }
    std::vector<CFont*> m_currentRequests;
    std::vector<CFont*> m_previousRequests;
    void NoteRequest(CFont* pFont);
    // Deletes the descriptors of the font's parts whose objects were let go of and whose only
    // holder is the part, with their font files where nothing but the wrapper is left
    // (CFontFile::IsIdle) and nothing else holds them: the next request makes them again. A
    // file that nothing holds but that is not idle yet (its program on the release list, its
    // object in use) waits in m_awaitingIdle.
    void DropIdleDescriptors(CFont* pFont);
    // Deletes the waiting files that are idle now and still held by no descriptor; those that
    // are held again or whose program is kept leave the list.
    void DropIdleFiles();
    std::vector<CFontFile*> m_awaitingIdle;
    // The fonts whose descriptor stays with a font file that was not idle at the font's release
    // point only because its program was parsed (CFontFile::IsIdleOnceReleased): when the
    // release list releases programs, the files that became idle go (DropReleasedFiles), so
    // that they do not stay until the font's next release point, which may never come.
    std::vector<CFont*> m_awaitingRelease;
    void DropReleasedFiles();
    // Lets the staying descriptor of the font part go of its font file, which is idle and held
    // by the descriptor alone, and deletes the file (what its reads found out stays with the
    // font).
    void DropIdleFile(CFont* pPart, CFontDescriptor* pDescriptor, CFontFile* pFile);
    // The font file of a staying descriptor that holds it alone: deleted when idle (DropIdleFile);
    // true when only its parsed program, on the release list, keeps it (IsIdleOnceReleased).
    bool DropFileOfStayingDescriptor(CFont* pPart, CFontDescriptor* pDescriptor);
    // Deletes a font file that nothing holds (off the list of files awaiting idleness).
    void EraseFile(CFontFile* pFile);
    // The length of the list at which a font's release point looks at it (DropIdleDescriptors).
    static constexpr std::size_t kFirstSweep = 64;
    std::size_t m_nSweepAt = 0;
    // Deletes the releasable fonts given (with descendants, descriptors and font files that
    // nothing else uses), adding their objects to the list; the number of fonts deleted.
    int DeleteFonts(std::unordered_set<CFont*>& released, uint32_t nInterval, std::vector<CObjectPtr>& objects);
};

// Whether the font's dictionary is an indirect object that nobody changes or writes now (a
// dictionary let go of is not fetched for this).
bool IsQuiet(CFont* pFont) { return pFont->IsUnchangedIndirect(true); }

// Unloads the object and the indirect values of its entries (one level) where they are loaded,
// clean and unlocked.
void UnloadWithEntries(CObject* pObject) {
    auto* pIndirect = dynamic_cast<CIndirectObject*>(pObject);
    if (pIndirect == nullptr || !pIndirect->IsLoaded())
        return;
    CObjectPtr pValue = pIndirect->GetValueObject();
    if (!pValue.IsNull() && pValue->IsDictionary()) {
        const int n = pValue->GetSize();
        for (int i = 0; i < n; ++i) {
            CObjectPtr pEntry = pValue->GetValue(i);
            if (!pEntry.IsNull() && pEntry->IsIndirect())
                pEntry->Unload();
        }
    }
    pValue = CObjectPtr();
    pIndirect->Unload();
}

// The font and its descendant as far as made (null where there is none).
std::array<CFont*, 2> FontParts(CFont* pFont) {
    auto* pType0 = dynamic_cast<CType0Font*>(pFont);
    return {pFont, pType0 != nullptr ? pType0->GetCachedDescendantFont() : nullptr};
}

// Calls the function for the objects of the font and of its descendant, with their
// descriptors and font files (as far as made).
template <class F>
void ForFontObjects(CFont* pFont, F fn) {
    for (CFont* pPart : FontParts(pFont)) {
        if (pPart == nullptr)
            continue;
        if (pPart->IsPinned())
            fn(pPart->GetObjectPtr());
        if (const CFontDescriptor* pDescriptor = pPart->GetCachedFontDescriptor()) {
            if (pDescriptor->IsPinned())
                fn(pDescriptor->GetObjectPtr());
            if (const CFontFile* pFile = pDescriptor->GetCachedFontFile())
                if (pFile->IsPinned())
                    fn(pFile->GetObjectPtr());
        }
    }
}

void AddFontObjects(CFont* pFont, std::vector<CObjectPtr>& objects) {
    ForFontObjects(pFont, [&objects](const CObjectPtr& p) { objects.push_back(p); });
}

} // namespace

void UnloadFontObjects(CFont* pFont) noexcept {
    if (pFont == nullptr)
        return;
    ForFontObjects(pFont, [](const CObjectPtr& p) { UnloadWithEntries(p.Get()); });
    pFont->ReleaseToUnicode();
    UnpinFontObjects(pFont);
}

void UnpinFontObjects(CFont* pFont) noexcept {
    if (pFont != nullptr && pFont->GetDocument() != nullptr)
        pFont->GetDocument()->UnpinFontObjects(pFont);
}

namespace {

void CDocumentFonts::NoteRequest(CFont* pFont) {
    const uint16_t nStamp = RequestStamp(m_nInterval);
    if (pFont->m_nLastRequest == nStamp)
        return;
    pFont->m_nLastRequest = nStamp;
    m_currentRequests.push_back(pFont);
}

int CDocumentFonts::ReleaseUnusedFonts(bool bAll) {
    const uint32_t nInterval = m_nInterval++;
    // Once the interval's fonts are told apart, a new cycle of stamps clears the old ones.
    struct SNewCycle {
        CDocumentFonts* m_pFonts;
        ~SNewCycle() {
            if (RequestStamp(m_pFonts->m_nInterval) == 1)
                for (CFont* p : m_pFonts->m_fonts)
                    p->m_nLastRequest = 0;
        }
    } newCycle{this};
    // The fonts requested in the interval before and not since, with bAll also those requested
    // since (each once).
    std::vector<CFont*> unused;
    const uint16_t nStamp = RequestStamp(nInterval);
    for (CFont* p : m_previousRequests)
        if (p->m_nLastRequest != nStamp)
            unused.push_back(p);
    if (bAll) {
        unused.insert(unused.end(), m_currentRequests.begin(), m_currentRequests.end());
        m_previousRequests.clear();
    } else {
        m_previousRequests = std::move(m_currentRequests);
    }
    m_currentRequests.clear();
    std::unordered_set<CFont*> released;
    for (CFont* p : unused)
        if (p->m_bReleasable && p != m_pHelvetica && IsQuiet(p))
            released.insert(p);
    std::vector<CObjectPtr> objects;
    // Fonts that stay only drop their objects, descendants with them, and their read mapping;
    // then they let go of the objects.
    for (CFont* p : unused)
        if (released.count(p) == 0) {
            AddFontObjects(p, objects);
            p->ReleaseToUnicode();
        }
    // The deletion takes descendants along (released then holds what was deleted).
    const int nDeleted = released.empty() ? 0 : DeleteFonts(released, nInterval, objects);
    for (const CObjectPtr& pObject : objects)
        UnloadWithEntries(pObject.Get());
    objects.clear();
    for (CFont* p : unused)
        if (released.count(p) == 0)
            UnpinObjects(p);
    DropIdleFiles();
    return nDeleted;
}

void CDocumentFonts::DeleteFonts(std::vector<CFont*>& fonts) {
    std::unordered_set<CFont*> released;
    for (CFont* p : fonts)
        if (p != nullptr && p != m_pHelvetica && !p->IsComposite() && !p->IsCIDFont() && IsQuiet(p))
            released.insert(p);
    if (released.empty()) {
        fonts.clear();
        return;
    }
    std::vector<CObjectPtr> objects;
    DeleteFonts(released, m_nInterval, objects);
    for (const CObjectPtr& pObject : objects)
        UnloadWithEntries(pObject.Get());
    objects.clear();
    DropIdleFiles();
    std::erase_if(fonts, [&released](CFont* p) { return released.count(p) == 0; });
}

void CDocumentFonts::DropIdleFiles() {
    m_nSweepAt = 0;
    std::erase_if(m_awaitingIdle, [this](CFontFile* pFile) {
        if (!pFile->m_holders.Is(0) || pFile->IsProgramKept()) {
            pFile->SetAwaitingIdle(false);
            return true;
        }
        if (!pFile->IsIdle())
            return false;
        m_files.Erase(pFile);
        return true;
    });
}

void CDocumentFonts::DropIdleDescriptors(CFont* pFont) {
    if ((!m_bReleaseIdleDescriptors && !m_bReleaseIdleFiles) || pFont == m_pHelvetica)
        return;
    for (CFont* pPart : FontParts(pFont)) {
        CFontDescriptor* pDescriptor = pPart != nullptr ? pPart->GetCachedFontDescriptor() : nullptr;
        // A descriptor whose object stays in use (changed or locked) keeps its file as well.
        if (pDescriptor == nullptr || pDescriptor->IsKept() || pDescriptor->IsPinned())
            continue;
        CFontFile* pFile = pDescriptor->GetCachedFontFile();
        const bool bDescriptor =
            m_bReleaseIdleDescriptors && pDescriptor->GetObjectNumber() > 0 && pDescriptor->m_holders.Is(1);
        // Without the descriptor, its file when the descriptor is its only holder; a file whose
        // parsed program is all that keeps it goes once the program is released.
        if (!bDescriptor) {
            if (m_bReleaseIdleFiles && DropFileOfStayingDescriptor(pPart, pDescriptor) &&
                !pFont->IsAwaitingProgramRelease()) {
                m_awaitingRelease.push_back(pFont);
                pFont->SetAwaitingProgramRelease(true);
            }
            continue;
        }
        // What a read of the file found out stays with the font.
        pPart->NoteProgramKind(pFile);
        pPart->ForgetFontDescriptor();
        m_descriptors.Erase(pDescriptor);
        if (pFile == nullptr || !pFile->m_holders.Is(0) || pFile->IsProgramKept())
            continue;
        if (pFile->IsIdle()) {
            EraseFile(pFile);
        } else if (!pFile->IsAwaitingIdle()) {
            m_awaitingIdle.push_back(pFile);
            pFile->SetAwaitingIdle(true);
        }
    }
    // Between the release points of all fonts the list is looked at whenever it has doubled.
    if (m_awaitingIdle.size() >= std::max<std::size_t>(kFirstSweep, m_nSweepAt)) {
        DropIdleFiles();
        m_nSweepAt = 2 * m_awaitingIdle.size();
    }
}

void CDocumentFonts::DropIdleFile(CFont* pPart, CFontDescriptor* pDescriptor, CFontFile* pFile) {
    pPart->NoteProgramKind(pFile);
    pDescriptor->SetFontFile(nullptr);
    EraseFile(pFile);
}

bool CDocumentFonts::DropFileOfStayingDescriptor(CFont* pPart, CFontDescriptor* pDescriptor) {
    CFontFile* pFile = pDescriptor->GetCachedFontFile();
    if (pFile == nullptr || !pFile->m_holders.Is(1) || pFile->IsProgramKept())
        return false;
    if (pFile->IsIdle()) {
        DropIdleFile(pPart, pDescriptor, pFile);
        return false;
    }
    return pFile->IsIdleOnceReleased();
}

void CDocumentFonts::EraseFile(CFontFile* pFile) {
    if (pFile->IsAwaitingIdle())
        std::erase(m_awaitingIdle, pFile);
    m_files.Erase(pFile);
}

void CDocumentFonts::DropReleasedFiles() {
    std::erase_if(m_awaitingRelease, [this](CFont* pFont) {
        bool bWaits = false;
        for (CFont* pPart : FontParts(pFont)) {
            CFontDescriptor* pDescriptor = pPart != nullptr ? pPart->GetCachedFontDescriptor() : nullptr;
            // A part used again since (its objects fetched again) is listed again at its next
            // release point.
            if (pDescriptor == nullptr || pDescriptor->IsKept() || pDescriptor->IsPinned())
                continue;
            bWaits = DropFileOfStayingDescriptor(pPart, pDescriptor) || bWaits;
        }
        if (!bWaits)
            pFont->SetAwaitingProgramRelease(false);
        return !bWaits;
    });
}

void CDocumentFonts::UnpinObjects(CFont* pFont) {
    if (pFont == nullptr || pFont == m_pHelvetica)
        return;
    for (CFont* pPart : FontParts(pFont)) {
        if (pPart == nullptr)
            continue;
        if (pPart->IsPinned()) {
            const int n = pPart->GetObjectNumber();
            CObject* pDict = pPart->GetHeldObject();
            if (n > 0 && pDict != nullptr &&
                (pDict->GetUserData() == static_cast<CPtrSemanticObject*>(pPart) || m_unpinned.Find(n) == pPart)) {
                try {
                    m_unpinned.Add(pPart);
                } catch (...) {
                    continue; // out of memory: the font keeps its dictionary
                }
                pPart->Unpin();
            }
        }
        if (CFontDescriptor* pDescriptor = pPart->GetCachedFontDescriptor()) {
            pDescriptor->Unpin();
            if (CFontFile* pFile = pDescriptor->GetCachedFontFile())
                pFile->Unpin();
        }
    }
    DropIdleDescriptors(pFont);
}

int CDocumentFonts::DeleteFonts(std::unordered_set<CFont*>& released, uint32_t nInterval,
                                std::vector<CObjectPtr>& objects) {
    // A composite font takes its descendant along unless the descendant was requested in this
    // interval or a font that stays uses it.
    std::vector<CFont*> descendants;
    for (CFont* p : released)
        if (auto* pType0 = dynamic_cast<CType0Font*>(p))
            if (CFont* pDescendant = pType0->GetCachedDescendantFont())
                if (pDescendant != m_pHelvetica && pDescendant->m_nLastRequest != RequestStamp(nInterval) && IsQuiet(pDescendant))
                    descendants.push_back(pDescendant);
    released.insert(descendants.begin(), descendants.end());
    for (CFont* p : m_fonts)
        if (released.count(p) == 0)
            if (auto* pType0 = dynamic_cast<CType0Font*>(p))
                released.erase(pType0->GetCachedDescendantFont());
    // The fonts that stay keep their order (in place: the list is not copied for a batch).
    std::vector<CFont*> deleted;
    std::unordered_set<const CFontDescriptor*> keptDescriptors;
    std::erase_if(m_fonts, [&](CFont* p) {
        if (released.count(p) != 0) {
            deleted.push_back(p);
            return true;
        }
        keptDescriptors.insert(p->GetCachedFontDescriptor());
        return false;
    });
    // A deleted font may still be listed as requested in the interval before.
    m_previousRequests.erase(std::remove_if(m_previousRequests.begin(), m_previousRequests.end(),
                                            [&released](CFont* p) { return released.count(p) != 0; }),
                             m_previousRequests.end());
    std::erase_if(m_currentRequests, [&released](CFont* p) { return released.count(p) != 0; });
    std::erase_if(m_awaitingRelease, [&released](CFont* p) { return released.count(p) != 0; });
    std::unordered_set<const CFontDescriptor*> descriptors;
    for (CFont* p : deleted) {
        if (p->IsPinned())
            objects.push_back(p->GetObjectPtr());
        if (const int n = p->GetObjectNumber(); n > 0 && m_unpinned.Find(n) == p)
            m_unpinned.Erase(n);
        const CFontDescriptor* pDescriptor = p->GetCachedFontDescriptor();
        if (pDescriptor != nullptr && keptDescriptors.count(pDescriptor) == 0)
            descriptors.insert(pDescriptor);
        delete p;
    }
    // The descriptors and font files that no font or descriptor that stays uses.
    std::unordered_set<const CFontFile*> files, keptFiles;
    m_descriptors.EraseIf([&](const CFontDescriptor* p) {
        if (descriptors.count(p) == 0) {
            keptFiles.insert(p->GetCachedFontFile());
            return false;
        }
        if (p->IsPinned())
            objects.push_back(p->GetObjectPtr());
        files.insert(p->GetCachedFontFile());
        return true;
    });
    m_files.EraseIf([&](const CFontFile* p) {
        if (files.count(p) == 0 || keptFiles.count(p) != 0)
            return false;
        if (p->IsPinned())
            objects.push_back(p->GetObjectPtr());
        if (p->IsAwaitingIdle())
            std::erase(m_awaitingIdle, p);
        return true;
    });
    return static_cast<int>(deleted.size());
}

CFont* CDocumentFonts::GetFont(CObject* pObject) {
    // A reference to a reference stands for the object at the end of the chain (followed as far
    // as the object copier nests values): a font has one font object however it is reached. A
    // longer chain, or one that loops, gives none.
    CObjectPtr pEnd(pObject);
    for (int nLinks = 0; !pEnd.IsNull() && pEnd->GetType() == eIndirect; ++nLinks) {
        CObjectPtr pValue = pEnd->GetValueObject();
        if (pValue.IsNull() || pValue->GetType() != eIndirect)
            break;
        if (nLinks == kMaxFontReferenceChain)
            return nullptr;
        pEnd = pValue;
    }
    pObject = pEnd.Get();
    if (BSE::IsNull(pObject) || !pObject->IsDictionary())
        return nullptr;
    std::string key;
    if (pObject->IsIndirect()) {
        auto* p = dynamic_cast<CFont*>(CPtrSemanticObject::FromUserData(pObject));
        // A font that let go of its dictionary once is found by number, also when the dictionary
        // holds another reader's object since (a damaged font that names itself as its
        // descriptor): a font has one font object.
        if (p == nullptr && m_pDocument != nullptr && pObject->GetFile() == m_pDocument->GetFile())
            if ((p = m_unpinned.Find(pObject->GetObjNumber())) != nullptr && p->GetObject() != pObject)
                p = nullptr;
        if (p != nullptr) {
            NoteRequest(p);
            return p;
        }
    } else {
        key = HashOf(pObject);
        auto it = m_fontMap.find(key);
        if (it != m_fontMap.end())
            return it->second;
    }
    CObjectPtr pSubtype = Entry(pObject, "Subtype");
    const char* szSubtype = !pSubtype.IsNull() && pSubtype->IsName() ? pSubtype->GetName() : nullptr;
    EKind kind = eKindOpen;
    bool bCID = false;
    if (szSubtype != nullptr) {
        if (std::strcmp(szSubtype, "Type1") == 0 || std::strcmp(szSubtype, "MMType1") == 0)
            kind = eKindType1;
        else if (std::strcmp(szSubtype, "TrueType") == 0)
            kind = eKindTrueType;
        else if (std::strcmp(szSubtype, "Type3") == 0)
            kind = eKindType3;
        else if (std::strcmp(szSubtype, "Type0") == 0)
            kind = eKindType0;
        else if (std::strcmp(szSubtype, "CIDFontType0") == 0) {
            kind = eKindType1;
            bCID = true;
        } else if (std::strcmp(szSubtype, "CIDFontType2") == 0) {
            kind = eKindTrueType;
            bCID = true;
        }
    }
    if (kind == eKindOpen)
        BSE_TRACE("E", kFontComponent, "Unimplemented font type %s", szSubtype != nullptr ? szSubtype : "(null)");
    CFont* pFont = nullptr;
    // A font's kind follows its Subtype: the DescendantFonts of a font of another kind (a
    // CIDFont or a simple font that also carries the key) are a stray entry, read as viewers read
    // them, not at all; only a font without a known Subtype is taken as composite by them.
    if (kind == eKindType0 || (kind == eKindOpen && !Entry(pObject, "DescendantFonts").IsNull())) {
        pFont = new CType0Font(m_pDocument, pObject);
    } else {
        CObjectPtr pDescriptor = Entry(pObject, "FontDescriptor");
        for (const char* szKey : {"FontFile2", "FontFile3", "FontFile"}) {
            CObjectPtr pFile = Entry(pDescriptor, szKey);
            if (pFile.IsNull())
                continue;
            // The first bytes only tell the kind: a file object loaded for them alone is dropped
            // again (its program is read when needed).
            CObjectLoadGuard fileGuard(pFile, IsUnloadedIndirect(pFile));
            if (pFile->IsStream()) {
                const EKind probed = ProbeProgram(pFile);
                if (probed != eKindOpen)
                    kind = probed;
            }
            break;
        }
        if (kind == eKindOpen) {
            CObjectPtr pBaseFont = Entry(pObject, "BaseFont");
            if ((!pBaseFont.IsNull() && pBaseFont->IsName()) || !Entry(pObject, "Encoding").IsNull())
                kind = eKindType1;
            else
                return nullptr;
        }
        switch (kind) {
        case eKindType3:
            pFont = new CType3Font(m_pDocument, pObject);
            break;
        case eKindType0:
            pFont = new CType0Font(m_pDocument, pObject);
            break;
        case eKindTrueType:
            pFont = bCID ? static_cast<CFont*>(new CCIDType2Font(m_pDocument, pObject))
                         : new CTrueTypeFont(m_pDocument, pObject);
            break;
        case eKindCFF:
            pFont = bCID ? static_cast<CFont*>(new CCIDType0CFont(m_pDocument, pObject))
                         : new CType1CFont(m_pDocument, pObject);
            break;
        default:
            pFont = bCID ? static_cast<CFont*>(new CCIDType0Font(m_pDocument, pObject))
                         : new CType1Font(m_pDocument, pObject);
            break;
        }
    }
    NoteRequest(pFont);
    m_fonts.push_back(pFont);
    if (pObject->IsIndirect())
        pObject->SetUserData(static_cast<CPtrSemanticObject*>(pFont));
    else if (!key.empty())
        m_fontMap[key] = pFont;
    return pFont;
}

CFont* CDocumentFonts::GetHelvetica() {
    if (m_pHelvetica == nullptr) {
        CObjectPtr pDict(new CDictionaryObject());
        pDict->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
        pDict->AddEntry("Subtype", CObjectPtr(new CNameObject("Type1")));
        pDict->AddEntry("BaseFont", CObjectPtr(new CNameObject("Helvetica")));
        pDict->AddEntry("Encoding", CObjectPtr(new CNameObject("WinAnsiEncoding")));
        m_pHelvetica = GetFont(pDict);
    }
    return m_pHelvetica;
}

CFontDescriptor* CDocumentFonts::GetFontDescriptor(CFont* pFont, CObject* pDescriptor) {
    if (BSE::IsNull(pDescriptor))
        return nullptr;
    SKeyQuery query;
    AddObject(query, pDescriptor);
    if (pFont != nullptr) {
        query.m_key.m_nBits |= SFontKey::eFont | (pFont->IsComposite() ? SFontKey::eComposite : 0);
        AddEncoding(query, pFont);
    }
    if (CFontDescriptor* p = m_descriptors.Find(query))
        return p;
    auto* p = new CFontDescriptor(m_pDocument, pDescriptor);
    m_descriptors.Add(query, p);
    if (pDescriptor->IsIndirect() && pDescriptor->GetUserData() == nullptr)
        pDescriptor->SetUserData(static_cast<CPtrSemanticObject*>(p));
    return p;
}

CFontFile* CDocumentFonts::GetFontFile(CFont* pFont, CObject* pFontFile) {
    if (BSE::IsNull(pFontFile))
        return nullptr;
    // A direct font file is keyed by its hash text, so that two different direct programs
    // never share one wrapper.
    SKeyQuery query;
    AddObject(query, pFontFile);
    if (pFont != nullptr) {
        query.m_key.m_nBits |= SFontKey::eFont | (pFont->IsComposite() ? SFontKey::eComposite : 0);
        CFontDescriptor* pDescriptor = pFont->GetFontDescriptor();
        const int nSymbolic = pDescriptor == nullptr                                         ? 1
                              : (CFontDescriptor::GetFlags(pDescriptor) & eFontSymbolic) != 0 ? 2
                                                                                              : 3;
        query.m_key.m_nBits |= static_cast<unsigned char>(nSymbolic << SFontKey::eSymbolicShift);
        AddEncoding(query, pFont);
    }
    if (CFontFile* p = m_files.Find(query))
        return p;
    auto* p = new CFontFile(m_pDocument, pFontFile);
    m_files.Add(query, p);
    if (pFont != nullptr && pFont->WasProgramReleased())
        p->NoteReleased();
    // A file of a document without a bound keeps its program.
    p->SetProgramList(m_pDocument != nullptr && m_pDocument->GetFontProgramBound() > 0 ? &m_programs : nullptr);
    return p;
}

IDocumentFonts* CreateDocumentFonts(CDocument* pDocument) {
    return new CDocumentFonts(pDocument);
}

} // namespace

void InstallFontObjects() {
    CDocument::SetFontsFactory(&CreateDocumentFonts);
}

} // namespace PDF
