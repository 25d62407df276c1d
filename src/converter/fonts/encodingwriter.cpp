// Encoding objects of rewritten fonts: names, /Differences dictionaries and embedded CMap
// streams with their programs; the identity CMap of a simple font written as a Type0 font.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/limits.h"
#include "converter/fonts/fontwriter.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/file.h"
#include "pdf/objects/name.h"
#include "pdf/objects/textstring.h"
#include "converter/hooks/keytags.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/cmaps/tounicode.h"
#include "text/fonts/font.h"
#include "text/fonts/fontencodings.h"

namespace PDF {

namespace {

void AddLine(std::string& out, const char* szLine) {
    out += szLine;
    out += '\n';
}

std::string Format(const char* szFormat, int a, int b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, szFormat, a, b);
    return buffer;
}

std::string Format3(const char* szFormat, int a, int b, int c) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, szFormat, a, b, c);
    return buffer;
}

std::string Real6(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return buffer;
}

// The texts go in escaped (PostScriptString): a damaged file's registry may hold line breaks,
// which would end a comment line and leave the rest of the text to be read as the program, and
// parentheses or backslashes, which would end or change a string.
void WriteHeader(std::string& out, const std::string& name, const std::string& registry,
                 const std::string& ordering, int nSupplement, const std::string& version) {
    const std::string nameText = PostScriptString(name), registryText = PostScriptString(registry),
                      orderingText = PostScriptString(ordering);
    AddLine(out, "%!PS-Adobe-3.0 Resource-CMap");
    AddLine(out, "%%DocumentNeededResources: ProcSet (CIDInit)");
    AddLine(out, "%%IncludeResource: ProcSet (CIDInit)");
    out += "%%BeginResource: CMap (" + nameText + ")\n";
    out += "%%Title: (" + nameText + " " + registryText + " " + orderingText + " " + std::to_string(nSupplement) +
           ")\n";
    out += "%%Version: " + version + "\n";
    AddLine(out, "%%EndComments");
    AddLine(out, "/CIDInit /ProcSet findresource begin");
    AddLine(out, "12 dict begin");
    AddLine(out, "begincmap");
    AddLine(out, "/CIDSystemInfo 3 dict dup begin");
    out += "  /Registry (" + registryText + ") def\n";
    out += "  /Ordering (" + orderingText + ") def\n";
    out += "  /Supplement " + std::to_string(nSupplement) + " def\n";
    AddLine(out, "end def");
    out += "/CMapName " + EscapedPdfName(name) + " def\n";
}

void WriteTrailer(std::string& out) {
    for (const char* sz : {"endcmap", "CMapName currentdict /CMap defineresource pop", "end", "end", "%%EndResource",
                           "%%EOF"})
        AddLine(out, sz);
}

struct SRange {
    int first;
    int last;
    int cid;
};

// The ranges of a list over a code table of nCodes codes. A damaged range may end before it
// begins (a last code of another length, read by its first bytes), which maps no code and is
// left out, or a one-byte range may end at a two-byte code, which maps the one-byte codes only.
std::vector<SRange> Ranges(const CToUnicode::CRangeList& list, int nCodes) {
    std::vector<SRange> ranges;
    ranges.reserve(static_cast<size_t>(list.GetCount()));
    for (int i = 0; i < list.GetCount(); ++i)
        if (list[i].m_nFirst <= list[i].m_nLast && list[i].m_nFirst < nCodes)
            ranges.push_back({list[i].m_nFirst, std::min<int>(list[i].m_nLast, nCodes - 1), list[i].m_nValue});
    return ranges;
}

// The ranges a written CMap holds and the CMap it uses. A file may use predefined CMaps only,
// so the ranges of embedded ancestors are folded in, code by code under the CMap's own (a
// nearer CMap's mapping wins); the first ancestor that is not embedded is the one used.
struct SCMapContent {
    std::vector<SRange> one, two, notdef1, notdef2;
    const CEncoding* pUsed = nullptr;
    bool bCut = false; // two-byte codes under one-byte codes left out (WithoutOneByteLeads)
};

// The lists of the chain (nearest first) folded over a code table of nCodes codes; a CID
// range gives consecutive CIDs, a notdef range one CID for all its codes.
std::vector<SRange> FoldRanges(const std::vector<const CToUnicode::CRangeList*>& lists, int nCodes, bool bNotdef) {
    std::vector<int> table(static_cast<size_t>(nCodes), -1);
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        for (int i = 0; i < (*it)->GetCount(); ++i) {
            const auto& r = (**it)[i];
            for (int c = r.m_nFirst; c <= r.m_nLast && c < nCodes; ++c)
                table[static_cast<size_t>(c)] = r.m_nValue + (bNotdef ? 0 : c - r.m_nFirst);
        }
    std::vector<SRange> ranges;
    for (int c = 0; c < nCodes; ++c) {
        const int nCID = table[static_cast<size_t>(c)];
        if (nCID < 0)
            continue;
        if (!ranges.empty() && ranges.back().last == c - 1 &&
            table[static_cast<size_t>(c - 1)] + (bNotdef ? 0 : 1) == nCID)
            ranges.back().last = c;
        else
            ranges.push_back({c, c, nCID});
    }
    return ranges;
}

// The CMap and its embedded ancestors, nearest first; pUsed receives the first ancestor that
// is not embedded (null when none).
std::vector<const CEmbeddedCMapEncoding*> EmbeddedChain(const CEmbeddedCMapEncoding& cmap, const CEncoding*& pUsed) {
    std::vector<const CEmbeddedCMapEncoding*> chain{&cmap};
    pUsed = nullptr;
    for (const CEncoding* pParent = cmap.GetParent(); pParent != nullptr;) {
        const auto* pEmbedded = dynamic_cast<const CEmbeddedCMapEncoding*>(pParent);
        if (pEmbedded == nullptr) {
            pUsed = pParent;
            break;
        }
        if (chain.size() > CEmbeddedCMapEncoding::kMaxUseCMapDepth)
            break;
        chain.push_back(pEmbedded);
        pParent = pEmbedded->GetParent();
    }
    return chain;
}

SCMapContent FoldedCMapContent(const CEmbeddedCMapEncoding& cmap) {
    SCMapContent content;
    const std::vector<const CEmbeddedCMapEncoding*> chain = EmbeddedChain(cmap, content.pUsed);
    if (chain.size() == 1) {
        content.one = Ranges(cmap.GetRanges1(), 0x100);
        content.two = Ranges(cmap.GetRanges2(), 0x10000);
        content.notdef1 = Ranges(cmap.GetNotdefRanges1(), 0x100);
        content.notdef2 = Ranges(cmap.GetNotdefRanges2(), 0x10000);
        return content;
    }
    auto lists = [&chain](const CToUnicode::CRangeList& (CEmbeddedCMapEncoding::*get)() const) {
        std::vector<const CToUnicode::CRangeList*> out;
        for (const CEmbeddedCMapEncoding* p : chain)
            out.push_back(&(p->*get)());
        return out;
    };
    content.one = FoldRanges(lists(&CEmbeddedCMapEncoding::GetRanges1), 0x100, false);
    content.two = FoldRanges(lists(&CEmbeddedCMapEncoding::GetRanges2), 0x10000, false);
    content.notdef1 = FoldRanges(lists(&CEmbeddedCMapEncoding::GetNotdefRanges1), 0x100, true);
    content.notdef2 = FoldRanges(lists(&CEmbeddedCMapEncoding::GetNotdefRanges2), 0x10000, true);
    return content;
}

// The two-byte ranges without the codes whose lead byte is a one-byte code of the ranges one,
// a range cut at such lead bytes (the CID of a notdef range stays that of all its codes). The
// library reads a byte with a one-byte mapping as one code, so those two-byte codes are never
// read; and a code space holding both lengths under one byte is one no reader decodes by.
// bCut is set when a code is left out.
std::vector<SRange> WithoutOneByteLeads(const std::vector<SRange>& two, const std::vector<SRange>& one, bool bNotdef,
                                        bool& bCut) {
    std::vector<bool> lead(0x100, false);
    for (const SRange& r : one)
        for (int c = r.first; c <= r.last && c < 0x100; ++c)
            lead[static_cast<size_t>(c)] = true;
    std::vector<SRange> out;
    for (const SRange& r : two) {
        bool bConflict = false;
        for (int h = r.first >> 8; h <= (r.last >> 8) && !bConflict; ++h)
            bConflict = lead[static_cast<size_t>(h)];
        if (!bConflict) {
            out.push_back(r);
            continue;
        }
        bCut = true;
        for (int h = r.first >> 8; h <= (r.last >> 8); ++h)
            if (!lead[static_cast<size_t>(h)]) {
                const int nFirst = std::max(r.first, h * 256);
                out.push_back({nFirst, std::min(r.last, h * 256 + 255), bNotdef ? r.cid : r.cid + (nFirst - r.first)});
            }
    }
    return out;
}

SCMapContent CMapContent(const CEmbeddedCMapEncoding& cmap) {
    SCMapContent content = FoldedCMapContent(cmap);
    content.two = WithoutOneByteLeads(content.two, content.one, false, content.bCut);
    content.notdef2 = WithoutOneByteLeads(content.notdef2, content.one, true, content.bCut);
    return content;
}

// Blocks of at most 100 lines whose first codes share the high byte of the block's first.
void WriteRangeBlocks(std::string& out, const std::vector<SRange>& ranges, bool bTwoBytes, const char* szBegin,
                      const char* szEnd) {
    const char* szLine = bTwoBytes ? "  <%04X> <%04X> %d\n" : "  <%02X> <%02X> %d\n";
    size_t i = 0;
    while (i < ranges.size()) {
        const int nHigh = ranges[i].first >> 8;
        size_t j = i;
        while (j < ranges.size() && j - i < 100 && (ranges[j].first >> 8) == nHigh)
            ++j;
        out += std::to_string(j - i) + " " + szBegin + "\n";
        for (size_t k = i; k < j; ++k)
            out += Format3(szLine, ranges[k].first, ranges[k].last, ranges[k].cid);
        out += std::string(szEnd) + "\n";
        i = j;
    }
}

// Two-byte CID ranges, every entry cut at its lead bytes.
void WriteTwoByteCIDRanges(std::string& out, const std::vector<SRange>& ranges) {
    auto pieces = [](const SRange& r) { return (r.last >> 8) - (r.first >> 8) + 1; };
    size_t i = 0;
    while (i < ranges.size()) {
        size_t j = i + 1;
        int nPieces = pieces(ranges[i]);
        while (j < ranges.size() && nPieces + pieces(ranges[j]) <= 100)
            nPieces += pieces(ranges[j++]);
        out += std::to_string(std::min(nPieces, 100)) + " begincidrange\n";
        int nWritten = 0;
        for (size_t k = i; k < j; ++k) {
            const SRange& r = ranges[k];
            const int h1 = r.first >> 8, h2 = r.last >> 8;
            for (int p = 0; p <= h2 - h1; ++p) {
                const int nStart = p == 0 ? r.first : (h1 + p) * 256;
                const int nEnd = p == h2 - h1 ? r.last : ((nStart >> 8) * 256 + 255);
                out += Format3("  <%04X> <%04X> %d\n", nStart, nEnd, r.cid + (nStart - r.first));
                ++nWritten;
                if (nWritten % 100 == 0 && nWritten < nPieces) {
                    out += "endcidrange\n";
                    out += std::to_string(std::min(nPieces - nWritten, 100)) + " begincidrange\n";
                }
            }
        }
        out += "endcidrange\n";
        i = j;
    }
}

void WriteCodeSpace(std::string& out, const std::vector<SRange>& one, const std::vector<SRange>& two) {
    if (one.empty() && two.empty())
        return;
    if (two.empty()) {
        out += "1 begincodespacerange\n  <00> <FF>\nendcodespacerange\n";
        return;
    }
    if (one.empty()) {
        out += "1 begincodespacerange\n  <0000> <FFFF>\nendcodespacerange\n";
        return;
    }
    std::vector<std::pair<int, int>> spaces2;
    for (const SRange& r : two) {
        const int nFirst = (r.first >> 8) * 256, nLast = (r.last >> 8) * 256 + 255;
        if (!spaces2.empty() && spaces2.back().second == nLast)
            continue;
        if (!spaces2.empty() && spaces2.back().second + 1 == nFirst)
            spaces2.back().second = nLast;
        else
            spaces2.emplace_back(nFirst, nLast);
    }
    std::vector<std::pair<int, int>> spaces1;
    size_t i = 0;
    while (i < one.size()) {
        const int nStart = one[i].first;
        int nLimit = 0x7FFFFFFF;
        for (const auto& space : spaces2)
            if ((space.first >> 8) > nStart) {
                nLimit = space.first >> 8;
                break;
            }
        int nEnd = one[i].last;
        size_t j = i + 1;
        while (j < one.size() && one[j].last < nLimit)
            nEnd = one[j++].last;
        if (!spaces1.empty() && spaces1.back().second + 1 == nStart)
            spaces1.back().second = nEnd;
        else
            spaces1.emplace_back(nStart, nEnd);
        i = j;
    }
    out += std::to_string(spaces1.size() + spaces2.size()) + " begincodespacerange\n";
    for (const auto& s : spaces1)
        out += Format("  <%02X> <%02X>\n", s.first, s.second);
    for (const auto& s : spaces2)
        out += Format("  <%04X> <%04X>\n", s.first, s.second);
    out += "endcodespacerange\n";
}

} // namespace

std::string WriteIdentityCMapProgram(const std::string& name, int nCodeCount) {
    std::string out;
    WriteHeader(out, name, "Adobe", name, 0, "1");
    for (const char* sz : {"/CMapVersion 1 def", "/CMapType 0 def", "/UIDOffset 0 def", "/XUID [ 1 10 25343] def",
                           "/WMode 0 def"})
        AddLine(out, sz);
    const int nLast = std::max(nCodeCount, 1) - 1;
    out += "1 begincodespacerange\n" + Format("  <%02X> <%02X>\n", 0, nLast) + "endcodespacerange\n";
    std::vector<SRange> ranges;
    for (int c = 0; c <= nLast; ++c) {
        if (!ranges.empty() && (ranges.back().first >> 8) == (c >> 8))
            ranges.back().last = c;
        else
            ranges.push_back({c, c, c});
    }
    WriteRangeBlocks(out, ranges, false, "begincidrange", "endcidrange");
    WriteTrailer(out);
    return out;
}

std::string WriteEmbeddedCMapProgram(const CEmbeddedCMapEncoding& cmap, const std::string& name,
                                     const std::string& registry, const std::string& ordering, int nSupplement,
                                     int nObjNumber, bool* pCut) {
    std::string out;
    WriteHeader(out, name, registry, ordering, nSupplement, Real6(cmap.GetVersion()));
    out += "/CMapVersion " + Real6(cmap.GetVersion()) + " def\n";
    const SCMapContent content = CMapContent(cmap);
    if (pCut != nullptr && content.bCut)
        *pCut = true;
    if (content.pUsed != nullptr && content.pUsed->GetName() != nullptr)
        out += EscapedPdfName(content.pUsed->GetName()) + " usecmap\n";
    AddLine(out, "/CMapType 1 def");
    out += "/XUID [ 99 10 " + std::to_string(nObjNumber) + "] def\n";
    out += "/WMode " + std::to_string(cmap.GetWMode() == 1 ? 1 : 0) + " def\n";
    WriteCodeSpace(out, content.one, content.two);
    WriteRangeBlocks(out, content.one, false, "begincidrange", "endcidrange");
    WriteTwoByteCIDRanges(out, content.two);
    WriteRangeBlocks(out, content.notdef1, false, "beginnotdefrange", "endnotdefrange");
    WriteRangeBlocks(out, content.notdef2, true, "beginnotdefrange", "endnotdefrange");
    WriteTrailer(out);
    return out;
}

CObjectPtr BuildDifferencesArray(const CDifferenceEncoding& encoding, const char*& szBaseName) {
    const CEncoding* pBase = encoding.GetBaseEncoding();
    szBaseName = nullptr;
    if (pBase != nullptr && pBase->GetName() != nullptr && std::string(pBase->GetName()) != "StandardEncoding")
        szBaseName = pBase->GetName();
    CObjectPtr pArray(new CArrayObject());
    int nPrevious = -2;
    for (int c = 0; c < 256; ++c) {
        const char* szName = encoding.GetGlyphName(c);
        if (szName == nullptr || *szName == 0)
            continue;
        const char* szBase = pBase != nullptr ? pBase->GetGlyphName(c) : nullptr;
        if (szBase != nullptr && *szBase != 0 && std::string(szBase) == szName)
            continue;
        if (c != nPrevious + 1)
            pArray->Add(CObjectPtr(new CIntegerObject(c)));
        pArray->Add(CObjectPtr(new CNameObject(szName)));
        nPrevious = c;
    }
    return pArray;
}

CObjectPtr CreateFlateStream(CFile* pOutput, CObjectPtr pDictionary, const std::string& data) {
    CObjectPtr pStream = pOutput->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    pStream->SetValueObject(pDictionary);
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(data.data(), data.size()));
    pStream->Encode(pData.Get(), "FlateDecode", nullptr);
    return pStream;
}

CObjectPtr BuildEncodingObject(CFile* pOutput, const CEncoding* pEncoding, CFont* pFont, bool* pCut) {
    if (pEncoding == nullptr)
        return CObjectPtr();
    if (const auto* pDifferences = dynamic_cast<const CDifferenceEncoding*>(pEncoding)) {
        const char* szBase = nullptr;
        CObjectPtr pArray = BuildDifferencesArray(*pDifferences, szBase);
        if (pArray->GetSize() == 0 && szBase != nullptr)
            return CObjectPtr(new CNameObject(szBase));
        CObjectPtr pDict(new CDictionaryObject());
        pDict->AddEntry("Type", CObjectPtr(new CNameObject("Encoding")));
        if (szBase != nullptr)
            pDict->AddEntry("BaseEncoding", CObjectPtr(new CNameObject(szBase)));
        if (pArray->GetSize() > 0)
            pDict->AddEntry("Differences", pArray);
        CObjectPtr pIndirect = pOutput->CreateIndirectObject(0, 0, 3);
        if (pIndirect.IsNull())
            return pDict;
        pIndirect->SetValueObject(pDict);
        return pIndirect;
    }
    if (const auto* pCMap = dynamic_cast<const CEmbeddedCMapEncoding*>(pEncoding)) {
        // A CMap read with no ranges and no parent (its data did not decode) maps no code: the
        // strings shown with the font were removed as invalid, and the copy names the identity
        // CMap of its writing mode, which the analysis accepts, rather than writing a program
        // of no code space.
        if (pCMap->GetRanges1().GetCount() == 0 && pCMap->GetRanges2().GetCount() == 0 &&
            pCMap->GetNotdefRanges1().GetCount() == 0 &&
            pCMap->GetNotdefRanges2().GetCount() == 0 && pCMap->GetParent() == nullptr)
            return CObjectPtr(new CNameObject(pCMap->GetWMode() == 1 ? "Identity-V" : "Identity-H"));
        const std::string name = pCMap->GetName() != nullptr ? pCMap->GetName() : "";
        std::string registry = pCMap->GetRegistry() != nullptr ? pCMap->GetRegistry() : "";
        std::string ordering = pCMap->GetCMapOrdering() != nullptr ? pCMap->GetCMapOrdering() : "";
        int nSupplement = pCMap->GetSupplement();
        CObject* pFontDict = pFont != nullptr ? pFont->GetDictionary() : nullptr;
        CObjectPtr pDescendants = DirectValue(GetEntry(pFontDict, "DescendantFonts").Get());
        if (!pDescendants.IsNull() && pDescendants->IsArray() && pDescendants->GetSize() > 0) {
            CObjectPtr pInfo = DirectValue(GetEntry(DirectValue((*pDescendants)[0].Get()).Get(), "CIDSystemInfo").Get());
            if (!pInfo.IsNull() && pInfo->IsDictionary()) {
                // (Read as the descendant's copy writes them, which the CMap's must equal.)
                CObjectPtr pRegistry = DirectValue(GetEntry(pInfo.Get(), "Registry").Get());
                if (!pRegistry.IsNull() && pRegistry->GetType() == eString)
                    registry = PlainAsciiText(pRegistry.Get());
                CObjectPtr pOrdering = DirectValue(GetEntry(pInfo.Get(), "Ordering").Get());
                if (!pOrdering.IsNull() && pOrdering->GetType() == eString)
                    ordering = PlainAsciiText(pOrdering.Get());
                CObjectPtr pSupplement = DirectValue(GetEntry(pInfo.Get(), "Supplement").Get());
                if (!pSupplement.IsNull() && pSupplement->GetType() == eInteger)
                    nSupplement = static_cast<int>(pSupplement->GetIntegerValue());
            }
        }
        CutCollectionText(registry);
        CutCollectionText(ordering);
        CObjectPtr pStream = pOutput->CreateIndirectObject(0, 0, 3);
        if (pStream.IsNull())
            return pStream;
        CObjectPtr pDict(new CDictionaryObject());
        pDict->AddEntry("Type", CObjectPtr(new CNameObject("CMap")));
        pDict->AddEntry("CMapName", CObjectPtr(new CNameObject(name.c_str())));
        CObjectPtr pInfo(new CDictionaryObject());
        pInfo->AddEntry("Registry", CObjectPtr(new CStringObject(registry.data(), static_cast<int>(registry.size()))));
        pInfo->AddEntry("Ordering", CObjectPtr(new CStringObject(ordering.data(), static_cast<int>(ordering.size()))));
        pInfo->AddEntry("Supplement", CObjectPtr(new CIntegerObject(nSupplement)));
        pDict->AddEntry("CIDSystemInfo", pInfo);
        if (pCMap->GetWMode() == 1)
            pDict->AddEntry("WMode", CObjectPtr(new CIntegerObject(1)));
        const CEncoding* pUsed = nullptr;
        EmbeddedChain(*pCMap, pUsed);
        if (pUsed != nullptr) {
            CObjectPtr pParent = BuildEncodingObject(pOutput, pUsed, pFont, pCut);
            if (!pParent.IsNull())
                pDict->AddEntry("UseCMap", pParent);
        }
        pStream->SetValueObject(pDict);
        const std::string program =
            WriteEmbeddedCMapProgram(*pCMap, name, registry, ordering, nSupplement, pStream->GetObjNumber(), pCut);
        BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(program.data(), program.size()));
        pStream->Encode(pData.Get(), "FlateDecode", nullptr);
        return pStream;
    }
    const char* szName = pEncoding->GetName();
    if (szName == nullptr)
        return CObjectPtr();
    return CObjectPtr(new CNameObject(szName));
}

bool IsSymbolicTrueTypeCopy(CFont* pFont, CObject* pCopy) {
    return pFont != nullptr && pCopy != nullptr && !pFont->IsComposite() && pFont->IsSymbolic() &&
           IsName(GetEntry(pCopy, "Subtype").Get(), "TrueType");
}

std::string EscapedPdfName(const std::string& name) {
    const size_t n = EscapeName(nullptr, 0, name.c_str());
    std::string out(n, '\0');
    EscapeName(out.data(), n, name.c_str());
    out.resize(n > 0 ? n - 1 : 0);
    return out;
}

CObjectPtr NameFromUtf16(const std::u16string& name) {
    std::vector<unsigned short> units(name.begin(), name.end());
    units.push_back(0);
    return CObjectPtr(new CNameObject(units.data()));
}

bool IsUsableUnicode(const unsigned short* pUnits, int nUnits, int nCode) {
    if (nUnits > 1)
        return true;
    if (nUnits < 1)
        return false;
    const unsigned int u = pUnits[0];
    if (u == 0 || u == 0xFFFE || u == 0xFFFF || u == 0xFEFF || (u >= 0xD800 && u <= 0xDFFF))
        return false;
    // A private-use value whose low 12 bits are the code stands for the code, not for a
    // character (a code above 0xFFF never equals them).
    return !(u >= 0xE000 && nCode >= 0 && (u & 0xFFF) == static_cast<unsigned int>(nCode));
}

bool HasUsableUnicode(const IToUnicode* pMapping, const CCodeSet* pUsed, int nCount) {
    if (pMapping == nullptr || nCount <= 0)
        return false;
    for (int c = 0; c < nCount && c <= 0xFFFF; ++c) {
        if (pUsed != nullptr && !pUsed->Test(c))
            continue;
        unsigned short units[32];
        const int n = pMapping->GetUnicode(static_cast<unsigned short>(c), units, 32);
        if (IsUsableUnicode(units, n, c))
            return true;
    }
    return false;
}

CObjectPtr WriteToUnicodeStream(CFile* pOutput, const CToUnicode& mapping, const unsigned short* szFontName,
                                const CCodeSet* pUsed, int nCount, bool bSkipPlaceholders, bool bFlush) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream());
    if (!mapping.Write(pData.Get(), szFontName, pUsed, nCount, bSkipPlaceholders))
        return CObjectPtr();
    std::vector<unsigned char> bytes;
    BSE::CObjectPtr<BSE::IStreamBase<unsigned char>> pReader(pData->Clone());
    if (pReader)
        pReader->ReadToBuffer(bytes);
    if (bytes.empty() || pOutput == nullptr)
        return CObjectPtr();
    CObjectPtr pStream =
        CreateFlateStream(pOutput, CObjectPtr(new CDictionaryObject()), std::string(bytes.begin(), bytes.end()));
    if (!pStream.IsNull() && bFlush)
        pStream->Flush();
    return pStream;
}

CObjectPtr WidthObject(double dWidth, double dLimit) {
    // (A width beyond the limit, a damaged font's digits read as 10^13, is written as the integer
    // at the limit: no reader places text by such an advance either.)
    if (!(std::fabs(dWidth) <= dLimit))
        return CObjectPtr(new CIntegerObject(static_cast<int64_t>(std::isnan(dWidth) ? 0.0 : dWidth > 0 ? dLimit : -dLimit)));
    const double dWhole = std::round(dWidth);
    if (dWhole == dWidth && std::fabs(dWhole) < 2147483647.0)
        return CObjectPtr(new CIntegerObject(static_cast<int64_t>(dWhole)));
    return CObjectPtr(new CRealObject(dWidth));
}

CObjectPtr DefaultWidthObject(double dWidth) {
    return WidthObject(std::round(dWidth));
}

CObjectPtr BuildWidthRuns(const std::vector<double>& widths, double dDefault, const std::vector<unsigned char>* pSkip) {
    CObjectPtr pW(new CArrayObject());
    CObjectPtr pRun;
    for (size_t c = 0; c < widths.size(); ++c) {
        const bool bSkip = pSkip != nullptr && c < pSkip->size() && (*pSkip)[c] != 0;
        if (bSkip || widths[c] == dDefault) {
            pRun = CObjectPtr();
            continue;
        }
        if (pRun.IsNull() || pRun->GetSize() >= kMaxPdfA1ArrayElements) {
            pW->Add(CObjectPtr(new CIntegerObject(static_cast<int>(c))));
            pRun = CObjectPtr(new CArrayObject());
            pW->Add(pRun);
        }
        pRun->Add(WidthObject(widths[c]));
    }
    if (pW->GetSize() == 0)
        return CObjectPtr();
    return pW;
}

CObjectPtr FitWidthRuns(CObject* pW, double dDefault) {
    CObjectPtr pArray = DirectValue(pW);
    if (pArray.IsNull() || !pArray->IsArray())
        return CObjectPtr();
    bool bFits = pArray->GetSize() <= kMaxPdfA1ArrayElements;
    for (int i = 0; i < pArray->GetSize() && bFits; ++i) {
        CObjectPtr e = DirectValue((*pArray)[i].Get());
        bFits = e.IsNull() || !e->IsArray() || e->GetSize() <= kMaxPdfA1ArrayElements;
    }
    if (bFits)
        return CObjectPtr();
    // The widths by CID, as the array gives them (an entry that does not read stops the reading,
    // as it stops a viewer's).
    constexpr int64_t kCids = 65536;
    std::vector<double> widths;
    auto set = [&](int64_t c, double w) {
        if (c < 0 || c >= kCids)
            return;
        if (static_cast<size_t>(c) >= widths.size())
            widths.resize(static_cast<size_t>(c) + 1, dDefault);
        widths[static_cast<size_t>(c)] = w;
    };
    auto number = [&](int i, double& d) {
        CObjectPtr e = i < pArray->GetSize() ? DirectValue((*pArray)[i].Get()) : CObjectPtr();
        if (e.IsNull() || !(e->GetType() == eInteger || e->GetType() == eReal))
            return false;
        d = e->GetRealValue();
        return true;
    };
    for (int i = 0; i < pArray->GetSize();) {
        double dFirst = 0;
        if (!number(i, dFirst))
            break;
        CObjectPtr pNext = i + 1 < pArray->GetSize() ? DirectValue((*pArray)[i + 1].Get()) : CObjectPtr();
        if (!pNext.IsNull() && pNext->IsArray()) {
            for (int k = 0; k < pNext->GetSize(); ++k) {
                CObjectPtr e = DirectValue((*pNext)[k].Get());
                if (!e.IsNull() && (e->GetType() == eInteger || e->GetType() == eReal))
                    set(static_cast<int64_t>(dFirst) + k, e->GetRealValue());
            }
            i += 2;
            continue;
        }
        double dLast = 0, dWidth = 0;
        if (!number(i + 1, dLast) || !number(i + 2, dWidth))
            break;
        for (int64_t c = static_cast<int64_t>(dFirst); c <= static_cast<int64_t>(dLast) && c < kCids; ++c)
            set(c, dWidth);
        i += 3;
    }
    // Runs between CIDs of the default width; where these are still too many, one run through
    // them all (a CID of the default width written with it).
    CObjectPtr pRuns = BuildWidthRuns(widths, dDefault, nullptr);
    if (!pRuns.IsNull() && pRuns->GetSize() > kMaxPdfA1ArrayElements)
        pRuns = BuildWidthRuns(widths, std::nan(""), nullptr);
    return pRuns.IsNull() ? CObjectPtr(new CArrayObject()) : pRuns;
}

} // namespace PDF
