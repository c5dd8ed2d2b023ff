#!/bin/sh
#SBATCH --job-name=est
#SBATCH --array=1-100
#SBATCH --nodes=1
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=16
#SBATCH --time=02:00:00
# One estimation of a model per array task, in a folder of its own (rep<R>)
# and with the task number R as seed: two runs never share an output folder.
# The model is the one <name>.tpl of the folder, or the one MODEL=<name>
# names; a task copies <name>.tpl, <name>.est, every <name>_*.obs (and
# <name>.rules, <name>.def where present) into rep<R>.
# OPTIONS holds the options that decide what a likelihood is (default -d;
# "-d -0 -C 0" for a spectrum of dadi or moments), recorded in
# rep<R>/options.txt for collect.sh; SIMS replaces the simulation settings,
# e.g. for a trial with small numbers; BRIMVANE names the program (default:
# brimvane, found on the PATH). Run without a task number (sh estimate.slurm)
# it checks the folder and says what a task would run, and runs nothing.
OPTIONS=${OPTIONS--d}
SIMS=${SIMS:--n 100000 -N 250000 -l 10 -L 40 -w 0.001}
BRIMVANE=${BRIMVANE:-brimvane}
case $BRIMVANE in /*) ;; */*) BRIMVANE=$(pwd)/$BRIMVANE ;; esac
R=${SLURM_ARRAY_TASK_ID:-}
task=${R:+task $R: }
if [ ! -f model_files.sh ]; then
  echo "${task}no model_files.sh in $(pwd): copy it beside estimate.slurm and the inputs" >&2
  exit 1
fi
. ./model_files.sh
if ! model_files || ! check_options "$OPTIONS"; then
  echo "${task}nothing copied, nothing run" >&2
  exit 1
fi
if ! command -v "$BRIMVANE" >/dev/null; then
  echo "${task}no program $BRIMVANE: put brimvane on the PATH or set BRIMVANE=<its path>" >&2
  exit 1
fi
run="-t $MODEL.tpl -e $MODEL.est -M 0.01 $OPTIONS $SIMS -E 1"
if [ -z "$R" ]; then
  echo "ready: each task R copies $MODEL_FILES into rep<R> and runs there"
  echo "  $BRIMVANE $run -r <R> -c <its CPUs> -B 16 -q"
  echo "submit with sbatch estimate.slurm, or run task R here with SLURM_ARRAY_TASK_ID=R"
  exit 0
fi
# The task holds rep<R> by a lock on rep<R>/task.lock until it ends, however
# it ends: a task of the same number (of a second array submitted from this
# folder) stops before it copies anything.
mkdir -p rep$R && exec 9>>rep$R/task.lock || exit 1
if ! flock -n 9; then
  echo "task $R: rep$R is in use by another task $R: nothing copied, nothing run" >&2
  exit 1
fi
cp $MODEL_FILES rep$R/ && echo "$OPTIONS" > rep$R/options.txt && cd rep$R || exit 1
"$BRIMVANE" $run -r $R -c ${SLURM_CPUS_PER_TASK:-1} -B 16 -q
