// pdfdm fonts FILE [-p PASSWORD]: every font dictionary among the file's objects (Type 1,
// MMType1, TrueType, Type 0; Type 3 fonts are named only, their glyph procedures counting as embedded) as the document model reads it:
//   font OBJ GEN name NAME kind KIND embedded yes|no format F symbolic yes|no
//   font OBJ GEN descriptor flags F weight W bbox X1 Y1 X2 Y2 italic A ascent A descent D
//       leading L capheight C xheight X stemv V stemh H avgwidth W maxwidth W family TEXT
//       (or "descriptor none" when the font has neither descriptor nor standard metrics)
//   font OBJ GEN widths default D list FIRST COUNT W... | range FIRST COUNT W   (one per run)
//   font OBJ GEN vertical default W1Y VX VY list FIRST COUNT (W1Y VX VY)... | range FIRST COUNT W1Y VX VY
//   font OBJ GEN encoding none | predefined KIND | differences base KIND|none codes C=NAME...
//       | cmap standard NAME | cmap custom NAME wmode W usecmap NAME|none
//   font OBJ GEN cidsysteminfo REGISTRY ORDERING SUPPLEMENT   (CID-keyed fonts, the descendant's)
//   font OBJ GEN cmapsysteminfo REGISTRY ORDERING SUPPLEMENT  (the CMap's)
//   font OBJ GEN cidtogid COUNT                                (-1 without a table)
//   font OBJ GEN tounicode yes|no
// KIND is the type as pdffonts names it ("Type 1", "Type 1C", "TrueType", "Type 1C (OT)",
// "TrueType (OT)", "CID Type 0", "CID Type 0C", "CID TrueType", "CID Type 0C (OT)",
// "CID TrueType (OT)", "Type 3"). Exit 0, 1 when the file does not open, 2 for a wrong command line.
#include <cstdio>
#include <string>
#include <vector>

#include "../common/commandtable.h"
#include "../pdfcontent/common.h"
#include "base/error.h"
#include "docmodel/pdfdocument.h"
#include "docmodel/pdffonts.h"
#include "pdf/objects/pdffile.h"
#include "pdf/objects/utilities.h"
#include "streams/filestream.h"
#include "text/fonts/font.h"

namespace {

using pdfcontent::Num;

std::string FontUtf8(const unsigned short* p) {
    std::string s;
    for (; p != nullptr && *p != 0; ++p) {
        const unsigned c = *p;
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

std::string FontKind(bool bCid, bool bType3, int nFormat, int nLibraryKind, bool bTrueTypeSubtype) {
    if (bType3)
        return "Type 3";
    std::string base;
    switch (nFormat) {
    case 1: base = "Type 1"; break;
    case 2: base = "TrueType"; break;
    case 3: base = "Type 1C"; break;
    case 4: base = "TrueType (OT)"; break;
    case 5: base = "Type 1C (OT)"; break;
    default: base = bTrueTypeSubtype || nLibraryKind == 2 ? "TrueType" : "Type 1"; break;
    }
    if (!bCid)
        return base;
    if (base == "Type 1")
        return "CID Type 0";
    if (base == "Type 1C")
        return "CID Type 0C";
    if (base == "Type 1C (OT)")
        return "CID Type 0C (OT)";
    return "CID " + base;
}

template <class Table, class Print> void PrintRuns(const Table& table, Print print) {
    for (const auto& run : table.GetRuns()) {
        if (run.m_nKind == Table::eList) {
            std::string s = " list " + std::to_string(run.m_nFirst) + " " + std::to_string(run.m_nCount);
            for (const auto& v : run.m_aValues)
                s += print(v);
            std::printf("%s", s.c_str());
        } else {
            std::printf(" range %llu %llu%s", static_cast<unsigned long long>(run.m_nFirst),
                        static_cast<unsigned long long>(run.m_nCount), print(run.m_value).c_str());
        }
    }
}

std::string Triple(const DOC::CVerticalMetrics& m) { return " " + Num(m.m_dW1y) + " " + Num(m.m_dVx) + " " + Num(m.m_dVy); }

void PrintInfo(const char* szPrefix, const char* szWhat, const DOC::CCidSystemInfo& info) {
    std::printf("%s %s %s %s %d\n", szPrefix, szWhat, info.m_registry.empty() ? "-" : info.m_registry.c_str(),
                info.m_ordering.empty() ? "-" : info.m_ordering.c_str(), info.m_nSupplement);
}

void PrintEncoding(const char* szPrefix, PDFDOC::CFont* pFont, bool bCid) {
    if (bCid) {
        auto* p = dynamic_cast<PDFDOC::CCidKeyedFont*>(pFont);
        BSE::CObjectPtr<DOC::ICmapEncoding> pEncoding = p->GetEncoding();
        if (auto* pStandard = dynamic_cast<PDFDOC::CStandardCmapEncoding*>(pEncoding.Get())) {
            std::printf("%s encoding cmap standard %s\n", szPrefix, pStandard->GetName());
        } else if (auto* pCustom = dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pEncoding.Get())) {
            BSE::CObjectPtr<DOC::ICmapEncoding> pUsed = pCustom->GetUseCMap();
            std::string used = "none";
            if (auto* s = dynamic_cast<PDFDOC::CStandardCmapEncoding*>(pUsed.Get()))
                used = s->GetName();
            else if (auto* c = dynamic_cast<PDFDOC::CCustomCmapEncoding*>(pUsed.Get()))
                used = c->GetName();
            std::printf("%s encoding cmap custom %s wmode %d usecmap %s\n", szPrefix, pCustom->GetName(),
                        pCustom->GetWritingMode(), used.c_str());
        } else {
            std::printf("%s encoding none\n", szPrefix);
        }
        if (pEncoding) {
            DOC::CCidSystemInfo info;
            pEncoding->GetCIDSystemInfo(info);
            PrintInfo(szPrefix, "cmapsysteminfo", info);
        }
        return;
    }
    auto* p = dynamic_cast<PDFDOC::CSimpleFont*>(pFont);
    BSE::CObjectPtr<DOC::ISimpleEncoding> pEncoding = p->GetEncoding();
    if (auto* pPredefined = dynamic_cast<DOC::IPredefinedSimpleEncoding*>(pEncoding.Get())) {
        std::printf("%s encoding predefined %d\n", szPrefix, pPredefined->GetKind());
    } else if (auto* pDifferences = dynamic_cast<DOC::IDifferenceEncoding*>(pEncoding.Get())) {
        BSE::CObjectPtr<DOC::IPredefinedSimpleEncoding> pBase = pDifferences->GetBaseEncoding();
        std::vector<std::string> names(256);
        pDifferences->GetDifferences(names);
        std::string s = pBase ? std::to_string(pBase->GetKind()) : "none";
        s += " codes";
        for (int c = 0; c < 256; ++c)
            if (!names[static_cast<size_t>(c)].empty())
                s += " " + std::to_string(c) + "=" + names[static_cast<size_t>(c)];
        std::printf("%s encoding differences base %s\n", szPrefix, s.c_str());
    } else {
        std::printf("%s encoding none\n", szPrefix);
    }
}

void PrintFont(PDFDOC::CDocument& document, PDF::CObject* pDict, int nObj, int nGen, BSE::IErrorContext* pContext) {
    const std::string prefix = "font " + std::to_string(nObj) + " " + std::to_string(nGen);
    const char* szPrefix = prefix.c_str();
    PDF::CFont* pLibrary = document.PDF::CDocument::GetFont(pDict);
    if (pLibrary == nullptr)
        return;
    if (pLibrary->IsType3()) {
        std::printf("%s name %s kind Type 3 embedded yes\n", szPrefix, FontUtf8(pLibrary->GetName()).c_str());
        return;
    }
    BSE::CObjectPtr<PDFDOC::CFont> pFont = document.GetFont(pLibrary, pContext);
    auto* pStream = dynamic_cast<PDFDOC::CStreamFont*>(pFont.Get());
    if (pStream == nullptr)
        return;
    const bool bCid = dynamic_cast<PDFDOC::CCidKeyedFont*>(pFont.Get()) != nullptr;
    const int nFormat = pStream->GetFontFileType();
    PDF::CObjectPtr pSubtype = PDF::GetEntry(pDict, "Subtype");
    bool bTrueType = PDF::IsName(pSubtype, "TrueType");
    if (bCid) {
        PDF::CObjectPtr pDescendants = PDF::GetEntry(pDict, "DescendantFonts");
        bTrueType = PDF::IsName(PDF::GetEntry(PDF::GetElement(pDescendants, 0), "Subtype"), "CIDFontType2");
    }
    BSE::CBasicString<unsigned short> name = pFont->GetName();
    const bool bSymbolic = !bCid && dynamic_cast<PDFDOC::CSimpleFont*>(pFont.Get())->IsSymbolic();
    std::printf("%s name %s kind %s embedded %s format %d symbolic %s\n", szPrefix, FontUtf8(name.GetData()).c_str(),
                FontKind(bCid, false, nFormat, pLibrary->GetFontType(), bTrueType).c_str(),
                pStream->HasFontFile() ? "yes" : "no", nFormat, bSymbolic ? "yes" : "no");
    try {
        DOC::CFontDescriptorInfo d;
        pFont->GetDescriptor(d);
        std::printf("%s descriptor flags %d weight %d bbox %s %s %s %s italic %s ascent %s descent %s leading %s "
                    "capheight %s xheight %s stemv %s stemh %s avgwidth %s maxwidth %s family %s\n",
                    szPrefix, d.m_nFlags, d.m_nFontWeight, Num(d.m_adFontBBox[0]).c_str(),
                    Num(d.m_adFontBBox[1]).c_str(), Num(d.m_adFontBBox[2]).c_str(), Num(d.m_adFontBBox[3]).c_str(),
                    Num(d.m_dItalicAngle).c_str(), Num(d.m_dAscent).c_str(), Num(d.m_dDescent).c_str(),
                    Num(d.m_dLeading).c_str(), Num(d.m_dCapHeight).c_str(), Num(d.m_dXHeight).c_str(),
                    Num(d.m_dStemV).c_str(), Num(d.m_dStemH).c_str(), Num(d.m_dAvgWidth).c_str(),
                    Num(d.m_dMaxWidth).c_str(), FontUtf8(d.m_fontFamily.GetData()).c_str());
    } catch (const BSE::CError&) {
        std::printf("%s descriptor none\n", szPrefix);
    }
    DOC::CWidthTable widths;
    pFont->GetWidths(widths);
    std::printf("%s widths default %s", szPrefix, Num(widths.GetDefault()).c_str());
    PrintRuns(widths, [](double d) { return " " + Num(d); });
    std::printf("\n");
    PrintEncoding(szPrefix, pFont.Get(), bCid);
    if (auto* pCid = dynamic_cast<PDFDOC::CCidKeyedFont*>(pFont.Get())) {
        DOC::CVerticalMetricsTable vertical;
        pCid->GetVerticalMetrics(vertical);
        std::printf("%s vertical default%s", szPrefix, Triple(vertical.GetDefault()).c_str());
        PrintRuns(vertical, Triple);
        std::printf("\n");
        DOC::CCidSystemInfo info;
        pCid->GetCIDSystemInfo(info);
        PrintInfo(szPrefix, "cidsysteminfo", info);
        std::printf("%s cidtogid %d\n", szPrefix, pCid->GetCidToGidMap(nullptr));
    }
    std::printf("%s tounicode %s\n", szPrefix, pFont->GetToUnicode() ? "yes" : "no");
}

int Fonts(int argc, char** argv) {
    pdfcontent::SArgs args;
    if (!args.Read(argc, argv) || args.m_nPage != 0)
        return 2;
    pdfcontent::SLog log;
    BSE::CObjectPtr<BSE::CFileStream> pStream(
        new BSE::CFileStream(args.m_szFile, BSE::CFileStream::eRead, &log.m_handler));
    if (!pStream->IsValid())
        return 1;
    BSE::CObjectPtr<PDFDOC::CDocument> pDocument;
    try {
        pDocument = PDFDOC::OpenDocument(pStream, PDF::CTextString(PDF::CString(args.m_szPassword)), &log.m_handler, 0);
    } catch (const BSE::CError&) {
        return 1;
    }
    if (!pDocument)
        return 1;
    pDocument->GetPlug()->SetParent(&log.m_handler);
    PDF::CFileImpl* pFile = pDocument->GetFile();
    PDF::CXRefTable& table = pFile->GetMainTable();
    for (int i = 1; i < table.GetSize(); ++i) {
        const PDF::CXRefEntry& e = table.GetEntry(i);
        if (e.m_nType == PDF::eXRefFree)
            continue;
        const int nGen = e.m_nType == PDF::eXRefInUse ? static_cast<int>(e.m_nSecond) : 0;
        PDF::CObjectPtr p = pFile->GetObject(i, nGen);
        if (p.IsNull() || !p->IsDictionary() || p->IsStream())
            continue;
        PDF::CObjectPtr pSubtype = PDF::GetEntry(p, "Subtype");
        if (!PDF::IsName(pSubtype, "Type1") && !PDF::IsName(pSubtype, "MMType1") &&
            !PDF::IsName(pSubtype, "TrueType") && !PDF::IsName(pSubtype, "Type0") && !PDF::IsName(pSubtype, "Type3"))
            continue;
        PDF::CObjectPtr pType = PDF::GetEntry(p, "Type");
        if (!pType.IsNull() && !PDF::IsName(pType, "Font"))
            continue;
        try {
            PrintFont(*pDocument, p.Get(), i, nGen, &log.m_handler);
        } catch (const BSE::CError&) {
            std::printf("font %d %d error\n", i, nGen);
        }
    }
    pDocument->GetPlug()->SetParent(nullptr);
    return 0;
}

pdfcontent::SRegister g_fonts("fonts", "FILE [-p PASSWORD]", Fonts);

} // namespace
