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
  # The memory limit is the machine's share for one process; a script that asks for more
  # must get a clean run-time error, not exhaust it.
  "$build/fuzz/fuzz_$t" "${dict[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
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
