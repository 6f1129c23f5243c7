#!/usr/bin/env bash
# korvalen-cli on files as suppliers send them: a title block above the header, the header row
# chosen by hand, a Windows-1251 CSV with semicolons, a TSV, and a binary file named .csv.
set -euo pipefail
source "$(dirname "$0")/../support/cli_common.sh"

make_books <<'PY'
book("tyres.xlsx", [("Прайс", [["Прайс-лист"], ["на 01.12.2026"], [], ["Склад: Москва"], [],
                                ["Артикул", "Наименование", None, "Цена", "Остаток"],
                                ["04711", "Шина 205/55 R16", "летняя", "5 400,00", 4]])])
wb = openpyxl.load_workbook("tyres.xlsx")
wb["Прайс"].merge_cells("A1:E1")
wb["Прайс"].merge_cells("B6:C6")
wb.save("tyres.xlsx")
book("order.xlsx", [("Заказ", [["Заказ поставщику"], [], ["Артикул", "Наименование", "Цена"]])])
PY
printf 'Артикул;Наименование;Цена\r\n04711;Шина "Зима";1.299,00\r\n' | iconv -f UTF-8 -t WINDOWS-1251 >supplier.csv
printf 'Code\tName\n007\tBolt\n' >list.tsv
printf '\x7fELF\x02\x01\x01\0\0\0\0\0\0\0\0\0' >binary.csv

expect() {  # NAME ACTUAL EXPECTED
    [[ "$2" == "$3" ]] || fail "$1: got $2, expected $3"
}
check_failure() {  # NAME STATUS EXPECTED_STDERR ARGS...
    local name=$1 status=$2 message=$3 got=0
    shift 3
    "$cli" "$@" >out.txt 2>err.txt || got=$?
    expect "$name status" "$got" "$status"
    [[ -z $message ]] || expect "$name stderr" "$(cat err.txt)" "$message"
    [[ ! -s out.txt ]] || fail "$name: output on standard output"
}

row='["04711","Шина 205/55 R16","летняя","5 400,00","4"]'
expect "title block" "$("$cli" read tyres.xlsx)" \
    '{"sheets":["Прайс"],"sheet":"Прайс","header_row":6,"header":["Артикул","Наименование","","Цена","Остаток"],"rows":['"$row"']}'
expect "first row asked for" "$("$cli" read tyres.xlsx --header-row first)" \
    '{"sheets":["Прайс"],"sheet":"Прайс","header_row":1,"header":["Прайс-лист","","","",""],"rows":[["на 01.12.2026","","","",""],["","","","",""],["Склад: Москва","","","",""],["","","","",""],["Артикул","Наименование","","Цена","Остаток"],'"$row"']}'
expect "row chosen by hand" "$("$cli" read tyres.xlsx --header-row 4 --summary)" '{"sheet":"Прайс","rows":3,"columns":5}'
check_failure "row outside" 1 \
    "Sheet 'Прайс' error: the header row lies outside the rows that hold values (row 99; values are in rows 1 to 7)" \
    read tyres.xlsx --header-row 99
for bad in 0 -1 x 4294967297; do check_failure "header row '$bad'" 2 "" read tyres.xlsx --header-row "$bad"; done

expect "Windows-1251 CSV" "$("$cli" read supplier.csv)" \
    '{"sheets":["supplier"],"sheet":"supplier","header_row":1,"header":["Артикул","Наименование","Цена"],"encoding":"Windows-1251","delimiter":";","rows":[["04711","Шина \"Зима\"","1.299,00"]]}'
expect "TSV" "$("$cli" read list.tsv)" \
    '{"sheets":["list"],"sheet":"list","header_row":1,"header":["Code","Name"],"encoding":"UTF-8","delimiter":"\t","rows":[["007","Bolt"]]}'
check_failure "binary named .csv" 1 "Sheet 'binary' error: not a text file (binary content)" read binary.csv

# The template's real header is matched, and the CSV exports beside the workbook.
"$cli" match order.xlsx supplier.csv >match.json
"$py" - <<'PY'
import json
got = [(m["target"], m["source_headers"]) for m in json.load(open("match.json"))["mapping"]]
want = [("Артикул", ["Артикул"]), ("Наименование", ["Наименование"]), ("Цена", ["Цена"])]
assert got == want, got
PY
"$cli" transform --template order.xlsx --out out.csv supplier.csv tyres.xlsx --lang en >/dev/null 2>&1
"$cli" read out.csv >out.json
"$py" - <<'PY'
import json
out = json.load(open("out.json"))
assert out["header"] == ["Артикул", "Наименование", "Цена"], out
assert [r[:2] for r in out["rows"]] == [["04711", "Шина \"Зима\""], ["04711", "Шина 205/55 R16"]], out
PY
echo "supplier files: all passed"
