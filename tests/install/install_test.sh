#!/usr/bin/env bash
# Checks what a user gets: the Debian package and `cmake --install`.
#
#   install_test.sh BUILD_DIR SOURCE_DIR [EMULATOR...]
#
# BUILD_DIR is a configured and built CMake tree of pointside, SOURCE_DIR the
# source tree (for examples/quadrant and LICENSE). A cross build names the
# emulator command that runs its programs on this machine. The script
#   1. builds the .deb with `cpack -G DEB` into a temporary directory and
#      checks its fields,
#   2. unpacks it with `dpkg-deb -x` and checks the program (stripped, its
#      --version that of the package), the manual page, the copyright file,
#      the changelog (its latest entry the package's version) and the lintian
#      override,
#   3. runs the unpacked program on the quadrant example and compares
#      mertol.sol byte for byte,
#   4. renders the unpacked manual page with warnings on; any warning fails,
#      and, where lintian is installed, runs it with -I --pedantic on every
#      package: any tag that a package does not override fails; each
#      package must have a synopsis of its own and a long description,
#   5. only when POINTSIDE_TEST_DPKG=1, installs the package on this machine
#      with `dpkg -i`, runs the installed program and removes the package with
#      `dpkg -r pointside`.  That needs root, and it removes any pointside
#      installed before, so it is not done unless asked for; CI asks for it.
#      A package for another architecture than this machine's is not
#      installed.
#   6. checks `cmake --install BUILD_DIR --prefix <tmp> --strip`, and that
#      it installs the files README.md's "Installing" lists, no more, no fewer.
#   When the build has the library (libpointside.so.1 in BUILD_DIR), also
#   checks its two packages, libpointside1 (the shared library with its soname,
#   exporting only pointside_*) and libpointside-dev (header, static library,
#   pkg-config and CMake files), and
#   7. builds a tiny C program against the tree of step 6, once through
#      find_package(pointside) and once through pkg-config, and the README's
#      C snippet with the README's command, and runs them (not in a cross
#      build, whose compiler this machine's CMake does not know).
#   With the library also checks python3-pointside (architecture all, the
#   module without a copy of the library, maintainer scripts that byte-compile
#   and clean up), imports the unpacked module with Debian's Python
#   and the library of BUILD_DIR (not in a cross build), and with
#   POINTSIDE_TEST_DPKG=1 installs it with libpointside1, imports it from
#   anywhere with /usr/bin/python3, computes the quadrant example and removes
#   both packages, which must leave no __pycache__ behind.
# Exit status 0 only when everything passed; otherwise one line saying why.

set -u -o pipefail

readonly self=install_test

fail() {
  echo "${self}: FAIL: $*" >&2
  exit 1
}

[[ $# -ge 2 ]] || fail "usage: install_test.sh BUILD_DIR SOURCE_DIR [EMULATOR...]"
build_dir=$(cd "$1" 2>/dev/null && pwd) || fail "build directory '$1' does not exist"
source_dir=$(cd "$2" 2>/dev/null && pwd) || fail "source directory '$2' does not exist"
emulator=("${@:3}")
example_dir="${source_dir}/examples/quadrant"

[[ -f "${build_dir}/CPackConfig.cmake" ]] ||
  fail "${build_dir} has no CPackConfig.cmake (not a configured pointside build?)"
for f in original.sol polygon.sol expected.sol; do
  [[ -f "${example_dir}/${f}" ]] || fail "missing example file ${example_dir}/${f}"
done
[[ -f "${source_dir}/LICENSE" ]] || fail "missing ${source_dir}/LICENSE"
for tool in cpack cmake dpkg-deb groff readelf; do
  command -v "${tool}" >/dev/null 2>&1 || fail "${tool} not found"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pointside-install.XXXXXX") || fail "mktemp failed"
installed_by_us=0
python_installed_by_us=0

# shellcheck disable=SC2317  # called through the EXIT trap
cleanup() {
  if [[ ${installed_by_us} -eq 1 ]]; then
    dpkg -r pointside >/dev/null 2>&1 || echo "${self}: warning: dpkg -r pointside failed" >&2
  fi
  if [[ ${python_installed_by_us} -eq 1 ]]; then
    dpkg -r python3-pointside libpointside1 >/dev/null 2>&1 ||
      echo "${self}: warning: dpkg -r python3-pointside libpointside1 failed" >&2
  fi
  rm -rf "${work}"
}
trap cleanup EXIT

# The last non-empty line of a log, to put into a one-line reason.
last_line() {
  grep -v '^[[:space:]]*$' "$1" | tail -n 1
}

# run_example PROGRAM LABEL: runs PROGRAM in a fresh directory holding the
# quadrant inputs; it must succeed silently and write exactly expected.sol.
run_example() {
  local program=$1 label=$2
  local dir="${work}/run-${label}"
  mkdir -p "${dir}" || fail "cannot create ${dir}"
  cp "${example_dir}/original.sol" "${example_dir}/polygon.sol" "${dir}/" ||
    fail "cannot copy the quadrant inputs"
  local status=0
  (cd "${dir}" && "${emulator[@]}" "${program}" </dev/null >"${work}/${label}.out" 2>"${work}/${label}.err") || status=$?
  [[ ${status} -eq 0 ]] ||
    fail "${label}: pointside exited with ${status}: $(head -c 200 "${work}/${label}.err" | tr -s '\r\n' ' ')"
  [[ -s "${work}/${label}.out" ]] && fail "${label}: pointside wrote to standard output"
  [[ -s "${work}/${label}.err" ]] && fail "${label}: pointside wrote to standard error"
  [[ -f "${dir}/mertol.sol" ]] || fail "${label}: pointside did not create mertol.sol"
  cmp -s "${dir}/mertol.sol" "${example_dir}/expected.sol" ||
    fail "${label}: mertol.sol differs from examples/quadrant/expected.sol (got: $(od -An -c "${dir}/mertol.sol" | tr -s ' \n' ' '))"
}

# check_stripped PROGRAM LABEL: no symbol table left in the executable.
check_stripped() {
  readelf -S -W "$1" >"${work}/sections.txt" 2>&1 || fail "$2: readelf failed on $1"
  grep -q '\.symtab' "${work}/sections.txt" && fail "$2: $1 is not stripped (it has a .symtab)"
  return 0
}

# check_copyright FILE LABEL: the licence, as the source tree has it.
check_copyright() {
  [[ -f "$1" ]] || fail "$2: no copyright file $1"
  cmp -s "$1" "${source_dir}/LICENSE" || fail "$2: $1 differs from LICENSE"
}

# check_man_page PAGE: renders PAGE (plain or .gz) with all warnings on.
check_man_page() {
  local page=$1 log="${work}/man.log" out="${work}/man.txt"
  # `gzip -dc -f` passes a plain file through unchanged.
  gzip -dc -f "${page}" >"${work}/page.1" 2>"${log}" || fail "cannot read ${page}: $(last_line "${log}")"
  groff -man -Tutf8 -ww -z "${work}/page.1" >"${log}" 2>&1 ||
    fail "groff failed on the manual page: $(last_line "${log}")"
  [[ -s "${log}" ]] && fail "groff warns on the manual page: $(head -n 1 "${log}")"
  if command -v man >/dev/null 2>&1; then
    # man-db's seccomp sandbox is refused in some containers; it is not what is tested here.
    MAN_DISABLE_SECCOMP=1 MANWIDTH=80 MANPAGER=cat PAGER=cat \
      man --warnings=w -l "${page}" >"${out}" 2>"${log}" ||
      fail "man -l failed on the manual page: $(last_line "${log}")"
    [[ -s "${log}" ]] && fail "man -l warns on the manual page: $(head -n 1 "${log}")"
    grep -q 'pointside' "${out}" || fail "man -l rendered nothing recognisable"
    grep -q 'Exception EInOutError' "${out}" || fail "the rendered manual page lacks DIAGNOSTICS"
  fi
}

# 1. Package.
pkg_dir="${work}/pkg"
(cd "${build_dir}" && cpack -G DEB -B "${pkg_dir}") >"${work}/cpack.log" 2>&1 ||
  fail "cpack -G DEB failed: $(last_line "${work}/cpack.log")"
shopt -s nullglob
debs=("${pkg_dir}"/*.deb)
program_debs=("${pkg_dir}"/pointside_*.deb)
shopt -u nullglob
have_library=0
[[ -e "${build_dir}/libpointside.so.1" ]] && have_library=1
expected_debs=$((1 + 3 * have_library))
[[ ${#debs[@]} -eq ${expected_debs} ]] || fail "expected ${expected_debs} .deb in the cpack output, found ${#debs[@]}"
[[ ${#program_debs[@]} -eq 1 ]] || fail "no pointside_*.deb among $(basename -a "${debs[@]}" | tr '\n' ' ')"
deb=${program_debs[0]}

field() { dpkg-deb -f "${deb}" "$1" 2>/dev/null; }
[[ $(field Package) == pointside ]] || fail "package name is '$(field Package)', not pointside"
[[ $(field Section) == utils ]] || fail "package section is '$(field Section)', not utils"
[[ -z $(field Depends) ]] || fail "package has dependencies: $(field Depends)"
[[ -n $(field Maintainer) ]] || fail "the package names no maintainer"

# 2. Contents.
root="${work}/root"
dpkg-deb -x "${deb}" "${root}" >"${work}/x.log" 2>&1 || fail "dpkg-deb -x failed: $(last_line "${work}/x.log")"
[[ -f "${root}/usr/bin/pointside" && -x "${root}/usr/bin/pointside" ]] ||
  fail "the package has no executable usr/bin/pointside"
man_page=""
for candidate in "${root}/usr/share/man/man1/pointside.1.gz" "${root}/usr/share/man/man1/pointside.1"; do
  if [[ -f "${candidate}" ]]; then
    man_page=${candidate}
    break
  fi
done
[[ -n "${man_page}" ]] || fail "the package has no usr/share/man/man1/pointside.1(.gz)"
check_stripped "${root}/usr/bin/pointside" deb
check_copyright "${root}/usr/share/doc/pointside/copyright" deb
changelog="${root}/usr/share/doc/pointside/changelog.gz"
[[ -f "${changelog}" ]] || fail "the package has no usr/share/doc/pointside/changelog.gz"
[[ $(gzip -dc "${changelog}" | head -n 1) == "pointside ($(field Version)) "* ]] ||
  fail "the changelog's latest entry is not for version $(field Version): $(gzip -dc "${changelog}" | head -n 1)"
[[ -f "${root}/usr/share/lintian/overrides/pointside" ]] || fail "the package has no lintian override file"
# One version for the package and the program.
version_line=$("${emulator[@]}" "${root}/usr/bin/pointside" --version </dev/null | head -n 1)
[[ "${version_line}" == "pointside $(field Version)" ]] ||
  fail "the program says '${version_line}', the package is version '$(field Version)'"

# The help's last line sends a user to `man pointside`: with the package's
# pages where man looks, that finds the page the package holds.
manual_line=$("${emulator[@]}" "${root}/usr/bin/pointside" --help </dev/null | tail -n 1)
[[ ${manual_line} == "Manual: man pointside "* ]] || fail "--help ends '${manual_line}', not with man pointside"
if command -v man >/dev/null 2>&1; then
  found=$(MANPATH="${root}/usr/share/man" MAN_DISABLE_SECCOMP=1 man -w pointside 2>&1)
  [[ ${found} == "${man_page}" ]] || fail "man pointside does not find the package's page: ${found}"
fi

# 3. The unpacked program.
run_example "${root}/usr/bin/pointside" deb

# 4. The manual page.
check_man_page "${man_page}"

# 4b. lintian, where it is installed, on every package: no tag, of any
# severity it shows with -I --pedantic, apart from those a package
# overrides with a reason.
if command -v lintian >/dev/null 2>&1; then
  lintian -I --pedantic "${debs[@]}" >"${work}/lintian.log" 2>&1
  grep -E '^[EWIP]: ' "${work}/lintian.log" >"${work}/lintian-tags.log" &&
    fail "lintian: $(head -n 1 "${work}/lintian-tags.log") ($(wc -l <"${work}/lintian-tags.log") tags)"
else
  echo "${self}: lintian not installed; the packages are not checked with it"
fi

# 4c. Each package says what it holds: a synopsis of its own and a long
# description below it.
synopses=$(for d in "${debs[@]}"; do dpkg-deb -f "${d}" Description | head -n 1; done | sort)
[[ $(uniq <<<"${synopses}" | wc -l) -eq ${#debs[@]} ]] || fail "packages share a synopsis: $(uniq -d <<<"${synopses}" | head -n 1)"
for d in "${debs[@]}"; do
  [[ $(dpkg-deb -f "${d}" Description | wc -l) -ge 2 ]] || fail "$(basename "${d}") has no long description"
done

# 5. A real installation on this machine, only when asked for, and only of a
# package this machine's dpkg accepts.
if [[ "${POINTSIDE_TEST_DPKG:-0}" == 1 && $(field Architecture) != "$(dpkg --print-architecture)" ]]; then
  echo "${self}: not installed on this machine: the package is for $(field Architecture)"
elif [[ "${POINTSIDE_TEST_DPKG:-0}" == 1 ]]; then
  [[ $(id -u) -eq 0 ]] || fail "POINTSIDE_TEST_DPKG=1 needs root for dpkg -i and dpkg -r"
  command -v dpkg >/dev/null 2>&1 || fail "dpkg not found"
  installed_by_us=1
  dpkg -i "${deb}" >"${work}/dpkg.log" 2>&1 || fail "dpkg -i failed: $(last_line "${work}/dpkg.log")"
  dpkg -L pointside 2>/dev/null | grep -x '/usr/bin/pointside' >/dev/null ||
    fail "dpkg -L pointside does not list /usr/bin/pointside"
  run_example /usr/bin/pointside dpkg
  dpkg -r pointside >"${work}/dpkg-r.log" 2>&1 || fail "dpkg -r pointside failed: $(last_line "${work}/dpkg-r.log")"
  installed_by_us=0
  [[ -e /usr/bin/pointside ]] && fail "dpkg -r pointside left /usr/bin/pointside behind"
fi

# The library's packages.
if [[ ${have_library} -eq 1 ]]; then
  lib_deb=$(echo "${pkg_dir}"/libpointside1_*.deb)
  dev_deb=$(echo "${pkg_dir}"/libpointside-dev_*.deb)
  [[ -f "${lib_deb}" && -f "${dev_deb}" ]] || fail "no libpointside1 or libpointside-dev package"
  [[ $(dpkg-deb -f "${dev_deb}" Depends) == "libpointside1 (= $(field Version))" ]] ||
    fail "libpointside-dev depends on '$(dpkg-deb -f "${dev_deb}" Depends)'"
  lib_root="${work}/lib-root"
  dpkg-deb -x "${lib_deb}" "${lib_root}" && dpkg-deb -x "${dev_deb}" "${lib_root}" ||
    fail "dpkg-deb -x failed on the library packages"
  shared=$(find "${lib_root}" -name 'libpointside.so.1.*' -type f)
  [[ -n "${shared}" ]] || fail "libpointside1 has no libpointside.so.1.*"
  readelf -d "${shared}" | grep -q 'Library soname: \[libpointside.so.1\]' || fail "libpointside.so has no soname libpointside.so.1"
  exported=$(readelf --dyn-syms -W "${shared}" | awk '$1 ~ /^[0-9]+:$/ && $5 != "LOCAL" && $7 != "UND" && $8 != "" {print $8}' |
    grep -v '^POINTSIDE_1$' | sed 's/@.*//' | sort | tr '\n' ' ')
  [[ ${exported} == "pointside_audit pointside_compute pointside_run_directory pointside_svg pointside_version " ]] || fail "libpointside.so exports: ${exported}"
  pc=$(find "${lib_root}/usr/lib" -name pointside.pc)
  [[ -n "${pc}" ]] || fail "libpointside-dev has no pointside.pc"
  libdir=$(dirname "$(dirname "${pc#"${lib_root}/usr/"}")")
  for f in include/pointside.h "${libdir}/libpointside.a" "${libdir}/libpointside.so" "${libdir}/pkgconfig/pointside.pc" \
           "${libdir}/cmake/pointside/pointsideConfig.cmake" share/doc/libpointside-dev/copyright; do
    [[ -e "${lib_root}/usr/${f}" ]] || fail "libpointside-dev has no usr/${f}"
  done
  check_copyright "${lib_root}/usr/share/doc/libpointside1/copyright" libpointside1
fi

# The Python package.
python=/usr/bin/python3
# compute_example PYTHON-ENVIRONMENT...: imports pointside with Debian's
# Python in the environment given, from a directory that holds no package,
# and prints the outcome of the quadrant example's files.
compute_example() {
  (cd "${work}" && env -u PYTHONPATH -u POINTSIDE_LIBRARY -u LD_LIBRARY_PATH "$@" "${python}" -c '
import pathlib, sys, pointside
example = pathlib.Path(sys.argv[1])
outcome = pointside.compute((example / "polygon.sol").read_bytes(), (example / "original.sol").read_bytes())
sys.stdout.buffer.write(outcome.result)
print(pointside.__file__, pointside.__version__)' "${example_dir}")
}
if [[ ${have_library} -eq 1 ]]; then
  py_deb=$(echo "${pkg_dir}"/python3-pointside_*_all.deb)
  [[ -f "${py_deb}" ]] || fail "no python3-pointside_*_all.deb"
  py_field() { dpkg-deb -f "${py_deb}" "$1" 2>/dev/null; }
  [[ $(py_field Architecture) == all ]] || fail "python3-pointside is for '$(py_field Architecture)', not all"
  [[ $(py_field Version) == "$(field Version)" ]] || fail "python3-pointside is version $(py_field Version)"
  [[ $(py_field Section) == python ]] || fail "python3-pointside is in section '$(py_field Section)'"
  [[ $(py_field Depends) == "python3, libpointside1 (>= $(field Version))" ]] ||
    fail "python3-pointside depends on '$(py_field Depends)'"
  py_root="${work}/python-root"
  dpkg-deb -x "${py_deb}" "${py_root}" || fail "dpkg-deb -x failed on python3-pointside"
  module_dir=usr/lib/python3/dist-packages/pointside
  files=$(cd "${py_root}" && find . -type f | sort | tr '\n' ' ')
  [[ ${files} == "./${module_dir}/__init__.py ./${module_dir}/_library.py ./${module_dir}/_version.py ./${module_dir}/py.typed ./usr/share/doc/python3-pointside/changelog.gz ./usr/share/doc/python3-pointside/copyright " ]] ||
    fail "python3-pointside holds: ${files}"
  check_copyright "${py_root}/usr/share/doc/python3-pointside/copyright" python3-pointside
  [[ $(gzip -dc "${py_root}/usr/share/doc/python3-pointside/changelog.gz" | head -n 1) == "pointside ($(field Version)) "* ]] ||
    fail "python3-pointside's changelog is not for version $(field Version)"
  dpkg-deb -e "${py_deb}" "${work}/python-control" || fail "dpkg-deb -e failed on python3-pointside"
  grep -qx $'\tpy3compile -p python3-pointside' "${work}/python-control/postinst" ||
    fail "python3-pointside's postinst does not byte-compile it"
  grep -qx $'\tpy3clean -p python3-pointside' "${work}/python-control/prerm" ||
    fail "python3-pointside's prerm does not clean up"
  if [[ ! -x ${python} ]]; then
    echo "${self}: ${python} is missing (Debian's python3); the Python package is not imported"
  elif [[ ${#emulator[@]} -eq 0 ]]; then
    # The unpacked module with this build's library.
    got=$(compute_example PYTHONPATH="${py_root}/usr/lib/python3/dist-packages" \
      POINTSIDE_LIBRARY="${build_dir}/libpointside.so.1") || fail "the unpacked python3-pointside does not import"
    [[ ${got} == $'1.000 -1.000\r\n'"${py_root}/${module_dir}/__init__.py $(field Version)" ]] ||
      fail "the unpacked python3-pointside computed: ${got}"
  fi
  # Installed on this machine with the library it loads, when asked for.
  if [[ "${POINTSIDE_TEST_DPKG:-0}" == 1 && $(field Architecture) == "$(dpkg --print-architecture)" && -x ${python} ]]; then
    python_installed_by_us=1
    dpkg -i "${lib_deb}" "${py_deb}" >"${work}/dpkg-python.log" 2>&1 ||
      fail "dpkg -i libpointside1 python3-pointside failed: $(last_line "${work}/dpkg-python.log")"
    [[ -n $(find "/${module_dir}/__pycache__" -name '__init__.*.pyc' 2>/dev/null) ]] ||
      fail "installing python3-pointside did not byte-compile it"
    got=$(compute_example) || fail "the installed python3-pointside does not import"
    [[ ${got} == $'1.000 -1.000\r\n'"/${module_dir}/__init__.py $(field Version)" ]] ||
      fail "the installed python3-pointside computed: ${got}"
    dpkg -r python3-pointside libpointside1 >"${work}/dpkg-r-python.log" 2>&1 ||
      fail "dpkg -r python3-pointside libpointside1 failed: $(last_line "${work}/dpkg-r-python.log")"
    python_installed_by_us=0
    [[ -e "/${module_dir}" ]] && fail "dpkg -r python3-pointside left /${module_dir} behind: $(find "/${module_dir}" | head -n 3 | tr '\n' ' ')"
  fi
fi

# 6. cmake --install.
prefix="${work}/prefix"
cmake --install "${build_dir}" --prefix "${prefix}" --strip >"${work}/install.log" 2>&1 ||
  fail "cmake --install failed: $(last_line "${work}/install.log")"
[[ -f "${prefix}/bin/pointside" && -x "${prefix}/bin/pointside" ]] ||
  fail "cmake --install did not install bin/pointside"
check_stripped "${prefix}/bin/pointside" prefix
check_copyright "${prefix}/share/doc/pointside/copyright" prefix
shopt -s nullglob
pages=("${prefix}"/share/man/man1/pointside.1*)
shopt -u nullglob
[[ ${#pages[@]} -ge 1 ]] || fail "cmake --install did not install share/man/man1/pointside.1*"
run_example "${prefix}/bin/pointside" prefix
# What it installed is what the README's table under "Installing" lists
# (a row ending in / stands for every file under that folder).
if [[ ${have_library} -eq 1 ]]; then
  libdir=$(dirname "$(dirname "$(find "${prefix}/lib" -name pointside.pc)")")
  libdir=${libdir#"${prefix}/"}
  listed=$(sed -n '/^## Installing$/,/^## /s/^| `\([^`]*\)` | .* | `[^`]*` |$/\1/p' "${source_dir}/README.md" |
    sed -e "s|^LIB/|${libdir}/|" -e "s|VERSION$|$(field Version)|" | while read -r path; do
      if [[ ${path} == */ ]]; then (cd "${prefix}" && find "${path%/}" \( -type f -o -type l \)); else echo "${path}"; fi
    done | sort)
  got=$(cd "${prefix}" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
  [[ -n ${listed} ]] || fail "README.md lists no file under Installing"
  [[ ${got} == "${listed}" ]] ||
    fail "cmake --install and README.md's Installing differ: $(diff <(echo "${listed}") <(echo "${got}") | grep '^[<>]' | tr '\n' ' ')"
fi

# 7. A program of a user's, built against the installed tree.
if [[ ${have_library} -eq 1 && ${#emulator[@]} -eq 0 ]]; then
  consumer="${work}/consumer"
  mkdir -p "${consumer}"
  cp "${source_dir}/examples/library_example.c" "${consumer}/" || fail "cannot copy the C example"
  cat >"${consumer}/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(consumer LANGUAGES C)
find_package(pointside 1 REQUIRED)
add_executable(with_shared library_example.c)
target_link_libraries(with_shared PRIVATE pointside::pointside)
add_executable(with_static library_example.c)
target_link_libraries(with_static PRIVATE pointside::pointside_static)
CMAKE
  cmake -S "${consumer}" -B "${consumer}/build" -DCMAKE_PREFIX_PATH="${prefix}" >"${work}/consumer.log" 2>&1 &&
    cmake --build "${consumer}/build" >>"${work}/consumer.log" 2>&1 ||
    fail "building against find_package(pointside) failed: $(last_line "${work}/consumer.log")"
  expected_output="pointside $(field Version)
mertol.sol: 1.000 -1.000
failed at 00010003: EInOutError: File not found"
  for program in with_shared with_static; do
    [[ $("${consumer}/build/${program}") == "${expected_output}" ]] || fail "the consumer ${program} printed something else"
  done
  command -v pkg-config >/dev/null 2>&1 || fail "pkg-config not found"
  libdir=$(dirname "$(dirname "$(find "${prefix}/lib" -name pointside.pc)")")
  flags=$(PKG_CONFIG_PATH="${libdir}/pkgconfig" pkg-config --cflags --libs pointside) ||
    fail "pkg-config does not know pointside"
  # shellcheck disable=SC2086  # the flags are words
  cc -o "${consumer}/with_pc" "${consumer}/library_example.c" ${flags} >"${work}/pc.log" 2>&1 ||
    fail "building with pkg-config's flags failed: $(last_line "${work}/pc.log")"
  [[ $(LD_LIBRARY_PATH="${libdir}" "${consumer}/with_pc") == "${expected_output}" ]] ||
    fail "the consumer built with pkg-config printed something else"
  # The README's own C snippet, built with its own command: it prints the
  # line without its CR LF, as its comment says.
  readme_c="${work}/readme-c"
  mkdir -p "${readme_c}"
  section=$(sed -n '/^## The C library$/,/^## /p' "${source_dir}/README.md")
  sed -n '/^```c$/,/^```$/{/^```/d;p}' <<<"${section}" >"${readme_c}/example.c"
  command=$(sed -n 's/^    \(cc example\.c .*\)$/\1/p' <<<"${section}")
  [[ -s "${readme_c}/example.c" && -n ${command} ]] || fail "README.md: no C snippet or no command to build it"
  (cd "${readme_c}" && PKG_CONFIG_PATH="${libdir}/pkgconfig" bash -e -c "${command}") >"${work}/readme-c.log" 2>&1 ||
    fail "the README's C snippet does not build with '${command}': $(last_line "${work}/readme-c.log")"
  (cd "${readme_c}" && LD_LIBRARY_PATH="${libdir}" ./a.out) >"${work}/readme-c.out" ||
    fail "the README's C snippet ended with status $?"
  printf '1.000 -1.000\n' | cmp -s - "${work}/readme-c.out" ||
    fail "the README's C snippet printed: $(od -An -c "${work}/readme-c.out" | tr -s ' \n' ' ')"
fi

echo "${self}: ok ($(basename "${deb}"))"
exit 0
