#!/usr/bin/env bash
# Frame times of the real window under Xvfb while it loads N copies of the 200,000-row price list
# (named on its command line, the first also as template) and then exports them through the save
# dialog: xlsx for one copy, CSV for more (2,000,000 rows exceed a sheet). Prints the window's
# first frame (start-up: fonts and GL objects, with or without files) apart from the frames of
# the load and of the export; the frame that waits for the user in the save dialog is left out.
# Usage: bench/window_frames.sh [BUILD_DIR] [N] [ROUNDS]   (needs Xvfb, xdotool, zenity)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
copies=${2:-10}
rounds=${3:-1}
exe=$build/bin/korvalen_matching
close=$build/bin/wm_close
source tests/support/smoke_common.sh
export GSETTINGS_BACKEND=memory
for tool in "$exe" "$close" "$build/bin/bench_gen_pricelist"; do
    [[ -x $tool ]] || fail "$tool is missing: build with the tests and benchmarks (scripts/build.sh $build)"
done

list=bench/data/pricelist_200k.xlsx
mkdir -p bench/data
[[ -f $list ]] || "$build"/bin/bench_gen_pricelist "$list" 200000
mkdir "$work/in"
names=()
for i in $(seq "$copies"); do
    ln "$list" "$work/in/price_list_$i.xlsx" 2>/dev/null || cp "$list" "$work/in/price_list_$i.xlsx"
    names+=("$work/in/price_list_$i.xlsx")
done
if ((copies == 1)); then out=export.xlsx; else out=export.csv; fi

start_display 1600x1000

# Until a frame without work follows the frames with work, as the log shows.
wait_idle() {
    for _ in $(seq 1200); do
        [[ -f $log ]] && awk -v from="$1" '$1 >= from && $3 == 1 {b = 1} $1 >= from && b && $3 == 0 {ok = 1} END {exit !ok}' "$log" && return 0
        sleep 0.1
    done
    fail "the work did not end within 120 s"
}
now_ms() { date +%s%3N; }

summary() {  # LABEL FROM TO [SKIP]: frames that started in [FROM, TO), less the one running at SKIP
    awk -v from="$2" -v to="$3" -v skip="${4:-0}" \
        '$1 >= from && $1 < to && !(skip && $1 <= skip && $1 + $2 >= skip) {print $2}' "$log" | sort -g |
        awk -v label="$1" '{ms[++n] = $1}
            END {
                if (!n) {printf "%-22s no frames\n", label; exit}
                p = int(n * 0.99); if (p < 1) p = 1
                printf "%-22s %4d frames  longest %7.1f ms  99th %6.1f ms  median %5.1f ms\n",
                       label, n, ms[n], ms[p], ms[int((n + 1) / 2)]
            }'
}

for round in $(seq "$rounds"); do
    log=$work/frames_$round.log
    mkdir -p "$work/app_$round"
    rm -f "$work/app_$round/$out"
    started=$(now_ms)
    (cd "$work/app_$round" && KORVALEN_FRAME_LOG=$log exec "$exe" --template "${names[0]}" "${names[@]}") \
        2>"$work/app.err" &
    app=$!
    pids+=($app)
    win=$(wait_for --name '^Korvalen Matching$') || fail "no window appeared: $(cat "$work/app.err")"
    wait_idle "$started"
    loaded=$(now_ms)

    # Ctrl+S held across a frame, then the name typed into the save dialog.
    xdotool mousemove --window "$win" 450 600
    xdotool windowfocus --sync "$win"
    xdotool keydown ctrl+s
    sleep 0.3
    xdotool keyup ctrl+s
    dialog=$(wait_for --class zenity) || fail "no save dialog appeared"
    sleep 1
    in_dialog=$(now_ms)  # the window's frame waits for the dialog meanwhile
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key ctrl+a
    xdotool type --delay 10 "$work/app_$round/$out"
    xdotool key Return
    while xdotool search --onlyvisible --class zenity >/dev/null 2>&1; do sleep 0.05; done
    dialog_gone=$(now_ms)
    wait_idle "$dialog_gone"
    [[ -s "$work/app_$round/$out" ]] || fail "no $out was written"
    exported=$(now_ms)
    "$close" "Korvalen Matching"
    wait "$app" || fail "the window ended with an error: $(cat "$work/app.err")"

    first=$(awk 'NR == 1 {print $1; exit}' "$log")
    echo "== round $round: $copies x 200,000 rows, load $(((loaded - started) / 1000)) s, export to $out"
    summary "first frame (start-up)" "$first" "$((${first%.*} + 1))"
    summary "load" "$((${first%.*} + 1))" "$loaded"
    summary "export" "$loaded" "$exported" "$in_dialog"
done
