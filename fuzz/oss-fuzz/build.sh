#!/bin/bash -eu
# Builds the fuzz targets the way OSS-Fuzz and ClusterFuzzLite do: with the
# compilers and flags they export ($CC, $CXX, $CFLAGS, $CXXFLAGS: sanitizer and
# coverage flags included), the fuzzing engine from $LIB_FUZZING_ENGINE, and
# everything a target needs at run time in $OUT: the target, the board
# modules it loads (found beside it) and its seed corpus as
# <target>_seed_corpus.zip.
src=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
[ -d "$src/fuzz" ] || src=$SRC/rfkit
build=${WORK:-/tmp}/rfkit-oss-fuzz-build
: "${OUT:?set OUT to the folder the targets go to}"
: "${LIB_FUZZING_ENGINE:?set LIB_FUZZING_ENGINE (for example -fsanitize=fuzzer)}"

cmake -S "$src" -B "$build" \
  -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" \
  -DRFKIT_SANITIZE=OFF -DRFKIT_TESTS=OFF -DRFKIT_FUZZ=ON \
  -DRFKIT_FUZZ_ENGINE="$LIB_FUZZING_ENGINE"
cmake --build "$build" --target fuzzers -j"$(nproc)"

mkdir -p "$OUT"
for target in "$src"/fuzz/targets/*.cpp; do
  name=$(basename "$target" .cpp)
  cp "$build/fuzz/fuzz_$name" "$OUT/"
  rm -f "$OUT/fuzz_${name}_seed_corpus.zip"
  (cd "$src/fuzz/corpus/$name" && zip -q -r "$OUT/fuzz_${name}_seed_corpus.zip" .)
done
cp "$build"/librfkit_board*.so "$OUT/"
