# Shared by the bench scripts (sourced). timed COMMAND... prints
# "seconds peakKB" of one run of the command, wall clock in ms resolution;
# needs $WORK, a scratch folder of the calling script.
timed() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f "%M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/err.txt" || {
    echo "command failed: $*" >&2
    cat "$WORK/err.txt" >&2
    return 1
  }
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 )) $(tail -n 1 "$WORK/time.txt")" |
    awk '{ printf "%.3f %s\n", $1 / 1000, $2 }'
}

# bench_driver NAME: compiles bench/NAME.cpp against the libraries of
# $BUILD_DIR into $WORK/NAME.
bench_driver() {
  g++ -O2 -std=c++17 -fopenmp -ffp-contract=off -I"$ROOT" $(pkg-config --cflags eigen3 2>/dev/null) \
    "$ROOT/bench/$1.cpp" -Wl,--start-group "$BUILD_DIR"/libbv_*.a -Wl,--end-group -o "$WORK/$1"
}

# build_libraries JOBS: configures and builds the Release libraries (no tests)
# in $BUILD_DIR.
build_libraries() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DBRIMVANE_TESTS=OFF >/dev/null
  cmake --build "$BUILD_DIR" -j"$1" >/dev/null
}

# split_template_runs: PROGRAM (this tree's, built in $BUILD_DIR, unless
# given) and the files of examples/splitTemplate copied into $WORK, for the
# scripts that time definition-file runs.
split_template_runs() {
  if [[ -z ${PROGRAM:-} ]]; then
    build_libraries "${JOBS:-4}"
    PROGRAM=$BUILD_DIR/brimvane
  fi
  cp "$ROOT"/examples/splitTemplate/* "$WORK/"
}

# write_def ROWS FILE: the header of split.def and ROWS rows of distinct
# values within the priors of split.est, as $WORK/FILE.
write_def() {
  awk -v n="$1" 'NR == 1 { print; next } END {
    for (i = 0; i < n; i++) printf "%d\t%d\n", 1000 + (i * 37) % 9000, 500 + (i * 53) % 4500 }' \
    "$WORK/split.def" >"$WORK/$2"
}

# one_deme_par FILE GENES CHROMOSOMES SITES RECOMBINATION MUTATION: a model
# of one deme of 20,000 genes, a sample of GENES, CHROMOSOMES independent
# chromosomes of one DNA block of SITES sites each.
one_deme_par() {
  cat >"$1" <<EOF
//Number of population samples (demes)
1
//Population effective sizes (number of genes)
20000
//Sample sizes
$2
//Growth rates
0
//Number of migration matrices
0
//historical event
0 historical event
//Number of independent loci [chromosome]
$3 0
//Per chromosome: Number of linkage blocks
1
//per Block: data type, num loci, rec. rate and mut rate + optional parameters
DNA $4 $5 $6 0.33
EOF
}

# The programs of two commits, for the scripts that compare them. The caller
# declares the associative arrays COMMIT and PROG (a program given in PROG is
# taken as it is) and sets JOBS; it traps EXIT with remove_worktrees.
TREES=()
remove_worktrees() {
  local t
  for t in "${TREES[@]}"; do git -C "$ROOT" worktree remove --force "$t" >/dev/null 2>&1 || true; done
  rm -rf "$WORK"
}

# build_programs LABEL...: for each label without a program, the Release
# program of COMMIT[LABEL], built in its own worktree ($WORK/LABEL/src, log
# $WORK/LABEL.log), the builds side by side; PROG[LABEL] is then its path.
# Every label gets a run folder, $WORK/LABEL/run.
build_programs() {
  local label
  local -A pids=()
  for label in "$@"; do
    mkdir -p "$WORK/$label/run"
    [[ -n ${PROG[$label]:-} ]] && continue
    git -C "$ROOT" worktree add --detach "$WORK/$label/src" "${COMMIT[$label]}" >/dev/null 2>"$WORK/git.err" ||
      { cat "$WORK/git.err" >&2; exit 1; }
    TREES+=("$WORK/$label/src")
    (cmake -S "$WORK/$label/src" -B "$WORK/$label/build" -DCMAKE_BUILD_TYPE=Release -DBRIMVANE_TESTS=OFF &&
      cmake --build "$WORK/$label/build" -j"$JOBS" --target brimvane) >"$WORK/$label.log" 2>&1 &
    pids[$label]=$!
    PROG[$label]=$WORK/$label/build/brimvane
  done
  for label in "${!pids[@]}"; do
    wait "${pids[$label]}" ||
      { echo "build of $label (${COMMIT[$label]}) failed:" >&2; tail -n 30 "$WORK/$label.log" >&2; exit 1; }
  done
}

# write_list FOLDER LINES: the list of the split model in FOLDER/split,
# naming LINES files that are not there, with identities of the current layout.
write_list() {
  mkdir -p "$1/split"
  awk -v n="$2" 'BEGIN {
    print "# Files brimvane wrote in this folder for the model \"split\", one per line."
    print "# The next run of \"split\" removes those it can prove it made (route, identity, path); other files stay."
    for (i = 0; i < n; i++)
      printf "R\t2049\t%d\t4096\t1700000000\t123456789\t1690000000\t987654321\t1700000001\t11111111\t-\tsplit_gone_%d.simparam\n", 5000000 + i, i
  }' >"$1/split/written_by_brimvane.txt"
}

# before_and_after: LABELS (before after), and COMMIT and PROG of the two from
# BEFORE and AFTER, or the programs BEFORE_PROGRAM and AFTER_PROGRAM when
# given; the programs built, each label with its run folder.
before_and_after() {
  LABELS=(before after)
  declare -gA COMMIT PROG
  COMMIT[before]=$BEFORE
  COMMIT[after]=$AFTER
  PROG[before]=${BEFORE_PROGRAM:-}
  PROG[after]=${AFTER_PROGRAM:-}
  build_programs "${LABELS[@]}"
}
