#!/usr/bin/env bash
# The Windows package: cpack -G ZIP gives pointside-VERSION-win64.zip with
# pointside.exe, the README, the licence and the manual as plain text at the
# top, and the library in bin/, lib/ and include/.  The executable and the
# DLL import only the system's own DLLs, the DLL exports exactly the calls
# its header declares, the pointside.exe it holds runs the bundled example
# to the expected bytes, the manual it holds has CR LF line ends and is the
# file --help names, and the C example and the README's C snippet, built
# against its header and import library as the README says, run with its
# DLL beside them and do not start without it.
#
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION C_COMPILER OBJDUMP EMULATOR...
set -euo pipefail
trap 'echo "package_test.sh: failed at line $LINENO"' ERR
build=${1:?usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION C_COMPILER OBJDUMP EMULATOR...}
source=${2:?}
version=${3:?}
cc=${4:?}
objdump=${5:?}
shift 5
emulator=("$@")

work=$(mktemp -d "${TMPDIR:-/tmp}/pointside-zip-XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G ZIP -B "$work/out" >/dev/null)
zip="$work/out/pointside-$version-win64.zip"
[ -f "$zip" ] || { echo "no $zip"; ls "$work/out"; exit 1; }

listing=$(cd "$work" && unzip -Z1 "$zip" | sort)
expected=$(printf "pointside-$version-win64/%s\n" LICENSE.txt README.md pointside.exe pointside.txt bin/pointside.dll \
  include/pointside.h lib/libpointside.dll.a | sort)
if [ "$(grep -v '/$' <<<"$listing")" != "$expected" ]; then
  echo "the zip holds:"; echo "$listing"; echo "expected:"; echo "$expected"; exit 1
fi

(cd "$work" && unzip -q "$zip")
top="$work/pointside-$version-win64"
# The manual as plain text: its sections, no overstriking or escapes, and
# CR LF at the end of every line (a line that does not end in CR, as grep
# splits them, ended in a bare LF).
grep -q '^DESCRIPTION' "$top/pointside.txt" || { echo "the manual has no DESCRIPTION"; exit 1; }
if grep -q $'\b\|\x1b' "$top/pointside.txt"; then echo "the manual holds terminal control bytes"; exit 1; fi
if grep -n -m 1 $'[^\r]$\|^$' "$top/pointside.txt"; then echo "pointside.txt has a line without CR LF (above)"; exit 1; fi
# The README and the licence: the sources' bytes, each line ended in CR LF.
for pair in README.md:README.md LICENSE.txt:LICENSE; do
  if grep -n -m 1 $'[^\r]$\|^$' "$top/${pair%%:*}"; then echo "${pair%%:*} has a line without CR LF (above)"; exit 1; fi
  tr -d '\r' <"$top/${pair%%:*}" | cmp - "$source/${pair#*:}" || { echo "${pair%%:*} differs from the source's ${pair#*:}"; exit 1; }
done

# Every DLL that the program and the library load is one the system has: the
# C++ run-time, libgcc and winpthread are linked into them.
for binary in "$top/pointside.exe" "$top/bin/pointside.dll"; do
  imports=$("$objdump" -p "$binary" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort)
  [ -n "$imports" ] || { echo "$objdump lists no import of $binary"; exit 1; }
  foreign=$(grep -vx -e kernel32.dll -e user32.dll -e advapi32.dll -e msvcrt.dll <<<"$imports" || true)
  [ -z "$foreign" ] || { echo "$(basename "$binary") needs DLLs the system does not have:"; echo "$foreign"; exit 1; }
done

# The DLL exports the calls of its header and nothing else.
exports=$("$objdump" -p "$top/bin/pointside.dll" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p' | sort)
declared=$(sed -n 's/^POINTSIDE_API [^(]*[^a-z_]\([a-z_]*\)(.*/\1/p' "$top/include/pointside.h" | sort)
[ -n "$declared" ] || { echo "the header declares no call"; exit 1; }
if [ "$exports" != "$declared" ]; then
  echo "pointside.dll exports:"; echo "$exports"; echo "the header declares:"; echo "$declared"; exit 1
fi

mkdir "$work/run"
cp "$source/examples/quadrant/original.sol" "$source/examples/quadrant/polygon.sol" "$work/run/"
(cd "$work/run" && "${emulator[@]}" "$top/pointside.exe")
cmp "$work/run/mertol.sol" "$source/examples/quadrant/expected.sol"
[ "$("${emulator[@]}" "$top/pointside.exe" --version)" = "pointside $version" ]
# The help's last line names the manual's file, which stands beside the
# program in the zip.
manual_line=$("${emulator[@]}" "$top/pointside.exe" --help | tail -n 1)
manual_file=$(sed -n 's/^Manual: \([^ ,]*\), beside pointside\.exe in the zip .*/\1/p' <<<"$manual_line")
[ -n "$manual_file" ] && [ -f "$top/$manual_file" ] || { echo "--help ends '$manual_line', no file beside pointside.exe"; exit 1; }

# A program of a user's: the C example built as C89 with the zip's header and
# import library, and run with the zip's DLL beside it.  Its standard output
# is in text mode: CR LF ends each line.
mkdir "$work/user"
"$cc" -std=c90 -pedantic-errors -Wall -Wextra -Werror -I"$top/include" -o "$work/user/example.exe" \
  "$source/examples/library_example.c" -L"$top/lib" -lpointside
cp "$top/bin/pointside.dll" "$work/user/"
printf 'pointside %s\r\nmertol.sol: 1.000 -1.000\r\nfailed at 00010003: EInOutError: File not found\r\n' "$version" \
  >"$work/expected_output"
(cd "$work/user" && "${emulator[@]}" ./example.exe) >"$work/output"
cmp "$work/output" "$work/expected_output"

# The README's own snippet and commands ("The C library"): its example.c
# built as the README says, beside the unpacked zip, with VERSION this
# version.  Its line comes out once with the CR LF of text mode.
readme="$source/README.md"
section=$(sed -n '/^## The C library$/,/^## /p' "$readme")
mkdir "$work/readme"
sed -n '/^```c$/,/^```$/{/^```/d;p}' <<<"$section" >"$work/readme/example.c"
commands=$(sed -n 's/^    \(.*pointside-VERSION-win64.*\)$/\1/p' <<<"$section" | sed "s/VERSION/$version/g")
[ -s "$work/readme/example.c" ] && [ -n "$commands" ] || { echo "README.md: no C snippet or Windows commands"; exit 1; }
ln -s "$top" "$work/readme/pointside-$version-win64"
(cd "$work/readme" && bash -e -c "$commands")
(cd "$work/readme" && "${emulator[@]}" ./example.exe) >"$work/readme-output"
printf '1.000 -1.000\r\n' | cmp - "$work/readme-output"
# What the README says a missing DLL does: the program does not start, with
# the low byte of STATUS_DLL_NOT_FOUND under Wine.
rm "$work/readme/pointside.dll"
status=0
(cd "$work/readme" && "${emulator[@]}" ./example.exe) >/dev/null 2>&1 || status=$?
[ "$status" -eq 53 ] || { echo "example.exe without pointside.dll ended with status $status, not 53"; exit 1; }
echo "package: $(basename "$zip") holds what it should, needs only the system's DLLs and runs both examples"
