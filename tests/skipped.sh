#!/usr/bin/env bash
# Lists the tests that the last CTest run in a build folder skipped, each with
# the reason it printed: CTest shows only "Skipped", and keeps the output in
# its log.
#
#   bash tests/skipped.sh build/aarch64
set -euo pipefail
log="${1:?usage: skipped.sh BUILD_DIR}/Testing/Temporary/LastTest.log"
[ -r "$log" ] || { echo "skipped.sh: no log of a test run at $log" >&2; exit 2; }
# A test's output starts after its "Test: NAME" line; GoogleTest prints
# "FILE:LINE: Skipped" and the reason on the line after it.
awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
     /: Skipped$/ { getline reason; print name ": " reason; found = 1 }
     END { if (!found) print "no test was skipped" }' "$log"
