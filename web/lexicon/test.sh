#!/usr/bin/env bash
# Builds and runs the spelling engine's tests: the native GoogleTest suite (with the address and undefined
# behaviour sanitizers, so a read outside a damaged word list fails the run), then the WebAssembly module
# through its binding under Node with code generation from strings disallowed, as the app's policy does.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The committed Unicode tables must be what the generator makes from the installed data.
tables=$(mktemp)
trap 'rm -f "$tables"' EXIT
node web/lexicon/tools/generate-unicode-tables.mjs /usr/share/unicode "$tables"
if ! cmp -s "$tables" web/lexicon/src/unicode_tables.inc; then
  echo "web/lexicon/src/unicode_tables.inc differs from the generator's output; run tools/generate-unicode-tables.mjs" >&2
  exit 1
fi

native=build/lexicon-native/test
cmake -S web/lexicon -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all" >/dev/null
cmake --build "$native" -j"$(nproc)"
ctest --test-dir "$native" --output-on-failure -j"$(nproc)"

wasm=build/lexicon-wasm
bash web/lexicon/build-wasm.sh "$wasm/lexicon.wasm"
"$native/lexicon_build" web/lexicon/tests/fixture-words.tsv "$wasm/fixture.fst"
LEXICON_WASM="$wasm/lexicon.wasm" LEXICON_FIXTURE_FST="$wasm/fixture.fst" \
  node --disallow-code-generation-from-strings --test web/lexicon/tests/*.test.mjs
