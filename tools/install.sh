#!/bin/sh
# Installs a build into a folder and takes it out again, for make install and make uninstall.
#   install.sh install BUILD PREFIX RECORDS    cmake --install BUILD into PREFIX; keeps the
#       install manifest (every file installed) and the folders that the install made, in
#       RECORDS
#   install.sh uninstall PREFIX RECORDS        removes every file of that manifest and then
#       each folder that the install made, if it is empty
set -eu
command=${1:-}

# absolute FOLDER: FOLDER as an absolute path, whether or not it exists.
absolute() {
    case $1 in
        /*) echo "$1" ;;
        *) echo "$(pwd)/$1" ;;
    esac
}

# record_of PREFIX RECORDS: the records' name for PREFIX, an absolute folder.
record_of() {
    echo "$2/$(printf '%s' "$1" | cksum | cut -d' ' -f1)"
}

case $command in
    install)
        build=$2
        mkdir -p "$4"
        record=$(record_of "$(absolute "$3")" "$(cd "$4" && pwd)")
        # The folders that the install will make: those that it puts files in, as an
        # install into an empty folder shows, and the prefix with its parents, each if it
        # is not there yet. Deepest first.
        stage=$(mktemp -d)
        trap 'rm -rf "$stage"' EXIT
        cmake --install "$build" --prefix "$stage" >/dev/null
        prefix=$(absolute "$3")
        {
            (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||' | sort -r) | while read -r folder; do
                [ -d "$prefix/$folder" ] || echo "$prefix/$folder"
            done
            folder=$prefix
            while [ ! -d "$folder" ]; do
                echo "$folder"
                folder=$(dirname "$folder")
            done
        } >"$record.folders"
        cmake --install "$build" --prefix "$prefix" >/dev/null
        cp "$build/install_manifest.txt" "$record.files"
        ;;
    uninstall)
        prefix=$(absolute "$2")
        record=$(record_of "$prefix" "$3")
        if [ ! -f "$record.files" ]; then
            echo "uninstall: no install into $prefix is recorded in $3 (make install PREFIX=$2 keeps the record)" >&2
            exit 1
        fi
        while IFS= read -r file || [ -n "$file" ]; do
            [ -n "$file" ] && rm -f "$file"
        done <"$record.files"
        while IFS= read -r folder; do
            rmdir "$folder" 2>/dev/null || true
        done <"$record.folders"
        rm -f "$record.files" "$record.folders"
        ;;
    *)
        echo "usage: install.sh install BUILD PREFIX RECORDS | uninstall PREFIX RECORDS" >&2
        exit 2
        ;;
esac
