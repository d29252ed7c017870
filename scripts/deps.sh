#!/usr/bin/env bash
# Installs the Debian packages Quillmar needs to build, run and test.
# Idempotent: when everything is already there it prints nothing and exits 0.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build lld
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-multimedia-dev qt6-webengine-dev qt6-svg-dev
  xvfb xauth imagemagick
  googletest libgtest-dev libgmock-dev
  fonts-dejavu-core fonts-noto-color-emoji fonts-noto-cjk
  libgmime-3.0-dev libcurl4-gnutls-dev libetpan-dev libsasl2-modules libpcre2-dev
  libhunspell-dev hunspell-en-us hunspell-de-de
  dovecot-pop3d dovecot-imapd python3-aiosmtpd openssl
  libpython3.11-testsuite spamassassin fetchmail mpop isync procmail mb2md
  xdg-utils desktop-file-utils
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus-daemon
  libarchive-dev
  libsodium-dev python3-pyftpdlib
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root (or with sudo) to install them." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
