// Completing the fonts made as subsets when the document is saved or closed: subset names, the
// widths and encoding differences cut to the used codes, the subset program, the ToUnicode CMap
// and the glyph sets of PDF/A-1.
#include <cstring>
#include <string>
#include <vector>

#include "base/trace.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/creator/creator.h"
#include "pdf/creator/creatorfontdetail.h"
#include "text/fonts/compoundfont.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/values.h"
#include "streams/bufferedstream.h"
#include "streams/memorystream.h"
#include "text/cmaps/tounicode.h"

namespace PDF {

using namespace CreatorFontDetail;

namespace {

CObjectPtr Entry(CObject* p, const char* szKey) {
    if (p == nullptr)
        return CObjectPtr();
    return (*p)[szKey];
}

struct SParts {
    CFontDescriptor* pDescriptor = nullptr;
    CFontFile* pFontFile = nullptr;
    CFontProgram* pProgram = nullptr;
    CObject* pFont = nullptr;
    CObject* pDescriptorDict = nullptr;
};

// Gathers what exists for the font, as plain pointers that own nothing. A non-null pProgram means
// that pFontFile and pDescriptor are non-null too, which the callers rely on. pDescriptorDict can
// be null on its own and is tested separately.
SParts FindParts(CFont* pFont) {
    SParts s;
    s.pFont = pFont->GetDictionary();
    s.pDescriptor = pFont->GetFontDescriptor();
    if (s.pDescriptor != nullptr) {
        s.pDescriptorDict = s.pDescriptor->GetDictionary();
        s.pFontFile = s.pDescriptor->GetFontFile(pFont);
        if (s.pFontFile != nullptr)
            s.pProgram = CFontFile::GetFontProgram(s.pFontFile);
    }
    return s;
}

// The subset tag, a plus sign and the program's name (at most 255 units); the name alone
// without a tag.
std::u16string SubsetName(CFontProgram* pProgram) {
    std::u16string name;
    if (const unsigned short* pTag = pProgram->ComputeSubsetTag()) {
        for (const unsigned short* p = pTag; *p != 0; ++p)
            name += static_cast<char16_t>(*p);
        name += u'+';
    }
    // The limit counts the tag and the plus sign as well: after a tag of 6 letters, 248 units are
    // left for the name.
    for (const unsigned short* p = pProgram->GetFontName(); p != nullptr && *p != 0 && name.size() < 255; ++p)
        name += static_cast<char16_t>(*p);
    return name;
}

// Only a view of s: the pointer is valid as long as the string is alive and unchanged.
const unsigned short* U16(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

std::string Utf8(const std::u16string& s) { return Utf8Of(U16(s)); }

// Keeps the name inside the program and FontName in the descriptor equal; the callers then write
// the same name as BaseFont. Needs a non-null pProgram.
void RenameProgram(SParts& s, const std::u16string& name) {
    s.pProgram->SetFontName(U16(name));
    if (s.pDescriptorDict != nullptr)
        s.pDescriptorDict->AddEntry("FontName", Name(Utf8(name).c_str()));
}

// Cuts an unused program down to glyph 0, so that its font file is still a valid program.
void WriteGlyphZero(SParts& s, unsigned nForm) {
    unsigned char* usage = s.pProgram->GetBuffer();
    if (usage == nullptr)
        return;
    // All marks are cleared and glyph 0 alone is set before subsetting. The program is then
    // written, so that the font file does not keep its empty placeholder stream.
    std::memset(usage, 0, static_cast<size_t>(s.pProgram->GetBufferLength()));
    usage[0] = 1;
    s.pProgram->CompleteSubset();
    s.pProgram->Subset(nForm);
    s.pFontFile->WriteFontProgram(nForm, "FlateDecode");
}

bool IsPDFA1(CDocument* pDocument) {
    const CCompliance* p = pDocument->GetCompliance();
    return p != nullptr && p->IsPDFA() && p->GetPart() == 1;
}

CObjectPtr WriteBytesStream(CDocument* pDocument, const std::vector<unsigned char>& bytes) {
    CObjectPtr pStream = pDocument->GetFile()->CreateIndirectObject(0, 0, 3);
    if (pStream.IsNull())
        return pStream;
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, bytes.size() + 16));
    if (!bytes.empty())
        pData->Write(bytes.data(), bytes.size());
    // Back to the start, so that Encode reads the bytes just written.
    pData->Reset();
    if (!pStream->Encode(pData.Get(), "FlateDecode", nullptr))
        return CObjectPtr();
    return pStream;
}

} // namespace

// Finishes the fonts that CreateFont left pending. Each is completed by its kind, then its
// dictionary is unlocked and flushed, in that order, as the lock is what held it back. A font
// without used glyphs or codes is unlocked without a flush and does not count as a failure; a
// failed flush ends the work and gives false.
bool CCreator::CompletePendingObjects() {
    // The collection first: a failed flush leaves the fonts pending.
    bool bResult = FlushCollection();
    if (bResult) {
        for (CFont* pFont : m_pendingFonts) {
            const bool bDone = pFont->IsComposite() ? CompleteCompositeFont(pFont) : CompleteSimpleFont(pFont);
            CObject* pDictionary = pFont->GetDictionary();
            if (!bDone) {
                // Not flushed, but no longer held back: the saved file still holds the
                // dictionary that its users refer to.
                if (pDictionary != nullptr)
                    pDictionary->Unlock();
                continue;
            }
            if (pDictionary == nullptr) {
                bResult = false;
                break;
            }
            pDictionary->Unlock();
            if (!pDictionary->Flush(true)) {
                bResult = false;
                break;
            }
        }
    }
    // Then the code-page faces of the compound fonts the pending fonts belong to.
    if (bResult) {
        // A second pass, so that the pending fonts are complete before a compound font finishes
        // its further faces.
        for (CFont* pFont : m_pendingFonts) {
            CCompoundFont* pCompound = pFont->GetCompoundFont();
            if (pCompound != nullptr && !pCompound->CompleteFonts()) {
                bResult = false;
                break;
            }
        }
    }
    // Emptied on success and failure alike. A completed font is cut to the codes used so far, so
    // the caches must not hand it out again for new text.
    m_pendingFonts.clear();
    m_fontCache.clear();
    m_descriptorCache.clear();
    return bResult;
}

// Completes a Type0 font from its used glyphs: names, W, ToUnicode, the subset program and, for
// PDF/A-1, the CIDSet. False means that there is no CIDFont dictionary or that nothing was used;
// in the second case an embedded program is cut down to glyph 0.
bool CCreator::CompleteCompositeFont(CFont* pFont) {
    SParts s = FindParts(pFont);
    CObjectPtr pDescendants = Entry(s.pFont, "DescendantFonts");
    CObjectPtr pCID = !pDescendants.IsNull() && pDescendants->IsArray() && pDescendants->GetSize() > 0
                          ? pDescendants[0]
                          : CObjectPtr();
    if (pCID.IsNull() || !pCID->IsDictionary())
        return false;

    int nCount = 0;
    // The glyphs the program marks used, or without a program the codes the font shows.
    const unsigned char* used = nullptr;
    const CCodeSet* pUsedCodes = nullptr;
    std::vector<double> widths;
    std::u16string name;
    int nGlyphsBefore = 0;
    if (s.pProgram != nullptr) {
        nGlyphsBefore = s.pProgram->GetGlyphCount();
        nCount = nGlyphsBefore;
        s.pProgram->GetBuffer();
        s.pProgram->CompleteSubset();
        // Read after CompleteSubset, so that W, ToUnicode and the CIDSet follow the final marks.
        // It points into the program and is not a copy.
        used = s.pProgram->GetBuffer();
        name = SubsetName(s.pProgram);
        RenameProgram(s, name);
        pCID->AddEntry("BaseFont", Name(Utf8(name).c_str()));
        CObjectPtr pEncoding = Entry(s.pFont, "Encoding");
        // An Encoding that is not a name cannot be joined to the font name, so Identity-H is used
        // then. The Type0 font is called, for instance, ABCDEF+Sample-Identity-H.
        const char* szCMap = !pEncoding.IsNull() && pEncoding->IsName() ? pEncoding->GetName() : "Identity-H";
        s.pFont->AddEntry("BaseFont", Name((Utf8(name) + "-" + szCMap).c_str()));
        if (const double* p = s.pProgram->GetWidths())
            widths.assign(p, p + nCount);
    } else {
        nCount = pFont->GetCodeCount();
        pUsedCodes = &pFont->GetUsedCodes();
        for (const unsigned short* p = pFont->GetName(); p != nullptr && *p != 0; ++p)
            name += static_cast<char16_t>(*p);
        if (const double* p = pFont->GetWidths())
            widths.assign(p, p + nCount);
    }
    widths.resize(static_cast<size_t>(std::max(nCount, 0)), 0.0);

    CObjectPtr pDW = Entry(pCID.Get(), "DW");
    const int nDefault = !pDW.IsNull() && (pDW->IsInteger() || pDW->IsReal()) ? static_cast<int>(pDW->GetIntegerValue()) : 0;
    std::vector<int> rounded(widths.size(), 0);
    std::vector<unsigned char> present(widths.size(), 0);
    bool bAny = false;
    for (size_t i = 0; i < widths.size(); ++i) {
        // With a program the glyph marks decide, without one the codes shown. What is passed over
        // here does not appear in W.
        if (pUsedCodes != nullptr ? !pUsedCodes->Test(static_cast<int>(i)) : used == nullptr || used[i] == 0)
            continue;
        present[i] = 1;
        rounded[i] = RoundWidth(widths[i]);
        bAny = true;
    }
    if (!bAny) {
        if (s.pProgram != nullptr)
            WriteGlyphZero(s, 1);
        return false;
    }
    CObjectPtr pW(new CArrayObject());
    AppendRuns(pW.Get(), rounded, present, nDefault);
    pCID->AddEntry("W", pW);

    if (s.pProgram != nullptr) {
        // The Unicode values of the glyphs: the program's, else the font's own mapping.
        std::vector<unsigned short> unicodes(static_cast<size_t>(nCount), 0);
        bool bHave = false;
        if (const unsigned short* p = s.pProgram->GetUnicodes()) {
            // The assignment stands to the left of || so that it runs for each glyph; the other
            // way round, copying would stop after the first value found.
            for (int g = 0; g < nCount; ++g)
                bHave = (unicodes[g] = p[g]) != 0 || bHave;
        }
        if (!bHave) {
            if (const IToUnicode* pMap = pFont->GetToUnicode()) {
                // The font's mapping gives int values; those above 0xFFFF do not fit the 16-bit
                // table and count as unmapped.
                std::vector<int> table(static_cast<size_t>(nCount), 0);
                if (pMap->GetUnicodeTable(table.data(), nCount))
                    for (int g = 0; g < nCount; ++g)
                        unicodes[g] = table[g] > 0 && table[g] <= 0xFFFF ? static_cast<unsigned short>(table[g]) : 0;
            }
        }
        CObjectPtr pToUnicode = CreateToUnicodeCMap(this, used, nCount, unicodes.data(), true, true, U16(name));
        if (!pToUnicode.IsNull())
            s.pFont->AddEntry("ToUnicode", pToUnicode);

        // The used CIDs before subsetting: a subset may renumber its glyphs but keeps its CIDs.
        std::vector<unsigned char> usedCIDs(used, used + nCount);
        s.pProgram->Subset(1);
        s.pFontFile->WriteFontProgram(1, "FlateDecode");
        if (IsPDFA1(this) && s.pDescriptorDict != nullptr) {
            const int n = s.pProgram->GetCodeCount(false);
            const bool bTrueType = s.pProgram->GetOutlineFormat() == 2;
            // One bit for each CID, highest bit first and rounded up to whole bytes: CID 10 sets
            // 0x20 in byte 1. For a TrueType program all CIDs below the former glyph count are
            // set, for another only the used ones.
            std::vector<unsigned char> bits(static_cast<size_t>((std::max(n, 0) + 7) / 8), 0);
            for (int cid = 0; cid < n; ++cid) {
                const bool bInProgram = bTrueType ? cid < nGlyphsBefore : cid < nCount && usedCIDs[cid] != 0;
                if (bInProgram)
                    bits[cid / 8] |= static_cast<unsigned char>(0x80 >> (cid % 8));
            }
            CObjectPtr pSet = WriteBytesStream(this, bits);
            if (!pSet.IsNull())
                s.pDescriptorDict->AddEntry("CIDSet", pSet);
        }
    }
    return true;
}

// Completes a simple font from its used codes: Widths, Differences, the subset program, CharSet
// for PDF/A-1 and ToUnicode. CompletePendingObjects calls it for pending fonts, and
// CCreatorCompoundServices offers it to the compound-font code. False means that there is no font
// dictionary or that no code from 1 on was used.
bool CCreator::CompleteSimpleFont(CFont* pFont) {
    SParts s = FindParts(pFont);
    if (s.pFont == nullptr)
        return false;
    const int nCount = std::min(pFont->GetCodeCount(), 256);
    const CCodeSet* used = &pFont->GetUsedCodes();
    std::u16string name;
    const bool bSymbolic = pFont->IsSymbolic();
    const unsigned nForm = bSymbolic ? 4u : 2u;
    if (s.pProgram != nullptr) {
        s.pProgram->GetBuffer();
        s.pProgram->CompleteSubset();
        name = SubsetName(s.pProgram);
        RenameProgram(s, name);
        s.pFont->AddEntry("BaseFont", Name(Utf8(name).c_str()));
    } else {
        for (const unsigned short* p = pFont->GetName(); p != nullptr && *p != 0; ++p)
            name += static_cast<char16_t>(*p);
    }
    int nFirst = -1, nLast = -1;
    for (int c = 1; c < nCount && used != nullptr; ++c)
        if (used->Test(c)) {
            if (nFirst < 0)
                nFirst = c;
            nLast = c;
        }
    if (nFirst < 0) {
        if (s.pProgram != nullptr)
            WriteGlyphZero(s, nForm);
        return false;
    }
    const double* widths = pFont->GetWidths();
    CObjectPtr pWidths(new CArrayObject());
    // The array covers the gaps too: if only codes 65 and 70 are used, FirstChar is 65, LastChar
    // is 70 and Widths has six entries.
    for (int c = nFirst; c <= nLast; ++c)
        pWidths->Add(Integer(RoundWidth(widths != nullptr ? widths[c] : 0)));
    s.pFont->AddEntry("FirstChar", Integer(nFirst));
    s.pFont->AddEntry("LastChar", Integer(nLast));
    s.pFont->AddEntry("Widths", pWidths);

    CObjectPtr pEncoding = Entry(s.pFont, "Encoding");
    CObjectPtr pDifferences = !pEncoding.IsNull() && pEncoding->IsDictionary() ? Entry(pEncoding.Get(), "Differences")
                                                                              : CObjectPtr();
    if (!pDifferences.IsNull() && pDifferences->IsArray()) {
        // Rebuilds Differences with the used codes only. From 65 /A /B /C 70 /F with 65, 67 and 70
        // used, B is dropped and C needs its own number, which gives 65 /A 67 /C 70 /F.
        CObjectPtr pKept(new CArrayObject());
        int nCode = -1, nKept = -2;
        for (int i = 0; i < pDifferences->GetSize(); ++i) {
            CObjectPtr v = pDifferences[i];
            if (v.IsNull())
                continue;
            if (v->IsInteger()) {
                const int64_t n = v->GetIntegerValue();
                // After a number outside 1 to 255 the names are skipped until the next valid
                // number; running past 255 has the same effect.
                nCode = n > 0 && n < 256 ? static_cast<int>(n) : -1;
                continue;
            }
            if (!v->IsName() || nCode < 0)
                continue;
            if (nCode < nCount && used->Test(nCode)) {
                if (nCode != nKept + 1)
                    pKept->Add(Integer(nCode));
                pKept->Add(Name(v->GetName()));
                nKept = nCode;
            }
            nCode = nCode < 255 ? nCode + 1 : -1;
        }
        if (pKept->GetSize() > 0) {
            pEncoding->AddEntry("Differences", pKept);
        } else {
            // No used code has an entry in Differences any more, so the plain BaseEncoding name
            // replaces the dictionary, or the Encoding entry goes if there is no base.
            CObjectPtr pBase = Entry(pEncoding.Get(), "BaseEncoding");
            if (!pBase.IsNull())
                s.pFont->AddEntry("Encoding", pBase);
            else
                s.pFont->DeleteEntry("Encoding");
        }
    }

    if (s.pProgram != nullptr) {
        s.pProgram->Subset(nForm);
        s.pFontFile->WriteFontProgram(nForm, "FlateDecode");
        if (IsPDFA1(this) && s.pProgram->GetOutlineFormat() != 2 && s.pDescriptorDict != nullptr) {
            // Collected after Subset, from the names the program gives then. PDF/A-1 asks for this
            // list in subset Type 1 fonts; it is written as /A/B, without .notdef.
            std::string charSet;
            const char* const* names = s.pProgram->GetGlyphNames();
            for (int g = 0; names != nullptr && g < s.pProgram->GetGlyphCount(); ++g)
                if (names[g] != nullptr && *names[g] != 0 && std::strcmp(names[g], ".notdef") != 0)
                    charSet += std::string("/") + names[g];
            s.pDescriptorDict->AddEntry("CharSet", CObjectPtr(new CStringObject(CString(charSet.c_str()))));
        }
    }

    CObjectPtr pToUnicode = (*s.pFont)["ToUnicode"];
    // The CMap is written only for an embedded symbolic font, whose codes alone do not tell the
    // characters, or to renew one that the font already has.
    if (!((s.pProgram != nullptr && bSymbolic) || !pToUnicode.IsNull()))
        return true;
    CToUnicode* pMap = pFont->GetOrCreateToUnicode();
    // An existing indirect object is reused for the new CMap; otherwise a new one is made.
    CObjectPtr pTarget = !pToUnicode.IsNull() && pToUnicode->IsIndirect() ? pToUnicode
                                                                         : GetFile()->CreateIndirectObject(0, 0, 3);
    bool bWritten = false;
    // A CMap without a single mapping would only mislead readers: such a font gets none.
    if (pMap != nullptr && pMap->HasMappings() && !pTarget.IsNull()) {
        BSE::CObjectPtr<IByteStream> pFilter(pTarget->OnGetEncodeFilter("FlateDecode", nullptr));
        if (!pFilter.IsNull())
            bWritten = pMap->Write(pFilter.Get(), U16(name), used, nCount, false);
    }
    // If nothing was written, an earlier ToUnicode entry is taken out as well.
    if (bWritten)
        s.pFont->AddEntry("ToUnicode", pTarget);
    else
        s.pFont->DeleteEntry("ToUnicode");
    return true;
}

} // namespace PDF
