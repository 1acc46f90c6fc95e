#!/usr/bin/env bash
# Checks the Windows DLL's export table and LocalPlayer.lib against the headers:
# the C++ class exports exactly what it always did, every C function of
# localplayer.h is exported by its plain name, and LocalPlayer.lib imports
# exactly those names from LocalPlayer.dll.
#   check-windows-exports.sh READOBJ DLL LIB HEADER CLASS_EXPORTS
set -euo pipefail
readobj=$1 dll=$2 lib=$3 header=$4 class_exports=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sed -n 's/.*LP_CALL \(lp_[a-z_0-9]*\)(.*/\1/p' "$header" | sort >"$work/c-names"
if [ "$(wc -l <"$work/c-names")" -lt 20 ]; then
    echo "found only $(wc -l <"$work/c-names") functions in $header" >&2
    exit 1
fi

"$readobj" --coff-exports "$dll" | sed -n 's/^ *Name: //p' | sort >"$work/exports"
grep '^lp_' "$work/exports" >"$work/c-exports" || true
grep -v '^lp_' "$work/exports" >"$work/other-exports" || true
status=0
diff -u --label "functions of localplayer.h" --label "C exports of the DLL" \
    "$work/c-names" "$work/c-exports" || status=1
diff -u --label "the class's exports" --label "other exports of the DLL" \
    <(sort "$class_exports") "$work/other-exports" || status=1

# Each import member names the DLL and imports by the plain name: the symbol
# a 32-bit C caller links, __imp__name, without its underscore.
"$readobj" "$lib" | awk '
    /^File: /        { file = substr($0, 7) }
    /^Format: /      { format = substr($0, 9) }
    /^Name type: /   { type = substr($0, 12) }
    /^Symbol: __imp_/ {
        if (format == "COFF-import-file") print file, type, substr($0, 9)
    }' | sort >"$work/imports"
sed 's/^/LocalPlayer.dll noprefix __imp__/' "$work/c-names" | sort >"$work/expected-imports"
diff -u --label "expected imports" --label "imports of LocalPlayer.lib" \
    "$work/expected-imports" "$work/imports" || status=1
[ "$status" -eq 0 ] && echo "$(wc -l <"$work/c-names") C names exported and imported by LocalPlayer.lib"
exit "$status"
