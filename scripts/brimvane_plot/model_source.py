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
    if given or os.environ.get("BRIMVANE"):
        return given or os.environ["BRIMVANE"]
    beside = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "brimvane")
    if os.access(beside, os.X_OK):
        return beside
    found = shutil.which("brimvane")
    if not found:
        raise InputError("no program brimvane beside brimvane-plot nor on the PATH: give it with "
                         "--brimvane PROGRAM or BRIMVANE=PROGRAM")
    return found


@contextlib.contextmanager
def demes_file(model, given=None):
    if model.endswith((".yaml", ".yml")):
        yield model
        return
    if not os.path.isfile(model):
        raise InputError("%s: no such model file" % model)
    exe = program(given)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "model.yaml")
        try:
            done = subprocess.run([exe, "-i", os.path.abspath(model), "--to-demes", out],
                                  cwd=tmp, capture_output=True, text=True)
        except OSError as e:
            raise InputError("%s: %s" % (exe, e.strerror))
        if done.returncode != 0 or not os.path.isfile(out):
            said = (done.stderr.strip() or done.stdout.strip()).splitlines()
            raise InputError("%s -i %s --to-demes: %s" % (exe, model, said[-1] if said else
                                                          "status %d" % done.returncode))
        yield out
