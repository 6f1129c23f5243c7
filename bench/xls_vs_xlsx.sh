#!/usr/bin/env bash
# Reading a 65,535-row x 20-column price list as .xls against reading it as xlsx: whole
# `korvalen-cli read --summary` processes in turns (xls, xlsx, xls, ...), so both sides see the
# same load. The xlsx comes from bench_gen_pricelist (65,534 rows below the header); the .xls holds
# the same cells, typed as the xlsx types them (shared strings, numbers, dates with a date format,
# booleans), written by bench/xls_writer.py as BIFF8 and checked to read back to the same texts.
# Usage: bench/xls_vs_xlsx.sh [BUILD_DIR] [ROUNDS]   (needs Debian's python3 with python3-openpyxl, and GNU time)
set -euo pipefail
cd "$(dirname "$0")/.."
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
    "$cli" read "$xlsx" >"$tmp/xlsx.json"
    "$cli" read "$tmp/new.xls" >"$tmp/xls.json"
    python3 - "$tmp/xlsx.json" "$tmp/xls.json" <<'EOF'
import json, sys
a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:])
if (a["header"], a["rows"]) != (b["header"], b["rows"]):
    sys.exit("the .xls does not read back to the xlsx's header and rows")
EOF
    mv "$tmp/new.xls" "$xls"
fi

sum_xls=$("$cli" read "$xls" --summary)
sum_xlsx=$("$cli" read "$xlsx" --summary)
echo "xls:  $sum_xls ($(du -h "$xls" | cut -f1))"
echo "xlsx: $sum_xlsx ($(du -h "$xlsx" | cut -f1))"
[[ $sum_xls == "$sum_xlsx" ]] || { echo "the two files differ" >&2; exit 1; }

# One line per run: side, wall s, user s, system s, peak KB. One warm-up pair is not counted.
run() {
    /usr/bin/time -f "$1 %e %U %S %M" -a -o "$tmp/times" "$cli" read "$2" --summary >/dev/null
}
run warmup "$xls"
run warmup "$xlsx"
for _ in $(seq "$rounds"); do
    run xls "$xls"
    run xlsx "$xlsx"
done
echo "$rounds pairs, load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
python3 - "$tmp/times" <<'EOF'
import statistics, sys
runs = {"xls": [], "xlsx": []}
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
    ratios = [c[i] / x[i] for c, x in zip(runs["xls"], runs["xlsx"])]
    show("ratio", ratios, "xls/xlsx, pair by pair")
EOF
