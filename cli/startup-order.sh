#!/usr/bin/env bash
# Remakes cli/startup-order.txt: the functions velmora runs on every start and in common
# scripts, in the order the linker should lay them out (those most runs reach first). It
# runs the built program under callgrind over the benchmark suite at small sizes, an empty
# script, a check, a listing and the two kinds of failure (python3 orders the lists).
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
name=$(basename "$program")
# One list per run of the functions of the program it executed.
profile() {
  local run=$1
  shift
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="cg.$run" "$program" "$@" >/dev/null 2>&1 || true
  callgrind_annotate --threshold=100 "cg.$run" | grep "/$name\]" |
    sed -E 's/^ *[0-9,]+ +\([^)]*\) +\?\?\?://; s/ \[\/.*$//' | sed -E "s/'[0-9]+\$//" | grep -E '^[A-Za-z_]' |
    sort -u > "fn.$run"
}
profile empty run empty.Velmora
for script in fib loops records sieve sort stringlist strings compile; do profile "$script" run "$script.Velmora"; done
profile check check compile.Velmora
profile list list fib.Velmora
profile compile_error run "$fixtures/compile_error.Velmora"
profile runtime_error run "$fixtures/runtime_error.Velmora"
# What the small programs share comes first, then what most runs share; functions used by
# the same runs sit together, so each run maps few blocks besides the shared ones.
python3 - > "$repo"/cli/startup-order.txt <<'EOF'
import glob
runs = {path[3:]: set(open(path).read().split()) for path in glob.glob("fn.*")}
small = ["empty", "fib", "loops", "strings", "records"]
names = sorted(runs)
def key(function):
    users = tuple(run for run in names if function in runs[run])
    return (-sum(function in runs[run] for run in small), -len(users), users, function)
# The C runtime's entry and its start and exit helpers, which callgrind names by address.
crt = ["_start", "deregister_tm_clones", "register_tm_clones", "__do_global_dtors_aux", "frame_dummy"]
print("\n".join(crt + sorted(set().union(*runs.values()) - set(crt), key=key)))
EOF
