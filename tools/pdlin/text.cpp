// pdlin text FILE [PAGE]: the text fragments of every page (or of page PAGE, counted from 1), one
// line per fragment: x, y, direction, height, font and the text in UTF-8.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "linearizer/pdfile.h"
#include "linearizer/pdfontdata.h"
#include "linearizer/pdtextscan.h"

int TextCommand(int argc, char** argv, int a) {
    if (a >= argc) {
        std::fprintf(stderr, "usage: pdlin text FILE [PAGE]\n");
        return 2;
    }
    long page = 0;
    if (a + 1 < argc) {
        char* end = nullptr;
        page = std::strtol(argv[a + 1], &end, 10);
        if (end == nullptr || *end != 0 || page < 1) {
            std::fprintf(stderr, "pdlin: no such page: %s\n", argv[a + 1]);
            return 2;
        }
    }
    PDFile file;
    file.m_allowVersion2 = true;
    if (!file.Open(argv[a], 0, "")) {
        std::fprintf(stderr, "pdlin: error %d: %s\n", file.Error(), PDErrorText(file.Error()));
        return 1;
    }
    file.ReadPageTree();
    const PDArr<std::int64_t>& pages = file.PageList();
    if (page > pages.Count()) {
        std::fprintf(stderr, "pdlin: no such page: %ld\n", page);
        return 1;
    }
    for (int i = page > 0 ? static_cast<int>(page - 1) : 0; i < (page > 0 ? page : pages.Count()); ++i) {
        PDTextScanner scanner(file.GetObject(pages[i]));
        PDTextFragment f;
        while (scanner.GetNextFragment(f)) {
            std::string text = f.ToUtf8();
            for (char& c : text)
                if (static_cast<unsigned char>(c) < 0x20)
                    c = ' ';
            std::printf("%.2f %.2f %d %.2f %s %s\n", f.m_matrix[4], f.m_matrix[5], f.m_direction, f.m_height,
                        f.m_fontName.Length() > 0 ? f.m_fontName.Data() : "-", text.c_str());
        }
    }
    return 0;
}
