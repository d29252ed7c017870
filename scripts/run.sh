#!/usr/bin/env bash
# Installs what is missing, builds Quillmar and starts it. Arguments are
# passed to the program (e.g. a mailto: link).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillmar
exec "$build/bin/quillmar" "$@"
