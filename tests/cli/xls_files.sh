#!/usr/bin/env bash
# korvalen-cli on .xls files as an xlsx is read: sheets, title block, a BIFF5 list in Windows-1251,
# the format told by the first bytes whatever the name, a password refused, and matching against
# an xlsx template.
set -euo pipefail
source "$(dirname "$0")/../support/cli_common.sh"
writer=$(realpath "$(dirname "$0")/../../bench/xls_writer.py")

"$py" - "$writer" <<'PY'
import importlib.util, struct, sys
spec = importlib.util.spec_from_file_location("xls_writer", sys.argv[1])
x = importlib.util.module_from_spec(spec)
spec.loader.exec_module(x)
v8, v5 = 0x0600, 0x0500
cells = (x.label(v8, 0, 0, "Прайс-лист") + x.label_sst(2, 0, 0) + x.label_sst(2, 1, 1) + x.label(v8, 2, 3, "Цена") +
         x.label(v8, 3, 0, "04711") + x.label(v8, 3, 1, "Шина 205/55 R16") + x.number(3, 3, 5400.5) +
         x.number(3, 4, 46000, 1))
book8 = x.workbook_stream(v8, [("Прайс", cells, 0, 0), ("Диаграмма", b"", 2, 0), ("Скрытый", x.label(v8, 0, 0, "h"), 0, 1)],
                          x.xf(0) + x.xf(14), x.sst(["Артикул", "Наименование"]))
open("tyres.xls", "wb").write(x.compound_file(book8))
open("tyres-renamed.xlsx", "wb").write(x.compound_file(book8))
book5 = x.workbook_stream(v5, [("Лист1", x.label(v5, 0, 0, "Артикул", "cp1251") + x.label(v5, 0, 1, "Цена", "cp1251") +
                                x.label(v5, 1, 0, "007", "cp1251") + x.number(1, 1, 89.9), 0, 0)],
                          x.rec(0x0042, struct.pack("<H", 1251)), code_page="cp1251")
open("old.xls", "wb").write(x.compound_file(book5, "Book"))
open("locked.xls", "wb").write(x.compound_file(x.workbook_stream(v8, [("S", b"", 0, 0)],
                                                                 x.rec(0x002F, struct.pack("<HHH", 0, 1, 2)))))
PY
make_books <<'PY'
book("order.xlsx", [("Заказ", [["Артикул", "Наименование", "Цена"]])])
PY

expect() {  # NAME ACTUAL EXPECTED
    [[ "$2" == "$3" ]] || fail "$1: got $2, expected $3"
}
want='{"sheets":["Прайс","Скрытый"],"sheet":"Прайс","header_row":3,"header":["Артикул","Наименование","","Цена",""],"rows":[["04711","Шина 205/55 R16","","5400.5","46000"]]}'
expect "BIFF8" "$("$cli" read tyres.xls)" "$want"
expect "named .xlsx" "$("$cli" read tyres-renamed.xlsx)" "$want"
expect "hidden sheet" "$("$cli" read tyres.xls --sheet Скрытый --summary)" '{"sheet":"Скрытый","rows":0,"columns":1}'
expect "BIFF5" "$("$cli" read old.xls)" \
    '{"sheets":["Лист1"],"sheet":"Лист1","header_row":1,"header":["Артикул","Цена"],"rows":[["007","89.9"]]}'
got=0
"$cli" read locked.xls >out.txt 2>err.txt || got=$?
expect "password status" "$got" 1
expect "password message" "$(cat err.txt)" "Failed to open Excel file: the workbook is encrypted (password protected)"

"$cli" match order.xlsx tyres.xls >match.json
"$py" - <<'PY'
import json
got = [(m["target"], m["source_headers"]) for m in json.load(open("match.json"))["mapping"]]
want = [("Артикул", ["Артикул"]), ("Наименование", ["Наименование"]), ("Цена", ["Цена"])]
assert got == want, got
PY
echo "xls files: all passed"
