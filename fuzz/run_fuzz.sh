#!/usr/bin/env bash
# Runs every fuzz target for a fixed time on a copy of its seed corpus, so
# that the corpus in the repository stays as it is.
#
#   fuzz/run_fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
#
# BUILD_DIR holds the fuzz executables (directly or in its fuzz/ directory);
# SECONDS_PER_TARGET defaults to 60.  Prints the executions each target made
# and exits non-zero when any target crashed, leaked, timed out or ran out of
# memory, naming the reproducer it wrote.  On failure the scratch directory
# with the logs and reproducers is kept.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS_PER_TARGET]" >&2
  exit 2
fi
build=$1
seconds=${2:-60}
# libFuzzer takes 0 as no limit at all.
case $seconds in
  '' | *[!0-9]* | 0 | 0*) echo "$0: seconds must be a whole number from 1, not '$seconds'" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "$0")" && pwd)
targets=(fuzz_read_real fuzz_format_real fuzz_run fuzz_unit fuzz_audit)
work=$(mktemp -d "${TMPDIR:-/tmp}/pointside-fuzz.XXXXXX") || exit 2
status=0

for target in "${targets[@]}"; do
  exe=
  for candidate in "$build/fuzz/$target" "$build/$target"; do
    if [ -x "$candidate" ]; then exe=$(cd "$(dirname "$candidate")" && pwd)/$target; break; fi
  done
  if [ -z "$exe" ]; then
    echo "$target: no executable in $build or $build/fuzz"
    status=1
    continue
  fi

  dir=$work/$target
  mkdir -p "$dir/corpus" "$dir/artifacts"
  if [ -d "$here/corpus/$target" ]; then cp -R "$here/corpus/$target/." "$dir/corpus/"; fi

  (cd "$dir" && "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/artifacts/" -print_final_stats=1 corpus >"$dir/log" 2>&1)
  rc=$?

  done_line=$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$dir/log" | tail -n 1)
  if [ -n "$done_line" ]; then
    runs=$(echo "$done_line" | sed -E 's/^Done ([0-9]+) runs in ([0-9]+) second.*/\1/')
    took=$(echo "$done_line" | sed -E 's/^Done ([0-9]+) runs in ([0-9]+) second.*/\2/')
    echo "$target: $runs executions in $took s"
  else
    # A crash ends the run before the summary line.
    runs=$(grep -oE '^#[0-9]+' "$dir/log" | tail -n 1 | tr -d '#')
    echo "$target: stopped after ${runs:-0} executions"
  fi

  if [ $rc -ne 0 ]; then
    status=1
    echo "$target: FAILED (libFuzzer exit status $rc)"
    grep -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|fuzz check failed' "$dir/log" | head -n 5 |
      sed 's/^/  /'
    reproducers=$(grep -oE 'Test unit written to .*' "$dir/log" | sed 's/^Test unit written to //')
    if [ -z "$reproducers" ]; then reproducers=$(find "$dir/artifacts" -type f); fi
    for reproducer in $reproducers; do
      echo "  reproducer: $reproducer"
      echo "  replay with: $exe $reproducer"
    done
    echo "  log: $dir/log"
  fi
done

if [ $status -eq 0 ]; then
  rm -rf "$work"
else
  echo "kept $work"
fi
exit $status
