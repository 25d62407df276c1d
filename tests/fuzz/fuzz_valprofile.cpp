// Reads the input as a custom-check profile (an INI file): loading ends with a profile or a
// failure text, never a crash, and the lists it read answer matches.
// fuzz-libs: validator
#include <cstddef>
#include <cstdint>
#include <string>

#include "streams/memorystream.h"
#include "validator/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BSE::CObjectPtr<BSE::CMemoryStream> pStream(new BSE::CMemoryStream(data, size));
    BSE::CObjectPtr<PDF::CValProfile> pProfile(new PDF::CValProfile());
    std::u16string failure;
    if (!pProfile->Load(pStream.Get(), failure))
        return failure.empty() ? (__builtin_trap(), 0) : 0;
    for (PDF::CStrList* pList : {&pProfile->m_NonCreators, &pProfile->m_Fonts, &pProfile->m_Annotations})
        pList->Match(u"Scanner Suite 4");
    PDF::SPageSize page{595, 842};
    for (const PDF::SPageSize& reference : pProfile->m_PageSizes)
        PDF::ComparePageSize(page, reference, pProfile->m_dSizeTolerance);
    return 0;
}
