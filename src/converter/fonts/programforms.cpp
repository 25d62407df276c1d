// Other forms of a chosen font program: the CFF part of an OpenType program (CID-keyed with
// CID = code for composite fonts) and a Type 1 program imported as CFF.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "converter/fonts/fontref.h"
#include "fonts/cffconv/converters.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/type1program.h"
#include "streams/memorystream.h"
#include "streams/bufferedstream.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"

namespace PDF {

bool BuildGlyphCids(const unsigned short* pMap, int nCodes, int nGlyphs, const CCodeSet* pUsed,
                    std::vector<unsigned short>& cids) {
    cids.assign(static_cast<size_t>(std::max(nGlyphs, 0)), 0xFFFF);
    auto used = [&](int c) { return pUsed != nullptr && pUsed->Test(c); };
    for (int c = 0; c < nCodes; ++c) {
        const int g = pMap != nullptr ? pMap[c] : c;
        if (g >= nGlyphs)
            continue;
        unsigned short& slot = cids[static_cast<size_t>(g)];
        if (slot == 0xFFFF || (pUsed != nullptr && !used(slot))) {
            slot = static_cast<unsigned short>(c);
            continue;
        }
        if (pUsed == nullptr || used(c))
            return false;
    }
    // A CID already given (or the code of a shown character) is not given twice: a CFF charset
    // names each CID once.
    std::vector<unsigned char> given(static_cast<size_t>(std::max(nCodes, 0)), 0);
    for (unsigned short cid : cids)
        if (cid != 0xFFFF && cid < given.size())
            given[cid] = 1;
    int nNext = 1;
    for (int g = 0; g < nGlyphs; ++g) {
        unsigned short& slot = cids[static_cast<size_t>(g)];
        if (slot != 0xFFFF)
            continue;
        while (nNext < nCodes && (given[static_cast<size_t>(nNext)] != 0 || used(nNext)))
            ++nNext;
        if (nNext > 65534)
            return false;
        slot = static_cast<unsigned short>(nNext++);
    }
    return true;
}

namespace {

// Whether glyph units of the CFF font are thousandths of the text space, as the widths of PDF
// fonts are.
bool HasThousandthUnits(const CFF::CDictionary& font) {
    auto isDefault = [](const CFF::CDictionary& d) {
        return !d.bFontMatrix || (d.FontMatrix[0] == 0.001 && d.FontMatrix[1] == 0 && d.FontMatrix[2] == 0 &&
                                  d.FontMatrix[3] == 0.001);
    };
    if (!isDefault(font))
        return false;
    for (const auto& pFontDict : font.fdArray)
        if (pFontDict && pFontDict->bFontMatrix &&
            !(pFontDict->FontMatrix[0] == 1 && pFontDict->FontMatrix[1] == 0 && pFontDict->FontMatrix[2] == 0 &&
              pFontDict->FontMatrix[3] == 1))
            return false;
    return true;
}

// Keeps glyph 0 and the glyphs of the shown codes of a bare CFF program, their charstrings
// with the subroutines written out (the subroutines go) and, with the font's widths, the width
// of the first shown code of each glyph as its advance (the glyphs stand where the font's
// widths place them, without corrections in the text); the map of codes to glyphs follows the
// new glyph numbers (a code whose glyph went maps to none). False, the program as it was, when
// a kept charstring cannot be read.
bool KeepShownGlyphs(CFontProgramType1C& cff, const unsigned short* pMap, int nCodes, const CCodeSet& used,
                     const double* pWidths, int nWidths, std::vector<unsigned short>& map) {
    CFF::CDictionary* pDict = cff.GetFont();
    const int nGlyphs = cff.GetGlyphCount();
    if (pDict == nullptr || nGlyphs <= 0 || pDict->owner == nullptr)
        return false;
    if (!HasThousandthUnits(*pDict))
        pWidths = nullptr;
    std::vector<unsigned char> keep(static_cast<size_t>(nGlyphs), 0);
    std::vector<double> width(static_cast<size_t>(nGlyphs), -1);
    keep[0] = 1;
    for (int c = 0; c < nCodes; ++c)
        if (used.Test(c) && pMap[c] < nGlyphs) {
            keep[pMap[c]] = 1;
            if (pWidths != nullptr && c < nWidths && width[pMap[c]] < 0)
                width[pMap[c]] = pWidths[c];
        }
    std::vector<std::pair<int, CFF::CData>> outlines;
    for (int g = 0; g < nGlyphs; ++g) {
        if (keep[static_cast<size_t>(g)] == 0)
            continue;
        CFF::CData block;
        CFF::CType2WidthRewriter rewriter(pDict, &block);
        const double* pWidth = width[static_cast<size_t>(g)] >= 0 ? &width[static_cast<size_t>(g)] : nullptr;
        rewriter.Convert(g, pWidth, nullptr);
        if (rewriter.error != 0)
            return false;
        outlines.emplace_back(g, std::move(block));
    }
    for (auto& [g, block] : outlines)
        pDict->charStrings[g] = std::move(block);
    pDict->owner->globalSubrs.SetCount(0);
    pDict->subrs.SetCount(0);
    for (auto& pFontDict : pDict->fdArray)
        if (pFontDict)
            pFontDict->subrs.SetCount(0);
    unsigned char* pUsage = cff.GetBuffer();
    std::vector<unsigned short> newIndex(static_cast<size_t>(nGlyphs), 0xFFFF);
    unsigned short nKept = 0;
    for (int g = 0; g < nGlyphs; ++g)
        if (keep[static_cast<size_t>(g)] != 0) {
            pUsage[g] = 1;
            newIndex[static_cast<size_t>(g)] = nKept++;
        }
    if (nKept < nGlyphs)
        cff.Subset(0);
    map.assign(static_cast<size_t>(nCodes), 0xFFFF);
    for (int c = 0; c < nCodes; ++c)
        if (pMap[c] < nGlyphs)
            map[static_cast<size_t>(c)] = newIndex[pMap[c]];
    return true;
}

} // namespace

CFontProgram* ExtractCFF(CFontProgram* pProgram, CFont* pFont, int nCodes, const CCodeSet* pUsed) {
    auto* pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram);
    if (pOpenType == nullptr || pFont == nullptr)
        return nullptr;
    std::unique_ptr<CFontProgram> pClone(pOpenType->Clone());
    auto* pCFF = dynamic_cast<CFontProgramType1C*>(pClone.get());
    if (pCFF == nullptr)
        return nullptr;
    if (!pFont->IsComposite())
        return pCFF->IsCIDFont() ? nullptr : pClone.release();
    if (nCodes <= 0)
        return nullptr;
    const IToUnicode* pSource =
        pFont->GetFontProgram() != nullptr ? pFont->GetToUnicode() : static_cast<const IToUnicode*>(pFont->GetEncoding());
    if (pSource == nullptr || !pSource->HasMappings())
        return nullptr;
    const std::vector<unsigned short> byCodePoint =
        pProgram->GetGlyphsOfCodePoints(nCodes, CodePointsOf(pSource, nCodes).data());
    const unsigned short* pMap = byCodePoint.empty() ? nullptr : byCodePoint.data();
    // A substitute brings the glyphs of every character of its scripts: the shown ones stay, at
    // the font's widths.
    std::vector<unsigned short> shownMap;
    if (pMap != nullptr && pUsed != nullptr && pFont->GetFontProgram() == nullptr &&
        KeepShownGlyphs(*pCFF, pMap, nCodes, *pUsed, pFont->GetWidths(), pFont->GetCodeCount(), shownMap))
        pMap = shownMap.data();
    const int nGlyphs = pCFF->GetGlyphCount();
    std::vector<unsigned short> cids;
    if (!BuildGlyphCids(pMap, nCodes, nGlyphs, pUsed, cids))
        return nullptr;
    CFF::CCFF& model = pCFF->GetModel();
    if (!model.GetFont(0)->IsCIDFont() && !CFF::ConvertToCIDFont(model))
        return nullptr;
    CFF::CDictionary* pDict = model.GetFont(0);
    if (pDict == nullptr)
        return nullptr;
    pDict->charset.resize(static_cast<size_t>(std::max(pDict->GetGlyphCount(), 0)), 0);
    for (size_t g = 0; g < cids.size() && g < pDict->charset.size(); ++g)
        if (cids[g] != 0xFFFF)
            pDict->charset[g] = cids[g];
    pCFF->Clear();
    return pClone.release();
}

CFontProgram* MakeNameKeyedCFF(CFontProgram* pProgram, const unsigned short* pMap, int nCodes, const CCodeSet* pUsed,
                               const std::vector<const char*>& names, std::vector<unsigned short>& map) {
    auto* pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram);
    if (pOpenType == nullptr || pMap == nullptr || nCodes <= 0)
        return nullptr;
    std::unique_ptr<CFontProgram> pClone(pOpenType->Clone());
    auto* pCFF = dynamic_cast<CFontProgramType1C*>(pClone.get());
    if (pCFF == nullptr || !pCFF->IsCIDFont())
        return nullptr;
    const int nGlyphs = pCFF->GetGlyphCount();
    const int nSimple = std::min(nCodes, 256);
    // .notdef, then one glyph per name of a code with a glyph (a code the encoding does not name
    // is named after itself); codes of one name share its glyph.
    std::vector<int> glyphs{0};
    std::vector<std::string> glyphNames{".notdef"};
    std::vector<std::string> encoding(256);
    std::unordered_map<std::string, unsigned short> byName;
    map.assign(static_cast<size_t>(nCodes), 0xFFFF);
    for (int c = 0; c < nSimple; ++c) {
        if (pUsed != nullptr && !pUsed->Test(c))
            continue;
        const unsigned short g = pMap[c];
        if (g == 0 || g >= nGlyphs) {
            map[static_cast<size_t>(c)] = g == 0 ? 0 : 0xFFFF;
            continue;
        }
        const char* szName = c < static_cast<int>(names.size()) ? names[static_cast<size_t>(c)] : nullptr;
        std::string name = szName != nullptr && *szName != 0 && std::strcmp(szName, ".notdef") != 0
                               ? std::string(szName)
                               : "c" + std::to_string(c);
        auto [at, bNew] = byName.emplace(name, static_cast<unsigned short>(glyphs.size()));
        if (bNew) {
            glyphs.push_back(g);
            glyphNames.push_back(name);
        }
        map[static_cast<size_t>(c)] = at->second;
        encoding[static_cast<size_t>(c)] = name;
    }
    if (!CFF::ConvertToNameKeyed(pCFF->GetModel(), glyphs, glyphNames))
        return nullptr;
    pCFF->Clear();
    // The built-in encoding gives each code the glyph of its name, for readers that take it.
    std::vector<const char*> builtIn(256, "");
    for (size_t c = 0; c < encoding.size(); ++c)
        if (!encoding[c].empty())
            builtIn[c] = encoding[c].c_str();
    pCFF->SetEncoding(builtIn.data());
    return pClone.release();
}

CFontProgram* DropStrayCIDKeys(CFontProgram* pProgram) {
    auto* pCFF = dynamic_cast<CFontProgramType1C*>(pProgram);
    CFF::CDictionary* pDict = pCFF != nullptr ? pCFF->GetModel().GetFont(0) : nullptr;
    if (pDict == nullptr || !pDict->IsCIDFont() || !pDict->fdArray.empty() || pCFF->GetModel().GetFontCount() != 1)
        return nullptr;
    // The model is the input's: it is written without the keys and keeps them.
    const std::uint16_t nRegistry = pDict->Registry, nOrdering = pDict->Ordering;
    const std::int32_t nSupplement = pDict->Supplement;
    pDict->Registry = pDict->Ordering = 0;
    pDict->Supplement = 0;
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(std::size_t(8192), 8192));
    bool bWritten;
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut(new BSE::CBufferedOutputStream(pMemory.Get(), false));
        bWritten = pCFF->GetModel().Write(pOut.Get()) && pOut->Flush();
    }
    pDict->Registry = nRegistry;
    pDict->Ordering = nOrdering;
    pDict->Supplement = nSupplement;
    if (!bWritten)
        return nullptr;
    pMemory->Reset();
    std::unique_ptr<CFontProgram> pNew(CFontProgram::Create(pMemory.Get(), nullptr, false));
    if (!pNew || dynamic_cast<CFontProgramType1C*>(pNew.get()) == nullptr || pNew->IsCIDFont())
        return nullptr;
    return pNew.release();
}

CFontProgram* ConvertType1ToCFF(CFontProgram* pProgram) {
    auto* pType1 = dynamic_cast<CFontProgramType1*>(pProgram);
    if (pType1 == nullptr)
        return nullptr;
    CFF::CCFF cff;
    if (!CFF::ImportType1(cff, pType1->GetModel()))
        return nullptr;
    BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream(std::size_t(8192), 8192));
    {
        BSE::CObjectPtr<BSE::CBufferedOutputStream> pOut(new BSE::CBufferedOutputStream(pMemory.Get(), false));
        if (!cff.Write(pOut.Get()) || !pOut->Flush())
            return nullptr;
    }
    pMemory->Reset();
    std::unique_ptr<CFontProgram> pNew(CFontProgram::Create(pMemory.Get(), nullptr, false));
    if (!pNew || pNew->GetOutlineFormat() != 3)
        return nullptr;
    return pNew.release();
}

} // namespace PDF
