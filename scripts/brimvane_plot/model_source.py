"""The model as the program reads it: a model file goes through the program's
own reader, which writes it as a Demes model (--to-demes) into a temporary
file; a Demes file is read as it is."""
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile

from .errors import InputError


def program(given):
    """The program: as given, else $BRIMVANE, else beside brimvane-plot (the
    build folder or <prefix>/bin), else on the PATH."""
    named = given or os.environ.get("BRIMVANE")
    if named:  # a path is taken from the folder brimvane-plot runs in
        return os.path.abspath(named) if os.sep in named else named
    beside = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "brimvane")
    if os.access(beside, os.X_OK):
        return beside
    found = shutil.which("brimvane")
    if not found:
        raise InputError("no program brimvane beside brimvane-plot nor on the PATH: give it with "
                         "--brimvane PROGRAM or BRIMVANE=PROGRAM")
    return found


@contextlib.contextmanager
def demes_file(model, given=None, values=None):
    """The Demes file of a model file, of a template with a definition file of
    one row (`values`), or a Demes file itself."""
    if model.endswith((".yaml", ".yml")):
        yield model
        return
    if not os.path.isfile(model):
        raise InputError("%s: no such model file" % model)
    if model.endswith(".tpl") and not values:
        raise InputError("%s: a template: give its values as a definition file of one row, "
                         "-f DEF" % model)
    exe = program(given)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "model.yaml")
        if values:
            read = ["-t", os.path.abspath(model), "-f", os.path.abspath(values)]
        else:
            read = ["-i", os.path.abspath(model)]
        try:
            done = subprocess.run([exe] + read + ["--to-demes", out],
                                  cwd=tmp, capture_output=True, text=True)
        except OSError as e:
            raise InputError("%s: %s" % (exe, e.strerror))
        if done.returncode != 0 or not os.path.isfile(out):
            said = (done.stderr.strip() or done.stdout.strip()).splitlines()
            raise InputError("%s %s --to-demes: %s" % (exe, " ".join(read), said[-1] if said else
                                                        "status %d" % done.returncode))
        yield out
