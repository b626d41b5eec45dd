#!/usr/bin/env bash
# Whole-run benchmark: the tool with the reference builder and with the fast
# engine on 1 and 2 threads, side by side on seeded synthetic tables, with
# wall times, ratios and peak memory; then the Python module and the R
# package against the tool's own scoring step.
#
#   bench/run.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR (default build) must hold a Release build with the benchmark
# programs (TOLBRANE_BENCH=ON). WORK_DIR (default a fresh temporary folder)
# receives the tables and results; about 1 GB. Where the reference would take
# too long (over about two minutes) it runs on the first genes of the table
# and its time is extrapolated per pair; the table says so. Every result file
# of the fast engine is compared byte for byte with the reference's on the
# same genes, and the 1- and 2-thread files with each other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/tolbrane-bench-XXXXXX")}
mkdir -p "$work"
tool=$build/tolbrane
reference=$build/bench/tolbrane_reference
make_table=$build/bench/make_table
score_time=$build/bench/score_time
for program in "$tool" "$reference" "$make_table" "$score_time"; do
  [ -x "$program" ] || { echo "missing $program: build with TOLBRANE_BENCH=ON first" >&2; exit 1; }
done

# wall seconds and peak resident kilobytes of one run of the tool
timed() {
  local out=$1; shift
  /usr/bin/time -f "%e %M" -o "$out.time" "$@" >/dev/null 2>"$out.stderr"
  cat "$out.time"
}

same_files() { cmp -s "$1.mi" "$2.mi" && cmp -s "$1.flt" "$2.flt"; }

# Shapes: genes, samples, and the genes the reference runs on (0 = all).
shapes=("2000 128 0" "12625 128 0" "20000 1000 2000" "5000 10000 500")

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GiB"
printf '%-14s %12s %14s %9s %9s %9s %9s %9s %11s %9s %s\n' \
  table pairs "reference 1t" "fast 1t" "fast 2t" "ref/1t" "ref/2t" "1t/2t" "peak MB 2t" "budget" identical
for shape in "${shapes[@]}"; do
  read -r genes samples subset <<<"$shape"
  name=${genes}x${samples}
  table=$work/$name.txt
  [ -s "$table" ] || "$make_table" "$genes" "$samples" >"$table"
  pairs=$((genes * (genes - 1) / 2))

  read -r fast1 _ < <(timed "$work/$name.t1" "$tool" -i "$table" -o "$work/$name.t1.mi" -f "$work/$name.t1.flt" -t 1)
  read -r fast2 peak2 < <(timed "$work/$name.t2" "$tool" -i "$table" -o "$work/$name.t2.mi" -f "$work/$name.t2.flt" -t 2)
  identical=yes
  same_files "$work/$name.t1" "$work/$name.t2" || identical=NO

  if [ "$subset" -eq 0 ]; then
    read -r ref _ < <(timed "$work/$name.ref" "$reference" -i "$table" -o "$work/$name.ref.mi" -f "$work/$name.ref.flt")
    same_files "$work/$name.ref" "$work/$name.t1" || identical=NO
    ref_note=$ref
  else
    part=$work/$name.first$subset.txt
    head -n $((subset + 1)) "$table" >"$part"
    read -r ref_part _ < <(timed "$work/$name.ref" "$reference" -i "$part" -o "$work/$name.ref.mi" -f "$work/$name.ref.flt")
    "$tool" -i "$part" -o "$work/$name.part.mi" -f "$work/$name.part.flt" -t 2 >/dev/null 2>&1
    same_files "$work/$name.ref" "$work/$name.part" || identical=NO
    ref=$(awk -v t="$ref_part" -v g="$subset" -v p="$pairs" 'BEGIN{printf "%.1f", t / (g * (g - 1) / 2) * p}')
    ref_note="$ref*"
  fi
  # matrix + twice the table in memory (4-byte value and mask byte per cell) + 64 MiB
  budget=$(awk -v g="$genes" -v s="$samples" 'BEGIN{printf "%.0f", (g * g + 2 * g * s * 5) / 1048576 + 64}')
  printf '%-14s %12d %14s %9.2f %9.2f %9.1f %9.1f %9.2f %11.0f %9s %s\n' \
    "$name" "$pairs" "$ref_note" "$fast1" "$fast2" \
    "$(awk -v a="$ref" -v b="$fast1" 'BEGIN{print a / b}')" \
    "$(awk -v a="$ref" -v b="$fast2" 'BEGIN{print a / b}')" \
    "$(awk -v a="$fast1" -v b="$fast2" 'BEGIN{print a / b}')" \
    "$(awk -v k="$peak2" 'BEGIN{print k / 1024}')" "$budget" "$identical"
done
echo "* reference run on the first genes only and extrapolated per pair"

# The scoring step alone, and the same from Python.
table=$work/12625x128.txt
echo
printf '%-34s %9s %9s\n' "scoring 12625x128" "1 thread" "2 threads"
read -r score1 matrix_score1 < <("$score_time" "$table" 1)
read -r score2 matrix_score2 < <("$score_time" "$table" 2)
printf '%-34s %9s %9s\n' "tool engine (score_time)" "$score1" "$score2"
printf '%-34s %9s %9s\n' "tool matrix + engine" "$matrix_score1" "$matrix_score2"
if [ -d "$build/python" ]; then
  export PYTHONPATH=$build/python${PYTHONPATH:+:$PYTHONPATH}
  printf '%-34s %9s %9s\n' "python tolbrane.mi_matrix" \
    "$(python3 "$root/bench/python_bench.py" "$table" 1)" "$(python3 "$root/bench/python_bench.py" "$table" 2)"
fi
# From R: the package ctest installed into BUILD_DIR/r/library, or else the
# tarball built and installed into the work folder.
if command -v Rscript >/dev/null && command -v R >/dev/null; then
  r_library=$build/r/library
  if [ ! -d "$r_library/tolbrane" ]; then
    r_library=$work/r-library
    if [ ! -d "$r_library/tolbrane" ] && cmake --build "$build" --target r_package >"$work/r-package.log" 2>&1; then
      mkdir -p "$r_library"
      MAKEFLAGS=-j2 R CMD INSTALL -l "$r_library" "$build"/r/tolbrane_*.tar.gz >"$work/r-install.log" 2>&1 || true
    fi
  fi
  if [ -d "$r_library/tolbrane" ]; then
    export R_LIBS=$r_library${R_LIBS:+:$R_LIBS}
    printf '%-34s %9s %9s\n' "R tolbrane::mi_matrix, first call" \
      "$(Rscript "$root/bench/r_bench.R" "$table" 1)" "$(Rscript "$root/bench/r_bench.R" "$table" 2)"
    printf '%-34s %9s %9s\n' "R tolbrane::mi_matrix, third call" \
      "$(Rscript "$root/bench/r_bench.R" "$table" 1 3)" "$(Rscript "$root/bench/r_bench.R" "$table" 2 3)"
  fi
fi
echo "work folder: $work"
