#!/usr/bin/env bash
# One step of the R package's tests, run by ctest (r/CMakeLists.txt sets the
# environment):
#   install   build the tarball if needed, install it into build/r/library
#   testthat  run r/tests/testthat against that installation (the tests that
#             compare with the tool run here)
#   check     R CMD check --no-manual on the tarball, reusing that
#             installation; fails on an ERROR or a WARNING
# Exits with 77 (ctest: skipped) and a note when R, Rcpp, Matrix or testthat is missing.
set -euo pipefail
step=$1
library=$TOLBRANE_R_BUILD_DIR/library
install_log=$TOLBRANE_R_BUILD_DIR/install.log

skip() { echo "R package tests skipped: $1"; exit 77; }
[ -n "${TOLBRANE_R:-}" ] && [ -x "$TOLBRANE_R" ] || skip "R was not found (Debian: r-base-dev)"
[ -n "${TOLBRANE_RSCRIPT:-}" ] && [ -x "$TOLBRANE_RSCRIPT" ] || skip "Rscript was not found (Debian: r-base-dev)"
for package in Rcpp Matrix testthat; do
  "$TOLBRANE_RSCRIPT" --vanilla -e "quit(status = !requireNamespace('$package', quietly = TRUE))" >/dev/null 2>&1 ||
    skip "the R package $package is missing (Debian: r-cran-$(echo "$package" | tr '[:upper:]' '[:lower:]'))"
done

case $step in
install)
  "$CMAKE_COMMAND" --build "$TOLBRANE_BUILD_DIR" --target r_package
  rm -rf "$library"
  mkdir -p "$library"
  # R builds the package one file at a time unless make is told otherwise.
  if ! MAKEFLAGS=-j2 "$TOLBRANE_R" CMD INSTALL -l "$library" "$TOLBRANE_R_TARBALL" >"$install_log" 2>&1; then
    cat "$install_log"
    exit 1
  fi
  tail -n 3 "$install_log"
  ;;
testthat)
  cd "$TOLBRANE_SOURCE_DIR"
  R_LIBS=$library "$TOLBRANE_RSCRIPT" --vanilla -e "
    .libPaths(c('$library', .libPaths()))
    testthat::test_dir('r/tests/testthat', package = 'tolbrane', load_package = 'installed',
                       reporter = 'summary', stop_on_failure = TRUE)"
  ;;
check)
  out=$TOLBRANE_R_BUILD_DIR/check
  rm -rf "$out"
  mkdir -p "$out"
  # The tests that need the tool and the source tree skip here: r.testthat runs them.
  env -u TOLBRANE_BIN -u TOLBRANE_SOURCE_DIR -u TOLBRANE_LIBRARY_EXAMPLE -u TOLBRANE_CHANGE_SHIM \
    "$TOLBRANE_R" CMD check --no-manual --install="check:$install_log" --library="$library" -o "$out" \
    "$TOLBRANE_R_TARBALL" || true
  log=$out/tolbrane.Rcheck/00check.log
  [ -f "$log" ] || { echo "R CMD check wrote no log"; exit 1; }
  status=$(grep '^Status:' "$log" || echo "Status: not finished")
  echo "$status"
  if echo "$status" | grep -Eq 'ERROR|WARNING|not finished'; then
    grep -B2 -A12 -E '\.\.\. (ERROR|WARNING)$' "$log" || true
    exit 1
  fi
  ;;
*)
  echo "unknown step $step" >&2
  exit 2
  ;;
esac
