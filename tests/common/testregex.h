// Regular expressions for the tests (ECMAScript syntax, as std::regex), compiled once in a
// library of their own: std::regex costs many seconds of compile time in every file using it.
#pragma once
#include <string>
#include <vector>

namespace testregex {

// The whole match, then each sub-match ("" where one did not take part).
using Groups = std::vector<std::string>;

// Whether the pattern matches the whole text.
bool Match(const std::string& text, const std::string& pattern, Groups* pGroups = nullptr);

// Whether the pattern matches part of the text; the first match's groups.
bool Search(const std::string& text, const std::string& pattern, Groups* pGroups = nullptr);

// Every match, left to right, not overlapping.
std::vector<Groups> All(const std::string& text, const std::string& pattern);

// The text with every match replaced by the format ($1 and so on, as std::regex_replace).
std::string Replace(const std::string& text, const std::string& pattern, const std::string& format);

} // namespace testregex
