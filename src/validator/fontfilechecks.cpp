// The font descriptor and embedded font program checks: the descriptor's keys and Flags, the
// font file against the font type, the CharSet and CIDSet of subset fonts in PDF/A-1, and each
// embedded program against its stream (lengths, Subtype) and the TrueType cmap rules.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/errorcontext.h"
#include "base/messagecodes.h"
#include "fonts/programs/cffprogram.h"
#include "fonts/programs/opentypeprogram.h"
#include "fonts/programs/truetypeprogram.h"
#include "fonts/programs/type1program.h"
#include "pdf/objects/streamdata.h"
#include "text/fonts/font.h"
#include "validator/contentchecks.h"

namespace PDF {

using namespace checkkinds;
using namespace fontproblems;

namespace {

// A kind bit for the FontBBox row of the descriptor tables, where it is combined by OR with the
// required bit.
constexpr uint32_t kArrayOfNumber = 0x800;

// The rows that all four descriptor tables start with. Both arguments are either kRequired or 0:
// capRequired governs CapHeight alone, boxRequired governs FontBBox, Ascent, Descent and StemV
// together. The last row has no trailing comma, so the place of use supplies it. A row changed
// here changes in every table.
#define PDFA_DESCRIPTOR_HEAD(capRequired, boxRequired)                                                               \
    {"Type", kName | kRequired, 0, "FontDescriptor"}, {"FontName", kName | kRequired, 0, nullptr},                    \
        {"FontFamily", kString, 0x1500, nullptr}, {"FontStretch", kName, 0x1500, nullptr},                           \
        {"FontWeight", kReal, 0x1500, nullptr}, {"Flags", kInteger | kRequired, 0, nullptr},                         \
        {"FontBBox", kArrayOfNumber | (boxRequired), 0, "4"}, {"ItalicAngle", kNumber | kRequired, 0, nullptr},      \
        {"Ascent", kNumber | (boxRequired), 0, nullptr}, {"Descent", kNumber | (boxRequired), 0, nullptr},           \
        {"Leading", kNumber, 0, nullptr}, {"CapHeight", kNumber | (capRequired), 0, nullptr},                        \
        {"XHeight", kNumber, 0, nullptr}, {"StemV", kNumber | (boxRequired), 0, nullptr},                            \
        {"StemH", kNumber, 0, nullptr}, {"AvgWidth", kNumber, 0, nullptr}, {"MaxWidth", kNumber, 0, nullptr},        \
        {"MissingWidth", kReal, 0, nullptr}

// For simple fonts with the 0x20 bit in Flags: CapHeight is required here, which is the one
// difference from the symbolic table.
const CValidator::KeySpec kNonSymbolicKeys[] = {
    PDFA_DESCRIPTOR_HEAD(kRequired, kRequired),
    {"FontFile", kStream, 0, nullptr},
    {"FontFile2", kStream, 0x1100, nullptr},
    {"FontFile3", kStream, 0x1200, nullptr},
    {"CharSet", kString, 0x1100, nullptr},
};

// For simple fonts without the 0x20 bit, and so also for a descriptor whose Flags are missing:
// CapHeight may be absent.
const CValidator::KeySpec kSymbolicKeys[] = {
    PDFA_DESCRIPTOR_HEAD(0, kRequired),
    {"FontFile", kStream, 0, nullptr},
    {"FontFile2", kStream, 0x1100, nullptr},
    {"FontFile3", kStream, 0x1200, nullptr},
    {"CharSet", kString, 0x1100, nullptr},
};

// For Type 3 fonts: both macro arguments are 0, so the box, the vertical metrics and StemV may be
// left out, while Type, FontName, Flags and ItalicAngle stay required.
const CValidator::KeySpec kType3DescriptorKeys[] = {
    PDFA_DESCRIPTOR_HEAD(0, 0),
    {"FontFile", kStream, 0, nullptr},
    {"FontFile2", kStream, 0x1100, nullptr},
    {"FontFile3", kStream, 0x1200, nullptr},
    {"CharSet", kString, 0x1100, nullptr},
};

// For composite fonts: there is no FontFile row and no CharSet row, since CIDSet takes the place
// of CharSet here.
const CValidator::KeySpec kCIDDescriptorKeys[] = {
    PDFA_DESCRIPTOR_HEAD(kRequired, kRequired),
    {"FontFile2", kStream, 0x1100, nullptr},
    {"FontFile3", kStream, 0x1200, nullptr},
    {"Style", kDict, 0, nullptr},
    {"Lang", kName, 0, nullptr},
    {"FD", kDict, 0, nullptr},
    {"CIDSet", kStream, 0, nullptr},
};

#undef PDFA_DESCRIPTOR_HEAD

// The three lengths divide a Type 1 program into its clear, encrypted and trailing parts.
// CheckType1FontFile later compares the first two with what the reader measured.
const CValidator::KeySpec kFontFileKeys[] = {
    {"Length1", kInteger | kRequired, 0, nullptr},
    {"Length2", kInteger | kRequired, 0, nullptr},
    {"Length3", kInteger | kRequired, 0, nullptr},
    {"Metadata", kStream, 0, nullptr},
};

// A simple TrueType font has to state its length, which CheckTrueTypeFontFile compares with the
// program when conversion hints are on.
const CValidator::KeySpec kSimpleFontFile2Keys[] = {
    {"Length1", kInteger | kRequired, 0, nullptr},
    {"Metadata", kStream, 0, nullptr},
};

// For a TrueType program of a composite font Length1 is not demanded, and its value is not
// compared later either.
const CValidator::KeySpec kCIDFontFile2Keys[] = {
    {"Metadata", kStream, 0, nullptr},
};

// Subtype is required because CheckFontFile3 matches it against the class of program that was
// read.
const CValidator::KeySpec kFontFile3Keys[] = {
    {"Subtype", kName | kRequired, 0, nullptr},
    {"Metadata", kStream, 0, nullptr},
};

} // namespace

// Finds the table row of a descriptor key by a linear search. The non-symbolic table comes first,
// so a shared key answers with that table's row: CapHeight comes back as required, although the
// symbolic and Type 3 tables make it optional. The pointer leads into a static table and must not
// be freed. szKey must not be null.
const CValidator::KeySpec* DescriptorRowOf(const char* szKey) {
    // (The tables share the head; a CIDFont's alone has Style, Lang, FD and CIDSet.)
    for (const auto& rows : {MakeKeyTable(kNonSymbolicKeys), MakeKeyTable(kCIDDescriptorKeys)})
        for (int r = 0; r < rows.m_nRows; ++r)
            if (std::strcmp(rows.m_pRows[r].m_szKey, szKey) == 0)
                return &rows.m_pRows[r];
    // A key that neither table knows gives null, so the caller has to test the result.
    return nullptr;
}

namespace {

// A name object's bytes are tagged "ABCDEF+".
bool IsTagged(const CObjectPtr& pName) {
    const char* sz = NameOf(pName);
    // The length test comes first so that index 6 exists. Just the plus sign is looked at:
    // "ABCDEF+Arial" is tagged, "Arial" is too short, and "Helvetica" has a 't' at that place. The
    // six characters before the plus are not examined.
    return sz != nullptr && std::strlen(sz) >= 7 && sz[6] == '+';
}

// Without an error handler the result is the highest possible value and bHandler is false, so a
// caller's test for a low threshold fails by itself.
uint32_t HandlerThreshold(BSE::IErrorContext* pContext, bool& bHandler) {
    BSE::CErrorHandler* pHandler = BSE::GetErrorHandler(pContext);
    bHandler = pHandler != nullptr;
    return pHandler != nullptr ? pHandler->GetThreshold() : 0xFFFFFFFFu;
}

// Whether every byte of the decoded stream between two positions is white space (CR, LF or
// space). The scan reads in blocks and never beyond the stream's end.
bool OnlyWhiteSpaceBetween(CObject* pStream, int64_t nFrom, int64_t nTo) {
    // Callers may pass the stated and the measured position in either order.
    if (nFrom > nTo)
        std::swap(nFrom, nTo);
    // A negative start comes from a negative length in the file and can't be a position in the
    // stream, so the answer is no before anything is decoded.
    if (nFrom < 0)
        return false;
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pStream));
    if (!pData || !pData->IsValid())
        return false;
    unsigned char buffer[4096];
    int64_t nPos = 0;
    // The data are read from the start, because positions count decoded bytes. With equal
    // positions no byte is tested, but the stream must still reach that far. A huge second
    // position costs no more than one pass, since the end of the data stops the loop.
    while (nPos < nTo) {
        const int n = pData->Read(buffer, sizeof buffer);
        if (n <= 0)
            return false; // the stream ends before the second position
        // nPos runs on across blocks while i restarts. For the range 4000 to 5000, the first block
        // of 4096 bytes skips 4000 and tests 96, and the second tests the remaining 904.
        for (int i = 0; i < n && nPos < nTo; ++i, ++nPos) {
            if (nPos < nFrom)
                continue;
            const unsigned char c = buffer[i];
            if (c != '\r' && c != '\n' && c != ' ')
                return false;
        }
    }
    return true;
}

// The length of the decoded stream (read in blocks), -1 when it cannot be decoded.
int64_t DecodedLength(CObject* pStream) {
    // The decoded stream is opened anew here, so the count starts at the first byte.
    BSE::CObjectPtr<IByteStream> pData(GetDecodedStream(pStream));
    if (!pData || !pData->IsValid())
        return -1;
    unsigned char buffer[4096];
    int64_t n = 0;
    // A read that returns zero or less ends the count. An empty stream therefore gives 0, which
    // callers can tell from the -1 of a stream that can't be decoded.
    for (int k; (k = pData->Read(buffer, sizeof buffer)) > 0;)
        n += k;
    return n;
}

std::string Int64Text(int64_t n) {
    // The longest value, -9223372036854775808, takes 20 characters and the terminator, so 32 bytes
    // hold every result.
    char sz[32];
    // The cast makes the argument match %lld on platforms where int64_t is a plain long.
    std::snprintf(sz, sizeof sz, "%lld", static_cast<long long>(n));
    return sz;
}

} // namespace

// Checks the descriptor's keys first, then its Flags, then whichever font files it has, and last
// the subset keys of PDF/A-1. nKind 1 goes with FontFile, 2 with FontFile2, and 3 selects the Type
// 3 table. Findings go to the error handler and problem bits to the font object, so the result is
// true on every path, also when a font file check returned false.
bool CValidator::CheckFontDescriptor(const CObjectPtr& pDescriptor, const CObjectPtr& pFont, bool bComposite, int nKind) {
    if (pDescriptor.IsNull() || !pDescriptor->IsDictionary())
        return true;
    CObjectScope scope(this, pDescriptor.Get());
    CFontDescriptorContextDescription desc(&m_pContextDesc);
    // This may be null. The findings are still reported then, and just the problem bits are left
    // out, which is why each use below tests it.
    CFont* pObject = FontOf(pFont);
    // Missing Flags count as 0, which selects the symbolic key table and then fails the test that
    // exactly one of the two bits is set.
    const int64_t nFlags = IntegerOr(pDescriptor["Flags"], 0);
    // The order matters: a composite font takes the CIDFont table whatever its kind or Flags, and
    // a Type 3 font takes its own table before Flags are consulted.
    if (bComposite)
        CheckKeys(MakeKeyTable(kCIDDescriptorKeys), pDescriptor.Get(), 0x2);
    else if (nKind == 3)
        CheckKeys(MakeKeyTable(kType3DescriptorKeys), pDescriptor.Get(), 0x2);
    else if (nFlags & 0x20)
        CheckKeys(MakeKeyTable(kNonSymbolicKeys), pDescriptor.Get(), 0x2);
    else
        CheckKeys(MakeKeyTable(kSymbolicKeys), pDescriptor.Get(), 0x2);
    const bool bNonSymbolic = (nFlags & 0x20) != 0, bSymbolic = (nFlags & 0x4) != 0;
    // Exactly one of the two bits must be set. Flags 32 or 34 are non-symbolic and 4 is symbolic,
    // while 36 has both and 0 has neither, so these last two are reported. The message code tells
    // both bits from none.
    if (bNonSymbolic == bSymbolic) {
        BSE::CError* p = NewIssue(bSymbolic ? MSG::kValueOfTheKeyIsButMustBe_00418607 : MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", "Flags");
        p->Add("v1", Int64Text(nFlags).c_str());
        p->Add("v2", "either symbolic or non-symbolic");
        BSE::ReportError(this, p);
    }
    CObjectPtr pFile = pDescriptor["FontFile"];
    if (!pFile.IsNull()) {
        // A font file under the wrong key is reported and marked, but its stream is still checked
        // below, so one run brings up the problems of both.
        if (nKind != 1) {
            BSE::CError* p = NewIssue(MSG::kAttributeOfTheFontDescriptorMust, 0x100, "attr", "FontFile");
            p->Add("type", nKind);
            BSE::ReportError(this, p);
            if (pObject != nullptr)
                pObject->m_nProblems |= kWrongKind;
        }
        CheckType1FontFile(pFile, pDescriptor, pFont);
    }
    CObjectPtr pFile2 = pDescriptor["FontFile2"];
    if (!pFile2.IsNull()) {
        if (nKind != 2) {
            BSE::CError* p = NewIssue(MSG::kAttributeOfTheFontDescriptorMust, 0x100, "attr", "FontFile2");
            p->Add("type", nKind);
            BSE::ReportError(this, p);
            if (pObject != nullptr)
                pObject->m_nProblems |= kWrongKind;
        }
        // This comes on top of the general Flags finding: the cmap rules of a simple TrueType font
        // depend on whether it is symbolic, so an undecided value is reported again for the
        // embedded program.
        if (!bComposite && bNonSymbolic == bSymbolic) {
            BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_80410609, 0x100, "key", "Flags");
            p->Add("val", Int64Text(nFlags).c_str());
            BSE::ReportError(this, p);
        }
        CheckTrueTypeFontFile(pFile2, pDescriptor, pFont);
    }
    // There is no kind test here, because FontFile3 can hold several program types. CheckFontFile3
    // compares the program with the font's Subtype itself.
    CObjectPtr pFile3 = pDescriptor["FontFile3"];
    if (!pFile3.IsNull())
        CheckFontFile3(pFile3, pDescriptor, pFont);
    // The subset rules apply to PDF/A-1 alone and need an embedded program, whichever of the three
    // keys holds it.
    if (m_Compliance.IsPDFA() && m_Compliance.GetPart() == 1 && (!pFile.IsNull() || !pFile2.IsNull() || !pFile3.IsNull())) {
        bool bRequired = IsTagged(pFont["BaseFont"]);
        // For a composite font the tag may stand on the descendant's BaseFont instead of the Type0
        // font's own, so both are tried.
        if (bComposite && !bRequired)
            bRequired = IsTagged(pFont["DescendantFonts"][0]["BaseFont"]);
        // The two flags differ on purpose of use: a tag in BaseFont makes a missing key a finding,
        // while a tag in FontName alone just marks the font object. With BaseFont "Arial" and
        // FontName "ABCDEF+Arial" the problem bit is set and nothing is reported.
        const bool bSubset = bRequired || IsTagged(pDescriptor["FontName"]);
        if (bSubset) {
            if (bComposite) {
                // The bit is set for every such subset, whether or not CIDSet is present. The
                // key's absence is reported separately below.
                if (pObject != nullptr)
                    pObject->m_nProblems |= kCIDSet;
                if (bRequired && pDescriptor["CIDSet"].IsNull())
                    BSE::ReportError(this, NewIssue(MSG::kKeyIsRequiredButMissing_80410604, 0x100, "key", "CIDSet"));
            } else if (nKind != 2) {
                // CharSet concerns simple fonts that are not TrueType, hence the test for kind 2
                // above. As with CIDSet, the bit does not depend on the key being there.
                if (pObject != nullptr)
                    pObject->m_nProblems |= kCharSet;
                if (bRequired && pDescriptor["CharSet"].IsNull())
                    BSE::ReportError(this, NewIssue(MSG::kKeyIsRequiredButMissing_80410604, 0x100, "key", "CharSet"));
            }
        }
    }
    return true;
}

namespace {

// The Metadata of a font file: to the metadata hook; else recommended in PDF/A (reported
// only when every finding passes the handler). False when the hook stopped.
template <class FHook> bool CheckFontFileMetadata(CValidator* pValidator, const CObjectPtr& pFile, FHook&& hook) {
    CObjectPtr pMetadata = pFile["Metadata"];
    // A Metadata entry that is not a stream isn't handed to the hook and is treated below like a
    // missing one.
    if (!pMetadata.IsNull() && pMetadata->IsStream())
        return hook(pMetadata);
    bool bHandler = false;
    // HandlerThreshold fills bHandler, so it has to stand to the left of the bHandler test: &&
    // evaluates from left to right.
    if (pValidator->GetComplianceOfRun().IsPDFA() && HandlerThreshold(pValidator, bHandler) == 0 && bHandler)
        BSE::ReportError(pValidator, pValidator->NewIssue(MSG::kKeyIsRecommended, 0x10000, "key", "Metadata"));
    return true;
}

// The font's BaseFont name for the findings ("" when none).
const char* BaseFontOf(const CObjectPtr& pFont) {
    // The result is never null, so it can go straight into a finding's text.
    const char* sz = NameOf(pFont["BaseFont"]);
    return sz != nullptr ? sz : "";
}

} // namespace

// Checks the stream's keys and Metadata, then the program as the reader understood it, then the
// stated lengths against the measured ones. False means that the metadata hook stopped or that no
// usable Type 1 program was found. Wrong lengths are reported but still give true.
bool CValidator::CheckType1FontFile(const CObjectPtr& pFile, const CObjectPtr& pDescriptor, const CObjectPtr& pFont) {
    (void)pDescriptor; // the program comes through the font object's own descriptor
    CObjectScope scope(this, pFile.Get());
    CFontFileContextDescription desc(&m_pContextDesc);
    CheckKeys(MakeKeyTable(kFontFileKeys), pFile.Get(), 0x2);
    if (!CheckFontFileMetadata(this, pFile, [this](const CObjectPtr& p) { return OnMetadata(p); }))
        return false;
    CFont* pObject = FontOf(pFont);
    // Without a font object there is no way to read the program, so the dictionary checks above
    // are all that is done.
    if (pObject == nullptr)
        return true;
    CFontDescriptor* pFD = pObject->GetFontDescriptor();
    CFontProgram* pProgram = pFD != nullptr ? ReadProgramNotingFacts(pObject) : nullptr;
    // A font object without a descriptor ends here too, since no program could be read through it.
    if (pProgram == nullptr) {
        pObject->m_nProblems |= kRewrite;
        BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontProgramCannotBeRead, 0x100, "font", BaseFontOf(pFont)));
        return false;
    }
    auto* pType1 = dynamic_cast<CFontProgramType1*>(pProgram);
    // The program was read but is of another class. The message is the same as for an unreadable
    // one, and the problem bit tells the two apart.
    if (pType1 == nullptr) {
        pObject->m_nProblems |= kWrongKind;
        BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontProgramCannotBeRead, 0x100, "font", BaseFontOf(pFont)));
        return false;
    }
    // A program the reader had to correct goes to font repair.
    if ((m_bConversionHints || m_Compliance.IsPDFA()) && (pType1->GetReadModel().m_bRepaired || pType1->GetReadModel().m_bDamaged)) {
        pObject->m_nProblems |= kRewrite;
        BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontIsCorruptAndNeedsToBeRepaired_0341852A, 0x100, "font", BaseFontOf(pFont)));
    }
    if (m_bConversionHints) {
        // A program stream that does not give the lengths of its parts is written anew with them.
        for (const char* szKey : {"Length1", "Length2", "Length3"}) {
            CObjectPtr pLength = pFile[szKey];
            if (pLength.IsNull() || !pLength->IsInteger()) {
                pObject->m_nProblems |= kRewrite;
                BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontIsCorruptAndNeedsToBeRepaired_0342852A, 0x100, "font",
                                                BaseFontOf(pFont)));
                // One finding covers all three keys, so the loop stops at the first one that is
                // missing or not an integer.
                break;
            }
        }
        // The lengths the reader found in the program itself are the measure for the stated ones.
        const int64_t nClear = pType1->GetReadModel().m_nLength1;
        const int64_t nEncrypted = pType1->GetReadModel().m_nLength2;
        CObjectPtr pL1 = pFile["Length1"];
        // -1 stands for a missing or non-integer length, which the loop above has already
        // reported. A literal -1 in the file is skipped in the same way.
        const int64_t nL1 = !pL1.IsNull() && pL1->IsInteger() ? pL1->GetIntegerValue() : -1;
        if (nL1 != -1 && nL1 != nClear) {
            // A stated length that is too short is accepted if just white space separates it from
            // the measured end. With Length1 1000 and a measured 1002, a CR LF at bytes 1000 and
            // 1001 passes. A stated length beyond the measured one is not accepted.
            const bool bAccepted = nL1 < nClear && OnlyWhiteSpaceBetween(pFile.Get(), nL1, nClear);
            if (!bAccepted) {
                pObject->m_nProblems |= kRewrite;
                BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_83420607, 0x100, "key", "Length1");
                p->Add("v1", Int64Text(nL1).c_str());
                p->Add("v2", Int64Text(nClear).c_str());
                BSE::ReportError(this, p);
            }
        }
        CObjectPtr pL2 = pFile["Length2"];
        if (!pL2.IsNull() && pL2->IsInteger()) {
            // 64-bit arithmetic on lengths clamped far beyond any stream: hostile values cannot
            // wrap.
            constexpr int64_t kFar = int64_t(1) << 48;
            const int64_t nL2 = pL2->GetIntegerValue();
            // With both values held within 2^48 their sum stays within 2^49, so the additions
            // below can't overflow even if the file states the largest 64-bit number.
            const int64_t nL1c = std::clamp<int64_t>(nL1, -kFar, kFar), nL2c = std::clamp<int64_t>(nL2, -kFar, kFar);
            // The expected value is worked out from the stated Length1, so that a tolerated
            // difference there doesn't count as an error twice. With 1002 clear and 5000 encrypted
            // bytes and a stated Length1 of 1000, Length2 should be 5002.
            const int64_t nExpected = nClear + nEncrypted - nL1c;
            if (nL2 != nExpected && nL2 != -1) {
                // nP is where the encrypted part ends by the dictionary, nQ where it ends by the
                // program. With the numbers above and a stated Length2 of 5000 they are 6000 and
                // 6002, and white space in those two bytes is accepted. Either one may be the
                // larger, as the scan swaps them.
                const int64_t nP = nL1c + nL2c, nQ = nClear + nEncrypted;
                if (!OnlyWhiteSpaceBetween(pFile.Get(), nP, nQ)) {
                    pObject->m_nProblems |= kRewrite;
                    BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_83420607, 0x100, "key", "Length2");
                    p->Add("v1", Int64Text(nL2).c_str());
                    p->Add("v2", Int64Text(nExpected).c_str());
                    BSE::ReportError(this, p);
                }
            }
        }
    }
    return true;
}

// Checks the stream's keys and Metadata, then the cmap subtables against the descriptor's Flags,
// then whether the reader repaired the program, and last Length1. False means that the metadata
// hook stopped or that no TrueType program could be used. Findings about cmaps or lengths still
// give true.
bool CValidator::CheckTrueTypeFontFile(const CObjectPtr& pFile, const CObjectPtr& pDescriptor, const CObjectPtr& pFont) {
    CObjectScope scope(this, pFile.Get());
    CFontFileContextDescription desc(&m_pContextDesc);
    CFont* pObject = FontOf(pFont);
    CFontDescriptor* pFD = pObject != nullptr ? pObject->GetFontDescriptor() : nullptr;
    CFontProgram* pProgram = pFD != nullptr ? ReadProgramNotingFacts(pObject) : nullptr;
    // Without a font object the font's own Subtype decides. The answer selects the key table,
    // because Length1 is required for simple fonts alone.
    const bool bComposite = pObject != nullptr ? pObject->IsComposite() : IsName(pFont["Subtype"].Get(), "Type0");
    CheckKeys(bComposite ? MakeKeyTable(kCIDFontFile2Keys) : MakeKeyTable(kSimpleFontFile2Keys), pFile.Get(), 0x2);
    if (!CheckFontFileMetadata(this, pFile, [this](const CObjectPtr& p) { return OnMetadata(p); }))
        return false;
    // The keys and Metadata have been checked by now. Everything below needs the program and a
    // place to store problem bits.
    if (pObject == nullptr)
        return true;
    const char* szFont = BaseFontOf(pFont);
    if (pProgram == nullptr) {
        pObject->m_nProblems |= kRewrite;
        BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontProgramCannotBeRead, 0x100, "font", szFont));
        return false;
    }
    auto* pTrueType = dynamic_cast<CFontProgramTrueType*>(pProgram);
    if (pTrueType == nullptr) {
        pObject->m_nProblems |= kWrongKind;
        BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontProgramCannotBeRead, 0x100, "font", szFont));
        return false;
    }
    const int64_t nFlags = IntegerOr(pDescriptor["Flags"], 0);
    // This is the descriptor's statement. The duplicate test further down asks the font object
    // instead.
    const bool bSymbolic = (nFlags & 4) != 0;
    bool bHandler = false;
    const uint32_t nThreshold = HandlerThreshold(this, bHandler);
    const bool bPDFA = m_Compliance.IsPDFA();
    // In a PDF/A run without conversion hints some conditions are noted as problem bits on the
    // font but not reported.
    const bool bQuietInPDFA = bPDFA && !m_bConversionHints;
    const TTF::CCMap& cmap = pTrueType->GetModel().m_cmap;
    auto cmapIssue = [&](uint32_t nCode, const char* szErr) {
        BSE::CError* p = NewIssue(nCode, 0x100, "font", szFont);
        p->Add("err", szErr);
        BSE::ReportError(this, p);
    };
    // Outside PDF/A the cmap and repair checks run just when a handler exists whose threshold is
    // 0x8000 or lower. The Length1 check at the end stands outside this condition.
    if (bPDFA || (bHandler && nThreshold <= 0x8000)) {
        if (!bComposite && !bSymbolic) {
            // For a non-symbolic font the (3, 1) subtable is preferred and (1, 0) is the
            // substitute.
            const TTF::CCMap::SRecord* pS = FindCmapSubtable(cmap, 3, 1);
            if (pS != nullptr && pS->m_nFormat == 0) {
                BSE::CError* p = NewIssue(MSG::kEmbeddedTrueTypeFontHasACmap, 0x100, "font", szFont);
                p->Add("pid", 3);
                p->Add("eid", 1);
                p->Add("format", 0);
                BSE::ReportError(this, p);
            }
            // This has to be kept before the fallback, since afterwards pS may point to the (1, 0)
            // subtable.
            const bool bHas31 = pS != nullptr;
            if (pS == nullptr)
                pS = FindCmapSubtable(cmap, 1, 0);
            if (bPDFA && m_Compliance.GetPart() >= 2) {
                if (pS == nullptr)
                    cmapIssue(MSG::kEmbeddedTrueTypeFontContainsCmapEntries_03418527, "no non-symbolic");
                CObjectPtr pEncoding = pFont["Encoding"];
                // An Encoding with Differences needs the (3, 1) subtable, so a font that has just
                // (1, 0) is reported here although it passed the test above. A font with neither
                // subtable gets both findings.
                if (!bHas31 && !pEncoding.IsNull() && pEncoding->IsDictionary() && !pEncoding["Differences"].IsNull())
                    cmapIssue(MSG::kEmbeddedTrueTypeFontContainsCmapEntries_03418527, "no (3, 1)");
            }
            // A (3, 0) subtable belongs to symbolic fonts. In a font flagged non-symbolic it makes
            // conversion rewrite the program.
            if (m_bConversionHints && FindCmapSubtable(cmap, 3, 0) != nullptr) {
                pObject->m_nProblems |= kRewrite;
                cmapIssue(MSG::kEmbeddedTrueTypeFontContainsCmapEntries_03428527, "symbolic");
            }
        } else if (!bComposite) {
            // A symbolic font with exactly one subtable passes, whatever its platform and
            // encoding. Any other count is a finding in PDF/A-1, while elsewhere a (3, 0) subtable
            // among the others is enough.
            if (cmap.m_aRecords.size() != 1) {
                if (bPDFA && m_Compliance.GetPart() == 1)
                    cmapIssue(MSG::kEmbeddedTrueTypeFontContainsCmapEntries_03418527, cmap.m_aRecords.empty() ? "no" : "more than one");
                else if (FindCmapSubtable(cmap, 3, 0) == nullptr)
                    cmapIssue(MSG::kEmbeddedTrueTypeFontContainsCmapEntries_03418527, "no (3, 0)");
                if (m_bConversionHints && FindCmapSubtable(cmap, 3, 1) != nullptr) {
                    pObject->m_nProblems |= kRewrite;
                    cmapIssue(MSG::kEmbeddedTrueTypeFontContainsCmapEntries_03428527, "non-symbolic");
                }
            }
            // This is looked up outside the count test, because a single (3, 0) subtable must have
            // its codes checked as well.
            const TTF::CCMap::SRecord* p30 = FindCmapSubtable(cmap, 3, 0);
            if (m_bConversionHints && p30 != nullptr) {
                // The codes of a (3, 0) subtable are expected in the range F000 to F0FF, so the
                // high byte has to be F0. Formats other than 4 and 6 are not examined and stay
                // valid.
                bool bValid = true;
                if (p30->m_nFormat == 4) {
                    // The last segment of format 4 is the closing one at FFFF and is left out of
                    // the test, so at least two segments are needed. Start codes F020, F0A0, FFFF
                    // are valid, while 0020, FFFF is not, as 0020 has the high byte 00. The size
                    // test keeps the index within the array.
                    const size_t n = p30->GetSegCount();
                    bValid = n >= 2 && p30->m_aStartCode.size() >= n;
                    for (size_t i = 0; bValid && i + 1 < n; ++i)
                        bValid = (p30->m_aStartCode[i] >> 8) == 0xF0;
                } else if (p30->m_nFormat == 6) {
                    // Format 6 covers one run of codes, so its first code stands for the whole.
                    bValid = (p30->m_nFirstCode >> 8) == 0xF0;
                }
                if (!bValid) {
                    pObject->m_nProblems |= kRewrite;
                    cmapIssue(MSG::kEmbeddedTrueTypeFontContainsCmapEntries_03428527, "invalid symbolic");
                }
            }
        }
        if (!bComposite) {
            const bool bFontSymbolic = pObject->IsSymbolic();
            // Duplicates matter for the subtable that would really be used, so the program is
            // asked for its choice. A negative index means that none was chosen.
            const int nSelected = pTrueType->SelectCmap(bFontSymbolic);
            if (nSelected >= 0 && static_cast<size_t>(nSelected) < cmap.m_aRecords.size()) {
                const TTF::CCMap::SRecord& r = cmap.m_aRecords[static_cast<size_t>(nSelected)];
                // The selected record counts itself, so 1 is the normal result and 2 or more means
                // that another one has the same platform and encoding.
                int nSame = 0;
                for (const TTF::CCMap::SRecord& other : cmap.m_aRecords)
                    if (other.m_nPlatformID == r.m_nPlatformID && other.m_nEncodingID == r.m_nEncodingID)
                        ++nSame;
                if (nSame > 1) {
                    pObject->m_nProblems |= kCmapDuplicate;
                    if (!bQuietInPDFA) {
                        char szErr[48];
                        std::snprintf(szErr, sizeof szErr, "more than one (%d,%d)", r.m_nPlatformID, r.m_nEncodingID);
                        cmapIssue(MSG::kEmbeddedTrueTypeFontContainsCmapEntries_03428527, szErr);
                    }
                }
            }
        }
        // The problem bit is set for composite fonts too, and in every run that gets this far.
        // Just the finding depends on bQuietInPDFA.
        if (pTrueType->GetModel().m_bRepaired) {
            pObject->m_nProblems |= kRewrite;
            if (!bQuietInPDFA)
                BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontIsCorruptAndNeedsToBeRepaired_0342852A, 0x100, "font", szFont));
        }
        // The descriptor and the program disagree about being symbolic. This is reported just when
        // the handler lets everything through.
        if (!bComposite && ((nFlags & 4) != 0) != ((pProgram->GetFlags() & 4) != 0) && bHandler && nThreshold == 0)
            BSE::ReportError(this, NewIssue(MSG::kEmbeddedTrueTypeFontContainsMoreThan, 0x100, "font", szFont));
    }
    if (!bComposite && m_bConversionHints) {
        CObjectPtr pL1 = pFile["Length1"];
        // A reader that could not tell the program's length (a filtered stream) answers a
        // negative one: then the decoded data are counted (the font file knows their length
        // where it kept them).
        int64_t nLength = pProgram->GetLength1();
        // The length is worked out just when there is a stated value to compare it with. This
        // spares decoding the stream when Length1 is missing or -1.
        if (nLength < 0 && !pL1.IsNull() && pL1->IsInteger() && pL1->GetIntegerValue() != -1) {
            // pFD can't be null here, since a program was read through it.
            const CFontFile* pFontFile = pFD->GetFontFile(pObject);
            // The length kept by the font file is tried first, as counting means decoding the
            // whole stream again.
            nLength = pFontFile != nullptr ? pFontFile->GetDecodedLength() : -1;
            if (nLength < 0)
                nLength = DecodedLength(pFile.Get());
        }
        if (pL1.IsNull() || !pL1->IsInteger()) {
            // A program stream that does not give its length (some writers leave it out; viewers
            // do not need it) is written anew with it.
            pObject->m_nProblems |= kRewrite;
            BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontIsCorruptAndNeedsToBeRepaired_0342852A, 0x100, "font", szFont));
        } else if (pL1->GetIntegerValue() != -1 && nLength >= 0 && pL1->GetIntegerValue() != nLength) {
            // Reached when both lengths are known and differ. A stated -1 or a program length that
            // couldn't be found leads to no comparison.
            pObject->m_nProblems |= kRewrite;
            BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_83420607, 0x100, "key", "Length1");
            p->Add("v1", Int64Text(pL1->GetIntegerValue()).c_str());
            p->Add("v2", Int64Text(nLength).c_str());
            BSE::ReportError(this, p);
        }
    }
    return true;
}

// Matches three things with each other: the class of the program that was read, the Subtype of the
// stream, and the Subtype of the font or of its descendant. Each known program class has its own
// branch, which reports mismatches and returns true. False means that the metadata hook stopped,
// or that a font object exists but its program could not be read or has no branch.
bool CValidator::CheckFontFile3(const CObjectPtr& pFile, const CObjectPtr& pDescriptor, const CObjectPtr& pFont) {
    (void)pDescriptor;
    CObjectScope scope(this, pFile.Get());
    CFontFileContextDescription desc(&m_pContextDesc);
    CheckKeys(MakeKeyTable(kFontFile3Keys), pFile.Get(), 0x2);
    if (!CheckFontFileMetadata(this, pFile, [this](const CObjectPtr& p) { return OnMetadata(p); }))
        return false;
    CFont* pObject = FontOf(pFont);
    CFontDescriptor* pFD = pObject != nullptr ? pObject->GetFontDescriptor() : nullptr;
    CFontProgram* pProgram = pFD != nullptr ? ReadProgramNotingFacts(pObject) : nullptr;
    const char* szFont = BaseFontOf(pFont);
    const char* szS = NameOf(pFile["Subtype"]);
    // The Subtype names become "" when missing, so strcmp never gets a null pointer and a missing
    // name simply matches none of the expected ones.
    if (szS == nullptr)
        szS = "";
    const char* szFontSubtype = NameOf(pFont["Subtype"]);
    if (szFontSubtype == nullptr)
        szFontSubtype = "";
    // This is set for Type0 fonts alone. For a simple font szDSubtype stays "", so the tests below
    // can ask for the font's and the descendant's Subtype side by side.
    CObjectPtr pD;
    if (std::strcmp(szFontSubtype, "Type0") == 0)
        pD = pFont["DescendantFonts"][0];
    const char* szDSubtype = !pD.IsNull() ? NameOf(pD["Subtype"]) : nullptr;
    if (szDSubtype == nullptr)
        szDSubtype = "";
    const bool bQuietInPDFA = m_Compliance.IsPDFA() && !m_bConversionHints;
    auto problem = [pObject](uint32_t n) {
        if (pObject != nullptr)
            pObject->m_nProblems |= n;
    };
    // With nObjNo 0 the finding has no object number. A number is passed when the wrong value
    // stands in the font or descendant dictionary and not in the font file being checked.
    auto mismatch = [this](const char* szKey, const char* szV1, const char* szV2, int nObjNo) {
        BSE::CError* p = NewIssue(MSG::kValueOfTheKeyIsButMustBe_80410607, 0x100, "key", szKey);
        p->Add("v1", szV1);
        p->Add("v2", szV2);
        if (nObjNo > 0)
            p->Add("Object No.", nObjNo);
        BSE::ReportError(this, p);
    };
    if (pProgram == nullptr) {
        // Without a font object no program could be read either. That is no fault of the stream,
        // so nothing is reported.
        if (pObject == nullptr)
            return true;
        problem(kRewrite);
        BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontProgramCannotBeRead, 0x100, "font", szFont));
        return false;
    }
    const bool bComposite = pObject != nullptr && pObject->IsComposite();
    auto prohibitedOpenType = [&]() {
        // The key text names the font type concerned, the descendant's for a Type0 font. For a
        // simple MMType1 font it becomes "Subtype of FontFile3 of MMType1 font".
        std::string key = "Subtype of FontFile3 of ";
        key += !pD.IsNull() ? szDSubtype : szFontSubtype;
        key += " font";
        BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_00418609, 0x100, "key", key.c_str());
        p->Add("val", "OpenType");
        BSE::ReportError(this, p);
    };
    if (auto* pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram)) {
        if (std::strcmp(szS, "OpenType") == 0) {
            // Our OpenType programs carry CFF outlines ('OTTO'); glyf-based ones read as TrueType.
            if (std::strcmp(szFontSubtype, "TrueType") == 0 || std::strcmp(szDSubtype, "CIDFontType2") == 0) {
                problem(kWrongKind);
                mismatch("FontFile3", "OpenType font program with CFF table", "OpenType font program with glyf table", 0);
            } else if (std::strcmp(szFontSubtype, "Type1") == 0 || std::strcmp(szDSubtype, "CIDFontType0") == 0) {
                // A simple Type1 font selects glyphs by name, which a CID-keyed CFF program
                // doesn't provide, so the program is the wrong kind although its container is
                // allowed.
                if (!bComposite && pOpenType->GetOutlinePart().IsCIDFont()) {
                    problem(kWrongKind);
                    mismatch("FontFile3", "CFF font program with CIDFont operators", "Type 1-equivalent font program", 0);
                }
            } else {
                prohibitedOpenType();
            }
        } else {
            problem(kWrongKind);
            mismatch("Subtype", szS, "OpenType", 0);
        }
        // The outlines and the tables around them are read as two models, and a repair in either
        // one calls for a rewrite.
        if (pOpenType->GetOutlinePart().GetModel().repaired || pOpenType->GetTablePart().GetModel().m_bRepaired) {
            problem(kRewrite);
            if (!bQuietInPDFA)
                BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontIsCorruptAndNeedsToBeRepaired_0342852A, 0x100, "font", szFont));
        }
        return true;
    }
    if (auto* pCFF = dynamic_cast<CFontProgramType1C*>(pProgram)) {
        if (bComposite || pObject == nullptr) {
            // In a composite font the descendant must be CIDFontType0 and the stream
            // CIDFontType0C. The two tests are independent, so one font can get both findings.
            if (std::strcmp(szDSubtype, "CIDFontType0") != 0) {
                problem(kWrongKind);
                mismatch("Subtype", szDSubtype, "CIDFontType0", ObjectNumber(pD.Get()));
            }
            if (std::strcmp(szS, "CIDFontType0C") != 0) {
                problem(kWrongKind);
                mismatch("Subtype", szS, "CIDFontType0C", 0);
            }
        } else {
            // In a simple font three independent tests apply: the font's Subtype, the stream's
            // Subtype, and whether the CFF program is CID-keyed.
            if (std::strcmp(szFontSubtype, "Type1") != 0 && std::strcmp(szFontSubtype, "MMType1") != 0) {
                problem(kWrongKind);
                mismatch("Subtype", szFontSubtype, "Type1 or MMType1", ObjectNumber(pFont.Get()));
            }
            if (std::strcmp(szS, "Type1C") != 0) {
                problem(kWrongKind);
                mismatch("Subtype", szS, "Type1C", 0);
            }
            if (pCFF->IsCIDFont()) {
                problem(kWrongKind);
                mismatch("FontFile3", "CFF font program with CIDFont operators", "Type 1-equivalent font program", 0);
            }
        }
        if (pCFF->GetModel().repaired) {
            problem(kRewrite);
            if (!bQuietInPDFA)
                BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontIsCorruptAndNeedsToBeRepaired_0342852A, 0x100, "font", szFont));
        }
        return true;
    }
    // A glyf-based program under FontFile3 gets kWrongKind on both paths. What is reported depends
    // on the stream's Subtype, on the font type and on the PDF/A part.
    if (dynamic_cast<CFontProgramTrueType*>(pProgram) != nullptr) {
        if (std::strcmp(szS, "OpenType") == 0) {
            if (std::strcmp(szFontSubtype, "TrueType") != 0 && std::strcmp(szDSubtype, "CIDFontType2") != 0)
                prohibitedOpenType();
            problem(kWrongKind);
            // PDF/A-1 doesn't allow the OpenType Subtype at all, so this is reported even when the
            // font type fits. A font of another type gets this finding in addition to the one
            // above.
            if (m_Compliance.IsPDFA() && m_Compliance.GetPart() == 1) {
                BSE::CError* p = NewIssue(MSG::kKeyHasAValueWhichIsProhibited_00418609, 0x100, "key", "Subtype");
                p->Add("val", "OpenType");
                BSE::ReportError(this, p);
            }
        } else {
            problem(kWrongKind);
            mismatch("Subtype", szS, "OpenType", 0);
        }
        return true;
    }
    // The program was read but is none of the classes handled above, for example a plain Type 1
    // program stored under FontFile3.
    problem(kWrongKind);
    BSE::ReportError(this, NewIssue(MSG::kEmbeddedFontProgramCannotBeRead, 0x100, "font", szFont));
    return false;
}

} // namespace PDF
