# Reads every cell of the first sheet as text with openpyxl in read-only mode, the way a Python
# tool would: python3 openpyxl_read.py FILE.xlsx  -> prints seconds and the number of cells.
import sys
import time

import openpyxl

start = time.perf_counter()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
ws = wb[wb.sheetnames[0]]
cells = 0
for row in ws.iter_rows(values_only=True):
    texts = ["" if v is None else str(v) for v in row]
    cells += len(texts)
wb.close()
print(f"{time.perf_counter() - start:.3f} {cells}")
