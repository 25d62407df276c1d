// The custom-check profile: an organisation's own rules (file size, PDF versions, creators and
// producers, embedded files, page sizes, image resolutions, colour, transparency, layers, fonts,
// annotation and action types, signature criteria) read from an INI file. While a validator has
// a profile its checks consult it and report with codes 0x8351xxxx and category 0x80000000.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/object.h"
#include "streams/stream.h"
#include "validator/sigservices.h"

namespace PDF {

// The locale's multibyte text as UTF-16 and back; a text the locale cannot convert is taken
// byte by byte (and unit by unit below 256) so that nothing is lost silently.
std::u16string LocalTextToUtf16(const char* szText);
std::string Utf16ToLocalText(const std::u16string& text);

// Strings with a wildcard "*" at the beginning or the end.
class CStrList {
public:
    // The most entries a list reads from a profile.
    static constexpr int kMaxEntries = 4096;

    CStrList() = default;
    virtual ~CStrList() { RemoveAll(); }
    CStrList(const CStrList&) = delete;
    CStrList& operator=(const CStrList&) = delete;

    // Refuses a null or empty text and a lone "*".
    bool Add(const unsigned short* szText);
    bool Add(const char16_t* szText) { return Add(reinterpret_cast<const unsigned short*>(szText)); }
    bool Match(const unsigned short* szText);
    bool Match(const char16_t* szText) { return Match(reinterpret_cast<const unsigned short*>(szText)); }
    bool HasEntries() const { return !m_entries.empty(); }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    void RemoveAll();

private:
    bool m_bSorted = true;
    int m_iWildcardFirst = -1;
    std::vector<unsigned short*> m_entries;
};

// Sides of a page size in points, short side first.
struct SPageSize {
    double m_dShort = 0;
    double m_dLong = 0;
};

// -1, 0 or 1: within the tolerance both ways, a side larger, a side smaller (larger tested
// first, short side before long side). A tolerance strictly between 0 and 1 is relative.
int ComparePageSize(const SPageSize& size, const SPageSize& reference, double dTolerance);

class CValProfile : public BSE::CObject {
public:
    // The most approved page sizes a profile may list.
    static constexpr int kMaxPageSizes = 4096;

    CValProfile() = default;
    bool IsValid() const override { return true; }

    // Reads the INI file; false with the failure text set.
    bool Load(BSE::IBasicStream<unsigned char>* pStream, std::u16string& failure);
    static bool ParsePageSize(const unsigned short* szText, SPageSize& size);
    // "true" gives 1, "false" 2; anything else leaves the setting.
    static void ParseTriState(const unsigned short* szText, int& nSetting);

    // File.
    int m_nFileSize1 = 0;
    int m_nFileSize2 = 0;
    int m_minVersion[3] = {0, 0, 0};
    int m_maxVersion[3] = {0, 0, 0};
    int m_nEncryption = 0;
    CStrList m_NonFilters;
    int m_nLinearization = 0;
    // Document.
    CStrList m_NonCreators;
    CStrList m_NonProducers;
    bool m_bProhibitEmbeddedFiles = false;
    CStrList m_EmbeddedFiles;
    int m_nXfaNeedsRendering = 0;
    // Pages.
    std::vector<SPageSize> m_PageSizes;
    SPageSize m_MaxPageSize;
    double m_dSizeTolerance = 3.0;
    int m_nEmptyPage = 0;
    int m_nRequirePageResources = 0;
    // Graphics.
    double m_dImageMaxDPI = 0;
    double m_dImageMinDPI = 0;
    double m_dScanMaxDPI = 0;
    double m_dScanMinDPI = 0;
    int m_nScanColor = 0;
    int m_nOCRText = 0;
    bool m_bProhibitColor = false;
    bool m_bProhibitTransparency = false;
    int m_nLayers = 0;
    int m_nHiddenLayers = 0;
    bool m_bIndexedColorSpaceSize = false;
    // Fonts.
    CStrList m_Fonts;
    CStrList m_NonFonts;
    int m_nSubsetting = 0;
    int m_nNonStdEmbedded = 0;
    int m_nEmbedding = 0;
    CStrList m_EmbeddingExcFonts;
    // Interactive features.
    CStrList m_Annotations;
    CStrList m_NonActions;
    // Digital signatures.
    BSE::CObjectPtr<SIG::CSession> m_pSession;
    bool m_bValidateNewest = false;
    bool m_bCriterionVerification = false;
    bool m_bCriterionEntireDoc = false;
    bool m_bCriterionVisible = false;

protected:
    ~CValProfile() override = default;
};

} // namespace PDF
