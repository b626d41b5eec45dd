#!/usr/bin/env bash
# Runs the built tool on small tables natively and under QEMU as three
# processors: plain x86-64 (qemu64: no POPCNT, no AVX), AVX2 without BMI1 and
# BMI2 (where a unit built with BMI instructions would die), and every
# feature QEMU has (max). Each processor takes the widest code it can run (the
# tests check that choice as a function of the features); here every run's
# result files, standard output and exit status must be the native run's,
# byte for byte.
#
#   .ci/processor_models.sh TOOL
set -euo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A dense table with values of three decimals (the reader's scanners), 200
# samples (bit sets of four words).
awk -v genes=240 -v samples=200 'BEGIN {
  srand(11); printf "ID\tName"; for (s = 1; s <= samples; s++) printf "\tS%d", s; print ""
  for (g = 1; g <= genes; g++) {
    base = 1 + int(rand() * 12); spread = rand() * 3; printf "G%d\tgene%d", g, g
    for (s = 1; s <= samples; s++) {
      v = base + spread * (rand() + rand() - 1)
      if (g % 5 == 0) v = base + (s % 3 == 0) * 2.5
      if (g % 11 == 0) v = 0
      printf "\t%.3f", v
    }
    print ""
  }
}' >"$work/dense.txt"

# A 10x directory of single-cell counts, 5,000 cells, genes in six modules of
# cells: genes mostly 0 are held by their exceptions, and pairs are counted by
# walks and intersections.
mkdir "$work/cells"
awk -v genes=150 -v cells=5000 -v dir="$work/cells" 'BEGIN {
  srand(5); entries = 0
  for (c = 1; c <= cells; c++) {
    for (m = 0; m < 6; m++) active[m] = rand() < 0.08
    for (g = 1; g <= genes; g++) {
      share = active[g % 6] ? 0.9 : (g % 4 == 0 ? 0.3 : 0.01)
      if (rand() < share) { count[++entries] = g " " c " " (1 + int(-log(rand()) * (1 + g % 6))) }
    }
  }
  matrix = dir "/matrix.mtx"
  print "%%MatrixMarket matrix coordinate integer general" >matrix
  print genes, cells, entries >matrix
  for (e = 1; e <= entries; e++) print count[e] >matrix
  for (g = 1; g <= genes; g++) printf "ENSG%05d\tgene%d\tGene Expression\n", g, g >(dir "/features.tsv")
  for (c = 1; c <= cells; c++) printf "CELL%05d-1\n", c >(dir "/barcodes.tsv")
}'

# run NAME INPUT [RUNNER...]: the tool's files and output in $work/NAME
run() {
  local name=$1 input=$2
  shift 2
  mkdir -p "$work/$name"
  local status=0
  (cd "$work/$name" && "$@" "$tool" -i "$input" -o out.mi -f out.flt -s 0.3 >stdout 2>stderr) || status=$?
  echo "$status" >"$work/$name/status"
}

failed=0
for input in "$root/examples/expression.txt" "$work/dense.txt" "$work/cells"; do
  label=$(basename "$input")
  run "native-$label" "$input"
  same=yes
  for model in qemu64 Haswell,-bmi1,-bmi2 max; do
    run "$model-$label" "$input" qemu-x86_64 -cpu "$model"
    for file in out.mi out.flt stdout status; do
      if ! cmp -s "$work/native-$label/$file" "$work/$model-$label/$file"; then
        echo "processor $model, $label: $file differs from the native run" >&2
        same=no
        failed=1
      fi
    done
  done
  [ "$same" = no ] || echo "$label: $(wc -l <"$work/native-$label/out.mi") pair lines, the same on qemu64, Haswell without BMI, max"
done
exit $failed
