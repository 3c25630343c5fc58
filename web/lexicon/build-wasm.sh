#!/usr/bin/env bash
# Compiles the engine to a WebAssembly reactor module with no imports: build-wasm.sh <out.wasm>
# Link-time optimisation pays (the known-word test inlines across the units: about 1.4x on checks); -O3 and
# SIMD (-msimd128) were measured with the benchmark and pay nothing on checks or suggestions, so neither is used.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out=$1
mkdir -p "$(dirname "$out")"
clang++-14 --target=wasm32-wasi -std=c++20 -O2 -flto -fno-exceptions -mexec-model=reactor -Wall -Wextra \
  -Wl,--strip-all -o "$out" \
  "$here"/src/{dict,inflect,levenshtein,suggest,tokenize,unicode,utf8,word_list,wasm_exports}.cpp
