#!/usr/bin/env bash
# What the proof that an output is an earlier run's costs: the output gate
# proves it by reading the file back and comparing its size and the XXH3-128
# hash of its bytes with the model's written_by_brimvane.txt, and every run
# hashes each byte it writes. Two programs are timed side by side, each built
# in Release from a temporary git worktree: BEFORE (default cf85e62, files
# proven by inode and times) and AFTER (default HEAD, by their bytes).
#
#   A  one deme, 20 genes, DNA 1,000,000 sites written whole (-S): 50 project
#      files (.qdp) of 20 MB, 1.0 GB. First run into an empty folder, then
#      the same run again (it removes the 1.0 GB of the first, then writes its
#      own). The removal alone: a one-data-set run over the 1.0 GB of an
#      earlier run minus the same run into an empty folder.
#   B  one deme, 4 genes, DNA 100 sites: 6000 small project files. First run,
#      rerun, and the removal alone as in A.
#
# Each figure is the median of REPEAT wall-clock times (the two programs
# taken in turn in every repetition, so that they see the same load), with
# -q -r 1 -c 1, the earlier outputs in the page cache, and a sync before each
# timed run so that no write-back of the one before lands in it. Goals: the
# rerun of A adds at most about one read of the earlier outputs (about 1 s per
# GB from the page cache, shown as "one read"); B's runs stay within 10% of
# before.
#
# usage: bench/run_gateproof_bench.sh
#   BEFORE      commit of the earlier program (default cf85e62)
#   AFTER       commit of the later program (default HEAD)
#   REPEAT      timed runs per figure, the median kept (default 3)
#   BIG_SETS    data sets of A, 20 MB each (default 50)
#   SMALL_SETS  data sets of B (default 6000)
#   JOBS        parallel jobs of each of the two builds, made at once (default 4)
#
# Measured 2026-12-12 on the 8-core, 24 GiB development machine (a VM, ext4
# on /dev/vda), BEFORE cf85e62, AFTER 43aaf53, REPEAT 3:
#
#   case                                            before (s)  after (s)  ratio
#   A first run, 50 files, 1.00 GB                       5.189      5.735   1.11
#   A rerun (removes 1.00 GB, writes 1.00 GB)            5.904      6.280   1.06
#   A removal of 1.00 GB alone                           0.243      0.564   2.32
#   B first run, 6000 files                              0.387      0.371   0.96
#   B rerun                                              0.994      1.146   1.15
#   B removal of 6000 files alone                        0.664      0.851   1.28
#   one read of A's 1.00 GB (cat, page cache): 0.109 s
#
# A's first run and rerun take 5 to 6 s of making the data, whose CPU time
# varies by 20% from one identical run to the next on this machine: the
# removal alone is the figure to go by. It costs 0.32 s/GB more than before,
# within the 1 s/GB allowed: every earlier file is read twice, when the run
# claims the folder (so that a changed one stops the run before anything is
# removed) and again once it is moved aside, just before it is unlinked. For
# B's 6000 small files the same two reads, with their opening and status
# calls, make the rerun 15% slower; its first run is as fast as before.
# (At 0a1444d, with a new zeroed 1 MiB buffer for every read and every new
# output made under a private name and renamed, B's first run was 15% slower
# and its rerun 39%.)
#
# Again at c2a8c8a (a file's type taken from the one fresh status call, and
# a short read at its size ending the read: four calls a file fewer), two
# runs of the bench, REPEAT 3 and 5:
#
#   case                                  before (s)  after (s)  ratio | before  after  ratio
#   A removal of 1.00 GB alone                 0.476      0.864   1.82 |  0.464  0.936   2.02
#   B first run, 6000 files                    0.199      0.246   1.24 |  0.246  0.219   0.89
#   B rerun                                    0.958      0.964   1.01 |  0.902  1.026   1.14
#   B removal of 6000 files alone              0.697      0.809   1.16 |  0.706  0.851   1.21
#
# A's removal costs 0.39 to 0.47 s/GB more than before (goal: at most about
# 1 s/GB). B's runs of 0.2 to 1 s vary by more than 10% from one bench to the
# next on this machine: its first run came out 24% slower and 11% faster,
# its rerun 1% and 14% slower.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BEFORE=${BEFORE:-cf85e62}
AFTER=${AFTER:-HEAD}
REPEAT=${REPEAT:-3}
BIG_SETS=${BIG_SETS:-50}
SMALL_SETS=${SMALL_SETS:-6000}
JOBS=${JOBS:-4}
WORK=$(mktemp -d /tmp/brimvane-gateproof-bench.XXXXXX)
trap remove_worktrees EXIT
trap 'exit 130' INT TERM

. "$ROOT/bench/common.sh"

LABELS=(before after)
declare -A COMMIT PROG
COMMIT[before]=$(git -C "$ROOT" rev-parse --verify "$BEFORE^{commit}")
COMMIT[after]=$(git -C "$ROOT" rev-parse --verify "$AFTER^{commit}")
build_programs "${LABELS[@]}"

# write_model NAME GENES SITES MUTATION: one deme of 20,000 genes, a sample
# of GENES, one chromosome of DNA without recombination, in every run folder.
write_model() {
  local label
  for label in "${LABELS[@]}"; do one_deme_par "$WORK/$label/run/$1.par" "$2" 1 "$3" 0 "$4"; done
}
write_model large 20 1000000 1e-8
write_model small 4 100 1e-6

# run LABEL ARGS...: wall seconds of one run of LABEL's program in its run
# folder, after a sync.
run() {
  local label=$1 t
  shift
  sync
  read -r t _ <<<"$(cd "$WORK/$label/run" && timed "${PROG[$label]}" "$@" -q -r 1 -c 1)"
  echo "$t"
}

# One list of times per figure and program, "LABEL:FIGURE" -> "t1 t2 ...".
declare -A TIMES
add() { TIMES[$1:$2]="${TIMES[$1:$2]:-} $3"; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }

# one_case LABEL MODEL SETS EXTRA: first run, rerun, one-data-set run over
# them, one-data-set run into an empty folder.
one_case() {
  local label=$1 model=$2 sets=$3 extra=$4 first rerun over fresh
  rm -rf "$WORK/$label/run/$model"
  first=$(run "$label" -i "$model.par" -n "$sets" $extra)
  if [[ $model == large && -z ${SIZE:-} ]]; then
    SIZE=$(cat "$WORK/$label/run/$model"/*.qdp | wc -c)
    FILES=$(find "$WORK/$label/run/$model" -name '*.qdp' | wc -l)
    sync
    read -r READ _ <<<"$(timed cat "$WORK/$label/run/$model"/*.qdp)"
  fi
  rerun=$(run "$label" -i "$model.par" -n "$sets" $extra)
  over=$(run "$label" -i "$model.par" -n 1 $extra)
  rm -rf "$WORK/$label/run/$model"
  fresh=$(run "$label" -i "$model.par" -n 1 $extra)
  rm -rf "$WORK/$label/run/$model"
  add "$label" "$model first" "$first"
  add "$label" "$model rerun" "$rerun"
  add "$label" "$model rerun-first" "$(minus "$rerun" "$first")"
  add "$label" "$model removal" "$(minus "$over" "$fresh")"
}

echo "output proof: $BEFORE (${COMMIT[before]:0:7}) against $AFTER (${COMMIT[after]:0:7}), median of $REPEAT"
echo "load average before the runs: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"
for ((k = 0; k < REPEAT; k++)); do
  for label in "${LABELS[@]}"; do
    one_case "$label" large "$BIG_SETS" -S
    one_case "$label" small "$SMALL_SETS" ""
  done
done
echo "load average after the runs: $(cut -d ' ' -f 1-3 /proc/loadavg)"

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
GB=$(awk -v b="$SIZE" 'BEGIN { printf "%.2f", b / 1e9 }')
printf "\n%-46s %11s %10s %6s\n" case "before (s)" "after (s)" ratio
row() {
  local b a
  b=$(median <<<"${TIMES[before:$2]}")
  a=$(median <<<"${TIMES[after:$2]}")
  awk -v l="$1" -v b="$b" -v a="$a" 'BEGIN {
    printf "%-46s %11.3f %10.3f %6s\n", l, b, a, (b > 0 ? sprintf("%.2f", a / b) : "-") }'
}
row "A first run, $FILES files, $GB GB" "large first"
row "A rerun (removes $GB GB, writes $GB GB)" "large rerun"
row "A rerun minus first run" "large rerun-first"
row "A removal of $GB GB alone" "large removal"
row "B first run, $SMALL_SETS files" "small first"
row "B rerun" "small rerun"
row "B removal of $SMALL_SETS files alone" "small removal"
echo "one read of A's $GB GB (cat, page cache): $READ s"

extra() { minus "$(median <<<"${TIMES[after:$1]}")" "$(median <<<"${TIMES[before:$1]}")"; }
awk -v r="$(extra "large removal")" -v d="$(extra "large rerun-first")" -v c="$READ" -v s="$SIZE" 'BEGIN {
  g = s / 1e9
  printf "A: removing the earlier outputs costs %.2f s/GB more than before (rerun minus first run: %.2f s/GB more);\n", r / g, d / g
  printf "   one read of them %.2f s/GB; goal: at most about one read, about 1 s/GB\n", c / g }'
for f in first rerun; do
  b=$(median <<<"${TIMES[before:small $f]}")
  a=$(median <<<"${TIMES[after:small $f]}")
  awk -v a="$a" -v b="$b" -v f="$f" 'BEGIN {
    printf "B %s: %+.0f%% against before (goal: within 10%%)\n", f, 100 * (a - b) / b }'
done
