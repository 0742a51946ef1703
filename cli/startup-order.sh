#!/usr/bin/env bash
# Remakes cli/startup-order.txt: the functions velmora runs on every start and in common
# scripts, in the order the linker should lay them out (those most runs reach first). It
# runs the built program under callgrind over the benchmark suite at small sizes, an empty
# script, a check, a listing and the two kinds of failure.
#   bash cli/startup-order.sh build/cli/velmora
set -euo pipefail
program=$(realpath "$1")
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$repo"/benchmarks/suite/*.Velmora "$repo"/benchmarks/suite/fpcprelude.inc "$work"/
cd "$work"
sed -i 's/FIBN = 36/FIBN = 15/' fib.Velmora
sed -i 's/OUTER = 5000/OUTER = 50/; s/INNER = 5000/INNER = 50/' loops.Velmora
sed -i 's/NPART = 10000/NPART = 100/; s/STEPS = 1000/STEPS = 10/' records.Velmora
sed -i 's/LIMIT = 5000000/LIMIT = 5000/; s/ROUNDS = 3/ROUNDS = 1/' sieve.Velmora
sed -i 's/NITEMS = 1000000/NITEMS = 1000/' sort.Velmora
sed -i 's/NSTR = 300000/NSTR = 1000/' stringlist.Velmora
sed -i 's/NLINES = 1000000/NLINES = 1000/' strings.Velmora
python3 "$repo"/benchmarks/suite/gen_compile.py "$work" 500
echo "begin WriteLn('x'); end." > empty.Velmora
fixtures="$repo"/tests/cli/fixtures
runs=0
profile() {
  runs=$((runs + 1))
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="cg.$runs" "$program" "$@" >/dev/null 2>&1 || true
}
profile run empty.Velmora
for script in fib loops records sieve sort stringlist strings compile; do profile run "$script.Velmora"; done
profile check compile.Velmora
profile list fib.Velmora
profile run "$fixtures/compile_error.Velmora"
profile run "$fixtures/runtime_error.Velmora"
name=$(basename "$program")
{
  for out in cg.*; do
    callgrind_annotate --threshold=100 "$out" | grep "/$name\]" |
      sed -E 's/^ *[0-9,]+ +\([^)]*\) +\?\?\?://; s/ \[\/.*$//' | sed -E "s/'[0-9]+\$//" | grep -E '^[A-Za-z_]' | sort -u
  done | sort | uniq -c | sort -k1,1nr -k2 | awk '{print $2}'
} > "$repo"/cli/startup-order.txt
