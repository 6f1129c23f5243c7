#!/usr/bin/env bash
# Reading the 200,000-row price list as CSV against reading it as xlsx, whole `korvalen-cli read
# --summary` processes in turns (CSV, xlsx, CSV, ...), so both sides see the same load.
# The CSV holds the cell texts the program reads from the xlsx, written as a German Excel writes
# "CSV UTF-8": byte order mark, ';', CRLF, quotes only where needed. It is made once and checked
# to read back to the same header and rows.
# Usage: bench/text_vs_xlsx.sh [BUILD_DIR] [ROUNDS]   (needs python3 and GNU time)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-10}
cli=$build/bin/korvalen-cli
for tool in "$cli" "$build/bin/bench_gen_pricelist"; do
    [[ -x $tool ]] || { echo "$tool is missing: build it first (scripts/build.sh $build -DKORVALEN_GUI=OFF)" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is missing" >&2; exit 1; }

xlsx=bench/data/pricelist_200k.xlsx
csv=bench/data/pricelist_200k.csv
mkdir -p bench/data
[[ -f $xlsx ]] || "$build"/bin/bench_gen_pricelist "$xlsx" 200000
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [[ ! -f $csv || $csv -ot $xlsx ]]; then
    echo "writing $csv from $xlsx"
    "$cli" read "$xlsx" >"$tmp/xlsx.json"
    python3 - "$tmp/xlsx.json" "$tmp/new.csv" <<'EOF'
import csv, json, sys
table = json.load(open(sys.argv[1], encoding="utf-8"))
with open(sys.argv[2], "w", encoding="utf-8-sig", newline="") as f:
    out = csv.writer(f, delimiter=";", lineterminator="\r\n")
    out.writerow(table["header"])
    out.writerows(table["rows"])
EOF
    "$cli" read "$tmp/new.csv" >"$tmp/csv.json"
    python3 - "$tmp/xlsx.json" "$tmp/csv.json" <<'EOF'
import json, sys
a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:])
if (a["header"], a["rows"]) != (b["header"], b["rows"]):
    sys.exit("the CSV does not read back to the xlsx's header and rows")
EOF
    mv "$tmp/new.csv" "$csv"
fi

# Only the row and column counts can agree: the sheet is named after the file for a CSV.
sum_csv=$("$cli" read "$csv" --summary)
sum_xlsx=$("$cli" read "$xlsx" --summary)
echo "csv:  $sum_csv ($(du -h "$csv" | cut -f1))"
echo "xlsx: $sum_xlsx ($(du -h "$xlsx" | cut -f1))"
[[ ${sum_csv#*\"rows\"} == "${sum_xlsx#*\"rows\"}" ]] || { echo "the two files differ in rows or columns" >&2; exit 1; }

# One line per run: side, wall s, user s, system s, peak KB. One warm-up pair is not counted.
run() {
    /usr/bin/time -f "$1 %e %U %S %M" -a -o "$tmp/times" "$cli" read "$2" --summary >/dev/null
}
run warmup "$csv"
run warmup "$xlsx"
for _ in $(seq "$rounds"); do
    run csv "$csv"
    run xlsx "$xlsx"
done
echo "$rounds pairs, load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
python3 - "$tmp/times" <<'EOF'
import statistics, sys
runs = {"csv": [], "xlsx": []}
for line in open(sys.argv[1]):
    side, wall, user, system, peak = line.split()
    if side in runs:
        runs[side].append((float(wall), float(user) + float(system), int(peak) / 1024))
def show(name, values, unit):
    print(f"  {name:5} min {min(values):8.3f}  median {statistics.median(values):8.3f}  max {max(values):8.3f} {unit}")
for i, (figure, unit) in enumerate([("wall", "s"), ("cpu", "s"), ("peak", "MiB")]):
    print(figure)
    for side in runs:
        show(side, [r[i] for r in runs[side]], unit)
    ratios = [c[i] / x[i] for c, x in zip(runs["csv"], runs["xlsx"])]
    show("ratio", ratios, "csv/xlsx, pair by pair")
EOF
