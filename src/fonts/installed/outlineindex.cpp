#include "fonts/installed/outlineindex.h"
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include "fonts/installed/installedfont.h"
#include "fonts/programs/fontprogram.h"
#include "streams/stream.h"

namespace PDF {

SGlyphDigest CGlyphDigester::Digest(CFontProgram& program, int nGlyph) {
    SGlyphDigest digest{};
    m_sha.Init();
    program.HashGlyph(m_sha, nGlyph, false);
    m_sha.Final(digest.data());
    return digest;
}

namespace {

// A digest is already uniformly spread: its first bytes serve as the table's hash.
struct SDigestHash {
    std::size_t operator()(const SGlyphDigest& d) const {
        std::size_t h;
        std::memcpy(&h, d.data(), sizeof h);
        return h;
    }
};

// One font's index: its program, and the digests of its glyphs 0 to m_nNext - 1 that have a
// Unicode value, each with the value of the first glyph of that digest.
struct SOutlineIndex {
    std::mutex m_mutex;
    bool m_bMade = false;
    std::unique_ptr<CFontProgram> m_pProgram;
    const unsigned short* m_pUnicodes = nullptr;
    int m_nGlyphs = 0;
    int m_nNext = 0;
    std::unordered_map<SGlyphDigest, unsigned short, SDigestHash> m_byDigest;
    CGlyphDigester m_digester;
};

// The kept indexes, the most recently used first, with their lock. Never destroyed: installed
// fonts held by other objects of static duration forget their indexes here when they go, which
// may be after the end of main.
struct SIndexes {
    std::mutex m_mutex;
    std::list<std::pair<const CInstalledFont*, std::shared_ptr<SOutlineIndex>>> m_list;
};
SIndexes& Indexes() {
    static auto* indexes = new SIndexes();
    return *indexes;
}

std::shared_ptr<SOutlineIndex> IndexOf(const CInstalledFont& font, bool bMake) {
    std::lock_guard<std::mutex> lock(Indexes().m_mutex);
    auto& indexes = Indexes().m_list;
    for (auto it = indexes.begin(); it != indexes.end(); ++it)
        if (it->first == &font) {
            indexes.splice(indexes.begin(), indexes, it);
            return it->second;
        }
    if (!bMake)
        return nullptr;
    indexes.emplace_front(&font, std::make_shared<SOutlineIndex>());
    while (indexes.size() > static_cast<std::size_t>(kMaxOutlineIndexes))
        indexes.pop_back();
    return indexes.front().second;
}

// The program of the index, made from a stream of its own (the index reads its glyphs under its
// own lock, not through a file that other programs of the font share).
std::unique_ptr<CFontProgram> MakeProgram(const CInstalledFont& font) {
    BSE::IBasicStream<unsigned char>* raw = font.OpenData();
    if (raw == nullptr)
        return nullptr;
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> data(raw);
    raw->Release();
    unsigned char head[4] = {};
    const bool collection = data->Read(head, 4) == 4 && std::memcmp(head, "ttcf", 4) == 0;
    data->Reset();
    return std::unique_ptr<CFontProgram>(CFontProgram::Create(data.Get(), collection ? font.m_mainName.GetData() : nullptr,
                                                              true, CFontProgram::EGlyphReading::eWhenUsed));
}

} // namespace

bool FindUnicodesByOutline(const CInstalledFont& font, int nOutlineFormat, const std::vector<SGlyphDigest>& wanted,
                           std::vector<unsigned short>& unicodes) {
    const std::shared_ptr<SOutlineIndex> index = IndexOf(font, true);
    std::lock_guard<std::mutex> lock(index->m_mutex);
    if (!index->m_bMade) {
        index->m_bMade = true;
        index->m_pProgram = MakeProgram(font);
        if (index->m_pProgram != nullptr) {
            index->m_pUnicodes = index->m_pProgram->GetUnicodes();
            index->m_nGlyphs = index->m_pProgram->GetGlyphCount();
        }
    }
    CFontProgram* program = index->m_pProgram.get();
    if (program == nullptr || program->GetOutlineFormat() != nOutlineFormat || index->m_pUnicodes == nullptr)
        return false;
    auto& byDigest = index->m_byDigest;
    std::unordered_set<SGlyphDigest, SDigestHash> missing;
    for (const SGlyphDigest& d : wanted)
        if (byDigest.find(d) == byDigest.end())
            missing.insert(d);
    while (!missing.empty() && index->m_nNext < index->m_nGlyphs) {
        const int g = index->m_nNext++;
        const unsigned short u = index->m_pUnicodes[g];
        if (u == 0)
            continue;
        const SGlyphDigest d = index->m_digester.Digest(*program, g);
        if (byDigest.emplace(d, u).second)
            missing.erase(d);
    }
    unicodes.assign(wanted.size(), 0);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto it = byDigest.find(wanted[i]);
        if (it != byDigest.end())
            unicodes[i] = it->second;
    }
    return true;
}

void ForgetOutlineIndex(const CInstalledFont* pFont) {
    std::lock_guard<std::mutex> lock(Indexes().m_mutex);
    Indexes().m_list.remove_if([&](const auto& entry) { return entry.first == pFont; });
}

int GetDigestedGlyphCount(const CInstalledFont& font) {
    const std::shared_ptr<SOutlineIndex> index = IndexOf(font, false);
    if (index == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(index->m_mutex);
    return index->m_nNext;
}

} // namespace PDF
