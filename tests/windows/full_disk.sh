#!/usr/bin/env bash
# A full disk, end to end: the program runs in a directory on a file system
# of three pages (a tmpfs mounted for the test), two of them the inputs and
# the third taken by a filler file, so that mertol.sol is created but its
# line cannot be written.  The run must end with the system's own number for
# a full disk, at the check after the write, and leave mertol.sol empty.
#
#   full_disk.sh PROGRAM [-- EMULATOR...]
#
# Mounting needs root (CI runs as root); without it the test is skipped
# (status 77) and says why.
set -uo pipefail
program=$(realpath "${1:?usage: full_disk.sh PROGRAM [-- EMULATOR...]}")
shift
[ "${1:-}" = "--" ] && shift
emulator=("$@")

skip() {
  echo "full_disk: Skipped"
  echo "$1"
  exit 77
}

work=$(mktemp -d "${TMPDIR:-/tmp}/pointside-full-XXXXXX")
mount -t tmpfs -o size=12k tmpfs "$work" 2>/dev/null || {
  rmdir "$work"
  skip "a small file system cannot be mounted here (mounting needs root)"
}
trap 'umount "$work"; rmdir "$work"' EXIT

printf '0 -1 0 1' >"$work/polygon.sol"
printf '0 0 1 0' >"$work/original.sol"
# Whatever room is left goes to the filler; the write stops when it is full.
head -c 65536 /dev/zero >"$work/filler" 2>/dev/null

(cd "$work" && "${emulator[@]}" "$program" </dev/null >"$work.out" 2>"$work.err")
status=$?
err=$(od -An -c "$work.err")
failures=0
check() {
  if [ "$2" != "$3" ]; then
    echo "full_disk: $1: expected '$3', got '$2'"
    failures=$((failures + 1))
  fi
}
check "exit status" "$status" 1
expected=$(printf 'Exception EInOutError in module %s at 00010013.\r\nI/O error 112.\r\n\r\n' "$(basename "$program")" |
  od -An -c)
check "report" "$err" "$expected"
check "standard output" "$(cat "$work.out")" ""
check "mertol.sol" "$(stat -c %s "$work/mertol.sol" 2>&1)" 0
rm -f "$work.out" "$work.err"
[ "$failures" -eq 0 ] && echo "full_disk: ok"
[ "$failures" -eq 0 ]
