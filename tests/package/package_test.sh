#!/bin/sh
# Tests the release as a host author and a new user get it: the archive that make dist
# writes, the CMake package and the pkg-config file in it, the example built against it,
# its README's steps run as written and its documents against its binary; that the
# library's release files are the same bytes from two builds; make uninstall; and what a
# user who is not root is asked to install.
# Usage: package_test.sh STEP [BUILD], from the top of the source tree, after the Windows
# build in BUILD (build/win). STEP is dist, which makes and unpacks the archive that
# find-package, pkg-config, example, docs-of-binary and first-hour use, or
# add-subdirectory, reproducible, uninstall or make-as-new-user.
set -u
step=${1:-}
root=$(pwd)
build=$(cd "${2:-build/win}" && pwd)
work=$root/build/package-test
release=$work/release
mingw_toolchain=$root/cmake/i686-w64-mingw32.cmake
# The release's own tool-chain files: MinGW's, which finds packages only under its root
# path, and clang's for the MSVC target.
release_examples=$release/share/doc/korvan/examples
cross_toolchain=$release_examples/mingw-w64.cmake
msvc_toolchain=$release_examples/clang-msvc.cmake
consumer_source=$root/tests/package/consumer
. "$build/package-test-settings.sh"
failures=0

# fail WHAT: counts a failure and says what went wrong.
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# quietly COMMAND...: runs COMMAND with its output kept back, shown only if it fails.
quietly() {
    log=$(mktemp)
    "$@" >"$log" 2>&1
    code=$?
    [ "$code" -ne 0 ] && tail -n 20 "$log"
    rm -f "$log"
    return "$code"
}

# has_import_library NAME: whether the build makes the import library NAME.
has_import_library() {
    case " $korvan_import_libraries " in
        *" $1 "*) return 0 ;;
    esac
    return 1
}

# markdown_links FILE: prints the target of every link and picture in FILE, outside code,
# one a line.
markdown_links() {
    awk '/^```/ { code = !code; next }
        !code {
            line = $0
            gsub(/`[^`]*`/, "", line)
            while (match(line, /\]\([^)]*\)/)) {
                print substr(line, RSTART + 2, RLENGTH - 3)
                line = substr(line, RSTART + RLENGTH)
            }
        }' "$1"
}

# heading_anchors FILE: prints the anchor of every heading in FILE, as Markdown renderers
# make them: lower case, punctuation dropped, spaces turned into hyphens.
heading_anchors() {
    awk '/^```/ { code = !code; next } !code && /^#+ / { sub(/^#+ +/, ""); print }' "$1" |
        tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

# links_resolve TREE FILE...: every relative link of each FILE must name a file inside
# TREE, and a link's #anchor a heading of the Markdown file it names.
links_resolve() {
    tree=$(realpath "$1")
    shift
    for document in "$@"; do
        [ -f "$document" ] || { fail "there is no $document"; continue; }
        document=$(realpath "$document")
        name=${document#"$tree"/}
        while IFS= read -r link; do
            [ -n "$link" ] || continue
            case $link in http://* | https://* | mailto:*) continue ;; esac
            path=${link%%#*}
            anchor=
            case $link in *#*) anchor=${link#*#} ;; esac
            if [ -z "$path" ]; then
                target=$document
            else
                target=$(realpath -m "$(dirname "$document")/$path")
            fi
            case $target in
                "$tree"/*) ;;
                *) fail "$name links to $link, outside the installed tree"; continue ;;
            esac
            [ -e "$target" ] || { fail "$name links to $link, which is not installed"; continue; }
            if [ -n "$anchor" ] && ! heading_anchors "$target" | grep -qx -- "$anchor"; then
                fail "$name links to $link, and ${target#"$tree"/} has no such heading"
            fi
        done <<LINKS
$(markdown_links "$document")
LINKS
    done
}

# Makes the archive as make dist does, checks its checksum, that it holds exactly what
# cmake --install installs, that this holds every file a release must have and that the
# links of its README and API reference resolve inside it, that its korvan-check passes on
# its Korvan.dll, and leaves it unpacked in $release.
dist() {
    archive=Korvan-$korvan_version-win32
    rm -rf "$work" && mkdir -p "$work"
    quietly cmake --install "$build" --prefix "$work/installed" || { fail "cmake --install"; return; }
    quietly cpack --config "$build/CPackConfig.cmake" -B "$work/dist" || { fail "cpack"; return; }
    [ -f "$work/dist/$archive.zip" ] || { fail "cpack made no $archive.zip"; return; }
    (cd "$work/dist" && quietly sha256sum -c SHA256SUMS) || fail "SHA256SUMS does not match $archive.zip"
    (cd "$work" && quietly cmake -E tar xf "dist/$archive.zip") || { fail "unpacking $archive.zip"; return; }
    diff -r "$work/installed" "$work/$archive" || fail "$archive.zip differs from what cmake --install installs"
    links_resolve "$work/installed" "$work/installed/share/doc/korvan/README.md" \
        "$work/installed/share/doc/korvan/API.md"
    for file in bin/Korvan.dll bin/korvan-check.exe include/korvan.h lib/Korvan.def \
        $(for library in $korvan_import_libraries; do echo "lib/$library"; done) \
        lib/cmake/Korvan/KorvanConfig.cmake lib/cmake/Korvan/KorvanConfigVersion.cmake \
        lib/pkgconfig/korvan.pc share/doc/korvan/README.md share/doc/korvan/API.md \
        share/doc/korvan/LICENSE share/doc/korvan/CHANGELOG.md \
        share/doc/korvan/examples/CMakeLists.txt share/doc/korvan/examples/crossfade.c \
        share/doc/korvan/examples/mingw-w64.cmake share/doc/korvan/examples/clang-msvc.cmake \
        share/doc/korvan/examples/freestanding.c bin/korvan-samples; do
        [ -f "$work/$archive/$file" ] || fail "$archive.zip has no $file"
    done
    quietly wine "$work/$archive/bin/korvan-check.exe" || fail "korvan-check.exe of $archive.zip, under Wine"
    mv "$work/$archive" "$release"
}

# consumer NAME TOOLCHAIN SETTING: builds the consumer project with find_package(Korvan)
# against the release, found through SETTING, and runs it under Wine.
consumer() {
    out=$work/find-package-$1
    rm -rf "$out"
    quietly cmake -S "$consumer_source" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$2" \
        "$3" -DCMAKE_BUILD_TYPE=Release \
        || { fail "$1: find_package(Korvan 0.3) against the release with $3"; return; }
    quietly cmake --build "$out" || { fail "$1: building the consumer against Korvan::Korvan"; return; }
    quietly wine "$out/korvan-consumer.exe" || fail "$1: the consumer under Wine"
}

# Builds and runs the consumer as the README says: with MinGW, through Korvan_DIR under a
# tool-chain file that finds packages only under its root path, and through
# CMAKE_PREFIX_PATH under one that does not limit them; and, where the build makes
# Korvan.lib, with the MSVC tool chain's conventions.
find_package_consumers() {
    consumer mingw-cross "$cross_toolchain" -DKorvan_DIR="$release/lib/cmake/Korvan"
    consumer mingw "$mingw_toolchain" -DCMAKE_PREFIX_PATH="$release"
    has_import_library Korvan.lib && consumer msvc "$msvc_toolchain" -DCMAKE_PREFIX_PATH="$release"
}

# Builds the consumer with the flags that pkg-config gives for the release, with MinGW
# (dynamic and, where libKorvan.a is made, -static) and with clang for the MSVC target
# where Korvan.lib is made, and runs each under Wine.
pkg_config_consumers() {
    out=$work/pkg-config
    rm -rf "$out" && mkdir -p "$out"
    export PKG_CONFIG_LIBDIR="$release/lib/pkgconfig"
    export PKG_CONFIG_PATH=
    version=$(pkg-config --modversion korvan)
    [ "$version" = "$korvan_version" ] || fail "pkg-config gives the version '$version'"
    flags=$(pkg-config --cflags --libs korvan) || { fail "pkg-config --cflags --libs korvan"; return; }
    quietly "$korvan_c_compiler" -Wall -Wextra "$consumer_source/consumer.c" $flags \
        -o "$out/consumer-mingw.exe" || fail "MinGW: building with $flags"
    if has_import_library libKorvan.a; then
        quietly "$korvan_c_compiler" -static "$consumer_source/consumer.c" $flags \
            -o "$out/consumer-mingw-static.exe" || fail "MinGW -static: building with $flags"
    fi
    if has_import_library Korvan.lib; then
        quietly clang --target=i686-pc-windows-msvc -ffreestanding "$consumer_source/consumer.c" $flags \
            -fuse-ld=lld -nostdlib -Wl,/nodefaultlib -Wl,/entry:main \
            -o "$out/consumer-msvc.exe" || fail "clang for MSVC: building with $flags"
    fi
    cp "$release/bin/Korvan.dll" "$out/"
    for program in "$out"/*.exe; do
        quietly wine "$program" || fail "$(basename "$program") under Wine"
    done
}

# frames PROGRAM NAME: runs the crossfade example PROGRAM in a folder of its own and
# compares the frames it writes with their checksums.
frames() {
    folder=$work/frames-$2
    rm -rf "$folder" && mkdir -p "$folder"
    (cd "$folder" && quietly wine "$1") || { fail "$2 crossfade example under Wine"; return; }
    (cd "$folder" && quietly sha256sum -c "$root/tests/package/crossfade-frames.sha256") \
        || fail "the $2 crossfade example's frames"
}

# Runs the example as make builds it, then builds the copy in the release against the
# release with its own CMakeLists.txt and runs that.
example() {
    frames "$build/korvan-crossfade.exe" in-tree
    out=$work/example
    rm -rf "$out"
    quietly cmake -S "$release/share/doc/korvan/examples" -B "$out" \
        -DCMAKE_TOOLCHAIN_FILE="$cross_toolchain" -DKorvan_DIR="$release/lib/cmake/Korvan" \
        || { fail "configuring the release's example"; return; }
    quietly cmake --build "$out" || { fail "building the release's example"; return; }
    frames "$out/korvan-crossfade.exe" "release's"
}

# Builds a project that adds Korvan's sources with add_subdirectory and copies Korvan.dll
# beside its program as the README says, checks that this built the library and none of
# Korvan's programs, wrote nothing of Korvan's into the project's own build folder, and
# runs the project's program with the DLL beside it.
add_subdirectory() {
    out=$work/add-subdirectory
    rm -rf "$out"
    quietly cmake -S "$root/tests/package/parent" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" \
        -DKORVAN_SOURCE_DIR="$root" || { fail "configuring a project that adds Korvan"; return; }
    quietly cmake --build "$out" -j "$(nproc 2>/dev/null || echo 2)" || { fail "building a project that adds Korvan"; return; }
    programs=$(cd "$out" && find . -name '*.exe' ! -path '*/CMakeFiles/*' | sort | tr '\n' ' ')
    [ "$programs" = "./korvan-consumer.exe " ] || fail "adding Korvan built more than the library: $programs"
    [ -f "$out/Korvan.dll" ] || fail "the copy of \$<TARGET_FILE:Korvan::Korvan> left no Korvan.dll beside the program"
    for file in include libKorvan.dll.a libKorvan.a Korvan.lib linker-import version.rc KorvanConfig.cmake; do
        [ -e "$out/$file" ] && fail "adding Korvan wrote $file into the project's own build folder"
    done
    quietly wine "$out/korvan-consumer.exe" || fail "the program of a project that adds Korvan, under Wine"
}

# build_library SOURCE: builds the library alone from a copy of the sources in SOURCE, as
# make does, with only the build's own programs on the PATH, and installs it into
# SOURCE/installed, and packs it as make dist does, into SOURCE/installed-archive.
build_library() {
    (cd "$root" && tar cf - --exclude=./build --exclude=./.git .) | (mkdir -p "$1" && cd "$1" && tar xf -) \
        || { fail "copying the sources to $1"; return 1; }
    (cd "$1" && quietly env PATH="$build_path" cmake --preset release \
        -DKORVAN_TOOLS=OFF -DKORVAN_EXAMPLES=OFF -DKORVAN_BENCH=OFF) \
        || { fail "configuring the release build in $1 with only the build's programs"; return 1; }
    # find_program looks in the system's folders too, not only on the PATH: every program
    # that the configure found must be one of the build's own, and GoogleTest not sought.
    cache=$1/build/release/CMakeCache.txt
    for entry in $(grep ':FILEPATH=' "$cache" | grep -v -e '^CMAKE_TOOLCHAIN_FILE:' -e "=$build_path/"); do
        fail "the release build's configure found a program that building does not need: $entry"
    done
    grep -q -i -e gtest -e googletest "$cache" && fail "the release build's configure looked for GoogleTest"
    (cd "$1" && quietly env PATH="$build_path" cmake --build --preset release --target Korvan korvan_import_library \
        -j "$(nproc 2>/dev/null || echo 2)") || { fail "building the library in $1"; return 1; }
    quietly cmake --install "$1/build/release" --prefix "$1/installed" || { fail "installing from $1"; return 1; }
    quietly cpack --config "$1/build/release/CPackConfig.cmake" -B "$1/installed-archive" \
        || { fail "packing the archive in $1"; return 1; }
    rm -rf "$1/installed-archive/_CPack_Packages"
}

# Builds the library's release files and its archive twice, from copies of the sources in
# two folders of different paths, seconds apart, and checks that they are the same bytes
# and name neither folder. The builds have only cmake, make, the MinGW tools and lld-link
# on the PATH, and may find no other program: building asks for nothing that only the
# tests need.
reproducible() {
    out=$work-reproducible
    rm -rf "$out"
    build_path=$out/path
    mkdir -p "$build_path"
    for program in cmake make lld-link /usr/bin/i686-w64-mingw32-*; do
        path=$(command -v "$program") && ln -s "$path" "$build_path/"
    done
    build_library "$out/one/korvan" || return
    build_library "$out/second-place/korvan-again" || return
    for tree in installed installed-archive; do
        first=$out/one/korvan/$tree
        second=$out/second-place/korvan-again/$tree
        files=$(cd "$first" && find . -type f | sort)
        [ "$files" = "$(cd "$second" && find . -type f | sort)" ] || fail "the two builds made different files in $tree"
        for file in $files; do
            cmp -s "$first/$file" "$second/$file" || fail "$tree/${file#./} differs between two builds"
        done
        for file in $(grep -rl --binary-files=text -e "$out" "$first" "$second"); do
            fail "${file#"$out"/} names a build folder"
        done
    done
}

# install_into PREFIX: installs the build into PREFIX as make install does, and checks
# that its record lies inside PREFIX.
install_into() {
    quietly sh "$root/tools/install.sh" install "$build" "$1" || { fail "installing into $1"; return; }
    [ -f "$1/bin/Korvan.dll" ] || fail "install put no bin/Korvan.dll into $1"
    [ -f "$1/share/korvan/install-manifest.txt" ] || fail "install kept no record in $1/share/korvan"
}

# Installs into a folder that holds a file of its own, and twice into one that does not
# exist; uninstalls each as make uninstall does, naming the prefix another way (with a
# trailing slash; relative, with a doubled slash) and with only the prefix's own record to
# go by; and checks that only what was there before is left.
uninstall() {
    out=$work-uninstall
    rm -rf "$out"
    mkdir -p "$out/used/bin"
    echo "the user's" >"$out/used/bin/notes.txt"
    install_into "$out/used"
    quietly sh "$root/tools/install.sh" uninstall "$out/used/" || fail "uninstalling from used/"
    install_into "$out/new/prefix"
    install_into "$out/new/prefix"
    (cd "$out" && quietly sh "$root/tools/install.sh" uninstall new//prefix) || fail "uninstalling from new//prefix"
    left=$(cd "$out" && find . | sort | tr '\n' ' ')
    [ "$left" = ". ./used ./used/bin ./used/bin/notes.txt " ] || fail "uninstall left $left"
}

# fenced_block FILE LANGUAGE TEXT: prints the block of code in FILE fenced as LANGUAGE
# (``` followed by it) that holds a line containing TEXT.
fenced_block() {
    awk -v language="$2" -v text="$3" '
        /^```/ && !inside { inside = 1; wanted = ($0 == "```" language); block = ""; found = 0; next }
        /^```/ { inside = 0; if (wanted && found) { printf "%s", block; exit } next }
        inside { block = block $0 "\n"; if (index($0, text)) found = 1 }' "$1"
}

# new_user SCRIPT...: runs the shell code SCRIPT as a new user on Linux would: in a home of
# its own, with no Wine prefix chosen, KORVAN naming the unpacked release.
new_user() {
    env -u WINEPREFIX -u XDG_DATA_HOME HOME="$home" KORVAN="$release" sh -eu -c "$1"
}

# Follows the release README as a new user: gets the sample pictures and runs the README's
# script on them with korvan-host, on Linux and on Windows (Wine's cmd), and builds the
# README's first host with each of its recipes for MinGW and clang, then runs each; and
# the repository README's steps for the same on Linux. On Linux the commands must share
# one Wine prefix of the user's, where the READMEs say, and make no other.
first_hour() {
    out=$work-first-hour
    home=$out/home
    readme=$release/share/doc/korvan/README.md
    rm -rf "$out" && mkdir -p "$home" "$out/linux" "$out/windows" "$out/link"
    for folder in linux windows; do
        fenced_block "$readme" "" "load 1 landscape.png" >"$out/$folder/my-script.ks"
        [ -s "$out/$folder/my-script.ks" ] || { fail "the README has no script that loads landscape.png"; return; }
    done
    steps=$(fenced_block "$readme" sh '/bin/korvan-samples" samples')
    [ -n "$steps" ] || { fail "the README has no Linux steps that run bin/korvan-samples"; return; }
    (cd "$out/linux" && new_user "$steps") >"$out/linux.out" 2>&1 || fail "the README's Linux steps: $(tail -n 5 "$out/linux.out")"
    grep -qx 'mix 1 2 96 -> 0' "$out/linux.out" || fail "the README's Linux steps printed no 'mix 1 2 96 -> 0'"
    [ -f "$out/linux/samples/blended.png" ] || fail "the README's Linux steps saved no samples/blended.png"
    # The repository's README, whose steps run the commands of make's build/dist.
    [ -x "$root/build/dist/bin/korvan-samples" ] || fail "there is no build/dist/bin/korvan-samples: make builds it"
    steps=$(fenced_block "$root/README.md" sh 'bin/korvan-samples build/try')
    [ -n "$steps" ] || fail "the README has no Linux steps that run build/dist/bin/korvan-samples"
    mkdir -p "$root/build/try"
    cp "$out/linux/my-script.ks" "$root/build/try/"
    rm -f "$root/build/try/blended.png"
    (cd "$root" && new_user "$steps") >"$out/repository.out" 2>&1 ||
        fail "the README's Linux steps: $(tail -n 5 "$out/repository.out")"
    [ -f "$root/build/try/blended.png" ] || fail "the README's Linux steps saved no build/try/blended.png"
    prefixes=$(cd "$home" && find . -name drive_c -prune | sort | tr '\n' ' ')
    [ "$prefixes" = "./.local/share/korvan/wine-prefix/drive_c " ] ||
        fail "the commands made the Wine prefixes $prefixes, not only ~/.local/share/korvan/wine-prefix"
    WINEPREFIX=$home/.local/share/korvan/wine-prefix wineserver -k 2>/dev/null
    rm -rf "$home/.local/share/korvan/wine-prefix"

    fenced_block "$readme" bat 'korvan-samples.exe" samples' | sed 's/$/\r/' >"$out/windows/steps.bat"
    [ -s "$out/windows/steps.bat" ] || { fail "the README has no Windows steps that run korvan-samples.exe"; return; }
    (cd "$out/windows" && KORVAN=$(winepath -w "$release" 2>/dev/null) wine cmd /c steps.bat) >"$out/windows.out" 2>&1 ||
        fail "the README's Windows steps: $(tail -n 5 "$out/windows.out")"
    [ -f "$out/windows/samples/blended.png" ] || fail "the README's Windows steps saved no samples\\blended.png"

    fenced_block "$readme" c "HostScreen screen = {0};" >"$out/link/host.c"
    for recipe in "i686-w64-mingw32-gcc host.c" "clang --target=i686-pc-windows-msvc -ffreestanding host.c"; do
        commands=$(fenced_block "$readme" sh "$recipe")
        [ -n "$commands" ] || { fail "the README has no recipe '$recipe'"; continue; }
        (cd "$out/link" && new_user "$commands") >"$out/link.out" 2>&1 ||
            fail "the README's recipe '$recipe': $(tail -n 5 "$out/link.out")"
    done
    for program in host.exe host-static.exe host-msvc.exe; do
        [ -f "$out/link/$program" ] || { fail "the README's recipes made no $program"; continue; }
        (cd "$out/link" && quietly wine "$program") || fail "the README's $program under Wine"
    done
}

# What the release's README and API reference say of the binary beside them must hold:
# what Korvan.dll imports, read from its import table, and which instruction sets' kernels
# run, against the library's own list of them.
docs_of_binary() {
    docs=$release/share/doc/korvan
    imports=$("$korvan_objdump" -p "$release/bin/Korvan.dll" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
    for document in "$docs/README.md" "$docs/API.md"; do
        claims=$(grep -o -i -E "(Korvan\.dll|the DLL|the library)[^.|]* imports [^.|]*" "$document" | sed 's/.* imports //')
        [ -n "$claims" ] || fail "${document#"$release"/} does not say what Korvan.dll imports"
        printf '%s\n' "$claims" | while IFS= read -r claim; do
            [ -n "$claim" ] || continue
            if [ -z "$imports" ]; then
                case $claim in nothing* | "no other library"*) ;;
                    *) echo "FAILED: ${document#"$release"/} says Korvan.dll imports $claim, but it imports nothing" ;; esac
            else
                for library in $(printf '%s\n' "$claim" | grep -o -i -E '[a-z0-9_]+\.dll'); do
                    printf '%s\n' "$imports" | grep -qix -- "$library" ||
                        echo "FAILED: ${document#"$release"/} says Korvan.dll imports $library, which its import table lacks"
                done
            fi
        done
    done >"$work/claims"
    while IFS= read -r line; do fail "${line#FAILED: }"; done <"$work/claims"

    # The two versions that the README names: the release's, and the DLL's interface
    # version, which the header's macros give as its version resource does.
    interface=$(sed -n 's/^#define KORVAN_VERSION_STRING "\(.*\)"$/\1/p' "$release/include/korvan.h")
    said=$(tr '\n' ' ' <"$docs/README.md" | sed -n "s/.*Two versions: the release's, \([0-9.]*\),.*the DLL's interface version, \([0-9.]*\),.*/\1 \2/p")
    [ "$said" = "$korvan_version $interface" ] ||
        fail "the README gives the release and interface versions as '$said', not '$korvan_version $interface'"

    # The release's version names the changelog's newest dated release, and each release
    # there has one heading of each kind.
    newest=$(sed -n 's/^## \[\([0-9][^]]*\)\] - [0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}$/\1/p' "$docs/CHANGELOG.md" | head -n 1)
    [ "$newest" = "$korvan_version" ] || fail "CHANGELOG.md's newest dated release is '$newest', not $korvan_version"
    awk '/^## / { release = $0; split("", seen) } /^### / && seen[$0]++ { print release ": " $0 " twice" }' \
        "$docs/CHANGELOG.md" >"$work/headings"
    while IFS= read -r line; do fail "CHANGELOG.md has, under $line"; done <"$work/headings"

    # The sets of the code's list but the scalar reference, and those that the API's
    # Processors table says run ("the MMX kernels"), in lower case without hyphens.
    listed=$(awk '/^enum class InstructionSet/ { inside = 1; next } inside && /^};/ { exit }
        inside { sub(/^[[:space:]]+/, ""); sub(/[,[:space:]].*/, ""); if ($0 != "" && $0 != "reference") print }' \
        "$root/src/ops/pass_choice.h" | sort)
    documented=$(awk '/^### Processors/ { inside = 1; next } inside && /^#/ { exit } inside && /^\|/' "$docs/API.md" |
        grep -o -E 'the [A-Za-z0-9-]+ kernels' | sed 's/^the //; s/ kernels$//' | tr -d '-' | tr 'A-Z' 'a-z' | sort -u)
    [ -n "$listed" ] || fail "no instruction sets found in src/ops/pass_choice.h"
    [ "$listed" = "$documented" ] ||
        fail "API.md's Processors table names the kernels of $(echo $documented), but the library has those of $(echo $listed)"
}

# What make says to a new user in a copy of the Makefile and tools/setup.sh, with nothing
# built. One who is not root runs make test on a machine where every package is missing (a
# dpkg-query that finds none): it must stop at once with one command to run as root, for
# every group that make test needs, and write nothing under build/. make docs, before any
# benchmark has run, must name the command that makes its results and start none.
make_as_new_user() {
    # In a folder of its own under the temporary one, which the user can reach whatever
    # the clone's folders let others into: a stub that they could not reach would be
    # passed over for the real dpkg-query.
    out=$(mktemp -d "${TMPDIR:-/tmp}/korvan-new-user.XXXXXX") && chmod 755 "$out" || { fail "no temporary folder"; return; }
    mkdir -p "$out/stub" "$out/tree/tools"
    printf '#!/bin/sh\nexit 1\n' >"$out/stub/dpkg-query" && chmod +x "$out/stub/dpkg-query"
    cp "$root/Makefile" "$out/tree/" && cp "$root/tools/setup.sh" "$out/tree/tools/"
    as_user=
    if [ "$(id -u)" -eq 0 ]; then
        chown -R 65534:65534 "$out/tree"
        as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
    fi
    (cd "$out/tree" && env -u MAKEFLAGS -u MAKELEVEL $as_user env PATH="$out/stub:$PATH" HOME="$out/tree" make test) \
        >"$out/test.out" 2>&1 && fail "make test went on without its packages"
    hints=$(grep '^ *sudo ' "$out/test.out")
    [ "$hints" = "  sudo sh tools/setup.sh build test" ] ||
        fail "make test showed not one command for all its groups: $(cat "$out/test.out")"
    [ -e "$out/tree/build" ] && fail "make test wrote build/ before its packages were there"

    (cd "$out/tree" && env -u MAKEFLAGS -u MAKELEVEL $as_user env PATH="$out/stub:$PATH" HOME="$out/tree" make docs) \
        >"$out/docs.out" 2>&1 && fail "make docs drew a chart without results"
    grep -q '^docs: there is no build/bench.csv: make bench writes it$' "$out/docs.out" ||
        fail "make docs did not say which command makes its results: $(cat "$out/docs.out")"
    [ -e "$out/tree/build" ] && fail "make docs wrote build/, as a benchmark would"
    rm -rf "$out"
}

case $step in
    dist) dist ;;
    docs-of-binary)
        [ -d "$release" ] || { echo "FAILED: no unpacked release: run the dist step first"; exit 1; }
        docs_of_binary ;;
    first-hour)
        [ -d "$release" ] || { echo "FAILED: no unpacked release: run the dist step first"; exit 1; }
        first_hour ;;
    add-subdirectory) add_subdirectory ;;
    reproducible) reproducible ;;
    uninstall) uninstall ;;
    make-as-new-user) make_as_new_user ;;
    find-package | pkg-config | example)
        [ -d "$release" ] || { echo "FAILED: no unpacked release: run the dist step first"; exit 1; }
        case $step in
            find-package) find_package_consumers ;;
            pkg-config) pkg_config_consumers ;;
            example) example ;;
        esac ;;
    *) echo "usage: package_test.sh dist|find-package|pkg-config|example|docs-of-binary|first-hour|add-subdirectory|reproducible|uninstall|make-as-new-user" >&2; exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "$step: as expected"
[ "$failures" -eq 0 ]
