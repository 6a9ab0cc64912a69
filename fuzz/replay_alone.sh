#!/bin/bash
# Usage: replay_alone.sh TARGET_EXE CORPUS_DIR
# Every input of the corpus must do the same whether it runs alone in a fresh
# process or after all the inputs before it in one process: an input that
# depended on what an earlier one left would not replay alone as a finding.
# Compares the targets' verbose output (what the board printed, the carrier
# it tuned, the frames checked) input by input. That output carries the
# payloads as raw bytes (NULs, invalid UTF-8): every tool here must pass them
# through as they are, so bytes, not characters, and grep told it is text (it
# would otherwise hold back every line from the first such byte on).
set -euo pipefail
export LC_ALL=C
exe=$1
corpus=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export RFKIT_FUZZ_VERBOSE=1

# One process, the whole corpus in order; split the output at each input.
corpus=${corpus%/}
"$exe" "$corpus" >"$work/together.txt"
awk -v dir="$work" '/^replay / { f = dir "/together." ++n } /^[0-9]+ inputs replayed$/ { next }
  f { print > f }' "$work/together.txt"

n=0
status=0
for input in $(find "$corpus" -maxdepth 1 -type f | LC_ALL=C sort); do
  n=$((n + 1))
  "$exe" "$input" | grep -avE '^[0-9]+ inputs replayed$' >"$work/alone.$n"
  if ! cmp -s "$work/alone.$n" "$work/together.$n"; then
    echo "$input: output differs after the inputs before it"
    diff -a "$work/alone.$n" "$work/together.$n" | head -20
    status=1
  fi
done
[ "$n" -gt 0 ] || { echo "no inputs in $corpus"; exit 1; }
echo "$n inputs replay alone as they do in one process"
exit $status
