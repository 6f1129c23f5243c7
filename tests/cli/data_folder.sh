#!/usr/bin/env bash
# korvalen-cli's data folder: --data-folder DIR and --user-data before the command take the
# settings and the remembered mappings from there instead of the working folder; --help names the
# folder; both options together are a usage error; a folder that cannot be made costs only the cache.
set -euo pipefail
source "$(dirname "$0")/../support/cli_common.sh"

make_books <<'PY'
book("template.xlsx", [("Vorlage", [["Artikelnr", "Bezeichnung"]])])
book("a.xlsx", [("Daten", [["Artikelnummer", "Bezeichnung"], ["A1", "Schraube"]])])
PY
transform() { "$cli" "$@" transform --template template.xlsx --out "$out" a.xlsx 2>/dev/null; }
folder_line() { "$cli" "$@" --help | sed -n 's/^Data folder: //p' | tr -d '\r'; }

# Without an option, the working folder; --help says which folder is in use.
printf '{\n  "language": "Russian",\n  "theme": "Dark"\n}' >korvalen_config.json
if $under_wine; then
  [[ $(folder_line) == *"\\$(basename "$work")" ]] || fail "--help: $(folder_line)"
  [[ $(folder_line --data-folder "d e") == *"\\$(basename "$work")\\d e" ]] || fail "--help: $(folder_line --data-folder "d e")"
  [[ $(folder_line --user-data) == *'\AppData\Roaming\Korvalen Matching' ]] || fail "--user-data --help: $(folder_line --user-data)"
else
  [[ $(folder_line) == "$work" ]] || fail "--help: $(folder_line)"
  [[ $(folder_line --data-folder "d e") == "$work/d e" ]] || fail "--help: $(folder_line --data-folder "d e")"
  [[ $(XDG_CONFIG_HOME=$work/xdg folder_line --user-data) == "$work/xdg/korvalen-matching" ]] ||
    fail "--user-data --help: $(XDG_CONFIG_HOME=$work/xdg folder_line --user-data)"
fi
out=plain.csv
status_line=$(transform) && [[ $status_line == "✅ Экспорт OK: 1 строк (0 пропущено)" ]] || fail "working folder: $status_line"
[[ -f mapping_cache.json ]] || fail "the working folder has no cache"
rm mapping_cache.json

# A named folder, made by the first write: its settings (English) win over the working folder's.
mkdir -p "en data"
printf '{\n  "language": "English",\n  "theme": "Dark"\n}' >"en data/korvalen_config.json"
out=named.csv
[[ $(transform --data-folder "en data") == "✅ Export OK: 1 rows (0 skipped)" ]] || fail "--data-folder: $(transform --data-folder "en data")"
[[ -f "en data/mapping_cache.json" && ! -e mapping_cache.json ]] || fail "the cache is not in the named folder: $(ls -R)"
out=fresh.csv
transform "--data-folder=new/deeper" >/dev/null || fail "--data-folder= into a new folder failed"
[[ -f new/deeper/mapping_cache.json && ! -e mapping_cache.json ]] || fail "the new folder was not made: $(ls -R)"
# The remembered mapping is read back from there: match reports it.
"$cli" --data-folder new/deeper match template.xlsx a.xlsx | grep -q '"remembered":true' ||
  fail "match does not see the named folder's cache"
"$cli" match template.xlsx a.xlsx | grep -q '"remembered":false' || fail "match sees a cache in the working folder"

# The user's own folder (on Linux under XDG_CONFIG_HOME; the Windows one is the core tests' and
# the installer test's, as it lies outside this scratch folder).
if ! $under_wine; then
  out=user.csv
  XDG_CONFIG_HOME=$work/xdg transform --user-data >/dev/null || fail "--user-data transform failed"
  [[ -f xdg/korvalen-matching/mapping_cache.json && ! -e mapping_cache.json ]] ||
    fail "the cache is not in the user's folder: $(ls -R)"
fi

# A data folder that cannot be made: the export is written all the same, only the cache is not.
echo "a file" >blocked
out=blocked.csv
transform --data-folder blocked/data >/dev/null || fail "a folder that cannot be made failed the export"
[[ -s blocked.csv && ! -e mapping_cache.json && $(cat blocked) == "a file" ]] || fail "blocked: $(ls -R)"

# Usage errors: both options, one without its folder, an option given twice.
for args in "--user-data --data-folder d" "--data-folder d --user-data" "--data-folder" "--user-data --user-data"; do
  status=0
  # shellcheck disable=SC2086
  "$cli" $args sheets template.xlsx >stdout.txt 2>stderr.txt || status=$?
  [[ $status == 2 && ! -s stdout.txt ]] && grep -q '^usage:' stderr.txt || fail "'$args' gave $status: $(cat stderr.txt)"
done
"$cli" --user-data --data-folder d sheets template.xlsx 2>stderr.txt || true
grep -q '^korvalen-cli: --user-data and --data-folder cannot be given together' stderr.txt ||
  fail "the message does not say what is wrong: $(cat stderr.txt)"
echo "data folder: all checks passed"
