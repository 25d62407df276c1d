// Embedded-file conversion before the copy: each embedded file found by the pre analysis is
// kept unchanged, converted to PDF/A by a nested conversion of its data, or removed. The data
// passes through a temporary file; nested conversions end at a fixed depth.
#include <algorithm>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/messagecodes.h"
#include "base/trace.h"
#include "converter/converter.h"
#include "converter/reporting.h"
#include "pdf/document/document.h"
#include "pdf/objects/streamdata.h"
#include "base/limits.h"
#include "streams/streamerrorhandler.h"
#include "streams/tempfile.h"
#include "validator/contextdesc.h"

namespace PDF {

namespace {

using TByteStreamPtr = BSE::CObjectPtr<BSE::IBasicStream<unsigned char>>;

const char* const kInvoiceConflict = "Potential conflicts with newly added invoice.";

// The compliance the document in the stream claims; 0 when it does not open.
TPDFCompliance GetEmbeddedCompliance(BSE::IBasicStream<unsigned char>* pData, const CTextString& password) {
    // The probe reports to this local handler, so data that are no PDF file do not put an open
    // error before the converter's own handler.
    BSE::CStreamErrorHandler quiet;
    CDocument document(&quiet);
    document.SetOpenInitialDocument(false);
    TPDFCompliance nCode = 0;
    // The stream may have been read before, so it is rewound first. A failed rewind and a failed
    // open both leave the code at 0.
    if (pData->Reset() && document.Open(pData, password, false))
        nCode = document.GetComplianceCode();
    document.Close();
    return nCode;
}

// Whether the first kilobyte of the data holds a PDF header.
bool HasPdfHeader(BSE::IBasicStream<unsigned char>* pData) {
    unsigned char buffer[1024];
    // A failed rewind counts as -1, so the test on n below covers an error and empty data alike,
    // and the search never runs over unset bytes.
    const std::ptrdiff_t n = pData->Reset() ? pData->ReadEx(buffer, sizeof buffer) : -1;
    static const char kHeader[] = "%PDF-";
    // The header may stand anywhere in the bytes read, for example after some leading junk.
    // kHeader + 5 leaves the terminating zero out of the pattern.
    const bool bHeader = n > 0 && std::search(buffer, buffer + n, kHeader, kHeader + 5) != buffer + n;
    // The next reader, such as the nested conversion, finds the stream at its start again.
    pData->Reset();
    return bHeader;
}

std::u16string DisplayName(const CCompliance& compliance) {
    BSE::CBasicString<unsigned short> name;
    compliance.GetDisplayName(name, false);
    return std::u16string(reinterpret_cast<const char16_t*>(name.GetData()), static_cast<size_t>(name.GetLength()));
}

// Whether the name is the file name of an invoice of the type's family.
bool ConflictsWithInvoice(uint32_t nType, const std::u16string& name) {
    // Each mask picks a range of type bits: 0 to 2, 3 to 7 and 8 to 18. A type of 0x10 meets just
    // 0xF8, so "zugferd-invoice.xml" conflicts and "factur-x.xml" does not. Type 0 conflicts with
    // nothing. The comparison is case sensitive.
    return ((nType & 0x7) != 0 && name == u"ZUGFeRD-invoice.xml") ||
           ((nType & 0xF8) != 0 && name == u"zugferd-invoice.xml") ||
           ((nType & 0x7FF00) != 0 && (name == u"factur-x.xml" || name == u"xrechnung.xml"));
}

} // namespace

// Returns the whole decoded data, rewound, or null. A read error, a short write or data over the
// limit yields null, never a truncated file, so callers can take any stream they get as complete.
TByteStreamPtr CConverter::OpenEmbeddedFileData(CEmbeddedFileRecord& record) {
    if (record.stream.IsNull())
        return TByteStreamPtr();
    TByteStreamPtr pDecoded(GetDecodedStream(record.stream.Get()));
    if (!pDecoded || !pDecoded->IsValid() || !pDecoded->Reset())
        return TByteStreamPtr();
    // The temporary file can be rewound and read several times (the compliance probe, the header
    // check, the conversion, the output) without decoding the stream again.
    TByteStreamPtr pFile(new BSE::CTempFileStream(m_pErrorContext));
    if (!pFile->IsValid())
        return TByteStreamPtr();
    // The copy stops at the decoded-bytes limit: larger data counts as unreadable.
    const int64_t nLimit = BSE::GetLimit(BSE::ELimit::DecodedBytes);
    std::vector<unsigned char> buffer(65536);
    int64_t nTotal = 0;
    for (;;) {
        const std::ptrdiff_t nRead = pDecoded->ReadEx(buffer.data(), buffer.size());
        if (nRead < 0)
            return TByteStreamPtr();
        if (nRead == 0)
            break;
        nTotal += nRead;
        // The total is tested before the write, so the file never grows past the limit. With a
        // limit of 100000, a first block of 65536 is written and a second one (131072 in all) ends
        // the copy. Data of exactly the limit pass.
        if (nTotal > nLimit) {
            BSE_TRACE("E", "CNV", "Embedded file data exceed the decoded-bytes limit.");
            return TByteStreamPtr();
        }
        if (pFile->Write(buffer.data(), static_cast<size_t>(nRead)) != static_cast<size_t>(nRead))
            return TByteStreamPtr();
    }
    if (!pFile->Reset())
        return TByteStreamPtr();
    return pFile;
}

// Decides what becomes of one embedded file and leaves the outcome in the record (processed, keep,
// unchanged, data, isPdf), which WriteEmbeddedFileStream and IsEmbeddedFileDropped read later. The
// nested conversion comes last, after the cases that need none.
void CConverter::ConvertEmbeddedFile(CEmbeddedFileRecord& record, const CTextString& password) {
    CStaticContextDescription description(&m_contextDescription, "embedded file");
    ReportMessage(m_pErrorContext, MSG::kProcessingEmbeddedFile, Ucs(record.name));
    BSE::CErrorIndentGuard indent(GetHandler());
    const int nPart = m_compliance.GetPart();
    // The option to convert embedded PDF files belongs to CFileConverter. For a converter of
    // another class the cast gives null and the option counts as off.
    auto* pSelf = dynamic_cast<CFileConverter*>(this);
    const bool bConvertPdf = pSelf != nullptr && pSelf->m_convertEmbeddedPdf;
    auto reportRemoval = [&](const std::u16string& op, const std::u16string& error) {
        auto* pError = new BSE::CError(MSG::kRemoveEmbeddedFileBecauseItCannot);
        pError->Add("file", Ucs(record.name));
        pError->Add("op", Ucs(op));
        pError->Add("error", Ucs(error));
        ReportEvent(0x8000, 0x10000001, pError);
    };
    TByteStreamPtr pData;
    // Data already read are passed in and used again; with null the file is read here. The
    // unchanged flag set below tells WriteEmbeddedFileStream that the size and checksum of the
    // input still hold.
    auto copyUnchanged = [&](const TByteStreamPtr& pKnown) {
        record.processed = true;
        record.data = pKnown ? pKnown : OpenEmbeddedFileData(record);
        if (!record.data) {
            // Data that cannot be read are not written as an empty file.
            record.keep = false;
            ReportMessage(m_pErrorContext, MSG::kCannotOpenFile, Ucs(record.name));
            reportRemoval(u"read", u"Invalid stream.");
            return;
        }
        record.keep = true;
        record.unchanged = true;
        ReportEvent(0x4000, 0x0F000000, MSG::kCopyEmbeddedFile, "file", record.name);
    };

    // Whether a file is a PDF file is read from its data, not from its name or Subtype: data
    // that open as a PDF document, or whose start holds a PDF header (a PDF file that does not
    // open, encrypted with another password, say).
    CCompliance claimed;
    // PDF/A-3 output without the conversion option copies files of any kind, so their data are not
    // probed here and pData stays null until copyUnchanged reads them.
    if (nPart != 3 || bConvertPdf) {
        pData = OpenEmbeddedFileData(record);
        if (pData && pData->IsValid()) {
            claimed.Set(GetEmbeddedCompliance(pData.Get(), password));
            record.isPdf = claimed.GetCode() != 0 || HasPdfHeader(pData.Get());
        }
    }
    // PDF/A-3 may hold files of any type, so here a file goes just when its name would clash with
    // the invoice that AddDocumentFiles adds, or when its data cannot be read.
    if (nPart == 3 && !(bConvertPdf && record.isPdf)) {
        if (ConflictsWithInvoice(m_invoiceType, record.name)) {
            record.processed = true;
            record.keep = false;
            reportRemoval(u"copied", ToUtf16(kInvoiceConflict));
        } else {
            copyUnchanged(pData);
        }
        return;
    }
    if (nPart != 3 && pData && pData->IsValid() && !record.isPdf) {
        record.processed = true;
        record.keep = false;
        reportRemoval(u"converted to PDF/A", u"It is not a PDF file.");
        return;
    }

    // The nested conversion.
    const bool bOk = static_cast<bool>(pData) && pData->IsValid() && claimed.GetCode() != 0;
    if (!bOk) {
        ReportMessage(m_pErrorContext, MSG::kCannotOpenFile, Ucs(record.name));
        if (nPart == 3) {
            copyUnchanged(pData);
        } else {
            reportRemoval(u"read", u"Invalid stream.");
        }
        return;
    }
    // An embedded file that claims PDF/A keeps its own level where the output may hold it. In
    // PDF/A-2b output, a PDF/A-1b file stays PDF/A-1b, while one claiming PDF/A-3b is converted to
    // PDF/A-2b.
    CCompliance target(m_compliance.GetCode());
    if (claimed.IsPDFA() && (nPart == 3 || claimed.GetPart() <= 2))
        target.Set(claimed.GetCode());
    // Each nested converter gets a depth one higher than this one, so the recursion ends however
    // deep the files are nested.
    if (m_nestingDepth >= kMaxEmbeddedNesting) {
        // Embedded PDF files nested this deep are not converted any further.
        if (nPart == 3) {
            copyUnchanged(pData);
        } else {
            record.processed = true;
            record.keep = false;
            reportRemoval(u"converted to " + DisplayName(target), u"Embedded files are nested too deeply.");
        }
        return;
    }

    // The nested converter takes over its settings one by one. A new setting that should also hold
    // for embedded files has to be added to this list, or they are converted with its default.
    CFileConverter nested(m_pErrorContext);
    nested.m_nestingDepth = m_nestingDepth + 1;
    nested.SetCompliance(target.GetCode());
    nested.m_profilePaths = m_profilePaths;
    nested.m_outputIntentProfileKind = m_outputIntentProfileKind;
    nested.m_useLibraryProfiles = m_useLibraryProfiles;
    nested.BorrowEngine(*this);
    nested.m_nMode = m_nMode;
    nested.m_dResolution = m_dResolution;
    nested.m_dThresholdResolution = m_dThresholdResolution;
    nested.m_bBitonal = m_bBitonal;
    nested.m_bCorrectSkew = m_bCorrectSkew;
    nested.m_bRotatePage = m_bRotatePage;
    nested.m_bEmbedBarcodes = m_bEmbedBarcodes;
    nested.m_nJpegQuality = m_nJpegQuality;
    nested.m_keepEmbeddedFontPrograms = m_keepEmbeddedFontPrograms;
    nested.m_embedAllFonts = m_embedAllFonts;
    nested.m_forceConversion = m_forceConversion;
    nested.m_reportDetails = m_reportDetails;
    nested.m_reportSummary = m_reportSummary;
    nested.m_errorMask = m_errorMask;
    nested.m_signedFieldsToStamps = m_signedFieldsToStamps;
    nested.m_embedType1AsCff = m_embedType1AsCff;
    nested.m_embedPredefinedCMaps = m_embedPredefinedCMaps;
    nested.m_fontEncodingUpdate = m_fontEncodingUpdate;
    nested.m_outputSizeLimit = m_outputSizeLimit;
    if (pSelf != nullptr) {
        nested.m_analyzeOnly = pSelf->m_analyzeOnly;
        nested.m_allowUpgrade = pSelf->m_allowUpgrade;
        nested.m_allowDowngrade = pSelf->m_allowDowngrade;
        nested.m_convertEmbeddedPdf = pSelf->m_convertEmbeddedPdf;
    }
    nested.m_inputName = record.name;
    nested.m_outputName = record.name;
    nested.SetLinearize(false);
    nested.m_postAnalysis = false;

    // Convert delivers its output through record.data, so that starts out null. pInput is a
    // pointer of its own: pData still names the original for the comparison and the fallback
    // below.
    record.data = TByteStreamPtr();
    TByteStreamPtr pInput = pData;
    const int r = nested.Convert(pInput, password, record.data);
    // Result 5 counts as success for parts other than 3, and for PDF/A-3 if the file claimed
    // PDF/A. A plain PDF file with result 5 in PDF/A-3 output is therefore kept in its original
    // form.
    const bool bSuccess = r == 0 || (r == 5 && (nPart != 3 || claimed.IsPDFA()));
    if (bSuccess) {
        MergeEvents(nested);
        record.processed = true;
        record.keep = true;
        // The same stream coming back means that nothing was converted. The file is then reported
        // as copied and keeps its parameters.
        record.unchanged = record.data.Get() == pData.Get();
    } else if (nPart == 3) {
        record.processed = true;
        record.keep = true;
        record.unchanged = true;
        record.data = pData;
    } else {
        record.processed = true;
        record.keep = false;
        record.data = TByteStreamPtr();
    }
    const std::u16string compliance = DisplayName(nested.m_compliance);
    if (!record.keep) {
        std::u16string message;
        // The reason is the last message of the handler. With a handler of another class, or
        // without a message, the removal is reported with an empty error text.
        if (auto* pHandler = dynamic_cast<BSE::CAPIErrorHandler*>(GetHandler()))
            if (const unsigned short* sz = pHandler->GetLastErrorMessage())
                message = reinterpret_cast<const char16_t*>(sz);
        reportRemoval(u"converted to " + compliance, message);
    } else if (!record.unchanged) {
        ReportEvent(0x4000, 0x0F000001, MSG::kConvertEmbeddedFileTo, "file", record.name, "cf", compliance);
    } else {
        ReportEvent(0x4000, 0x0F000000, MSG::kCopyEmbeddedFile, "file", record.name);
    }
}

} // namespace PDF
