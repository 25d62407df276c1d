// A creator writing into memory, ICC profiles of the colour library, decoded stream data.
#pragma once

#include <memory>
#include <string>

#include "../objects/reader_test_util.h"
#include "colour/lcms.h"
#include "pdf/creator/creator.h"
#include "streams/memorystream.h"

namespace creatortest {

// Runs a creator on a memory stream and gives the tests plain byte strings of profiles and decoded
// streams. The constructor installs the services, sets the compliance and only then creates the
// document, so a test has to check m_bCreated before it goes on. The arrow operator reaches the
// creator, while the stream stays with the struct and can be read after the document is closed.
struct SCreator {
    readertest::CCodeRecorder m_recorder;
    BSE::CObjectPtr<BSE::CMemoryStream> m_pStream{new BSE::CMemoryStream()};
    std::unique_ptr<PDF::CCreator> m_pDocument;
    bool m_bCreated = false;

    explicit SCreator(int nCompliance = 0) {
        // The creator's own services, for the programs that test the layers below the start-up.
        PDF::InstallDocumentServices();
        PDF::InstallCreatorServices();
        m_pDocument.reset(new PDF::CCreator(&m_recorder));
        if (nCompliance != 0)
            m_pDocument->SetCompliance(nCompliance);
        m_bCreated = m_pDocument->Create(m_pStream, PDF::CString(), PDF::CString(), -1, 0, nullptr, nullptr,
                                         PDF::CString(), true, false);
    }
    // The document goes first, while the recorder and the stream it was given still exist.
    ~SCreator() { m_pDocument.reset(); }
    PDF::CCreator* operator->() { return m_pDocument.get(); }
};

// A null profile or a failed write gives an empty string.
inline std::string ProfileBytes(DOC::ClcmsProfile* p) {
    BSE::CObjectPtr<BSE::CMemoryStream> pData(new BSE::CMemoryStream(0, 8192));
    if (p == nullptr || !p->Write(pData.Get()))
        return std::string();
    std::string s(static_cast<size_t>(pData->GetLength()), '\0');
    // Back to the start, since writing has moved the position to the end.
    pData->Reset();
    pData->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
    return s;
}

inline std::string RGBProfile() {
    std::unique_ptr<DOC::ClcmsProfile> p(DOC::Clcms::CreateBuiltInRGBProfile());
    return ProfileBytes(p.get());
}

inline std::string GrayProfile() {
    std::unique_ptr<DOC::ClcmsProfile> p(DOC::Clcms::CreateBuiltInGrayProfile());
    return ProfileBytes(p.get());
}

// Written with header version 2.2, so that PDF/A-1 takes it too.
inline std::string CMYKProfile() {
    std::unique_ptr<DOC::ClcmsProfile> p(DOC::Clcms::CreateBuiltInCMYKProfile());
    return ProfileBytes(p.get());
}

// A null object, an object without a stream and a failed read all give an empty string, so a
// caller cannot tell them from empty data.
inline std::string Decoded(PDF::CObject* p) {
    std::string out;
    BSE::CObjectPtr<PDF::IByteStream> s(p != nullptr ? p->OnGetDecodedStream() : nullptr);
    if (s.IsNull() || !readertest::ReadAll(s.Get(), out))
        return std::string();
    return out;
}

// Only views the literal as the library's 16-bit unit; nothing is copied or converted.
inline const unsigned short* U16(const char16_t* sz) { return reinterpret_cast<const unsigned short*>(sz); }

} // namespace creatortest
