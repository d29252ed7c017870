#!/usr/bin/env bash
# Installs the build into a temporary program folder, as scripts/run.sh does
# into ~/.local/opt/quillmar/, and checks that the installed program is
# whole: every program, library and shipped file is there, every library a
# program or helper needs is found, and the programs start from the
# installed place.
#
#   check_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install stopped"

# What the program folder must hold (the libraries are loaded by name from
# it for the Backup, Restore, Import and Export commands).
programs=(quillmar boxmend)
libraries=(libquillmar.so libimport.so libexport.so)
files=(lang/English.lng lang/German.lng help/main.html quillmar.svg)
for p in "${programs[@]}"; do
    [ -x "$prefix/$p" ] || fail "$p is not installed as a program"
done
for f in "${libraries[@]}" "${files[@]}"; do
    [ -s "$prefix/$f" ] || fail "$f is not installed"
done
for f in "${programs[@]}" "${libraries[@]}"; do
    if ldd "$prefix/$f" | grep -q 'not found'; then
        ldd "$prefix/$f" | grep 'not found' >&2
        fail "$f needs a library that is not found"
    fi
done
# Nothing installed may still point into the build tree.
for f in "${programs[@]}" "${libraries[@]}"; do
    if readelf -d "$prefix/$f" | grep -E 'R(UN)?PATH' | grep -qF "$(cd "$build" && pwd)"; then
        fail "$f still looks for libraries in the build folder"
    fi
done

# No display: the version is answered before any window system is asked.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
answer=$(cd / && "$prefix/quillmar" --version) || fail "quillmar --version failed"
[ "$answer" = "Quillmar $version" ] || fail "quillmar --version said \"$answer\""
answer=$(cd / && "$prefix/boxmend" --version) || fail "boxmend --version failed"
[ "$answer" = "boxmend $version" ] || fail "boxmend --version said \"$answer\""
echo "Installed and started from $prefix: ${programs[*]} ${libraries[*]} ${files[*]}"
