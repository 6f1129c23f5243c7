#!/usr/bin/env python3
"""Text price lists for timing and memory of the CSV reader (deterministic).

  bench/gen_text_lists.py rows OUT.csv ROWS [utf-8|cp1251]  a Russian price list, ';', CRLF
  bench/gen_text_lists.py spaces OUT.csv [MB]               rows of nothing but spaces above a header
"""
import sys

WORDS = ["Молоко", "пастеризованное", "Хлеб", "ржаной", "Сыр", "твёрдый", "Масло", "сливочное",
         "Шуруп", "оцинкованный", "Кабель", "ВВГ", "Дрель", "ударная", "Щётка", "Фильтр"]


def rows(out, count, encoding):
    with open(out, "w", encoding=encoding, newline="") as f:
        f.write("Артикул;Наименование;Цена;Остаток;Ед.\r\n")
        for i in range(count):
            name = " ".join(WORDS[(i * k + 3) % len(WORDS)] for k in (1, 5, 7))
            f.write(f"A-{i:07d};{name} {i % 1000};{i % 997},{i % 100:02d};{i % 53};шт\r\n")


def spaces(out, megabytes):
    line = " ;" * 500000 + "\r\n"  # under the 1 MiB a record may take
    with open(out, "w", encoding="ascii", newline="") as f:
        for _ in range(int(megabytes * 1e6) // len(line)):
            f.write(line)
        f.write("Code;Name;Price\r\n")
        for i in range(1000):
            f.write(f"{i:05d};Bolt M{i % 20};{i % 97},50\r\n")


if __name__ == "__main__":
    if sys.argv[1] == "rows":
        rows(sys.argv[2], int(sys.argv[3]), sys.argv[4] if len(sys.argv) > 4 else "utf-8")
    elif sys.argv[1] == "spaces":
        spaces(sys.argv[2], float(sys.argv[3]) if len(sys.argv) > 3 else 48)
    else:
        sys.exit(__doc__)
