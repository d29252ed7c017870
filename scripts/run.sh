#!/usr/bin/env bash
# Installs what is missing, builds Quillmar, installs it into its program
# folder ~/.local/opt/quillmar/ and starts it there. The mail lives beside
# the program, in ~/.local/opt/quillmar/profile/default/, never in the build
# tree (a clean rebuild must not take the mail with it). Arguments are
# passed to the program (e.g. a mailto: link).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/release
prefix="$HOME/.local/opt/quillmar"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillmar
cmake --install "$build" --prefix "$prefix" >/dev/null
exec "$prefix/quillmar" "$@"
