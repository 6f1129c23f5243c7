#!/usr/bin/env bash
# The Windows build takes library sources with `apt-get source`, which needs deb-src entries.
#   deb-src.sh --check   status 0 when every Debian mirror in use also has a deb-src entry
#   deb-src.sh --add     writes the missing entries, for the same mirrors, suites and components
# Only entries of Debian's own archives (a URI ending in /debian or /debian-security) count;
# third-party repositories are left alone.
set -euo pipefail
mode=${1:?usage: deb-src.sh --check|--add}
out=/etc/apt/sources.list.d/korvalen-deb-src.sources

# Prints "TYPE URI SUITE COMPONENTS..." for every enabled entry, from both source formats.
entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    # One-line format; options in brackets are dropped.
    sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" || $1 == "deb-src" { print }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    # deb822 format: stanzas separated by blank lines; one line per type, URI and suite.
    awk 'function flush(  t, u, s, nt, nu, ns, i, j, k) {
           if (types != "" && enabled != "no") {
             nt = split(types, t, " "); nu = split(uris, u, " "); ns = split(suites, s, " ")
             for (i = 1; i <= nt; i++) for (j = 1; j <= nu; j++) for (k = 1; k <= ns; k++)
               print t[i], u[j], s[k], comps
           }
           types = uris = suites = comps = enabled = ""
         }
         /^[[:space:]]*#/ { next }
         /^[[:space:]]*$/ { flush(); next }
         { key = tolower($1); sub(/^[^:]*:[[:space:]]*/, "") }
         key == "types:" { types = $0 } key == "uris:" { uris = $0 } key == "suites:" { suites = $0 }
         key == "components:" { comps = $0 } key == "enabled:" { enabled = tolower($0) }
         END { flush() }' "$f"
  done
}

debian_entries() { entries | awk '$2 ~ /\/debian(-security)?\/?$/'; }

# The deb entries that lack a deb-src twin.
missing() {
  local all
  all=$(debian_entries)
  awk '$1 == "deb-src" { have[$2 " " $3] = 1 }
       $1 == "deb" { want[$2 " " $3] = $0 }
       END { for (k in want) if (!(k in have)) print want[k] }' <<<"$all" | sort
}

case $mode in
  --check)
    [[ -z $(missing) ]]
    ;;
  --add)
    list=$(missing)
    [[ -n $list ]] || exit 0
    {
      echo "# Added by Korvalen Matching's scripts/deb-src.sh: source packages for the Windows build."
      while read -r _ uri suite comps; do
        printf '\nTypes: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n' "$uri" "$suite" "$comps"
        [[ -f /usr/share/keyrings/debian-archive-keyring.gpg ]] &&
          echo "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"
      done <<<"$list"
    } >"$out"
    ;;
  *) echo "usage: deb-src.sh --check|--add" >&2; exit 2 ;;
esac
