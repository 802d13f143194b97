#!/usr/bin/env bash
# Runs a program of the Windows build under Wine, in the build's own Wine
# prefix, which is made on first use. Without a program it only makes the
# prefix.
#   wine-run.sh PREFIX [PROGRAM.exe [ARGS...]]
set -euo pipefail
prefix=$1
shift

export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=-all
# No prompts for the .NET and HTML runtimes Wine would otherwise offer.
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=

if ! command -v wine >/dev/null; then
  echo "wine-run: wine is not installed (scripts/install-deps.sh installs it)" >&2
  exit 127
fi

# Tests run side by side: one of them makes the prefix, the others wait.
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    wineboot -i </dev/null >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; exit 1; }
    wineserver -w
  fi
) 9>"$prefix.lock"

if [ $# -eq 0 ]; then
  exit 0
fi
exec wine "$@" </dev/null
