#!/usr/bin/env bash
# Replays the fuzz corpus through two builds of the program and compares what
# each leaves: the bytes of mertol.sol, the report on standard error (its
# module name aside) and the exit status, and the line and status of
# --audit on the same inputs.
#
#   corpus_replay.sh REFERENCE_EXE OTHER_EXE FUZZ_CORPUS_DIR [LIMIT] [-- OTHER_EMULATOR...]
#
# A file of the whole-run targets (fuzz_run/, fuzz_audit/) is five header bytes (the
# injected failure, which a real run cannot have, is ignored: three bytes,
# then two of the length of polygon.sol), polygon.sol and then original.sol;
# it is run as it is and with its two inputs swapped.  A file of the other
# targets is run as polygon.sol beside a valid original.sol, and as
# original.sol beside a valid polygon.sol.  LIMIT (default 0: all) caps the
# number of files of each target.  Exit status 0 when every run agrees, 1
# otherwise; 77 when the reference build is missing.
set -uo pipefail
reference=${1:?usage: corpus_replay.sh REFERENCE_EXE OTHER_EXE FUZZ_CORPUS_DIR [LIMIT] [-- EMULATOR...]}
other=${2:?}
corpus=${3:?}
limit=${4:-0}
shift 4 2>/dev/null || shift $#
[ "${1:-}" = "--" ] && shift
emulator=("$@")

if [ ! -x "$reference" ]; then
  echo "corpus_replay: Skipped"
  echo "no reference build at $reference (build the default preset first)"
  exit 77
fi

reference=$(realpath "$reference")
other=$(realpath "$other")
work=$(mktemp -d "${TMPDIR:-/tmp}/pointside-replay-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs one program in a fresh directory: NAME PROGRAM... ; leaves
# $work/NAME/{mertol.sol,err,status}.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  cp "$work/polygon.sol" "$work/original.sol" "$work/$name/"
  (cd "$work/$name" && "$@" </dev/null >/dev/null 2>err; echo $? >status)
  [ -e "$work/$name/mertol.sol" ] || echo "<absent>" >"$work/$name/mertol.sol"
  (cd "$work/$name" && "$@" --audit </dev/null >audit 2>&1; echo $? >>audit)
  # The module name is the executable's file name, which differs by build.
  sed -i -e "s/ in module [^ ]* at / in module M at /" -e "s/ in module '[^']*'/ in module 'M'/" "$work/$name/err"
}

compared=0
differences=0
failed=0

# Whether the two runs left the same mertol.sol, report and status.
agree() {
  local part
  for part in mertol.sol err status audit; do
    cmp -s "$work/a/$part" "$work/b/$part" || return 1
  done
}

# Runs both builds on $work/polygon.sol and $work/original.sol and compares.
# A run of the other build that disagrees is run once more: under a loaded
# emulator a process has been seen to end with status 1 and no output at all
# before the program ran.  Only a disagreement that comes back counts, and
# both attempts are shown.
compare() {
  rm -rf "$work/a" "$work/b"
  run a "$reference"
  run b "${emulator[@]}" "$other"
  if ! agree; then
    echo "second attempt: $1 (first: status $(cat "$work/b/status"), report $(wc -c <"$work/b/err") bytes, mertol.sol $(head -c 20 "$work/b/mertol.sol" | od -An -c | tr -s ' '))"
    rm -rf "$work/b"
    run b "${emulator[@]}" "$other"
  fi
  compared=$((compared + 1))
  [ "$(cat "$work/a/status")" = 0 ] || failed=$((failed + 1))
  for part in mertol.sol err status audit; do
    if ! cmp -s "$work/a/$part" "$work/b/$part"; then
      differences=$((differences + 1))
      echo "DIFFERENT $part: $1"
      echo "  reference: $(od -c "$work/a/$part" | head -3)"
      echo "  other:     $(od -c "$work/b/$part" | head -3)"
    fi
  done
}

for target in "$corpus"/*/; do
  count=0
  for file in "$target"*; do
    [ -f "$file" ] || continue
    count=$((count + 1))
    [ "$limit" -gt 0 ] && [ "$count" -gt "$limit" ] && break
    name="$(basename "$target")/$(basename "$file")"
    if [ "$(basename "$target")" = fuzz_run ] || [ "$(basename "$target")" = fuzz_audit ]; then
      size=$(stat -c %s "$file")
      [ "$size" -ge 5 ] || continue
      length=$(od -An -tu1 -j3 -N2 "$file" | awk '{print $1 + 256 * $2}')
      [ "$length" -gt $((size - 5)) ] && length=$((size - 5))
      tail -c +6 "$file" | head -c "$length" >"$work/polygon.sol"
      tail -c +$((6 + length)) "$file" >"$work/original.sol"
      compare "$name"
      mv "$work/polygon.sol" "$work/swap" && mv "$work/original.sol" "$work/polygon.sol" && mv "$work/swap" "$work/original.sol"
      compare "$name, swapped"
    else
      cp "$file" "$work/polygon.sol" && printf '0 0 1 0' >"$work/original.sol"
      compare "$name as polygon.sol"
      cp "$file" "$work/original.sol" && printf '0 -1 0 1' >"$work/polygon.sol"
      compare "$name as original.sol"
    fi
  done
done
echo "corpus replay: $compared runs compared ($failed of them failed runs with a report), $differences differences"
[ "$differences" -eq 0 ]
