#!/bin/sh
# Which links are real, measured on the generator's tables: links at the
# default threshold beside the same tables with every gene shuffled, and what
# --fdr=0.05 lists and costs beside a -s 0 run, side by side.
# Usage: bench/significance_run.sh BUILD_DIR [GENES_FOR_TIMING]
set -eu
build=${1:?build folder}
timing_genes=${2:-1000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool="$build/tolbrane"
make_table="$build/bench/make_table"

links() { tail -n +2 "$1" | wc -l; }
seconds() {  # wall seconds of a run
    start=$(date +%s.%N)
    "$@" > /dev/null 2> "$work/err"
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

"$make_table" 12625 128 1 > "$work/ma.txt"
"$make_table" --single-cell 20000 271 1 --tsv "$work/sc.txt" > /dev/null
for t in ma sc; do
    python3 "$here/shuffle_genes.py" "$work/$t.txt" "$work/${t}_shuffled.txt" 7
done
echo "| table | links at 0.95 | links at 0.95, every gene shuffled |"
echo "|---|---|---|"
for t in ma sc; do
    "$tool" -i "$work/$t.txt" -o "$work/a.mi" -f "$work/a.flt" > /dev/null 2>&1
    "$tool" -i "$work/${t}_shuffled.txt" -o "$work/b.mi" -f "$work/b.flt" > /dev/null 2>&1
    echo "| $t | $(links "$work/a.mi") | $(links "$work/b.mi") |"
done

head -n $((timing_genes + 1)) "$work/ma.txt" > "$work/timing.txt"
python3 "$here/shuffle_genes.py" "$work/timing.txt" "$work/timing_shuffled.txt" 7
echo
echo "$timing_genes genes x 128 samples, 2 threads:"
for t in timing timing_shuffled; do
    plain=$(seconds "$tool" -i "$work/$t.txt" -s 0 -o "$work/a.mi" -f "$work/a.flt")
    fdr=$(seconds "$tool" -i "$work/$t.txt" -q 0.05 -o "$work/b.mi" -f "$work/b.flt" -e "$work/b.edges")
    echo "  $t: -s 0 ${plain}s, --fdr=0.05 ${fdr}s; $(cat "$work/err")"
done
