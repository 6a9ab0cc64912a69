#!/usr/bin/env bash
# Runs every fuzz target built in build/fuzz for FUZZ_SECONDS (default 60)
# each, starting from its seed corpus in fuzz/corpus/<target>; new inputs
# and findings go to build/fuzz/runs/<target>/. Prints executions and
# findings per target and fails if any target found something.
# FUZZ_TARGETS="uart_frames keys" runs only those. Each target runs in
# FUZZ_JOBS fuzzing processes at once (default: every core; libFuzzer's
# -jobs), which share the corpus folder, so a run keeps the machine busy;
# FUZZ_JOBS=1 fuzzes in one process. Each process boots its board once and
# fuzzes for the whole time: libFuzzer's fork mode would run jobs of 1, 2,
# 3... seconds, each booting anew, and drop the jobs still running at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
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
  rm -f "$dir"/fuzz-*.log
  mode=()
  [ "$jobs" -gt 1 ] && mode=(-jobs="$jobs" -workers="$jobs")
  # In the run's folder: with -jobs each process writes fuzz-<n>.log there.
  (cd "$dir" && "$root/$exe" "${mode[@]}" -max_total_time="$seconds" -timeout=60 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$root/$dir/findings/" \
    "$root/$dir/corpus" "$root/fuzz/corpus/$name") >"$dir/log" 2>&1
  rc=$?
  if [ "$jobs" -gt 1 ]; then
    # The log holds each process's log after the line saying how it exited.
    read -r execs failed < <(awk '/stat::number_of_executed_units/ { n += $2 }
      /^=+ Job [0-9]+ exited with exit code/ {
        for (i = 1; i < NF; i++) if ($i == "code" && $(i + 1) + 0 != 0) f++
      }
      END { printf "%d %d\n", n, f }' "$dir/log")
    rate=$((execs / seconds))
    [ "$failed" -ne 0 ] && rc=1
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
