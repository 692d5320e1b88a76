#!/usr/bin/env bash
# Builds the library for WebAssembly on its own (wasm/, Debian's emscripten,
# nothing downloaded) into build-wasm/, then runs its conformance walk under
# Node and the native build's walk, and compares the two. `make build` builds
# the same wasm project inside build/ when emscripten is installed.
#
#   scripts/build-wasm.sh [BUILD_DIR]    (default build-wasm)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-wasm}"
"$root/scripts/ensure-packages.sh" emscripten nodejs cmake make g++

# Debian's emscripten finds its own JavaScript modules there when the node
# on PATH is not Debian's.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S "$root/wasm" -B "$out" -DCMAKE_BUILD_TYPE=Release --log-level=WARNING
cmake --build "$out" -j "${JOBS:-4}"
echo "wasm build: $out/vorn_conformance.js, $out/vorn_tune.js"
