#!/usr/bin/env bash
# Installs what is missing, builds Quillmar and starts it on a demo: mail
# servers on 127.0.0.1 only (dovecot for POP3/IMAP, an SMTP server) holding
# sample mail, and a throw-away profile whose account reads from them, with
# several folders' worth of mail already in it. Closing Quillmar ends the
# demo and removes everything it made; your own mail is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillmar quillmar_demo
exec "$build/bin/quillmar_demo" "$PWD/$build/bin/quillmar" "$PWD/help"
