#!/usr/bin/env bash
# Peak resident memory of genetic runs against the number of chromosomes, for
# two programs built in Release from temporary git worktrees: BEFORE (default
# bebd41c, every chromosome's genotypes kept until the data set ends) and
# AFTER (default HEAD). One deme of 370 genes, chromosomes of one DNA block
# of 100 sites (mutation rate 1e-7, about 2.6 polymorphic sites a
# chromosome), one data set (-n 1 -r 7 -c 1):
#
#   spectra    -s 0 -d -x          spectra alone
#   qdp        -s 0 -d -k 1000     project file, at most 1000 sites in memory
#   boot       -s 0 -d -x -b 10    spectra and 10 bootstraps
#
# and the four-deme model (20 genes a deme, 100-bp chromosomes, -m -s 0 -x -I
# -c 2) of FOUR_CHROMOSOMES chromosomes. For each it prints the peak memory
# (MB), the seconds and the bytes per chromosome above the smallest size, and
# the ratio of the peak at 40,000 chromosomes (when measured) to the peak at
# 2,000. Targets: spectra at most 1.3, qdp 1.5, boot 2; the four-deme model of
# 720,958 chromosomes under 400 MB.
#
# usage: bench/run_memory_bench.sh
#   SIZES             chromosomes (default "2000 20000 40000 200000")
#   FOUR_CHROMOSOMES  chromosomes of the four-deme model (default 720958; 0 skips it)
#   BEFORE, AFTER     commits (defaults bebd41c and HEAD)
#   PROG_BEFORE, PROG_AFTER  programs to measure instead of building them
#   REPEAT            runs per figure, the median kept (default 3)
#   SKIP_BEFORE       1: measure the later program only (the earlier one needs
#                     about 14.5 kB a chromosome: 2.9 GB at 200,000)
#   JOBS              parallel jobs of each build (default 4)
#
# Measured 2026-12-13 on the 8-core, 24 GiB development machine (a VM shared
# with other jobs); BEFORE bebd41c, one run of the bench with REPEAT 3; AFTER
# the last commit of the change, a run with SKIP_BEFORE=1 and REPEAT 1:
#
#   case    chromosomes  before MB  before s  before B/chrom  after MB  after s  after B/chrom
#   spectra        2000       37.4      0.17               -       8.1     0.12             -
#   spectra       20000      290.6      1.72           14750       9.1     1.00            58
#   spectra       40000      571.7      4.00           14744       9.0     1.94            25
#   spectra      200000     2820.6     20.72           14739       9.3     9.67             6
#   qdp            2000       37.5      0.23               -      14.3     0.46             -
#   qdp           20000      291.9      3.10           14820      18.7     3.04           256
#   qdp           40000      574.0      6.93           14804      21.4     5.75           196
#   qdp          200000     2833.1     31.92           14805      52.0    24.95           200
#   boot           2000       37.5      0.20               -       8.0     0.12             -
#   boot          20000      291.0      2.29           14767       8.6     1.02            35
#   boot          40000      573.3      4.23           14785       9.5     1.94            41
#   boot         200000     2824.4     23.62           14759      15.0    10.30            37
#
#   peak at 40,000 / peak at 2,000: before 15.3 in all three cases; after
#   spectra 1.11 (target 1.3), qdp 1.50 (target 1.5), boot 1.19 (target 2)
#   four demes, 720,958 chromosomes, -m -s 0 -x -I -c 2: before 3326 MB,
#   16.7 s; after 9.5 MB, 10.2 s (target: under 400 MB)
#   the same at 7,209,580 chromosomes (run by hand): main before this change
#   1260 MB, 101 s; after 12 MB, 101 s
#
# The qdp runs spill to temporary files past 1000 sites: at 2,000 chromosomes
# already, so both sizes pay the spill buffers (0.5 MB a batch).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SIZES=${SIZES:-"2000 20000 40000 200000"}
FOUR_CHROMOSOMES=${FOUR_CHROMOSOMES:-720958}
JOBS=${JOBS:-4}
REPEAT=${REPEAT:-3}
WORK=$(mktemp -d /tmp/brimvane-memory-bench.XXXXXX)
. "$ROOT/bench/common.sh"
trap remove_worktrees EXIT

declare -A COMMIT=([before]=${BEFORE:-bebd41c} [after]=${AFTER:-HEAD})
declare -A PROG=([before]=${PROG_BEFORE:-} [after]=${PROG_AFTER:-})
LABELS=(before after)
[[ ${SKIP_BEFORE:-0} == 1 ]] && LABELS=(after)
build_programs "${LABELS[@]}"

# four_deme_par FILE CHROMOSOMES: four demes of 20 genes, migrating, 100-bp chromosomes.
four_deme_par() {
  cat >"$1" <<EOF
//demes
4
//sizes
10000
10000
10000
10000
//samples
20
20
20
20
//growth
0
0
0
0
//matrices
1
//matrix 0
0 0.0001 0.0001 0.0001
0.0001 0 0.0001 0.0001
0.0001 0.0001 0 0.0001
0.0001 0.0001 0.0001 0
//events
0 events
//chromosomes
$2 0
//blocks
1
//block
DNA 100 0 1e-7 0.33
EOF
}

# measure LABEL CASE CHROMOSOMES MODEL OPTIONS...: "MB seconds" of REPEAT
# runs, the median of each (the peak of one run varies by about 1 MB).
measure() {
  local label=$1 name=$2 n=$3 model=$4
  shift 4
  local dir=$WORK/$label/run/$name-$n r runs=""
  for ((r = 0; r < REPEAT; r++)); do
    mkdir -p "$dir"
    cp "$WORK/$model" "$dir/m.par"
    runs+="$(cd "$dir" && timed "${PROG[$label]}" -i m.par -n 1 -r 7 -q "$@")"$'\n'
    rm -rf "$dir"
  done
  local m=$(((REPEAT + 1) / 2))
  local kb secs
  kb=$(printf "%s" "$runs" | awk '{ print $2 }' | sort -n | sed -n "${m}p")
  secs=$(printf "%s" "$runs" | awk '{ print $1 }' | sort -n | sed -n "${m}p")
  awk -v k="$kb" -v s="$secs" 'BEGIN { printf "%.1f %.2f\n", k / 1024, s }'
}

declare -A CASE_OPTS=([spectra]="-s 0 -d -x -c 1" [qdp]="-s 0 -d -k 1000 -c 1" [boot]="-s 0 -d -x -b 10 -c 1")
echo "peak memory of genetic runs; load average $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"
printf "%-8s %12s" case chromosomes
for l in "${LABELS[@]}"; do printf " %10s %9s %12s" "$l MB" "$l s" "$l B/chrom"; done
echo
declare -A PEAK
for name in spectra qdp boot; do
  first=""
  for n in $SIZES; do
    one_deme_par "$WORK/one_$n.par" 370 "$n" 100 0 1e-7
    printf "%-8s %12d" "$name" "$n"
    for l in "${LABELS[@]}"; do
      read -r mb secs <<<"$(measure "$l" "$name" "$n" "one_$n.par" ${CASE_OPTS[$name]})"
      PEAK[$l,$name,$n]=$mb
      per="-"
      [[ -n $first ]] && per=$(awk -v a="$mb" -v b="${PEAK[$l,$name,$first]}" -v n="$n" -v f="$first" \
        'BEGIN { printf "%.0f", (a - b) * 1048576 / (n - f) }')
      printf " %10s %9s %12s" "$mb" "$secs" "$per"
    done
    echo
    [[ -z $first ]] && first=$n
  done
done
echo
for l in "${LABELS[@]}"; do
  for name in spectra qdp boot; do
    [[ -n ${PEAK[$l,$name,2000]:-} && -n ${PEAK[$l,$name,40000]:-} ]] || continue
    awk -v l="$l" -v c="$name" -v a="${PEAK[$l,$name,40000]}" -v b="${PEAK[$l,$name,2000]}" \
      'BEGIN { printf "%-7s %-8s peak at 40,000 / peak at 2,000 = %.2f\n", l, c, a / b }'
  done
done
if [[ $FOUR_CHROMOSOMES -gt 0 ]]; then
  four_deme_par "$WORK/four.par" "$FOUR_CHROMOSOMES"
  for l in "${LABELS[@]}"; do
    read -r mb secs <<<"$(measure "$l" four "$FOUR_CHROMOSOMES" four.par -m -s 0 -x -I -c 2)"
    printf "%-7s four demes, %d chromosomes, -m -s 0 -x -I -c 2: %s MB, %s s\n" "$l" "$FOUR_CHROMOSOMES" "$mb" "$secs"
  done
fi
