#!/usr/bin/env bash
# Runs every fuzz target built in build/fuzz for FUZZ_SECONDS (default 60)
# each, starting from its seed corpus in fuzz/corpus/<target>; new inputs
# and findings go to build/fuzz/runs/<target>/. Prints executions and
# findings per target and fails if any target found something.
# FUZZ_TARGETS="uart_frames keys" runs only those.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
runs=$build/runs
targets=${FUZZ_TARGETS:-$(ls fuzz/targets | sed 's/\.cpp$//')}

printf '%-14s %10s %10s %9s\n' target executions 'per second' findings
total_findings=0
for name in $targets; do
  exe=$build/fuzz/fuzz_$name
  dir=$runs/$name
  mkdir -p "$dir/corpus" "$dir/findings"
  "$exe" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" "fuzz/corpus/$name" >"$dir/log" 2>&1
  rc=$?
  execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$dir/log")
  rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$dir/log")
  findings=$(find "$dir/findings" -type f | wc -l)
  if [ "$rc" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi
  total_findings=$((total_findings + findings))
  printf '%-14s %10s %10s %9s\n' "$name" "${execs:-?}" "${rate:-?}" "$findings"
  if [ "$findings" -ne 0 ]; then
    grep -m1 -E 'rfkit-fuzz finding|ERROR: (AddressSanitizer|libFuzzer)|runtime error' "$dir/log" |
      sed 's/^/    /'
    echo "    log: $dir/log, inputs: $dir/findings/"
  fi
done
[ "$total_findings" -eq 0 ]
