#!/usr/bin/env bash
# Builds the consumer project against an installed Tolbrane, outside the
# source tree, once through find_package and once through pkg-config, and
# checks that it links the same pairs as the installed tool, and that a whole
# run through tolbrane.h writes the tool's two files. With
# --source-tree it also builds it with this source tree as a subproject.
#   tests/consumer/check_installed.sh PREFIX [--source-tree]
set -euo pipefail

usage() { echo "usage: $0 PREFIX [--source-tree]" >&2; exit 2; }
[ $# -ge 1 ] && [ $# -le 2 ] || usage
source_tree=
if [ $# -eq 2 ]; then
  [ "$2" = --source-tree ] || usage
  source_tree=yes
fi
prefix=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
sources=$(cd "$here/../.." && pwd)
table=$sources/examples/expression.txt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "check_installed: $*" >&2; exit 1; }

pc_file=$(find "$prefix" -path '*/pkgconfig/tolbrane.pc' | head -n 1)
[ -n "$pc_file" ] || fail "no tolbrane.pc under $prefix"
[ -f "$prefix/share/man/man1/tolbrane.1" ] || fail "no man page under $prefix"
libdir=$(dirname "$(dirname "$pc_file")")
shared=$(find "$libdir" -maxdepth 1 -name 'libtolbrane_analysis.so*' | head -n 1)
if [ -n "$shared" ]; then
  soname=$(objdump -p "$libdir/libtolbrane_analysis.so" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "libtolbrane_analysis.so.1" ] || fail "unexpected SONAME '$soname'"
fi

# The installed tool's pair list is what the consumer must print.
cp "$table" "$work/expression.txt"
(cd "$work" && "$prefix/bin/tolbrane" -i expression.txt >/dev/null)
expected=$work/expression.txt.mi
expected_filtered=$work/expression.txt.flt
[ "$(wc -l < "$expected")" -gt 1 ] || fail "the installed tool linked no pair"

# run_consumer BUILT_DIR NAME: the whole run through tolbrane.h gives the tool's files
same_run() {
  "$1/run_consumer" "$table" "$work/$2.run.mi" "$work/$2.run.flt"
  cmp "$expected" "$work/$2.run.mi" && cmp "$expected_filtered" "$work/$2.run.flt" \
    || fail "$2 run consumer: files differ from the tool's"
}

echo "+ consumer through find_package"
cmake -S "$here" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/cmake" -j2 >/dev/null
"$work/cmake/consumer" "$table" > "$work/cmake.mi"
cmp "$expected" "$work/cmake.mi" || fail "find_package consumer: pairs differ from the tool's"
same_run "$work/cmake" find_package

echo "+ consumer through pkg-config"
export PKG_CONFIG_PATH=$(dirname "$pc_file")
if [ -n "$shared" ]; then
  link=$(pkg-config --libs tolbrane)
  link="$link -Wl,-rpath,$(pkg-config --variable=libdir tolbrane)"
else
  link=$(pkg-config --static --libs tolbrane)
fi
cflags=$(pkg-config --cflags tolbrane)
for header in tolbrane p_libdata p_libadvdata p_libutil; do
  for include in "<tolbrane/$header.h>" "\"$header.h\""; do
    echo "#include $include" | c++ -std=c++20 -Wall -Wextra -Werror $cflags -fsyntax-only -x c++ - \
      || fail "#include $include does not compile on its own"
  done
done
# shellcheck disable=SC2086  # the flags are meant to split
c++ -std=c++20 -Wall -Wextra -Werror $cflags "$here/main.cpp" -o "$work/pkg-config-consumer" $link
"$work/pkg-config-consumer" "$table" > "$work/pkg-config.mi"
cmp "$expected" "$work/pkg-config.mi" || fail "pkg-config consumer: pairs differ from the tool's"
# shellcheck disable=SC2086
c++ -std=c++20 -Wall -Wextra -Werror $cflags "$here/run_consumer.cpp" -o "$work/run_consumer" $link
same_run "$work" pkg-config

if [ -n "$source_tree" ]; then
  echo "+ consumer with the source tree as a subproject"
  cmake -S "$here" -B "$work/subproject" -DTOLBRANE_SOURCE_DIR="$sources" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/subproject" -j2 >/dev/null
  "$work/subproject/consumer" "$table" > "$work/subproject.mi"
  cmp "$expected" "$work/subproject.mi" || fail "subproject consumer: pairs differ from the tool's"
  same_run "$work/subproject" subproject
fi

echo "check_installed: $(($(wc -l < "$expected") - 1)) linked pairs, the same every way"
