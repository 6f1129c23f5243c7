# What both code page generators share: a single-byte page's upper half from Python's codecs, and
# how a table of it is written.


def upper_half(codec):
    out = []
    for b in range(0x80, 0x100):
        try:
            out.append(ord(bytes([b]).decode(codec)))
        except UnicodeDecodeError:
            out.append(b)  # undefined bytes keep their value, as Windows decodes them
    return out


def print_rows(code_points):
    for i in range(0, 128, 8):
        print("    " + ", ".join(f"0x{c:04X}" for c in code_points[i:i + 8]) + ",")
