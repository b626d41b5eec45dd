#!/usr/bin/env bash
# What the optional results add to a whole run of the tool, side by side on
# one seeded 12,625 x 128 table (the size of a classic microarray study):
# runs without them and with the report, GraphML file and node table (and
# once more with DPI as well) alternate, ROUNDS times each, so that the load
# of a shared machine falls on both alike. Prints each run's wall and
# processor seconds, the medians and their ratios, and checks that the pair
# list and the filtered table are the same with and without the report.
#
#   bench/network_cost.sh BUILD_DIR [WORK_DIR] [ROUNDS] [THRESHOLD]
#
# BUILD_DIR holds a built tolbrane and bench/make_table (configure with
# -DTOLBRANE_BENCH=ON -DCMAKE_BUILD_TYPE=Release). ROUNDS defaults to 5,
# THRESHOLD to 0.5 (about as many links as a study looks at).
set -euo pipefail
build=$(cd "$1" && pwd)
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/tolbrane-network-cost-XXXXXX")}
rounds=${3:-5}
threshold=${4:-0.5}
mkdir -p "$work"
table=$work/table_12625x128.txt
[ -s "$table" ] || "$build/bench/make_table" 12625 128 >"$table"

# run NAME ARGS...: one run of the tool; appends "wall processor" to NAME.times
run() {
  local name=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/$name.time" "$build/tolbrane" -i "$table" -s "$threshold" -t 2 \
    -o "$work/$name.mi" -f "$work/$name.flt" "$@" >/dev/null 2>"$work/$name.err"
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/$name.time" >>"$work/$name.times"
}

rm -f "$work"/*.times
for ((k = 0; k < rounds; k++)); do
  run plain
  run outputs -r "$work/run.html" -g "$work/run.graphml" -n "$work/run.tsv"
  run dpi -r "$work/dpi.html" -g "$work/dpi.graphml" -n "$work/dpi.tsv" -d 0
done
cmp -s "$work/plain.mi" "$work/outputs.mi" && cmp -s "$work/plain.flt" "$work/outputs.flt" ||
  { echo "the pair list or the filtered table changed with the optional results" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "table 12,625 x 128, threshold $threshold, 2 threads, $rounds rounds; links: $(($(wc -l <"$work/plain.mi") - 1)), after DPI: $(($(wc -l <"$work/dpi.mi") - 1))"
echo "report $(stat -c %s "$work/run.html") bytes; $(tail -n 1 "$work/dpi.err")"
for name in plain outputs dpi; do
  echo "$name: wall $(cut -d' ' -f1 "$work/$name.times" | tr '\n' ' ')| processor $(cut -d' ' -f2 "$work/$name.times" | tr '\n' ' ')"
done
plain_wall=$(cut -d' ' -f1 "$work/plain.times" | median)
plain_cpu=$(cut -d' ' -f2 "$work/plain.times" | median)
for name in outputs dpi; do
  wall=$(cut -d' ' -f1 "$work/$name.times" | median)
  cpu=$(cut -d' ' -f2 "$work/$name.times" | median)
  awk -v n="$name" -v w="$wall" -v c="$cpu" -v pw="$plain_wall" -v pc="$plain_cpu" 'BEGIN {
    printf "%s against plain: median wall %.2f s / %.2f s = %.3f, processor %.2f s / %.2f s = %.3f\n",
           n, w, pw, w / pw, c, pc, c / pc }'
done
