#!/usr/bin/env bash
# Byte-for-byte comparison of the outputs of two programs on a set of genetic
# runs: one deme and several, DNA, SNP, MICROSAT, STANDARD and mixed blocks,
# recombining chromosomes, -s 0 -d, -m, -u, -P, -j, -b, --foldedSFS, -s m,
# -S, -I, -g, -T, SNP ascertainment, -x, and -k and -c of several values;
# spectra without bootstraps (added as each chromosome is made) of every kind.
# Every output file (the outputs list written_by_brimvane.txt aside, whose
# identities change from run to run), the standard output (without the lines
# of times and the program's path) and the error stream must be the same.
# A change that must not alter any output is run against the program before it.
#
# usage: bench/run_outputs_compare.sh
#   BEFORE   commit of the earlier program (default bebd41c)
#   AFTER    commit of the later program (default HEAD)
#   PROG_BEFORE, PROG_AFTER  programs to compare instead of building them
#   ONLY     a pattern: only the cases whose name matches it
#   JOBS     parallel jobs of each build (default 4)
# Prints one line per case and the differences; exit status 1 when any differ.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${JOBS:-4}
ONLY=${ONLY:-.}
WORK=$(mktemp -d /tmp/brimvane-outputs-compare.XXXXXX)
. "$ROOT/bench/common.sh"
trap remove_worktrees EXIT

declare -A COMMIT=([before]=${BEFORE:-bebd41c} [after]=${AFTER:-HEAD})
declare -A PROG=([before]=${PROG_BEFORE:-} [after]=${PROG_AFTER:-})
build_programs before after

MODELS=$WORK/models
mkdir -p "$MODELS"
cp "$ROOT"/examples/geneticData/geneticData.par "$ROOT"/examples/dnaTwoDemes/dnaTwoDemes.par \
  "$ROOT"/examples/snp/snp.par "$ROOT"/examples/microsat/microsat.par \
  "$ROOT"/examples/ownModels/bootstrap.par "$MODELS/"
one_deme_par "$MODELS/short.par" 370 2000 100 0 1e-7
one_deme_par "$MODELS/rec.par" 12 30 5000 1e-7 5e-8

# demes_par FILE DEMES GENES CHROMOSOMES BLOCK: DEMES demes of GENES genes
# each, migrating, CHROMOSOMES chromosomes of the one block line BLOCK.
demes_par() {
  {
    printf '//demes\n%d\n//sizes\n' "$2"
    for ((d = 0; d < $2; d++)); do echo $((10000 + 2000 * d)); done
    echo "//samples"
    for ((d = 0; d < $2; d++)); do echo "$3"; done
    echo "//growth"
    for ((d = 0; d < $2; d++)); do echo 0; done
    printf '//matrices\n1\n//matrix 0\n'
    for ((d = 0; d < $2; d++)); do
      row=""
      for ((e = 0; e < $2; e++)); do row+="$([[ $d == "$e" ]] && echo 0 || echo 0.0002) "; done
      echo "$row"
    done
    printf '//events\n0 events\n//chromosomes\n%d 0\n//blocks\n1\n//block\n%s\n' "$4" "$5"
  } >"$1"
}
demes_par "$MODELS/four.par" 4 20 3000 "DNA 100 0 5e-7 0.33"
demes_par "$MODELS/std.par" 2 6 40 "STANDARD 30 0 1e-5"
demes_par "$MODELS/snp3.par" 3 6 200 "SNP 1 0 0 0"
cat >"$MODELS/structs.par" <<'EOF'
//demes
2
//sizes
10000
10000
//samples
6
4
//growth
0
0
//matrices
0
//events
1 historical event
3000 1 0 1 1 0 0
//chromosomes
3 1
//structure 1
1
//block
DNA 300 0 1e-6 0.33
//structure 2
2
//block
DNA 200 1e-7 1e-6 0.33
MICROSAT 3 0 1e-4 0 0
//structure 3
1
//block
DNA 50 0 2e-6 0.33
EOF

# name|model|options (each run also gets -q -r 7 unless it gives -r)
CASES=(
  "genetic|geneticData.par|-n 3 -T"
  "genetic-c3-k5|geneticData.par|-n 3 -T -c 3 -k 5"
  "genetic-g|geneticData.par|-n 2 -g -p -B 3"
  "dna2-spectra|dnaTwoDemes.par|-n 3 -s 0 -d -m -D -b 3"
  "dna2-spectra-k5-c3|dnaTwoDemes.par|-n 3 -s 0 -d -m -D -b 3 -k 5 -c 3"
  "dna2-smax|dnaTwoDemes.par|-n 3 -s 7 -d -m"
  "dna2-smax-all|dnaTwoDemes.par|-n 2 -s 7 -S -d"
  "dna2-all-sites|dnaTwoDemes.par|-n 2 -S"
  "dna2-folded|dnaTwoDemes.par|-n 3 -s 0 -d --foldedSFS"
  "dna2-multi|dnaTwoDemes.par|-n 3 -s 0 -d -m -u -b 2 -D"
  "dna2-pooled|dnaTwoDemes.par|-n 3 -s 0 -d -m -P -b 2"
  "dna2-jobs|dnaTwoDemes.par|-n 2 -s 0 -d -m -j -b 2"
  "dna2-asc|dnaTwoDemes.par|-n 2 -s 0 -d -m -b 2 -a 0 -A 4"
  "dna2-asc-k3|dnaTwoDemes.par|-n 2 -s 0 -d -m -b 2 -a 0 -A 4 -k 3 -c 2"
  "snp-pooled|snp.par|-n 3 -d -m -P -b 2"
  "snp-pooled-k5-c4|snp.par|-n 3 -d -m -P -b 2 -k 5 -c 4"
  "snp-asc|snp.par|-n 2 -d -m -a 0 -A 4"
  "snp3-multi|snp3.par|-n 3 -d -m -u -b 2 -c 2"
  "microsat|microsat.par|-n 4"
  "microsat-g|microsat.par|-n 2 -g -k 3"
  "standard|std.par|-n 3 -k 20"
  "bootstrap|bootstrap.par|-n 2 -s 0 -d -b 3 -x"
  "short-spectra|short.par|-n 2 -s 0 -d -x"
  "short-spectra-c3|short.par|-n 2 -s 0 -d -x -c 3"
  "short-qdp|short.par|-n 1 -s 0 -d -m"
  "short-qdp-k5-c3|short.par|-n 1 -s 0 -d -m -k 5 -c 3"
  "short-qdp-k1000|short.par|-n 1 -s 0 -d -m -k 1000"
  "short-boot|short.par|-n 1 -s 0 -d -m -b 10 -x"
  "four-inf|four.par|-n 1 -m -s 0 -x -I -c 2"
  "four-inf-qdp|four.par|-n 1 -m -s 0 -I -c 2 -k 50"
  "four-multi|four.par|-n 1 -d -m -u -s 0 -x -I"
  "rec|rec.par|-n 2 -s 0 -d -m -T"
  "rec-k4-c3|rec.par|-n 2 -s 0 -d -m -T -k 4 -c 3"
  "rec-asc|rec.par|-n 2 -s 0 -d -a 0 -A 3 -b 2"
  "structs|structs.par|-n 3 -k 2"
  "structs-all|structs.par|-n 2 -S -c 2"
  "dna2-smax-x-c3|dnaTwoDemes.par|-n 3 -s 7 -d -m -x -c 3"
  "short-smax-x-c3|short.par|-n 2 -s 500 -d -m -x -c 3"
  "short-smax-x-B1|short.par|-n 1 -s 500 -d -B 1 -x"
  "dna2-asc-x|dnaTwoDemes.par|-n 2 -s 0 -d -m -a 0 -A 4 -x -c 2"
  "dna2-asc-smax-x|dnaTwoDemes.par|-n 2 -s 3 -d -m -a 0 -A 4 -x"
  "snp-asc-x|snp.par|-n 2 -d -m -a 0 -A 4 -x -c 2"
  "dna2-pooled-x|dnaTwoDemes.par|-n 3 -s 0 -d -m -P -x -c 2"
  "dna2-multi-x-smax|dnaTwoDemes.par|-n 3 -s 5 -d -m -u -x -c 2"
  "dna2-jobs-x|dnaTwoDemes.par|-n 2 -s 0 -d -m -j -x -D"
  "dna2-folded-x|dnaTwoDemes.par|-n 3 -s 0 -d --foldedSFS -x -c 3"
  "snp3-multi-x|snp3.par|-n 3 -d -m -u -x -c 2"
  "four-dm-c4|four.par|-n 2 -d -m -s 0 -x -I -c 4"
  "four-pooled-smax|four.par|-n 2 -d -m -P -s 300 -x -I -c 2"
)

# run LABEL CASE: the outputs of program LABEL on CASE in $WORK/LABEL/CASE.
run_case() {
  local label=$1 name=$2 model=$3 opts=$4 dir=$WORK/$1/$2
  mkdir -p "$dir"
  cp "$MODELS/$model" "$dir/"
  local extra="-q -r 7"
  (cd "$dir" && "${PROG[$label]}" -i "$model" $opts $extra >stdout.txt 2>stderr.txt) || echo "status $?" >>"$dir/stderr.txt"
  # Times and the program's path change from run to run and program to program.
  sed -i -E '/execution time|done in|invoked with|^\/|brimvane-outputs-compare/d' "$dir/stdout.txt"
  find "$dir" -name '*.simparam' -exec sed -i -E '/done in .* secs/d' {} +
  find "$dir" -name written_by_brimvane.txt -delete
}

failed=0
for c in "${CASES[@]}"; do
  IFS='|' read -r name model opts <<<"$c"
  [[ $name =~ $ONLY ]] || continue
  run_case before "$name" "$model" "$opts"
  run_case after "$name" "$model" "$opts"
  files=$(cd "$WORK/before/$name" && find . -type f | wc -l)
  if diff -r "$WORK/before/$name" "$WORK/after/$name" >"$WORK/diff.txt" 2>&1; then
    printf "%-22s same   (%d files)  %s\n" "$name" "$files" "$opts"
  else
    printf "%-22s DIFFER (%d files)  %s\n" "$name" "$files" "$opts"
    head -n 20 "$WORK/diff.txt"
    failed=1
  fi
done
exit $failed
