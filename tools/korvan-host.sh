#!/bin/sh
# korvan-host ARGUMENTS: runs korvan-host.exe, which lies beside this script, under Wine.
# Wine's own messages are hidden, but a DLL that Windows cannot load is still named. The
# prefix is WINEPREFIX, or else the project's build/wine-prefix (two folders up from here,
# in build/dist/bin), made quietly the first time.
set -u
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX="${WINEPREFIX:-$(cd "$here/../.." && pwd)/wine-prefix}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine maps file names and the command line through the locale's character set, and the
# C locale has nothing beyond ASCII: its UTF-8 form lets every name through.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}" in C | POSIX) export LC_ALL=C.UTF-8 ;; esac

if ! command -v wine >/dev/null 2>&1; then
    echo "korvan-host: wine is not installed (make installs it)" >&2
    exit 1
fi
if [ ! -f "$here/korvan-host.exe" ]; then
    echo "korvan-host: there is no korvan-host.exe beside this script, in $here" >&2
    exit 1
fi
if [ ! -d "$WINEPREFIX" ]; then
    log=$(mktemp)
    if ! WINEDEBUG=-all wineboot --init >"$log" 2>&1; then
        tail -n 5 "$log" >&2
        rm -f "$log"
        echo "korvan-host: cannot make the Wine prefix $WINEPREFIX" >&2
        exit 1
    fi
    rm -f "$log"
fi

# Only the loader's errors are let through, and those that name a DLL are put in words:
#   0024:err:module:import_dll Library X.dll (which is needed by L"Z:\\...\\y.exe") not found
# The filter exits with 3 when it named one.
name_missing_dlls() {
    awk '
        /^[0-9a-f]*:?err:module:import_dll / {
            library = $0
            sub(/.*[Ll]ibrary /, "", library)
            sub(/ .*/, "", library)
            needer = $0
            if (sub(/.*which is needed by L"/, "", needer)) {
                sub(/"\).*/, "", needer)
                gsub(/\\\\/, "\\", needer)
                print "korvan-host: Windows cannot load " library ", which " needer " needs" > "/dev/stderr"
            } else {
                print "korvan-host: Windows cannot load " library > "/dev/stderr"
            }
            named = 1
            next
        }
        /^[0-9a-f]*:?(err|warn|fixme|trace):/ { next }
        { print > "/dev/stderr"; fflush("/dev/stderr") }
        END { exit named ? 3 : 0 }'
}

# Wine's standard error goes through the filter, its standard output and input stay as they are.
status_file=$(mktemp)
{ { WINEDEBUG=-all,err+module wine "$here/korvan-host.exe" "$@" 2>&1 1>&3 3>&-; echo $? >"$status_file"; } |
    name_missing_dlls; } 3>&1
named=$?
status=$(cat "$status_file")
rm -f "$status_file"
# Wine's own status for a program that could not start is of no use to a caller.
[ "$named" -eq 3 ] && [ "$status" -ne 0 ] && exit 1
exit "$status"
