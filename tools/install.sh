#!/bin/sh
# Installs a build into a folder and takes it out again, for make install and make uninstall.
#   install.sh install BUILD PREFIX    cmake --install BUILD into PREFIX; keeps, in
#       PREFIX/share/korvan, the install manifest (every file installed) and the folders
#       that the install made
#   install.sh uninstall PREFIX        removes every file of that manifest, the record
#       itself, and then each folder that the install made, if it is empty
# PREFIX may be relative and may end in slashes: both commands take the same folder from it.
set -eu
command=${1:-}

# normal FOLDER: FOLDER as an absolute path without . or .. or repeated or trailing
# slashes, whether or not it exists.
normal() {
    realpath -m -- "$1"
}

# The record's place inside the prefix, relative to it.
record_folder=share/korvan

case $command in
    install)
        build=$2
        prefix=$(normal "$3")
        record=$prefix/$record_folder
        # The folders that the install will make: those that it puts files in, as an
        # install into an empty folder shows, the record's, and the prefix with its
        # parents, each if it is not there yet. Deepest first; a second install into the
        # same prefix keeps the folders that the first one made.
        stage=$(mktemp -d)
        folders=$(mktemp)
        trap 'rm -rf "$stage" "$folders"' EXIT
        cmake --install "$build" --prefix "$stage" >/dev/null
        {
            (cd "$stage" && find . -mindepth 1 -type d | sed 's|^\./||'; echo "$record_folder"; dirname "$record_folder") |
                while read -r folder; do
                    [ -d "$prefix/$folder" ] || echo "$prefix/$folder"
                done
            folder=$prefix
            while [ ! -d "$folder" ]; do
                echo "$folder"
                folder=$(dirname "$folder")
            done
            [ -f "$record/install-folders.txt" ] && cat "$record/install-folders.txt"
        } | sort -r -u >"$folders"
        cmake --install "$build" --prefix "$prefix" >/dev/null
        mkdir -p "$record"
        cp "$folders" "$record/install-folders.txt"
        {
            [ -f "$record/install-manifest.txt" ] && cat "$record/install-manifest.txt"
            cat "$build/install_manifest.txt"
            echo
        } | sed '/^$/d' | sort -u >"$record/install-manifest.txt.new"
        mv "$record/install-manifest.txt.new" "$record/install-manifest.txt"
        ;;
    uninstall)
        prefix=$(normal "$2")
        record=$prefix/$record_folder
        if [ ! -f "$record/install-manifest.txt" ]; then
            echo "uninstall: there is no record of an install in $prefix ($record_folder/install-manifest.txt, which make install PREFIX=$2 writes)" >&2
            exit 1
        fi
        while IFS= read -r file || [ -n "$file" ]; do
            [ -n "$file" ] && rm -f "$file"
        done <"$record/install-manifest.txt"
        folders=$(cat "$record/install-folders.txt" 2>/dev/null || true)
        rm -f "$record/install-manifest.txt" "$record/install-folders.txt"
        printf '%s\n' "$folders" | while IFS= read -r folder; do
            [ -n "$folder" ] && { rmdir "$folder" 2>/dev/null || true; }
        done
        ;;
    *)
        echo "usage: install.sh install BUILD PREFIX | uninstall PREFIX" >&2
        exit 2
        ;;
esac
