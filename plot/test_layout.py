"""gsv-plot's layout over the sizes and text sizes it states: nothing drawn
over anything else, at every corner and across the range, not at two
points. Apart from test_gsv, as it draws about a hundred figures."""

import math
import os
import shutil
import tempfile
import unittest

import matplotlib.pyplot as plt
import numpy as np

from test_gsv import golden_copy, line_points, load_plot_script


def drawn_texts(fig, renderer):
    """Every text the picture shows, with its box in pixels: titles, axis
    labels, the tick labels that stand beside their axis, legends' texts."""
    from matplotlib.text import Text

    found = [t for t in fig.findobj(Text) if t.get_visible() and t.get_text().strip()]
    # An axis keeps more ticks than it draws: a tick label counts where the
    # axis gives it as one of its labels and it stands beside the axis.
    ticks = {}
    for ax in fig.axes:
        for axis, along in ((ax.xaxis, 0), (ax.yaxis, 1)):
            for tick in axis.get_major_ticks() + axis.get_minor_ticks():
                ticks.update({id(tick.label1): False, id(tick.label2): False})
            span = (ax.bbox.x0, ax.bbox.x1) if along == 0 else (ax.bbox.y0, ax.bbox.y1)
            for label in axis.get_ticklabels(which="both"):
                box = label.get_window_extent(renderer)
                middle = (box.x0 + box.x1) / 2 if along == 0 else (box.y0 + box.y1) / 2
                ticks[id(label)] = span[0] - 0.5 <= middle <= span[1] + 0.5
    shown = []
    for text in found:
        if ticks.get(id(text), True):
            box = text.get_window_extent(renderer)
            if box.width > 0 and box.height > 0:
                shown.append((text, box))
    return shown


def points_of(ax):
    """The pixels of the axes' curves that are drawn."""
    found = [line_points(ax, line) for line in ax.get_lines()]
    return np.concatenate(found) if found else np.zeros((0, 2))


def within(points, box):
    return np.any((points[:, 0] > box.x0) & (points[:, 0] < box.x1) & (points[:, 1] > box.y0)
                  & (points[:, 1] < box.y1))


def layout_faults(fig):
    """What is drawn over something else or out of place; empty when the
    figure is clean."""
    fig.draw_without_rendering()
    renderer = fig.canvas.get_renderer()
    faults = []
    texts = drawn_texts(fig, renderer)
    whole = fig.bbox
    legend_texts = {id(t) for ax in fig.axes if ax.get_legend() for t in ax.get_legend().get_texts()}
    for i, (text, box) in enumerate(texts):
        name = repr(text.get_text()[:40])
        if box.x0 < whole.x0 - 1 or box.x1 > whole.x1 + 1 or box.y0 < whole.y0 - 1 or box.y1 > whole.y1 + 1:
            faults.append(f"{name} runs off the picture")
        for other, other_box in texts[i + 1:]:
            if box.overlaps(other_box):
                faults.append(f"{name} over {other.get_text()[:40]!r}")
        if id(text) not in legend_texts:
            for ax in fig.axes:
                if within(points_of(ax), box):
                    faults.append(f"{name} over a curve")
    for ax in fig.axes:
        title = ax.get_title(loc="left")
        if not (title.startswith("(") and title[2] == ")"):
            faults.append(f"a panel without its letter: {title!r}")
        legend = ax.get_legend()
        if legend is not None:
            box = legend.get_window_extent(renderer)
            if not (ax.bbox.x0 <= box.x0 and box.x1 <= ax.bbox.x1 and ax.bbox.y0 <= box.y0 and box.y1 <= ax.bbox.y1):
                faults.append(f"the legend of {title!r} leaves its axes")
            if within(points_of(ax), box):
                faults.append(f"the legend of {title!r} covers a curve")
        if ax.get_yscale() == "log":
            low, high = ax.get_ylim()
            labelled = sorted(float(t.get_position()[1]) for t, _ in texts
                              if t in ax.yaxis.get_ticklabels() and t.get_text())
            decades = [round(math.log10(v)) for v in labelled if low <= v <= high]
            gaps = np.diff([math.log10(low), *decades, math.log10(high)])
            if len(decades) < 2 or np.max(gaps) > 3 + 1e-9:
                faults.append(f"{title!r}: labelled decades {decades} over {math.log10(high / low):.1f} decades")
    return faults


# The settings (a journal column at 8 and 10 points, a wide strip)
# and the default, besides the grid over the range.
NAMED = [(3.5, 4.5, 8.0), (3.5, 4.5, 10.0), (7.0, 3.0, 10.0), (10.0, 7.0, 10.0)]


class Layout(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.plot = load_plot_script()
        cls.dir = tempfile.mkdtemp()
        golden_copy(cls.dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def looks(self):
        r = self.plot.LAYOUT_RANGE
        grid = [(w, h, f) for w in np.linspace(*r["width"], 3) for h in np.linspace(*r["height"], 4)
                for f in np.linspace(*r["font"], 3)]
        # Each corner's least height too, where the range's lower edge runs.
        edge = [(w, self.plot.least_height(w, f), f) for w in r["width"] for f in r["font"]]
        return [(w, h, f, titled) for titled, looks in ((True, NAMED + grid + edge), (False, NAMED + edge))
                for w, h, f in looks if not self.plot.outside_layout_range({"size": (w, h), "font": f})]

    def test_nothing_over_anything_over_the_stated_range(self):
        # Titled (drawn without title and caption where they leave no room),
        # and without them as --no-title asks.
        looks = self.looks()
        self.assertGreaterEqual(len(looks), 30, "the grid lost its cells")
        for w, h, f, titled in looks:
            look = {"size": (w, h), "font": f, "titled": titled}
            for fig in self.plot.figures(self.dir, look=look)[:2]:
                with self.subTest(size=(w, h), font=f, titled=titled, figure=fig.axes[0].get_title(loc="left")):
                    self.assertEqual(layout_faults(fig), [])
                    self.assertEqual(tuple(fig.get_size_inches()), (w, h))
                plt.close(fig)


if __name__ == "__main__":
    unittest.main()
