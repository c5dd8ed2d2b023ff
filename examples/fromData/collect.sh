#!/bin/sh
# The results of the tasks of estimate.slurm, collected in the folder they
# were submitted from, and the best of them evaluated again: every line of
# every rep<R>/<name>/<name>.bestlhoods goes into all.bestlhoods, its file
# first; the CHECK_BEST lines of highest MaxEstLhood (10 by default) are
# evaluated again in the folder check_best, each CHECK_REPEATS times (3 by
# default) from other genealogies, with the options the tasks recorded in
# rep<R>/options.txt and the settings CHECK_SIMS (-n 1000000 by default): the
# mean and standard error of its likelihoods computed again form the last
# two columns. The model file of the best by that mean goes to best_maxL.par;
# when the best is not ahead of the next by more than twice the standard
# error of their difference, the script says that it cannot tell. The model
# is found as estimate.slurm finds it (MODEL=<name>, or the one <name>.tpl).
# The argument is the array of the tasks as sbatch takes it (1-100, 3,7 or
# 1-9:2). BRIMVANE names the program (default: brimvane, found on the PATH).
CHECK_BEST=${CHECK_BEST:-10}
CHECK_REPEATS=${CHECK_REPEATS:-3}
CHECK_SIMS=${CHECK_SIMS:--n 1000000}
BRIMVANE=${BRIMVANE:-brimvane}
case $BRIMVANE in /*) ;; */*) BRIMVANE=$(pwd)/$BRIMVANE ;; esac
case $CHECK_BEST in ''|*[!0-9]*|0) echo "CHECK_BEST=$CHECK_BEST: a number of 1 or more" >&2; exit 1 ;; esac
case $CHECK_REPEATS in
  ''|*[!0-9]*|0|1) echo "CHECK_REPEATS=$CHECK_REPEATS: a number of 2 or more" >&2; exit 1 ;;
esac
if [ ! -f model_files.sh ]; then
  echo "no model_files.sh in $(pwd): copy it beside collect.sh" >&2
  exit 1
fi
. ./model_files.sh
model_files || exit 1
array=${1:?give the array of the tasks, e.g. 1-100}
tasks=""
for part in $(echo "$array" | tr ',' ' '); do
  part=${part%%%*}
  case $part in
    *-*:*) range=${part%:*}; tasks="$tasks $(seq ${range%-*} ${part#*:} ${range#*-})" ;;
    *-*) tasks="$tasks $(seq ${part%-*} ${part#*-})" ;;
    *) tasks="$tasks $part" ;;
  esac
done
files="" done="" missing="" running="" count=0 found=0
for R in $tasks; do
  count=$((count + 1))
  if [ -n "$(tail -n +2 rep$R/$MODEL/$MODEL.bestlhoods 2>/dev/null)" ]; then
    found=$((found + 1)) files="$files rep$R/$MODEL/$MODEL.bestlhoods" done="$done $R"
  elif [ -d rep$R ] && ! flock -n rep$R/task.lock true; then
    running="$running${running:+,}$R"
  else
    missing="$missing${missing:+,}$R"
  fi
done
echo "$found of $count tasks gave a result"
[ -z "$running" ] || echo "still running: $running"
[ -z "$missing" ] || echo "no result from $missing; to run them again: sbatch --array=$missing estimate.slurm"
[ "$found" -gt 0 ] || exit 1
# Likelihoods compare only when every task ran with the same options.
groups=$(for R in $done; do
    printf '%s\t%s\n' "$R" "$(cat rep$R/options.txt 2>/dev/null || echo "no rep$R/options.txt")"
  done | awk -F '\t' '!($2 in tasks) { order[++n] = $2 }
    { tasks[$2] = tasks[$2] (tasks[$2] == "" ? "" : ",") $1 }
    END { for (i = 1; i <= n; i++) print "  tasks " tasks[order[i]] ": " order[i] }')
set -- $done
OPTIONS=$(cat rep$1/options.txt 2>/dev/null)
case $groups in
  *"
"* | *": no rep"*)
    echo "the tasks did not all record the same OPTIONS in rep<R>/options.txt, so their" \
      "likelihoods do not rank together:" >&2
    echo "$groups" >&2
    echo "rank the tasks of each set apart (sh collect.sh <their array>); nothing evaluated" >&2
    exit 1 ;;
esac
check_options "$OPTIONS" || exit 1
rm -f best_maxL.par
# Every line, its file first, by MaxEstLhood (found by its name in the header).
set -- $files
col=$(head -n 1 "$1" | tr '\t' '\n' | grep -n -x MaxEstLhood | cut -d : -f 1)
[ -n "$col" ] || { echo "no column MaxEstLhood in $1" >&2; exit 1; }
awk 'FNR > 1 { print FILENAME "\t" $0 }' $files | sort -g -k $((col + 1)),$((col + 1)) > all.bestlhoods
# The best of them by MaxEstLhood become the rows of a definition file, each
# CHECK_REPEATS times: their parameter columns but a rescaling factor and
# those of parameters that the template does not name (they act through
# complex parameters, whose values have columns of their own).
mkdir -p check_best && cp "$MODEL.tpl" "$MODEL"_*.obs check_best/ || exit 1
{ head -n 1 "$1" | cut -f 1-$((col - 1)); tail -n "$CHECK_BEST" all.bestlhoods | cut -f 2-$col; } |
  awk -F '\t' -v repeats="$CHECK_REPEATS" 'NR == FNR { text = text $0 "\n"; next }
    FNR == 1 { for (i = 1; i <= NF; i++) keep[i] = $i != "Rescaling_Factor" && index(text, $i) }
    { s = ""; for (i = 1; i <= NF; i++) if (keep[i]) s = s (s == "" ? "" : "\t") $i
      for (k = 0; k < (FNR == 1 ? 1 : repeats); k++) print s }' "$MODEL.tpl" - \
  > check_best/$MODEL.def
checked=$((($(wc -l < check_best/$MODEL.def) - 1) / CHECK_REPEATS))
echo "evaluating again the $checked best by MaxEstLhood in check_best, $CHECK_REPEATS times each" \
  "($OPTIONS $CHECK_SIMS)"
rm -f check_best/$MODEL/$MODEL.lhoods check_best/again.txt
if (cd check_best &&
    "$BRIMVANE" -t $MODEL.tpl -f $MODEL.def -q -c ${SLURM_CPUS_PER_TASK:-1} -B 16 $OPTIONS \
      $CHECK_SIMS > console.txt 2>&1) &&
   [ "$(tail -n +2 check_best/$MODEL/$MODEL.lhoods | wc -l)" -eq $((checked * CHECK_REPEATS)) ]; then
  # The mean of the repeats of each row and its standard error.
  tail -n +2 check_best/$MODEL/$MODEL.lhoods | awk -v r="$CHECK_REPEATS" '{ x[NR] = $NF }
    END { for (c = 0; c < NR / r; c++) {
            m = 0; for (k = 1; k <= r; k++) m += x[c * r + k] / r
            v = 0; for (k = 1; k <= r; k++) v += (x[c * r + k] - m) ^ 2
            printf "%.5f\t%.5f\n", m, sqrt(v / (r - 1) / r) } }' > check_best/again.txt
else
  checked=0
fi
# The table: the lines not evaluated again first, by MaxEstLhood, then those
# evaluated again, by the mean of their likelihoods computed again: the best
# is the last.
{
  printf 'File\t%s\tLhoodComputedAgain\tLhoodAgainSE\n' "$(head -n 1 "$1")"
  head -n $(($(wc -l < all.bestlhoods) - checked)) all.bestlhoods | awk '{ print $0 "\tNA\tNA" }'
  [ "$checked" -eq 0 ] || tail -n "$checked" all.bestlhoods | paste - check_best/again.txt |
    awk -F '\t' '{ print $(NF - 1) "\t" $0 }' | sort -g -k 1,1 | cut -f 2-
} > check_best/all.bestlhoods && mv check_best/all.bestlhoods all.bestlhoods
if [ "$checked" -eq 0 ]; then
  echo "evaluating again failed (see check_best/console.txt): no best_maxL.par" >&2
  exit 1
fi
# The best against the next: ahead by more than twice the standard error of
# the difference, or not told apart.
more=$(echo "$CHECK_SIMS" | awk '{ $1 = $1; for (i = 1; i < NF; i++) if ($i == "-n") { $(i + 1) *= 4; n = 1 }
  print (n ? $0 : $0 " -n 4000000") }')
tail -n 2 all.bestlhoods | awk -F '\t' -v checked="$checked" -v more="$more" -v array="$array" '
  { file[NR] = $1; m[NR] = $(NF - 1); se[NR] = $NF }
  END {
    if (checked < 2) { printf "best: %s, mean %.3f (standard error %.3f)\n", file[2], m[2], se[2]; exit }
    gap = m[2] - m[1]; twice = 2 * sqrt(se[1] ^ 2 + se[2] ^ 2)
    if (gap > twice) {
      printf "best: %s, mean %.3f (standard error %.3f), ahead of the next, %s, by %.3f: more" \
        " than twice the standard error of the difference (%.3f)\n", file[2], m[2], se[2],
        file[1], gap, twice
      exit
    }
    printf "cannot tell the best: %s (mean %.3f, standard error %.3f) is ahead of %s (mean" \
      " %.3f, standard error %.3f) by %.3f, not more than twice the standard error of the" \
      " difference (%.3f)\n", file[2], m[2], se[2], file[1], m[1], se[1], gap, twice
    printf "best_maxL.par is the model of the highest mean, not a proven best; to tell them" \
      " apart, evaluate again from more genealogies (four times as many halve the standard" \
      " errors: CHECK_SIMS=\"%s\" sh collect.sh %s), more often (CHECK_REPEATS) or with" \
      " more candidates (CHECK_BEST)\n", more, array
  }'
tail -n 1 all.bestlhoods
best=$(tail -n 1 all.bestlhoods | cut -f 1)
cp "$(dirname "$best")/${MODEL}_maxL.par" best_maxL.par
