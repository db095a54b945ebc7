#!/usr/bin/env bash
# Installs the build dependencies that are missing (Debian 12). Quick when all are present.
# clang with its runtime libraries (libFuzzer, the address, undefined-behaviour and thread
# sanitizers) and llvm's symbolizer serve the race-detector and fuzz builds; lld links every
# build (it is much quicker than the default linker with so many test executables); curl the run
# command and the README's examples; the DejaVu fonts the Cyrillic texts of offscreen grabs;
# Qt Multimedia the cashier program's camera barcode filter; Qt's Russian translations the
# cashier program's standard buttons and dialogs; aiosmtpd and openssl the support
# mail tests (a local SMTP server and its throwaway certificates).
set -euo pipefail
PKGS=(cmake ninja-build g++ make pkg-config
      qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-websockets-dev qt6-serialport-dev qt6-5compat-dev
      qt6-multimedia-dev qt6-translations-l10n python3-aiosmtpd openssl
      libqt6sql6-sqlite zlib1g-dev libzip-dev unzip locales tzdata curl fonts-dejavu-core
      clang-format ccache
      clang libclang-rt-14-dev llvm lld)
missing=()
for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A Russian locale for the tests that check decimal separators under ru_RU.
if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf8$'; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    if [ -f /etc/locale.gen ]; then
        $SUDO sed -i 's/^# *ru_RU.UTF-8 UTF-8/ru_RU.UTF-8 UTF-8/' /etc/locale.gen
        grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
        $SUDO locale-gen >/dev/null 2>&1 || true
    fi
fi
# The OpenAPI parser and validator and the OpenAPI linter (redocly's CLI, a release that runs on
# Debian's Node.js 18) that the HTTP API documents' test runs (under Node.js, from Debian when
# missing), from the npm registry into a folder of the machine: TOLVA_API_TOOLS_DIR, as the
# build's CMake variable of that name says. The list is written into the folder once installed,
# so that a later run with the same list does nothing.
API_TOOLS_DIR="${TOLVA_API_TOOLS_DIR:-/usr/local/lib/tolva/apitools}"
API_TOOLS=("@apidevtools/swagger-parser@12.1.0" "ajv@8.17.1" "@redocly/cli@1.34.21")
if [ "$(cat "$API_TOOLS_DIR/.installed" 2>/dev/null)" != "${API_TOOLS[*]}" ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
        export DEBIAN_FRONTEND=noninteractive
        $SUDO apt-get update -qq
        $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
    fi
    $SUDO mkdir -p "$API_TOOLS_DIR"
    $SUDO npm install --prefix "$API_TOOLS_DIR" --no-audit --no-fund --loglevel=error "${API_TOOLS[@]}"
    echo "${API_TOOLS[*]}" | $SUDO tee "$API_TOOLS_DIR/.installed" >/dev/null
fi
