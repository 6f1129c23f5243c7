# make_books: runs Python with book(path, [(sheet, rows), ...]) defined, the script on standard input.
make_books() {
  {
    cat <<'PY'
import openpyxl
def book(path, sheets):
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    for name, rows in sheets:
        ws = wb.create_sheet(name)
        for row in rows:
            ws.append(row)
    wb.save(path)
PY
    cat
  } | /usr/bin/python3 -  # the Debian interpreter, which has python3-openpyxl
}
