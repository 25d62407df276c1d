// The font conversion hook: every font dictionary met while copying passes through it, and
// font preparation's decisions are carried out: a simple font rewritten as a Type0 font over a
// one-byte identity CMap, a new dictionary around a (re-)embedded program, or the ordinary
// copy repaired in place.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/trace.h"
#include "converter/converter.h"
#include "converter/fonts/fontwriter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "fonts/programs/fontprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/standard14.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

constexpr const char* kFontWriteComponent = "CNV";

// The name as PDFDocEncoding bytes, '?' for a character without a code, at most 255 bytes.
std::string ToPdfDocBytes(const std::u16string& name) {
    std::vector<unsigned short> units(name.begin(), name.end());
    units.push_back(0);
    CTextString text;
    text.SetUnicode(units.data());
    CString bytes;
    text.ToPDFDocEncoding(bytes);
    std::string out(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetLength()));
    if (out.size() > 255)
        out.resize(255);
    return out;
}

} // namespace

// What a copied font's repair needs when its descendant or descriptor is repaired later.
struct CConverter::SFontRepair {
    CFont* m_pFont = nullptr;
    CFontRef* m_pRef = nullptr;
    bool m_bType0 = false;
    // Which part the copier's queue holds.
    bool m_bWaitingForDescendant = false;
    // The /CIDSystemInfo of a new encoding object, for the descendant.
    CObjectPtr m_pInfo;
};

CObjectPtr CConverter::WriteFontToUnicode(CFont* pFont, CFontRef* pRef, bool bUsedOnly) {
    // A mapping there is only written (the font may read its own again later); one is made
    // only where there is none.
    const CToUnicode* pMap = dynamic_cast<const CToUnicode*>(GetToUnicode(pRef, pFont));
    if (pMap == nullptr)
        pMap = GetOrCreateToUnicode(pRef, pFont);
    if (pMap == nullptr)
        return CObjectPtr();
    std::u16string name = GetFontName(pFont);
    std::vector<unsigned short> units(name.begin(), name.end());
    units.push_back(0);
    // Placeholder values are written only for the Unicode level.
    const bool bUnicodeLevel = m_compliance.GetLevel() == 2;
    // A map of the input that gives none of the used codes a text is written whole: it stays the
    // font's map, and the codes it leaves out stay without text.
    const CCodeSet* pUsed = bUsedOnly ? pRef->m_pUsedCodes : nullptr;
    if (pUsed != nullptr && !HasUsableUnicode(pMap, pUsed, pRef->m_nCodeCount) &&
        !HasStatedNoText(pMap, pUsed, pRef->m_nCodeCount) && HasInputToUnicodeMap(pFont))
        pUsed = nullptr;
    return WriteToUnicodeStream(GetOutputFile(), *pMap, units.data(), pUsed, pRef->m_nCodeCount, !bUnicodeLevel,
                                GetFlush());
}

CObjectPtr CConverter::ConvertFont(CObject* pSource, CFont* pFont) {
    if (pFont == nullptr || pSource == nullptr)
        return CObjectPtr();
    CFontRef* pRef = FindFontRef(pFont);
    // A simple font's program of its own (its character map and widths made for it) that the
    // copy of a descriptor dictionary shared with another font cannot hold (that one holds the
    // other's) is embedded in a descriptor of its own (GetsDescriptorOfItsOwn). (A composite
    // font's codes reach its glyphs through its CIDToGIDMap, whatever character map the program
    // has.)
    if (GetsDescriptorOfItsOwn(pFont, pRef)) {
        // A new dictionary: nested dictionaries are no value of the font's indirect object.
        m_referringObject = CObjectPtr();
        if (pRef->m_bCompositeRewrite)
            return RewriteFontAsComposite(pSource, pFont, pRef);
        return EmbedFontProgram(pSource, pFont, pRef);
    }
    return RepairCopiedFont(pSource, pFont, pRef);
}

CObjectPtr CConverter::RewriteFontAsComposite(CObject* pSource, CFont* pFont, CFontRef* pRef) {
    CFontDescRef* pDescRef = pRef->m_pDescRef;
    CFontProgram* pProgram = pDescRef->m_pProgram;
    const std::u16string fontName = GetFontName(pFont);
    std::u16string cmapName = ProgramFontName(pProgram);
    if (cmapName.empty())
        cmapName = fontName;
    const std::string name = ToPdfDocBytes(cmapName);
    const int nCount = pRef->m_nCodeCount > 0 ? pRef->m_nCodeCount : 256;
    // The identity CMap.
    CObjectPtr pCMapDict(new CDictionaryObject());
    pCMapDict->AddEntry("Type", CObjectPtr(new CNameObject("CMap")));
    pCMapDict->AddEntry("CMapName", CObjectPtr(new CNameObject(name.c_str())));
    CObjectPtr pInfo(new CDictionaryObject());
    pInfo->AddEntry("Registry", CObjectPtr(new CStringObject("Adobe", 5)));
    pInfo->AddEntry("Ordering", CObjectPtr(new CStringObject(name.data(), static_cast<int>(name.size()))));
    pInfo->AddEntry("Supplement", CObjectPtr(new CIntegerObject(0)));
    pCMapDict->AddEntry("CIDSystemInfo", pInfo);
    CObjectPtr pCMap = CreateFlateStream(GetOutputFile(), pCMapDict, WriteIdentityCMapProgram(name, nCount));
    if (pCMap.IsNull())
        return CObjectPtr();
    const CCodeSet* pUsed = pRef->m_pUsedCodes;
    const bool bAboveBasic = m_compliance.GetLevel() >= 2;
    CObjectPtr pResult;
    if (pProgram != nullptr) {
        if (ProgramFontName(pProgram).empty() && !fontName.empty()) {
            std::vector<unsigned short> units(fontName.begin(), fontName.end());
            units.push_back(0);
            pProgram->SetFontName(units.data());
        }
        if (pDescRef->m_pDescriptor.IsNull())
            pDescRef->m_pDescriptor = BuildFontDescriptor(pDescRef->m_pOwnedProgram == nullptr, true,
                                                          pRef->m_bSymbolic != 0, nCount, pUsed, pProgram, pFont);
        const unsigned short* pMap = pRef->m_pGlyphMap;
        std::vector<const char*> names;
        if (pMap == nullptr) {
            names = GetGlyphNameTable(GetEncoding(pRef, pFont), nCount);
            const std::vector<unsigned short> texts = GlyphLookupTexts(pRef, pFont, names);
            pMap = pProgram->GetCodeToGlyphMap(nCount, pRef->m_bSymbolic != 0, names.empty() ? nullptr : names.data(),
                                               texts.empty() ? nullptr : texts.data());
        }
        pResult = BuildFontDictionary(true, pProgram, nCount, pUsed, GetEncoding(pRef, pFont), pCMap,
                                      pDescRef->m_pDescriptor, pMap, pFont);
        // A composite font has no text without a ToUnicode: one is written wherever the input's
        // codes have text, also text that came from glyph names and no ToUnicode of the input,
        // and where the input's map states that codes show no text.
        bool bText = bAboveBasic || HasUsableUnicode(GetToUnicode(pRef, pFont), pUsed, nCount) ||
                     HasStatedNoText(GetToUnicode(pRef, pFont), pUsed, nCount) || HasInputToUnicodeMap(pFont);
        if (!bText && dynamic_cast<const CToUnicode*>(GetToUnicode(pRef, pFont)) == nullptr)
            bText = HasUsableUnicode(GetOrCreateToUnicode(pRef, pFont), pUsed, nCount);
        if (bText) {
            CObjectPtr pToUnicode = WriteFontToUnicode(pFont, pRef, pDescRef->m_pOwnedProgram == nullptr);
            if (!pToUnicode.IsNull())
                pResult->AddEntry("ToUnicode", pToUnicode);
        }
        return pResult;
    }
    // Without a program: the input descriptor, copied once.
    if (pDescRef->m_pDescriptor.IsNull()) {
        CObjectPtr pInputDescriptor = GetEntry(pSource, "FontDescriptor");
        if (!pInputDescriptor.IsNull()) {
            ScopedObjectAssignment<const void*> scope(m_keyTag, FontDescriptorKeys);
            pDescRef->m_pDescriptor = Traverse(pInputDescriptor.Get());
        }
    }
    // Runs of used codes whose width is not 600.
    std::vector<double> widths(static_cast<size_t>(nCount), 600);
    std::vector<unsigned char> skip(static_cast<size_t>(nCount), 0);
    for (int c = 0; c < nCount; ++c) {
        if (pUsed == nullptr || !pUsed->Test(c))
            skip[static_cast<size_t>(c)] = 1;
        else
            widths[static_cast<size_t>(c)] = pFont->GetWidth(c);
    }
    CObjectPtr pW = BuildWidthRuns(widths, 600, &skip);
    CObjectPtr pBaseFont = NameFromUtf16(fontName);
    CObjectPtr pDescendant = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    CObjectPtr pDescendantValue(new CDictionaryObject());
    pDescendantValue->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    pDescendantValue->AddEntry("Subtype", CObjectPtr(new CNameObject("CIDFontType2")));
    pDescendantValue->AddEntry("BaseFont", pBaseFont);
    pDescendantValue->AddEntry("CIDSystemInfo", pInfo);
    if (!pDescRef->m_pDescriptor.IsNull())
        pDescendantValue->AddEntry("FontDescriptor", pDescRef->m_pDescriptor);
    pDescendantValue->AddEntry("DW", CObjectPtr(new CIntegerObject(600)));
    if (!pW.IsNull())
        pDescendantValue->AddEntry("W", pW);
    pDescendant->SetValueObject(pDescendantValue);
    pResult = CObjectPtr(new CDictionaryObject());
    pResult->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    pResult->AddEntry("Subtype", CObjectPtr(new CNameObject("Type0")));
    pResult->AddEntry("BaseFont", pBaseFont);
    CObjectPtr pDescendants(new CArrayObject());
    pDescendants->Add(pDescendant);
    pResult->AddEntry("DescendantFonts", pDescendants);
    pResult->AddEntry("Encoding", pCMap);
    CObjectPtr pToUnicode = WriteFontToUnicode(pFont, pRef, true);
    if (!pToUnicode.IsNull())
        pResult->AddEntry("ToUnicode", pToUnicode);
    return pResult;
}

CObjectPtr CConverter::WriteFontEncoding(const CEncoding* pEncoding, CFont* pFont) {
    bool bCut = false;
    CObjectPtr pObject = BuildEncodingObject(GetOutputFile(), pEncoding, pFont, &bCut);
    if (bCut) {
        const BSE::CError text(MSG::kFormatErrorInCMap, "msg", "Code space ranges must not be conflicting.");
        AddConversionEvent(2, 1, ErrorMessage(&text));
    }
    return pObject;
}

CObjectPtr CConverter::EmbedFontProgram(CObject* pSource, CFont* pFont, CFontRef* pRef) {
    CFontDescRef* pDescRef = pRef->m_pDescRef;
    CFontProgram* pProgram = pDescRef->m_pProgram;
    const bool bComposite = pFont->IsComposite();
    const bool bTrueType = pProgram->GetFontFileFormat() == 2;
    const bool bSymbolic = pRef->m_bSymbolic != 0;
    const uint32_t nFlags = pFont->m_nProblems;
    CEncoding* pReplacement = pRef->GetReplacementEncoding();
    // a. The encoding object.
    CObjectPtr pEncodingObject;
    if (pReplacement != nullptr) {
        if (!(!bComposite && bSymbolic && bTrueType))
            pEncodingObject = WriteFontEncoding(pReplacement, pFont);
    } else if (bComposite && (nFlags & 0x2)) {
        pEncodingObject = WriteFontEncoding(pFont->GetEncoding(), pFont);
    } else if (!(!bComposite && bSymbolic && bTrueType)) {
        CObjectPtr pInput = GetEntry(pSource, "Encoding");
        if (!pInput.IsNull() && IsFontEncodingOfItsKind(pSource, pInput.Get())) {
            ScopedObjectAssignment<const void*> scope(m_keyTag,
                                                      bComposite ? CIDFontEncodingTag : SimpleFontEncodingTag);
            pEncodingObject = Traverse(pInput.Get());
        }
    }
    CEncoding* pEncoding = pReplacement != nullptr ? pReplacement : pFont->GetEncoding();
    // b. The descriptor, once per descriptor reference.
    const bool bKeepOwn = pDescRef->m_pOwnedProgram == nullptr || (pDescRef->m_bHadProgram && !pRef->m_bReplaced);
    const int nCount = pRef->m_nCodeCount;
    const CCodeSet* pUsed = pRef->m_pUsedCodes;
    if (pDescRef->m_pDescriptor.IsNull())
        pDescRef->m_pDescriptor =
            BuildFontDescriptor(bKeepOwn, bComposite, bSymbolic, nCount, pUsed, pProgram, pFont);
    // c. The dictionary.
    CObjectPtr pResult = BuildFontDictionary(bComposite, pProgram, nCount, pUsed, pEncoding, pEncodingObject,
                                             pDescRef->m_pDescriptor, pRef->m_pGlyphMap, pFont);
    // d. ToUnicode.
    const bool bAboveBasic = m_compliance.GetLevel() >= 2;
    CObjectPtr pInputToUnicode = DirectValue(GetEntry(pSource, "ToUnicode").Get());
    CObjectPtr pToUnicode;
    if (!pInputToUnicode.IsNull() && pInputToUnicode->IsStream() && (nFlags & 0x400) == 0 &&
        ((nFlags & 0x800) == 0 || !bAboveBasic) && !IsToUnicodeRepaired(pFont)) {
        ScopedObjectAssignment<const void*> scope(m_keyTag, nullptr);
        pToUnicode = Traverse(GetEntry(pSource, "ToUnicode").Get());
    } else {
        const IToUnicode* pMapping = GetToUnicode(pRef, pFont);
        const bool bGenerate =
            ((nFlags & 0x804) != 0 && bAboveBasic) ||
            ((HasUsableUnicode(pMapping, pUsed, nCount) || HasStatedNoText(pMapping, pUsed, nCount) ||
              HasInputToUnicodeMap(pFont)) &&
             (dynamic_cast<const CToUnicode*>(pMapping) != nullptr || (!bComposite && bSymbolic && bTrueType)));
        if (bGenerate)
            pToUnicode = WriteFontToUnicode(pFont, pRef, bKeepOwn);
    }
    if (!pToUnicode.IsNull())
        pResult->AddEntry("ToUnicode", pToUnicode);
    return pResult;
}

// The /Subtype of a copied font made to match its program; cases that cannot be mended are
// traced and left. A composite font's descendant, a simple font's dictionary.
void RepairFontSubtype(CObject* pCopy, CObject* pDescendant, CFontProgram* pProgram, bool bSymbolic) {
    auto setSimpleType1 = [&](bool bKeepMM) {
        CObjectPtr pSubtype = GetEntry(pCopy, "Subtype");
        if (IsName(pSubtype.Get(), "Type1") || (bKeepMM && IsName(pSubtype.Get(), "MMType1")))
            return;
        pCopy->AddEntry("Subtype", CObjectPtr(new CNameObject("Type1")));
    };
    const int nOutline = pProgram->GetOutlineFormat();
    const bool bOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram) != nullptr;
    if (bOpenType && nOutline == 3) {
        if (pDescendant != nullptr)
            pDescendant->AddEntry("Subtype", CObjectPtr(new CNameObject("CIDFontType0")));
        else if (pProgram->IsCIDFont())
            BSE_TRACE("E", kFontWriteComponent, "OTF font program in simple font has CIDFont operators.");
        else
            setSimpleType1(false);
    } else if (nOutline == 2) {
        if (pDescendant == nullptr) {
            // A symbolic font of another kind (a Type 1 font over a FontFile2) written as a
            // TrueType one loses its encoding, as the copy of a symbolic TrueType font does
            // (its codes reach the glyphs through the program's symbolic map).
            if (bSymbolic && !IsName(GetEntry(pCopy, "Subtype").Get(), "TrueType"))
                pCopy->DeleteEntry("Encoding");
            pCopy->AddEntry("Subtype", CObjectPtr(new CNameObject("TrueType")));
        } else {
            // Its CIDs stay glyph indices, as a viewer draws the program under either type.
            pDescendant->AddEntry("Subtype", CObjectPtr(new CNameObject("CIDFontType2")));
            if (GetEntry(pDescendant, "CIDToGIDMap").IsNull())
                pDescendant->AddEntry("CIDToGIDMap", CObjectPtr(new CNameObject("Identity")));
        }
    } else if (nOutline == 3) {
        if (pDescendant != nullptr)
            pDescendant->AddEntry("Subtype", CObjectPtr(new CNameObject("CIDFontType0")));
        else if (pProgram->IsCIDFont())
            BSE_TRACE("E", kFontWriteComponent, "CFF font program in simple font has CIDFont operators.");
        else
            setSimpleType1(true);
    } else if (nOutline == 1 && pDescendant == nullptr) {
        if (pProgram->IsCIDFont())
            BSE_TRACE("E", kFontWriteComponent, "Type1 font program in simple font has CIDFont operators.");
        else
            setSimpleType1(true);
    }
}

// A font whose program font preparation removed: symbolic flags made nonsymbolic, the name
// without subset tag (or the TrueType alias of the nearest standard font), the subtypes of the
// program kind. A simple TrueType copy without an encoding stays symbolic: as a nonsymbolic one
// it would need WinAnsiEncoding or MacRomanEncoding, and a symbolic one has none.
void RenameFontWithoutProgram(CObject* pCopy, CObject* pDescendant, CObject* pDescriptor, CFont* pFont,
                              bool bComposite) {
    std::u16string name = GetFontName(pFont);
    if (name.size() >= 8 && name[6] == u'+')
        name.erase(0, 7);
    CEncoding* pEncoding = pFont->GetEncoding();
    const std::string encodingName = pEncoding != nullptr && pEncoding->GetName() != nullptr ? pEncoding->GetName() : "";
    const bool bIdentity = pFont->IsComposite() && (encodingName == "Identity-H" || encodingName == "Identity-V");
    int nKind = pFont->GetFontType();
    if (bIdentity || name.empty()) {
        int nStandard = pFont->FindStandardFont();
        if (nStandard < 0 || nStandard >= kStandardFontCount || nStandard == eSymbol || nStandard == eZapfDingbats)
            nStandard = eHelvetica;
        name = g_standardFonts[nStandard].m_szSubstituteName;
        nKind = 2;
    }
    if (pDescriptor != nullptr &&
        (bComposite || nKind != 2 || pCopy == nullptr || !GetEntry(pCopy, "Encoding").IsNull())) {
        CObjectPtr pFlags = DirectValue(GetEntry(pDescriptor, "Flags").Get());
        const int64_t nFlags = pFlags.IsNull() ? 0 : pFlags->GetIntegerValue();
        if (nFlags & 4)
            pDescriptor->AddEntry("Flags", CObjectPtr(new CIntegerObject((nFlags & ~static_cast<int64_t>(36)) + 32)));
    }
    CObjectPtr pName = NameFromUtf16(name);
    if (pDescriptor != nullptr)
        pDescriptor->AddEntry("FontName", pName);
    if (!bComposite) {
        if (pCopy != nullptr) {
            pCopy->AddEntry("BaseFont", pName);
            pCopy->AddEntry("Subtype", CObjectPtr(new CNameObject(nKind == 2 ? "TrueType" : "Type1")));
        }
        return;
    }
    const char* szOrdering = pEncoding != nullptr ? pEncoding->GetOrdering() : nullptr;
    const std::string ordering = szOrdering != nullptr ? szOrdering : "Identity";
    if (pCopy != nullptr) {
        std::u16string baseName = name + u"-";
        for (char c : ordering)
            baseName += static_cast<char16_t>(static_cast<unsigned char>(c));
        baseName += pEncoding != nullptr && pEncoding->GetWMode() == 1 ? u"-V" : u"-H";
        pCopy->AddEntry("BaseFont", NameFromUtf16(baseName));
    }
    if (pDescendant == nullptr)
        return;
    pDescendant->AddEntry("BaseFont", pName);
    if (bIdentity) {
        CObjectPtr pInfo(new CDictionaryObject());
        pInfo->AddEntry("Registry", CObjectPtr(new CStringObject("Adobe", 5)));
        pInfo->AddEntry("Ordering", CObjectPtr(new CStringObject(ordering.data(), static_cast<int>(ordering.size()))));
        pInfo->AddEntry("Supplement", CObjectPtr(new CIntegerObject(0)));
        pDescendant->AddEntry("CIDSystemInfo", pInfo);
    }
    pDescendant->AddEntry("Subtype", CObjectPtr(new CNameObject(nKind == 2 ? "CIDFontType2" : "CIDFontType0")));
    // Without a program the map of the program's glyphs is the default a viewer takes anyway,
    // which a CIDFontType2 font states.
    if (nKind == 2)
        pDescendant->AddEntry("CIDToGIDMap", CObjectPtr(new CNameObject("Identity")));
    else
        pDescendant->DeleteEntry("CIDToGIDMap");
}

// The widths of a copied font measured from its program: /DW and /W of a composite font's
// descendant, /FirstChar, /LastChar, /Widths and the descriptor's /MissingWidth of a simple one
// (each part that is given).
void RebuildWidthsFromProgram(CObject* pCopy, CObject* pDescendant, CObject* pDescriptor, CFontRef* pRef,
                              CFontProgram* pProgram, bool bComposite) {
    const double* pWidths = pProgram->GetWidths();
    const int nGlyphs = pProgram->GetGlyphCount();
    auto width = [&](unsigned int nGlyph) {
        return pWidths != nullptr && static_cast<int>(nGlyph) < nGlyphs ? pWidths[nGlyph] : 0.0;
    };
    if (bComposite) {
        if (pDescendant == nullptr)
            return;
        double dDW;
        CObjectPtr pDW = DirectValue(GetEntry(pDescendant, "DW").Get());
        if (!pDW.IsNull() && pDW->GetType() == eInteger && pDW->GetIntegerValue() != 0) {
            dDW = static_cast<double>(pDW->GetIntegerValue());
        } else {
            dDW = width(0);
            if (dDW != 1000)
                pDescendant->AddEntry("DW", DefaultWidthObject(dDW));
            else
                pDescendant->DeleteEntry("DW");
        }
        int nCount = std::max(0, static_cast<int>(pRef->m_nCodeCount));
        if (pRef->m_pGlyphMap == nullptr)
            nCount = std::min(nCount, nGlyphs);
        std::vector<double> widths(static_cast<size_t>(nCount), dDW);
        std::vector<unsigned char> skip(static_cast<size_t>(nCount), 0);
        for (int c = 0; c < nCount; ++c) {
            const unsigned int nGlyph = pRef->GetGlyph(c);
            if ((c != 0 && !pRef->IsUsed(c)) || nGlyph == 0xFFFF)
                skip[static_cast<size_t>(c)] = 1;
            else
                widths[static_cast<size_t>(c)] = width(nGlyph);
        }
        CObjectPtr pW = BuildWidthRuns(widths, dDW, &skip);
        if (pW.IsNull())
            pDescendant->DeleteEntry("W");
        else
            pDescendant->AddEntry("W", pW);
        return;
    }
    int nFirst = -1, nLast = -1;
    for (int c = 0; c < 256; ++c)
        if (pRef->GetGlyph(c) != 0xFFFF) {
            if (nFirst < 0)
                nFirst = c;
            nLast = c;
        }
    if (nFirst < 0)
        return;
    if (pDescriptor != nullptr)
        pDescriptor->AddEntry("MissingWidth", WidthObject(width(0)));
    if (pCopy == nullptr)
        return;
    CObjectPtr pArray(new CArrayObject());
    for (int c = nFirst; c <= nLast; ++c) {
        const unsigned int nGlyph = pRef->GetGlyph(c);
        pArray->Add(WidthObject(nGlyph == 0xFFFF ? 0 : width(nGlyph)));
    }
    pCopy->AddEntry("FirstChar", CObjectPtr(new CIntegerObject(nFirst)));
    pCopy->AddEntry("LastChar", CObjectPtr(new CIntegerObject(nLast)));
    pCopy->AddEntry("Widths", pArray);
}

CObjectPtr CConverter::RepairCopiedFont(CObject* pSource, CFont* pFont, CFontRef* pRef) {
    // a. The ordinary copy, kept in memory so that it can still be changed.
    CObjectPtr pCopy;
    {
        ScopedObjectAssignment<bool> flush(m_bFlush, false);
        ScopedObjectAssignment<bool> converting(m_convertingFont, true);
        ScopedObjectAssignment<CFont*> copied(m_pCopiedFont, pFont);
        ScopedObjectAssignment<bool> type3(m_rebuildingType3, pFont->IsType3() && (pRef == nullptr || pRef->m_pDescRef == nullptr));
        ScopedObjectAssignment<const void*> scope(m_keyTag, FontKeys);
        pCopy = TraverseDictionary(pSource);
    }
    if (pCopy.IsNull())
        return pCopy;
    // b. Entries of the other kind of font.
    const bool bType0 = IsName(GetEntry(pCopy.Get(), "Subtype").Get(), "Type0");
    if (bType0) {
        for (const char* sz : {"FirstChar", "LastChar", "Widths", "FontDescriptor"})
            pCopy->DeleteEntry(sz);
    } else {
        pCopy->DeleteEntry("DescendantFonts");
    }
    auto pRepair = std::make_shared<SFontRepair>();
    pRepair->m_pFont = pFont;
    pRepair->m_pRef = pRef;
    pRepair->m_bType0 = bType0;
    CObjectPtr pDescendant, pDescriptor;
    ResolveFontParts(pRepair, pCopy.Get(), bType0, pDescendant, pDescriptor);
    RepairFontParts(*pRepair, pCopy.Get(), pDescendant.Get(), pDescriptor.Get());
    // e. Type 3 fonts.
    if (pFont->IsType3() && (pRef == nullptr || pRef->m_pDescRef == nullptr))
        RebuildType3Font(pSource, pCopy.Get(), pFont, pRef);
    return pCopy;
}

namespace {

// A copy the copier made but fills later: locked, without a value yet.
bool IsQueuedCopy(CObject* pObject) {
    return pObject != nullptr && pObject->GetType() == eIndirect && pObject->IsLocked() &&
           pObject->GetValueObject().IsNull() && pObject->GetObjNumber() > 0;
}

} // namespace

void CConverter::ResolveFontParts(const std::shared_ptr<SFontRepair>& pRepair, CObject* pHolder,
                                  bool bFromDescendant, CObjectPtr& pDescendant, CObjectPtr& pDescriptor) {
    pDescendant = CObjectPtr();
    pDescriptor = CObjectPtr();
    if (bFromDescendant) {
        CObjectPtr pReference = FirstDescendant(pHolder);
        if (IsQueuedCopy(pReference.Get())) {
            pRepair->m_bWaitingForDescendant = true;
            m_pendingFontRepairs[pReference->GetObjNumber()] = pRepair;
            return;
        }
        pDescendant = DirectValue(pReference.Get());
        pHolder = pDescendant.Get();
        if (pHolder == nullptr)
            return;
    }
    CObjectPtr pReference = GetEntry(pHolder, "FontDescriptor");
    if (IsQueuedCopy(pReference.Get())) {
        pRepair->m_bWaitingForDescendant = false;
        m_pendingFontRepairs[pReference->GetObjNumber()] = pRepair;
        return;
    }
    pDescriptor = DirectValue(pReference.Get());
}

bool CConverter::ResumeFontRepair(CObject* pSource, CObject* pCopy, const void* pContext) {
    if (m_pendingFontRepairs.count(pCopy->GetObjNumber()) == 0)
        return false;
    {
        // The parts stay in memory until they are repaired; the copier writes them out after.
        ScopedObjectAssignment<bool> flush(m_bFlush, false);
        ScopedObjectAssignment<CFont*> copied(m_pCopiedFont, m_pendingFontRepairs.at(pCopy->GetObjNumber())->m_pFont);
        FillCopyInRole(pSource, pCopy, pContext);
    }
    // A copy that waits for the end of its chain of references is repaired once it has its value.
    if (!pCopy->GetValueObject().IsNull())
        ContinueFontRepair(pCopy);
    return true;
}

bool CConverter::ContinueFontRepair(CObject* pCopy) {
    auto it = m_pendingFontRepairs.find(pCopy->GetObjNumber());
    if (it == m_pendingFontRepairs.end())
        return false;
    std::shared_ptr<SFontRepair> pRepair = it->second;
    m_pendingFontRepairs.erase(it);
    CObjectPtr pDescendant, pDescriptor;
    if (pRepair->m_bWaitingForDescendant) {
        CObjectPtr pValue = DirectValue(pCopy);
        if (!pValue.IsNull())
            ResolveFontParts(pRepair, pValue.Get(), false, pDescendant, pDescriptor);
        pDescendant = pValue;
    } else {
        pDescriptor = DirectValue(pCopy);
    }
    RepairFontParts(*pRepair, nullptr, pDescendant.Get(), pDescriptor.Get());
    return true;
}

void CConverter::RepairFontParts(SFontRepair& repair, CObject* pCopy, CObject* pDescendant, CObject* pDescriptor) {
    CFont* pFont = repair.m_pFont;
    // The repair may come pages after the font's dictionary: its program parked meanwhile.
    CFontRef* pRef = repair.m_pRef != nullptr ? Unparked(repair.m_pRef) : nullptr;
    const bool bType0 = repair.m_bType0;
    const uint32_t nFlags = pFont->m_nProblems;
    // A CIDFont is read by its Subtype: the DescendantFonts it also carries goes (b).
    if (pDescendant != nullptr && pDescendant->IsDictionary())
        pDescendant->DeleteEntry("DescendantFonts");
    // c. The program; the identity glyph map of a TrueType descendant.
    CFontDescRef* pDescRef = pRef != nullptr ? pRef->m_pDescRef : nullptr;
    // The program, read only where a step needs it.
    CFontProgram* pProgram = nullptr;
    bool bProgramKnown = false;
    auto program = [&]() {
        if (!bProgramKnown) {
            bProgramKnown = true;
            pProgram = pDescRef != nullptr && pDescRef->m_pProgram != nullptr ? pDescRef->m_pProgram
                                                                              : pFont->GetFontProgram();
        }
        return pProgram;
    };
    // Without a program (an unembedded font) the name states the default a viewer takes anyway.
    if (pDescendant != nullptr && pFont->GetFontType() == 2 && GetEntry(pDescendant, "CIDToGIDMap").IsNull())
        pDescendant->AddEntry("CIDToGIDMap", CObjectPtr(new CNameObject("Identity")));
    // d. Repairs decided by font preparation.
    if (pDescRef != nullptr) {
        program();
        if ((nFlags & 0x200) && pProgram != nullptr && (bType0 ? pDescendant : pCopy) != nullptr)
            RepairFontSubtype(pCopy, pDescendant, pProgram, pRef->m_bSymbolic != 0);
        // Advances that fonts' widths gave the programs of the font file: written with the program.
        pDescRef->ApplyAdvances(pProgram);
        if (WritesProgramIntoDescriptorCopy(nFlags, pDescRef) && pProgram != nullptr && pDescriptor != nullptr) {
            CObjectPtr pFontFile = GetOutputFile()->CreateIndirectObject(0, 0, 3);
            if (!pFontFile.IsNull()) {
                MakeEmptyStream(pFontFile.Get());
                if (pDescRef->m_pProgram == nullptr)
                    CFontFile::KeepFontProgram(pFont);
                pProgram->ReduceCMaps(pDescRef->m_nProgramOptions);
                if (CFontFile::WriteFontProgram(pFontFile.Get(), pProgram, bType0, "FlateDecode")) {
                    const int nFormat = pProgram->GetFontFileFormat();
                    const char* szKey = nFormat == 2 ? "FontFile2" : nFormat == 3 ? "FontFile3" : "FontFile";
                    for (const char* sz : {"FontFile", "FontFile2", "FontFile3"})
                        pDescriptor->DeleteEntry(sz);
                    pDescriptor->AddEntry(szKey, pFontFile);
                    if (GetFlush())
                        pFontFile->Flush();
                }
            }
        }
        if ((nFlags & 0x80) && pDescRef->m_pProgram != nullptr)
            RebuildWidthsFromProgram(pCopy, pDescendant, pDescriptor, pRef, pDescRef->m_pProgram, bType0);
        // (A symbolic TrueType font's new encoding renumbers its codes into the built-in encoding
        // of the standard font it names, which it is read with without one: its copy has none,
        // as the copy of such a font that embeds a program.)
        if (pCopy != nullptr && pRef->GetReplacementEncoding() != nullptr) {
            if (!bType0 && IsSymbolicTrueTypeCopy(pFont, pCopy)) {
                pCopy->DeleteEntry("Encoding");
            } else {
                CObjectPtr pEncoding = WriteFontEncoding(pRef->GetReplacementEncoding(), pFont);
                if (!pEncoding.IsNull())
                    pCopy->AddEntry("Encoding", pEncoding);
            }
        } else if (pRef->GetReplacementEncoding() == nullptr && (nFlags & 0x2)) {
            if (bType0) {
                if (pCopy != nullptr) {
                    CObjectPtr pEncoding = WriteFontEncoding(pFont->GetEncoding(), pFont);
                    if (!pEncoding.IsNull()) {
                        pCopy->AddEntry("Encoding", pEncoding);
                        repair.m_pInfo = GetEntry(DirectValue(pEncoding.Get()).Get(), "CIDSystemInfo");
                    }
                }
                if (!repair.m_pInfo.IsNull() && pDescendant != nullptr)
                    pDescendant->AddEntry("CIDSystemInfo", repair.m_pInfo);
            } else if (pCopy != nullptr && pDescRef->m_pProgram == nullptr && !IsSymbolicTrueTypeCopy(pFont, pCopy)) {
                // (A symbolic TrueType font stays one: its copy has no encoding, and its codes need
                // no glyph names, which as a Type 1 font they would need from the standard
                // encoding.)
                pCopy->AddEntry("Subtype", CObjectPtr(new CNameObject("Type1")));
            }
        }
        if (pDescriptor != nullptr && pProgram != nullptr && m_compliance.GetPart() == 1) {
            if (bType0 && pDescRef->m_bCIDSetWanted) {
                CObjectPtr pCIDSet = WriteCIDSet(pDescRef, pProgram);
                if (!pCIDSet.IsNull())
                    pDescriptor->AddEntry("CIDSet", pCIDSet);
                pDescRef->m_bCIDSetWanted = 0;
            } else if (!bType0 && pDescRef->m_bCharSetWanted && pProgram->GetGlyphNames() != nullptr) {
                CObjectPtr pCharSet = WriteCharSet(pProgram);
                if (!pCharSet.IsNull())
                    pDescriptor->AddEntry("CharSet", pCharSet);
                pDescRef->m_bCharSetWanted = 0;
            }
        }
    }
    // f. ToUnicode.
    if (pCopy != nullptr && pRef != nullptr) {
        const bool bAboveBasic = m_compliance.GetLevel() >= 2;
        if (!GetEntry(pCopy, "ToUnicode").IsNull() &&
            ((nFlags & 0x400) != 0 || ((nFlags & 0x800) != 0 && bAboveBasic)))
            pCopy->DeleteEntry("ToUnicode");
        if (GetEntry(pCopy, "ToUnicode").IsNull()) {
            const IToUnicode* pMapping = GetToUnicode(pRef, pFont);
            auto trueType = [&]() { return program() != nullptr && pProgram->GetFontFileFormat() == 2; };
            const bool bSkip =
                ((nFlags & 0x804) == 0 || !bAboveBasic) &&
                ((!HasUsableUnicode(pMapping, pRef->m_pUsedCodes, pRef->m_nCodeCount) &&
                  !HasStatedNoText(pMapping, pRef->m_pUsedCodes, pRef->m_nCodeCount) && !HasInputToUnicodeMap(pFont)) ||
                 (dynamic_cast<const CToUnicode*>(pMapping) == nullptr && (bType0 || !pRef->m_bSymbolic || !trueType())));
            if (!bSkip) {
                CObjectPtr pToUnicode = WriteFontToUnicode(pFont, pRef, pDescRef == nullptr || pDescRef->m_pOwnedProgram == nullptr);
                if (!pToUnicode.IsNull())
                    pCopy->AddEntry("ToUnicode", pToUnicode);
            }
        }
    }
    // g. A replacement encoding once more after the ToUnicode step.
    if (pCopy != nullptr && pRef != nullptr && (nFlags & 0x2) && pRef->GetReplacementEncoding() != nullptr &&
        (bType0 || !IsSymbolicTrueTypeCopy(pFont, pCopy))) {
        CObjectPtr pEncoding = WriteFontEncoding(pRef->GetReplacementEncoding(), pFont);
        if (!pEncoding.IsNull())
            pCopy->AddEntry("Encoding", pEncoding);
    }
    // The encoding of a symbolic TrueType font is not copied: without a ToUnicode its codes are
    // left to each reader's guess, which need not be the text read from the input.
    if (pCopy != nullptr && !bType0 && IsSymbolicTrueTypeCopy(pFont, pCopy) &&
        !GetEntry(pFont->GetObject(), "Encoding").IsNull() && GetEntry(pCopy, "Encoding").IsNull() &&
        GetEntry(pCopy, "ToUnicode").IsNull())
        ReportEvent(2, 0x2000004, MSG::kEncodingOfSymbolicFontIsRemoved, "font", GetFontName(pFont));
    // h. The program was stripped (invisible text only): a plain name the font can be found by.
    if (pRef != nullptr && pRef->m_bProgramRemoved)
        RenameFontWithoutProgram(pCopy, pDescendant, pDescriptor, pFont, bType0);
    // i. Widths and a descriptor that no step gave the copy of a simple font; a descriptor that
    // none gave the descendant of a composite one.
    if (pCopy != nullptr && !bType0) {
        WriteLostWidths(pFont, pCopy);
        WriteLostFontDescriptor(pFont, pCopy);
    } else if (bType0 && pDescendant != nullptr && pDescendant->IsDictionary()) {
        WriteLostFontDescriptor(pFont, pDescendant);
    }
}

} // namespace PDF
