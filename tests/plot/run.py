"""Runs one test module of brimvane-plot (`run.py <module>`), or says why it
is skipped: the pictures need Python 3 with numpy, matplotlib and yaml, which
scripts/deps.sh installs. Exit status 77 marks the test skipped for CTest."""
import os
import sys
import unittest

sys.dont_write_bytecode = True
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.join(os.path.dirname(os.path.dirname(here)), "scripts")]
try:
    import matplotlib  # noqa: F401
    import numpy  # noqa: F401
    import yaml  # noqa: F401
except ImportError as e:
    print("skipped: %s (scripts/deps.sh installs python3-numpy, python3-matplotlib, "
          "python3-yaml)" % e)
    sys.exit(77)
suite = unittest.defaultTestLoader.loadTestsFromName(sys.argv[1])
result = unittest.TextTestRunner(verbosity=2).run(suite)
sys.exit(0 if result.wasSuccessful() else 1)
