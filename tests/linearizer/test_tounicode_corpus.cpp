// Every ToUnicode CMap of the corpus reads, and for every code it maps PDUnicodeEncoding gives
// the units of the text layer's ToUnicode mapping (cut at eight units, as this layer keeps
// them). Codes the two readers resolve differently by design are counted apart: overlapping
// entries (this layer takes the first, the text layer the newest), single codes mapped to
// U+0000 (dropped by the text layer) and codes beyond the text layer's encoding.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../common/corpus_files.h"
#include "../pdf/objects/tool_test_util.h"
#include "linearizer/pddiag.h"
#include "linearizer/pdfile.h"
#include "linearizer/pdfontutil.h"
#include "linearizer/pdstream.h"
#include "linearizer/pdtounicode.h"
#include "streams/memorystream.h"
#include "text/cmaps/cmapencoding.h"
#include "text/cmaps/tounicode.h"
#include "text/encodings/encoding.h"

namespace {

struct SResult {
    int m_streams = 0;
    int m_codes = 0;
    int m_overlaps = 0;
    int m_undecodable = 0;
    int m_givenUp = 0;
    std::vector<std::string> m_failures;
};

// The codes the encoding maps, each once, with whether another entry also covers it.
void MappedCodes(const PDUnicodeEncoding& e, std::vector<std::pair<int, bool>>& out) {
    std::vector<int> codes;
    for (int i = 0; i < e.RangeCount(); ++i) {
        const PDUnicodeEncoding::SRange& r = e.RangeAt(i);
        for (std::int64_t c = r.m_first; c <= r.m_last && c <= 0xFFFF && c - r.m_first < 70000; ++c)
            codes.push_back(static_cast<int>(c));
    }
    for (int i = 0; i < e.CharCount(); ++i)
        codes.push_back(e.CharAt(i).m_code);
    std::vector<int> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && sorted[i] == sorted[i - 1])
            continue;
        const bool twice = i + 1 < sorted.size() && sorted[i + 1] == sorted[i];
        out.emplace_back(sorted[i], twice);
    }
}

void CheckFile(const std::string& path, SResult& r) {
    PDFile file;
    file.m_allowVersion2 = true;
    if (!file.Open(path.c_str(), 0, ""))
        return;
    std::set<std::int64_t> seen;
    for (const std::int64_t n : file.EntryNumbers()) {
        PDObj* font = file.GetObject(n);
        const PDDict* d = font != nullptr ? PDDictOf(font->Value()) : nullptr;
        const PDValue* tu = d != nullptr ? d->Get("/ToUnicode") : nullptr;
        if (tu == nullptr || tu->Type() != PDValue::eReference || !seen.insert(tu->Number()).second)
            continue;
        PDObjHandle h(&file, tu->Number());
        PDStream s;
        if (h.Get() == nullptr || !s.Load(h.Get())) {
            ++r.m_undecodable;
            continue;
        }
        ++r.m_streams;
        PDUnicodeEncoding ours;
        ours.ReadCMap(s.m_data);
        const bool type0 = PDIsName(d->Get("/Subtype"), "/Type0");
        std::unique_ptr<PDF::CEncoding> encoding(PDF::CEncoding::Create(type0 ? "Identity-H" : nullptr, type0));
        if (encoding == nullptr) {
            r.m_failures.push_back(path + ": no encoding");
            continue;
        }
        BSE::CObjectPtr<BSE::CMemoryStream> stream(
            new BSE::CMemoryStream(s.m_data.Data(), static_cast<std::size_t>(s.m_data.Length())));
        std::unique_ptr<PDF::CToUnicode> theirs(PDF::CToUnicode::Read(stream.Get(), encoding.get(), false));
        if (theirs == nullptr) {
            ++r.m_givenUp; // codes of mixed lengths: the text layer gives the mapping up
            continue;
        }
        std::vector<std::pair<int, bool>> codes;
        MappedCodes(ours, codes);
        int reported = 0;
        for (const auto& [code, twice] : codes) {
            if (code > (type0 ? 0xFFFF : 0xFF))
                continue;
            PDString units;
            const int n = ours.GetUnicode(code, units);
            if (n == 0)
                continue;
            if (n == 1 && units[0] == 0 && units[1] == 0)
                continue;
            ++r.m_codes;
            if (twice) {
                ++r.m_overlaps;
                continue;
            }
            unsigned short out[64];
            const int m = theirs->GetUnicode(static_cast<unsigned short>(code), out, 64);
            std::vector<unsigned short> a, b(out, out + (m < 8 ? m : 8));
            for (int i = 0; i + 1 < units.Length(); i += 2)
                a.push_back(static_cast<unsigned short>(units[i] * 256 + units[i + 1]));
            // The text layer writes the ligatures ff, fi, fl, ffi, ffl as one character.
            static const std::vector<std::vector<unsigned short>> kLigatures = {
                {'f', 'f'}, {'f', 'i'}, {'f', 'l'}, {'f', 'f', 'i'}, {'f', 'f', 'l'}};
            for (std::size_t k = 0; k < kLigatures.size(); ++k)
                if (a == kLigatures[k])
                    a = {static_cast<unsigned short>(0xFB00 + k)};
            if (a != b && reported++ < 3) {
                char line[128];
                std::snprintf(line, sizeof line, ": ToUnicode %lld code %04X: %d units against %d",
                              static_cast<long long>(tu->Number()), code, static_cast<int>(a.size()), m);
                r.m_failures.push_back(path + line);
            }
        }
    }
}

TEST(ToUnicodeCorpus, EveryStreamReadsAndAgreesWithTheTextLayer) {
    PDF::InstallCMapEncodings();
    // Every file of the corpus, the fuzzed ones among them.
    std::vector<std::string> files = corpustest::CorpusFiles({"/corpus"}, true);
    if (tooltest::kSanitized)
        files = corpustest::EveryNth(files, 3);
    PDSetDiagnosticTarget(nullptr);
    std::mutex mutex;
    SResult total;
    tooltest::ForEachParallel(files.size(), [&](std::size_t i) {
        SResult r;
        CheckFile(files[i], r);
        std::lock_guard<std::mutex> lock(mutex);
        total.m_streams += r.m_streams;
        total.m_codes += r.m_codes;
        total.m_overlaps += r.m_overlaps;
        total.m_undecodable += r.m_undecodable;
        total.m_givenUp += r.m_givenUp;
        total.m_failures.insert(total.m_failures.end(), r.m_failures.begin(), r.m_failures.end());
    });
    for (const std::string& f : total.m_failures)
        ADD_FAILURE() << f;
    std::printf("%d ToUnicode CMaps (%d not decodable, %d given up by the text layer), %d mapped codes (%d covered "
                "twice)\n",
                total.m_streams, total.m_undecodable, total.m_givenUp, total.m_codes, total.m_overlaps);
    EXPECT_GT(total.m_streams, tooltest::kSanitized ? 20 : 100);
}

} // namespace
