# model_files.sh: the input files of the model that estimate.slurm and
# collect.sh run, read by both (". ./model_files.sh") from the folder they
# are run from. model_files sets MODEL (the one <name>.tpl of the folder, or
# the name MODEL gives) and MODEL_FILES: <name>.tpl, <name>.est, every
# <name>_*.obs, and <name>.rules and <name>.def where present. What is
# missing or ambiguous is named on the error stream, and model_files fails.
model_files() {
  if [ -z "$MODEL" ]; then
    set -- *.tpl
    if [ ! -f "$1" ]; then
      echo "no template (*.tpl) in $(pwd): put <name>.tpl, <name>.est and <name>_*.obs" \
        "there, or set MODEL=<name>" >&2
      return 1
    fi
    if [ $# -gt 1 ]; then
      echo "$# templates in $(pwd) ($*): set MODEL=<name> to say which to run" >&2
      return 1
    fi
    MODEL=${1%.tpl}
  fi
  case $MODEL in
    *[!A-Za-z0-9._-]*)
      echo "MODEL=$MODEL: a model name of letters, digits, '.', '_' and '-' only" >&2
      return 1 ;;
  esac
  missing=""
  for f in "$MODEL.tpl" "$MODEL.est"; do [ -f "$f" ] || missing="$missing $f"; done
  set -- "$MODEL"_*.obs
  [ -f "$1" ] || missing="$missing ${MODEL}_<spectrum>.obs"
  if [ -n "$missing" ]; then
    echo "model $MODEL: missing in $(pwd):$missing; expected: $MODEL.tpl (the template)," \
      "$MODEL.est (the priors), one or more ${MODEL}_<spectrum>.obs (the observed spectra," \
      "e.g. ${MODEL}_DAFpop0.obs or ${MODEL}_jointDAFpop1_0.obs), and $MODEL.rules," \
      "$MODEL.def where the model has them" >&2
    return 1
  fi
  MODEL_FILES="$MODEL.tpl $MODEL.est"
  for f in "$MODEL.rules" "$MODEL.def" "$MODEL"_*.obs; do
    [ -f "$f" ] && MODEL_FILES="$MODEL_FILES $f"
  done
  return 0
}

# The options that decide what a likelihood is must say which spectrum is
# scored: without -d or -m the program computes no likelihood.
check_options() {
  case " $1 " in
    *" -d "* | *" -m "*) return 0 ;;
  esac
  echo "OPTIONS=\"$1\" holds neither -d (derived alleles) nor -m (minor alleles):" \
    "say which spectrum the likelihood scores, e.g. OPTIONS=\"-d $1\"" >&2
  return 1
}
