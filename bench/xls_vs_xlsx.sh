#!/usr/bin/env bash
# Reading a 65,535-row x 20-column price list as .xls against reading it as xlsx: whole
# `korvalen-cli read --summary` processes in turns (xls, xlsx, xls, ...), so both sides see the
# same load. The xlsx comes from bench_gen_pricelist (65,534 rows below the header); the .xls holds
# the same cells, typed as the xlsx types them (shared strings, numbers, dates with a date format,
# booleans), written by bench/xls_writer.py as BIFF8 and checked to read back to the same texts.
# Usage: bench/xls_vs_xlsx.sh [BUILD_DIR] [ROUNDS]   (needs Debian's python3 with python3-openpyxl, and GNU time)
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

xlsx=bench/data/pricelist_65535.xlsx
xls=bench/data/pricelist_65535.xls
mkdir -p bench/data
[[ -f $xlsx ]] || "$build"/bin/bench_gen_pricelist "$xlsx" 65534
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [[ ! -f $xls || $xls -ot $xlsx ]]; then
    echo "writing $xls from $xlsx"
    /usr/bin/python3 bench/xls_writer.py --from-xlsx "$xlsx" "$tmp/new.xls"
    read_back_same "$cli" "$xlsx" "$tmp/new.xls"
    mv "$tmp/new.xls" "$xls"
fi

sum_xls=$("$cli" read "$xls" --summary)
sum_xlsx=$("$cli" read "$xlsx" --summary)
echo "xls:  $sum_xls ($(du -h "$xls" | cut -f1))"
echo "xlsx: $sum_xlsx ($(du -h "$xlsx" | cut -f1))"
[[ $sum_xls == "$sum_xlsx" ]] || { echo "the two files differ" >&2; exit 1; }

reads_in_turns "$cli" "$rounds" xls "$xls" xlsx "$xlsx"
