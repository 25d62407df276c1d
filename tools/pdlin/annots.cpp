// pdlin annots FILE [-p PW]: per page what the reader makes of each annotation: its kind,
// rectangle, border code and its action or destination with the page it points to.
#include <cstdio>
#include <cstring>
#include <memory>

#include "linearizer/pdannot.h"
#include "linearizer/pdinputdoc.h"

namespace {

const char* KindName(int kind) {
    static const char* const kNames[] = {"link", "text", "action", "goto", "launch", "weblink", "widget", "other", "attachment"};
    return kind >= 0 && kind <= 8 ? kNames[kind] : "?";
}

void PrintAnnot(PDAnnotData* d) {
    char b[4][40];
    std::printf("  %s %s [%s %s %s %s] border %d %d %d style %d", KindName(d->m_kind), d->GetSubtype().Data(),
                PDFormatReal(d->m_rect.m_v[0], b[0]), PDFormatReal(d->m_rect.m_v[1], b[1]),
                PDFormatReal(d->m_rect.m_v[2], b[2]), PDFormatReal(d->m_rect.m_v[3], b[3]), d->m_border.m_radiusH,
                d->m_border.m_radiusV, d->m_border.m_width, d->m_border.m_style == -1 ? -1 : d->m_border.m_style & 0xFFFFFF);
    if (auto* link = dynamic_cast<PDLinkData*>(d); link != nullptr) {
        if (!link->m_name.IsEmpty())
            std::printf(" name %s", link->m_name.Data());
        else
            std::printf(" dest page %lld", static_cast<long long>(link->m_page) + (link->m_pageIsIndex ? 1 : 0));
    } else if (auto* text = dynamic_cast<PDTextData*>(d); text != nullptr) {
        std::printf(" title %s", text->m_title.Data());
    } else if (auto* widget = dynamic_cast<PDWidgetData*>(d); widget != nullptr) {
        std::printf(" field %s", widget->m_name.Data());
    } else if (auto* file = dynamic_cast<PDFileAttachmentData*>(d); file != nullptr) {
        std::printf(" file %s icon %s", file->m_fileName.Data(), file->m_iconName.Data());
    } else if (PDAction* action = d->GetAction(); action != nullptr) {
        std::printf(" %s", action->GetText().Data());
        if (auto* go = dynamic_cast<PDGoToAction*>(action); go != nullptr && go->m_page >= 0)
            std::printf(" page %lld", static_cast<long long>(go->m_page) + 1);
    }
    std::printf("\n");
}

} // namespace

int AnnotsCommand(int argc, char** argv, int a) {
    if (argc - a < 1) {
        std::fprintf(stderr, "usage: pdlin annots FILE [-p PW]\n");
        return 2;
    }
    const char* password = argc - a >= 3 && std::strcmp(argv[a + 1], "-p") == 0 ? argv[a + 2] : "";
    PDFInput input;
    input.m_allowVersion2 = true;
    if (!input.Open(argv[a], 0, password)) {
        std::fprintf(stderr, "pdlin: error %d: %s\n", input.Error(), PDErrorText(input.Error()));
        return 1;
    }
    const int pages = input.PageCount();
    for (int i = 0; i < pages; ++i) {
        PDPage* page = input.FindPage(i);
        std::printf("page %d\n", i + 1);
        if (page == nullptr)
            continue;
        PDAnnotIterator it(page, &input);
        while (PDAnnotData* d = it.Next()) {
            std::unique_ptr<PDAnnotData> owned(d);
            PrintAnnot(d);
        }
    }
    return 0;
}
