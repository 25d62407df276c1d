#include "linearizer/pddiag.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "base/version.h"
#include "base/limits.h"
#include "linearizer/pdstring.h"
#include "linearizer/pdvalue.h"

PDFormatArg::PDFormatArg(const PDString& s) : m_kind(eText), m_text(s.Data()) {}

namespace {

std::FILE* g_target = nullptr;

class CWriter {
public:
    CWriter(char* out, int size) : m_out(out), m_size(size) {}
    void Put(char c) {
        if (m_n + 1 < m_size)
            m_out[m_n++] = c;
    }
    void Put(const char* s) {
        while (*s != 0)
            Put(*s++);
    }
    // A field of at most 80 characters, right-aligned in width (left with the minus flag).
    void Field(const char* s, int width, bool left) {
        const int n = static_cast<int>(std::strlen(s));
        if (!left)
            for (int i = n; i < width; ++i)
                Put(' ');
        Put(s);
        if (left)
            for (int i = n; i < width; ++i)
                Put(' ');
    }
    int End() {
        m_out[m_n] = 0;
        return m_n;
    }

private:
    char* m_out;
    int m_size;
    int m_n = 0;
};

void FormatUnsigned(char* buffer, std::uint64_t v, unsigned base) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[v % base];
        v /= base;
    } while (v != 0);
    for (int i = 0; i < n; ++i)
        buffer[i] = digits[n - 1 - i];
    buffer[n] = 0;
}

} // namespace

int PDFormat(char* out, int size, const char* format, const PDFormatArg* args, int count) {
    if (out == nullptr || size <= 0)
        return 0;
    CWriter w(out, size);
    int next = 0;
    if (format == nullptr)
        return w.End();
    for (const char* p = format; *p != 0; ++p) {
        if (*p == '\\' && p[1] != 0) {
            const char c = p[1];
            if (c == 'f' || c == 'n' || c == 'r' || c == 't') {
                w.Put(c == 'f' ? '\f' : c == 'n' ? '\n' : c == 'r' ? '\r' : '\t');
                ++p;
                continue;
            }
            if (c >= '0' && c <= '7') {
                int v = 0, k = 0;
                while (k < 3 && p[1] >= '0' && p[1] <= '7') {
                    v = v * 8 + (p[1] - '0');
                    ++p;
                    ++k;
                }
                w.Put(static_cast<char>(v & 0xFF));
                continue;
            }
            w.Put(*p);
            continue;
        }
        if (*p != '%') {
            w.Put(*p);
            continue;
        }
        const char* start = p;
        ++p;
        if (*p == '%') {
            w.Put('%');
            continue;
        }
        bool left = false, zero = false;
        if (*p == '-' || *p == ' ' || *p == '+' || *p == '0' || *p == '#') {
            left = *p == '-';
            zero = *p == '0';
            ++p;
        }
        int width = 0;
        while (*p >= '0' && *p <= '9') {
            width = width * 10 + (*p - '0');
            if (width > 80)
                width = 80;
            ++p;
        }
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        if (*p == 'h' || *p == 'l' || *p == 'L')
            ++p;
        while (*p == 'l')
            ++p;
        if (*p == 0)
            break;
        const PDFormatArg* a = next < count ? &args[next] : nullptr;
        char buffer[96];
        switch (*p) {
        case 'c':
        case 'C':
            ++next;
            w.Put(a != nullptr && a->m_kind == PDFormatArg::eInt ? static_cast<char>(a->m_int) : '?');
            break;
        case 'd':
        case 'i':
        case 'x':
        case 'X': {
            ++next;
            std::int64_t v = a == nullptr ? 0 : a->m_kind == PDFormatArg::eInt ? a->m_int
                                            : a->m_kind == PDFormatArg::eReal ? static_cast<std::int64_t>(a->m_real)
                                                                              : 0;
            const bool hex = *p == 'x' || *p == 'X';
            const bool negative = !hex && v < 0;
            const std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            char digits[40];
            FormatUnsigned(digits, u, hex ? 16 : 10);
            int n = 0;
            if (negative)
                buffer[n++] = '-';
            if (zero)
                for (int k = static_cast<int>(std::strlen(digits)) + n; k < width; ++k)
                    buffer[n++] = '0';
            std::strcpy(buffer + n, digits);
            w.Field(buffer, width, left);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            ++next;
            const double v = a == nullptr ? 0 : a->m_kind == PDFormatArg::eReal ? a->m_real
                                            : a->m_kind == PDFormatArg::eInt ? static_cast<double>(a->m_int)
                                                                             : 0;
            PDFormatReal(v, buffer);
            w.Field(buffer, width, left);
            break;
        }
        case 's':
        case 'S': {
            ++next;
            const char* s = a != nullptr && a->m_kind == PDFormatArg::eText ? a->m_text : nullptr;
            w.Field(s != nullptr ? s : "(null)", width, left);
            break;
        }
        default:
            // Copied with its percent sign; one argument is passed over.
            ++next;
            for (const char* q = start; q <= p; ++q)
                w.Put(*q);
            break;
        }
    }
    return w.End();
}

bool PDSetDiagnosticTarget(const char* path) {
    if (g_target != nullptr && g_target != stderr)
        std::fclose(g_target);
    g_target = nullptr;
    if (path == nullptr)
        return false;
    if (std::strcmp(path, "-") == 0) {
        g_target = stderr;
        return true;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    g_target = fdopen(fd, "w");
    if (g_target == nullptr)
        close(fd);
    return g_target != nullptr;
}

std::FILE* PDDiagnosticTarget() { return g_target; }

void PDReportArgs(std::FILE* target, const char* format, const PDFormatArg* args, int count) {
    char line[kPDDiagnosticBytes];
    PDFormat(line, sizeof line, format, args, count);
    std::fputs(line, target);
}

const char* PDVersion(const char* text) {
    static char buffer[kPDDiagnosticBytes];
    if (text == nullptr)
        return PDFA_VERSION;
    std::snprintf(buffer, sizeof buffer, "%s, %s", PDFA_VERSION, text);
    return buffer;
}
