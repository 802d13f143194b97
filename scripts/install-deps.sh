#!/usr/bin/env bash
# Installs the Debian packages that a job needs, by group: building and the
# demo always; the tests, the fuzzers and the benchmarks when named.
# Idempotent and quiet: apt-get runs only when a package is missing.
# Usage: install-deps.sh [test] [fuzz] [bench]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The library, the tool and the demo.
packages=(
  cmake ninja-build g++ pkg-config
  libcli11-dev nlohmann-json3-dev
  libavcodec-dev libavutil-dev
  # The zone rules the tz option reads the recorder's dates with.
  tzdata
)
foreign_i386=no
web_players=no
# Folders whose package.json and package-lock.json name npm packages that
# the tests load; installed there, from the lock file.
npm_folders=()
for group in "$@"; do
  case "$group" in
    test)
      packages+=(
        libgtest-dev libgmock-dev g++-multilib python3
        # Makers of the test inputs and independent readers of the outputs.
        ffmpeg flvmeta
        gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
        gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-plugins-base-apps
        chromium chromium-driver
        # script, which gives the tool a terminal for the progress-line tests.
        bsdutils
        # Node for the web players the browser tests run (flv.js and hls.js, from npm).
        nodejs
        # The 32-bit Windows build and its tests under Wine.
        g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
      )
      foreign_i386=yes
      web_players=yes
      # A Node.js that brings its own npm needs no Debian npm (which would not install beside it).
      command -v npm >/dev/null 2>&1 || packages+=(npm)
      # hls.js, which plays the HLS outputs in Chromium.
      npm_folders+=(tests/e2e/browser/hlsjs)
      ;;
    fuzz) packages+=(clang) ;;
    bench) packages+=(libbenchmark-dev ffmpeg python3) ;;
    *)
      echo "install-deps: unknown group $group (test, fuzz or bench)" >&2
      exit 2
      ;;
  esac
done

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

# npm packages: once per lock file, quietly unless it fails.
install_npm_folders() {
  for folder in ${npm_folders[@]+"${npm_folders[@]}"}; do
    local dir="$root/$folder"
    # Installed already when the packages there have the lock file's checksums.
    if [ -f "$dir/node_modules/.package-lock.json" ] &&
      cmp -s <(grep integrity "$dir/package-lock.json") <(grep integrity "$dir/node_modules/.package-lock.json"); then
      continue
    fi
    echo "install-deps: npm packages of $folder"
    local npm_log
    npm_log=$(mktemp)
    if ! (cd "$dir" && npm ci --no-audit --no-fund) >"$npm_log" 2>&1; then
      cat "$npm_log" >&2
      rm -f "$npm_log"
      echo "install-deps: npm ci failed in $folder" >&2
      exit 1
    fi
    rm -f "$npm_log"
  done
}

# The browser tests' npm packages, installed locally beside them as the
# lock file pins them; npm runs only when one is missing.
install_web_players() {
  local dir
  if [ "$web_players" = no ]; then
    return
  fi
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/e2e/browser"
  if [ -f "$dir/node_modules/flv.js/dist/flv.min.js" ]; then
    return
  fi
  # Debian packs npm apart from nodejs; other builds of nodejs bring it along.
  if ! command -v npm >/dev/null; then
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm >/dev/null
  fi
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}

if [ ${#missing[@]} -eq 0 ]; then
  install_web_players
  install_npm_folders
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Wine's 32-bit half comes from the i386 architecture.
if [ "$foreign_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
# apt's chatter goes to a log, shown only when something fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends -o Dpkg::Use-Pty=0 \
  "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps: apt-get failed" >&2
  exit 1
fi
install_web_players
install_npm_folders
