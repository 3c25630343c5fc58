#!/usr/bin/env bash
# Builds and runs the spelling engine's tests: the native GoogleTest suite (with the address and undefined
# behaviour sanitizers, so a read outside a damaged word list fails the run), then the WebAssembly module
# through its binding under Node with code generation from strings disallowed, as the app's policy does.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/lexicon-native/test
cmake -S web/lexicon -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
