// Named limits of reading PDF files, so that hostile input is refused the same way everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PDF {

// Arrays and dictionaries nested deeper than this are not read; the parser reports the file as
// corrupt and the object ends there.
constexpr int kMaxNestingDepth = 256;
// Bytes of one string or name the lexer keeps; the rest is consumed and dropped.
constexpr size_t kMaxTokenTextBytes = size_t(1) << 24;
// References to numbers at or above this, while the table is being built, give null.
constexpr int kMaxPlaceholderObjectNumber = 8388607;
// Object numbers at or above this are ignored by the cross-reference readers and the recovery
// scan, which bounds the table.
constexpr int64_t kMaxObjectNumber = 10000000;
// Sections followed through "Prev" and "XRefStm".
constexpr int kMaxXRefSections = 4096;
// Objects whose loading may nest (a stream's Length that is in another object, an object
// stream whose data needs another object, ...).
constexpr int kMaxLoadDepth = 32;
// Indirect references followed to find a stream's Length.
constexpr int kMaxReferenceChain = 32;
// The widest field of a cross-reference stream row, in bytes.
constexpr int64_t kMaxXRefFieldWidth = 8;
// Decoded object streams kept in memory by a file.
constexpr int kObjectStreamCacheSize = 10;
// The smallest room one header record of an object stream takes ("1 0 "): a stream whose N
// asks for more than its data can hold is refused.
constexpr int64_t kMinObjectStreamRecordBytes = 4;
// The largest decoded object stream that is loaded.
constexpr int64_t kMaxObjectStreamBytes = int64_t(1) << 28;
// The most bytes of JBIG2 global segments kept in memory for a decoder.
constexpr int64_t kMaxJBIG2GlobalsBytes = int64_t(1) << 28;

} // namespace PDF
