#!/usr/bin/env bash
# Whole-run benchmarks, side by side on seeded synthetic tables, with wall
# times, ratios and peak memory, checking that every pair of runs writes the
# same files:
#
#   reference    the tool with the reference builder against the engine on 1
#                and 2 threads, on log2-like tables
#   links        the tool as it was, holding the n x n matrix
#                (build/bench/tolbrane_matrix), against scoring by links,
#                at several thresholds and up to 100,000 genes
#   single-cell  10x directories of single-cell counts (and one of the same
#                counts log-normalised): the pair kernel as it landed
#                (build/bench/tolbrane_landed) against the engine that knows
#                sparse genes, up to 20,000 genes x 100,000 cells
#   scoring      the scoring step alone, against mi_matrix from Python and R
#
#   bench/run.sh [BUILD_DIR] [WORK_DIR] [SECTION...]
#
# BUILD_DIR (default build) must hold a Release build with the benchmark
# programs (TOLBRANE_BENCH=ON). WORK_DIR (default a fresh temporary folder)
# receives the tables and results: up to 10 GB at once, the 20,000 x 100,000
# matrix included (about 600 MB compressed), and the pair lists of threshold 0
# (about 3 GB each), which are removed once compared. Sections run in the
# order given; all four by default. The single-cell section takes about half
# an hour on two cores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/tolbrane-bench-XXXXXX")}
shift $(($# < 2 ? $# : 2))
sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(reference links single-cell scoring)
mkdir -p "$work"
tool=$build/tolbrane
for program in "$tool" "$build/bench/"{tolbrane_reference,tolbrane_matrix,tolbrane_landed,make_table,score_time}; do
  [ -x "$program" ] || { echo "missing $program: build with TOLBRANE_BENCH=ON first" >&2; exit 1; }
done

# wall seconds and peak resident kilobytes of one run
timed() {
  local out=$1; shift
  /usr/bin/time -f "%e %M" -o "$out.time" "$@" >/dev/null 2>"$out.stderr"
  cat "$out.time"
}

same_files() { cmp -s "$1.mi" "$2.mi" && cmp -s "$1.flt" "$2.flt"; }

# runs PROGRAM on TABLE with THREADS and the threshold into OUT.mi / OUT.flt
run_tool() {
  local out=$1 program=$2 table=$3 threads=$4 threshold=$5
  timed "$out" "$program" -i "$table" -o "$out.mi" -f "$out.flt" -t "$threads" -s "$threshold"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
megabytes() { awk -v k="$1" 'BEGIN{printf "%.0f", k / 1024}'; }

dense_table() {
  local genes=$1 samples=$2 table=$work/${1}x${2}.txt
  [ -s "$table" ] || "$build/bench/make_table" "$genes" "$samples" >"$table"
  echo "$table"
}

# single_cell_directory GENES CELLS [log]: counts, or log-normalised values
single_cell_directory() {
  local genes=$1 cells=$2 form=${3:-counts} directory=$work/sc${1}x${2}
  local options=()
  if [ "$form" = log ]; then
    directory=${directory}log
    options=(--log)
  fi
  # A directory is complete once make_table has exited; a run stopped while
  # writing leaves no "complete" mark and is written again.
  if [ ! -e "$directory/complete" ]; then
    "$build/bench/make_table" --single-cell "$genes" "$cells" 7 "${options[@]}" --mtx "$directory" --gzip >/dev/null
    touch "$directory/complete"
  fi
  echo "$directory"
}

reference_section() {
  echo "== the reference builder against the engine"
  local shapes=("2000 128 0" "12625 128 0" "20000 1000 2000" "5000 10000 500")
  printf '%-14s %12s %14s %9s %9s %9s %9s %9s %11s %s\n' \
    table pairs "reference 1t" "fast 1t" "fast 2t" "ref/1t" "ref/2t" "1t/2t" "peak MB 2t" identical
  for shape in "${shapes[@]}"; do
    read -r genes samples subset <<<"$shape"
    local name=${genes}x${samples} table pairs ref ref_note identical=yes
    table=$(dense_table "$genes" "$samples")
    pairs=$((genes * (genes - 1) / 2))
    read -r fast1 _ < <(run_tool "$work/$name.t1" "$tool" "$table" 1 0.95)
    read -r fast2 peak2 < <(run_tool "$work/$name.t2" "$tool" "$table" 2 0.95)
    same_files "$work/$name.t1" "$work/$name.t2" || identical=NO
    if [ "$subset" -eq 0 ]; then
      read -r ref _ < <(run_tool "$work/$name.ref" "$build/bench/tolbrane_reference" "$table" 1 0.95)
      same_files "$work/$name.ref" "$work/$name.t1" || identical=NO
      ref_note=$ref
    else
      local part=$work/$name.first$subset.txt
      head -n $((subset + 1)) "$table" >"$part"
      read -r ref_part _ < <(run_tool "$work/$name.ref" "$build/bench/tolbrane_reference" "$part" 1 0.95)
      run_tool "$work/$name.part" "$tool" "$part" 2 0.95 >/dev/null
      same_files "$work/$name.ref" "$work/$name.part" || identical=NO
      ref=$(awk -v t="$ref_part" -v g="$subset" -v p="$pairs" 'BEGIN{printf "%.1f", t / (g * (g - 1) / 2) * p}')
      ref_note="$ref*"
    fi
    printf '%-14s %12d %14s %9.2f %9.2f %9s %9s %9s %11s %s\n' "$name" "$pairs" "$ref_note" "$fast1" "$fast2" \
      "$(ratio "$ref" "$fast1")" "$(ratio "$ref" "$fast2")" "$(ratio "$fast1" "$fast2")" "$(megabytes "$peak2")" "$identical"
  done
  echo "* reference run on the first genes only and extrapolated per pair"
}

links_section() {
  echo "== the n x n matrix (as the tool was) against scoring by links, 2 threads"
  printf '%-12s %9s %10s %10s %9s %10s %9s %12s %11s %s\n' \
    table threshold "matrix 2t" "links 2t" "links 1t" matrix/lnk "1t/2t" "matrix MB" "links MB" identical
  local rows=("12625 128 0.95" "12625 128 0.5" "12625 128 0.2" "12625 128 0" "47000 271 0.95" "100000 128 0.95")
  for row in "${rows[@]}"; do
    read -r genes samples threshold <<<"$row"
    local name=${genes}x${samples} table out=$work/links identical=yes matrix=- matrix_peak=- speedup=-
    table=$(dense_table "$genes" "$samples")
    read -r links2 links_peak < <(run_tool "$out.l2" "$tool" "$table" 2 "$threshold")
    read -r links1 _ < <(run_tool "$out.l1" "$tool" "$table" 1 "$threshold")
    same_files "$out.l2" "$out.l1" || identical=NO
    # 100,000 genes: the matrix alone would be 10 GB.
    if [ "$genes" -lt 100000 ]; then
      read -r matrix matrix_peak < <(run_tool "$out.m2" "$build/bench/tolbrane_matrix" "$table" 2 "$threshold")
      same_files "$out.m2" "$out.l2" || identical=NO
      speedup=$(ratio "$matrix" "$links2")
      matrix_peak=$(megabytes "$matrix_peak")
    fi
    printf '%-12s %9s %10s %10s %9s %10s %9s %12s %11s %s\n' "$name" "$threshold" "$matrix" "$links2" "$links1" \
      "$speedup" "$(ratio "$links1" "$links2")" "$matrix_peak" "$(megabytes "$links_peak")" "$identical"
    rm -f "$out".*.mi "$out".*.flt
  done
}

single_cell_section() {
  echo "== single-cell tables from .mtx.gz: the pair kernel as it landed against the sparse-aware one, 2 threads"
  printf '%-26s %12s %12s %11s %8s %11s %11s %s\n' \
    "genes x cells" pairs "landed 2t" "sparse 2t" ratio "landed MB" "sparse MB" identical
  # genes, cells, the genes the landed kernel runs on (0 = all), counts or log
  local shapes=("20000 2000 0 counts" "20000 20000 0 counts" "20000 20000 0 log" "20000 100000 2000 counts")
  for shape in "${shapes[@]}"; do
    read -r genes cells subset form <<<"$shape"
    local name=${genes}x${cells} directory out=$work/sc pairs landed landed_note landed_peak identical=yes
    [ "$form" = log ] && name="$name log"
    directory=$(single_cell_directory "$genes" "$cells" "$form")
    pairs=$((genes * (genes - 1) / 2))
    read -r sparse sparse_peak < <(run_tool "$out.s2" "$tool" "$directory" 2 0.95)
    if [ "$subset" -eq 0 ]; then
      read -r landed landed_peak < <(run_tool "$out.d2" "$build/bench/tolbrane_landed" "$directory" 2 0.95)
      same_files "$out.d2" "$out.s2" || identical=NO
      landed_note=$landed
      landed_peak=$(megabytes "$landed_peak")
    else
      # The landed kernel on a table of the first genes' size, per pair.
      local part
      part=$(single_cell_directory "$subset" "$cells" "$form")
      read -r landed_part _ < <(run_tool "$out.d2" "$build/bench/tolbrane_landed" "$part" 2 0.95)
      run_tool "$out.p2" "$tool" "$part" 2 0.95 >/dev/null
      same_files "$out.d2" "$out.p2" || identical=NO
      landed=$(awk -v t="$landed_part" -v g="$subset" -v p="$pairs" 'BEGIN{printf "%.1f", t / (g * (g - 1) / 2) * p}')
      landed_note="$landed*"
      landed_peak=-
    fi
    printf '%-26s %12d %12s %11.2f %8s %11s %11s %s\n' "$name" "$pairs" "$landed_note" "$sparse" \
      "$(ratio "$landed" "$sparse")" "$landed_peak" "$(megabytes "$sparse_peak")" "$identical"
  done
  echo "* a table of 2,000 genes of the same model and cells, extrapolated per pair (whole runs: loading included)"
}

scoring_section() {
  local table
  table=$(dense_table 12625 128)
  echo "== the scoring step alone on 12625x128"
  printf '%-34s %9s %9s\n' "" "1 thread" "2 threads"
  read -r score1 matrix_score1 < <("$build/bench/score_time" "$table" 1)
  read -r score2 matrix_score2 < <("$build/bench/score_time" "$table" 2)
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
    local r_library=$build/r/library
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
}

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GiB"
for section in "${sections[@]}"; do
  case $section in
    reference) reference_section ;;
    links) links_section ;;
    single-cell) single_cell_section ;;
    scoring) scoring_section ;;
    *) echo "unknown section $section (reference, links, single-cell, scoring)" >&2; exit 2 ;;
  esac
  echo
done
echo "work folder: $work"
