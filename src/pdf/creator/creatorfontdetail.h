// What the font creation and its completion share.
#pragma once

#include <string>
#include <vector>

#include "pdf/objects/object.h"

namespace PDF {
namespace CreatorFontDetail {

CObjectPtr Name(const char* sz);
CObjectPtr Integer(int n);
CObjectPtr Real(double d);
// A width rounded by adding 0.5 and truncating toward zero.
int RoundWidth(double w);
// UTF-16 as UTF-8; empty for null or an unconvertible text.
std::string Utf8Of(const unsigned short* sz);
// Appends W runs (start CID, [widths]) over the CIDs: an entry that is not present or has the
// default width ends the open run and is not written.
void AppendRuns(CObject* pW, const std::vector<int>& widths, const std::vector<unsigned char>& present, int nDefault);

} // namespace CreatorFontDetail
} // namespace PDF
