#!/usr/bin/env bash
# Installs what building, running and testing Vislanto needs on Debian 12.
# Safe to run again: it only installs what is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git lld
  libglfw3-dev libepoxy-dev libimgui-dev libstb-dev libfreetype-dev
  nlohmann-json3-dev libfmt-dev libzip-dev zlib1g-dev libzstd-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libx11-dev libxext-dev x11-utils imagemagick mesa-utils libgl1-mesa-dri xdotool
  fonts-dejavu-core
  unadf xdms fs-uae sox ffmpeg xclip zip unzip
  binutils-m68k-linux-gnu gcc-m68k-linux-gnu gdb-multiarch qemu-user libc6-dev-m68k-cross
  python3 xxd
  clang-14 libclang-rt-14-dev clang-format-14 libssl-dev
  curl jq netcat-openbsd libcurl4-openssl-dev
  python3
  zenity xdg-utils
  librsvg2-dev
  libopenmpt-dev libsdl2-dev libasound2-dev
  libcpp-httplib-dev
  libmd4c-dev
  libarchive-dev mame-tools xorriso genisoimage p7zip-full
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm may come with a Node.js of another origin; Debian's npm package only when there is none.
ensure_npm() {
  if ! command -v npm >/dev/null 2>&1; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends npm
  fi
}

# Icon fonts: Font Awesome 6 free from npm, kept in a cache folder outside the checkout; the build
# copies its two .ttf files into bin/assets/fonts (ui/shell/CMakeLists.txt).
NPM_CACHE_DIR="${VSL_NPM_DIR:-$HOME/.cache/vislanto-npm}"
FA_WEBFONTS="$NPM_CACHE_DIR/node_modules/@fortawesome/fontawesome-free/webfonts"
if [ ! -f "$FA_WEBFONTS/fa-solid-900.ttf" ] || [ ! -f "$FA_WEBFONTS/fa-regular-400.ttf" ]; then
  ensure_npm
  echo "setup: installing @fortawesome/fontawesome-free 6 into $NPM_CACHE_DIR"
  mkdir -p "$NPM_CACHE_DIR"
  npm install --prefix "$NPM_CACHE_DIR" --no-audit --no-fund --no-save "@fortawesome/fontawesome-free@6"
fi

# The official MCP client SDK, with which the tests drive the bridge script as an assistant's
# desktop application does: the versions of its lock file, in this checkout's tests/mcp_client.
MCP_CLIENT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/mcp_client"
if [ ! -f "$MCP_CLIENT_DIR/node_modules/@modelcontextprotocol/sdk/package.json" ]; then
  ensure_npm
  echo "setup: installing the MCP client SDK into $MCP_CLIENT_DIR"
  npm ci --prefix "$MCP_CLIENT_DIR" --no-audit --no-fund
fi
