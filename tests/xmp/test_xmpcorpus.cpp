// The metadata packets of the corpus: repairing with the converter's options gives packets
// that validate, without dropping what validation accepted; and validation agrees with the
// veraPDF metadata files' names.
//
// Packets are taken from the PDF bytes by searching the packet header and trailer (in
// UTF-8, UTF-16 or UTF-32), which finds the unfiltered metadata streams these files have.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "test_schema_util.h"
#include "xmp/repair.h"
#include "xmp/validate.h"

using namespace XMP;
using xmp_test::Utf8;

namespace fs = std::filesystem;

namespace {

// Cuts XMP packets out of PDF files and runs them through reading, validation and repair. Each
// file is listed with its PDF/A part, which selects the schema pool that validation and repair
// work with. The first test records which top-level properties strict validation objects to,
// repairs the packet, and then looks for the others in the result. The second compares the verdict
// of validation with the one in the file name. Both skip when the directories yield no files.
const std::string kCorpus = std::string(PDFA_SHARED_DIR) + "/corpus/";

// Widens each ASCII character to width bytes, with the character last for big-endian and first for
// little-endian. For example, "?>" with width 2 and big-endian gives the bytes 00 3F 00 3E. With
// width 1 both orders give the input unchanged.
std::string Encode(const std::string& ascii, int width, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        std::string unit(static_cast<size_t>(width), '\0');
        unit[bigEndian ? width - 1 : 0] = c;
        out += unit;
    }
    return out;
}

// Returns the bytes from the header to the end of the trailer, in the first encoding for which
// header, trailer and closing mark are all found. If no encoding fits, the result is empty, and
// callers test for that.
std::string ExtractAnyPacket(const std::string& bytes) {
    const struct {
        int width;
        bool bigEndian;
    } forms[] = {{1, false}, {2, false}, {2, true}, {4, false}, {4, true}};
    for (const auto& f : forms) {
        const std::string begin = Encode("<?xpacket begin", f.width, f.bigEndian);
        const std::string end = Encode("<?xpacket end", f.width, f.bigEndian);
        const std::string close = Encode("?>", f.width, f.bigEndian);
        size_t b = bytes.find(begin);
        if (b == std::string::npos)
            continue;
        size_t e = bytes.find(end, b);
        // The closing mark is searched from the trailer on, since the header ends with the same
        // two characters. A missing trailer is passed on as npos, so the one test below covers
        // both failures.
        size_t c = e == std::string::npos ? e : bytes.find(close, e);
        if (c != std::string::npos)
            return bytes.substr(b, c + close.size() - b);
    }
    return std::string();
}

struct SFile {
    std::string path;
    int part;
};

// Lists the files below a directory whose extension is exactly ".pdf". A missing directory gives
// an empty list, which lets the tests skip. Directory iteration has no fixed order, so sorting
// makes runs and their output repeatable.
std::vector<SFile> PdfFiles(const std::string& dir, int part) {
    std::vector<SFile> files;
    if (!fs::exists(dir))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf")
            files.push_back({entry.path().string(), part});
    std::sort(files.begin(), files.end(), [](const SFile& a, const SFile& b) { return a.path < b.path; });
    return files;
}

// The top-level key "prefix:name" of a property, as the paths of the findings name it.
std::string KeyOf(CMeta* pMeta, int pos) {
    // A namespace without a prefix gives the bare name, with no colon.
    const unsigned short* prefix = pMeta->GetPrefix(pMeta->GetPropertyNamespace(pos));
    return (prefix ? Utf8(prefix) + ":" : "") + Utf8(pMeta->GetPropertyName(pos));
}

// Any finding with one of these codes clears bSchemasSound in the test below, which then leaves
// out properties whose namespace has no schema in the pool.
bool IsSchemaProblem(uint32_t code) {
    static const uint32_t kCodes[] = {0x8A094841, 0x0A094842, 0x8A094843, 0x0A09C844,
                                      0x8A094845, 0x8A094846, 0x0A09C847, 0x0A09C885};
    return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

} // namespace

TEST(XmpCorpus, RepairThenValidate) {
    std::vector<SFile> files = PdfFiles(kCorpus + "samples", 2);
    for (const auto& [dir, part] : {std::pair<std::string, int>{"verapdf/PDF_A-1b/6.7 Metadata", 1},
                                    {"verapdf/PDF_A-2b/6.6 Metadata", 2}}) {
        std::vector<SFile> more = PdfFiles(kCorpus + dir, part);
        files.insert(files.end(), more.begin(), more.end());
    }
    if (files.empty())
        GTEST_SKIP() << "corpus not found at " << kCorpus;
    int packets = 0, unreadable = 0, checkedProperties = 0;
    for (const SFile& file : files) {
        const std::string packet = ExtractAnyPacket(xmp_test::ReadFile(file.path));
        if (packet.empty())
            continue;
        xmp_test::CCollector collector;
        BSE::CObjectPtr<CPacket> pPacket = schema_test::Read(packet, &collector, file.part == 1 ? 1 : 4);
        // A packet that cannot be read is counted and passed over, not failed. The minimum at the
        // end keeps this from hiding a general breakdown of reading.
        if (!pPacket || !pPacket->GetMeta()) {
            ++unreadable;
            continue;
        }
        ++packets;
        CMeta* pSource = pPacket->GetMeta();
        CSchemaPoolPtr pPool = CreatePdfASchemaPool(pSource->GetUriPool(), file.part);

        // What strict validation accepts.
        collector.Clear();
        // The findings of this run, and not its result, are of interest: they are turned into the
        // set of rejected keys. The collector was emptied before, so findings from reading do not
        // count as rejections.
        CValidator().Validate(pSource, pPool, 0xF, true, false);
        std::set<std::string> rejected;
        bool bSchemasSound = true;
        for (const auto& f : collector.m_findings) {
            if (IsSchemaProblem(f.code))
                bSchemasSound = false;
            std::string path = f.Has("XmpPath") ? f.Prop("XmpPath") : std::string();
            if (path.rfind("pdfaExtension:", 0) == 0)
                bSchemasSound = false;
            if (!path.empty())
                rejected.insert(path.substr(0, path.find('/')));
            else if (f.Has("name"))
                rejected.insert(f.Prop("prefix") + ":" + f.Prop("name"));
            else if (f.code == kWarnSchemaMissing)
                rejected.insert(f.Prop("prefix") + ":*");
        }

        collector.Clear();
        // The repaired tree is a separate object, as the loop below walks the source and looks up
        // each property in the result.
        BSE::CObjectPtr<CMeta> pRepaired = CRepair().Repair(pSource, pPool, kRepairConverterOptions, true);
        ASSERT_TRUE(pRepaired) << file.path;

        collector.Clear();
        const bool bValid = CValidator().Validate(pRepaired, pPool, kValidateDefaultOptions, true, false);
        EXPECT_TRUE(bValid) << file.path << ": first finding 0x" << std::hex
                            << (collector.m_findings.empty() ? 0 : collector.m_findings[0].code);

        // No accepted property is lost: it is there under its name, or it was deprecated
        // and its replacement is there.
        for (int pos = pSource->GetFirstPosition(); pos < pSource->GetEndPosition();
             pos = pSource->GetNextPosition(pos)) {
            // A position in the range may hold no property.
            if (!pSource->GetPropertyAt(pos))
                continue;
            const std::string key = KeyOf(pSource, pos);
            // "dc:title" gives "dc:*". For a key without a colon, npos + 1 wraps to 0 and the
            // result is "*".
            const std::string prefixAll = key.substr(0, key.find(':') + 1) + "*";
            if (rejected.count(key) || rejected.count(prefixAll))
                continue;
            XML::CUri* pNs = pSource->GetPropertyNamespace(pos);
            const unsigned short* szName = pSource->GetPropertyName(pos);
            if (!bSchemasSound && !pPool->GetSchema(pNs))
                continue;
            ++checkedProperties;
            if (pRepaired->GetProperty(pNs, szName))
                continue;
            BSE::CObjectPtr<ISchemaDescription> pSchema = pPool->GetSchema(pNs);
            BSE::CObjectPtr<IPropertyDescription> pProperty =
                pSchema ? pSchema->GetProperty(szName) : nullptr;
            // A deprecated property counts as kept only if its description names a replacement and
            // the repaired tree holds that replacement.
            const bool bReplaced =
                pProperty && pProperty->GetReplacementNamespace() &&
                pRepaired->GetProperty(pProperty->GetReplacementNamespace(), pProperty->GetReplacementName());
            EXPECT_TRUE(bReplaced) << file.path << ": " << key << " was dropped";
        }
    }
    std::cout << packets << " packets repaired and validated, " << unreadable << " unreadable, "
              << checkedProperties << " accepted properties kept\n";
    // Without a lower bound the test would pass even if extraction or reading failed for nearly
    // every file.
    EXPECT_GT(packets, 400);
}

TEST(XmpCorpus, ValidationAgreesWithVeraPdfNames) {
    // Files whose expected outcome this layer does not give:
    // - the built-in PDF/A-2 container schema requires pdfaSchema:property;
    // - a UTF-32 packet with a stray byte-order mark that the packet reader refuses.
    const std::set<std::string> known = {"veraPDF test suite 6-6-2-3-3-t05-pass-a.pdf",
                                         "veraPDF test suite 6-7-9-t04-pass-q.pdf"};
    const struct {
        const char* dir;
        int part;
    } sets[] = {
        {"verapdf/PDF_A-2b/6.6 Metadata/6.6.2 Metadata streams/6.6.2.3 Schemas", 2},
        {"verapdf/PDF_A-1b/6.7 Metadata/6.7.8 Extension schemas", 1},
        {"verapdf/PDF_A-1b/6.7 Metadata/6.7.9 Validation", 1},
    };
    int total = 0;
    for (const auto& s : sets) {
        int agree = 0, count = 0;
        for (const SFile& file : PdfFiles(kCorpus + s.dir, s.part)) {
            const std::string name = fs::path(file.path).filename().string();
            // The file name carries the expected verdict: "-pass-" means valid, and a name without
            // it means invalid.
            const bool bExpected = name.find("-pass-") != std::string::npos;
            const std::string packet = ExtractAnyPacket(xmp_test::ReadFile(file.path));
            // Stays false when there is no packet or it cannot be read, so here, unlike in the
            // test above, such a file counts as invalid and is checked against its name.
            bool bValid = false;
            if (!packet.empty()) {
                xmp_test::CCollector collector;
                BSE::CObjectPtr<CPacket> pPacket = schema_test::Read(packet, &collector, s.part == 1 ? 1 : 4);
                if (pPacket && pPacket->GetMeta()) {
                    CSchemaPoolPtr pPool = CreatePdfASchemaPool(pPacket->GetMeta()->GetUriPool(), s.part);
                    bValid = CValidator().Validate(pPacket->GetMeta(), pPool, kValidateDefaultOptions, true,
                                                   false);
                }
            }
            ++count;
            if (bValid == bExpected)
                ++agree;
            else
                EXPECT_TRUE(known.count(name)) << name << ": " << (bValid ? "valid" : "invalid");
        }
        // The counts are for information. Each disagreement outside the known list has already
        // failed by file name.
        std::cout << s.dir << ": " << agree << " of " << count << " agree\n";
        total += count;
    }
    // A missing directory merely adds zero, so whether the corpus is there is known only after all
    // sets have run.
    if (total == 0)
        GTEST_SKIP() << "corpus not found at " << kCorpus;
}
