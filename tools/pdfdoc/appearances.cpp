// pdfdoc appearances IN OUT [--all] [-p PASSWORD] [--stamp-text NAME=TEXT]... [--stamp-image NAME=OBJ]...
//
// Copies IN to OUT and builds, with the standard fonts, the normal appearance of every
// annotation that has none (buttons other than push buttons: N and D of "Off" and of the
// state that AS or V names), or of every annotation with --all; the changes are appended to
// OUT as an update. A stamp of the NAME given shows the TEXT, or the image XObject of that
// object number. One line per annotation built:
//   page N obj O subtype NAME state STATE|- kind N|D result yes|no
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../common/commandtable.h"
#include "annotations/annotation.h"
#include "base/text.h"
#include "common.h"
#include "pdf/creator/creator.h"
#include "pdf/document/page.h"
#include "pdf/objects/pdffile.h"

namespace {

int Appearances(int argc, char** argv) {
    if (argc < 2)
        return pdfdoc::Usage();
    const char* szIn = argv[0];
    const char* szOut = argv[1];
    bool bAll = false;
    const char* szPassword = "";
    std::map<std::string, std::string> stampTexts, stampImages;
    for (int i = 2; i < argc; ++i) {
        const bool bText = std::strcmp(argv[i], "--stamp-text") == 0, bImage = std::strcmp(argv[i], "--stamp-image") == 0;
        if (bText || bImage) {
            const char* szEqual = i + 1 < argc ? std::strchr(argv[i + 1], '=') : nullptr;
            if (szEqual == nullptr || szEqual == argv[i + 1])
                return pdfdoc::Usage();
            (bText ? stampTexts : stampImages)[std::string(argv[i + 1], static_cast<std::size_t>(szEqual - argv[i + 1]))] = szEqual + 1;
            ++i;
        } else if (std::strcmp(argv[i], "--all") == 0)
            bAll = true;
        else if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            szPassword = argv[++i];
        else
            return pdfdoc::Usage();
    }
    pdfdoc::SLog log;
    if (!pdfdoc::CopyFile(szIn, szOut, log))
        return 1;
    bool bOK = true;
    {
        BSE::CObjectPtr<BSE::CFileStream> pInput(new BSE::CFileStream(szOut, BSE::CFileStream::eReadWrite, &log.m_handler));
        if (!pInput->IsValid())
            return 1;
        // A creator, so that installed fonts for text beyond PDFDocEncoding are embedded.
        PDF::CCreator document(&log.m_handler);
        if (!document.Open(pInput, PDF::CTextString(PDF::CString(szPassword)), true)) {
            std::remove(szOut);
            return 1;
        }
        if (document.GetFile()->IsRecovered()) {
            std::fprintf(stderr, "pdfdoc: %s is damaged (its cross-reference data was rebuilt); no update is appended to it\n", szIn);
            bOK = false;
        }
        const int nPages = bOK ? document.GetPageCount() : 0;
        for (int n = 1; n <= nPages; ++n) {
            PDF::CPage page = document.GetPage(n);
            const int nCount = page.GetAnnotationCount();
            for (int i = 0; i < nCount; ++i) {
                auto* p = dynamic_cast<PDF::CAnnotationModel*>(page.GetAnnotation(i));
                if (p == nullptr)
                    continue;
                if (auto* pStamp = dynamic_cast<PDF::CStampAnnotation*>(p)) {
                    const std::string name = pStamp->GetStampName() != nullptr ? pStamp->GetStampName() : "";
                    if (auto it = stampTexts.find(name); it != stampTexts.end()) {
                        std::vector<unsigned short> text(it->second.size() + 1, 0);
                        BSE::Utf8ToUtf16(it->second.data(), it->second.size(), text.data(), text.size());
                        pStamp->SetText(text.data());
                    }
                    if (auto it = stampImages.find(name); it != stampImages.end())
                        pStamp->SetImageId(std::atoi(it->second.c_str()));
                }
                const bool bStates = p->GetFieldType() == 0 && (p->GetFieldFlags() & 65536) == 0;
                std::vector<std::string> states;
                if (bStates) {
                    states.push_back("Off");
                    const char* szAS = p->GetAppearanceState();
                    PDF::CObjectPtr pV = p->GetInheritableFieldAttribute("V", nullptr);
                    std::string on = szAS != nullptr ? szAS : "";
                    if ((on.empty() || on == "Off") && szAS == nullptr && !pV.IsNull() && pV->IsName())
                        on = pV->GetName();
                    if (!on.empty() && on != "Off")
                        states.push_back(on);
                } else {
                    states.push_back(std::string());
                }
                for (const std::string& state : states) {
                    const char* szState = bStates ? state.c_str() : nullptr;
                    for (int nKind : {PDF::eAppearanceNormal, PDF::eAppearanceDown}) {
                        if (nKind == PDF::eAppearanceDown && !bStates)
                            continue;
                        if (!bAll && !p->GetAppearance(nKind, szState).IsNull())
                            continue;
                        const bool bMade = p->CreateAppearance(nKind, szState, true);
                        std::printf("page %d obj %d subtype %s state %s kind %s result %s\n", n,
                                    p->GetObject() != nullptr ? p->GetObject()->GetObjNumber() : 0,
                                    p->GetSubtype().GetString(), szState != nullptr ? szState : "-",
                                    nKind == PDF::eAppearanceNormal ? "N" : "D", bMade ? "yes" : "no");
                    }
                }
                if (p->IsModified() && p->Store(&document) == nullptr)
                    bOK = false;
            }
        }
        document.SetChanged(bOK);
        if (!document.Close())
            bOK = false;
    }
    if (!bOK)
        std::remove(szOut);
    std::fflush(stdout);
    return bOK ? 0 : 1;
}

const tooltable::CRegisteredCommand g_appearances("appearances", "IN OUT [--all] [-p PW] [--stamp-text NAME=TEXT] [--stamp-image NAME=OBJ]",
                                                   &Appearances);

} // namespace
