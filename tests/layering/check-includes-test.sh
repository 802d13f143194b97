#!/usr/bin/env bash
# The include check passes a tree whose includes point down the dependency
# direction and fails on each kind of wrong include, naming the line.
# Usage: check-includes-test.sh path/to/check-includes.sh
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/{api,writers,mux,parse,h264,h265,media,platform} "$tree"/include/vintrel "$tree"/tests \
  "$tree"/tools/vintrel
touch "$tree"/src/parse/p.h "$tree"/src/mux/m.h "$tree"/include/vintrel/vintrel.h "$tree"/tests/t.h
printf '#include "parse/p.h"\n#include "mux/m.h"\n#include "vintrel/vintrel.h"\n#include <vector>\n' >"$tree"/src/api/a.cpp
printf '#include "m.h"\n#include "missing.h"\n' >"$tree"/src/mux/beside.cpp
printf '#include "parse/p.h"\n#include "vintrel/vintrel.h"\n' >"$tree"/tools/vintrel/tool.cpp

failures=0
# expect CODE PATTERN: the check exits with CODE and prints a line matching PATTERN.
expect() {
  local out code
  out=$(bash "$check" "$tree")
  code=$?
  if [ "$code" != "$1" ] || ! grep -qE "$2" <<<"$out"; then
    echo "expected exit $1 and a line matching '$2', got exit $code:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

expect 0 "follow the dependency direction"
while IFS='|' read -r file text; do
  printf '%s\n' "$text" >"$tree/$file"
  expect 1 "^$file:1: "
  rm -f "$tree/$file"
done <<'CASES'
src/mux/beside_up.cpp|#include "parse/p.h"
src/writers/climbs.cpp|#include "../parse/p.h"
src/media/angled.h|#  include <mux/m.h>
src/parse/public.cpp|#include "vintrel/vintrel.h"
src/h264/outside.cpp|#include "../../tests/t.h"
src/h265/beside.cpp|#include "parse/p.h"
tools/vintrel/deep.cpp|#include "mux/m.h"
CASES
mkdir "$tree"/src/extra
expect 1 "src/extra is not in the dependency table"

[ "$failures" = 0 ] && echo "every wrong include was found"
exit "$failures"
