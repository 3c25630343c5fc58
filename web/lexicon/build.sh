#!/usr/bin/env bash
# Builds the spelling engine's assets into <out-dir>: the WebAssembly module (lexicon.wasm) and the word
# list (lexicon.fst), written by the native lexicon_build tool from the word-list generator's TSV.
#   bash web/lexicon/build.sh <out-dir>
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: build.sh <out-dir>" >&2; exit 2; }
out=$(realpath -m "$1")
cd "$(dirname "$0")/../.."

generator=web/lexicon/wordlist/generate.mjs
if [ ! -f "$generator" ]; then
  echo "build.sh: the word-list generator $generator is missing, so lexicon.fst cannot be built" >&2
  exit 1
fi

tools=build/lexicon-native/release
cmake -S web/lexicon -B "$tools" -DCMAKE_BUILD_TYPE=Release -DLEXICON_TESTS=OFF >/dev/null
cmake --build "$tools" --target lexicon_build -j"$(nproc)" >/dev/null
bash web/lexicon/build-wasm.sh build/lexicon-wasm/lexicon.wasm

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
node "$generator" "$work/words.tsv"
"$tools/lexicon_build" "$work/words.tsv" "$work/lexicon.fst"

mkdir -p "$out"
cp build/lexicon-wasm/lexicon.wasm "$out/lexicon.wasm"
cp "$work/lexicon.fst" "$out/lexicon.fst"
echo "lexicon: $(stat -c %s "$out/lexicon.wasm") bytes of module, $(stat -c %s "$out/lexicon.fst") bytes of word list in $out"
