#!/usr/bin/env bash
# korvalen-cli match: automatic matching, sheet choice, the synonym file, remembered mappings, errors.
set -euo pipefail
source "$(dirname "$0")/../support/cli_common.sh"

make_books <<'PY'
book("template.xlsx", [("Vorlage", [["Nr.", "Beschreibung", "Netto VK", "Menge", "Name"]]),
                       ("Zweite", [["Kunde", "Nr."]])])
book("source.xlsx", [("Daten", [["Artikelnummer", None, "Bezeichnung", "Preis", "  ", "Nachname"],
                                ["A1", "x", "Reifen", "9,50", "y", "Meier"]]),
                     ("Kunden", [["Client", "ID", "Nr"], ["K", "1", "2"]])])
PY


# check NAME EXPECTED-MAPPING (a Python list of (target, columns, headers)) REMEMBERED; the JSON on stdin
check() {
    "$py" -c '
import json, sys
name, expected, remembered = sys.argv[1], eval(sys.argv[2]), sys.argv[3] == "true"
out = json.load(sys.stdin)
got = [(m["target"], m["source_columns"], m["source_headers"]) for m in out["mapping"]]
if got != expected or out["remembered"] != remembered:
    sys.exit("%s: got %r remembered=%r, expected %r remembered=%r" % (name, got, out["remembered"], expected, remembered))
' "$@"
}

# Automatic matching with the built-in synonyms; blank headers are named by their column.
out=$("$cli" match template.xlsx source.xlsx)
echo "$out" | check "automatic" '[("Nr.", [0], ["Artikelnummer"]), ("Beschreibung", [2], ["Bezeichnung"]),
    ("Netto VK", [3], ["Preis"]), ("Menge", [None], []), ("Name", [5], ["Nachname"])]' false
key=$(echo "$out" | "$py" -c 'import json, sys; print(json.load(sys.stdin)["template_key"])')
# Python's own bytes hash is SipHash-1-3; with a zero seed its key is zero too.
if [[ $("$py" -c 'import sys; print(sys.hash_info.algorithm)') == siphash13 ]]; then
    expected_key=$(PYTHONHASHSEED=0 "$py" -c '
print(format(hash(b"".join(h.encode() + b"\xff" for h in ["Nr.", "Beschreibung", "Netto VK", "Menge", "Name"])) % 2**64, "x"))')
    [[ $key == "$expected_key" ]] || fail "template key $key, expected $expected_key"
fi

# Named sheets.
"$cli" match template.xlsx source.xlsx --template-sheet Zweite --sheet Kunden |
    check "named sheets" '[("Kunde", [None], []), ("Nr.", [2], ["Nr"])]' false

# mapping_config.json in the working directory replaces the built-in table entirely.
echo '{"mappings": {"Kunde": ["Client"]}}' > mapping_config.json
"$cli" match --sheet Kunden template.xlsx source.xlsx --template-sheet Zweite |
    check "own synonyms" '[("Kunde", [0], ["Client"]), ("Nr.", [2], ["Nr"])]' false
"$cli" match template.xlsx source.xlsx |
    check "built-in table gone" '[("Nr.", [None], []), ("Beschreibung", [None], []),
    ("Netto VK", [None], []), ("Menge", [None], []), ("Name", [5], ["Nachname"])]' false
echo '{"mappings": {"Kunde": ["Client"]}, "mappings": {}}' > mapping_config.json
"$cli" match template.xlsx source.xlsx | check "unusable synonym file" '[("Nr.", [0], ["Artikelnummer"]),
    ("Beschreibung", [2], ["Bezeichnung"]), ("Netto VK", [3], ["Preis"]), ("Menge", [None], []),
    ("Name", [5], ["Nachname"])]' false
rm mapping_config.json

# A remembered mapping: a two-name merge (one a named blank column), a name that is missing.
cat > mapping_cache.json <<JSON
{"templates": {"$key": {"template_name": "other.xlsx", "template_headers": [], "last_used": "2026-01-01T00:00:00+01:00",
  "mappings": {"Name": ["\$E", "Nachname"], "Menge": ["Fehlt"], "Nr.": ["Preis"]}}}}
JSON
"$cli" match template.xlsx source.xlsx | check "remembered" '[("Nr.", [3], ["Preis"]),
    ("Beschreibung", [2], ["Bezeichnung"]), ("Netto VK", [3], ["Preis"]), ("Menge", [None], []),
    ("Name", [4, 5], ["$E", "Nachname"])]' true

# A cache entry without "last_used" discards the file, silently.
sed -i 's/"last_used": "[^"]*",//' mapping_cache.json
"$cli" match template.xlsx source.xlsx 2>err.txt | check "broken cache" '[("Nr.", [0], ["Artikelnummer"]),
    ("Beschreibung", [2], ["Bezeichnung"]), ("Netto VK", [3], ["Preis"]), ("Menge", [None], []),
    ("Name", [5], ["Nachname"])]' false
[[ ! -s err.txt ]] || fail "broken cache reported: $(cat err.txt)"

# Errors: the reader's text on standard error, status 1, nothing on standard output.
for args in "missing.xlsx source.xlsx" "template.xlsx missing.xlsx" "template.xlsx source.xlsx --sheet Nope" \
            "template.xlsx source.xlsx --template-sheet Nope"; do
    set +e
    # shellcheck disable=SC2086
    "$cli" match $args >out.txt 2>err.txt
    status=$?
    set -e
    [[ $status == 1 ]] || fail "match $args: status $status"
    [[ -s err.txt && ! -s out.txt ]] || fail "match $args: no message or unexpected output"
done
set +e
"$cli" match template.xlsx >/dev/null 2>&1
status=$?
set -e
[[ $status == 2 ]] || fail "usage error: status $status"
echo "match: all checks passed"
