#!/usr/bin/env bash
# korvalen-cli transform: sources in order, log and status, formats, language, remembered mapping, errors.
set -euo pipefail
source "$(dirname "$0")/../support/cli_common.sh"

make_books <<'PY'
book("template.xlsx", [("Leer", [["x"]]), ("Vorlage", [["Artikelnr", "Bezeichnung", "VK-Preis"]])])
book("a.xlsx", [("Daten", [["Artikelnummer", "Bezeichnung", "Preis", "Info"],
                           ["A1", "Schraube", "1,5", "verzinkt"],
                           [None, "Mutter", "2", None],
                           ["A3", "Nagel; lang", 7.25, None]])])
book("b.xlsx", [("Blatt", [["Preis", "Artikelnummer", "Bezeichnung", "Info"],
                           ["€ 3", "B1", "Dübel", "grau"]])])
book("empty.xlsx", [("Leer", [])])
PY

bom=$'\xEF\xBB\xBF'

# Two sources in order; German by default (no settings file): semicolons.
"$cli" transform --template template.xlsx --template-sheet Vorlage --out out.csv a.xlsx b.xlsx \
    >stdout.txt 2>stderr.txt || fail "transform failed: $(cat stderr.txt)"
[[ $(cat out.csv) == "${bom}Artikelnr;Bezeichnung;VK-Preis
A1;Schraube;1,50
A3;\"Nagel; lang\";7,25
B1;Dübel;3,00" ]] || fail "out.csv: $(cat -A out.csv)"
[[ $(cat stdout.txt) == "⚠ Export OK: 3 Zeilen (1 übersprungen)" ]] || fail "status: $(cat stdout.txt)"
[[ $(cat stderr.txt) == '🔄 Verarbeite Datei: a.xlsx
⚠ Zeile 3: Übersprungen. Fehlende Felder: [Artikelnr]. Inhalt: ["Mutter", "2"]
🔄 Verarbeite Datei: b.xlsx
✅ Export erfolgreich abgeschlossen.' ]] || fail "log: $(cat stderr.txt)"
[[ -f mapping_cache.json ]] || fail "the mapping was not remembered"

# The language comes from korvalen_config.json unless --lang names one; .tsv and .xlsx by extension.
printf '{\n  "language": "English",\n  "theme": "Dark"\n}' > korvalen_config.json
"$cli" transform --template template.xlsx --template-sheet Vorlage --out out2.csv a.xlsx >stdout.txt 2>/dev/null
[[ $(sed -n 2p out2.csv) == 'A1,Schraube,"1,50"' ]] || fail "English CSV: $(cat out2.csv)"
[[ $(cat stdout.txt) == "⚠ Export OK: 2 rows (1 skipped)" ]] || fail "English status: $(cat stdout.txt)"
"$cli" transform --lang de --template template.xlsx --template-sheet Vorlage --out out3.csv a.xlsx >/dev/null 2>&1
[[ $(sed -n 2p out3.csv) == 'A1;Schraube;1,50' ]] || fail "--lang de: $(cat out3.csv)"
"$cli" transform --template template.xlsx --template-sheet Vorlage --out out.tsv b.xlsx >/dev/null 2>&1
[[ $(sed -n 2p out.tsv) == $'B1\tDübel\t3,00' ]] || fail "TSV: $(cat -A out.tsv)"
"$cli" transform --template template.xlsx --template-sheet Vorlage --out out.xlsx a.xlsx b.xlsx >/dev/null 2>&1
"$py" - <<'PY' || fail "xlsx output"
import openpyxl
rows = [[c.value for c in r] for r in openpyxl.load_workbook("out.xlsx").active.iter_rows()]
assert rows == [["Artikelnr", "Bezeichnung", "VK-Preis"], ["A1", "Schraube", "1,50"],
                ["A3", "Nagel; lang", "7,25"], ["B1", "Dübel", "3,00"]], rows
PY

# A remembered mapping for this template replaces the automatic one.
key=$("$cli" match template.xlsx a.xlsx --template-sheet Vorlage |
      "$py" -c 'import json, sys; print(json.load(sys.stdin)["template_key"])')
cat > mapping_cache.json <<JSON
{"templates": {"$key": {"template_name": "t.xlsx", "template_headers": [], "last_used": "x",
  "mappings": {"Artikelnr": ["Artikelnummer"], "Bezeichnung": ["Bezeichnung", "Info"]}}}}
JSON
"$cli" transform --template template.xlsx --template-sheet Vorlage --out out4.csv --lang en a.xlsx >/dev/null 2>&1
[[ $(sed -n 2p out4.csv) == 'A1,Schraube verzinkt,"1,50"' ]] || fail "remembered mapping: $(cat out4.csv)"

# The roles remembered with the template: Artikelnr not required (the Mutter row is kept), VK-Preis
# no price (its values stay as written); and the export writes them back with the entry.
cat > mapping_cache.json <<JSON
{"templates": {"$key": {"template_name": "t.xlsx", "template_headers": [], "last_used": "x", "mappings": {},
  "column_rules": {"Artikelnr": {"required": false, "price": false}, "VK-Preis": {"required": false, "price": false}}}}}
JSON
"$cli" transform --template template.xlsx --template-sheet Vorlage --out out5.csv --lang en a.xlsx >stdout.txt 2>/dev/null
[[ $(tail -n +2 out5.csv) == 'A1,Schraube,"1,5"
,Mutter,2
A3,Nagel; lang,7.25' ]] || fail "remembered roles: $(cat out5.csv)"
[[ $(cat stdout.txt) == "✅ Export OK: 3 rows (0 skipped)" ]] || fail "status with roles: $(cat stdout.txt)"
"$py" - "$key" <<'PY' || fail "roles not kept in the cache: $(cat mapping_cache.json)"
import json, sys
entry = json.load(open("mapping_cache.json"))["templates"][sys.argv[1]]
# The Part's four members, then the roles, then every source's layout.
assert list(entry) == ["template_name", "template_headers", "last_used", "mappings", "column_rules",
                       "source_layouts"], list(entry)
assert entry["column_rules"] == {"Artikelnr": {"required": False, "price": False},
                                 "VK-Preis": {"required": False, "price": False}}, entry
PY

# Errors: exit status 1, message on standard error, nothing written.
status=0
"$cli" transform --template template.xlsx --template-sheet Vorlage --out no/such/dir/x.csv a.xlsx \
    >stdout.txt 2>stderr.txt || status=$?
[[ $status == 1 ]] || fail "failed write gave status $status"
[[ $(cat stdout.txt) == "❌ Error saving: Failed to create CSV file: No such file or directory" ]] ||
    fail "failed write status: $(cat stdout.txt)"
grep -q '^❌ Error saving: Failed to create CSV file' stderr.txt || fail "failed write log: $(cat stderr.txt)"
status=0
"$cli" transform --template missing.xlsx --out x.csv a.xlsx >/dev/null 2>stderr.txt || status=$?
[[ $status == 1 && -s stderr.txt ]] || fail "missing template gave status $status"
status=0
"$cli" transform --template template.xlsx --out x.csv a.xlsx empty.xlsx missing.xlsx >/dev/null 2>stderr.txt ||
    status=$?
[[ $status == 1 ]] || fail "bad sources gave status $status"
[[ $(wc -l < stderr.txt) == 2 ]] && grep -q '^❌ Error: missing.xlsx (' stderr.txt ||
    fail "bad sources: $(cat stderr.txt)"
status=0
"$cli" transform --template template.xlsx --out x.csv >/dev/null 2>&1 || status=$?
[[ $status == 2 ]] || fail "usage gave status $status"
[[ ! -e x.csv ]] || fail "x.csv written after an error"
# Capital extensions: the format follows the extension whatever its case.
rm mapping_cache.json
"$cli" transform --lang en --template template.xlsx --template-sheet Vorlage --out EXPORT.CSV a.xlsx >/dev/null 2>&1
[[ $(sed -n 2p EXPORT.CSV) == 'A1,Schraube,"1,50"' ]] || fail "EXPORT.CSV: $(head -c 40 EXPORT.CSV | cat -A)"
"$cli" transform --template template.xlsx --template-sheet Vorlage --out export.Tsv b.xlsx >/dev/null 2>&1
[[ $(sed -n 2p export.Tsv) == $'B1\tDübel\t3,00' ]] || fail "export.Tsv: $(head -c 40 export.Tsv | cat -A)"

# An export over one of the run's own inputs is refused, also through a link; the input stays.
ln -s b.xlsx link.xlsx
cp a.xlsx a.before
for out in a.xlsx template.xlsx link.xlsx ./b.xlsx; do
  status=0
  "$cli" transform --lang en --template template.xlsx --template-sheet Vorlage --out "$out" a.xlsx b.xlsx \
      >stdout.txt 2>stderr.txt || status=$?
  [[ $status == 1 ]] || fail "--out $out gave status $status"
  grep -q '^❌ Error saving: the chosen file is one of the input files (.*); choose another name$' stdout.txt ||
      fail "--out $out: $(cat stdout.txt)"
done
cmp -s a.xlsx a.before &&
    "$py" -c 'import openpyxl; openpyxl.load_workbook("b.xlsx"); openpyxl.load_workbook("template.xlsx")' ||
    fail "an input was replaced"

# An unusable cache (here a write cut short) is kept beside before it is replaced.
printf '{"templates": {' > mapping_cache.json
cp mapping_cache.json cache.before
"$cli" transform --lang en --template template.xlsx --template-sheet Vorlage --out out5.csv a.xlsx \
    >/dev/null 2>stderr.txt || fail "transform with an unusable cache failed"
cmp -s mapping_cache.json.bak cache.before || fail "no mapping_cache.json.bak"
[[ $(tail -n 1 stderr.txt) == "⚠ mapping_cache.json could not be read; it was kept as mapping_cache.json.bak and replaced." ]] ||
    fail "backup log line: $(cat stderr.txt)"
"$py" -c 'import json; assert len(json.load(open("mapping_cache.json"))["templates"]) == 1' || fail "cache not rewritten"

# A hostile cache: one column naming the same source column 100,000 times. It yields no more slots
# than the source has columns (here two), and says how many names it passed over.
make_books <<'PY'
book("many.xlsx", [("Daten", [["Artikelnummer", "Bezeichnung"]] + [["A%d" % i, "Schraube"] for i in range(3000)])])
PY
"$py" - "$key" <<'PY'
import json, sys
entry = {"template_name": "t.xlsx", "template_headers": [], "last_used": "x",
         "mappings": {"Artikelnr": ["Artikelnummer"], "Bezeichnung": ["Bezeichnung"] * 100000}}
json.dump({"templates": {sys.argv[1]: entry}}, open("mapping_cache.json", "w"))
PY
status=0
if $under_wine || [[ $(ldd "$cli" 2>/dev/null || true) == *lib[at]san* ]]; then
  # Wine and the sanitizers need the address space that a limit would take away.
  "$cli" transform --lang en --template template.xlsx --template-sheet Vorlage --out huge.csv many.xlsx \
      >stdout.txt 2>stderr.txt || status=$?
else
  (ulimit -v 1000000; "$cli" transform --lang en --template template.xlsx --template-sheet Vorlage --out huge.csv \
      many.xlsx >stdout.txt 2>stderr.txt) || status=$?
fi
[[ $status == 0 ]] || fail "hostile cache gave status $status: $(tail -c 300 stderr.txt)"
grep -qx "⚠ mapping_cache.json names more source columns for a template column than the file has; 99998 names were ignored." \
    stderr.txt || fail "hostile cache: no note of the names ignored: $(head -c 300 stderr.txt)"
[[ $(sed -n 2p huge.csv) == "A0,Schraube Schraube,"* ]] || fail "hostile cache export: $(sed -n 2p huge.csv | head -c 100)"
rm mapping_cache.json
# A text source's encoding and delimiter given for every text source (match and transform alike);
# the workbook among the sources reads as ever. The choice's effect waits for the text reader.
printf 'Artikelnummer|Bezeichnung;Preis\nC1|Schraube;9\n' >pipes.csv
"$cli" match --source-delimiter pipe template.xlsx pipes.csv --template-sheet Vorlage >match.json \
    || fail "match with --source-delimiter failed"
"$py" - <<'PY' || fail "match did not split by the pipe: $(cat match.json)"
import json
names = {n for m in json.load(open("match.json"))["mapping"] for n in m["source_headers"]}
assert "Artikelnummer" in names and not any("|" in n for n in names), names
PY
"$cli" transform --lang en --template template.xlsx --template-sheet Vorlage --out piped.csv \
    --source-encoding UTF-8 --source-delimiter pipe pipes.csv b.xlsx >stdout.txt 2>stderr.txt \
    || fail "transform with the text options failed: $(cat stderr.txt)"
[[ $(sed -n 2p piped.csv) == C1,* && $(sed -n 3p piped.csv) == 'B1,Dübel,"3,00"' ]] \
    || fail "piped.csv: $(cat -A piped.csv)"

echo "transform: all checks passed"
