#!/usr/bin/env bash
# The sample job of examples/ through korvalen-cli transform: the committed workbooks hold the
# generator's tables, the export equals examples/expected_export.csv once the Russian description
# is merged, and the row without an item code is skipped and logged.
set -euo pipefail
repo=$(pwd)
source "$(dirname "$0")/../support/cli_common.sh"

# The committed workbooks read the same as freshly generated ones, sheet by sheet.
mkdir fresh
"$py" "$repo/scripts/make-examples.py" fresh
for book in template supplier_de supplier_en supplier_ru; do
  sheets=$("$cli" sheets "$repo/examples/$book.xlsx")
  [[ $sheets == "$("$cli" sheets "fresh/$book.xlsx")" ]] || fail "$book.xlsx: sheets differ from the generator's"
  while IFS= read -r sheet; do
    [[ "$("$cli" read "$repo/examples/$book.xlsx" --sheet "$sheet")" == "$("$cli" read "fresh/$book.xlsx" --sheet "$sheet")" ]] ||
      fail "$book.xlsx, sheet $sheet: contents differ from the generator's; run scripts/make-examples.py"
  done < <("$py" -c 'import json, sys; print("\n".join(json.loads(sys.argv[1])))' "$sheets")
done

# The job as the README runs it: the files and the synonym table of examples/ in a folder of their own.
cp "$repo"/examples/*.xlsx "$repo"/examples/mapping_config.json .
job() {
  "$cli" transform --template template.xlsx --out "$1" supplier_ru.xlsx supplier_de.xlsx supplier_en.xlsx \
      >stdout.txt 2>stderr.txt || fail "transform failed: $(cat stderr.txt)"
  [[ $(cat stdout.txt) == "⚠ Export OK: 10 Zeilen (1 übersprungen)" ]] || fail "status: $(cat stdout.txt)"
  [[ $(cat stderr.txt) == '🔄 Verarbeite Datei: supplier_ru.xlsx
🔄 Verarbeite Datei: supplier_de.xlsx
🔄 Verarbeite Datei: supplier_en.xlsx
⚠ Zeile 4: Übersprungen. Fehlende Felder: [Nr.]. Inhalt: ["Wheel bolts M14x1.5, set of 20", "4006381333931", "10"]
✅ Export erfolgreich abgeschlossen.' ]] || fail "log: $(cat stderr.txt)"
}

# 1. Automatic mapping only: every row as expected, except that the Russian descriptions lack the
#    part under the blank header, which nothing merges yet.
job first.csv
"$py" - "$repo/examples/expected_export.csv" <<'PY' || fail "automatic mapping: export differs"
import csv, sys
def rows(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f, delimiter=";"))
want, got = rows(sys.argv[1]), rows("first.csv")
assert len(got) == len(want), (len(got), len(want))
split = 0
for w, g in zip(want, got):
    if w == g:
        continue
    assert w[0].startswith("ШД-"), ("only Russian rows may differ", w, g)
    assert w[:1] + w[2:] == g[:1] + g[2:], ("only the description may differ", w, g)
    assert w[1].startswith(g[1] + " ") and len(w[1]) > len(g[1]) + 1, (w[1], g[1])
    split += 1
assert split == 3, split
PY

# 2. The export remembered the first source's mapping, and every supplier's layout on its own;
#    merging "$C" into Beschreibung in the Russian layout is what the window's ➕ leaves behind.
#    Now the export is the expected table, byte for byte.
"$py" - <<'PY' || fail "mapping_cache.json"
import json
cache = json.load(open("mapping_cache.json", encoding="utf-8"))
(entry,) = cache["templates"].values()
assert entry["mappings"]["Beschreibung"] == ["Наименование"], entry["mappings"]
layouts = entry["source_layouts"]
assert len(layouts) == 3, layouts
(russian,) = [l for l in layouts.values() if "Наименование" in l["source_headers"]]
assert russian["mappings"]["Beschreibung"] == ["Наименование"], russian
russian["mappings"]["Beschreibung"].append("$C")
json.dump(cache, open("mapping_cache.json", "w", encoding="utf-8"), ensure_ascii=False, indent=2)
PY
# match applies the Russian layout, and only to the Russian list.
"$py" - "$("$cli" match template.xlsx supplier_ru.xlsx)" "$("$cli" match template.xlsx supplier_de.xlsx)" <<'PY' ||
import json, sys
ru, de = (json.loads(a) for a in sys.argv[1:])
assert ru["remembered"] and de["remembered"], (ru, de)
names = lambda out: {m["target"]: m["source_headers"] for m in out["mapping"]}["Beschreibung"]
assert names(ru) == ["Наименование", "$C"], names(ru)
assert len(names(de)) == 1, names(de)
PY
  fail "match: the remembered layouts"
job export.csv
cmp export.csv "$repo/examples/expected_export.csv" || fail "export.csv: $(diff export.csv "$repo/examples/expected_export.csv")"

# 3. The same job into an xlsx file holds the same cells.
job export.xlsx
"$py" - "$repo/examples/expected_export.csv" <<'PY' || fail "export.xlsx differs"
import csv, sys, openpyxl
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    want = list(csv.reader(f, delimiter=";"))
got = [[c.value or "" for c in r] for r in openpyxl.load_workbook("export.xlsx").active.iter_rows()]
assert got == want, got
PY
echo "examples: all checks passed"
