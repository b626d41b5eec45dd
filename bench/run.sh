#!/usr/bin/env bash
# Whole-run benchmarks, side by side on seeded synthetic tables, with wall
# times, ratios and peak memory, checking that every pair of runs writes the
# same files:
#
#   reference    the straightforward builder against the engine, each in a
#                whole run of build/bench/matrix_run (read, fill the matrix,
#                write the pair list), and against the tool on 1 and 2
#                threads, on log2-like tables
#   links        the tool of an earlier release against this one at several
#                thresholds, up to 100,000 genes
#   single-cell  10x directories of single-cell counts (and one of the same
#                counts log-normalised): the earlier release against this
#                one, up to 20,000 genes x 100,000 cells
#   scoring      the scoring step alone, against mi_matrix from Python and R
#
#   bench/run.sh [--release COMMIT] [--quick] [BUILD_DIR] [WORK_DIR] [SECTION...]
#
# The script configures BUILD_DIR (default build-bench in the source tree) as
# a Release build with the benchmark programs and builds what it runs. The
# earlier release is built from COMMIT (default 02bf7f9, the last release
# before the engine's split into fragments and the instruction-set lists),
# checked out as a git worktree in WORK_DIR/release-COMMIT with its tests,
# benchmarks, Python module and R package off; run `git worktree prune` once
# WORK_DIR is removed. WORK_DIR (default a fresh temporary folder) receives the
# tables and results: up to 10 GB at once, the 20,000 x 100,000 matrix
# included (about 600 MB compressed), and the pair lists of threshold 0 (about
# 3 GB each), which are removed once compared. Sections run in the order
# given; all four by default. The single-cell section takes about half an
# hour on two cores. --quick runs each section on one small shape, to check
# the script itself in a few minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
release=02bf7f9
quick=no
positional=()
while [ $# -gt 0 ]; do
  case $1 in
    --release) release=$2; shift 2 ;;
    --release=*) release=${1#--release=}; shift ;;
    --quick) quick=yes; shift ;;
    *) positional+=("$1"); shift ;;
  esac
done
set -- "${positional[@]+"${positional[@]}"}"
build=${1:-$root/build-bench}
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/tolbrane-bench-XXXXXX")}
shift $(($# < 2 ? $# : 2))
sections=("$@")
[ ${#sections[@]} -gt 0 ] || sections=(reference links single-cell scoring)
for section in "${sections[@]}"; do
  case $section in
    reference | links | single-cell | scoring) ;;
    *) echo "unknown section $section (reference, links, single-cell, scoring)" >&2; exit 2 ;;
  esac
done
mkdir -p "$work" "$build"
work=$(cd "$work" && pwd)
build=$(cd "$build" && pwd)

# This build: the tool and the benchmark programs, in Release.
echo "building this tree in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLBRANE_BENCH=ON >"$work/build.log" 2>&1 ||
  { cat "$work/build.log" >&2; exit 1; }
cmake --build "$build" -j2 --target tolbrane make_table score_time matrix_run >>"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log" >&2; exit 1; }
tool=$build/tolbrane

# The earlier release's tool, built once per work folder.
release_tool() {
  local source=$work/release-$release/source release_build=$work/release-$release/build
  if [ ! -x "$release_build/tolbrane" ]; then
    echo "building release $release in $work/release-$release" >&2
    if [ ! -d "$source" ]; then
      git -C "$root" worktree add --detach "$source" "$release" >"$work/release.log" 2>&1 ||
        { cat "$work/release.log" >&2; exit 1; }
    fi
    { cmake -S "$source" -B "$release_build" -DCMAKE_BUILD_TYPE=Release -DTOLBRANE_TESTS=OFF -DTOLBRANE_BENCH=OFF \
        -DTOLBRANE_PYTHON=OFF -DTOLBRANE_R=OFF && cmake --build "$release_build" -j2 --target tolbrane; } \
      >>"$work/release.log" 2>&1 || { tail -n 30 "$work/release.log" >&2; exit 1; }
  fi
  echo "$release_build/tolbrane"
}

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

# runs matrix_run with BUILDER (reference or engine) on TABLE into OUT.pairs
run_matrix() {
  local out=$1 builder=$2 table=$3 threads=$4
  timed "$out" "$build/bench/matrix_run" "$builder" "$table" "$out.pairs" "$threads" 0.95
}

# whether the pair lines of the tool's OUT.mi are those of matrix_run's PAIRS
same_pairs() { tail -n +2 "$1.mi" | cmp -s - "$2.pairs"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a / b}'; }
megabytes() { awk -v k="$1" 'BEGIN{printf "%.0f", k / 1024}'; }
# seconds for all pairs from seconds for the first GENES genes' pairs
per_pair() { awk -v t="$1" -v g="$2" -v p="$3" 'BEGIN{printf "%.1f", t / (g * (g - 1) / 2) * p}'; }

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
    "$build/bench/make_table" --single-cell "$genes" "$cells" 7 "${options[@]+"${options[@]}"}" --mtx "$directory" \
      --gzip >/dev/null
    touch "$directory/complete"
  fi
  echo "$directory"
}

reference_section() {
  echo "== the reference builder against the engine (matrix_run) and the tool"
  # genes, samples, and the genes the reference runs on (0 = all)
  local shapes=("2000 128 0" "12625 128 0" "20000 1000 2000" "5000 10000 500")
  [ "$quick" = no ] || shapes=("2000 128 0" "1000 300 300")
  printf '%-12s %10s %13s %10s %8s %8s %9s %9s %9s %7s %11s %s\n' table pairs "reference 1t" "engine 1t" \
    "tool 1t" "tool 2t" ref/engine ref/tool1 ref/tool2 1t/2t "peak MB 2t" identical
  for shape in "${shapes[@]}"; do
    read -r genes samples subset <<<"$shape"
    local name=${genes}x${samples} out=$work/ref table pairs ref ref_note identical=yes
    table=$(dense_table "$genes" "$samples")
    pairs=$((genes * (genes - 1) / 2))
    read -r tool1 _ < <(run_tool "$out.t1" "$tool" "$table" 1 0.95)
    read -r tool2 peak2 < <(run_tool "$out.t2" "$tool" "$table" 2 0.95)
    same_files "$out.t1" "$out.t2" || identical=NO
    read -r engine _ < <(run_matrix "$out.engine" engine "$table" 1)
    same_pairs "$out.t1" "$out.engine" || identical=NO
    if [ "$subset" -eq 0 ]; then
      read -r ref _ < <(run_matrix "$out.ref" reference "$table" 1)
      cmp -s "$out.ref.pairs" "$out.engine.pairs" || identical=NO
      ref_note=$ref
    else
      # The reference on the first genes, against the engine on the same.
      local part=$work/$name.first$subset.txt
      head -n $((subset + 1)) "$table" >"$part"
      read -r ref_part _ < <(run_matrix "$out.ref" reference "$part" 1)
      run_matrix "$out.part" engine "$part" 1 >/dev/null
      cmp -s "$out.ref.pairs" "$out.part.pairs" || identical=NO
      ref=$(per_pair "$ref_part" "$subset" "$pairs")
      ref_note="$ref*"
    fi
    printf '%-12s %10d %13s %10.2f %8.2f %8.2f %9s %9s %9s %7s %11s %s\n' "$name" "$pairs" "$ref_note" "$engine" \
      "$tool1" "$tool2" "$(ratio "$ref" "$engine")" "$(ratio "$ref" "$tool1")" "$(ratio "$ref" "$tool2")" \
      "$(ratio "$tool1" "$tool2")" "$(megabytes "$peak2")" "$identical"
    rm -f "$out".*.pairs "$out".*.mi "$out".*.flt
  done
  echo "* reference run on the first genes only and extrapolated per pair"
}

links_section() {
  local earlier
  earlier=$(release_tool)
  echo "== the tool of release $release against this one, scoring by links"
  printf '%-12s %9s %11s %9s %9s %11s %7s %11s %9s %s\n' table threshold "release 2t" "this 2t" "this 1t" \
    release/this 1t/2t "release MB" "this MB" identical
  local rows=("12625 128 0.95" "12625 128 0.5" "12625 128 0.2" "12625 128 0" "47000 271 0.95" "100000 128 0.95")
  [ "$quick" = no ] || rows=("2000 128 0.95" "2000 128 0.5")
  for row in "${rows[@]}"; do
    read -r genes samples threshold <<<"$row"
    local name=${genes}x${samples} table out=$work/links identical=yes
    table=$(dense_table "$genes" "$samples")
    read -r before before_peak < <(run_tool "$out.r2" "$earlier" "$table" 2 "$threshold")
    read -r now2 now_peak < <(run_tool "$out.l2" "$tool" "$table" 2 "$threshold")
    read -r now1 _ < <(run_tool "$out.l1" "$tool" "$table" 1 "$threshold")
    same_files "$out.r2" "$out.l2" && same_files "$out.l2" "$out.l1" || identical=NO
    printf '%-12s %9s %11.2f %9.2f %9.2f %11s %7s %11s %9s %s\n' "$name" "$threshold" "$before" "$now2" "$now1" \
      "$(ratio "$before" "$now2")" "$(ratio "$now1" "$now2")" "$(megabytes "$before_peak")" "$(megabytes "$now_peak")" \
      "$identical"
    rm -f "$out".*.mi "$out".*.flt
  done
}

single_cell_section() {
  local earlier
  earlier=$(release_tool)
  echo "== single-cell tables from .mtx.gz: release $release against this one, 2 threads"
  printf '%-20s %12s %11s %9s %13s %11s %9s %s\n' "genes x cells" pairs "release 2t" "this 2t" release/this \
    "release MB" "this MB" identical
  # genes, cells, the genes the release runs on (0 = all), counts or log
  local shapes=("20000 2000 0 counts" "20000 20000 0 counts" "20000 20000 0 log" "20000 100000 2000 counts")
  [ "$quick" = no ] || shapes=("600 3000 0 counts" "600 3000 0 log")
  for shape in "${shapes[@]}"; do
    read -r genes cells subset form <<<"$shape"
    local name=${genes}x${cells} directory out=$work/sc pairs before before_note before_peak=- identical=yes
    [ "$form" = log ] && name="$name log"
    directory=$(single_cell_directory "$genes" "$cells" "$form")
    pairs=$((genes * (genes - 1) / 2))
    read -r now now_peak < <(run_tool "$out.s2" "$tool" "$directory" 2 0.95)
    if [ "$subset" -eq 0 ]; then
      read -r before before_peak < <(run_tool "$out.r2" "$earlier" "$directory" 2 0.95)
      same_files "$out.r2" "$out.s2" || identical=NO
      before_note=$before
      before_peak=$(megabytes "$before_peak")
    else
      # The release on a table of the first genes' size, per pair.
      local part
      part=$(single_cell_directory "$subset" "$cells" "$form")
      read -r before_part _ < <(run_tool "$out.r2" "$earlier" "$part" 2 0.95)
      run_tool "$out.p2" "$tool" "$part" 2 0.95 >/dev/null
      same_files "$out.r2" "$out.p2" || identical=NO
      before=$(per_pair "$before_part" "$subset" "$pairs")
      before_note="$before*"
    fi
    printf '%-20s %12d %11s %9.2f %13s %11s %9s %s\n' "$name" "$pairs" "$before_note" "$now" \
      "$(ratio "$before" "$now")" "$before_peak" "$(megabytes "$now_peak")" "$identical"
    rm -f "$out".*.mi "$out".*.flt
  done
  echo "* a table of 2,000 genes of the same model and cells, extrapolated per pair (whole runs: loading included)"
}

scoring_section() {
  local table shape=(12625 128)
  [ "$quick" = no ] || shape=(2000 128)
  table=$(dense_table "${shape[@]}")
  echo "== the scoring step alone on ${shape[0]}x${shape[1]}"
  printf '%-34s %9s %9s\n' "" "1 thread" "2 threads"
  read -r score1 matrix_score1 < <("$build/bench/score_time" "$table" 1)
  read -r score2 matrix_score2 < <("$build/bench/score_time" "$table" 2)
  printf '%-34s %9s %9s\n' "tool engine (score_time)" "$score1" "$score2"
  printf '%-34s %9s %9s\n' "tool matrix + engine" "$matrix_score1" "$matrix_score2"
  if cmake --build "$build" -j2 --target tolbrane_python >>"$work/build.log" 2>&1 && [ -d "$build/python" ]; then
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
  esac
  echo
done
echo "work folder: $work"
