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
echo "usage: all checks passed"
