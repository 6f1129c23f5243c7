#!/usr/bin/env bash
# Workbook reader benchmark: generates the price lists into bench/data/, then times our reader,
# the libdeflate inflate-and-count baseline and openpyxl (read-only) side by side.
# Usage: bench/run_reader_bench.sh [BUILD_DIR] [RUNS]   (openpyxl on the 200k file: OPENPYXL_200K=1)
# BEFORE=path/to/an/older/bench_read_bench runs that build's reader in turns with this one, for a
# before/after comparison under the same load.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
mkdir -p bench/data
for rows in 200000 20000; do
    file=bench/data/pricelist_$((rows / 1000))k.xlsx
    [[ -f $file ]] || "$build"/bin/bench_gen_pricelist "$file" "$rows"
done
py=/usr/bin/python3

for size in 200k 20k; do
    file=bench/data/pricelist_$size.xlsx
    echo "== $file ($(du -h "$file" | cut -f1))"
    if [[ -n ${BEFORE:-} ]]; then
        for round in 1 2 3; do
            echo "-- before, round $round"; "$BEFORE" "$file" "$runs"
            echo "-- after, round $round"; "$build"/bin/bench_read_bench "$file" "$runs"
        done
        continue
    fi
    "$build"/bin/bench_read_bench "$file" "$runs" | tee /tmp/korvalen_reader_bench.txt
    reader_ms=$(awk '/^reader/ {print $3}' /tmp/korvalen_reader_bench.txt)
    if [[ $size == 20k || ${OPENPYXL_200K:-0} == 1 ]]; then
        best=""
        for _ in 1 2 3; do
            t=$($py bench/openpyxl_read.py "$file" | cut -d' ' -f1)
            best=$(awk -v a="$t" -v b="${best:-1e9}" 'BEGIN {print (a < b) ? a : b}')
        done
        awk -v p="$best" -v r="$reader_ms" 'BEGIN {printf "openpyxl  wall %7.0f ms  (read-only, every cell to str)\nratio openpyxl/reader %.1f\n", p * 1000, p * 1000 / r}'
    fi
done
