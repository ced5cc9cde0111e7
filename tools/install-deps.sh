#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when some are missing.
# Usage: tools/install-deps.sh [build|test|bench|screens]...
set -euo pipefail

packages=(cmake g++ make pkgconf gettext ca-certificates
          qt6-base-dev libcurl4-openssl-dev libpcre2-dev
          libmodest-dev libxml2-dev zlib1g-dev libzstd-dev libsqlite3-dev libxlsxwriter-dev esbuild
          libqscintilla2-qt6-dev qt6-translations-l10n
          chromium)  # renders pages whose content scripts build (an option of a run)
for what in "$@"; do
  case "$what" in
    # iproute2 brings up loopback in the rendering tests' own network namespace.
    test)  packages+=(libgtest-dev libgmock-dev libcpp-httplib-dev libbrotli-dev libzstd-dev iproute2) ;;
    screens) packages+=(xvfb imagemagick) ;;
    bench) packages+=(libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
                      python3-lxml python3-html5-parser python3.11-doc
                      libbrotli-dev libzstd-dev iproute2) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
# Node.js runs the XQuery engine (the program looks for node, then nodejs, on
# the PATH) and npm bundles its script at build time; a machine may already
# have them outside Debian's packages.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm  >/dev/null 2>&1 || missing+=(npm)

[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
