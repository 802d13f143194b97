#!/usr/bin/env bash
# Checks that every project include under src/ and tools/ points down the
# dependency direction: api → writers → mux, api → parse → h264/h265, and
# parse, writers, mux, h264 and h265 → media → platform; the command-line tool
# uses the public header, media and the parser library. A subsystem may
# include itself and whatever lies below it, nothing above or beside it. The
# build refuses such includes too (each library shows only its own folder);
# this check names the rule. Tests may include anything and are not checked.
# Usage: check-includes.sh [repository root]; exits 1 on a wrong include.
set -euo pipefail
root=$(realpath "${1:-$(dirname "$0")/..}")
cd "$root"

# What each subsystem may include besides itself. "public" is the exported
# header, which declares the host's callback and container numbers that the
# writers deliver to.
declare -A allowed=(
  [platform]=""
  [media]="platform"
  [h264]="media platform"
  [h265]="media platform"
  [parse]="h264 h265 media platform"
  [mux]="media platform"
  [writers]="mux media platform public"
  [api]="writers parse mux h264 h265 media platform public"
  [tools]="public parse media platform"
)

# Sets owner to the subsystem a path below the root belongs to: a src/
# folder, "public" for include/, or "outside".
owner_of() {
  case "$1" in
    src/*/*) owner=${1#src/}; owner=${owner%%/*} ;;
    include/*) owner=public ;;
    tools/*) owner=tools ;;
    *) owner=outside ;;
  esac
}

# Sets target to where an include resolves, relative to the root, or to
# nothing. Quoted names are looked for beside the including file first.
resolve() {
  local file=$1 form=$2 name=$3 dir
  local places=(src include)
  [ "$form" = '"' ] && places=("${file%/*}" "${places[@]}")
  target=
  for dir in "${places[@]}"; do
    if [ -f "$dir/$name" ]; then
      target="$dir/$name"
      # Only names that climb or step need the real path.
      if [[ $name == *./* ]]; then
        target=$(realpath --relative-to="$root" "$target")
      fi
      return 0
    fi
  done
}

folders=(src)
[ -d tools ] && folders+=(tools)
status=0
for dir in src/*/; do
  sub=${dir#src/}
  sub=${sub%/}
  if [ -z "${allowed[$sub]+set}" ]; then
    echo "src/$sub is not in the dependency table of $0"
    status=1
  fi
done
while IFS=: read -r file line text; do
  [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
  owner_of "$file"
  from=$owner
  [ -n "${allowed[$from]+set}" ] || continue
  resolve "$file" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
  [ -n "$target" ] || continue  # a system header
  owner_of "$target"
  to=$owner
  [ "$to" = "$from" ] && continue
  if [[ " ${allowed[$from]} " != *" $to "* ]]; then
    echo "$file:$line: $from may not include $target ($to); it may include ${allowed[$from]:-nothing else}"
    status=1
  fi
done < <(find "${folders[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 | sort -z |
         xargs -0 grep -n -H -E '^[[:space:]]*#[[:space:]]*include' || true)

[ "$status" = 0 ] && echo "includes follow the dependency direction"
exit "$status"
