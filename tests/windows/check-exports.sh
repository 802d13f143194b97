#!/usr/bin/env bash
# Checks the linkage of the Windows build with the cross binutils: the DLL
# exports exactly the VT_* functions under their plain names, the import
# library names them with their stdcall decoration, and the DLL and the
# programs import nothing but system DLLs (and vintrel.dll).
#   check-exports.sh OBJDUMP NM vintrel.dll libvintrel.dll.a vintrel.exe host.exe
set -euo pipefail
objdump=$1 nm=$2 dll=$3 implib=$4 cli=$5 host=$6
failed=0

fail() {
  echo "FAILED: $*"
  failed=1
}

same() {
  local what=$1 expected=$2 actual=$3
  if [ "$expected" != "$actual" ]; then
    fail "$what"
    echo "  expected: $(echo $expected)"
    echo "  actual:   $(echo $actual)"
  fi
}

# Names of the export table, one a line.
exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] \(.*\)$/\1/p' | sort)
design="VT_Cleanup VT_Close VT_EndInput VT_GetStats VT_Init VT_InputData VT_Open VT_OpenFile VT_SetLogCallback"
design_decorated="VT_Cleanup@0 VT_Close@4 VT_EndInput@4 VT_GetStats@8 VT_Init@0 VT_InputData@12 VT_Open@16 VT_OpenFile@16
  VT_SetLogCallback@8"
# The statistics by stream and the options by name.
stats_and_options="VT_GetStatsEx VT_SetOption"
stats_and_options_decorated="VT_GetStatsEx@8 VT_SetOption@12"
same "exports of $(basename "$dll")" \
  "$(printf '%s\n' $design $stats_and_options | sort)" \
  "$exports"
echo "exports: $(echo $exports)"

# The callee pops its arguments: the byte counts of the stdcall names.
decorated=$("$nm" "$implib" | sed -n 's/^[0-9a-f]* T _\(VT_.*\)$/\1/p' | sort)
same "stdcall names in $(basename "$implib")" \
  "$(printf '%s\n' $design_decorated $stats_and_options_decorated | sort)" \
  "$decorated"

imports() {
  "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f
}
# A program linked with the import library asks vintrel.dll for the plain names.
imported=$("$objdump" -p "$host" | sed -n '/DLL Name: vintrel.dll/,/^$/p' |
  awk 'NF == 3 && $3 ~ /^VT_/ { print $3 }' | sort)
[ -n "$imported" ] || fail "$(basename "$host") imports nothing from vintrel.dll"
for name in $imported; do
  case $name in
    *@*) fail "$(basename "$host") imports the decorated name $name" ;;
  esac
done
echo "$(basename "$host") imports from vintrel.dll: $(echo $imported)"

same "imports of $(basename "$dll")" "$(printf '%s\n' KERNEL32.dll msvcrt.dll)" "$(imports "$dll")"
same "imports of $(basename "$cli")" "$(printf '%s\n' KERNEL32.dll msvcrt.dll vintrel.dll)" "$(imports "$cli")"
echo "imports: $(basename "$dll"): $(echo $(imports "$dll")); $(basename "$cli"): $(echo $(imports "$cli"))"

if [ $failed -ne 0 ]; then
  exit 1
fi
echo "exports ok"
