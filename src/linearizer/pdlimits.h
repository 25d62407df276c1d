// Every bound the PD layer puts on what it reads, in one place. Hostile input meets one of
// these and is refused (or cut) with a diagnostic or an error code instead of making the
// reader allocate, recurse or loop without end.
#pragma once

#include <cstdint>

// Input object numbers at and above this are ignored: the output side marks numbers it has
// already translated by adding this value.
constexpr std::int64_t kPDMaxObjectNumber = 10000000;

// Nesting of arrays and dictionaries the parser accepts; copies, visitor walks and the page
// tree walk stop at the same depth.
constexpr int kPDMaxDepth = 500;

// Objects read while another one is being read (an indirect /Length, a "5 0 R 0 R" form).
constexpr int kPDMaxNestedReads = 8;

// Bytes of one token (a string, a name, a word).
constexpr std::int64_t kPDMaxTokenBytes = std::int64_t(16) << 20;

// Bytes one stream decodes to.
constexpr std::int64_t kPDMaxDecodedBytes = std::int64_t(256) << 20;

// Bytes of stream data the reader may take by searching for "endstream" (data without a usable
// /Length), per file: this many times the file size plus kPDRecoverySlack. Beyond that such
// data end where the search stands, so that no file makes reading quadratic.
constexpr std::int64_t kPDRecoveryFactor = 2;
constexpr std::int64_t kPDRecoverySlack = std::int64_t(16) << 20;

// Cross-reference sections followed through /Prev and /XRefStm.
constexpr int kPDMaxXrefSections = 4096;

// Width in bytes of one field of a cross-reference stream entry.
constexpr int kPDMaxXrefFieldBytes = 8;

// Keys and entries of one dictionary.
constexpr int kPDMaxDictKeys = 262144;

// Bytes the look-ahead of the file input may span (numbers separated by white space).
constexpr int kPDLookaheadBytes = 1024;

// Bytes of one diagnostics line (the rest is cut).
constexpr int kPDDiagnosticBytes = 256;
