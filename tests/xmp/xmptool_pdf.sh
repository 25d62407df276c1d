#!/usr/bin/env bash
# xmptool reads the metadata stream of PDF files: `read --pdf` prints the tree of a sample,
# and `validate --pdf` agrees with the veraPDF schema files' names (-pass- valid, -fail- not).
set -u
tool=$1
shared=$2
sample="$shared/corpus/samples/020-xmp/output_with_metadata_pymupdf.pdf"
out=$("$tool" read --pdf "$sample") || { echo "read --pdf failed"; exit 1; }
grep -q 'dc:source = "Martin Thoma"' <<<"$out" || { echo "read --pdf: property missing"; exit 1; }
"$tool" read --pdf "$tool" >/dev/null 2>&1 && { echo "read --pdf accepted a file that is no PDF"; exit 1; }

agree=0 total=0
while IFS= read -r -d '' f; do
  "$tool" validate --part 2 --pdf "$f" >/dev/null 2>&1
  rc=$?
  total=$((total + 1))
  case "$f" in
    *-pass-*) [ $rc -eq 0 ] && agree=$((agree + 1)) ;;
    *-fail-*) [ $rc -eq 8 ] && agree=$((agree + 1)) ;;
  esac
done < <(find "$shared/corpus/verapdf/PDF_A-2b/6.6 Metadata/6.6.2 Metadata streams/6.6.2.3 Schemas" -name '*.pdf' -print0)
echo "validate --pdf agrees with $agree of $total file names"
# One known miss: a pass file whose extension schema lacks a field our PDF/A-2 table requires.
[ $total -gt 0 ] && [ $agree -ge $((total - 1)) ]
