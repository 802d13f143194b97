#!/usr/bin/env bash
# Prints one line per output made from the end-to-end inputs: each input
# itself, its `vintrel probe --json` listing and every container and stream
# form of `vintrel convert`, as "input what exit-status sha256" (creation
# times masked). Two builds with the same digest produce the same outputs.
#
# Usage: scripts/output-digest.sh BUILD_DIR [TOOL_BUILD_DIR]
#   BUILD_DIR       the build whose vintrel is examined
#   TOOL_BUILD_DIR  a build of this tree with its tests (default BUILD_DIR);
#                   its output_digest_tool writes the inputs and masks the
#                   outputs, so an older build is examined on the same inputs
set -euo pipefail
build=${1:?usage: scripts/output-digest.sh BUILD_DIR [TOOL_BUILD_DIR]}
tools=${2:-$build}
cli=$build/tools/vintrel/vintrel
tool=$tools/tests/output_digest_tool
if [ ! -x "$cli" ]; then
  echo "output-digest: $cli is missing; build $build first" >&2
  exit 2
fi
if [ ! -x "$tool" ]; then
  echo "output-digest: $tool is missing; run cmake --build $tools --target output_digest_tool" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" inputs "$work/in"
"$tool" forms > "$work/forms"

hash() { sha256sum | cut -d' ' -f1; }

for input in "$work"/in/*.in; do
  name=$(basename "$input" .in)
  echo "$name input 0 $(hash < "$input")"
  status=0
  "$cli" probe --json "$input" > "$work/probe" 2>/dev/null || status=$?
  echo "$name probe $status $(hash < "$work/probe")"
  while read -r form extension target args; do
    out="$work/out.$extension"
    rm -f "$out"
    status=0
    if [ "$target" = stdout ]; then
      # shellcheck disable=SC2086
      "$cli" convert -q $args "$input" -o - > "$out" 2>/dev/null || status=$?
    else
      # shellcheck disable=SC2086
      "$cli" convert -q $args "$input" -o "$out" 2>/dev/null || status=$?
    fi
    digest=none
    if [ -f "$out" ]; then
      digest=$("$tool" mask "$form" "$out" | hash)
    fi
    echo "$name $form $status $digest"
  done < "$work/forms"
done
