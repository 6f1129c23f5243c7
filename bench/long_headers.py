#!/usr/bin/env python3
# Writes a template and a source CSV of ten headers of 32,767 characters each (Excel's cell
# limit), all different, so that every pair goes through the similarity test.
# Usage: bench/long_headers.py DIR   then   korvalen-cli match DIR/template.csv DIR/source.csv
import random
import sys
from pathlib import Path

out = Path(sys.argv[1])
out.mkdir(parents=True, exist_ok=True)
rng = random.Random(7)
letters = "abcdefghijklmnopqrstuvwxyzäöü "


def row(tag):
    return ",".join(f"{tag}{i} " + "".join(rng.choice(letters) for _ in range(32767 - len(f"{tag}{i} ")))
                    for i in range(10))


(out / "template.csv").write_text(row("Vorlage") + "\n1,2,3,4,5,6,7,8,9,10\n", encoding="utf-8")
(out / "source.csv").write_text(row("Quelle") + "\n1,2,3,4,5,6,7,8,9,10\n", encoding="utf-8")
