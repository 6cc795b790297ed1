#!/bin/sh
# ORBELA's batches against their peers in R and SciPy, as whole processes taking turns.
#
#     bench/peers/compare.sh build/orbela-calc [RUNS] [CPU]
#
# Generates the inputs (1 000 000 and 10 000 rows: (i 37) mod 420 aberrations in
# 200 + (i 53) mod 1800 cells, on examples/calibration-example.dat), checks first that each peer
# agrees with ORBELA (bench/peers/*: 1e-6 relative, or the 4 decimals ORBELA shows), and only then
# times: RUNS (at least 5) alternating runs of each command, ORBELA and its peer both pinned to CPU
# with taskset for the one-core figures, ORBELA alone on every core the process may use for the
# scaling; prints each median and the median ratio peer / ORBELA. Needs scripts/install-deps --bench.
set -eu
calc=$(realpath "$1")
runs=${2:-5}
cpu=${3:-0}
here=$(cd "$(dirname "$0")/../.." && pwd)
data="$here/examples/calibration-example.dat"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ "$runs" -ge 5 ] || { echo "at least 5 runs" >&2; exit 2; }

samples() {
  awk -v n="$1" 'BEGIN { print "sample,aberrations,cells"
    for (i = 1; i <= n; i++) printf "S%d,%d,%d\n", i, (i * 37) % 420, 200 + (i * 53) % 1800 }'
}
samples 1000000 > "$work/1m.csv"
samples 10000 > "$work/10k.csv"
"$calc" fit "$data" > "$work/fit.txt"
coefficients=$(awk '$1 == "c" || $1 == "b" || $1 == "a" { printf "%s ", $3 }' "$work/fit.txt")

# The agreement, before any timing.
"$calc" dose --calibration "$data" --samples "$work/1m.csv" > "$work/orbela-dose.csv" 2> /dev/null || true
# shellcheck disable=SC2086
Rscript "$here/bench/peers/dose_samples.R" "$work/1m.csv" $coefficients --check "$work/orbela-dose.csv"
"$calc" uncertainty --calibration "$data" --samples "$work/10k.csv" --methods merkle,delta \
  > "$work/orbela-unc.csv" 2> /dev/null || true
/usr/bin/python3 "$here/bench/peers/uncertainty_samples.py" "$work/10k.csv" "$work/fit.txt" \
  --check "$work/orbela-unc.csv"

# Seconds of one whole run of the command, its output thrown away.
seconds() {
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare NAME 'ORBELA COMMAND' 'PEER COMMAND': RUNS turns of each, pinned, then ORBELA unpinned.
compare() {
  name=$1 orbela=$2 peer=$3
  : > "$work/a" ; : > "$work/b" ; : > "$work/r" ; : > "$work/all"
  # shellcheck disable=SC2086
  seconds taskset -c "$cpu" $orbela > /dev/null # a warm-up, not counted
  i=0
  while [ "$i" -lt "$runs" ]; do
    # shellcheck disable=SC2086
    a=$(seconds taskset -c "$cpu" $orbela)
    b=0
    if [ -n "$peer" ]; then
      # shellcheck disable=SC2086
      b=$(seconds taskset -c "$cpu" $peer)
      echo "$b / $a" | bc -l >> "$work/r"
    fi
    # shellcheck disable=SC2086
    all=$(seconds $orbela)
    echo "$a" >> "$work/a"; echo "$b" >> "$work/b"; echo "$all" >> "$work/all"
    echo "$(echo "$a / $all" | bc -l)" >> "$work/s"
    i=$((i + 1))
  done
  printf '%s: ORBELA one core %.3f s, every core %.3f s (scaling %.2fx)' "$name" \
    "$(median < "$work/a")" "$(median < "$work/all")" "$(median < "$work/s")"
  [ -n "$peer" ] && printf '; peer one core %.3f s, peer / ORBELA %.2f' \
    "$(median < "$work/b")" "$(median < "$work/r")"
  printf '\n'
  rm -f "$work/s"
}

compare "dose --samples, 1 000 000 rows" \
  "$calc dose --calibration $data --samples $work/1m.csv" \
  "Rscript $here/bench/peers/dose_samples.R $work/1m.csv $coefficients"
compare "uncertainty --samples --methods merkle,delta, 10 000 rows" \
  "$calc uncertainty --calibration $data --samples $work/10k.csv --methods merkle,delta" \
  "/usr/bin/python3 $here/bench/peers/uncertainty_samples.py $work/10k.csv $work/fit.txt"
compare "uncertainty --samples with the posterior, 10 000 rows" \
  "$calc uncertainty --calibration $data --samples $work/10k.csv" ""
