#!/usr/bin/env bash
# Link launcher of the programs that are not installed (test programs, tools, benchmarks):
# the system's codec and crypto libraries come from their static archives, so that a program
# links only the objects it uses and starts without loading and relocating those libraries.
# The tests start such programs many thousands of times. The installed program keeps the shared
# libraries (CMakeLists.txt), so that the system's security updates reach it.
#
# Usage: static-system-link.sh <linker command...>. Shared objects (-shared) are linked as asked,
# and so is every library whose archive, or an archive it needs, is not installed.
set -u
dir=/usr/lib/x86_64-linux-gnu
for arg in "$@"; do
  [ "$arg" = "-shared" ] && exec "$@"
done

# Library file linked shared -> the archives it needs, in link order.
declare -A needs=(
  [libcrypto.so]="libcrypto.a"
  [libssl.so]="libssl.a libcrypto.a"
  [libfreetype.so]="libfreetype.a libpng16.a libbrotlidec.a libbrotlicommon.a libz.a"
  [libpng.so]="libpng16.a libz.a"
  [libpng16.so]="libpng16.a libz.a"
  [libjbig2dec.so]="libjbig2dec.a"
  [libjpeg.so]="libjpeg.a"
  [libopenjp2.so]="libopenjp2.a"
  [libz.so]="libz.a"
)

available() { # archives...
  local a
  for a in "$@"; do
    [ -f "$dir/$a" ] || return 1
  done
}

command=()
extra=()
for arg in "$@"; do
  name=${arg#"$dir/"}
  if [ "$name" != "$arg" ] && [ -n "${needs[$name]+set}" ] && available ${needs[$name]}; then
    for a in ${needs[$name]}; do
      extra+=("$dir/$a")
    done
    continue
  fi
  command+=("$arg")
done
exec "${command[@]}" "${extra[@]}"
