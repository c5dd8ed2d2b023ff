#!/usr/bin/env bash
# What the output layer costs against the program as it was before outputs
# were proven by their bytes. Two programs are timed side by side, each
# built in Release from a temporary git worktree: BEFORE (default cf85e62)
# and AFTER (default HEAD).
#
#   G  a genetic run of many files: one deme, 4 genes, DNA 100 sites,
#      SETS small project files; its first run into an empty folder, then
#      the same run again (it removes the first run's files, then writes its
#      own).
#   L  a one-row run of the split template (examples/splitTemplate) over a
#      list of LINES lines that an earlier run left (files gone since): the
#      claim reads and judges every one. Seconds and peak memory.
#   D  definition-file runs (-f) of the split template of 2000 and 16000
#      rows, -n 10 -d: the tables a row appends to are opened again each row.
#
# Each figure is the best of REPEAT runs (wall clock and CPU time), the two
# programs run back to back in every case and repetition so that they see
# the same load, with -q -r 1 -c 1 and a sync before each timed run. Goals:
# G and L within 5% of before (L's memory too), D at or below before.
#
# usage: bench/run_outputcost_bench.sh
#   BEFORE, AFTER   commits of the two programs (default cf85e62 and HEAD)
#   BEFORE_PROGRAM, AFTER_PROGRAM  programs already built, instead of a commit
#   REPEAT  timed runs per figure, the best kept (default 5)
#   SETS    project files of G (default 6000)
#   LINES   lines of L's list (default 2000000)
#   JOBS    parallel jobs of each build (default 4)
#
# Measured 2026-12-13 on the 8-core, 24 GiB development machine (a VM, ext4
# on /dev/vda, shared with other jobs: load average 4 to 8), BEFORE cf85e62,
# AFTER 446ee08, REPEAT 7 (both built by this script):
#
#   case                      before s  after s  ratio  cpu bef.  cpu aft.  ratio
#   G first run, 6000 files      0.200    0.190   0.95      0.18      0.17   0.94
#   G rerun                      0.965    0.965   1.00      0.36      0.36   1.00
#   L list of 2000000 lines      5.876    6.031   1.03      5.78      5.93   1.03
#   D 2000 rows                  0.385    0.396   1.03      0.36      0.38   1.06
#   D 16000 rows                 2.945    3.070   1.04      2.91      3.03   1.04
#   L peak memory (MB)           358.1    358.1   1.00
#
# An earlier run (AFTER 9574f4d, REPEAT 5) gave G 0.99 and 1.08, L 1.06, D
# 0.96 and 1.01: on this machine the ratios move by about 5% from one run
# of the bench to the next. Counted instead of timed, where load does not
# move them (strace -c, callgrind): a rerun of 1000 files makes 21,400
# system calls against 22,300 before (one read a file proves it at the
# claim; the removal checks its status instead of reading it again), and
# 6% more instructions in the program (the hash of every byte read and
# written); L makes one call a listed line, as before, and 2% fewer
# instructions; D 2000 rows makes 78,000 calls against 98,000, and 1% more
# instructions. Before this branch (26cdca4, figures of the issue): L 7.3 s
# and 437 MB against 5.9 s and 351 MB (a set of every listed path, and the
# sweep of leftovers going through the list for every name in the folder);
# D 0.78 s and 15.9 s against 0.35 s and 2.8 s (the table a row appends to
# read back whole at every row); G 6 to 14% slower (every earlier file read
# twice, a folder descriptor copied and a position asked for every file).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BEFORE=${BEFORE:-cf85e62}
AFTER=${AFTER:-HEAD}
REPEAT=${REPEAT:-5}
SETS=${SETS:-6000}
LINES=${LINES:-2000000}
JOBS=${JOBS:-4}
WORK=$(mktemp -d /tmp/brimvane-outputcost-bench.XXXXXX)
trap remove_worktrees EXIT
trap 'exit 130' INT TERM

. "$ROOT/bench/common.sh"

before_and_after

# Every run folder: G's model, the split template, its one-row and longer
# definition files.
for label in "${LABELS[@]}"; do
  one_deme_par "$WORK/$label/run/small.par" 4 1 100 0 1e-6
  cp "$ROOT"/examples/splitTemplate/* "$WORK/$label/run/"
  (WORK=$WORK/$label/run && write_def 1 one.def && write_def 2000 rows2000.def &&
    write_def 16000 rows16000.def)
done

# run LABEL ARGS...: "wallSeconds cpuSeconds peakKB" of one run of LABEL's
# program in its run folder, after a sync (CPU: user and system time, less
# moved than the wall clock by the other jobs of a shared machine).
run() {
  local label=$1 start end
  shift
  sync
  start=$(date +%s%N)
  (cd "$WORK/$label/run" && /usr/bin/time -f "%U %S %M" -o "$WORK/time.txt" "${PROG[$label]}" "$@" \
    -q -r 1 -c 1 >/dev/null 2>"$WORK/err.txt") || { cat "$WORK/err.txt" >&2; return 1; }
  end=$(date +%s%N)
  awk -v w="$(( (end - start) / 1000000 ))" '{ printf "%.3f %.2f %s\n", w / 1000, $1 + $2, $3 }' \
    <(tail -n 1 "$WORK/time.txt")
}

declare -A TIMES
add() { TIMES[$1:$2]="${TIMES[$1:$2]:-} $3"; }
# take LABEL FIGURE ARGS...: one run, its wall and CPU seconds added to FIGURE.
take() {
  local label=$1 figure=$2 t c m
  shift 2
  read -r t c m <<<"$(run "$label" "$@")"
  add "$label" "$figure" "$t"
  add "$label" "$figure cpu" "$c"
  PEAK=$m
}

# Each case runs both programs back to back, so that a change of load
# between them stays small.
G() {
  rm -rf "$WORK/$1/run/small"
  take "$1" "G first" -i small.par -n "$SETS"
  take "$1" "G rerun" -i small.par -n "$SETS"
  rm -rf "$WORK/$1/run/small"
}
L() {
  write_list "$WORK/$1/run" "$LINES"
  take "$1" "L" -t split.tpl -f one.def -n 10 -d
  add "$1" "L MB" "$(awk -v m="$PEAK" 'BEGIN { printf "%.1f", m / 1024 }')"
  rm -rf "$WORK/$1/run/split"
}
D() {
  local rows
  for rows in 2000 16000; do
    take "$1" "D $rows rows" -t split.tpl -f "rows$rows.def" -n 10 -d
    rm -rf "$WORK/$1/run/split"
  done
}

echo "output cost: $BEFORE against $AFTER, best of $REPEAT"
echo "load average before the runs: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"
for ((k = 0; k < REPEAT; k++)); do
  for c in G L D; do
    for label in "${LABELS[@]}"; do "$c" "$label"; done
  done
done
echo "load average after the runs: $(cut -d ' ' -f 1-3 /proc/loadavg)"

best() { tr ' ' '\n' | grep . | sort -g | head -n 1; }
printf "\n%-36s %9s %9s %6s %9s %9s %6s\n" case "before s" "after s" ratio "cpu bef." "cpu aft." ratio
ratio() { awk -v b="$1" -v a="$2" 'BEGIN { printf "%s", (b > 0 ? sprintf("%.2f", a / b) : "-") }'; }
row() {
  local b a cb ca
  b=$(best <<<"${TIMES[before:$2]}")
  a=$(best <<<"${TIMES[after:$2]}")
  cb=$(best <<<"${TIMES[before:$2 cpu]}")
  ca=$(best <<<"${TIMES[after:$2 cpu]}")
  printf "%-36s %9.3f %9.3f %6s %9.2f %9.2f %6s\n" "$1" "$b" "$a" "$(ratio "$b" "$a")" "$cb" "$ca" \
    "$(ratio "$cb" "$ca")"
}
row "G first run, $SETS files" "G first"
row "G rerun" "G rerun"
row "L list of $LINES lines" "L"
row "D 2000 rows" "D 2000 rows"
row "D 16000 rows" "D 16000 rows"
b=$(best <<<"${TIMES[before:L MB]}")
a=$(best <<<"${TIMES[after:L MB]}")
printf "%-36s %9.1f %9.1f %6s\n" "L peak memory (MB)" "$b" "$a" "$(ratio "$b" "$a")"
