#!/usr/bin/env bash
# What a small run costs: the start and end of a process, and the output layer
# for a run of many small files. Two programs are timed side by side, each
# built in Release from a temporary git worktree: BEFORE (default cf85e62,
# before outputs were proven by their bytes) and AFTER (default HEAD), and
# scrm where it is installed (Debian package scrm).
#
#   S  one genealogy in a process, as a pipeline that starts the program once
#      per simulation does: examples/oneDeme, -n 1 -d -r 1 -c 1 -q, into a
#      fresh folder and again into the folder it left (the earlier run's
#      outputs removed first); --help alone; scrm 20 1 -L beside them.
#   G  a genetic run of 1000 data sets of one deme, 4 genes, DNA 100 sites,
#      written as SNPs (-s 0) with a folder of spectra each (-d -j): about
#      3000 files; its first run into an empty folder, then the same run again.
#
# Each figure is the median of REPEAT runs (S: SMALL_REPEAT), the programs
# taken in turn in every repetition so that they see the same load: wall
# clock and CPU time (user + system, of the process and its threads, from
# wait4; of it the time in the program's own code, user, which the kernel
# counts in ticks: telling for G only). Goals: S within 1.5 times scrm, G's
# CPU time within 5% of BEFORE.
#
# Measured 2026-12-13 on the 8-core development machine (a VM, ext4 with
# discard on /dev/vda, shared with other jobs: load average 2.7 falling to
# 1.7), BEFORE cf85e62, AFTER c5343e0, SMALL_REPEAT 401, REPEAT 15:
#
#   case                                      before   after   scrm  (ms, wall / cpu)
#   S one genealogy, fresh folder          4.14/3.93  2.51/2.28  1.93/1.74
#   S again into the folder it left        6.11/5.51  3.10/2.83  2.17/1.96
#   S --help                               2.03/1.90  1.23/1.09
#   G 1000 data sets, first run          253.0/250.2  220.4/218.4
#   G the same run again                 493.2/418.6  494.4/423.5
#
# S against scrm: 1.30 (fresh folder) and 1.43 (again) times its wall time,
# against 2.15 and 2.82 before; G's CPU time 0.87 and 1.01 times before's.
# Under load (average 7 to 17) the figures move by 10% from one bench to the
# next: S 1.40 to 1.68 times scrm, G again 0.98 to 1.10. What went: loading
# and relocating libstdc++ and libgomp (static now), a 1 MiB and a 64 KiB
# zeroed buffer per list and output, a page of each of 100 generators and
# the seeding of the 11 a small run does not use, the spin while the signal
# thread starts, a call for the end of the list before each line, two rounds
# of rename over an existing list (ext4 then waits for the new file's bytes:
# 0.4 to 2 ms each here), the new list at the start of a run whose list is
# short, and, for G, a second sweep of leftovers and reopened folders of
# spectra: a rerun makes 84,300 system calls against 95,400 before (the first
# run 39,000 against 57,300). What is left: the signal thread (about 0.3 ms
# of S), the reading of every earlier output (the proof by bytes) and the
# file system's own work of making and removing inodes.
#
# usage: bench/run_startup_bench.sh
#   BEFORE, AFTER   commits of the two programs (default cf85e62 and HEAD)
#   BEFORE_PROGRAM, AFTER_PROGRAM  programs already built, instead of a commit
#   REPEAT        runs of each G figure (default 11)
#   SMALL_REPEAT  runs of each S figure (default 301)
#   JOBS          parallel jobs of each build (default 4)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BEFORE=${BEFORE:-cf85e62}
AFTER=${AFTER:-HEAD}
REPEAT=${REPEAT:-11}
SMALL_REPEAT=${SMALL_REPEAT:-301}
JOBS=${JOBS:-4}
WORK=$(mktemp -d /tmp/brimvane-startup-bench.XXXXXX)
trap remove_worktrees EXIT
trap 'exit 130' INT TERM

. "$ROOT/bench/common.sh"

before_and_after
for label in "${LABELS[@]}"; do
  cp "$ROOT"/examples/oneDeme/* "$WORK/$label/run/"
  one_deme_par "$WORK/$label/run/small.par" 4 1 100 0 1e-6
done
SCRM=$(command -v scrm || true)
mkdir -p "$WORK/scrm"

echo "small runs: $BEFORE against $AFTER, medians of $SMALL_REPEAT (S) and $REPEAT (G) runs"
echo "load average before the runs: $(cut -d ' ' -f 1-3 /proc/loadavg) on $(nproc) cores"

# Each case: a name, the folder it runs in, the folder removed before each
# run (or -), the command. The cases of one figure run in turn.
python3 - "$WORK" "$SMALL_REPEAT" "$REPEAT" "${PROG[before]}" "${PROG[after]}" "$SCRM" <<'EOF'
import os, shutil, statistics, subprocess, sys, time

work, small, repeat, before, after, scrm = sys.argv[1:7]
small, repeat = int(small), int(repeat)

def timed(folder, command, fresh):
    if fresh != "-":
        shutil.rmtree(os.path.join(folder, fresh), ignore_errors=True)
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0 and "--help" not in command:  # --help alone ends 1, as without a model
        sys.exit("failed: " + " ".join(command) + " in " + folder)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_utime

def figure(title, cases, runs):
    times = {name: ([], [], []) for name, *_ in cases}
    for _ in range(runs):
        for name, folder, fresh, command, prepare in cases:
            if prepare:
                prepare()
            for kept, value in zip(times[name], timed(folder, command, fresh)):
                kept.append(value)
    print(f"\n{title}")
    print(f"  {'program':<10} {'wall ms':>9} {'cpu ms':>9} {'of it user':>11}")
    medians = {}
    for name, values in times.items():
        medians[name] = tuple(statistics.median(v) * 1000 for v in values)
        print(f"  {name:<10} {medians[name][0]:9.2f} {medians[name][1]:9.2f} {medians[name][2]:11.2f}")
    return medians

one = ["-i", "oneDeme.par", "-n", "1", "-d", "-r", "1", "-c", "1", "-q"]
programs = [("before", before), ("after", after)]
run = lambda label: os.path.join(work, label, "run")
scrmCase = [("scrm", os.path.join(work, "scrm"), "-", [scrm, "20", "1", "-L"], None)] if scrm else []

s = [figure("S one genealogy, fresh folder", [(l, run(l), "oneDeme", [p] + one, None) for l, p in programs] + scrmCase, small),
     figure("S one genealogy, again into the folder it left", [(l, run(l), "-", [p] + one, None) for l, p in programs] + scrmCase, small),
     figure("S --help", [(l, run(l), "-", [p, "--help"], None) for l, p in programs], small)]
if scrm:
    for title, m in zip(["fresh folder", "same folder"], s[:2]):
        print(f"\nS {title}: after / scrm {m['after'][0] / m['scrm'][0]:.2f} (wall), "
              f"before / scrm {m['before'][0] / m['scrm'][0]:.2f}; goal: after within 1.5")

g = ["-i", "small.par", "-n", "1000", "-s", "0", "-d", "-j", "-q", "-r", "1", "-c", "1"]
first = figure("G 1000 data sets, first run", [(l, run(l), "small", [p] + g, None) for l, p in programs], repeat)
def earlier(folder, program):
    return lambda: (shutil.rmtree(os.path.join(folder, "small"), ignore_errors=True),
                    subprocess.run([program] + g, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
again = figure("G 1000 data sets, the same run again",
               [(l, run(l), "-", [p] + g, earlier(run(l), p)) for l, p in programs], repeat)
for title, m in [("first run", first), ("run again", again)]:
    print(f"G {title}: cpu after / before {m['after'][1] / m['before'][1]:.3f}; goal: within 1.05")
EOF
echo "load average after the runs: $(cut -d ' ' -f 1-3 /proc/loadavg)"
