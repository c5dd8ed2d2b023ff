"""Each command of brimvane-plot on the outputs of the examples: a picture of
the expected size in each format, and clear errors for a folder without what
a picture needs. The program and the examples come from CTest's environment
(BRIMVANE, EXAMPLES_DIR)."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
PLOT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "scripts", "brimvane-plot")
BRIMVANE = os.environ.get("BRIMVANE", "brimvane")
EXAMPLES = os.environ.get("EXAMPLES_DIR", os.path.join(os.path.dirname(os.path.dirname(HERE)),
                                                       "examples"))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class ExampleOutputs(unittest.TestCase):
    """The examples run once, in a folder of the class's own."""

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory()
        cls.dir = cls._tmp.name
        cls.run_example("twoDemes", ["-i", "twoDemes.par", "-n", "2000", "-d", "-m"])
        cls.run_example("twoDemes", ["-i", "twoDemes.par", "-n", "2000", "-d", "-u"], "dsfs")
        cls.run_example("splitTemplate", ["-t", "split.tpl", "-e", "split.est", "-n", "1000",
                                          "-N", "1000", "-l", "1", "-L", "2", "-d", "-M",
                                          "0.01", "-E", "2"])

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    @classmethod
    def run_example(cls, folder, args, copy=None):
        where = os.path.join(cls.dir, copy or folder)
        shutil.copytree(os.path.join(EXAMPLES, folder), where)
        subprocess.run([BRIMVANE] + args + ["-q", "-r", "1"], cwd=where, check=True,
                       stdout=subprocess.DEVNULL)

    def plot(self, *args):
        return subprocess.run([PLOT] + list(args), cwd=self.dir, capture_output=True, text=True)

    def picture(self, name, *args):
        out = os.path.join(self.dir, name)
        done = self.plot(*args, "-o", out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertGreater(os.path.getsize(out), 1000)
        return out

    def test_pictures_of_the_expected_size(self):
        cases = [  # output, arguments, width x height in pixels (inches x 300)
            ("fit.png", ["fit", "twoDemes/twoDemes"], (2100, 1320)),  # 2 joint tables
            ("dsfs.png", ["fit", "dsfs/twoDemes"], (2100, 2040)),  # 2 marginals of 1, 1 of 2
            ("trace.png", ["trace", "splitTemplate/split"], (2100, 1740)),
            ("model.png", ["model", "twoDemes/twoDemes.par", "--brimvane", BRIMVANE], (1050, 1080)),
            ("small.png", ["model", "splitTemplate/split/split_maxL.par", "--log-time", "--dpi",
                           "100", "--brimvane", BRIMVANE], (350, 360)),
            ("mismatch.png", ["fit", "twoDemes/twoDemes_DAFpop0.obs",
                           "splitTemplate/split/split_jointDAFpop1_0.txt"], None),
        ]
        for name, args, size in cases:
            with self.subTest(args=args):
                if size is None:  # 8 genes against a table of 6 + 8: refused
                    done = self.plot(*args, "-o", os.path.join(self.dir, name))
                    self.assertEqual(done.returncode, 1)
                    self.assertIn("twoDemes_DAFpop0.obs", done.stderr)
                    continue
                self.assertEqual(png_size(self.picture(name, *args)), size)

    def test_formats_by_extension(self):
        for name, start in (("fit.svg", b"<?xml"), ("fit.pdf", b"%PDF")):
            with self.subTest(name=name):
                with open(self.picture(name, "fit", "splitTemplate/split"), "rb") as f:
                    self.assertEqual(f.read(len(start)), start)
        done = self.plot("fit", "splitTemplate/split", "-o", "fit.jpg")
        self.assertEqual(done.returncode, 1)
        self.assertIn(".png, .svg, .pdf", done.stderr)

    def test_folder_without_what_the_picture_needs(self):
        cases = [  # command, folder, words of the message
            ("trace", "twoDemes/twoDemes", ["twoDemes/twoDemes.brent_lhoods", "-M"]),
            ("fit", "splitTemplate", ["splitTemplate_<spectrum>.txt", "OUTEXP"]),
            ("fit", "nowhere", ["nowhere: no such folder"]),
            ("model", "splitTemplate/split.tpl", ["split.tpl: a template", "-f DEF"]),
        ]
        for command, folder, words in cases:
            with self.subTest(command=command, folder=folder):
                done = self.plot(command, folder, "-o", os.path.join(self.dir, "x.png"),
                                 *(["--brimvane", BRIMVANE] if command == "model" else []))
                self.assertEqual(done.returncode, 1)
                self.assertTrue(done.stderr.startswith("brimvane-plot %s: " % command))
                for w in words:
                    self.assertIn(w, done.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "x.png")))


if __name__ == "__main__":
    sys.exit(unittest.main())
