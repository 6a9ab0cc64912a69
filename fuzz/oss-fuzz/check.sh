#!/bin/bash
# Runs build.sh with the variables OSS-Fuzz sets for a libFuzzer build with
# AddressSanitizer and UndefinedBehaviorSanitizer, removes the build folder
# (the runners only have $OUT), then runs every target for FUZZ_CHECK_SECONDS
# (default 3) from its unpacked seed corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CC=clang CXX=clang++
export CFLAGS="-O1 -fno-omit-frame-pointer -gline-tables-only -fsanitize=address,undefined -fsanitize-address-use-after-scope -fsanitize=fuzzer-no-link"
export CXXFLAGS="$CFLAGS"
export LIB_FUZZING_ENGINE=-fsanitize=fuzzer OUT=$work/out WORK=$work
"$here/build.sh" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log"; exit 1; }
rm -rf "$work/rfkit-oss-fuzz-build"

status=0
for target in "$OUT"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$work/corpus/$name
  mkdir -p "$corpus"
  unzip -q "$OUT/${name}_seed_corpus.zip" -d "$corpus"
  if (cd "$work" && "$target" -max_total_time="${FUZZ_CHECK_SECONDS:-3}" -timeout=60 \
        -print_final_stats=1 "$corpus" >"$work/$name.log" 2>&1); then
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$work/$name.log")
    echo "$name: ${runs:-?} inputs"
    [ "${runs:-0}" -gt 0 ] || status=1
  else
    echo "$name: failed"
    tail -20 "$work/$name.log"
    status=1
  fi
done
exit $status
