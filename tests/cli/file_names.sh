#!/usr/bin/env bash
# File names beyond ASCII in every command: read, matched, named in the log and written. The same
# bytes are expected from the Windows build, whose arguments arrive through the UTF-8 code page.
set -euo pipefail
source "$(dirname "$0")/../support/cli_common.sh"

make_books <<'PY'
book("Vorlage Größe Ж.xlsx", [("Blatt", [["Artikelnr", "Preis"]])])
book("Quelle ü 😀 Ω.xlsx", [("Daten", [["Artikelnr", "Preis"], ["A1", "2,5"]])])
PY
template="Vorlage Größe Ж.xlsx"
source_file="Quelle ü 😀 Ω.xlsx"

[[ $("$cli" sheets "$template") == '["Blatt"]' ]] || fail "sheets: $("$cli" sheets "$template" 2>&1)"
[[ $("$cli" read "$source_file" --summary) == '{"sheet":"Daten","rows":1,"columns":2}' ]] ||
  fail "read: $("$cli" read "$source_file" --summary 2>&1)"
"$cli" match "$template" "$source_file" >match.txt || fail "match: $(cat match.txt)"
grep -q 'Artikelnr' match.txt || fail "match: $(cat match.txt)"

for out in "Ausgabe ß Ж.csv" "Ausgabe ß Ж.xlsx"; do
  "$cli" transform --template "$template" --out "$out" "$source_file" >stdout.txt 2>stderr.txt ||
    fail "transform to $out: $(cat stderr.txt)"
  [[ -s $out ]] || fail "$out was not written: $(ls)"
  [[ $(head -n1 stderr.txt) == "🔄 Verarbeite Datei: $source_file" ]] || fail "log: $(cat stderr.txt)"
done
[[ $(cat "Ausgabe ß Ж.csv") == $'\xEF\xBB\xBFArtikelnr;Preis\nA1;2,50' ]] || fail "csv: $(cat -A "Ausgabe ß Ж.csv")"
# Nothing else beside the inputs, the outputs and the remembered mapping.
[[ $(ls | LC_ALL=C sort | tr '\n' '|') == "Ausgabe ß Ж.csv|Ausgabe ß Ж.xlsx|Quelle ü 😀 Ω.xlsx|Vorlage Größe Ж.xlsx|mapping_cache.json|mapping_cache.json.lock|match.txt|stderr.txt|stdout.txt|" ]] ||
  fail "files: $(ls)"
echo "file names: OK"
