#!/usr/bin/env bash
# korvalen-cli read and transform show their progress on standard error only when it is a terminal.
set -euo pipefail
examples=$PWD/examples
source "$(dirname "$0")/../support/cli_common.sh"
cp "$examples/template.xlsx" "$examples/supplier_de.xlsx" .

# Not a terminal: nothing more than before on standard error.
"$cli" read supplier_de.xlsx --summary >/dev/null 2>err.txt
[[ ! -s err.txt ]] || fail "read wrote to a file: $(cat -A err.txt)"
"$cli" transform --lang en --template template.xlsx --out out.csv supplier_de.xlsx >/dev/null 2>err.txt
grep -q 'Reading\|Writing\|Transforming' err.txt && fail "transform wrote progress to a file: $(cat err.txt)"

# A terminal (script(1) gives the command one): the line with its label, wiped at the end.
if $under_wine; then
  # Wine's console redraws every character with its own escape sequences, so the line cannot be compared.
  echo "progress: the terminal check is skipped under Wine"
  exit 0
fi
out=$(script -qec "'$cli' read supplier_de.xlsx --summary" /dev/null)
[[ $out == *"Reading supplier_de.xlsx (1 of 1)"* ]] || fail "read on a terminal: $out"
[[ $out == *'{"sheet":'* ]] || fail "read's output: $out"
out=$(script -qec "'$cli' transform --lang en --template template.xlsx --out out2.csv supplier_de.xlsx" /dev/null)
[[ $out == *"Reading supplier_de.xlsx (1 of 1)"* && $out == *"Writing out2.csv"* ]] ||
    fail "transform on a terminal: $out"
cmp -s out.csv out2.csv || fail "the export differs on a terminal"
echo "progress ok"
