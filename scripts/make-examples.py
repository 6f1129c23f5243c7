#!/usr/bin/python3
"""Writes the sample workbooks in examples/: an order-import template and three supplier price lists.

Run it after changing the tables below; the workbooks come out byte for byte the same on every run,
so git shows only real changes. Needs python3-openpyxl. Usage: scripts/make-examples.py [OUT_DIR]
"""
import datetime
import io
import pathlib
import sys
import zipfile

import openpyxl
from openpyxl.styles import Font

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"

# The order-import layout: its column names are keys of the synonym table.
TEMPLATE = {
    "Bestellimport": [
        ["Nr.", "Beschreibung", "Beschreibung 2", "EAN", "Menge", "Netto EK", "Netto VK"],
    ],
}

# A German wholesaler: header names close to the template's, prices typed as text the German way.
# "1.299" means 1299 euros to its writer; the column's decimal commas tell the price rule so.
SUPPLIER_DE = {
    "Preisliste": [
        ["Artikel-Nr.", "Bezeichnung", "Zusatz", "EAN-Code", "Menge (Stk.)", "Netto-EK", "Netto-VK"],
        ["RA-10421", "Winterreifen Alpin 6 205/55 R16", "91H", "3528701234561", 40, "54,90", "79,90"],
        ["RA-20007", "Reifenventil TR 414", "Beutel 100 Stk.", "4012345000075", 15, "12,5", "19,9"],
        ["RA-30112", "Kompletträder-Satz Golf 8 Winter", "4 × 205/55 R16 auf Stahlfelge", "4012345001126",
         2, 1049, "1.299"],
        ["RA-10502", "Ganzjahresreifen Quatrac 225/45 R17", "94W XL", "4038526012340", 12, "71,20", "99,00"],
    ],
    # Not part of the sample job: the window lists this sheet in the file's sheet choice.
    "Auslaufartikel": [
        ["Artikel-Nr.", "Bezeichnung", "Zusatz", "EAN-Code", "Menge (Stk.)", "Netto-EK", "Netto-VK"],
        ["RA-09977", "Winterreifen Alpin 5 195/65 R15", "91T", "3528709876543", 6, "39,00", "49,00"],
        ["RA-09981", "Sommerreifen Primacy 4 205/55 R16", "91V", "3528705555558", 4, "61,50", "75,00"],
    ],
}

# An English trader: every column matches only through a synonym; prices as numbers or euro texts;
# one row lacks its item code, so the export skips it and logs it.
SUPPLIER_EN = {
    "Price list": [
        ["Item Code", "Description", "Service Index", "Barcode", "Qty", "Purchase Price", "Net Price"],
        ["NB-7781", "All-season tyre CrossClimate 2 205/55 R16", "94V XL", 3528704466550, 16, 68.4, 92],
        ["NB-1205", "Tyre pressure sensor 433 MHz", None, 5901234123457, 30, "€ 12,50", "€ 21,00"],
        [None, "Wheel bolts M14x1.5, set of 20", None, 4006381333931, 10, 9.8, 15.5],
        ["NB-3310", "Winter tyre WinterContact TS 870 225/45 R17", "91H", 4019238065437, 8, 88.1, 119],
    ],
}

# A Russian supplier: the header "Наименование" is merged over two columns, so the second
# description column has a blank header cell (the program names it "$C").
SUPPLIER_RU = {
    "Прайс": [
        ["Артикул", "Наименование", None, "Индекс", "Штрихкод", "Кол-во", "Цена закупки", "Цена продажи"],
        ["ШД-0457", "Шина зимняя Nordman 7", "205/55 R16", "94T", "4640012345671", 20, "48,5", "67,9"],
        ["ШД-0612", "Шина летняя Hakka Green 3", "195/65 R15", "95H XL", "4640012345688", 12, "52", "74,5"],
        ["ШД-1120", "Грузики балансировочные", "5 г × 100 шт.", None, "4640012345695", 25, "12,5", "18,9"],
    ],
}

FIXED_TIME = datetime.datetime(2026, 1, 1)


def write_book(out_dir, name, sheets, merged=()):
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    wb.properties.creator = "Korvalen Matching examples"
    wb.properties.created = wb.properties.modified = FIXED_TIME
    for title, rows in sheets.items():
        ws = wb.create_sheet(title)
        for row in rows:
            ws.append(row)
        for cell in ws[1]:
            cell.font = Font(bold=True)
        for column in ws.columns:
            width = max(len(str(c.value)) for c in column if c.value is not None)
            ws.column_dimensions[column[0].column_letter].width = min(width + 2, 45)
    for title, cells in merged:
        wb[title].merge_cells(cells)
    buffer = io.BytesIO()
    wb.save(buffer)
    # Fixed entry times, so an unchanged table gives an unchanged file.
    with zipfile.ZipFile(buffer) as src, zipfile.ZipFile(out_dir / name, "w", zipfile.ZIP_DEFLATED) as out:
        for info in src.infolist():
            entry = zipfile.ZipInfo(info.filename, date_time=(1980, 1, 1, 0, 0, 0))
            entry.compress_type = zipfile.ZIP_DEFLATED
            out.writestr(entry, src.read(info.filename))


def main():
    out_dir = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else EXAMPLES
    write_book(out_dir, "template.xlsx", TEMPLATE)
    write_book(out_dir, "supplier_de.xlsx", SUPPLIER_DE)
    write_book(out_dir, "supplier_en.xlsx", SUPPLIER_EN)
    write_book(out_dir, "supplier_ru.xlsx", SUPPLIER_RU, merged=[("Прайс", "B1:C1")])


if __name__ == "__main__":
    main()
