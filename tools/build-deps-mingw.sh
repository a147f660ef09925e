#!/usr/bin/env bash
# Builds the libraries Debian does not ship for MinGW, or ships built for a
# later Windows than the program's oldest, from Debian's own sources, into a
# cache outside the work tree keyed by recipe and version:
#   libcurl (static, HTTP only, Schannel) from the curl source package, with
#           Debian's patches applied by dpkg-source;
#   winpthreads, the threads library under the C++ runtime, from the
#           mingw-w64 source package of the installed MinGW headers;
#   GoogleTest from the sources the googletest package installs.
# libcurl and winpthreads are built for Windows XP (_WIN32_WINNT 0x0501), so
# that they import nothing that XP's system DLLs lack: Debian's MinGW headers
# default to Windows 10. Prints the cache prefix of each as "curl=DIR",
# "winpthreads=DIR" and "gtest=DIR". Quiet when the cache already holds them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$here/cmake/mingw-i686.cmake"
cache="${MORVINTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/morvinta}"
mkdir -p "$cache"
# The oldest Windows the libraries are built for; part of their cache keys.
winnt=0x0501
target=winxp

log() { echo "deps: $*" >&2; }

# debian_source PACKAGE VERSION DIR: PACKAGE's Debian source, patches applied, in DIR/src.
debian_source() {
  fetch() { ( cd "$3" && apt-get source --download-only "$1=$2" >/dev/null 2>&1 ); }
  fetch "$@" || { apt-get update -qq >/dev/null; fetch "$@"; }
  local dsc
  dsc=$(ls "$3/$1"_*.dsc | head -n 1)
  ( cd "$3" && dpkg-source --no-check -x "$dsc" src >/dev/null )
}

curl_version=$(apt-cache showsrc curl 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -n 1)
[ -n "$curl_version" ] || curl_version=$(dpkg-query -W -f='${Version}' libcurl4-openssl-dev)
# The recipe's name is part of the cache key: a change of the options or
# flags below needs a new one.
curl_recipe=small1
curl_prefix="$cache/curl-mingw-i686-$target-$curl_recipe-$curl_version"

if [ ! -f "$curl_prefix/.done" ]; then
  log "building libcurl $curl_version for MinGW, $target (once; cached in $curl_prefix)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  debian_source curl "$curl_version" "$work"
  rm -rf "$curl_prefix.tmp"
  # CURL_TARGET_WINDOWS_VERSION: curl then uses its own inet_pton and
  # inet_ntop, a spin lock of C11 atomics in place of SRW locks,
  # InitializeCriticalSection and CryptGenRandom in place of BCryptGenRandom.
  #
  # Built for size, with only what the program uses: HTTP GET and POST with
  # the form API (the MIME code), the multi interface with curl_multi_poll and
  # curl_multi_wakeup (the socket pair), redirects, ranges, the progress,
  # write and header callbacks, low-speed limits, curl_easy_escape, the
  # threaded resolver, Schannel with its certificate and host checks, proxies
  # with their bypass list, and Basic authentication (a proxy's user and
  # password). Left out: cookies, the other authentication methods (Digest,
  # NTLM, Negotiate and Kerberos through SSPI), alt-svc, HSTS, DNS over HTTPS,
  # netrc, date parsing (time conditions, file times), the text of
  # curl_easy_strerror and verbose messages (the error buffer still gets its
  # message), the progress meter, curl_easy_options, the headers API, Unix
  # sockets and DNS shuffling. Every function and datum gets its own section,
  # for the program's --gc-sections, and C code needs no unwind tables: no
  # exception crosses a libcurl frame.
  cmake -S "$work/src" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=MinSizeRel \
    -DCMAKE_C_FLAGS="-ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables -fno-unwind-tables -DCURL_DISABLE_HEADERS_API=1" \
    -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_CRYPTO_AUTH=ON -DCURL_DISABLE_NTLM=ON \
    -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_HSTS=ON -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_NETRC=ON \
    -DCURL_DISABLE_PARSEDATE=ON -DCURL_DISABLE_VERBOSE_STRINGS=ON -DCURL_DISABLE_PROGRESS_METER=ON \
    -DCURL_DISABLE_GETOPTIONS=ON -DCURL_DISABLE_SHUFFLE_DNS=ON -DENABLE_UNIX_SOCKETS=OFF \
    -DCMAKE_INSTALL_PREFIX="$curl_prefix.tmp" -DCURL_TARGET_WINDOWS_VERSION=$winnt \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DBUILD_LIBCURL_DOCS=OFF -DBUILD_MISC_DOCS=OFF -DENABLE_CURL_MANUAL=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNICODE=ON \
    -DCURL_USE_SCHANNEL=ON -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none >"$work/configure.log" 2>&1 \
    || { tail -n 30 "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/build" >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; exit 1; }
  cmake --install "$work/build" >/dev/null
  touch "$curl_prefix.tmp/.done"
  rm -rf "$curl_prefix" && mv "$curl_prefix.tmp" "$curl_prefix"
  rm -rf "$work"; trap - EXIT
fi

# The same version as the installed MinGW headers and runtime, so that the
# library matches the pthread.h that libstdc++ and our code were compiled with.
mingw_version=$(dpkg-query -W -f='${Version}' mingw-w64-i686-dev)
winpthreads_prefix="$cache/winpthreads-mingw-i686-$target-$mingw_version"
if [ ! -f "$winpthreads_prefix/.done" ]; then
  log "building winpthreads $mingw_version for MinGW, $target (once; cached in $winpthreads_prefix)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  debian_source mingw-w64 "$mingw_version" "$work"
  rm -rf "$winpthreads_prefix.tmp"
  mkdir -p "$work/build"
  # Static only. Below Vista its tick count comes from QueryPerformanceCounter,
  # not GetTickCount64.
  ( cd "$work/build" && "$work/src/mingw-w64-libraries/winpthreads/configure" \
      --host=i686-w64-mingw32 --prefix="$winpthreads_prefix.tmp" --disable-shared --enable-static \
      CC=i686-w64-mingw32-gcc-posix CFLAGS="-O2 -g" CPPFLAGS="-D_WIN32_WINNT=$winnt" \
      >"$work/configure.log" 2>&1 ) || { tail -n 30 "$work/configure.log" >&2; exit 1; }
  make -C "$work/build" -j "$(nproc)" >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; exit 1; }
  make -C "$work/build" install >/dev/null 2>&1
  # GCC's link line asks for -lpthread; Debian installs the library under both names.
  cp "$winpthreads_prefix.tmp/lib/libwinpthread.a" "$winpthreads_prefix.tmp/lib/libpthread.a"
  touch "$winpthreads_prefix.tmp/.done"
  rm -rf "$winpthreads_prefix" && mv "$winpthreads_prefix.tmp" "$winpthreads_prefix"
  rm -rf "$work"; trap - EXIT
fi
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest_prefix="$cache/gtest-mingw-i686-$gtest_version"
if [ ! -f "$gtest_prefix/.done" ]; then
  log "building GoogleTest $gtest_version for MinGW (once; cached in $gtest_prefix)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  rm -rf "$gtest_prefix.tmp"
  cmake -S /usr/src/googletest -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix.tmp" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF \
    >"$work/configure.log" 2>&1 || { tail -n 30 "$work/configure.log" >&2; exit 1; }
  cmake --build "$work/build" >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; exit 1; }
  cmake --install "$work/build" >/dev/null
  touch "$gtest_prefix.tmp/.done"
  rm -rf "$gtest_prefix" && mv "$gtest_prefix.tmp" "$gtest_prefix"
  rm -rf "$work"; trap - EXIT
fi

echo "curl=$curl_prefix"
echo "winpthreads=$winpthreads_prefix"
echo "gtest=$gtest_prefix"
