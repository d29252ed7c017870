#!/usr/bin/env bash
# Installs what is missing, builds Quillmar, installs it into its program
# folder ~/.local/opt/quillmar/ and starts it there. The mail lives beside
# the program, in ~/.local/opt/quillmar/profile/default/, never in the build
# tree (a clean rebuild must not take the mail with it). Arguments are
# passed to the program (e.g. a mailto: link).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
# The program's own build: exactly what is installed, without the tests and
# benchmarks (scripts/test.sh and build/release build those).
build=build/app
prefix="$HOME/.local/opt/quillmar"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
cmake --install "$build" --prefix "$prefix" >/dev/null
exec "$prefix/quillmar" "$@"
