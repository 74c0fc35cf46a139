#!/usr/bin/env bash
# The README's Windows route as a new user takes it: every `sh` block of its
# section "Windows", run as written and in order, in a copy of the sources
# with no build folder (a fresh clone holds none).  The blocks build the
# program alone, run it on the bundled example under Wine, and make the zip
# with cpack, which must then build what the zip holds itself.
#
#   readme_route.sh SOURCE_DIR VERSION
#
# Exits 77 (skipped) where the sources are no git work tree, whose tracked
# files make the copy.
set -euo pipefail
source=${1:?usage: readme_route.sh SOURCE_DIR VERSION}
version=${2:?}

work=$(mktemp -d "${TMPDIR:-/tmp}/pointside-route-XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! git -C "$source" ls-files -z >"$work/files"; then
  printf 'readme_route: Skipped\nthe sources are no git work tree, so a fresh copy of them cannot be listed\n'
  exit 77
fi
clone="$work/clone"
mkdir "$clone"
(cd "$source" && xargs -0 cp --parents -t "$clone" <"$work/files")

# The sh blocks between "### Windows" and the next heading (a line starting
# with # inside a block is no heading).
awk '
  /^```/ { if (fence) { fence = 0; block = 0 } else { fence = 1; block = inside && $0 == "```sh" }; next }
  fence { if (block) print; next }
  /^#+ / { inside = ($0 == "### Windows") }
' "$clone/README.md" >"$work/route.sh"
[ -s "$work/route.sh" ] || { echo "README.md shows no commands under ### Windows"; exit 1; }
echo "== the README's commands:"
cat "$work/route.sh"

start=$SECONDS
(cd "$clone" && bash -e "$work/route.sh") </dev/null >"$work/output" 2>&1 || {
  echo "== they failed:"; tail -n 30 "$work/output"; exit 1
}
echo "== they took $((SECONDS - start)) s"
# The hand run: the example's line and its status.
grep -qx 'status 0' "$work/output" && grep -q '^1\.000 -1\.000' "$work/output" || {
  echo "== the example did not run as the README says:"; tail -n 30 "$work/output"; exit 1
}
zip="$clone/build/windows/pointside-$version-win64.zip"
[ -f "$zip" ] || { echo "no $zip"; tail -n 30 "$work/output"; exit 1; }
listing=$(unzip -Z1 "$zip")
for held in pointside.exe pointside.txt bin/pointside.dll lib/libpointside.dll.a include/pointside.h; do
  grep -qx "pointside-$version-win64/$held" <<<"$listing" || { echo "the zip lacks $held"; exit 1; }
done
echo "readme_route: the README's Windows commands ran in order on a fresh copy and made $(basename "$zip")"
