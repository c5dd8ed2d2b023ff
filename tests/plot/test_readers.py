"""Reading the program's spectrum and estimation files, from small files in
their layouts."""
import math
import os
import tempfile
import unittest

import numpy

from brimvane_plot import estimation, fit_tables, ranking, spectra
from brimvane_plot.errors import InputError


class Folder(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path


JOINT_OBS = ("2 observations (lhood = -3.5000000000)\n\td0_0\td0_1\td0_2\n"
             "d1_0\t90\t4\t1\nd1_1\t3\t2\t0\n"
             "d1_0\t80\t5\t2\nd1_1\t4\t1.5\t0\n")
JOINT_TXT = ("\td0_0\td0_1\td0_2\nd1_0\t0\t0.4\t0.1\nd1_1\t0.3\t0.2\t0\n")


class SpectrumFiles(Folder):
    NAMES = [  # file name, spectrum, kind, demes
        ("m/m_jointDAFpop1_0.txt", "jointDAFpop1_0", "DAF", (1, 0)),
        ("m_MAFpop2.obs", "MAFpop2", "MAF", (2,)),
        ("m_DAFpooled.obs", "DAFpooled", "DAF", (0,)),
        ("m_DSFS.obs", "DSFS", "DAF", None),
        ("m_jointDAFpop1_0-asc4.obs", "jointDAFpop1_0-asc4", "DAF", (1, 0)),
    ]

    def test_names(self):
        for name, spectrum, kind, demes in self.NAMES:
            with self.subTest(name=name):
                s = spectra.spectrum_of(name)
                self.assertEqual((s.name, s.kind, s.demes), (spectrum, kind, demes))
        self.assertIsNone(spectra.spectrum_of("m/m.lhoods"))

    def test_pair_of_a_folder_takes_the_last_data_set(self):
        self.write("m/m_jointDAFpop1_0.txt", JOINT_TXT)
        self.write("m_jointDAFpop1_0.obs", JOINT_OBS)
        [(spectrum, observed, expected, note)] = fit_tables.folder_pairs(os.path.join(self.dir, "m"))
        numpy.testing.assert_allclose(observed, [[80, 5, 2], [4, 1.5, 0]])
        numpy.testing.assert_allclose(expected, [[0, 0.4, 0.1], [0.3, 0.2, 0]])
        self.assertEqual(note, "data set 2 of 2")
        [(_, first, _, _)] = fit_tables.folder_pairs(os.path.join(self.dir, "m"), data_set=1)
        self.assertEqual(first[0, 0], 90)

    def test_multi_dimensional_spectrum_and_its_marginals(self):
        self.write("m/m_DSFS.txt", "1 observations. No. of demes and sample sizes are on next "
                   "line (lhood=0.0000000000)\n2\t1\t2\n0\t0.1\t0.2\t0.3\t0.2\t0.2\n")
        self.write("m_DSFS.obs", "1 observations. No. of demes and sample sizes are on next "
                   "line\n2\t1\t2\n50\t1\t2\n3\t2\t2\n")
        pairs = fit_tables.folder_pairs(os.path.join(self.dir, "m"))
        self.assertEqual(pairs[0][1].shape, (2, 3))
        tables = fit_tables.tables(pairs, "anscombe")
        self.assertEqual([t.comparison.observed.tolist() for t in tables],
                         [[53, 7], [53, 3, 4], [[50, 3], [1, 2], [2, 2]]])

    def test_faults_named_with_their_file(self):
        self.write("m/m_jointDAFpop1_0.txt", JOINT_TXT)
        cases = [  # observed file text or None, words the message holds
            (None, ["m_jointDAFpop1_0.obs", "-d or -m"]),
            ("1 observations\n\td0_0\td0_1\nd1_0\t1\t2\nd1_1\t3\t4\n", ["m_jointDAFpop1_0.obs",
                                                                      "row of a table of 3"]),
            ("1 observations\n\td0_0\td0_1\td0_2\nd1_0\t9\t0\t0\nd1_1\t0\t0\t0\n",
             ["m_jointDAFpop1_0.obs, data set 1: no sites but monomorphic ones"]),
            (b"\x7fELF\xd0\x00", ["m_jointDAFpop1_0.obs: not a text file"]),
        ]
        for text, words in cases:
            with self.subTest(text=text):
                path = os.path.join(self.dir, "m_jointDAFpop1_0.obs")
                if text is None:
                    os.path.exists(path) and os.remove(path)
                elif isinstance(text, bytes):
                    with open(path, "wb") as f:
                        f.write(text)
                else:
                    self.write("m_jointDAFpop1_0.obs", text)
                with self.assertRaises(InputError) as e:
                    fit_tables.folder_pairs(os.path.join(self.dir, "m"))
                for w in words:
                    self.assertIn(w, str(e.exception))

    def test_folder_without_expected_spectra_names_outexp(self):
        os.makedirs(os.path.join(self.dir, "m"))
        with self.assertRaises(InputError) as e:
            fit_tables.folder_pairs(os.path.join(self.dir, "m"))
        self.assertIn("m_<spectrum>.txt", str(e.exception))
        self.assertIn("OUTEXP", str(e.exception))


BRENT = ("Param#\tNPOP1\tTSPLIT\tMaxEstLhood\tMaxObsLhood\tDAFLHood_1\n"
         "0\t4581\t1519\t-92218.71194\n1\t4581\t1712\t-92217.62090\n"
         "0\t4069\t1712\t-92209.63830\n1\t4069\t1838\t-92207.91343\n\n"
         "Param#\tNPOP1\tTSPLIT\tMaxEstLhood\tMaxObsLhood\tDAFLHood_1\n"
         "0\t3890\t1220\t-92216.93747\n\n")


class EstimationFiles(Folder):
    def test_searches_cycles_and_values_per_cycle(self):
        path = self.write("split/split.brent_lhoods", BRENT)
        first, second = estimation.read_searches(path)
        self.assertEqual(first.names, ["NPOP1", "TSPLIT"])
        self.assertEqual(first.cycles(), [1, 1, 2, 2])
        self.assertEqual(first.per_cycle(), [[4581, 1712], [4069, 1838]])
        self.assertEqual(first.lhoods[-1], -92207.91343)
        self.assertEqual(second.cycles(), [1])
        self.assertTrue(first.source.endswith("split #1"))

    def test_one_parameter_makes_a_cycle_of_each_step(self):
        path = self.write("a/a.brent_lhoods", "Param#\tX\tMaxEstLhood\tMaxObsLhood\n"
                          "0\t1\t-5\n0\t2\t-4\n0\t3\t-3\n")
        [search] = estimation.read_searches(path)
        self.assertEqual(search.cycles(), [1, 2, 3])

    def test_collected_runs_rank_by_the_likelihood_computed_again(self):
        head = "File\tX\tMaxEstLhood\tMaxObsLhood\tLhoodComputedAgain\tLhoodAgainSE\n"
        self.write("all.bestlhoods", head +
                   "rep1/est/est.bestlhoods\t1\t-10.0\t-5\tNA\tNA\n"
                   "rep3/est/est.bestlhoods\t3\t-7.0\t-5\t-9.0\t0.5\n"
                   "rep2/est/est.bestlhoods\t2\t-8.0\t-5\t-8.0\t0.4\n")
        self.write("rep2/est/est.brent_lhoods", "Param#\tX\tMaxEstLhood\tMaxObsLhood\n0\t2\t-8\n")
        searches, runs = estimation.read_inputs([self.dir])
        order = ranking.ranked(runs)
        self.assertEqual([r.values["X"] for r in order], [2, 3, 1])
        self.assertEqual([s.source for s in searches], [order[0].label])
        self.assertTrue(math.isnan(order[2].again))
        # ahead by 1.0; twice the SE of the difference: 2 sqrt(0.16 + 0.25) = 1.28
        self.assertIn("not told apart", ranking.verdict(order))
        order[1].again = -9.5
        self.assertIn("best ahead of the next by 1.500", ranking.verdict(order))

    def test_folder_without_estimation_names_its_files_and_option(self):
        os.makedirs(os.path.join(self.dir, "m"))
        with self.assertRaises(InputError) as e:
            estimation.read_inputs([os.path.join(self.dir, "m")])
        for w in ("m.brent_lhoods", "m.bestlhoods", "-M", "all.bestlhoods", "collect.sh"):
            self.assertIn(w, str(e.exception))


if __name__ == "__main__":
    unittest.main()
