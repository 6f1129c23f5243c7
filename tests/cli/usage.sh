#!/usr/bin/env bash
# korvalen-cli's own options: --help on standard output with status 0, --version, usage errors.
set -euo pipefail
source "$(dirname "$0")/../support/cli_common.sh"


"$cli" --help >out.txt 2>err.txt || fail "--help gave status $?"
grep -q '^usage:' out.txt && grep -q 'korvalen-cli \[DATA\] transform' out.txt || fail "--help: $(cat out.txt)"
grep -q 'are xlsx, xls, CSV or TSV files' out.txt || fail "--help does not name the formats read: $(cat out.txt)"
[[ ! -s err.txt ]] || fail "--help wrote to standard error: $(cat err.txt)"

[[ $("$cli" --version) == "Korvalen Matching 0.5.0" ]] || fail "--version: $("$cli" --version)"

for args in "" "--nope" "frobnicate"; do
    status=0
    # shellcheck disable=SC2086
    "$cli" $args >out.txt 2>err.txt || status=$?
    [[ $status == 2 ]] || fail "'$args' gave status $status"
    [[ ! -s out.txt ]] && grep -q '^usage:' err.txt || fail "'$args': usage not on standard error"
done
# A value the command cannot use: what is wrong with it on the first line, then the command's usage.
printf 'A;B\n1;2\n' >s.csv
while IFS='|' read -r args message; do
    status=0
    # shellcheck disable=SC2086
    "$cli" $args >out.txt 2>err.txt || status=$?
    [[ $status == 2 && ! -s out.txt ]] || fail "'$args' gave status $status"
    [[ $(head -n 1 err.txt) == "korvalen-cli: $message" ]] || fail "'$args': $(head -n 1 err.txt)"
    grep -q '^usage: korvalen-cli' err.txt || fail "'$args': no usage after the message"
done <<'CASES'
read s.csv --header-row 0|--header-row: "0" is not a row number (rows count from 1) or first
read s.csv --header-row x|--header-row: "x" is not a row number (rows count from 1) or first
read s.csv --header-row 4294967297|--header-row: "4294967297" is not a row number (rows count from 1) or first
read s.csv --header-row|--header-row needs a value
read s.csv --source-encoding latin1|--source-encoding: "latin1" is not an encoding this program reads (UTF-8, UTF-16 LE, UTF-16 BE, Windows-1251, KOI8-R, CP866, Windows-1252, ISO-8859-1, ISO-8859-15)
read s.csv --source-delimiter colon|--source-delimiter: "colon" is not a delimiter: semicolon, comma, tab or pipe
match t.xlsx s.csv --template-header-row -1|--template-header-row: "-1" is not a row number (rows count from 1) or first
match t.xlsx s.csv --source-delimiter ;|--source-delimiter: ";" is not a delimiter: semicolon, comma, tab or pipe
transform --template t.xlsx --out o.csv --header-row 1.5 s.csv|--header-row: "1.5" is not a row number (rows count from 1) or first
transform --template t.xlsx --out o.csv --template-header-row 0 s.csv|--template-header-row: "0" is not a row number (rows count from 1) or first
transform --template t.xlsx --out o.csv --source-encoding cp-1999 s.csv|--source-encoding: "cp-1999" is not an encoding this program reads (UTF-8, UTF-16 LE, UTF-16 BE, Windows-1251, KOI8-R, CP866, Windows-1252, ISO-8859-1, ISO-8859-15)
transform --template t.xlsx --out o.csv --lang fr s.csv|--lang: "fr" is not one of de, en, ru
CASES
"$cli" --help | grep -q -- '--source-encoding NAME' || fail "--help does not name --source-encoding"
"$cli" --help | grep -q 'UTF-8, UTF-16 LE, UTF-16 BE, Windows-1251, KOI8-R, CP866, Windows-1252, ISO-8859-1, ISO-8859-15' \
    || fail "--help does not name the encodings"

echo "usage: all checks passed"
