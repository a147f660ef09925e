#!/usr/bin/env bash
# The third-party notices of a built installer, printed: every library its
# link took in, from the link's own map (BUILD_DIR/MorvintaSetup.map), with
# the version that build used and the licence and copyright file of the
# Debian package it came from.
#   release-notices.sh BUILD_DIR
# Fails, naming it, on an archive of the map that no entry below covers.
set -euo pipefail
build=$1
map="$build/MorvintaSetup.map"
cache="$build/CMakeCache.txt"
[ -f "$map" ] && [ -f "$cache" ] || { echo "release: no link map at $map (build the installer first)" >&2; exit 1; }
cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
version() { dpkg-query -W -f='${Version}' "$1"; }

# The archives and objects the link took members from.
linked=$(sed -n 's/^\(\/[^ (]*\.\(a\|o\)\)(.*/\1/p; s/^\([^ (]*\.\(a\|o\)\)(.*/\1/p' "$map" | sed 's|.*/||' | sort -u)
component_of() {  # ARCHIVE: the entry covering it, "ours" for the program's own
  case "$1" in
    libmorvinta_*.a | libdelay_*.a) echo ours ;;
    libcurl.a) echo curl ;;
    libpthread.a | libwinpthread.a) echo winpthreads ;;
    libstdc++.a | libgcc.a | libgcc_eh.a | crtbegin.o | crtend.o) echo gcc ;;
    libmingwex.a | libmsvcrt.a | libuuid.a | crt2.o | lib*32.a) echo mingw ;;  # lib*32.a: kernel32, comctl32, ole32, ws2_32 ...
    *) echo unknown ;;
  esac
}
unknown=""
for archive in $linked; do
  [ "$(component_of "$archive")" = unknown ] && unknown+=" $archive"
done
[ -z "$unknown" ] || { echo "release: the notices cover no entry for:$unknown" >&2; exit 1; }
uses() { for archive in $linked; do [ "$(component_of "$archive")" = "$1" ] && return 0; done; return 1; }

curl_version=$(sed -n 's/^#define LIBCURL_VERSION "\(.*\)"/\1/p' "$(cached MORVINTA_CURL_PREFIX)/include/curl/curlver.h")
boost_version=$(sed -n 's/^#define BOOST_LIB_VERSION "\(.*\)"/\1/p' /usr/include/boost/version.hpp | tr _ .)
boost_package=$(dpkg -S /usr/include/boost/version.hpp | cut -d: -f1)
simpleini_package=$(dpkg -S /usr/include/SimpleIni.h | cut -d: -f1)

section() {  # TITLE USED-FOR COPYRIGHT-FILE [LICENCE-PARAGRAPH]
  printf '\n%s\n%s\n%s\n\n' "================================================================" "$1" "$2"
  if [ -n "${4:-}" ]; then
    awk -v want="License: $4" '$0 == want { on = 1; body = "" } on && /^$/ { on = 0; last = body } on { body = body $0 "\n" }
      END { printf "%s", last }' "$3"
  else
    cat "$3"
  fi
}

echo "Third-party notices for MorvintaSetup.exe"
echo
echo "The installer is statically linked; it contains the following software,"
echo "each under the licence given with it below."
uses curl && section "libcurl $curl_version (Debian curl $(version libcurl4-openssl-dev), built for Windows XP)" \
  "Downloads, the slide list, the pings and the problem report." /usr/share/doc/libcurl4-openssl-dev/copyright
uses winpthreads && section "winpthreads (mingw-w64 $(version mingw-w64-i686-dev), built for Windows XP)" \
  "The threads library under the C++ runtime." /usr/share/doc/mingw-w64-common/copyright
uses gcc && section "GCC $(version g++-mingw-w64-i686-posix | sed "s/-.*//") runtime: libstdc++, libgcc (Debian $(version g++-mingw-w64-i686-posix))" \
  "The C++ standard library and the compiler's runtime, under the GCC Runtime Library Exception." \
  /usr/share/doc/gcc-mingw-w64-base/copyright
uses mingw && section "mingw-w64 runtime $(version mingw-w64-i686-dev): start-up code, C runtime and import libraries" \
  "The program's start-up and its calls into Windows." /usr/share/doc/mingw-w64-common/copyright
section "Boost $boost_version (Debian $(version "$boost_package")), header-only parts" \
  "One-time initialisation and an owning pointer." "/usr/share/doc/$boost_package/copyright" BSL-1.0
section "SimpleIni (Debian $(version "$simpleini_package")), header-only" "Reading the slide list." \
  "/usr/share/doc/$simpleini_package/copyright"
