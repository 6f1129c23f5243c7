# Set-up shared by the command-line tests: the cli path from $1, a scratch folder as the working
# directory, `fail`, and make_books, which runs Python with book(path, [(sheet, rows), ...]) defined.
cli=$(realpath "$1")
fail() { echo "FAIL: $*" >&2; exit 1; }
# The Windows build's program runs through Wine, by the script its CMake build writes.
under_wine=false
if [[ $(head -c 2 "$cli") == '#!' ]] && grep -q wine "$cli"; then under_wine=true; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
py=/usr/bin/python3  # the Debian interpreter, which has python3-openpyxl

source "$(dirname "${BASH_SOURCE[0]}")/make_books.sh"
