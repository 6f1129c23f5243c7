# shellcheck shell=bash
# What the file-format benchmarks share, sourced by them: `read_back_same CLI FILE_A FILE_B` fails
# unless both read to the same header and rows, and `reads_in_turns CLI ROUNDS NAME_A FILE_A
# NAME_B FILE_B` times whole `korvalen-cli read --summary` processes in turns (A, B, A, ...), so
# both sides see the same load, and prints min / median / max of wall, CPU and peak RSS of each
# side and of the A/B ratio pair by pair. Needs GNU time.

read_back_same() {
    local dir status=0
    dir=$(mktemp -d)
    "$1" read "$2" >"$dir/a.json"
    "$1" read "$3" >"$dir/b.json"
    python3 - "$dir/a.json" "$dir/b.json" <<'EOF' || status=1
import json, sys
a, b = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:])
if (a["header"], a["rows"]) != (b["header"], b["rows"]):
    sys.exit("the two files do not read to the same header and rows")
EOF
    rm -rf "$dir"
    return $status
}

reads_in_turns() {
    local cli=$1 rounds=$2 a=$3 file_a=$4 b=$5 file_b=$6 times
    times=$(mktemp)
    # One line per run: side, wall s, user s, system s, peak KB. One warm-up pair is not counted.
    run() { /usr/bin/time -f "$1 %e %U %S %M" -a -o "$times" "$cli" read "$2" --summary >/dev/null; }
    run warmup "$file_a"
    run warmup "$file_b"
    for _ in $(seq "$rounds"); do
        run "$a" "$file_a"
        run "$b" "$file_b"
    done
    echo "$rounds pairs, load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
    python3 - "$times" "$a" "$b" <<'EOF'
import statistics, sys
a, b = sys.argv[2], sys.argv[3]
runs = {a: [], b: []}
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
    ratios = [x[i] / y[i] for x, y in zip(runs[a], runs[b])]
    show("ratio", ratios, f"{a}/{b}, pair by pair")
EOF
    rm -f "$times"
}
