#!/usr/bin/env bash
# Cost of one pointside run against the plain C yardstick (cost_reference).
#
# usage: measure_cost.sh PATH/TO/pointside PATH/TO/cost_reference [PATH/TO/pointside_soft]
#
# The third program, when given, is pointside built on the software float
# unit instead of the x87; it is measured the same way and compared with the
# first (target: instructions <= 1.15 times the x87 build's).
#
# Both programs solve the same small case in a scratch directory. For each one
# the script reports:
#   - instructions per run: the Ir total of valgrind's callgrind tool;
#   - peak memory: valgrind's massif tool with --pages-as-heap=yes, the largest
#     mem_heap_B over all snapshots, i.e. the most address space the process had
#     mapped at once (executable image, brk heap and mmap'd pages, counted in
#     whole pages). Growth of the main stack is not part of this figure. Both
#     figures are deterministic: the same binary gives the same numbers on
#     every run, unlike a resident-set reading.
#   - the maximum resident set size from GNU time's %M (package time), the
#     least of five runs: the pages a run touches, which is what a user pays
#     for.  Mapped pages that are never touched (the thread library's, which
#     the batch needs) cost nothing, so the peak mapped memory is shown for
#     orientation only.
# Targets: instructions ratio <= 1.10, max RSS ratio <= 1.05, each marked PASS
# or OVER. This is a benchmark: OVER does not change the exit status.
#
# Exit status: 0 when both programs ran and wrote the expected result; 1 when a
# program failed or wrote something else; 2 on a usage or tooling problem.
#
# Environment: VALGRIND may name the valgrind executable (default: valgrind).

set -u

die() { echo "measure_cost: $*" >&2; exit 2; }
fail() { echo "measure_cost: $*" >&2; exit 1; }

[[ $# -eq 2 || $# -eq 3 ]] || die "usage: $0 PATH/TO/pointside PATH/TO/cost_reference [PATH/TO/pointside_soft]"

VALGRIND=${VALGRIND:-valgrind}
command -v "$VALGRIND" >/dev/null 2>&1 || die "valgrind not found (install the Debian package 'valgrind')"
VALGRIND=$(command -v "$VALGRIND")

abs_exe() {
    [[ -f $1 && -x $1 ]] || die "not an executable file: $1"
    readlink -f -- "$1"
}
pointside=$(abs_exe "$1") || exit
reference=$(abs_exe "$2") || exit
soft=
[[ $# -eq 3 ]] && { soft=$(abs_exe "$3") || exit; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/measure_cost.XXXXXX") || die "cannot make a temporary directory"
trap 'rm -rf -- "$tmp"' EXIT

# Each program runs from a copy whose path has the same length, with an empty
# environment: libc start-up walks the path and the environment, so differing
# ones would shift the instruction counts by themselves. A symbolic link would
# not do, as valgrind starts the program under its resolved path.
mkdir "$tmp/bin"
cp -- "$pointside" "$tmp/bin/pointside" || die "cannot copy $pointside"
cp -- "$reference" "$tmp/bin/reference" || die "cannot copy $reference"
# The same length as the other two names, for the same reason.
[[ -z $soft ]] || cp -- "$soft" "$tmp/bin/pointsoft" || die "cannot copy $soft"

printf '1.000 -1.000\r\n' > "$tmp/expected"

# Fresh inputs for every run, so that no run sees another's output.
new_case_dir() {
    local dir=$tmp/run.$1
    rm -rf -- "$dir"
    mkdir -- "$dir"
    printf '0 0 1 0\r\n' > "$dir/original.sol"
    printf '0 -1 0 1\r\n' > "$dir/polygon.sol"
    echo "$dir"
}

# check_output LABEL DIR STATUS: the run must have ended with 0 and written
# exactly the expected line.
check_output() {
    local label=$1 dir=$2 status=$3
    if [[ $status -ne 0 ]]; then
        fail "$label exited with status $status"
    fi
    if [[ ! -f $dir/mertol.sol ]]; then
        fail "$label wrote no mertol.sol"
    fi
    if ! cmp -s -- "$tmp/expected" "$dir/mertol.sol"; then
        echo "measure_cost: $label wrote an unexpected mertol.sol:" >&2
        od -c -- "$dir/mertol.sol" | head -5 >&2
        fail "expected \"1.000 -1.000\\r\\n\""
    fi
}

# run_tool LABEL TOOL PROGRAM OUTFILE [TOOL-OPTIONS...]: one run under
# valgrind in a fresh case directory; valgrind passes the program's own exit
# status through, and its commentary goes to a log shown only on failure.
run_tool() {
    local label=$1 tool=$2 prog=$3 out=$4
    shift 4
    local dir status
    dir=$(new_case_dir "$tool")
    (cd -- "$dir" && env -i "$VALGRIND" --tool="$tool" --log-file="$tmp/$tool.log" \
        "$@" "$prog") >"$tmp/$tool.stdout" 2>"$tmp/$tool.stderr"
    status=$?
    if [[ $status -ne 0 ]]; then
        cat -- "$tmp/$tool.log" "$tmp/$tool.stderr" >&2 2>/dev/null
    fi
    if [[ -n $label ]]; then
        check_output "$label under $tool" "$dir" "$status"
    elif [[ $status -ne 0 ]]; then
        fail "$prog exited with status $status under $tool"
    fi
    [[ -s $out ]] || die "$tool wrote no profile for $prog"
}

instructions() { # PROG LABEL
    local out=$tmp/callgrind.${1##*/}.out n
    run_tool "$2" callgrind "$1" "$out" --callgrind-out-file="$out"
    n=$(awk '/^summary:/ { print $2; exit } /^totals:/ { t = $2 } END { if (t != "") print t }' "$out" | head -1)
    [[ $n =~ ^[0-9]+$ ]] || die "no instruction total in the callgrind profile of $1"
    echo "$n"
}

peak_memory() { # PROG LABEL
    local out=$tmp/massif.${1##*/}.out n
    # The peak snapshot alone is not enough: pages still mapped at exit never
    # trigger one, so take the largest figure over every snapshot.
    run_tool "$2" massif "$1" "$out" --massif-out-file="$out" --pages-as-heap=yes
    n=$(awk -F= '/^mem_heap_B=/ { if ($2 + 0 > m) m = $2 + 0 } END { if (m != "") printf "%d\n", m }' "$out")
    [[ $n =~ ^[0-9]+$ ]] || die "no heap figure in the massif profile of $1"
    echo "$n"
}

max_rss_kib() { # PROG: GNU time's maximum resident set size, the least of five runs, or "-"
    local dir kib least="-" run
    [[ -x /usr/bin/time ]] || { echo "-"; return; }
    for run in 1 2 3 4 5; do
        dir=$(new_case_dir "time$run")
        if (cd -- "$dir" && env -i /usr/bin/time -f '%M' -o "$tmp/time.out" "$1") \
            >/dev/null 2>&1 && kib=$(tail -1 "$tmp/time.out") && [[ $kib =~ ^[0-9]+$ ]]; then
            [[ $least == "-" ]] || (( kib < least )) && least=$kib
        fi
    done
    echo "$least"
}

# Plain runs first: a program that fails outside valgrind is reported as such,
# not as a profiling problem.
names=(pointside reference)
[[ -z $soft ]] || names+=(pointsoft)
for name in "${names[@]}"; do
    dir=$(new_case_dir "plain.$name")
    (cd -- "$dir" && env -i "$tmp/bin/$name") >/dev/null 2>"$tmp/plain.stderr"
    status=$?
    [[ $status -eq 0 ]] || cat -- "$tmp/plain.stderr" >&2
    check_output "$name" "$dir" "$status"
done

p_ir=$(instructions "$tmp/bin/pointside" pointside) || exit $?
r_ir=$(instructions "$tmp/bin/reference" reference) || exit $?
p_mem=$(peak_memory "$tmp/bin/pointside" pointside) || exit $?
r_mem=$(peak_memory "$tmp/bin/reference" reference) || exit $?
p_rss=$(max_rss_kib "$tmp/bin/pointside")
r_rss=$(max_rss_kib "$tmp/bin/reference")
if [[ -n $soft ]]; then
    s_ir=$(instructions "$tmp/bin/pointsoft" "pointside on the software unit") || exit $?
    s_mem=$(peak_memory "$tmp/bin/pointsoft" "pointside on the software unit") || exit $?
    s_rss=$(max_rss_kib "$tmp/bin/pointsoft")
fi

# An empty statically linked C program shows how much of each count is
# process start-up and exit alone.
e_ir="-" e_mem="-" e_rss="-"
if command -v cc >/dev/null 2>&1; then
    printf 'int main(void) { return 0; }\n' > "$tmp/empty.c"
    if cc -O2 -static -o "$tmp/bin/emptyprog" "$tmp/empty.c" 2>"$tmp/cc.log"; then
        e_ir=$(instructions "$tmp/bin/emptyprog" "") || exit $?
        e_mem=$(peak_memory "$tmp/bin/emptyprog" "") || exit $?
        e_rss=$(max_rss_kib "$tmp/bin/emptyprog")
    else
        echo "measure_cost: cc -static failed, empty program skipped:" >&2
        cat -- "$tmp/cc.log" >&2
    fi
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
# Exact integer comparisons, so that a ratio printed as 1.100 cannot be
# judged differently from the figures behind it.
(( p_ir * 100 <= r_ir * 110 )) && ir_verdict=PASS || ir_verdict=OVER
rss_verdict="-"
[[ $p_rss == "-" || $r_rss == "-" ]] || { (( p_rss * 100 <= r_rss * 105 )) && rss_verdict=PASS || rss_verdict=OVER; }

row() { printf '%-22s %14s %16s %14s\n' "$@"; }
echo "Cost of one run (case: A=(0,0) B=(1,0), P1=(0,-1) P2=(0,1); output checked)"
echo "instructions: callgrind Ir; peak memory: massif --pages-as-heap=yes, max mem_heap_B (mapped pages, main-stack growth excluded)"
echo "max RSS: GNU time %M (touched pages, stack included), the least of five runs; peak memory for orientation only"
echo
row program "instructions" "peak memory (B)" "max RSS (KiB)"
row pointside "$p_ir" "$p_mem" "$p_rss"
row cost_reference "$r_ir" "$r_mem" "$r_rss"
[[ -z $soft ]] || row "pointside, soft unit" "$s_ir" "$s_mem" "$s_rss"
[[ $e_ir == "-" ]] || row "empty static C" "$e_ir" "$e_mem" "$e_rss"
echo
rss_ratio="-"
[[ $p_rss == "-" || $r_rss == "-" ]] || rss_ratio=$(ratio "$p_rss" "$r_rss")
row "pointside/reference" "$(ratio "$p_ir" "$r_ir")" "$(ratio "$p_mem" "$r_mem")" "$rss_ratio"
row "target" "<= 1.100" "-" "<= 1.050"
row "verdict" "$ir_verdict" "-" "$rss_verdict"
if [[ -n $soft ]]; then
    (( s_ir * 100 <= p_ir * 115 )) && soft_verdict=PASS || soft_verdict=OVER
    echo
    printf '%-22s %14s %16s\n' "soft unit/x87" "$(ratio "$s_ir" "$p_ir")" "$(ratio "$s_mem" "$p_mem")"
    printf '%-22s %14s %16s\n' "target" "<= 1.150" "-"
    printf '%-22s %14s %16s\n' "verdict" "$soft_verdict" "-"
fi
exit 0
