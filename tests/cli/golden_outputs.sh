#!/bin/sh
# Records what a fixed set of orbela-calc runs prints, so two builds can be compared byte for byte
# before and after a change that must not move a digit:
#
#     tests/cli/golden_outputs.sh OLD/orbela-calc /tmp/before
#     tests/cli/golden_outputs.sh build/orbela-calc /tmp/after
#     diff -r /tmp/before /tmp/after
#
# Each run leaves NAME.out (standard output), NAME.err (standard error) and NAME.rc (exit status);
# a workbook is kept as NAME.xlsx.json, its cells as openpyxl reads them, the date saved left out
# (it is the clock's). The samples are generated here, the same every time: 10 000 rows with bad
# rows among them (texts, blanks, negative and fractional counts, more aberrations than the grid,
# a formula, a quoted comma, a quote never closed at the end).
set -u
calc=$(realpath "$1")
out=$2
here=$(cd "$(dirname "$0")/../.." && pwd)
data="$here/examples/calibration-example.dat"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk 'BEGIN {
  print "sample,aberrations,cells,comment"
  for (i = 1; i <= 10000; i++) {
    a = (i * 37) % 420; c = 200 + (i * 53) % 1800
    if (i % 997 == 0) a = "x" i
    else if (i % 1009 == 0) c = ""
    else if (i % 1013 == 0) a = -3
    else if (i % 1019 == 0) c = "1.5"
    else if (i % 1021 == 0) c = 0
    else if (i % 1031 == 0) { printf "\"=1+%d\",%s,%s,\"a, b\"\n", i, a, c; continue }
    else if (i % 1033 == 0) { printf " S%d ,%s,%s,\n", i, a, c; continue }
    else if (i % 1039 == 0) { printf "S%d,%s,%s,x\"y\n", i, a, c; continue }
    printf "S%d,%s,%s,\n", i, a, c
  }
  print "\"tail,1,100"
}' > "$work/samples.csv"

n=0
run() {
  name=$1
  shift
  n=$((n + 1))
  (cd "$work" && "$calc" "$@" > "$out/$name.out" 2> "$out/$name.err")
  echo $? > "$out/$name.rc"
}
xlsx() {
  /usr/bin/python3 - "$1" > "$2" << 'EOF'
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = {}
for sheet in book.worksheets:
    rows = []
    for row in sheet.iter_rows():
        cells = [[c.data_type, c.value] for c in row]
        if cells and cells[0][1] == "date":
            cells = cells[:1]
        rows.append(cells)
    out[sheet.title] = {"freeze": sheet.freeze_panes, "rows": rows}
print(json.dumps(out, indent=0, default=str))
EOF
  rm -f "$1"
}

for json in "" --json; do
  j=${json:+_json}
  run fit$j fit "$data" $json
  run dose$j dose --calibration "$data" --aberrations 100 --cells 500 $json
  run dose_typed$j dose --c 0.0029 --b 0.023 --a 0.043 --aberrations 100 --cells 500 $json
  run dose_zero$j dose --calibration "$data" --aberrations 0 --cells 500 $json
  run dose_beyond$j dose --calibration "$data" --aberrations 1234 --cells 2000 $json
  run dose_linear$j dose --c 0.001 --b 0.05 --a 0 --aberrations 30 --cells 500 $json
  run dose_quadratic$j dose --c 0 --b 0 --a 0.06 --aberrations 30 --cells 500 $json
  run dose_below$j dose --c 0.01 --b 0.02 --a 0.06 --aberrations 1 --cells 1000 $json
  run dose_negative_a$j dose --c 0.001 --b 0.05 --a -0.001 --aberrations 400 --cells 500 $json
  run dose_bad$j dose --c 0.001 --b x --a 0.06 --aberrations 3 --cells 500 $json
  run dose_cells0$j dose --calibration "$data" --aberrations 3 --cells 0 $json
  run pbe$j pbe --c 0.001 --b 0.02 --a 0.06 --counts 450,30,12,5,3 --d0 2.7 $json
  run mcell$j mcell --calibration "$data" --dose 1.9 --cells 500 $json
  run mcell_low$j mcell --calibration "$data" --dose 0.05 --cells 100 $json
  run gfunction$j gfunction --calibration "$data" --t 2 --t0 2 --aberrations 100 --cells 500 $json
  run odds$j odds --c 0.0019 --b 0.02 --a 0.04 --dose 0.05 --aberrations 1 --cells 1000 $json
  run uncertainty_counts$j uncertainty --calibration "$data" --counts 302,28,22,8,1 $json
  run uncertainty_posterior$j uncertainty --calibration "$data" --aberrations 100 --cells 361 --thresholds "1;1.5;2" --prior-max 10 --posterior-level 95 $json
  run uncertainty_typed$j uncertainty --c 0.001 --b 0.02 --a 0.06 --var-c 1e-7 --var-b 4e-6 --var-a 2e-6 --cov-cb -1e-7 --cov-ca 1e-8 --cov-ba -2e-6 --aberrations 50 --cells 500 $json
  run uncertainty_nocov$j uncertainty --c 0.001 --b 0.02 --a 0.06 --aberrations 50 --cells 500 $json
  run uncertainty_g$j uncertainty --calibration "$data" --aberrations 80 --cells 500 --t 3 --t0 2 $json
  run uncertainty_zero$j uncertainty --calibration "$data" --aberrations 0 --cells 500 $json
  run dolphin$j dolphin --calibration "$data" --counts 302,28,22,8,1 --d0 2.7 $json
  run heterogeneous$j heterogeneous --calibration "$data" --counts 160,55,19,17,9,4 --d0 2.7 $json
  run limits$j characteristic-limits --c 0.0013 --b 0.021 --a 0.063 --control-aberrations 4 --control-cells 1000 --cell-numbers 20,100,500 --aberrations 3 --cells 500 $json
  run limits_rate$j characteristic-limits --c 0.0013 --b 0.021 --a 0.063 --background-rate 0.001 $json
  run translocations$j translocations --calibration "$data" --painted "1,2,4;3,5,6" --sex male --age 45 --smoker --aberrations 40 --cells 1000 $json
  run translocations_factor$j translocations --calibration "$data" --genome-factor 0.3 --background-yield 0.005 --background-yield-sd 0.001 --aberrations 3 --cells 1000 $json
done
run report report --calibration "$data" --aberrations 100 --cells 500
run report_beyond report --calibration "$data" --aberrations 1234 --cells 2000
run dose_samples dose --calibration "$data" --samples "$work/samples.csv" --xlsx dose.xlsx
xlsx "$work/dose.xlsx" "$out/dose_samples.xlsx.json"
run dose_samples_example dose --calibration "$data" --samples "$here/examples/samples-example.csv"
run uncertainty_samples uncertainty --calibration "$data" --samples "$work/samples.csv" --xlsx unc.xlsx
xlsx "$work/unc.xlsx" "$out/uncertainty_samples.xlsx.json"
run uncertainty_samples_typed uncertainty --c 0.001 --b 0.02 --a 0.06 --var-c 1e-7 --var-b 4e-6 --var-a 2e-6 --samples "$here/examples/samples-example.csv"
echo "$n runs into $out"
