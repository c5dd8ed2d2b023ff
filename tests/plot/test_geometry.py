"""The numbers of the model drawing against the model of a Demes file written
by hand: band widths at chosen times, joins, arrow ends, proportions and
rates, samples."""
import math
import os
import tempfile
import unittest

from brimvane_plot import demes, geometry
from brimvane_plot.errors import InputError

MODEL = """
time_units: generations
demes:
  - name: A
    epochs:
      - {end_time: 2000, start_size: 8000}
      - {end_time: 0, start_size: 4000}
  - name: B
    ancestors: [A]
    start_time: 2000
    epochs:
      - {end_time: 0, start_size: 500, end_size: 2000}
  - name: C
    start_time: 500
    ancestors: [A, B]
    proportions: [0.7, 0.3]
    epochs:
      - {start_size: 1000}
migrations:
  - {source: A, dest: B, rate: 1e-4}
  - {demes: [B, C], rate: 2e-5, end_time: 100}
pulses:
  - {sources: [B], dest: A, time: 300, proportions: [0.1]}
metadata:
  ploidy: 2
  samples:
    - {deme: A, genes: 10, time: 0}
    - {deme: C, genes: 4, time: 50}
"""


class ModelGeometry(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "model.yaml")
            with open(path, "w") as f:
                f.write(MODEL)
            cls.layout = geometry.Layout(demes.read(path))

    def test_band_widths_at_chosen_times(self):
        scale = geometry.WIDEST / 8000  # the widest band: A before 2000 generations
        growth = 500 * 4 ** (1000 / 2000)  # B halfway from 500 to 2000: exponential
        cases = [("A", 2500, 8000), ("A", 1000, 4000), ("A", 0, 4000), ("B", 2000, 500),
                 ("B", 1000, growth), ("B", 0, 2000), ("C", 300, 1000), ("C", 600, 0),
                 ("B", 2001, 0)]
        for deme, time, size in cases:
            with self.subTest(deme=deme, time=time):
                self.assertAlmostEqual(self.layout.width(deme, time), size * scale, 12)

    def test_time_axis_above_the_oldest_event(self):
        self.assertEqual((self.layout.bottom, self.layout.top), (0.0, 2500.0))
        outline = self.layout.outline("A")
        self.assertEqual(outline[0], (2500.0, 0.8))
        self.assertEqual(outline[-1], (0.0, 0.4))

    def test_joins_from_the_ancestors_edges_with_their_proportions(self):
        joins = [(j.ancestor, j.deme, j.time, j.proportion, round(j.x0, 12), j.x1)
                 for j in self.layout.joins()]
        # A's half width: at 2000, the end of its first epoch, that epoch's size
        self.assertEqual(joins, [("A", "B", 2000, 1.0, 8000 * 1e-4 / 2, 1.0),
                                 ("A", "C", 500, 0.7, 4000 * 1e-4 / 2, 2.0),
                                 ("B", "C", 500, 0.3, round(1 + self.layout.width("B", 500) / 2, 12),
                                  2.0)])

    def test_pulse_arrow_between_the_band_edges(self):
        [p] = self.layout.pulses()
        self.assertEqual((p.source, p.dest, p.time, p.value), ("B", "A", 300, 0.1))
        self.assertAlmostEqual(p.x0, 1 - self.layout.width("B", 300) / 2, 12)
        self.assertAlmostEqual(p.x1, 0 + self.layout.width("A", 300) / 2, 12)

    def test_migrations_each_at_its_own_time_within_its_span(self):
        arrows = [(a.source, a.dest, a.value, round(a.time, 9)) for a in self.layout.migrations()]
        # arrow k of 3 at (k + 1) / 4 of its span
        self.assertEqual(arrows, [("A", "B", 1e-4, round(2000 / 4, 9)),       # over B's life
                                  ("B", "C", 2e-5, round(100 + 400 * 2 / 4, 9)),  # both ways
                                  ("C", "B", 2e-5, round(100 + 400 * 3 / 4, 9))])
        for a in self.layout.migrations():
            self.assertAlmostEqual(abs(a.x1 - a.x0), abs(self.layout.x[a.dest] - self.layout.x[a.source])
                                   - (self.layout.width(a.source, a.time)
                                      + self.layout.width(a.dest, a.time)) / 2, 12)

    def test_samples_at_their_times(self):
        self.assertEqual(self.layout.samples(), [(0.0, 0.0, 10, "A"), (2.0, 50.0, 4, "C")])

    def test_log_time_axis_keeps_time_zero_in_view(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "model.yaml")
            with open(path, "w") as f:
                f.write(MODEL)
            layout = geometry.Layout(demes.read(path), log_time=True)
        self.assertAlmostEqual(layout.bottom, 5.0)  # a tenth of the sample of 50
        self.assertEqual(layout.samples()[0][1], 5.0)
        self.assertTrue(all(t > 0 for t, _ in layout.outline("B")))


class DemesFiles(unittest.TestCase):
    CASES = [  # file text, what the message holds
        ("demes: []\n", "not a Demes model"),
        ("demes:\n  - name: A\n    epochs: [{end_time: 0}]\n", "epoch 1 of deme A has no size"),
        ("a: [\n", "not a YAML file"),
    ]

    def test_faults(self):
        for text, words in self.CASES:
            with self.subTest(text=text), tempfile.TemporaryDirectory() as tmp:
                path = os.path.join(tmp, "bad.yaml")
                with open(path, "w") as f:
                    f.write(text)
                with self.assertRaises(InputError) as e:
                    demes.read(path)
                self.assertIn(words, str(e.exception))

    def test_years_become_generations(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "years.yaml")
            with open(path, "w") as f:
                f.write("time_units: years\ngeneration_time: 25\ndemes:\n  - name: A\n"
                        "    epochs:\n      - {end_time: 5000, start_size: 100}\n"
                        "      - {start_size: 50}\n")
            graph = demes.read(path)
        self.assertEqual(graph.time_units, "generations")
        self.assertEqual(graph.demes[0].epochs[0].end_time, 200)
        self.assertTrue(math.isinf(graph.demes[0].start_time))


if __name__ == "__main__":
    unittest.main()
