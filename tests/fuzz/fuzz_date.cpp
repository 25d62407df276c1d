// Date texts from documents: every kind must parse without fault, and a parsed date must
// format in the XMP form into text that parses back strictly to the same time.
// Run: build with -DPDFA_FUZZ=ON (clang), then bin/fuzz_date -max_total_time=60.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256)
        return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    std::vector<unsigned short> wide(data, data + size);
    wide.push_back(0);
    for (int kind = 1; kind <= 5; ++kind) {
        BSE::CDate a, b;
        bool strict = false;
        bool ok8 = a.Parse(text.data(), kind, &strict);
        bool ok16 = b.Parse(wide.data(), kind);
        if (ok8 != ok16)
            abort();
        if (!ok8)
            continue;
        unsigned short buf[40];
        for (size_t n = 0; n < 40; ++n)
            b.ToText(buf, n, kind);
        if (!a.Format(buf, 40, BSE::CDate::eKindXmp))
            abort();
        BSE::CDate c;
        bool strictBack = false;
        if (!c.Parse(buf, BSE::CDate::eKindXmp, &strictBack) || !strictBack)
            abort();
        // Without zone the local offset is taken again, so the time agrees as well; the XMP
        // form carries a zone only after a time.
        const bool zoneLost = (a.GetMask() & BSE::CDate::eOffset) && !(a.GetMask() & BSE::CDate::eHour);
        if (!zoneLost && c.GetTime() != a.GetTime())
            abort();
    }
    return 0;
}
