"""The command line of brimvane-plot: one subcommand per picture."""
import argparse
import sys

from .errors import InputError


def _fit(args):
    from . import draw_fit, fit_tables
    only = args.spectrum or None
    if len(args.inputs) == 1:
        pairs = fit_tables.folder_pairs(args.inputs[0], args.data_set, args.run, only)
    elif len(args.inputs) == 2:
        pairs = [fit_tables.read_pair(args.inputs[0], args.inputs[1], args.data_set, args.run)]
    else:
        raise InputError("fit takes a model folder, or an observed and an expected file")
    draw_fit.draw(fit_tables.tables(pairs, args.residuals), args.output, args.dpi)


def _trace(args):
    from . import draw_trace, estimation
    searches, runs = estimation.read_inputs(args.inputs)
    if not searches and len(runs) < 2:
        raise InputError("%s: one estimation and no search steps: the steps are in "
                         "<model>.brent_lhoods (%s); a ranking needs the .bestlhoods of two "
                         "or more estimations" % (" ".join(args.inputs), estimation.MAKES_ESTIMATION))
    draw_trace.draw(searches, runs, args.output, args.dpi)


def _model(args):
    from . import demes, draw_model, geometry, model_source
    with model_source.demes_file(args.model, args.brimvane, args.values) as path:
        graph = demes.read(path)
    draw_model.draw(geometry.Layout(graph, args.log_time), args.output, args.model, args.dpi)


def parser():
    p = argparse.ArgumentParser(
        prog="brimvane-plot",
        description="Pictures of brimvane's models, fits and searches, written as PNG, SVG "
                    "or PDF by the extension of the -o name.")
    sub = p.add_subparsers(dest="command", required=True, metavar="{model,fit,trace}")
    picture = argparse.ArgumentParser(add_help=False)
    picture.add_argument("-o", "--output", required=True,
                         help="picture file, written as PNG, SVG or PDF by its extension")
    picture.add_argument("--dpi", type=int, default=300,
                         help="dots per inch of a PNG file (default 300)")
    def command(name, action, help, description):
        c = sub.add_parser(name, parents=[picture], help=help, description=description)
        c.set_defaults(action=action)
        return c

    model = command("model", _model, "the model as a drawing",
                    "The model of a model file (.par), or of a template (.tpl) with a "
                    "definition file of one row (-f), as the program reads it (its Demes "
                    "export, --to-demes), or of a Demes file (.yaml, .yml).")
    model.add_argument("model", metavar="MODEL")
    model.add_argument("-f", dest="values", metavar="DEF",
                       help="for a template (.tpl): the definition file of its one row of values")
    model.add_argument("--log-time", action="store_true", help="time on a log axis")
    model.add_argument("--brimvane", metavar="PROGRAM",
                       help="the program that reads the model (default: $BRIMVANE, else "
                            "brimvane beside brimvane-plot, else on the PATH)")
    fit = command("fit", _fit, "observed against expected spectra, with residuals",
                  "Observed against expected spectra of a run's output folder (<model>/, "
                  "its expected <model>_<spectrum>.txt with the observed "
                  "<model>_<spectrum>.obs beside the folder), or of an observed and an "
                  "expected file.")
    fit.add_argument("inputs", nargs="+", metavar="FOLDER | OBSERVED EXPECTED")
    fit.add_argument("--residuals", choices=["anscombe", "pearson"], default="anscombe",
                     help="Anscombe residuals (default) or (observed - expected)/sqrt(expected)")
    fit.add_argument("--spectrum", action="append", metavar="NAME",
                     help="only this spectrum of the folder, e.g. jointDAFpop1_0 (repeatable)")
    fit.add_argument("--data-set", type=int, default=0, metavar="K",
                     help="data set K of the observed file, from 1 (default: the last, the "
                          "one an estimation fits)")
    fit.add_argument("--run", type=int, default=0, metavar="R",
                     help="run R of the expected file, from 1 (default: the last)")
    trace = command("trace", _trace, "the searches of estimations, and estimations ranked",
                    "The likelihood at every step of each search and each parameter's value "
                    "per cycle (from <model>/<model>.brent_lhoods), and the estimations ranked "
                    "by likelihood (from the <model>.bestlhoods of each folder, or the "
                    "all.bestlhoods of the guide's collect.sh with its likelihoods computed "
                    "again).")
    trace.add_argument("inputs", nargs="+", metavar="FOLDER")
    return p


def main(argv=None):
    args = parser().parse_args(argv)
    try:
        from . import style
        style.check_output(args.output)
        if not 10 <= args.dpi <= 2400:
            raise InputError("--dpi %d: from 10 to 2400 dots per inch" % args.dpi)
        args.action(args)
    except InputError as e:
        print("brimvane-plot %s: %s" % (args.command, e), file=sys.stderr)
        return 1
    return 0
