#!/bin/sh
# Runs the conformance walk natively and under Node, and compares the two.
# Usage: run-walks.sh NATIVE_WALK WASM_WALK_JS NODE OUTDIR [WHY_NOT]
# Exits 77 (skipped), saying WHY_NOT, when the build has no WebAssembly walk.
set -eu
native=$1 wasm=$2 node=$3 out=$4
if [ -z "$wasm" ] || [ -z "$node" ]; then
  echo "skipped: ${5:-this build has no WebAssembly walk}"
  exit 77
fi
mkdir -p "$out"
"$native" >"$out/native.txt"
# Debian's emscripten finds its JavaScript modules there when the node on
# PATH is not Debian's; the walk itself needs none.
NODE_PATH=/usr/share/nodejs "$node" "$wasm" >"$out/wasm.txt"
"$node" "$(dirname "$0")/compare_walks.js" "$out/native.txt" "$out/wasm.txt"
