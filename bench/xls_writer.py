#!/usr/bin/env python3
"""Writes .xls workbooks record by record: the fuzz seeds (python3 bench/xls_writer.py --seeds DIR),
the benchmark's copy of an xlsx price list (python3 bench/xls_writer.py --from-xlsx IN OUT) and a
price list in the mini stream of a crafted container (--mini-stream OUT ROWS).

BIFF8 as Excel 97-2003 writes it (shared strings split over CONTINUE records where they reach the
record limit, a flag byte restarting the characters), BIFF5 with a code page, and the cases no
generator writes: password records, chart sheets, text formulas. The compound file's FAT sectors
are all listed in its header: 109 of them map 436 MiB with 4096-byte sectors (the benchmark),
7 MiB with 512-byte ones (the seeds, kept small)."""
import struct
import sys

MAX_BODY = 8224


def rec(rtype, body=b""):
    return struct.pack("<HH", rtype, len(body)) + body


def is_latin1(s):
    return all(ord(c) < 256 for c in s)


def ustr(s, count_bytes=2):
    """A BIFF8 string: count, flag byte, characters (Latin-1 when they allow it, else UTF-16LE)."""
    data = s.encode("latin-1") if is_latin1(s) else s.encode("utf-16-le")
    units = len(s.encode("utf-16-le")) // 2
    count = struct.pack("<B" if count_bytes == 1 else "<H", units)
    return count + (b"\x00" if is_latin1(s) else b"\x01") + data


def sst(strings, total=None):
    """SST and CONTINUE records; a string's characters cut by the limit go on after a flag byte."""
    records, body = [], bytearray(struct.pack("<II", total or len(strings), len(strings)))
    for s in strings:
        wide = not is_latin1(s)
        data = s.encode("utf-16-le") if wide else s.encode("latin-1")
        size = 2 if wide else 1
        if MAX_BODY - len(body) < 3 + size:  # the header and a first character stay together
            records.append(bytes(body))
            body = bytearray()
        body += struct.pack("<HB", len(data) // size, 1 if wide else 0)
        while data:
            room = (MAX_BODY - len(body)) // size * size
            if room == 0:
                records.append(bytes(body))
                body = bytearray(b"\x01" if wide else b"\x00")
                continue
            body += data[:room]
            data = data[room:]
    records.append(bytes(body))
    return rec(0x00FC, records[0]) + b"".join(rec(0x003C, r) for r in records[1:])


def bof(version, kind):
    body = struct.pack("<HHHH", version, kind, 0x0DBB, 0x07CC)
    if version == 0x0600:
        body += struct.pack("<II", 0, 6)
    return rec(0x0809, body)


def number(r, c, v, xf=0):
    return rec(0x0203, struct.pack("<HHHd", r, c, xf, v))


def rk_or_number(r, c, v, xf=0):
    if float(v).is_integer() and -(1 << 29) <= v < (1 << 29):
        return rec(0x027E, struct.pack("<HHHi", r, c, xf, (int(v) << 2) | 2))
    return number(r, c, v, xf)


def label_sst(r, c, i):
    return rec(0x00FD, struct.pack("<HHHI", r, c, 0, i))


def label(version, r, c, text, code_page="cp1252"):
    if version == 0x0600:
        return rec(0x0204, struct.pack("<HHH", r, c, 0) + ustr(text))
    data = text.encode(code_page)
    return rec(0x0204, struct.pack("<HHHH", r, c, 0, len(data)) + data)


def boolerr(r, c, value, error=False):
    return rec(0x0205, struct.pack("<HHHBB", r, c, 0, value, 1 if error else 0))


def formula(r, c, result, xf=0, rtype=0x0006):
    """rtype 0x0006 as BIFF5 and BIFF8 have it (with chn), or BIFF3's 0x0206 and BIFF4's 0x0406 (without)."""
    tail = struct.pack("<HIH", 0, 0, 3) if rtype == 0x0006 else struct.pack("<HH", 0, 3)
    return rec(rtype, struct.pack("<HHH", r, c, xf) + result + tail + b"\x1e\x01\x00")


def formula_special(r, c, kind, value=0, rtype=0x0006):
    return formula(r, c, bytes([kind, 0, value, 0, 0, 0, 0xFF, 0xFF]), rtype=rtype)


def xf(fmt):
    return rec(0x00E0, struct.pack("<HH", 0, fmt) + bytes(16))


def fmt(version, ident, code):
    if version == 0x0600:
        return rec(0x041E, struct.pack("<H", ident) + ustr(code))
    return rec(0x041E, struct.pack("<HB", ident, len(code)) + code.encode("latin-1"))


def workbook_stream(version, sheets, globals_=b"", after_sheets=b"", code_page="cp1252"):
    """sheets: (name, records, type, hidden); BOUNDSHEET offsets are worked out here."""
    def bound(name, offset, stype, hidden):
        raw = ustr(name, 1) if version == 0x0600 else bytes([len(name.encode(code_page))]) + name.encode(code_page)
        return rec(0x0085, struct.pack("<IBB", offset, hidden, stype) + raw)
    head = bof(version, 0x0005) + globals_
    at = len(head) + sum(len(bound(n, 0, t, h)) for n, _, t, h in sheets) + len(after_sheets) + 4
    bounds, bodies = b"", b""
    for name, records, stype, hidden in sheets:
        bounds += bound(name, at + len(bodies), stype, hidden)
        kind = {0: 0x0010, 1: 0x0040, 2: 0x0020, 6: 0x0006}[stype]
        bodies += bof(version, kind) + records + rec(0x000A)
    stream = head + bounds + after_sheets + rec(0x000A) + bodies
    return stream + bytes(max(0, 4096 - len(stream)))  # as Excel does: no stream in the mini stream


def compound_file(stream, name="Workbook", size=4096, mini=False):
    """mini: the stream goes to the mini stream whatever its size, under the cutoff 0xFFFFFFFF that
    only a crafted header has (the benchmark of opening such a file)."""
    sectors, fat = [], []

    def chain(data):
        start = len(sectors)
        sectors.extend(data[i:i + size].ljust(size, b"\0") for i in range(0, len(data), size))
        fat.extend(range(start + 1, len(sectors)))
        fat.append(0xFFFFFFFE)
        return start
    if mini:
        count = (len(stream) + 63) // 64
        root_start, root_size = chain(stream.ljust(count * 64, b"\0")), count * 64
        minifat_start = chain(struct.pack("<%dI" % count, *range(1, count), 0xFFFFFFFE))
        minifat_count, stream_start, cutoff = len(sectors) - minifat_start, 0, 0xFFFFFFFF
    else:
        stream_start = chain(stream)
        root_start, root_size, minifat_start, minifat_count, cutoff = 0xFFFFFFFE, 0, 0xFFFFFFFE, 0, 4096
    entry = lambda n, t, child, start, length: (
        n.encode("utf-16-le").ljust(64, b"\0") + struct.pack("<HBB", (len(n) + 1) * 2, t, 1) +
        struct.pack("<III", 0xFFFFFFFF, 0xFFFFFFFF, child) + bytes(36) + struct.pack("<IQ", start, length))
    directory = entry("Root Entry", 5, 1, root_start, root_size) + entry(name, 2, 0xFFFFFFFF, stream_start, len(stream))
    dir_sector = chain(directory)
    fat_count = 1
    while len(sectors) + fat_count > fat_count * (size // 4):
        fat_count += 1
    assert fat_count <= 109
    fat_start = len(sectors)
    fat += [0xFFFFFFFD] * fat_count
    fat += [0xFFFFFFFF] * (fat_count * size // 4 - len(fat))
    fat_bytes = struct.pack("<%dI" % len(fat), *fat)
    sectors += [fat_bytes[i * size:(i + 1) * size] for i in range(fat_count)]
    difat = [fat_start + i for i in range(fat_count)] + [0xFFFFFFFF] * (109 - fat_count)
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16) + struct.pack("<HHHHH", 0x3E, 4 if size == 4096 else 3, 0xFFFE, size.bit_length() - 1, 6) +
              bytes(6) + struct.pack("<IIIIIIIII", 1, fat_count, dir_sector, 0, cutoff, minifat_start, minifat_count,
                                     0xFFFFFFFE, 0) +
              struct.pack("<109I", *difat))
    return header.ljust(size, b"\0") + b"".join(sectors)


def seeds(out):
    import os
    v8, v5 = 0x0600, 0x0500
    cells = (label(v8, 0, 0, "Артикул") + label_sst(0, 1, 0) + label_sst(0, 2, 1) + label(v8, 1, 0, "Болт М8") +
             number(1, 1, 12.5, 1) + rk_or_number(1, 2, 7) + formula(2, 0, struct.pack("<d", 3.5)) +
             formula_special(2, 1, 1, 1) + formula_special(2, 2, 2, 7) + formula_special(3, 0, 3) +
             formula_special(3, 1, 0) + rec(0x0207, ustr("итог")) + boolerr(3, 2, 1) +
             rec(0x00BD, struct.pack("<HHHiHiH", 4, 0, 0, (5 << 2) | 2, 0, (1234 << 2) | 3, 1)))
    globals_ = rec(0x0042, struct.pack("<H", 1200)) + fmt(v8, 164, "dd.mm.yyyy") + xf(0) + xf(164)
    files = {
        "biff8.xls": workbook_stream(v8, [("Прайс", cells, 0, 0), ("Hidden", label(v8, 0, 0, "h"), 0, 1),
                                          ("Chart", b"", 2, 0)], globals_, sst(["Цена", "Кол-во"])),
        "continue.xls": workbook_stream(v8, [("S", label_sst(0, 0, 0) + label_sst(0, 1, 1) + label_sst(1, 0, 2), 0, 0)],
                                        b"", sst(["a" * 8000, "Ж" * 300 + "b" * 20, "x" * 50])),
        "biff5.xls": workbook_stream(v5, [("Лист1", label(v5, 0, 0, "Цена", "cp1251") + number(1, 0, 89.9) +
                                           formula_special(1, 1, 0) + rec(0x0207, struct.pack("<H", 5) +
                                                                           "Итого".encode("cp1251")), 0, 0)],
                                     rec(0x0042, struct.pack("<H", 1251)) + fmt(v5, 164, "dd.mm.yy") + xf(164),
                                     code_page="cp1251"),
        "filepass.xls": workbook_stream(v8, [("S", b"", 0, 0)], rec(0x002F, struct.pack("<HHH", 0, 0x4B3A, 0xCC0D))),
        "old-formulas.xls": workbook_stream(v8, [("S", label(v8, 0, 0, "n") + label(v8, 0, 1, "t") +
                                                  formula(1, 0, struct.pack("<d", 2.5), rtype=0x0206) +
                                                  formula_special(1, 1, 0, rtype=0x0406) + rec(0x0207, ustr("Summe")) +
                                                  formula_special(2, 0, 1, 1, rtype=0x0406) +
                                                  formula_special(2, 1, 2, 7, rtype=0x0206), 0, 0)]),
        "biff5-mac.xls": workbook_stream(v5, [("Ärkusz1", label(v5, 0, 0, "Łódź", "mac_latin2") +
                                               formula_special(1, 0, 0, rtype=0x0406) +
                                               rec(0x0207, struct.pack("<H", 2) + "ÄÖ".encode("mac_latin2")), 0, 0)],
                                         rec(0x0042, struct.pack("<H", 10029)), code_page="mac_latin2"),
        "biff5-refused.xls": workbook_stream(v5, [("S", label(v5, 0, 0, "x"), 0, 0)], rec(0x0042, struct.pack("<H", 10005))),
    }
    for name, stream in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(compound_file(stream, "Book" if "biff5" in name else "Workbook", 512))
    with open(os.path.join(out, "mini-stream.xls"), "wb") as f:
        f.write(compound_file(files["old-formulas.xls"], "Workbook", 512, mini=True))


def mini_stream(out, rows):
    """A price list of 20 columns whose workbook stream lies in the mini stream (crafted cutoff)."""
    cells = []
    for r in range(rows):
        for c in range(10):
            cells.append(label(0x0600, r, 2 * c, "Artikel %d-%d " % (r, c) + "Beschreibung " * 20))
            cells.append(rk_or_number(r, 2 * c + 1, r * 10 + c))
    stream = workbook_stream(0x0600, [("Preise", b"".join(cells), 0, 0)])
    with open(out, "wb") as f:
        f.write(compound_file(stream, mini=True))


class Serial(float):
    """A number with a date format, kept as the serial the xlsx stores."""


def from_xlsx(src, out):
    import openpyxl
    import openpyxl.worksheet._reader as reader
    # openpyxl would turn dates into datetimes, to the microsecond; the serial must stay exact.
    reader.from_excel = lambda value, *args, **kwargs: Serial(value)
    book = openpyxl.load_workbook(src, read_only=True)
    sheet = book.worksheets[0]
    strings, index, cells = [], {}, []
    for r, row in enumerate(sheet.iter_rows(values_only=True)):
        for c, v in enumerate(row):
            if v is None:
                continue
            if isinstance(v, bool):
                cells.append(boolerr(r, c, 1 if v else 0))
            elif isinstance(v, Serial):
                cells.append(rk_or_number(r, c, float(v), 1))
            elif isinstance(v, (int, float)):
                cells.append(rk_or_number(r, c, v))
            else:
                i = index.setdefault(v, len(strings))
                if i == len(strings):
                    strings.append(v)
                cells.append(label_sst(r, c, i))
    globals_ = rec(0x0042, struct.pack("<H", 1200)) + xf(0) + xf(14)
    stream = workbook_stream(0x0600, [(sheet.title, b"".join(cells), 0, 0)], globals_, sst(strings))
    with open(out, "wb") as f:
        f.write(compound_file(stream))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        seeds(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "--from-xlsx":
        from_xlsx(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "--mini-stream":
        mini_stream(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit("usage: xls_writer.py --seeds DIR | --from-xlsx IN.xlsx OUT.xls | --mini-stream OUT.xls ROWS")
