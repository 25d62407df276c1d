// Shared by the font tests that run the program: a file converted (at PDF/A-2b, or a level given)
// in a folder of its own, its log read back.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "../../pdf/objects/tool_test_util.h"

namespace fontconvtest {

struct SConverted {
    int m_nExit = -1;
    std::string m_log; // the log file, then what the program printed
};

// The installed NimbusSans Type 1 program as an embedded font file's stream object (its clear
// and encrypted parts' lengths given); empty when it is not installed.
inline std::string NimbusSansFontFile() {
    std::ifstream in("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t nClear = program.find("eexec");
    if (program.empty() || nClear == std::string::npos)
        return "";
    const size_t nLength1 = nClear + 6;
    return "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(nLength1) + " /Length2 " +
           std::to_string(program.size() - nLength1) + " /Length3 0 >>\nstream\n" + program + "\nendstream";
}

// Converts the file at the level in a folder named by the prefix and the case under the
// temporary folder; read, when given, is handed the input's and the output's paths before the
// folder goes.
inline SConverted ConvertAtLevel(const std::string& pdf, const std::string& prefix, const std::string& name,
                                 const std::string& level,
                                 const std::function<void(const std::string&, const std::string&)>& read = nullptr) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (prefix + "-" + name + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "in.pdf").string(), output = (folder / "out.pdf").string();
    std::ofstream(input, std::ios::binary) << pdf;
    tooltest::SProcessLimits limits;
    limits.m_nSeconds = 60;
    const tooltest::SProcess run =
        tooltest::RunProcess({tooltest::ToolPath("pdfa-converter"), "-cl", level, input, output}, limits);
    SConverted result;
    result.m_nExit = run.m_nExit;
    std::ifstream log((folder / "out-log.txt").string(), std::ios::binary);
    result.m_log = std::string(std::istreambuf_iterator<char>(log), {}) + run.m_out + run.m_err;
    if (read)
        read(input, output);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return result;
}

// The same at PDF/A-2b.
inline SConverted ConvertAt2b(const std::string& pdf, const std::string& prefix, const std::string& name,
                              const std::function<void(const std::string&, const std::string&)>& read = nullptr) {
    return ConvertAtLevel(pdf, prefix, name, "pdfa-2b", read);
}

} // namespace fontconvtest
