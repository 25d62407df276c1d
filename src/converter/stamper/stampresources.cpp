// The fonts and images of stamps.
#include <memory>

#include "converter/stamper/stamper.h"
#include "converter/stamper/stampvisitors.h"
#include "fonts/installed/fontcollection.h"
#include "fonts/programs/fontprogram.h"
#include "images/object/image.h"
#include "pdf/objects/dictionary.h"
#include "pdf/objects/library.h"
#include "pdf/objects/values.h"
#include "streams/filestream.h"
#include "text/fonts/font.h"

namespace PDF {

namespace {

// The key of a WinAnsi stamp font: the program's name, "-" and the encoding; empty when the
// program has no name.
std::string StampFontKey(CFontProgram* pProgram, const char* szEncoding) {
    if (pProgram == nullptr)
        return std::string();
    // The key joins the program's own font name and the encoding, such as
    // "ArialMT-WinAnsiEncoding". An empty result tells the caller to skip both the lookup and the
    // registration.
    std::string name = StampTextToUtf8(ToStampText(pProgram->GetFontName()));
    if (name.empty())
        return name;
    // Only the name is cut to 255 bytes; the dash and the encoding follow in full, so fonts that
    // differ only in encoding still get different keys.
    if (name.size() > 255)
        name.resize(255);
    return name + "-" + szEncoding;
}

} // namespace

// Looks for the font in a fixed order: a file named by the span, an installed font, a font already
// in the output or input dictionary, and last a newly created one. From the second step on,
// exactly one of pStream and pInstalled can be set.
bool CResourceCreator::VisitTextSpan(CSOpTextSpan& span) {
    // A span that already has its font is left alone, so the operators can be visited again
    // without new lookups.
    if (span.m_pFont != nullptr)
        return true;
    CCreator* pCreator = m_pStamper->GetCreator();
    const bool bWinAnsi = span.m_nEncoding == 1;
    const char* szEncoding = bWinAnsi ? "WinAnsiEncoding" : "Identity-H";
    BSE::CObjectPtr<BSE::IBasicStream<unsigned char>> pStream;
    CInstalledFont* pInstalled = nullptr;
    if (!span.m_fontName.empty()) {
        std::string resolved;
        const CStampPathPolicy::EResult result =
            m_pStamper->GetPathPolicy().Resolve(StampTextToUtf8(span.m_fontName), resolved);
        // Only a refused path ends the search. A value that names no file, such as plain "Arial",
        // falls through and is tried as the name of an installed font.
        if (result == CStampPathPolicy::eRefused) {
            m_message = StampTextFromUtf8("Unable to find font \"" + StampTextToUtf8(span.m_fontName) + "\": " +
                                          kStampPathRefused);
            return false;
        }
        if (result == CStampPathPolicy::eFound) {
            BSE::CObjectPtr<BSE::CFileStream> pFile(new BSE::CFileStream(resolved.c_str(), BSE::CFileStream::eRead));
            if (pFile->IsValid())
                pStream = pFile.Get();
        }
    }
    // Also reached when the file was found but could not be opened.
    if (!pStream) {
        StampText name;
        // Spaces are dropped before the search, so "Times New Roman" is looked up as
        // "TimesNewRoman".
        for (char16_t c : span.m_fontName)
            if (c != u' ')
                name += c;
        if (name.empty())
            name = u"Arial";
        if (name.size() > 127)
            name.resize(127);
        CInstalledFontCollection* pFonts = CLibrary::GetInstance()->GetInstalledFontCollection();
        pInstalled = pFonts != nullptr ? pFonts->FindFont(U16(name)) : nullptr;
        if (pInstalled != nullptr && !pInstalled->IsUsable())
            pInstalled = nullptr;
        // The span's name is overwritten in both cases, so the error message at the end shows the
        // name searched for and not the one in the stamp file.
        if (pInstalled != nullptr)
            span.m_fontName = ToStampText(pInstalled->m_mainName.GetData());
        else
            span.m_fontName = name;
    }
    std::string key;
    // Only WinAnsi fonts are shared by key. For Identity-H the key stays empty, and the font is
    // neither looked up nor registered here.
    if (bWinAnsi && (pStream || pInstalled != nullptr)) {
        std::unique_ptr<CFontProgram> pProgram;
        if (pInstalled != nullptr) {
            pProgram.reset(pInstalled->CreateProgram());
        } else {
            // The program is created here just to read its name. The stream is rewound again
            // afterwards because CreateFont may still have to read the same file from its start.
            pStream->Reset();
            pProgram.reset(CFontProgram::Create(pStream.Get(), nullptr, true));
            pStream->Reset();
        }
        key = StampFontKey(pProgram.get(), szEncoding);
        if (!key.empty()) {
            // The output dictionary goes first. An input font is copied before use, since its
            // object belongs to the other document; when stamping in place the input dictionary is
            // not consulted.
            CObjectPtr pDict = m_pStamper->GetOutputFontsDictionary().IsNull()
                                   ? CObjectPtr()
                                   : m_pStamper->GetOutputFontsDictionary()[key.c_str()];
            if (pDict.IsNull() && !m_pStamper->IsInPlace() && !m_pStamper->GetInputFontsDictionary().IsNull()) {
                CObjectPtr pInput = m_pStamper->GetInputFontsDictionary()[key.c_str()];
                if (!pInput.IsNull())
                    pDict = m_pStamper->CopyObject(pInput.Get());
            }
            if (!pDict.IsNull())
                span.m_pFont = pCreator->GetFont(pDict.Get());
        }
    }
    // Also covers a dictionary entry from which GetFont made no font.
    if (span.m_pFont == nullptr) {
        if (pInstalled != nullptr)
            span.m_pFont = pCreator->GetFontFromInstalled(pInstalled, szEncoding, !bWinAnsi, true);
        else if (pStream)
            span.m_pFont = pCreator->CreateFont(pStream.Get(), U16(span.m_fontName), szEncoding, !bWinAnsi, true);
        // Registering the new font lets a later span with the same program name and encoding find
        // it above instead of embedding it again.
        if (span.m_pFont != nullptr && !key.empty() && !m_pStamper->GetOutputFontsDictionary().IsNull()) {
            CObjectPtr pDict(span.m_pFont->GetDictionary());
            m_pStamper->GetOutputFontsDictionary()->AddEntry(key.c_str(), pDict);
        }
    }
    if (span.m_pFont == nullptr) {
        m_message = StampTextFromUtf8("Unable to find font \"" + StampTextToUtf8(span.m_fontName) + "\".");
        return false;
    }
    return true;
}

// Returns null for a missing source or one that is no image. Otherwise the samples are re-encoded
// as asked and the finished image object is handed back.
CObjectPtr CreateStampImage(CCreator* pCreator, BSE::IBasicStream<unsigned char>* pSource, int nCompression) {
    if (BSE::IsNull(pSource))
        return CObjectPtr();
    pSource->Reset();
    CImage image = pCreator->CreateSignatureImage(pSource);
    if (image.IsNull())
        return CObjectPtr();
    // Set when the image's colour space was replaced here: it becomes the document's own.
    bool bChanged = false;
    switch (nCompression) {
    case 2:
        image.SetSamples(image.GetSampleStream(), "FlateDecode", nullptr);
        break;
    case 6: {
        // CCITT fax coding stores one bit per pixel, so other images are reduced to black and
        // white first.
        if (!image.IsBitonal())
            bChanged = image.ConvertToBitonal(0);
        CObjectPtr pParameters(new CDictionaryObject());
        // A negative K selects pure two-dimensional (Group 4) coding. Columns must be given
        // because a PDF reader assumes 1728 when it is absent, which would break rows of any other
        // width.
        pParameters->AddEntry("K", CObjectPtr(new CIntegerObject(-1)));
        pParameters->AddEntry("Columns", CObjectPtr(new CIntegerObject(image.GetWidth())));
        image.SetSamples(image.GetSampleStream(), "CCITTFaxDecode", pParameters.Get());
        break;
    }
    case 1: {
        // A black-and-white palette needs no DCT: the image becomes a gray one.
        CColorSpace* pSpace = image.GetColorSpace();
        if (pSpace != nullptr && pSpace->GetFamily() == DOC::eFamilyIndexed)
            bChanged = image.SimplifyIndexed();
        // Baseline DCT takes 8-bit components; at other depths the samples are left as they are.
        // The depth is read after the palette step above, not before it.
        if (image.GetBitsPerComponent() == 8)
            image.SetSamples(image.GetSampleStream(), "DCTDecode", nullptr);
        break;
    }
    default:
        break;
    }
    // Must come before the flush below, which writes the image.
    if (bChanged)
        image.SetColorSpace(pCreator->ReplaceDeviceColorSpaces((*image.GetObject())["ColorSpace"]));
    image.SetDefaultCompression();
    CObjectPtr pImage(image.GetObject());
    // Written with the objects it refers to (an indexed image's lookup table).
    pImage->Flush(true);
    return pImage;
}

bool CResourceCreator::VisitImage(CSOpImage& op) {
    if (!op.m_pImage.IsNull())
        return true;
    op.m_pImage = CreateStampImage(m_pStamper->GetCreator(), op.m_pSource.Get(), op.m_nCompression);
    if (op.m_pImage.IsNull()) {
        m_message = u"Unable to create image.";
        return false;
    }
    // The source is let go only after success; later visits return early on m_pImage and do not
    // need it.
    op.m_pSource = nullptr;
    return true;
}

} // namespace PDF
