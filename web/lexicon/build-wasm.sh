#!/usr/bin/env bash
# Compiles the engine to a WebAssembly reactor module with no imports: build-wasm.sh <out.wasm>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out=$1
mkdir -p "$(dirname "$out")"
clang++-14 --target=wasm32-wasi -std=c++20 -O2 -fno-exceptions -mexec-model=reactor -Wall -Wextra \
  -Wl,--strip-all -o "$out" \
  "$here"/src/{dict,inflect,levenshtein,suggest,tokenize,unicode,utf8,word_list,wasm_exports}.cpp
