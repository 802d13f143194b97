#!/usr/bin/env bash
# Installs the build into a scratch prefix, checks what the shared library
# exports, and builds and runs a C program against the installed header with
# pkg-config; the installed tool must start from wherever its prefix is.
set -euo pipefail
build=$1
source=$2
prefix="$build/test-scratch/install-prefix"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

lib=$(ls "$prefix"/lib*/libvintrel.so | head -n 1)
libdir=$(dirname "$lib")
exports=$(nm -D --defined-only "$lib" | awk '$2 == "T" {print $3}' | LC_ALL=C sort | tr '\n' ' ')
design="VT_Cleanup VT_Close VT_EndInput VT_GetStats VT_Init VT_InputData VT_Open VT_OpenFile"
log="VT_SetLogCallback"
# The statistics by stream and the options by name.
stats_and_options="VT_GetStatsEx VT_SetOption"
expected=$(printf '%s
' $design $log $stats_and_options | LC_ALL=C sort | tr '
' ' ')
if [ "$exports" != "$expected" ]; then
  echo "unexpected exports: $exports"
  exit 1
fi
others=$(nm -D --defined-only "$lib" | awk '$2 != "T" && $2 != "A" {print $3}')
if [ -n "$others" ]; then
  echo "unexpected exported symbols: $others"
  exit 1
fi

export PKG_CONFIG_PATH="$libdir/pkgconfig"
exe="$build/test-scratch/c_api_installed"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$source/tests/c/c_api_test.c" -o "$exe" $(pkg-config --cflags --libs vintrel)
LD_LIBRARY_PATH="$libdir" "$exe" "$source/examples/sample.qrav" /dev/full "$build/test-scratch/c_api_installed.out"
test -f "$libdir/cmake/vintrel/vintrelConfig.cmake"

# The installed tool starts without any library path, also after its prefix
# moved elsewhere.
runpath=$(readelf -d "$prefix/bin/vintrel" | grep -E 'RUNPATH|RPATH' || true)
case "$runpath" in
  *'$ORIGIN/'*) ;;
  *) echo "vintrel has no RUNPATH relative to itself: $runpath"; exit 1 ;;
esac
env -u LD_LIBRARY_PATH "$prefix/bin/vintrel" --version
moved="$build/test-scratch/install-moved"
rm -rf "$moved"
mv "$prefix" "$moved"
env -u LD_LIBRARY_PATH "$moved/bin/vintrel" --version
env -u LD_LIBRARY_PATH "$moved/bin/vintrel" formats >/dev/null
echo "install ok"
