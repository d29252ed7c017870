#!/usr/bin/env bash
# Renders the main window on the demo profile under Xvfb into
# build/screenshots/, for a person to look at: the text and HTML previews,
# the junk folder, the menus and dialogs, a folder of 100,000 messages.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillmar_shots
mkdir -p build/screenshots
# Qt WebEngine's sandbox cannot run as root; this is a test run.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/quillmar_shots" "$PWD/build/screenshots" "$PWD/help"
