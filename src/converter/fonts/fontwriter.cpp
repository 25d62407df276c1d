// The descriptor and font dictionary written for a font whose program is (re-)embedded: the
// program subset to the used glyphs and written into a new font file, the metrics and widths
// measured from it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "converter/converter.h"
#include "converter/fonts/cidstreams.h"
#include "converter/fonts/fontwriter.h"
#include "converter/hooks/keytags.h"
#include "converter/reporting.h"
#include "fonts/programs/fontprogram.h"
#include "pdf/objects/array.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/name.h"
#include "pdf/objects/textstring.h"
#include "pdf/objects/utilities.h"
#include "pdf/objects/values.h"
#include "streams/memorystream.h"
#include "text/cmaps/embeddedcmap.h"
#include "text/encodings/encoding.h"
#include "text/fonts/font.h"
#include "validator/sharedchecks.h"

namespace PDF {

namespace {

// Only the length and the plus sign at position 6 are tested; the six units before it may be
// anything. The length test comes first, so name[6] exists. "ABCDEF+" alone, with 7 units, is not
// tagged, since no name follows the plus.
bool IsTaggedName(const std::u16string& name) {
    return name.size() >= 8 && name[6] == u'+';
}

CObjectPtr Real(double v) {
    return CObjectPtr(new CRealObject(v));
}

CObjectPtr Integer(int n) {
    return CObjectPtr(new CIntegerObject(n));
}

// The advance of a glyph as the program gives it. A glyph number outside the program counts as 0
// for a simple font and as glyph 0's advance for a composite one, so the map value 0xFFFF (no
// glyph) gives a composite font its .notdef width.
double GlyphWidth(CFontProgram* pProgram, unsigned int nGlyph, bool bComposite) {
    const double* pWidths = pProgram->GetWidths();
    const int nGlyphs = pProgram->GetGlyphCount();
    if (static_cast<int>(nGlyph) >= nGlyphs) {
        if (!bComposite)
            return 0;
        nGlyph = 0;
    }
    // Tested after glyph 0 was put in, because a program without glyphs has no glyph 0 to read
    // either.
    if (pWidths == nullptr || nGlyphs <= 0)
        return 0;
    return pWidths[nGlyph];
}

// All data of a generator.
std::string ReadGenerated(BSE::CDecodeFilter* pData) {
    std::string out;
    if (pData == nullptr || !pData->IsValid())
        return out;
    unsigned char buffer[4096];
    for (;;) {
        const size_t n = pData->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        out.append(reinterpret_cast<const char*>(buffer), n);
    }
    return out;
}

} // namespace

// The program's name is zero-terminated and is cut at 255 units, the same limit as GetFontName. A
// null program or a null name gives an empty string, which BuildFontDescriptor takes as "no name".
std::u16string ProgramFontName(CFontProgram* pProgram) {
    const unsigned short* p = pProgram != nullptr ? pProgram->GetFontName() : nullptr;
    std::u16string name;
    for (; p != nullptr && *p != 0 && name.size() < 255; ++p)
        name += static_cast<char16_t>(*p);
    return name;
}

// Turns a fresh indirect object into a stream with an empty dictionary and no data.
// BuildFontDescriptor does this before WriteFontProgram puts the real program into it.
void MakeEmptyStream(CObject* pIndirect) {
    pIndirect->SetValueObject(CObjectPtr(new CDictionaryObject()));
    BSE::CObjectPtr<BSE::CMemoryStream> pEmpty(new BSE::CMemoryStream());
    pIndirect->Encode(pEmpty.Get(), nullptr, nullptr);
}

// Marks the CIDs that have a glyph in the program, taken over all font references of the
// descriptor: a CID is present as soon as one of them reaches a glyph with it. Null when there is
// no program or no reference has codes. The program must already be subset, since its glyph count
// decides what is present.
CObjectPtr CConverter::WriteCIDSet(CFontDescRef* pDescRef, CFontProgram* pProgram) {
    const std::vector<CFontRef*> refs = RefsOfDescRef(pDescRef);
    // The table covers the largest code count among the references: counts of 300 and 500 make 500
    // entries, and the first reference fills only the first 300.
    int nCount = 0;
    for (const CFontRef* pRef : refs)
        nCount = std::max(nCount, static_cast<int>(pRef->m_nCodeCount));
    if (nCount <= 0 || pProgram == nullptr)
        return CObjectPtr();
    const int nGlyphs = pProgram->GetGlyphCount();
    std::vector<unsigned char> present(static_cast<size_t>(nCount), 0);
    // A TrueType program's CIDToGIDMap gives a code without a glyph the .notdef glyph.
    const bool bTrueType = pProgram->GetFontFileFormat() == 2;
    for (const CFontRef* pRef : refs) {
        // A CID-keyed program without a map of the font reaches its glyphs through its charset.
        const unsigned short* pCIDMap = pRef->m_pGlyphMap == nullptr && pProgram->IsCIDFont()
                                            ? pProgram->GetCodeToGlyphMap(pRef->m_nCodeCount, false, nullptr)
                                            : nullptr;
        for (int c = 0; c < pRef->m_nCodeCount; ++c) {
            // Without any map GetGlyph returns the code itself, so a code is then present when it
            // is below the glyph count.
            unsigned int nGlyph = pCIDMap != nullptr ? pCIDMap[c] : pRef->GetGlyph(c);
            if (nGlyph == 0xFFFF && bTrueType)
                nGlyph = 0;
            if (static_cast<int>(nGlyph) < nGlyphs)
                present[static_cast<size_t>(c)] = 1;
        }
    }
    // The stream is written later: its data are taken now, while the table lives.
    BSE::CObjectPtr<CCIDSetStream> pData(new CCIDSetStream(nCount, present.data()));
    return CreateFlateStream(GetOutputFile(), CObjectPtr(new CDictionaryObject()), ReadGenerated(pData.Get()));
}

CObjectPtr CConverter::WriteCharSet(CFontProgram* pProgram) {
    const char* const* pNames = pProgram != nullptr ? pProgram->GetGlyphNames() : nullptr;
    if (pNames == nullptr)
        return CObjectPtr();
    std::string text;
    const int nGlyphs = pProgram->GetGlyphCount();
    for (int g = 0; g < nGlyphs; ++g) {
        const char* sz = pNames[g];
        if (sz == nullptr || *sz == 0 || std::string(sz) == ".notdef")
            continue;
        text += EscapedPdfName(sz);
    }
    return CObjectPtr(new CStringObject(text.data(), static_cast<int>(text.size())));
}

// Subsets the program, writes it to a font file and measures the descriptor's values from the
// result, so the order of the steps matters. Besides returning the descriptor, it changes the
// program and may replace the glyph maps of every reference that shares the descriptor: a map
// pointer taken from a reference before the call must be fetched again. Null without a program.
CObjectPtr CConverter::BuildFontDescriptor(bool bKeepOwnProgram, bool bComposite, bool bSymbolic, int nCodeCount,
                                           const CCodeSet* pUsed, CFontProgram* pProgram, CFont* pFont) {
    (void)nCodeCount;
    (void)pUsed;
    if (pProgram == nullptr)
        return CObjectPtr();
    CFontRef* pFontRef = FindFontRef(pFont);
    CFontDescRef* pDescRef = pFontRef != nullptr ? pFontRef->m_pDescRef : nullptr;
    // 1. Flags.
    unsigned int nFlags = pProgram->GetFlags();
    CFontDescriptor* pInputDescriptor = pFont != nullptr ? pFont->GetFontDescriptor() : nullptr;
    // This bit is carried over from the input descriptor and only ever added: a program that
    // reports it itself keeps it.
    if (pInputDescriptor != nullptr && (CFontDescriptor::GetFlags(pInputDescriptor) & 0x40000))
        nFlags |= 0x40000;
    // Both bits are cleared before one is set, so exactly one of the two is written, whatever the
    // program reports. BuildFontDictionary reads the decision back from these flags.
    nFlags &= ~static_cast<unsigned int>(eFontSymbolic | eFontNonsymbolic);
    nFlags |= bSymbolic ? eFontSymbolic : eFontNonsymbolic;
    // 2. Name.
    const std::u16string fontName = pFont != nullptr ? GetFontName(pFont) : std::u16string();
    const std::u16string programName = ProgramFontName(pProgram);
    std::u16string name;
    // The font's own name stays as long as the reference owns no program. With an owned program,
    // the name inside that program wins, and the font's name is only the fallback when the program
    // has none.
    if ((pDescRef == nullptr || pDescRef->m_pOwnedProgram == nullptr) && !fontName.empty())
        name = fontName;
    else if (!programName.empty())
        name = programName;
    else
        name = fontName;
    bool bTagged = IsTaggedName(name);
    // 3. Subsetting.
    const unsigned int nOptions = pDescRef != nullptr ? pDescRef->m_nProgramOptions : 0;
    // The maps and the tag below are touched only when both steps succeed; otherwise the whole
    // program is embedded under the name chosen above.
    if (pProgram->CompleteSubset() && pProgram->Subset(nOptions)) {
        const int nFormat = pProgram->GetFontFileFormat();
        // For formats 1 and 3 the glyph of every code is asked again from the subset program,
        // since a map made before need not match its glyphs. This is done for all references of
        // the descriptor, not just for this font's, because they share the program. Other formats
        // keep their maps.
        if ((nFormat == 1 || nFormat == 3) && pDescRef != nullptr) {
            for (CFontRef* pRef : RefsOfDescRef(pDescRef)) {
                CFont* pOther = pRef->m_pFont;
                // Simple fonts reach their glyphs by the names of their encoding. A font rewritten
                // as composite is treated as composite here, so it gets neither names nor the
                // symbolic lookup.
                const bool bSimple = pOther != nullptr && !pOther->IsComposite() && !pRef->m_bCompositeRewrite;
                std::vector<const char*> names;
                if (bSimple)
                    names = GetGlyphNameTable(GetEncoding(pRef, pOther), pRef->m_nCodeCount);
                const unsigned short* pMap = pProgram->GetCodeToGlyphMap(
                    pRef->m_nCodeCount, bSimple && pRef->m_bSymbolic, names.empty() ? nullptr : names.data());
                BSE::CCompactVector<unsigned short> owned;
                // Copied, so that the reference holds a table of its own instead of pointing into
                // the program's.
                if (pMap != nullptr)
                    owned.assign(pMap, pMap + std::max(0, static_cast<int>(pRef->m_nCodeCount)));
                // Also called with an empty table when the program has no map, so that the
                // reference lets go of the map it held. The pointer is then set to null, which
                // makes GetGlyph return the code itself.
                SetOwnedMap(pRef, std::move(owned));
                if (pMap == nullptr)
                    pRef->m_pGlyphMap = nullptr;
            }
        }
        if (bKeepOwnProgram) {
            const unsigned short* pTag = pProgram->ComputeSubsetTag();
            if (pTag != nullptr) {
                std::u16string tag;
                for (int i = 0; i < 6 && pTag[i] != 0; ++i)
                    tag += static_cast<char16_t>(pTag[i]);
                // Only a full tag of six units is used. With the tag QWERTY, "ABCDEF+Name" becomes
                // "QWERTY+Name" by replacing the first six units, and "Name" becomes the same by
                // putting the tag in front.
                if (tag.size() == 6) {
                    if (bTagged)
                        name.replace(0, 6, tag);
                    else
                        name = tag + u"+" + name;
                    // Step 7 relies on this: a name that was untagged at first may now get a
                    // CIDSet or CharSet.
                    bTagged = true;
                }
            }
        }
    }
    // 4. Font file.
    CObjectPtr pFontFile = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    // Without an object for it the descriptor is still built, only without a font file entry.
    if (!pFontFile.IsNull()) {
        MakeEmptyStream(pFontFile.Get());
        // Has to come before the program is written, or the written file would still hold the
        // unreduced cmaps.
        pProgram->ReduceCMaps(nOptions);
        CFontFile::WriteFontProgram(pFontFile.Get(), pProgram, bComposite, "FlateDecode");
        if (GetFlush())
            pFontFile->Flush();
    }
    // 5. MissingWidth.
    double dMissingWidth = 0;
    // Simple fonts take glyph 0's advance, the same width that BuildFontDictionary gives a shown
    // code without a glyph. Composite fonts state their default as DW in the descendant instead.
    if (!bComposite) {
        const double* pWidths = pProgram->GetWidths();
        if (pWidths != nullptr && pProgram->GetGlyphCount() > 0)
            dMissingWidth = pWidths[0];
    }
    // 6. The descriptor.
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("Type", CObjectPtr(new CNameObject("FontDescriptor")));
    pDict->AddEntry("FontName", NameFromUtf16(name));
    pDict->AddEntry("FontWeight", Integer(pProgram->GetFontWeight()));
    pDict->AddEntry("Flags", CObjectPtr(new CIntegerObject(static_cast<int64_t>(nFlags))));
    double box[4] = {0, 0, 0, 0};
    pProgram->GetFontBBox(box);
    CObjectPtr pBox(new CArrayObject());
    for (double v : box)
        pBox->Add(Real(v));
    pDict->AddEntry("FontBBox", pBox);
    pDict->AddEntry("ItalicAngle", Real(pProgram->GetItalicAngle()));
    pDict->AddEntry("Ascent", Real(pProgram->GetAscent()));
    pDict->AddEntry("Descent", Real(pProgram->GetDescent()));
    // Zero is the default PDF gives Leading, XHeight and MissingWidth, so each of them is written
    // only when it differs.
    if (pProgram->GetLeading() != 0)
        pDict->AddEntry("Leading", Real(pProgram->GetLeading()));
    pDict->AddEntry("CapHeight", Real(pProgram->GetCapHeight()));
    if (pProgram->GetXHeight() != 0)
        pDict->AddEntry("XHeight", Real(pProgram->GetXHeight()));
    pDict->AddEntry("StemV", Real(pProgram->GetStemV()));
    pDict->AddEntry("StemH", Real(pProgram->GetStemH()));
    if (dMissingWidth != 0)
        pDict->AddEntry("MissingWidth", WidthObject(dMissingWidth));
    // 7. CIDSet and CharSet: only PDF/A-1 with a tagged name.
    const int nFormat = pProgram->GetFontFileFormat();
    if (bTagged && m_compliance.GetPart() == 1 && pDescRef != nullptr) {
        // The set describes the program as subset above. Format 1 gets none, even when one is
        // wanted.
        if (pDescRef->m_bCIDSetWanted && (nFormat == 2 || nFormat == 3)) {
            CObjectPtr pCIDSet = WriteCIDSet(pDescRef, pProgram);
            if (!pCIDSet.IsNull())
                pDict->AddEntry("CIDSet", pCIDSet);
        }
        if (pDescRef->m_bCharSetWanted) {
            CObjectPtr pCharSet = WriteCharSet(pProgram);
            if (!pCharSet.IsNull())
                pDict->AddEntry("CharSet", pCharSet);
        }
    }
    // 8. The font file.
    if (!pFontFile.IsNull())
        pDict->AddEntry(nFormat == 2 ? "FontFile2" : nFormat == 3 ? "FontFile3" : "FontFile", pFontFile);
    // The descriptor is normally returned as an indirect object; when none can be made, the
    // dictionary itself is returned. BuildFontDictionary accepts both, since it looks at the
    // descriptor through DirectValue.
    CObjectPtr pIndirect = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pIndirect.IsNull())
        return pDict;
    pIndirect->SetValueObject(pDict);
    return pIndirect;
}

// Builds a simple font dictionary, or a Type0 font with its descendant. The name and the symbolic
// decision are read from the descriptor, so it has to be finished first. A null pMap makes simple
// fonts and composite fonts of format 3 ask the program for a map; where there is still none, the
// code is the glyph number.
CObjectPtr CConverter::BuildFontDictionary(bool bComposite, CFontProgram* pProgram, int nCodeCount,
                                           const CCodeSet* pUsed, CEncoding* pEncoding,
                                           CObjectPtr pEncodingObject, CObjectPtr pDescriptor,
                                           const unsigned short* pMap, CFont* pFont) {
    CObjectPtr pDescValue = DirectValue(pDescriptor.Get());
    std::u16string name;
    {
        CObjectPtr pName = GetEntry(pDescValue.Get(), "FontName");
        if (!pName.IsNull() && pName->GetType() == eName) {
            unsigned short buffer[256];
            DecodeName(buffer, 256, pName->GetName());
            for (int i = 0; i < 255 && buffer[i] != 0; ++i)
                name += static_cast<char16_t>(buffer[i]);
        }
    }
    // For a composite font the tag limits the widths, vertical metrics and CIDToGIDMap to the
    // shown codes; an untagged font gets them for all its codes.
    const bool bTagged = IsTaggedName(name);
    CObjectPtr pFlags = GetEntry(pDescValue.Get(), "Flags");
    const bool bSymbolic = !pFlags.IsNull() && (pFlags->GetIntegerValue() & 4) != 0;
    const bool bTrueType = pProgram != nullptr && pProgram->GetFontFileFormat() == 2;
    CObjectPtr pDict(new CDictionaryObject());
    pDict->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    if (!bComposite) {
        std::vector<const char*> names;
        // A map given by the caller wins. Otherwise the program looks the 256 codes up by glyph
        // name, helped by the texts for names the glyph list does not know.
        if (pMap == nullptr && pProgram != nullptr) {
            names = GetGlyphNameTable(pEncoding, 256);
            const std::vector<unsigned short> texts = GlyphLookupTexts(pFont != nullptr ? FindFontRef(pFont) : nullptr, pFont, names);
            pMap = pProgram->GetCodeToGlyphMap(256, bSymbolic, names.empty() ? nullptr : names.data(),
                                               texts.empty() ? nullptr : texts.data());
        }
        int nFirst = 0, nLast = 255;
        if (pMap != nullptr) {
            // FirstChar and LastChar are narrowed to the codes that have a glyph: when only 65 and
            // 90 have one, the range is 65 to 90 with 26 widths, those between included. Without a
            // map the full range 0 to 255 stays.
            nFirst = -1;
            for (int c = 0; c < 255 && nFirst < 0; ++c)
                if (pMap[c] != 0xFFFF)
                    nFirst = c;
            // The search above stops at 254, so this covers both a font whose only glyph is at
            // code 255 and one without any glyph. Both get the range 255 to 255, and Widths has
            // one entry.
            if (nFirst < 0) {
                nFirst = 255;
                nLast = 255;
            } else {
                nLast = nFirst;
                for (int c = 255; c > nFirst; --c)
                    if (pMap[c] != 0xFFFF) {
                        nLast = c;
                        break;
                    }
            }
        }
        CObjectPtr pWidths(new CArrayObject());
        for (int c = nFirst; c <= nLast; ++c) {
            double w = 0;
            const unsigned int nGlyph = pMap != nullptr ? pMap[c] : static_cast<unsigned int>(c);
            if (pProgram != nullptr) {
                // A code without a glyph has .notdef's width only when it is known to be shown, as
                // .notdef is what gets drawn; an unused one, or any without a used table, gets 0.
                if (nGlyph == 0xFFFF)
                    w = (pUsed != nullptr && c < nCodeCount && pUsed->Test(c)) ? GlyphWidth(pProgram, 0, false) : 0;
                else
                    w = GlyphWidth(pProgram, nGlyph, false);
            }
            pWidths->Add(WidthObject(w));
        }
        pDict->AddEntry("Subtype", CObjectPtr(new CNameObject(bTrueType ? "TrueType" : "Type1")));
        pDict->AddEntry("BaseFont", NameFromUtf16(name));
        pDict->AddEntry("FontDescriptor", pDescriptor);
        // A symbolic TrueType font is written without Encoding, as PDF/A asks, so its codes go
        // through the program's own cmap.
        if (!pEncodingObject.IsNull() && !(bSymbolic && bTrueType))
            pDict->AddEntry("Encoding", pEncodingObject);
        pDict->AddEntry("FirstChar", Integer(nFirst));
        pDict->AddEntry("LastChar", Integer(nLast));
        pDict->AddEntry("Widths", pWidths);
        return pDict;
    }
    // 1. Character collection.
    CObjectPtr pInfo = GetEntry(DirectValue(pEncodingObject.Get()).Get(), "CIDSystemInfo");
    // An embedded CMap brings its own CIDSystemInfo. An encoding given by name has no such entry,
    // so one is made from the encoding's ordering, or "Identity" when it reports none.
    if (pInfo.IsNull()) {
        CObjectPtr pNew(new CDictionaryObject());
        pNew->AddEntry("Registry", CObjectPtr(new CStringObject("Adobe", 5)));
        CTextString ordering;
        const char* szOrdering = pEncoding != nullptr ? pEncoding->GetOrdering() : nullptr;
        ordering.SetText(szOrdering != nullptr ? szOrdering : "Identity");
        CString bytes;
        ordering.ToPDFDocEncoding(bytes);
        pNew->AddEntry("Ordering", CObjectPtr(new CStringObject(bytes)));
        pNew->AddEntry("Supplement", Integer(0));
        pInfo = GetOutputFile()->CreateIndirectObject(0, 0, 3);
        if (pInfo.IsNull())
            pInfo = pNew;
        else
            pInfo->SetValueObject(pNew);
    }
    // 2. The CID count.
    int nCount = std::max(nCodeCount, 0);
    if (pMap == nullptr && pProgram != nullptr && pProgram->GetFontFileFormat() == 3)
        pMap = pProgram->GetCodeToGlyphMap(nCount, false, nullptr);
    // Here a code is its own glyph number, so codes past the last glyph are dropped: 65536 codes
    // over a program of 1200 glyphs leave 1200 CIDs.
    if (pMap == nullptr && pProgram != nullptr)
        nCount = std::min(nCount, pProgram->GetGlyphCount());
    // 3., 4. DW and W.
    const double dDW = pProgram != nullptr ? GlyphWidth(pProgram, 0, true) : 1000;
    // Every CID starts with glyph 0's advance, the value also written as DW (1000 without a
    // program), so an entry that the loop leaves alone holds the default.
    std::vector<double> widths(static_cast<size_t>(nCount), dDW);
    std::vector<unsigned char> skip(static_cast<size_t>(nCount), 0);
    // (Without a record of the shown codes every code counts as shown.)
    for (int c = 0; c < nCount; ++c) {
        // Codes that are not shown are marked here for both W and W2. Code 0 is kept in any case.
        if (bTagged && c != 0 && pUsed != nullptr && !pUsed->Test(c)) {
            skip[static_cast<size_t>(c)] = 1;
            continue;
        }
        const unsigned int nGlyph = pMap != nullptr ? pMap[c] : static_cast<unsigned int>(c);
        if (pProgram != nullptr)
            widths[static_cast<size_t>(c)] = GlyphWidth(pProgram, nGlyph, true);
    }
    CObjectPtr pW = BuildWidthRuns(widths, dDW, &skip);
    // 5. Vertical metrics.
    CObjectPtr pDW2, pW2;
    if (pEncoding != nullptr && pEncoding->GetWMode() == 1 && pFont != nullptr) {
        // These are the values PDF assumes without a DW2. They stay in force when the input has
        // none or its entry is rejected, and the glyphs are compared with them below.
        double dw2[2] = {880, -1000};
        CObjectPtr pDescendants = DirectValue(GetEntry(pFont->GetDictionary(), "DescendantFonts").Get());
        if (!pDescendants.IsNull() && pDescendants->IsArray() && pDescendants->GetSize() > 0) {
            CObjectPtr pInput = DirectValue((*pDescendants)[0].Get());
            CObjectPtr pInputDW2 = GetEntry(pInput.Get(), "DW2");
            // One the analysis rejects (of another kind, an element that is no number: a damaged
            // font's [880 -1 16 0 R /Subtype ...], whose closing bracket was lost) is one poppler
            // reads as the default: it is left out, reported, and W2 gives the glyphs' metrics as
            // the font was read.
            BSE::CError* pIssue = pInputDW2.IsNull() ? nullptr
                                                     : RejectedFontEntry(EFontDictionary::kFont, pInput.Get(), "DW2",
                                                                         pInputDW2.Get(), m_compliance.GetCode(),
                                                                         bTrueType ? "CIDFontType2" : "CIDFontType0");
            if (pIssue != nullptr) {
                ReportEvent(2, 1, pIssue);
            } else if (!pInputDW2.IsNull()) {
                // The tag holds only while the array is copied and is put back at the end of this
                // block.
                ScopedObjectAssignment<const void*> scope(m_keyTag, NumberArrayTag);
                pDW2 = Traverse(pInputDW2.Get());
                CObjectPtr pValue = DirectValue(pInputDW2.Get());
                // Read from the input rather than from the copy. An array with fewer than two
                // elements leaves the default in place for the missing one.
                for (int i = 0; i < 2 && !pValue.IsNull() && pValue->IsArray() && i < pValue->GetSize(); ++i)
                    if (CObjectPtr pNumber = DirectValue((*pValue)[i].Get()); !pNumber.IsNull())
                        dw2[i] = pNumber->GetRealValue();
            }
        }
        CObjectPtr pArray(new CArrayObject());
        for (int c = 0; c < nCount; ++c) {
            if (skip[static_cast<size_t>(c)])
                continue;
            const SVerticalMetrics* pMetrics = pFont->GetVerticalMetrics(c);
            if (pMetrics == nullptr)
                continue;
            // Without a W2 entry a reader puts the vertical origin at half the glyph's width, so
            // only glyphs off that position or off DW2 by more than 1 unit are listed. With width
            // 1000 and the defaults, a glyph with origin (500, 880) and advance -1000 is left out;
            // with origin (500, 900) it is written as c [-1000 500 900].
            const double vx = widths[static_cast<size_t>(c)] / 2;
            if (std::fabs(pMetrics->m_dVx - vx) > 1 || std::fabs(pMetrics->m_dVy - dw2[0]) > 1 ||
                std::fabs(pMetrics->m_dW1y - dw2[1]) > 1) {
                pArray->Add(Integer(c));
                CObjectPtr pValues(new CArrayObject());
                // The order is fixed by the W2 format: vertical advance first, then the origin's x
                // and y.
                for (double v : {pMetrics->m_dW1y, pMetrics->m_dVx, pMetrics->m_dVy})
                    pValues->Add(Integer(static_cast<int>(std::lround(v))));
                pArray->Add(pValues);
            }
        }
        if (pArray->GetSize() > 0)
            pW2 = pArray;
    }
    // 6. CIDToGIDMap.
    CObjectPtr pCIDToGID;
    // Only a CIDFontType2 descendant has this map.
    if (bTrueType) {
        int nMapCount = nCount;
        if (pMap != nullptr && bTagged) {
            // The map may end after the last shown code: with 3 and 40 shown it has 41 entries. No
            // shown code leaves 0 entries, which is written as Identity. Without a used table all
            // codes count.
            int nLastUsed = -1;
            for (int c = 0; c < nCount; ++c)
                if (pUsed == nullptr || pUsed->Test(c))
                    nLastUsed = c;
            nMapCount = nLastUsed + 1;
        }
        bool bIdentity = pMap == nullptr || nMapCount <= 0;
        if (!bIdentity) {
            bIdentity = true;
            // A single code that maps elsewhere, including to 0xFFFF, is enough to need the
            // stream.
            for (int c = 0; c < nMapCount && bIdentity; ++c)
                bIdentity = pMap[c] == c;
        }
        if (bIdentity) {
            pCIDToGID = CObjectPtr(new CNameObject("Identity"));
        } else {
            BSE::CObjectPtr<CCIDToGIDStream> pData(new CCIDToGIDStream(nMapCount, pMap));
            pCIDToGID =
                CreateFlateStream(GetOutputFile(), CObjectPtr(new CDictionaryObject()), ReadGenerated(pData.Get()));
        }
    }
    // 7. The descendant.
    CObjectPtr pDescendant(new CDictionaryObject());
    pDescendant->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    pDescendant->AddEntry("Subtype", CObjectPtr(new CNameObject(bTrueType ? "CIDFontType2" : "CIDFontType0")));
    pDescendant->AddEntry("BaseFont", NameFromUtf16(name));
    pDescendant->AddEntry("CIDSystemInfo", pInfo);
    pDescendant->AddEntry("FontDescriptor", pDescriptor);
    pDescendant->AddEntry("DW", DefaultWidthObject(dDW));
    if (!pW.IsNull())
        pDescendant->AddEntry("W", pW);
    if (!pDW2.IsNull())
        pDescendant->AddEntry("DW2", pDW2);
    if (!pW2.IsNull())
        pDescendant->AddEntry("W2", pW2);
    if (!pCIDToGID.IsNull())
        pDescendant->AddEntry("CIDToGIDMap", pCIDToGID);
    // When no indirect object can be made, the descendant goes into the array directly.
    CObjectPtr pDescendantIndirect = GetOutputFile()->CreateIndirectObject(0, 0, 3);
    if (pDescendantIndirect.IsNull())
        pDescendantIndirect = pDescendant;
    else
        pDescendantIndirect->SetValueObject(pDescendant);
    // 8. The Type0 font.
    std::u16string baseName = name;
    // For format 1 the Type0 font's name is the descendant's name, a hyphen and the CMap's name:
    // "ABCDEF+Song" with Identity-H becomes "ABCDEF+Song-Identity-H". An encoding object that is a
    // name gives it directly, an embedded CMap through its CMapName; "CMAP" stands in when neither
    // is there.
    if (pProgram != nullptr && pProgram->GetFontFileFormat() == 1) {
        std::string cmapName = "CMAP";
        CObjectPtr pEncodingValue = DirectValue(pEncodingObject.Get());
        if (!pEncodingValue.IsNull() && pEncodingValue->GetType() == eName)
            cmapName = pEncodingValue->GetName();
        else if (CObjectPtr pCMapName = GetEntry(pEncodingValue.Get(), "CMapName");
                 !pCMapName.IsNull() && pCMapName->GetType() == eName)
            cmapName = pCMapName->GetName();
        baseName += u"-";
        // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9
        // becomes U+00E9, not U+FFE9.
        for (char c : cmapName)
            baseName += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
    pDict->AddEntry("Subtype", CObjectPtr(new CNameObject("Type0")));
    pDict->AddEntry("BaseFont", NameFromUtf16(baseName));
    CObjectPtr pDescendants(new CArrayObject());
    pDescendants->Add(pDescendantIndirect);
    pDict->AddEntry("DescendantFonts", pDescendants);
    if (!pEncodingObject.IsNull())
        pDict->AddEntry("Encoding", pEncodingObject);
    return pDict;
}

// Finds a glyph's width through the encoding: the first of the 256 codes that carries the name
// decides, even when its width is not finite and so counts as 0. pWidths is indexed by code and
// must hold 256 values. A name that no code has gives 0.
double UndeclaredType3Width(const CEncoding* pEncoding, const double* pWidths, const char* szName) {
    if (pEncoding == nullptr || pWidths == nullptr || szName == nullptr)
        return 0;
    for (int c = 0; c < 256; ++c) {
        const char* szCode = pEncoding->GetGlyphName(c);
        if (szCode != nullptr && std::strcmp(szCode, szName) == 0)
            return std::isfinite(pWidths[c]) ? pWidths[c] : 0;
    }
    return 0;
}

} // namespace PDF
