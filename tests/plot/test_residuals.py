"""The residuals and the cells compared, against values worked by hand."""
import math
import unittest

import numpy

from brimvane_plot import residuals
from brimvane_plot.residuals import Comparison


class ResidualFormulas(unittest.TestCase):
    CASES = [  # observed, expected, Anscombe, Pearson
        (4.0, 1.0, 1.5 * (4 ** (2 / 3) - 1), 3.0),
        (9.0, 9.0, 0.0, 0.0),
        (0.0, 8.0, 1.5 * (0 - 4) / 8 ** (1 / 6), -8 / math.sqrt(8)),
        (27.0, 8.0, 1.5 * (9 - 4) / math.sqrt(2), 19 / math.sqrt(8)),
    ]

    def test_table_of_cases(self):
        for o, e, a, p in self.CASES:
            with self.subTest(observed=o, expected=e):
                self.assertAlmostEqual(residuals.anscombe(numpy.array(o), numpy.array(e)), a, 12)
                self.assertAlmostEqual(residuals.pearson(numpy.array(o), numpy.array(e)), p, 12)


class ComparisonOfATable(unittest.TestCase):
    def test_expected_scaled_to_the_compared_sites(self):
        # 4 genes: cell 0 monomorphic, cell 4 (fixed in the sample) given 0 by the model
        c = Comparison([100, 6, 3, 1, 0], [0, 0.5, 0.3, 0.2, 0], "pearson")
        self.assertEqual(list(c.mask), [True, False, False, False, True])
        numpy.testing.assert_allclose(c.expected[1:4], [5, 3, 2])
        numpy.testing.assert_allclose(c.residual[1:4], [1 / math.sqrt(5), 0, -1 / math.sqrt(2)])
        self.assertTrue(numpy.isnan(c.residual[0]) and numpy.isnan(c.residual[4]))
        self.assertEqual(c.sites_left_out, 0)

    def test_sites_the_model_cannot_give_are_left_out_and_counted(self):
        c = Comparison([100, 6, 3, 1, 7], [0, 0.5, 0.3, 0.2, 0])
        self.assertTrue(c.mask[4])
        self.assertEqual(c.sites_left_out, 7)
        numpy.testing.assert_allclose(c.expected[1:4], [5, 3, 2])

    def test_joint_table_masks_the_corner_of_no_derived_allele(self):
        observed = numpy.array([[50, 4], [2, 0]])
        expected = numpy.array([[0, 0.75], [0.25, 0]])
        c = Comparison(observed, expected)
        self.assertEqual(c.mask.tolist(), [[True, False], [False, True]])
        numpy.testing.assert_allclose(c.expected[0, 1], 4.5)
        numpy.testing.assert_allclose(c.expected[1, 0], 1.5)

    def test_marginals_sum_over_the_other_demes(self):
        table = numpy.arange(12.0).reshape(2, 3, 2)
        numpy.testing.assert_allclose(residuals.marginal(table, (1,)), [14, 22, 30])
        numpy.testing.assert_allclose(residuals.marginal(table, (0, 2)), [[6, 9], [24, 27]])


if __name__ == "__main__":
    unittest.main()
