#!/usr/bin/env bash
# Runs each fuzz target for a bounded time from its seed corpus and prints its executions.
#
#   bash fuzz/run.sh BUILD_DIR SECONDS [TARGET...]   (default: every target)
#   bash fuzz/run.sh --targets                       the target names
#
# New inputs go to BUILD_DIR/fuzz-corpus/TARGET, never into the repository's seeds; a crash
# leaves its input in BUILD_DIR/fuzz-artifacts/ and makes the script fail.
set -uo pipefail
targets=(script container debuginfo inifile encoding url messages)
if [ "${1:-}" = "--targets" ]; then
  echo "${targets[@]}"
  exit 0
fi
build=${1:?build folder}
seconds=${2:?seconds per target}
shift 2
[ $# -gt 0 ] && targets=("$@")
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/fuzz-artifacts"
failed=0
for t in "${targets[@]}"; do
  work="$build/fuzz-corpus/$t"
  mkdir -p "$work"
  dict=()
  [ -f "$here/dict/$t.dict" ] && dict=(-dict="$here/dict/$t.dict")
  log="$build/fuzz-artifacts/$t.log"
  # A fuzzed program may hold one array of the engine's largest size (2 GB) beside the
  # heap budget of fuzz_host.h; an allocation past that size is a fault.
  "$build/fuzz/fuzz_$t" "${dict[@]}" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=3072 \
    -malloc_limit_mb=2100 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$t-" \
    "$work" "$here/corpus/$t" >"$log" 2>&1
  status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  if [ $status -ne 0 ]; then
    failed=1
    echo "fuzz: $t FAILED after ${runs:-?} executions (status $status); log $log"
    grep -m1 -A30 'ERROR:\|runtime error' "$log" | head -40
  else
    echo "fuzz: $t ok, $runs executions in ${seconds} s"
  fi
done
exit $failed
