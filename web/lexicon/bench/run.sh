#!/usr/bin/env bash
# Builds and runs the spelling benchmark: the engine natively and as WebAssembly in Node (with the editor's own
# path from a paragraph's text to its marks) against Hunspell and Nuspell (en_US), on WordNet's glosses, seeded
# typos and one-edit variants; prints a table of figures and each checker's verdicts on a few sentences.
#   web/lexicon/bench/run.sh [typo count, default 2000]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out="$root/build/lexicon-bench"
typos=${1:-2000}

# Runs share the output folder, so a second run waits for the first instead of mixing their files.
mkdir -p "$out"
exec 9>"$out/run.lock"
flock 9

cmake -S "$here" -B "$out" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j"$(nproc)" >/dev/null

node "$here/../wordlist/generate.mjs" "$out/words.tsv"
"$out/lexicon/lexicon_build" "$out/words.tsv" "$out/lexicon.fst"
node "$here/corpus.mjs" "$out/corpus.txt"

echo "native run ($typos typos)..." >&2
"$out/lexicon_bench" --corpus "$out/corpus.txt" --aff /usr/share/hunspell/en_US.aff --dic /usr/share/hunspell/en_US.dic \
  --lexicon "$out/lexicon.fst" --typos-out "$out/typos.tsv" --variants-out "$out/variants.txt" --typos "$typos" \
  --sentences "$here/sentences.tsv" >"$out/native.json"

echo "WebAssembly run..." >&2
bash "$here/../build-wasm.sh" "$out/lexicon.wasm"
node "$here/bench_wasm.mjs" "$here/../binding.js" "$out/lexicon.wasm" "$out/lexicon.fst" "$out/corpus.txt" "$out/typos.tsv" \
  "$out/variants.txt" "$here/sentences.tsv" >"$out/wasm.json"

# The machine's load changes between the runs above, so the checks run again in turns, native then WebAssembly,
# and each checker's fastest pass of all counts: no checker is measured only in a busy spell.
echo "checks again, in turns..." >&2
for turn in 1 2 3; do
  "$out/lexicon_bench" --checks-only yes --corpus "$out/corpus.txt" --aff /usr/share/hunspell/en_US.aff \
    --dic /usr/share/hunspell/en_US.dic --lexicon "$out/lexicon.fst" >"$out/native-checks-$turn.json"
  node "$here/bench_wasm.mjs" --checks-only "$here/../binding.js" "$out/lexicon.wasm" "$out/lexicon.fst" "$out/corpus.txt" \
    >"$out/wasm-checks-$turn.json"
done
echo
node "$here/report.mjs" "$out/native.json" "$out/wasm.json" "$here/sentences.tsv" "$out"/native-checks-*.json \
  -- "$out"/wasm-checks-*.json
