#!/usr/bin/env bash
# Reading the 200,000-row price list as CSV against reading it as xlsx, whole `korvalen-cli read
# --summary` processes in turns (CSV, xlsx, CSV, ...), so both sides see the same load.
# The CSV holds the cell texts the program reads from the xlsx, written as a German Excel writes
# "CSV UTF-8": byte order mark, ';', CRLF, quotes only where needed. It is made once and checked
# to read back to the same header and rows.
# Usage: bench/text_vs_xlsx.sh [BUILD_DIR] [ROUNDS]   (needs python3 and GNU time)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/read_in_turns.sh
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
    read_back_same "$cli" "$xlsx" "$tmp/new.csv"
    mv "$tmp/new.csv" "$csv"
fi

# Only the row and column counts can agree: the sheet is named after the file for a CSV.
sum_csv=$("$cli" read "$csv" --summary)
sum_xlsx=$("$cli" read "$xlsx" --summary)
echo "csv:  $sum_csv ($(du -h "$csv" | cut -f1))"
echo "xlsx: $sum_xlsx ($(du -h "$xlsx" | cut -f1))"
[[ ${sum_csv#*\"rows\"} == "${sum_xlsx#*\"rows\"}" ]] || { echo "the two files differ in rows or columns" >&2; exit 1; }

reads_in_turns "$cli" "$rounds" csv "$csv" xlsx "$xlsx"
