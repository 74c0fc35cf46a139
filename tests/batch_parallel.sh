#!/usr/bin/env bash
# The list split by GNU parallel across several batches, their lines joined
# in order, equals one batch's over a copy of the same tree:
#
#   batch_parallel.sh PROGRAM [EMULATOR...]
set -euo pipefail
program=$1
shift
command -v parallel >/dev/null || { echo "batch_parallel: Skipped: GNU parallel is not installed (package parallel)"; exit 77; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/pointside-parallel-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/one" "$scratch/split"
names=()
for i in $(seq 1 2000); do names+=("$scratch/one/case $i"); done
mkdir "${names[@]}"
for i in $(seq 1 2000); do
  d="$scratch/one/case $i"
  case $((i % 4)) in
    0) printf '0 -1 0 1\n' >"$d/polygon.sol"; printf '0 0 1 0\n' >"$d/original.sol" ;;
    1) printf '%d 7.25 -3 %d\n' "$i" "$((i * 3))" >"$d/polygon.sol"; printf '1 2 3 4\n' >"$d/original.sol" ;;
    2) printf '0 x 0 1\n' >"$d/polygon.sol"; printf '0 0 1 0\n' >"$d/original.sol" ;;
    3) printf '1e300 0 0 0\n' >"$d/polygon.sol"; printf '0 0 0 1e300\n' >"$d/original.sol" ;;
  esac
  printf 'case %d\n' "$i" >>"$scratch/list"
done
printf 'missing\n' >>"$scratch/list"
cp -a "$scratch/one/." "$scratch/split/"

status=0
(cd "$scratch/one" && "$@" "$program" --batch <"$scratch/list" >"$scratch/one.out") || status=$?
[ "$status" = 1 ] || { echo "batch_parallel: one batch ended with $status, not 1"; exit 1; }
# Each slice's batch fails (it holds failed cases), so parallel's own status
# counts slices, not cases: only the lines are compared.
(cd "$scratch/split" && parallel --will-cite --pipe -N 500 -k "$* $program --batch" <"$scratch/list" >"$scratch/split.out") || true

cmp "$scratch/one.out" "$scratch/split.out" || { echo "batch_parallel: the joined lines differ from one batch's"; exit 1; }
[ "$(wc -l <"$scratch/one.out")" = 2001 ] || { echo "batch_parallel: $(wc -l <"$scratch/one.out") lines, not 2001"; exit 1; }
diff -r "$scratch/one" "$scratch/split" >/dev/null || { echo "batch_parallel: the trees differ afterwards"; exit 1; }
echo "batch_parallel: 2001 lines and both trees the same"
