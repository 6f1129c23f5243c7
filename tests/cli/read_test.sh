#!/usr/bin/env bash
# korvalen-cli sheets/read on workbooks written by LibreOffice and openpyxl, and the failure path.
set -euo pipefail
cli=$1
fixtures=tests/fixtures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
expect() {  # expect NAME ACTUAL EXPECTED
    if [[ "$2" != "$3" ]]; then
        echo "FAIL $1"
        echo "  expected: $3"
        echo "  actual:   $2"
        failures=$((failures + 1))
    fi
}

rows='[["Schraube M8","1.5","45306.5","true","Schraube M8!",""],["  Mutter  ","0.25","45306","false","ERROR",""],["","","","","",""],["Ölfilter & <Dichtung>","0.0000001","1000000000000000000000","","","extra"]]'
expect "sheets libreoffice" "$("$cli" sheets $fixtures/libreoffice.xlsx)" '["Preise","Versteckt","Leer"]'
expect "read libreoffice" "$("$cli" read $fixtures/libreoffice.xlsx)" \
    '{"sheets":["Preise","Versteckt","Leer"],"sheet":"Preise","header_row":3,"header":["Artikel","Preis","Datum","Lager","2024",""],"rows":'"$rows"'}'
# openpyxl stores no results for formulas, so those cells are empty.
openpyxl_rows=${rows//\"Schraube M8!\"/\"\"}
openpyxl_rows=${openpyxl_rows//\"ERROR\"/\"\"}
expect "read openpyxl" "$("$cli" read $fixtures/openpyxl.xlsx)" \
    '{"sheets":["Preise","Versteckt","Leer"],"sheet":"Preise","header_row":3,"header":["Artikel","Preis","Datum","Lager","2024",""],"rows":'"$openpyxl_rows"'}'
expect "hidden sheet" "$("$cli" read $fixtures/openpyxl.xlsx --sheet Versteckt)" \
    '{"sheets":["Preise","Versteckt","Leer"],"sheet":"Versteckt","header_row":1,"header":["geheim"],"rows":[]}'
expect "summary" "$("$cli" read $fixtures/libreoffice.xlsx --summary)" '{"sheet":"Preise","rows":4,"columns":6}'

# Failures: the message on standard error, exit status 1, nothing on standard output.
check_failure() {  # NAME EXPECTED_STDERR ARGS...
    local name=$1 message=$2
    shift 2
    local status=0
    "$cli" "$@" >"$tmp/out" 2>"$tmp/err" || status=$?
    expect "$name status" "$status" 1
    expect "$name stderr" "$(cat "$tmp/err")" "$message"
    expect "$name stdout" "$(cat "$tmp/out")" ""
}
printf '\177ELF\0\0\0 not a workbook' >"$tmp/text.xlsx"
check_failure "not a zip" "Failed to open Excel file: not a zip archive, so not an xlsx workbook" read "$tmp/text.xlsx"
check_failure "sheets of not a zip" "Failed to open Excel file: not a zip archive, so not an xlsx workbook" \
    sheets "$tmp/text.xlsx"
check_failure "empty sheet" "No header row found" read $fixtures/libreoffice.xlsx --sheet Leer
check_failure "unknown sheet" "Sheet 'Nope' error: no sheet with this name in the workbook" \
    read $fixtures/libreoffice.xlsx --sheet Nope

# Invalid UTF-8 in a cell comes out replaced, not as a failure.
python3 - "$tmp/bad.xlsx" <<'PY'
import sys, zipfile
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("_rels/.rels", f'<Relationships><Relationship Id="r" Type="{rel}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
    z.writestr("xl/workbook.xml", f'<workbook xmlns:r="{rel}"><sheets><sheet name="S" sheetId="1" r:id="s"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels", f'<Relationships><Relationship Id="s" Type="{rel}/worksheet" Target="s.xml"/></Relationships>')
    z.writestr("xl/s.xml", b'<worksheet><sheetData><row><c t="inlineStr"><is><t>a\xffb</t></is></c></row></sheetData></worksheet>')
PY
expect "invalid utf-8" "$("$cli" read "$tmp/bad.xlsx")" '{"sheets":["S"],"sheet":"S","header_row":1,"header":["a�b"],"rows":[]}'

# A text file's encoding and delimiter chosen over what is found; the names in any case and without
# their hyphens.
printf '\xc0\xf0\xf2\xe8\xea\xf3\xeb;\xd6\xe5\xed\xe0,Rabatt\r\n04711;5,10\r\n' >"$tmp/tyres.csv"
expect "as found" "$("$cli" read "$tmp/tyres.csv")" \
    '{"sheets":["tyres"],"sheet":"tyres","header_row":1,"header":["Артикул","Цена,Rabatt"],"encoding":"Windows-1251","delimiter":";","rows":[["04711","5,10"]]}'
expect "KOI8-R chosen" "$("$cli" read "$tmp/tyres.csv" --source-encoding koi8r)" \
    '{"sheets":["tyres"],"sheet":"tyres","header_row":1,"header":["юПРХЙСК","жЕМЮ,Rabatt"],"encoding":"KOI8-R","delimiter":";","rows":[["04711","5,10"]]}'
expect "comma chosen" "$("$cli" read "$tmp/tyres.csv" --source-delimiter comma)" \
    '{"sheets":["tyres"],"sheet":"tyres","header_row":1,"header":["Артикул;Цена","Rabatt"],"encoding":"Windows-1251","delimiter":",","rows":[["04711;5","10"]]}'
expect "both chosen" "$("$cli" read "$tmp/tyres.csv" --source-encoding KOI8-R --source-delimiter comma)" \
    '{"sheets":["tyres"],"sheet":"tyres","header_row":1,"header":["юПРХЙСК;жЕМЮ","Rabatt"],"encoding":"KOI8-R","delimiter":",","rows":[["04711;5","10"]]}'
# UTF-8 with one stray byte stays UTF-8, and says how many characters it lost.
printf 'Nr;Name\n1;\xd0\x91\xd0\xbe\xff\xd1\x82\n2;\xd0\x93\xd0\xb0\xd0\xb9\xd0\xba\xd0\xb0 \xd1\x88\xd0\xb5\xd1\x81\xd1\x82\xd0\xb8\xd0\xb3\xd1\x80\xd0\xb0\xd0\xbd\xd0\xbd\xd0\xb0\xd1\x8f\n' >"$tmp/damaged.csv"
expect "damaged UTF-8" "$("$cli" read "$tmp/damaged.csv")" \
    '{"sheets":["damaged"],"sheet":"damaged","header_row":1,"header":["Nr","Name"],"encoding":"UTF-8","damaged_characters":1,"delimiter":";","rows":[["1","Бо�т"],["2","Гайка шестигранная"]]}'
expect "a workbook reads as ever" "$("$cli" read $fixtures/libreoffice.xlsx --summary --source-delimiter pipe)" \
    '{"sheet":"Preise","rows":4,"columns":6}'

((failures == 0)) || exit 1
echo "cli read: all passed"
