// The PD layer's diagnostics channel: printf-style lines written to one process-wide C FILE
// that is unset unless code sets it, so that nothing is written in a normal run.
//
// The formatter is type-safe: every argument is taken as a number, a real, a text or a
// character, whatever the conversion asks, so no format can read past its arguments.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

class PDString;

// One argument of a diagnostics line.
struct PDFormatArg {
    enum EKind { eInt, eReal, eText } m_kind = eInt;
    std::int64_t m_int = 0;
    double m_real = 0;
    const char* m_text = nullptr;

    template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    PDFormatArg(T v) : m_kind(eInt), m_int(static_cast<std::int64_t>(v)) {}
    template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    PDFormatArg(T v) : m_kind(eReal), m_real(static_cast<double>(v)) {}
    PDFormatArg(const char* s) : m_kind(eText), m_text(s) {}
    PDFormatArg(char* s) : m_kind(eText), m_text(s) {}
    PDFormatArg(const unsigned char* s) : m_kind(eText), m_text(reinterpret_cast<const char*>(s)) {}
    PDFormatArg(const PDString& s);
};

// Formats into out (size bytes, at least 1; the text is cut at size - 1 and always ended
// with a zero byte); answers the length written. The conversions: %% one percent sign; c, C
// a character; d, i a decimal integer (default width 12 when a width is asked for with zero
// fill); x, X upper-case hexadecimal; e, E, f, g, G the layer's real format; s, S a text.
// One flag (- space + 0 #; 0 selects zero fill), a width (at most 80), a skipped precision
// and an h, l or L may stand between. Outside conversions a backslash followed by f, n, r, t
// or octal digits gives that byte.
int PDFormat(char* out, int size, const char* format, const PDFormatArg* args, int count);

// The target: "-" selects standard error, any other text opens that path for writing
// (truncated, created with mode 0600, a symbolic link is not followed), null closes the
// current file unless it is standard error. Answers whether a target is set afterwards.
bool PDSetDiagnosticTarget(const char* path);
// The current target, or null.
std::FILE* PDDiagnosticTarget();

void PDReportArgs(std::FILE* target, const char* format, const PDFormatArg* args, int count);

// A line to the diagnostics target (nothing when none is set), cut at 255 bytes.
template <class... A> void PDReport(const char* format, const A&... a) {
    std::FILE* target = PDDiagnosticTarget();
    if (target == nullptr)
        return;
    const PDFormatArg args[sizeof...(A) + 1] = {PDFormatArg(a)..., PDFormatArg(0)};
    PDReportArgs(target, format, args, static_cast<int>(sizeof...(A)));
}
// The name other parts of the program use for the same report.
template <class... A> void PDTrace(const char* format, const A&... a) { PDReport(format, a...); }
// The same line to a given FILE, and to standard output.
template <class... A> void PDReportFile(std::FILE* target, const char* format, const A&... a) {
    if (target == nullptr)
        return;
    const PDFormatArg args[sizeof...(A) + 1] = {PDFormatArg(a)..., PDFormatArg(0)};
    PDReportArgs(target, format, args, static_cast<int>(sizeof...(A)));
}
template <class... A> void PDReportStdout(const char* format, const A&... a) {
    PDReportFile(stdout, format, a...);
}

// The layer's version (PDFA_VERSION), or "version, text" (in one static buffer).
const char* PDVersion(const char* text = nullptr);
