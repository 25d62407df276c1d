// Converts a one-page PDF made from a content snippet in memory and reads back the converted
// page: its decoded content, its resources and the events and log of the run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../pdf/content/content_test_util.h"
#include "../converter_test_util.h"
#include "pdf/objects/streamdata.h"

namespace contentconvtest {

using PDF::CObjectPtr;

// A stream's decoded data as text (empty when it does not decode).
inline std::string DecodedStream(const CObjectPtr& pStream) {
    BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pStream));
    if (!pData)
        return "";
    std::vector<unsigned char> data;
    pData->Reset();
    pData->ReadToBuffer(data);
    return std::string(data.begin(), data.end());
}

// A converter that keeps every event it records.
class CRecordingConverter : public PDF::CFileConverter {
public:
    explicit CRecordingConverter(BSE::IErrorContext* pContext) : CFileConverter(pContext) {}
    void OnConversionEvent(PDF::CConversionEvent* pEvent) override {
        CFileConverter::OnConversionEvent(pEvent);
        m_texts.push_back(PDF::ToBytes(pEvent->text));
    }
    // Font preparation, then the test's own decisions on the font references.
    void PrepareFonts() override {
        CFileConverter::PrepareFonts();
        if (m_afterFontPreparation)
            m_afterFontPreparation(*this);
    }
    std::vector<std::string> m_texts;
    std::function<void(CRecordingConverter&)> m_afterFontPreparation;
};

struct SConverted {
    convtest::CLog m_log;
    int m_nResult = -1;
    std::string m_bytes;
    std::unique_ptr<contenttest::SOpened> m_pOutput;
    std::string m_content;
    CObjectPtr m_pPage;
    CObjectPtr m_pResources;
    std::vector<std::string> m_events;

    // The content and resources of page 1 (object 3 of the input), extra objects from 6 on; the
    // output is analysed after the run with bPostAnalysis.
    SConverted(const std::string& content, const std::string& resources = "",
               const std::vector<std::string>& extra = {}, PDF::TPDFCompliance nLevel = PDF::kCompliancePDFA2b,
               const std::string& pdf = "", const std::function<void(CRecordingConverter&)>& prepare = {},
               bool bPostAnalysis = false) {
        PDF::InstallServices();
        const std::string input = pdf.empty() ? contenttest::PagePdf(content, resources, extra) : pdf;
        CRecordingConverter converter(m_log.Handler());
        converter.SetCompliance(nLevel);
        converter.m_errorMask = 0;
        converter.m_postAnalysis = bPostAnalysis;
        converter.m_afterFontPreparation = prepare;
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pInput(readertest::MemoryOf(input));
        BSE::CObjectPtr<BSE::CMemoryStream> pMemory(new BSE::CMemoryStream());
        BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pOutput(pMemory.Get());
        m_nResult = converter.Convert(pInput, PDF::CTextString(), pOutput);
        // The events in the order they first occurred.
        for (const std::string& text : converter.m_texts) {
            m_events.push_back(text);
        }
        m_bytes.resize(static_cast<size_t>(pMemory->GetLength()));
        pMemory->ReadAt(0, reinterpret_cast<unsigned char*>(m_bytes.data()), m_bytes.size());
        m_pOutput.reset(new contenttest::SOpened(m_bytes));
        if (!m_pOutput->m_bOpened)
            return;
        m_pPage = m_pOutput->m_pDocument->GetPageTree()->GetPage(1);
        if (m_pPage.IsNull())
            return;
        m_pResources = m_pPage["Resources"];
        CObjectPtr pContents = m_pPage["Contents"];
        BSE::CObjectPtr<PDF::IByteStream> pData(PDF::GetDecodedStream(pContents));
        if (pData) {
            std::vector<unsigned char> data;
            pData->Reset();
            pData->ReadToBuffer(data);
            m_content.assign(data.begin(), data.end());
        }
    }
    // The content with every run of white space made one blank, trimmed.
    std::string Content() const { return OneSpace(m_content); }
    // Content text with each run of white space one space, none at the ends.
    static std::string OneSpace(const std::string& text) {
        std::string out;
        bool bSpace = false;
        for (char c : text) {
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                bSpace = !out.empty();
                continue;
            }
            if (bSpace)
                out += ' ';
            bSpace = false;
            out += c;
        }
        return out;
    }
    CObjectPtr Resource(const char* szCategory, const char* szName) const {
        CObjectPtr p = m_pResources.IsNull() ? CObjectPtr() : m_pResources[szCategory];
        return p.IsNull() ? p : p[szName];
    }
    bool HasEvent(const std::string& text) const {
        for (const std::string& e : m_events)
            if (e.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace contentconvtest
