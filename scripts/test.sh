#!/usr/bin/env bash
# Installs what is missing, builds Quillmar with the sanitizers and runs
# every test, the installed program folder's check among them. Prints how
# long each phase took.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/test
start=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_SANITIZE=ON \
    -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCH=OFF >/dev/null
configured=$SECONDS
cmake --build "$build" -j"$(nproc)"
built=$SECONDS
export QT_QPA_PLATFORM=offscreen
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)") || status=$?
echo "Configure $((configured - start)) s, build $((built - configured)) s," \
    "tests $((SECONDS - built)) s."
exit $status
