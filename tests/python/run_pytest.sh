#!/usr/bin/env bash
# Runs pytest with Debian's Python, or reports the test as skipped (exit 77)
# with the reason, where that Python or one of the modules is missing.
#
#   run_pytest.sh PYTHON "MODULE..." -- PYTEST-ARGUMENT...
#
# The reason follows a line "NAME: Skipped", as tests/skipped.sh reads it.
set -u
python=$1 modules=$2
shift 2
[[ ${1:-} == -- ]] && shift
if [[ ! -x ${python} ]]; then
  printf 'python: Skipped\n%s is missing: install Debian'"'"'s python3\n' "${python}"
  exit 77
fi
for module in ${modules}; do
  if ! "${python}" -c "import ${module}" >/dev/null 2>&1; then
    printf 'python: Skipped\n%s has no module %s: install Debian'"'"'s python3-%s\n' "${python}" "${module}" "${module}"
    exit 77
  fi
done
# No cache and no byte code in the source tree; -rs prints why a test was
# skipped.
export PYTHONDONTWRITEBYTECODE=1
exec "${python}" -m pytest -p no:cacheprovider -rs "$@"
