#!/bin/sh
# korvan-host ARGUMENTS: runs korvan-host.exe, which lies beside this script, under Wine;
# installed as korvan-samples too, it runs korvan-samples.exe, the program of its own name.
# Wine's own messages are hidden, but a DLL that Windows cannot load is still named. The
# prefix is WINEPREFIX, or else the user's own korvan/wine-prefix in XDG_DATA_HOME
# (~/.local/share unless set), made quietly the first time; never a folder of the install.
set -u
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$0")
if [ -z "${WINEPREFIX:-}" ]; then
    # A relative XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    case "${XDG_DATA_HOME:-}" in
        /*) data=$XDG_DATA_HOME ;;
        *)
            if [ -z "${HOME:-}" ]; then
                echo "$name: neither WINEPREFIX nor HOME is set, so there is no place for the Wine prefix" >&2
                exit 1
            fi
            data=$HOME/.local/share
            ;;
    esac
    WINEPREFIX=$data/korvan/wine-prefix
fi
export WINEPREFIX
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine maps file names and the command line through the locale's character set, and the
# C locale has nothing beyond ASCII: its UTF-8 form lets every name through.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}" in C | POSIX) export LC_ALL=C.UTF-8 ;; esac

if ! command -v wine >/dev/null 2>&1; then
    echo "$name: wine is not installed (make installs it)" >&2
    exit 1
fi
if [ ! -f "$here/$name.exe" ]; then
    echo "$name: there is no $name.exe beside this script, in $here" >&2
    exit 1
fi
if [ ! -d "$WINEPREFIX" ]; then
    log=$(mktemp)
    if ! mkdir -p "$(dirname "$WINEPREFIX")" 2>"$log" ||
        ! WINEDEBUG=-all wineboot --init </dev/null >"$log" 2>&1; then
        tail -n 5 "$log" >&2
        rm -f "$log"
        echo "$name: cannot make the Wine prefix $WINEPREFIX" >&2
        exit 1
    fi
    rm -f "$log"
fi

# Wine's standard error goes to a file, read once the program has ended: the wineserver and
# Wine's services, which the first program of a session starts, keep the standard error
# they were started with, so that a pipe there would not end before they do. The program
# writes its own messages last, so that they come out in the same place. The file has no
# name once it is open, so that nothing is left of it however this script ends.
errors=$(mktemp)
exec 4>"$errors" 5<"$errors" 6<&0
rm -f "$errors"

# The program runs as a child that the kernel stops when this script dies, even by SIGKILL,
# and that this script stops when it is asked to stop; its standard input is this script's,
# which a child in the background would otherwise not get.
stopped=
program=
trap 'stopped=129; kill -TERM "$program" 2>/dev/null' HUP
trap 'stopped=130; kill -TERM "$program" 2>/dev/null' INT
trap 'stopped=143; kill -TERM "$program" 2>/dev/null' TERM
stop_on_death=
command -v setpriv >/dev/null 2>&1 && stop_on_death="setpriv --pdeathsig KILL"
WINEDEBUG=-all,err+module $stop_on_death wine "$here/$name.exe" "$@" <&6 2>&4 4>&- 5<&- 6<&- &
program=$!
exec 6<&- 4>&-
# A trapped signal ends a wait early; the next waits for the program to end.
while :; do
    wait "$program" 2>/dev/null
    status=$?
    kill -0 "$program" 2>/dev/null || break
done

# Only the loader's errors are let through, and those that name a DLL are put in words:
#   0024:err:module:import_dll Library X.dll (which is needed by L"Z:\\...\\y.exe") not found
# The filter exits with 3 when it named one.
awk -v name="$name" '
    /^[0-9a-f]*:?err:module:import_dll / {
        library = $0
        sub(/.*[Ll]ibrary /, "", library)
        sub(/ .*/, "", library)
        needer = $0
        if (sub(/.*which is needed by L"/, "", needer)) {
            sub(/"\).*/, "", needer)
            gsub(/\\\\/, "\\", needer)
            print name ": Windows cannot load " library ", which " needer " needs"
        } else {
            print name ": Windows cannot load " library
        }
        named = 1
        next
    }
    /^[0-9a-f]*:?(err|warn|fixme|trace):/ { next }
    { print }
    END { exit named ? 3 : 0 }' <&5 >&2
named=$?
[ -n "$stopped" ] && exit "$stopped"
# Wine's own status for a program that could not start is of no use to a caller.
[ "$named" -eq 3 ] && [ "$status" -ne 0 ] && exit 1
exit "$status"
