#!/usr/bin/env bash
# Bounded fuzzing of the workbook reader under AddressSanitizer: about a minute, seeded from the
# test fixtures (also as uncompressed copies, so mutations reach the XML), then half a minute of
# the text-file reader seeded with a few lines in each encoding, then half a minute of the .xls
# reader seeded with small workbooks bench/xls_writer.py writes; fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
# clang 14 cannot compile libstdc++ 12's <expected>; clang 16 can, once told that its concepts
# support is complete (it implements conditionally trivial special members but keeps the old value).
flags="-DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined"
CC=clang-16 CXX=clang++-16 scripts/build.sh build-fuzz -DKORVALEN_FUZZ=ON -DKORVALEN_GUI=OFF -DBUILD_TESTING=OFF \
    "-DCMAKE_CXX_FLAGS=$flags"

corpus=fuzz/corpus-run
rm -rf "$corpus"
mkdir -p "$corpus"
cp tests/fixtures/*.xlsx "$corpus"/
python3 - "$corpus" tests/fixtures/*.xlsx <<'PY'
import os, sys, zipfile
out = sys.argv[1]
for path in sys.argv[2:]:
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(
            os.path.join(out, "stored-" + os.path.basename(path)), "w", zipfile.ZIP_STORED) as dst:
        for info in src.infolist():
            if not info.filename.startswith(("docProps/", "xl/theme/", "xl/printerSettings/")):
                dst.writestr(info.filename, src.read(info), zipfile.ZIP_STORED)
PY
# clang-16 ships no symbolizer of its own; any llvm-symbolizer names the frames of a finding
if sym=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer); then
  export ASAN_SYMBOLIZER_PATH=$sym
fi
build-fuzz/bin/read_fuzz -max_total_time="${FUZZ_SECONDS:-60}" -rss_limit_mb=1024 -timeout=10 -max_len=16384 \
    -dict=fuzz/read_fuzz.dict -print_final_stats=1 -artifact_prefix=build-fuzz/ "$corpus"

text_corpus=fuzz/text-corpus-run
rm -rf "$text_corpus"
mkdir -p "$text_corpus"
python3 - "$text_corpus" <<'PY'
import os, sys
out = sys.argv[1]
russian = 'Артикул;Наименование;Цена\r\n04711;"Молоко; 3,2%";89,90\r\n"Хлеб\r\nржаной";;45\r\n'
german = 'Artikel,Größe,"Preis ""€"""\nSchraube,M8,"0,95 €"\n'
seeds = {
    "utf8.csv": russian.encode("utf-8"),
    "utf8-mark.csv": b"\xef\xbb\xbf" + german.encode("utf-8"),
    "utf16le.csv": b"\xff\xfe" + russian.encode("utf-16-le"),
    "utf16be.csv": b"\xfe\xff" + german.encode("utf-16-be"),
    "windows1251.csv": russian.encode("cp1251"),
    "koi8r.csv": russian.encode("koi8_r"),
    "windows1252.csv": german.encode("cp1252"),
    "iso8859-15.csv": german.encode("iso8859_15"),
    "title.tsv": b"Price list\r\rCode\tName\r007\tBolt|M8\r",
    "utf16le-no-mark.csv": german.encode("utf-16-le"),
    "utf16be-no-mark.csv": german.encode("utf-16-be"),
    "utf32le.csv": b"\xff\xfe\x00\x00" + german.encode("utf-32-le"),
    "utf32be-no-mark.csv": german.encode("utf-32-be"),
    "utf8-damaged.csv": russian.encode("utf-8").replace(b"\xd0\x9c", b"\xd0\xff", 1),
    "cp866.csv": russian.encode("cp866"),
    "quoted-lines.csv": b'id,name,note\r\n1,"a | b\r\nc ; d | e",x\r\n2,"p | q\r\nr, s",y\r\n',
    "spaces-above.csv": b"  ;  ;\t;  \r\n" * 3 + b"Code;Name;Price\r\n1;Bolt;2\r\n",
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
PY
build-fuzz/bin/text_fuzz -max_total_time="${TEXT_FUZZ_SECONDS:-30}" -rss_limit_mb=1024 -timeout=10 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/text- "$text_corpus"
xls_corpus=fuzz/xls-corpus-run
rm -rf "$xls_corpus"
mkdir -p "$xls_corpus"
python3 bench/xls_writer.py --seeds "$xls_corpus"
build-fuzz/bin/xls_fuzz -max_total_time="${XLS_FUZZ_SECONDS:-30}" -rss_limit_mb=1024 -timeout=10 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix=build-fuzz/xls- "$xls_corpus"
echo "fuzzing found nothing"
