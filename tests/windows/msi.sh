#!/usr/bin/env bash
# The installer under Wine (scripts/test-windows.sh sets DISPLAY and WINEPREFIX): a quiet per-user
# install of an older package, then of this one, leaves one installed copy; its files, Start menu
# shortcut, "Open with" entries and Apps & features entry are in place; the installed window starts
# from the shortcut and passes the window check; the installed programs keep their data in the
# user's folder; an older package is refused over it; the uninstall removes everything it
# installed and leaves the user's data.
# Usage: msi.sh PACKAGE.msi STAGE     (STAGE: the folder the zip and the package were made of)
set -euo pipefail
msi=$(realpath "$1")
stage=$(realpath "$2")
repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/tests/support/window_shot.sh"
work=$(mktemp -d)
cleanup() {
  wine taskkill /f /im korvalen_matching.exe >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(msiinfo export "$msi" Property | sed -n 's/^ProductVersion\t//p' | tr -d '\r')
code=$(msiinfo export "$msi" Property | sed -n 's/^ProductCode\t//p' | tr -d '\r')
[[ -n $version && -n $code ]] || fail "no version or product code in $msi"
# The older package: the same files, only the package's version lowered.
old_version=0.0.1
"$repo/scripts/windows-msi.sh" "$stage" "$old_version" "$work/old.msi"
old_code=$(msiinfo export "$work/old.msi" Property | sed -n 's/^ProductCode\t//p' | tr -d '\r')
[[ $old_code != "$code" ]] || fail "the older package has the same product code"

# Wine now and then fails to start a program at all (status 1 and not a word); such a start is
# tried again. Standard output comes back without CRs.
wine_() {
  local out status
  for _ in 1 2 3; do
    status=0
    out=$(wine "$@" </dev/null 2>"$work/wine.err") || status=$?
    if ((status == 0)) || [[ -n $out || -s $work/wine.err ]]; then break; fi
  done
  [[ -z $out ]] || printf '%s\n' "$out" | tr -d '\r'
  return "$status"
}
winvar() { wine_ cmd /c echo "%$1%"; }
unix() { wine_ winepath -u "$1"; }
install_win="$(winvar LOCALAPPDATA)\\Programs\\Korvalen Matching"
install_dir=$(unix "$install_win")
data_dir=$(unix "$(winvar APPDATA)\\Korvalen Matching")
shortcut_win="$(winvar APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Korvalen Matching.lnk"
shortcut=$(unix "$shortcut_win")
[[ -n $install_dir && -n $data_dir && -n $shortcut ]] || fail "no per-user folders in the Wine prefix"

msiexec() { wine_ msiexec "$@" >/dev/null; }
# The value of NAME (empty: the key's default value) under KEY; status 1 when there is none.
reg_value() {
  local out
  if [[ -z $2 ]]; then out=$(wine_ reg query "$1" /ve) || return 1
  else out=$(wine_ reg query "$1" /v "$2") || return 1; fi
  printf '%s\n' "$out" | sed -n 's/^    .*    REG_[A-Z_]*    \{0,1\}//p' | head -n1
}
key_exists() { wine_ reg query "$1" >/dev/null; }
uninstall_keys='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# The Apps & features entry of a product code (Wine writes it under HKLM even for a per-user install).
arp_key() {
  local root
  for root in $uninstall_keys; do
    key_exists "$root\\$1" && { echo "$root\\$1"; return 0; }
  done
  return 1
}
apps=HKCU\\Software\\Classes\\Applications\\korvalen_matching.exe
progid=HKCU\\Software\\Classes\\Korvalen.Matching.Spreadsheet
own_key='HKCU\Software\Korvalen\Korvalen Matching'

# What a run before this one may have left.
msiexec /x "$code" /qn || true
msiexec /x "$old_code" /qn || true
rm -rf "$data_dir"

# An older copy, then this one over it: one copy remains, this one.
msiexec /i "$work/old.msi" /qn || fail "the older package did not install"
[[ $(reg_value "$(arp_key "$old_code")" DisplayVersion) == "$old_version" ]] || fail "the older package is not listed"
start=$(date +%s%N)
msiexec /i "$msi" /qn || fail "msiexec /i ended with $?"
install_ms=$((($(date +%s%N) - start) / 1000000))
! arp_key "$old_code" >/dev/null || fail "the older copy is still installed beside the new one"
arp=$(arp_key "$code") || fail "no Apps & features entry for $code"
[[ $(reg_value "$arp" DisplayName) == "Korvalen Matching" ]] || fail "DisplayName: $(reg_value "$arp" DisplayName)"
[[ $(reg_value "$arp" DisplayVersion) == "$version" ]] || fail "DisplayVersion: $(reg_value "$arp" DisplayVersion)"
[[ $(reg_value "$arp" Publisher) == "Korvalen" ]] || fail "Publisher: $(reg_value "$arp" Publisher)"
# Apps & features takes the icon from the installer's own record of the product, by the packed code.
g=$(echo "$code" | tr -d '{}-')
packed=$(rev <<<"${g:0:8}")$(rev <<<"${g:8:4}")$(rev <<<"${g:12:4}")$(sed 's/\(.\)\(.\)/\2\1/g' <<<"${g:16}")
icon_win=$(reg_value "HKCU\\Software\\Microsoft\\Installer\\Products\\$packed" ProductIcon) || fail "no product icon"
cmp -s "$(unix "$icon_win")" "$repo/resources/app_icon.ico" || fail "the product icon is not app_icon.ico: $icon_win"
[[ $(reg_value "$arp" InstallLocation) == "$install_win"* ]] || fail "InstallLocation: $(reg_value "$arp" InstallLocation)"

# The files are the staged ones; the shortcut and the registry entries are there.
for f in korvalen_matching.exe korvalen-cli.exe app_icon.png README.txt; do
  cmp -s "$stage/$f" "$install_dir/$f" || fail "$f not installed in $install_dir"
done
[[ -f $shortcut ]] || fail "no Start menu shortcut at $shortcut"
# A shell link holds its arguments, working folder and icon as UTF-16 strings.
strings -el "$shortcut" | grep -qx -- '--user-data' || fail "the shortcut does not pass --user-data"
strings -el "$shortcut" | grep -q 'KorvalenIcon\.ico$' || fail "the shortcut has no icon"
strings "$shortcut" | grep -qxF "$install_win\korvalen_matching.exe" || fail "the shortcut leads elsewhere"
open_cmd="\"$install_win\\korvalen_matching.exe\" --user-data \"%1\""
[[ $(reg_value "$apps\\shell\\open\\command" "") == "$open_cmd" ]] ||
  fail "Open with command: $(reg_value "$apps\\shell\\open\\command" "")"
[[ $(reg_value "$progid\\shell\\open\\command" "") == "$open_cmd" ]] ||
  fail "the file type's command: $(reg_value "$progid\\shell\\open\\command" "")"
for ext in .xlsx .xls .csv .tsv; do
  reg_value "$apps\\SupportedTypes" "$ext" >/dev/null || fail "$ext is not a supported type"
  reg_value "HKCU\\Software\\Classes\\$ext\\OpenWithProgids" Korvalen.Matching.Spreadsheet >/dev/null ||
    fail "$ext has no Open with entry"
  # The default program of the type is never ours.
  [[ $(reg_value "HKCU\\Software\\Classes\\$ext" "" || true) != Korvalen* ]] || fail "$ext now opens with us by default"
done

# A downgrade is refused and changes nothing.
status=0
msiexec /i "$work/old.msi" /qn || status=$?
((status != 0)) || fail "the older package installed over the newer one"
! arp_key "$old_code" >/dev/null && arp_key "$code" >/dev/null || fail "the refused downgrade changed the installed copy"

# Started from the shortcut (in the install folder, with --user-data), the window draws.
wine_ start "$shortcut_win" >/dev/null || fail "the shortcut does not start"
win=$(find_main_window) || fail "no window from the shortcut"
shoot_drawn_window "$win" "$work/shortcut.png" || fail "the window started from the shortcut stays blank"
cp "$work/shortcut.png" "${SMOKE_SHOT_DIR:-$work}/wine-msi-shortcut.png" 2>/dev/null || true
# Ended by name: `wine start` does not wait for it, so there is no process of ours to end.
for _ in $(seq 60); do
  xdotool search --name '^Korvalen Matching$' >/dev/null 2>&1 || break
  wine taskkill /f /im korvalen_matching.exe </dev/null >/dev/null 2>&1 || true
  sleep 0.5
done
! xdotool search --name '^Korvalen Matching$' >/dev/null 2>&1 || fail "the window started from the shortcut does not end"
# The installed window passes the window check of the build's own.
bash "$repo/tests/windows/window.sh" "$install_dir/korvalen_matching.exe" || fail "the installed window fails its check"

# The installed programs with --user-data: what one working folder remembers, another sees.
cp "$repo/examples/template.xlsx" "$work/"
mkdir "$work/one" "$work/two"
cli_win="$install_win\\korvalen-cli.exe"
[[ $(cd "$work/one" && wine_ "$cli_win" --user-data --help | sed -n 's/^Data folder: //p') == "$(winvar APPDATA)\\Korvalen Matching" ]] ||
  fail "the installed korvalen-cli names another data folder"
(cd "$work/one" && wine_ "$cli_win" --user-data transform --template ../template.xlsx --out out.csv ../template.xlsx \
  >/dev/null) || fail "the installed korvalen-cli cannot transform"
[[ -f $data_dir/mapping_cache.json && ! -e $work/one/mapping_cache.json ]] || fail "the mapping is not in $data_dir"
(cd "$work/two" && wine_ "$cli_win" --user-data match ../template.xlsx ../template.xlsx) |
  grep -q '"remembered":true' || fail "another working folder does not see the remembered mapping"

# The uninstall removes what was installed and leaves the user's data.
start=$(date +%s%N)
msiexec /x "$msi" /qn || fail "msiexec /x ended with $?"
uninstall_ms=$((($(date +%s%N) - start) / 1000000))
[[ ! -e $install_dir ]] || fail "left in the install folder: $(ls -A "$install_dir")"
[[ ! -e $shortcut ]] || fail "the shortcut is still there"
! arp_key "$code" >/dev/null || fail "still listed in Apps & features"
for key in "$apps" "$progid" "$own_key"; do
  ! key_exists "$key" || fail "$key is still there"
done
for ext in .xlsx .xls .csv .tsv; do
  ! reg_value "HKCU\\Software\\Classes\\$ext\\OpenWithProgids" Korvalen.Matching.Spreadsheet >/dev/null ||
    fail "$ext still has the Open with entry"
done
[[ -f $data_dir/mapping_cache.json ]] || fail "the uninstall removed the user's data"
rm -rf "$data_dir"
echo "installer under Wine: OK ($(stat -c %s "$msi") bytes; upgrade install ${install_ms} ms, uninstall ${uninstall_ms} ms)"
