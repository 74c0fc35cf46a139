#!/usr/bin/env bash
# The Windows package: cpack -G ZIP gives pointside-VERSION-win64.zip with
# pointside.exe, the README, the licence and the manual as plain text, and
# the pointside.exe it holds runs the bundled example to the expected bytes.
#
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION EMULATOR...
set -euo pipefail
trap 'echo "package_test.sh: failed at line $LINENO"' ERR
build=${1:?usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION EMULATOR...}
source=${2:?}
version=${3:?}
shift 3
emulator=("$@")

work=$(mktemp -d "${TMPDIR:-/tmp}/pointside-zip-XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G ZIP -B "$work/out" >/dev/null)
zip="$work/out/pointside-$version-win64.zip"
[ -f "$zip" ] || { echo "no $zip"; ls "$work/out"; exit 1; }

listing=$(cd "$work" && unzip -Z1 "$zip" | sort)
expected=$(printf '%s\n' "pointside-$version-win64/LICENSE.txt" "pointside-$version-win64/README.md" \
  "pointside-$version-win64/pointside.exe" "pointside-$version-win64/pointside.txt" | sort)
if [ "$(grep -v '/$' <<<"$listing")" != "$expected" ]; then
  echo "the zip holds:"; echo "$listing"; echo "expected:"; echo "$expected"; exit 1
fi

(cd "$work" && unzip -q "$zip")
top="$work/pointside-$version-win64"
# The manual as plain text: its sections, and no overstriking or escapes.
grep -q '^DESCRIPTION' "$top/pointside.txt" || { echo "the manual has no DESCRIPTION"; exit 1; }
if grep -q $'\b\|\x1b' "$top/pointside.txt"; then echo "the manual holds terminal control bytes"; exit 1; fi

mkdir "$work/run"
cp "$source/examples/quadrant/original.sol" "$source/examples/quadrant/polygon.sol" "$work/run/"
(cd "$work/run" && "${emulator[@]}" "$top/pointside.exe")
cmp "$work/run/mertol.sol" "$source/examples/quadrant/expected.sol"
[ "$("${emulator[@]}" "$top/pointside.exe" --version)" = "pointside $version" ]
echo "package: $(basename "$zip") holds what it should and runs the example"
