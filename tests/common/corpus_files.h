// The files of the shared corpus that the corpus tests run over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace corpustest {

// The regular files of the folders below the shared folder, sorted; recursive walks the
// subfolders too, a suffix keeps only files with that extension.
inline std::vector<std::string> CorpusFiles(const std::vector<std::string>& folders, bool recursive = false,
                                            const char* suffix = nullptr) {
    std::vector<std::string> files;
    auto take = [&](const std::filesystem::directory_entry& entry) {
        if (entry.is_regular_file() && (suffix == nullptr || entry.path().extension() == suffix))
            files.push_back(entry.path().string());
    };
    for (const std::string& folder : folders) {
        const std::filesystem::path dir = std::string(PDFA_SHARED_DIR) + folder;
        std::error_code ec;
        if (recursive)
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec))
                take(entry);
        else
            for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
                take(entry);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The PDF files below one shared folder (recursive, sorted) whose path contains the text (all
// with null).
inline std::vector<std::string> CorpusPdfFiles(const std::string& folder, const char* part) {
    std::vector<std::string> files = CorpusFiles({folder}, true, ".pdf");
    if (part != nullptr)
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [part](const std::string& f) { return f.find(part) == std::string::npos; }),
                    files.end());
    return files;
}

// Every nth of the files, from the first: the fixed subset the slow (sanitized) builds run.
inline std::vector<std::string> EveryNth(const std::vector<std::string>& files, std::size_t n) {
    std::vector<std::string> part;
    for (std::size_t i = 0; i < files.size(); i += n)
        part.push_back(files[i]);
    return part;
}

} // namespace corpustest
