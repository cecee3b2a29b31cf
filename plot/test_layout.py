"""gsv-plot's layout over the sizes and text sizes it states: nothing drawn
over anything else, at every corner and across the range, not at two
points. Apart from test_gsv, as it draws about a hundred figures."""

import math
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
    strides = {}
    for ax in fig.axes:
        title = ax.get_title(loc="left")
        if not (title.startswith("(") and title[2] == ")"):
            faults.append(f"a panel without its letter: {title!r}")
        legend = ax.get_legend()
        if legend is not None:
            box = legend.get_window_extent(renderer)
            for other in fig.axes:
                if other is not ax and box.overlaps(other.bbox):
                    faults.append(f"the legend of {title!r} lies over {other.get_title(loc='left')!r}")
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
            strides[title] = sorted(set(np.diff(decades).tolist()))
    # The spectra's decades labelled alike: one stride, the same in each.
    if len({tuple(s) for s in strides.values()}) > 1 or any(len(s) > 1 for s in strides.values()):
        faults.append(f"log axes labelled unlike: decades apart {strides}")
    return faults


def tick_faults(ax, axis, labels):
    """Fewer than three or more than seven labels, or a linear axis whose
    steps are not 1, 2, 2.5 or 5 times a power of ten."""
    values = sorted(float(t.get_position()[0 if axis is ax.xaxis else 1]) for t in labels)
    name = f"{ax.get_title(loc='left')} {axis.axis_name}"
    if not 3 <= len(values) <= 7:
        return [f"{name}: {len(values)} labelled ticks"]
    if axis.get_scale() == "log":
        return []
    steps = np.diff(values)
    step = steps[0]
    mantissa = step / 10 ** math.floor(math.log10(step) + 1e-9)
    if not np.allclose(steps, step) or not any(math.isclose(mantissa, m) for m in (1, 2, 2.5, 5)):
        return [f"{name}: ticks at {values}"]
    return []


def style_faults(fig, font):
    """A text not at the size asked for (or under 6 pt), an axis without a
    scale, panels that get less than half the figure."""
    fig.draw_without_rendering()
    renderer = fig.canvas.get_renderer()
    faults = []
    for text, _ in drawn_texts(fig, renderer):
        if text.get_fontsize() != font or font < 6:
            faults.append(f"{text.get_text()[:20]!r} at {text.get_fontsize()} pt")
    for ax in fig.axes:
        labelled = [ax.yaxis] + ([ax.xaxis] if ax.get_xlabel() else [])
        for axis in labelled:
            low, high = sorted(axis.get_view_interval())
            shown = [t for t, _ in drawn_texts(fig, renderer) if t in axis.get_ticklabels(which="both")
                     and low - 1e-9 * (high - low) <= t.get_position()[0 if axis is ax.xaxis else 1]
                     <= high + 1e-9 * (high - low)]
            faults += tick_faults(ax, axis, shown)
    panels = sum(ax.bbox.width * ax.bbox.height for ax in fig.axes)
    if panels < 0.5 * fig.bbox.width * fig.bbox.height:
        faults.append(f"the panels get {panels / (fig.bbox.width * fig.bbox.height):.0%} of the figure")
    return faults


# The sizes a paper asks for (a column, a strip, a page, each at the fonts
# journals use), the default, and sizes once found crowded, besides the grid
# over the range and a seeded sweep through it. Each must lie in the range.
NAMED = [(5, 3.2, 8), (7, 3, 7), (3.5, 4.5, 8), (3.3, 2.5, 6), (3.3, 9, 6), (7.5, 9, 11), (10, 7, 10),
         (4.5, 4, 10), (4.7, 4, 10), (4.9, 4, 10), (4.4, 4.4, 11)]
SWEEP = 24


class Layout(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.plot = load_plot_script()
        cls.dir = tempfile.mkdtemp()
        golden_copy(cls.dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def inside(self, look):
        return self.plot.in_layout_range({"size": look[:2], "font": look[2]})

    def check(self, looks):
        for w, h, f in looks:
            look = {"size": (w, h), "font": f}
            drawn = self.plot.figures(self.dir, look=look)
            for fig, _ in drawn:
                with self.subTest(size=(w, h), font=f, figure=fig.axes[0].get_ylabel()):
                    self.assertEqual(self.plot.crowding(fig), "")
                    self.assertEqual(layout_faults(fig), [])
                    self.assertEqual(style_faults(fig, f), [])
                    self.assertEqual(tuple(fig.get_size_inches()), (w, h))
            # Both figures of one call in one style: set out alike, neither titled.
            arrangement = [[(round(ax.get_position().x0, 1) == round(fig.axes[0].get_position().x0, 1))
                            for ax in fig.axes[:3]] for fig, _ in drawn]
            self.assertEqual(arrangement[0], arrangement[1], (w, h, f))
            self.assertEqual([fig.texts for fig, _ in drawn], [[], []])
            plt.close("all")

    def test_the_named_sizes(self):
        outside = [look for look in NAMED if not self.inside(look)]
        self.assertEqual(outside, [], "a named size outside the range gsv-plot states is never drawn: mend it")
        self.check(NAMED)

    def test_the_grid_over_the_stated_range_and_its_edges(self):
        r = self.plot.LAYOUT_RANGE
        grid = [(w, h, f) for w in np.linspace(*r["width"], 3) for h in np.linspace(*r["height"], 3)
                for f in np.linspace(*r["font"], 3)]
        # Each corner's least height too, where the range's lower edge runs.
        least = self.plot.INCHES_PER_POINT
        edge = [(max(w, least * f), max(r["height"][0], least * f), f) for w in r["width"] for f in r["font"]]
        looks = [look for look in grid + edge if self.inside(look)]
        self.assertGreaterEqual(len(looks), 20, "the grid lost its cells")
        self.check(looks)

    def test_a_seeded_sweep_through_the_range(self):
        r = self.plot.LAYOUT_RANGE
        random = np.random.default_rng(20261216)
        looks = []
        while len(looks) < SWEEP:
            look = tuple(round(float(random.uniform(*r[k])), 1) for k in ("width", "height", "font"))
            if self.inside(look):
                looks.append(look)
        self.check(looks)


if __name__ == "__main__":
    unittest.main()
