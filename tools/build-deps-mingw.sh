#!/usr/bin/env bash
# Builds the two libraries Debian does not ship for MinGW, from Debian's own
# sources, into a cache outside the work tree keyed by version:
#   libcurl (static, HTTP only, Schannel) from the curl source package, with
#           Debian's patches applied by dpkg-source;
#   GoogleTest from the sources the googletest package installs.
# Prints the cache prefix of each as "curl=DIR" and "gtest=DIR". Quiet when the
# cache already holds both.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$here/cmake/mingw-i686.cmake"
cache="${MORVINTA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/morvinta}"
mkdir -p "$cache"

log() { echo "deps: $*" >&2; }

curl_version=$(apt-cache showsrc curl 2>/dev/null | awk '/^Version:/ {print $2}' | sort -V | tail -n 1)
[ -n "$curl_version" ] || curl_version=$(dpkg-query -W -f='${Version}' libcurl4-openssl-dev)
curl_prefix="$cache/curl-mingw-i686-$curl_version"

if [ ! -f "$curl_prefix/.done" ]; then
  log "building libcurl $curl_version for MinGW (once; cached in $curl_prefix)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  fetch() { ( cd "$work" && apt-get source --download-only "curl=$curl_version" >/dev/null 2>&1 ); }
  fetch || { apt-get update -qq >/dev/null; fetch; }
  dsc=$(ls "$work"/curl_*.dsc | head -n 1)
  ( cd "$work" && dpkg-source --no-check -x "$dsc" src >/dev/null )
  rm -rf "$curl_prefix.tmp"
  cmake -S "$work/src" -B "$work/build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$curl_prefix.tmp" \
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
echo "gtest=$gtest_prefix"
