#!/usr/bin/env python3
# Writes two folders with a mapping_cache.json of 200 templates of 20 columns each: LAYOUTS/ with
# 50 remembered supplier layouts per template (the most the program keeps), PLAIN/ without any, and
# the example template and price list beside, so that `korvalen-cli match` can be timed in each.
# Usage: bench/cache_layouts.py LAYOUTS PLAIN
import json
import pathlib
import shutil
import sys

repo = pathlib.Path(__file__).resolve().parent.parent


def entry(i, layouts):
    headers = [f"Col{i}_{j}" for j in range(20)]
    mappings = {h: [f"S{h}"] for h in headers}
    e = {"template_name": f"t{i}.xlsx", "template_headers": headers,
         "last_used": "2026-01-01T00:00:00+00:00", "mappings": mappings}
    if layouts:
        e["source_layouts"] = {f"{i:08x}{k:08x}": {"source_headers": [f"S{h}" for h in headers],
                                                   "last_used": f"2026-01-01T00:00:{k:02d}+00:00",
                                                   "mappings": mappings} for k in range(50)}
    return e


for folder, layouts in ((sys.argv[1], True), (sys.argv[2], False)):
    out = pathlib.Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    cache = {"templates": {f"{i:016x}": entry(i, layouts) for i in range(200)}}
    (out / "mapping_cache.json").write_text(json.dumps(cache, indent=2), encoding="utf-8")
    for name in ("template.xlsx", "supplier_de.xlsx"):
        shutil.copy(repo / "examples" / name, out / name)
