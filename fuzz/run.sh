#!/usr/bin/env bash
# Runs every fuzz target built in build/fuzz for FUZZ_SECONDS (default 60)
# each, starting from its seed corpus in fuzz/corpus/<target>; new inputs
# and findings go to build/fuzz/runs/<target>/. Prints executions and
# findings per target and fails if any target found something.
# FUZZ_TARGETS="uart_frames keys" runs only those. Each target runs in
# libFuzzer's fork mode with FUZZ_JOBS worker processes (default: every
# core), so a run keeps the machine busy; FUZZ_JOBS=1 fuzzes in one process.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
build=build/fuzz
runs=$build/runs
targets=${FUZZ_TARGETS:-$(ls fuzz/targets | sed 's/\.cpp$//')}

printf '%-14s %10s %10s %9s\n' target executions 'per second' findings
total_findings=0
for name in $targets; do
  exe=$build/fuzz/fuzz_$name
  dir=$runs/$name
  mkdir -p "$dir/corpus" "$dir/findings"
  mode=()
  [ "$jobs" -gt 1 ] && mode=(-fork="$jobs")
  "$exe" "${mode[@]}" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$dir/findings/" "$dir/corpus" "fuzz/corpus/$name" \
    >"$dir/log" 2>&1
  rc=$?
  if [ "$jobs" -gt 1 ]; then
    # The fork mode's parent sums its workers in lines like
    # "#12345: cov: 310 ft: 900 corp: 40 exec/s 200 ... time: 58s job: 9".
    read -r execs rate < <(awk '/^#[0-9]+: cov:/ {
        n = substr($1, 2) + 0
        for (i = 1; i < NF; i++) if ($i == "time:") t = $(i + 1) + 0
      }
      END { if (n) printf "%d %d\n", n, (t > 0 ? n / t : 0) }' "$dir/log")
  else
    execs=$(awk '/stat::number_of_executed_units/ {print $2}' "$dir/log")
    rate=$(awk '/stat::average_exec_per_sec/ {print $2}' "$dir/log")
  fi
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
