#!/usr/bin/env bash
# Cross-builds the libraries of the Windows build into DIR/prefix, from Debian's MinGW zlib
# (libz-mingw-w64-dev) and Debian's source packages (apt-get source, with Debian's patches).
# A library already in the prefix is kept, so later runs on the same checkout take seconds.
# Usage: scripts/windows-deps.sh DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:?usage: windows-deps.sh DIR}")
prefix=$dir/prefix
src=$dir/src
work=$dir/build
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
host=x86_64-w64-mingw32
jobs=$(nproc)
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$src" "$work"

# Build logs stay in $work; a failure shows the end of its log.
run() {
  local log=$1; shift
  "$@" >>"$log" 2>&1 || { echo "failed: $* (log: $log)" >&2; tail -n 40 "$log" >&2; return 1; }
}

# Unpacks a Debian source package once and prints its folder.
source_of() {
  local pkg=$1 found
  found=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "${2:-$pkg}-*" | head -n1)
  if [[ -z $found ]]; then
    (cd "$src" && run "$work/apt-source-$pkg.log" apt-get source -q "$pkg")
    found=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "${2:-$pkg}-*" | head -n1)
  fi
  [[ -n $found ]] || { echo "no source folder for $pkg" >&2; return 1; }
  echo "$found"
}

# Each library is built once; its stamp in the prefix marks it as complete. The seconds each
# one took (download, unpacking, build) show where a fresh prefix spends its time.
have() { [[ -f $prefix/.built-$1 ]]; }
since=$SECONDS
built() { touch "$prefix/.built-$1"; echo "  $1 ($((SECONDS - since)) s)"; since=$SECONDS; }

cmake_library() {
  local name=$1 source=$2; shift 2
  local log=$work/$name.log
  : >"$log"
  run "$log" cmake -S "$source" -B "$work/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DKORVALEN_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DBUILD_SHARED_LIBS=OFF "$@"
  run "$log" cmake --build "$work/$name" -j"$jobs"
  run "$log" cmake --install "$work/$name"
}

echo "Windows libraries in $prefix:"

# zlib is Debian's ready package; nothing to build.
[[ -f /usr/$host/lib/libz.a ]] || { echo "libz-mingw-w64-dev is missing" >&2; exit 1; }

if ! have libdeflate; then
  s=$(source_of libdeflate)
  # Its own Makefile knows MinGW; only the static library is needed.
  run "$work/libdeflate.log" make -C "$s" -j"$jobs" CC=$host-gcc-posix AR=$host-ar CFLAGS=-O2 libdeflatestatic.lib
  install -m644 "$s/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  install -m644 "$s/libdeflate.h" "$prefix/include/"
  version=$(sed -n 's/^#define LIBDEFLATE_VERSION_STRING[^"]*"\(.*\)"/\1/p' "$s/libdeflate.h")
  sed -e "s|@PREFIX@|$prefix|" -e "s|@LIBDIR@|$prefix/lib|" -e "s|@INCDIR@|$prefix/include|" \
      -e "s|@VERSION@|$version|" "$s/libdeflate.pc.in" >"$prefix/lib/pkgconfig/libdeflate.pc"
  built libdeflate
fi

if ! have xlsxwriter; then
  # With its own minizip and md5, as its upstream builds it (Debian links libminizip and OpenSSL).
  cmake_library xlsxwriter "$(source_of libxlsxwriter)" \
      -DZLIB_LIBRARY=/usr/$host/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$host/include
  built xlsxwriter
fi

if ! have glfw; then
  cmake_library glfw "$(source_of glfw3)" -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF
  built glfw
fi

if ! have stb; then
  s=$(source_of libstb)
  # Debian's Makefile compiles every header's implementation into libstb.a.
  run "$work/stb.log" make -C "$s" -j"$jobs" CC=$host-gcc-posix AR=$host-ar CFLAGS="-O2 -fwrapv" MULTIARCH=x libstb.a
  mkdir -p "$prefix/include/stb"
  install -m644 "$s"/*.h "$prefix/include/stb/"
  install -m644 "$s/libstb.a" "$prefix/lib/"
  sed -e "s|@prefix@|$prefix|" -e "s|@libdir@|lib|" -e "s|@includedir@|include/stb|" "$s/stb.pc.in" \
      >"$prefix/lib/pkgconfig/stb.pc"
  built stb
fi

if ! have imgui; then
  cmake_library imgui "$repo/cmake/windows-recipes/imgui" -DIMGUI_SOURCE="$(source_of imgui)"
  built imgui
fi

if ! have gtest; then
  cmake_library gtest "$(source_of googletest)"
  built gtest
fi

if ! have json; then
  cmake_library json "$(source_of nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON
  built json
fi

if ! have icu; then
  # Only the common library, static, with ICU's empty stub data library: lower-casing, white
  # space and character types are compiled into the common library, so no data file is needed.
  s=$(source_of icu)/source
  log=$work/icu.log
  : >"$log"
  version=$(sed -n 's/^#define U_ICU_VERSION "\(.*\)"/\1/p' "$s/common/unicode/uvernum.h")
  # A cross build reads the settings of a native build tree for ICU's tools. No tool and no data
  # is built here, so the two files it reads are written as ICU's Makefile would write them,
  # instead of configuring a whole native tree for them.
  mkdir -p "$work/icu-native/config" "$work/icu"
  printf '%s\n' "CROSS_ICU_VERSION=$version" 'TOOLEXEEXT=' 'TOOLBINDIR=$(cross_buildroot)/bin' \
      'TOOLLIBDIR=$(cross_buildroot)/lib' >"$work/icu-native/config/icucross.mk"
  printf '%s\n' "CURR_FULL_DIR?=\$(shell pwd | sed 's/ /\\\\ /g')" >"$work/icu-native/config/icucross.inc"
  (cd "$work/icu" && run "$log" env CC=$host-gcc-posix CXX=$host-g++-posix CFLAGS=-O2 CXXFLAGS=-O2 \
      "$s/configure" --host=$host --with-cross-build="$work/icu-native" --prefix="$prefix" \
      --enable-static --disable-shared --disable-tools --disable-tests --disable-samples --disable-extras \
      --disable-icuio --disable-layoutex)
  mkdir -p "$work/icu/lib"
  run "$log" make -C "$work/icu/stubdata" -j"$jobs"
  # Only the parts of the common library the programs and their tests link (about a quarter of
  # it: case mapping, character properties, strings, and what the root locale needs), read from
  # the link maps (-Wl,-Map) of korvalen-cli.exe, korvalen_matching.exe and the tests against the
  # whole library. A new ICU call that needs another part fails to link, naming its symbol:
  # add the file that defines it here.
  parts=(appendable bytesinkutil bytestream bytestrie charstr cmemory cstring edits localebuilder locid
         loclikely locmap patternprops propname putil resource stringpiece uarrsort ucase uchar ucln_cmn
         ucmndata ucol_swp udata udatamem udataswp uenum uhash uinvchar uloc uloc_keytype uloc_tag
         umapfile umath umutex unistr unistr_case unistr_case_locale uobject uresbund uresdata
         uscript_props ustrcase ustrcase_locale ustrenum ustring ustrtrns utf_impl util utrace utrie2
         utrie_swap uvector wintz)
  run "$log" make -C "$work/icu/common" -j"$jobs" SOURCES="${parts[*]/%/.cpp}"
  mkdir -p "$prefix/include/unicode"
  install -m644 "$work/icu/lib/libsicuuc.a" "$work/icu/stubdata/libsicudt.a" "$prefix/lib/"
  install -m644 "$s"/common/unicode/*.h "$prefix/include/unicode/"
  cat >"$prefix/lib/pkgconfig/icu-uc.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: icu-uc
Description: ICU common library, static, with the stub data library (MinGW build)
Version: $version
Cflags: -I\${includedir} -DU_STATIC_IMPLEMENTATION
Libs: -L\${libdir} -lsicuuc -lsicudt
PC
  built icu
fi
