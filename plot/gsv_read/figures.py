"""The two figures of a run, drawn with matplotlib on its own layout, and
the check that a size held them: what gsv-plot draws."""

import logging
import math
import os
import textwrap
import warnings

import numpy as np

from .failure import Failure
from .look import LOOK

# Tick labels at round steps, at least three on every axis and at most
# seven: as many as matplotlib finds room for within these.
ROUND_STEPS = (1, 2, 2.5, 5, 10)
TICKS = (3, 7)
# A figure at least this many times as wide as high sets its panels side
# by side: stacked, each would be too short for its labels.
SIDE_BY_SIDE = 2.0

# The deviation panel shows the band, from the first line on, where the
# closed form stands at least this many times above the spectrum of the
# pulse's cut at t = 0 (beyond it the cut makes the spectrum); it is drawn
# within +-DEVIATION_LIMIT percent, beyond which points are marked.
GAUSSIAN_ABOVE_STEP = 2
DEVIATION_LIMIT = 20.0
# Decades above a spectrum's curves: in the panel that holds the legend
# (at least), and in the other.
LEGEND_ROOM = 1.5
LEGEND_ROOM_ELSEWHERE = math.log10(2)
MINUS = "\N{MINUS SIGN}"


# ---- What the files say ---------------------------------------------------------


def check_whole(path, table, first_column):
    """The note for the figure ("" for a whole file). The reader has refused
    a partial file already, unless --partial asked for it."""
    from .reader import ROWS_OF_A_RUN

    rows = ROWS_OF_A_RUN[",".join(table)]
    got = len(table[first_column])
    if got == rows:
        return ""
    if got > rows:
        raise Failure(f"{path}: {got} rows, not the {rows} of a run")
    return f"incomplete: {got} of {rows} rows"


def step_spectrum(v0, f, dt):
    """The discrete amplitude spectrum of a step of height v0 at t = 0, sampled every dt."""
    return v0 * dt / (2 * np.sin(np.pi * f * dt))


def known(value):
    """The value where the file shows it, None for a field of asterisks."""
    return float(value) if np.isfinite(value) else None


def slip_facts(slip, note):
    """What the slip file says of the run, each None where it cannot say it:
    a record the run did not finish has not reached its peak or its final
    slip for certain, and a field of asterisks shows no value."""
    t = slip["time(s)"]
    v = slip["velocity"]
    facts = {"dt": known(t[1] - t[0]) if len(t) > 1 else None, "v0": known(v[0]), "samples": len(t),
             "note": note, "peak": None, "sigma": None, "final": None}
    whole = not note
    # A pulse whose peak is no positive velocity (a file no run of the
    # program writes) has no peak or sigma to tell; a value in asterisks
    # elsewhere leaves the peak as it is.
    if whole and np.nanmax(v, initial=-np.inf) > 0:
        peak = int(np.nanargmax(v))
        facts["peak"] = float(t[peak])
        # The pulse is the Gaussian 1/(sigma sqrt(2 pi)) exp(-(t - delay)^2 / (2 sigma^2)):
        # its height gives sigma.
        facts["sigma"] = float(1 / (v[peak] * np.sqrt(2 * np.pi)))
    if whole:
        facts["final"] = known(slip["displacement"][-1])
    return facts


def run_parameters(facts):
    """The run's parameters as the slip file shows them, in one sentence."""
    said = [f"dt = {facts['dt']:.2f} s" if facts["dt"] is not None else "dt unknown"]
    if facts["note"]:
        said.append(f"{facts['note']} of the slip file read: peak, σ and final slip not known")
    elif facts["sigma"] is None:
        said.append(f"N = {facts['samples']} samples; no velocity above 0 shown: peak and σ not known")
    else:
        said.append(f"N = {facts['samples']} samples; peak at {facts['peak']:.2f} s")
        said.append(f"σ = {facts['sigma']:.2f} s (from the peak height); duration parameter "
                    f"5σ = {5 * facts['sigma']:.2f} s")
    return "; ".join(said) + "."


# ---- Drawing ---------------------------------------------------------------------
#
# matplotlib lays the figures out (constrained layout), places the ticks
# (MaxNLocator at round steps, LogLocator) and the legend (loc="best").
# What stays ours: the tick count's bounds, the caption's line breaks when
# it is drawn in (matplotlib's own wrapping is not seen by its layout), and
# the check that a size held the figure, which matplotlib does not make.


def room(axis):
    """How many labelled ticks the axis takes: as many as matplotlib finds
    room for, within TICKS."""
    return min(max(axis.get_tick_space(), TICKS[0]), TICKS[1])


def round_ticks():
    """Round steps, as many as the axis has room for."""
    from matplotlib.ticker import MaxNLocator

    class RoundTicks(MaxNLocator):
        def __call__(self):
            # MaxNLocator counts the gaps between ticks, the one past the
            # axis's end among them: as many gaps as labels first (the
            # finest step, 0 to 6 by 1 on a 6.5 s axis), one fewer where
            # the ends fall on ticks and that would label one too many.
            low, high = sorted(self.axis.get_view_interval())
            slack = (high - low) * 1e-9
            for gaps in (room(self.axis), room(self.axis) - 1):
                self.set_params(nbins=gaps)
                ticks = super().__call__()
                if sum(low - slack <= t <= high + slack for t in ticks) <= room(self.axis):
                    break
            return ticks

    return RoundTicks(steps=ROUND_STEPS, min_n_ticks=TICKS[0])


def powers(low, high):
    """The powers of ten from low to high."""
    return range(math.ceil(math.log10(low) - 1e-9), math.floor(math.log10(high) + 1e-9) + 1)


def decade_stride(axis, low, high):
    """Every decade labelled, or every second or third: the widest stride
    the axis's room asks for that keeps TICKS[0] labels (LogLocator's own
    can leave two in view)."""
    shown = powers(low, high)
    for stride in range(math.ceil(len(shown) / room(axis)), 1, -1):
        if sum(k % stride == 0 for k in shown) >= TICKS[0]:
            return stride
    return 1


def decades(alike=()):
    """Decades at the stride the axis asks for, or the coarsest that any
    axis of `alike` asks for: axes labelled alike. One of them left with
    fewer than TICKS[0] labels is widened by labelled_alike()."""
    from matplotlib.ticker import LogLocator

    class Decades(LogLocator):
        def stride(self, vmin, vmax):
            return max([decade_stride(self.axis, vmin, vmax)]
                       + [decade_stride(other, *sorted(other.get_view_interval())) for other in alike])

        def tick_values(self, vmin, vmax):
            stride = self.stride(vmin, vmax)
            return [10.0**k for k in powers(vmin, vmax) if k % stride == 0]

    return Decades()


def labelled_alike(panels):
    """Lowers the lower end of each log y axis that its stride leaves with
    fewer than TICKS[0] labels, to a little under the third; whether any
    moved (the figure is then laid out again)."""
    moved = False
    for ax in panels:
        low, high = ax.get_ylim()
        stride = ax.yaxis.get_major_locator().stride(low, high)
        top = math.floor(math.log10(high) + 1e-9) // stride * stride
        if sum(k % stride == 0 for k in powers(low, high)) < TICKS[0]:
            ax.set_ylim(10.0 ** (top - (TICKS[0] - 1) * stride) / 1.5, high)
            moved = True
    return moved


def side_by_side(look):
    return look["size"][0] >= SIDE_BY_SIDE * look["size"][1]


def new_figure(look, shares, sharing=3):
    """Three panels lettered (a) to (c), the first `sharing` of them on one
    x axis: stacked, or side by side in a strip at least SIDE_BY_SIDE times
    as wide as high. `shares` are their heights when stacked. Returns the
    figure, the panels and those whose x axis is labelled."""
    import matplotlib.pyplot as plt

    fig = plt.figure(figsize=look["size"], layout="constrained")
    # Two points around each panel, not three: room for the panels.
    fig.get_layout_engine().set(w_pad=2 / 72, h_pad=2 / 72)
    if side_by_side(look):
        axes = fig.subplots(1, len(shares))
        below = list(axes)
    else:
        axes = fig.subplots(len(shares), 1, gridspec_kw={"height_ratios": shares})
        # A shared axis is labelled once, under the lowest panel that shares it.
        below = list(axes[sharing - 1:])
        for ax in axes[:sharing - 1]:
            ax.tick_params(labelbottom=False)
    for ax in axes[1:sharing]:
        ax.sharex(axes[0])
    for ax, letter in zip(axes, "abc"):
        ax.set_title(f"({letter})", loc="left", fontweight="bold")
        ax.grid(True, which="major", alpha=0.3)
    return fig, axes, below


def linear_y(ax):
    ax.yaxis.set_major_locator(round_ticks())


def log_y(ax, alike=()):
    ax.set_yscale("log")
    ax.yaxis.set_major_locator(decades(alike))


def draw_caption(fig, look, title, caption):
    """The title above and the caption below, for a look on screen: broken
    into lines by the figure's width in average characters."""
    width, _ = look["size"]
    per_line = max(20, int(width * 72 / (look["font"] * 0.55)))
    fig.suptitle(textwrap.fill(title, per_line), fontsize=look["font"])
    fig.supxlabel("\n".join(textwrap.fill(p, per_line) for p in caption.split("\n")), fontsize=look["font"])


def caption_text(title, paragraphs):
    return title + "\n\n" + "\n".join(paragraphs) + "\n"


def slip_figure(slip, facts, note, look):
    """The figure of velocity, slip and acceleration against time, and its caption."""
    t = slip["time(s)"]
    v = slip["velocity"]
    alive = np.nonzero(np.abs(v) > 1e-6 * np.nanmax(np.abs(v)))[0]
    end = t[alive[-1]] * 1.1 if len(alive) else t[-1]
    fig, axes, below = new_figure(look, [1, 1, 1])
    panels = [
        ("velocity", "Velocity\n(s⁻¹)", "tab:blue"),
        ("displacement", "Slip\n(normalised)", "tab:green"),
        ("acceleration", "Acceleration\n(s⁻²)", "tab:red"),
    ]
    for ax, (name, label, colour) in zip(axes, panels):
        # The backward difference has no sample before the first: its 0 is
        # no acceleration of the pulse's, and is not drawn.
        first = 1 if name == "acceleration" else 0
        ax.plot(t[first:], slip[name][first:], color=colour, label=name)
        if facts["peak"] is not None:
            ax.axvline(facts["peak"], color="grey", linestyle="--", linewidth=1)
        ax.set_ylabel(label)
        linear_y(ax)
    axes[-1].set_xlim(0, end)
    axes[-1].xaxis.set_major_locator(round_ticks())
    for ax in below:
        ax.set_xlabel(f"Time (s); {note}" if note else "Time (s)")
    title = "Gaussian slip-velocity pulse of unit area, cut at t\u00a0=\u00a00"
    told = [run_parameters(facts)]
    told.append(f"Time shown: 0 to {end:.1f} s of the record's {t[-1]:.2f} s."
                + (" Dashed: the peak." if facts["peak"] is not None else ""))
    told.append(f"(a) Velocity; it starts at {facts['v0']:.4f}, not 0: the pulse is cut at t\u00a0=\u00a00."
                if facts["v0"] is not None else "(a) Velocity; its first value is unknown (asterisks).")
    told.append(f"(b) Slip, the velocity's integral (trapezoid rule), normalised: the pulse has unit area"
                + (f"; final slip {facts['final']:.4f}, the area before t\u00a0=\u00a00 "
                   f"({1 - facts['final']:.4f}) cut off." if facts["final"] is not None else "."))
    told.append("(c) Acceleration, the velocity's backward difference; its first value, 0 by definition "
                "(no sample before it), is left out.")
    if look["captioned"]:
        draw_caption(fig, look, title, " ".join(told))
    settle(fig)
    return fig, caption_text(title, told)


def positive(values):
    """The values with zeros (and negatives) left out of a log axis."""
    shown = np.array(values, dtype=float)
    shown[~(shown > 0)] = np.nan
    return shown


def amp_figure(amp, facts, note, look):
    """The figure of the spectra beside the closed form and their deviation, and its caption."""
    f = amp["freq(Hz)"]
    # The run's sampling interval and line spacing as its files show them.
    v0, dt = facts["v0"], facts["dt"]
    spacing = (f[-1] - f[0]) / (len(f) - 1) if len(f) > 1 else f[0]
    step = step_spectrum(v0, f, dt) if v0 is not None and dt is not None else None
    # The deviation keeps to a band of low frequencies: its own axis.
    fig, (vel, acc, dev), below = new_figure(look, [2, 2, 1.4], sharing=2)
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        deviation = (amp["abs(vel)"] / amp["theory(vel)"] - 1) * 100
    curves = (
        (vel, "abs(vel)", "theory(vel)", step, "Velocity\nspectrum"),
        (acc, "abs(acc)", "theory(acc)", None if step is None else step * 2 * np.pi * f, f"Acceleration\nspectrum (s⁻¹)"),
    )
    spans = {}
    for ax, numeric, theory, reference, label in curves:
        ax.plot(f, positive(amp[numeric]), color="tab:blue", label="numeric")
        ax.plot(f, positive(amp[theory]), color="black", linestyle="--", label="closed form")
        if reference is not None:
            ax.plot(f, positive(reference), color="tab:orange", linestyle=":", label="cut at t\u00a0=\u00a00")
        # Both spectra's decades labelled alike.
        log_y(ax, [other.yaxis for other in (vel, acc) if other is not ax])
        # From a decade under the numeric spectrum's lowest line (the closed
        # form's fall far below it is cut off) up to the highest curve, and
        # above it room for the legend in the panel that holds it (below).
        largest = np.nanmax(positive(np.concatenate([amp[numeric], amp[theory]])))
        spans[ax] = (np.nanmin(positive(amp[numeric])) / 10, largest)
        ax.set_ylabel(label)
    vel.set_xscale("log")
    vel.xaxis.set_major_locator(decades())
    vel.set_xlim(f[0], f[-1])
    # The deviation from the closed form where the Gaussian (not the cut at
    # t = 0) makes the spectrum: from the first line up to where the closed
    # form last stands above the cut's spectrum.
    band = np.zeros(len(f), dtype=bool)
    if step is not None:
        above = amp["theory(vel)"] > GAUSSIAN_ABOVE_STEP * step
        if np.any(above):
            band[: np.nonzero(above)[0][-1] + 1] = True
    dev.axhline(0, color="grey", linewidth=1, zorder=0)
    dev.set_ylim(-DEVIATION_LIMIT * 1.1, DEVIATION_LIMIT * 1.1)
    linear_y(dev)
    dev.set_ylabel("Deviation (%)")
    # Stacked, (b)'s frequencies go unnamed: the lowest axis label names
    # both axes, and a line more would crowd a column's figure.
    for ax in (below if side_by_side(look) else below[-1:]):
        ax.set_xlabel(f"Frequency (Hz); {note}" if note else "Frequency (Hz)")
    title = "Amplitude spectrum of the slip velocity and acceleration beside the closed form"
    told = [run_parameters(facts),
            f"{len(f)} lines from {f[0]:.4f} to {f[-1]:.4f} Hz, {spacing:.5f} Hz apart "
            f"(1 / {1 / spacing:.2f} s, the record's length)."]
    if np.isfinite(deviation[0]):
        told.append(f"(a) Velocity spectrum (normalised slip): numeric, the closed form of the unit-area Gaussian, "
                    f"and the spectrum of the pulse's cut at t\u00a0=\u00a00; at the first line, {f[0]:.4f} Hz, "
                    f"numeric {amp['abs(vel)'][0]:.4f} against {amp['theory(vel)'][0]:.4f} "
                    f"({deviation[0]:+.1f}\u00a0%).".replace("(-", f"({MINUS}"))
    else:
        told.append("(a) Velocity spectrum (normalised slip): numeric beside the closed form; its first line is "
                    "unknown (asterisks).")
    told.append(f"(b) Acceleration spectrum (s⁻¹): numeric, 2πf times the velocity spectrum (the file's "
                "abs(acc)), not the spectrum of its acceleration column.")
    told.append(f"Cut at t\u00a0=\u00a00: the step's spectrum {v0:.4f}·dt\u00a0/\u00a0(2\u00a0sin(π\u00a0f\u00a0dt))."
                if v0 is not None else "The step's spectrum is not drawn: the first velocity is unknown (asterisks).")
    if not np.any(band):
        told.append("(c) No deviation drawn: the cut's spectrum, which bounds the pulse's band, is unknown.")
    else:
        last = f[np.nonzero(band)[0][-1]]
        shown = np.where(band, deviation, np.nan)
        off = np.abs(shown) > DEVIATION_LIMIT
        dev.plot(f, np.where(off, np.nan, shown), color="tab:blue", label="deviation")
        beyond = ""
        if np.any(off):
            dev.plot(f, np.where(off, np.sign(shown) * DEVIATION_LIMIT, np.nan), color="tab:red", marker="^",
                     linestyle="none", markersize=3, label="beyond the scale")
            beyond = f" Triangles: beyond ±{DEVIATION_LIMIT:.0f}\u00a0%."
        told.append(f"(c) The velocity spectrum's deviation from the closed form, numeric / closed form "
                    f"{MINUS} 1, in percent, up to {last:.2f} Hz: above it the cut at t\u00a0=\u00a00, not the "
                    f"pulse, makes the spectrum.{beyond}")
    # Its width spent on its curve: linear from 0 to the band's end.
    dev.set_xlim(0, f[np.nonzero(band)[0][-1]] if np.any(band) else f[-1])
    dev.xaxis.set_major_locator(round_ticks())
    if look["captioned"]:
        draw_caption(fig, look, title, " ".join(told))
    # One legend for both spectra's curves (drawn alike): inside (a) or (b),
    # or (c), in a column, a row or two, where matplotlib finds it a place
    # off the curves; else under the panels, or beside them in a strip.
    # Each place is tried on the figure laid out with it. A spectrum's panel leaves room above its
    # curves only where the legend is: a decade and a half, or as much as
    # the legend laid out there takes.
    def lay_out_with_legend(holder, columns, room_above=LEGEND_ROOM):
        for panel, (low, high) in spans.items():
            panel.set_ylim(low, high * 10 ** (room_above if panel is holder else LEGEND_ROOM_ELSEWHERE))
        legend = holder.legend(*vel.get_legend_handles_labels(), loc="best", ncol=columns) if holder else None
        lay_out(fig)
        if labelled_alike(spans):
            lay_out(fig)
        return legend

    def fits(legend, ax):
        box = legend.get_window_extent()
        return box.x0 >= ax.bbox.x0 and box.x1 <= ax.bbox.x1 and not covers_a_curve(ax, box)

    for ax, columns in ((vel, 1), (vel, 3), (vel, 2), (acc, 1), (acc, 3), (acc, 2), (dev, 1), (dev, 3), (dev, 2)):
        legend = lay_out_with_legend(ax, columns)
        if ax in spans and not fits(legend, ax):
            # As many decades above the curves as the legend's height (and
            # a line) takes of the panel's: a share q of the panel is
            # q / (1 - q) times the curves' decades. Never half the panel.
            low, high = ax.get_ylim()
            taken = (legend.get_window_extent().height + look["font"] * fig.dpi / 72) / ax.bbox.height
            needed = (math.log10(high / low) - LEGEND_ROOM) * taken / (1 - taken) if taken < 0.5 else 0
            if needed > LEGEND_ROOM:
                legend.remove()
                legend = lay_out_with_legend(ax, columns, needed)
        if fits(legend, ax):
            keep_layout(fig)
            return fig, caption_text(title, told)
        legend.remove()
    lay_out_with_legend(None, 1)
    if side_by_side(look):
        dev.legend(*vel.get_legend_handles_labels(), loc="upper left", bbox_to_anchor=(1.02, 1), borderaxespad=0)
    else:
        # A row under the lowest panel's axis label, across the figure: a
        # column beside the stacked panels would narrow each of them.
        from matplotlib.transforms import blended_transform_factory, offset_copy

        under = (dev.bbox.y0 - dev.get_tightbbox().y0) * 72 / fig.dpi + 2
        dev.legend(*vel.get_legend_handles_labels(), loc="upper center", ncol=3, borderaxespad=0,
                   bbox_to_anchor=(0.5, 0), bbox_transform=blended_transform_factory(
                       fig.transFigure, offset_copy(dev.transAxes, fig, y=-under, units="points")))
    settle(fig)
    return fig, caption_text(title, told)


def settle(fig):
    """Lays the figure out once more and keeps that layout: the figure
    checked is the figure saved, and saving it lays nothing out again."""
    lay_out(fig)
    keep_layout(fig)


def keep_layout(fig):
    """Keeps the layout just drawn. No engine at all, not matplotlib's "none"
    (a placeholder that saving still lays out for, in a draw of its own)."""
    fig.set_layout_engine(None)


def lay_out(fig):
    """Draws the figure on its layout, without rendering. Where the size
    cannot hold the panels, constrained layout gives up with a warning;
    crowding() finds what that leaves and says it in one line, so the
    warning is kept out here, and only here."""
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", message="constrained_layout not applied", category=UserWarning)
        fig.draw_without_rendering()


def covers_a_curve(ax, box):
    """Whether a point of the axes' curves lies within the box (pixels)."""
    for line in ax.get_lines():
        xy = ax.transData.transform(np.column_stack([line.get_xdata(), line.get_ydata()]).astype(float))
        # Only the points drawn: a curve beyond its axes is clipped.
        inside = ax.bbox
        xy = xy[np.all(np.isfinite(xy), axis=1) & (xy[:, 0] >= inside.x0) & (xy[:, 0] <= inside.x1)
                & (xy[:, 1] >= inside.y0) & (xy[:, 1] <= inside.y1)]
        if np.any((xy[:, 0] > box.x0) & (xy[:, 0] < box.x1) & (xy[:, 1] > box.y0) & (xy[:, 1] < box.y1)):
            return True
    return False


def labels_shown(axis):
    """The tick labels the axis draws: its major and minor ticks' within its view."""
    low, high = sorted(axis.get_view_interval())
    slack = 1e-9 * (high - low)
    shown = []
    for locs, ticks in ((axis.get_majorticklocs(), axis.get_major_ticks),
                        (axis.get_minorticklocs(), axis.get_minor_ticks)):
        shown += [tick.label1 for loc, tick in zip(locs, ticks(len(locs)))
                  if low - slack <= loc <= high + slack and tick.label1.get_visible() and tick.label1.get_text()]
    return shown


def plain_text(text):
    """A text as a message shows it: matplotlib's math markup taken out
    ("$\\mathdefault{10^{-2}}$" is "10^-2")."""
    import re

    text = re.sub(r"\$\\mathdefault\{(.*)\}\$", r"\1", text)
    return re.sub(r"\^\{([^}]*)\}", r"^\1", text).replace("\\mathdefault", "")


def crowding(fig):
    """What keeps the drawn figure from being read, or "": two texts over
    each other, a text off the picture, a legend over a curve, an axis
    with fewer labelled ticks than TICKS asks. Of the figure as last drawn
    (figures() leaves each drawn)."""
    from matplotlib.text import Text

    renderer = fig.canvas.get_renderer()
    boxes = []
    for ax in fig.axes:
        for axis in (ax.yaxis, ax.xaxis) if ax.xaxis.get_label().get_text() else (ax.yaxis,):
            shown = labels_shown(axis)
            if len(shown) < TICKS[0]:
                return f"{ax.get_title(loc='left')} has {len(shown)} labelled ticks on its {axis.axis_name} axis"
            boxes += [(t.get_text(), t.get_window_extent(renderer)) for t in shown]
        # The panel's titles are its own texts; the axis labels its axes'.
        texts = [child for child in ax.get_children() if isinstance(child, Text)] + [ax.xaxis.label, ax.yaxis.label]
        boxes += [(t.get_text(), t.get_window_extent(renderer)) for t in texts if t.get_visible() and t.get_text()]
        legend = ax.get_legend()
        if legend is not None:
            box = legend.get_window_extent(renderer)
            boxes.append(("the legend", box))
            if any(covers_a_curve(other, box) for other in fig.axes):
                return f"the legend of {ax.get_title(loc='left')} covers a curve"
    # The figure's own texts (a suptitle and a supxlabel among them).
    boxes += [(t.get_text(), t.get_window_extent(renderer)) for t in fig.texts if t.get_visible() and t.get_text()]
    whole = fig.bbox
    # The panels hold the figure's content: a legend or labels that take
    # more than half of it leave too little.
    panels = sum(ax.bbox.width * ax.bbox.height for ax in fig.axes)
    if panels < 0.5 * whole.width * whole.height:
        return f"the panels get {panels / (whole.width * whole.height):.0%} of the figure"
    for i, (text, a) in enumerate(boxes):
        if a.x0 < whole.x0 - 1 or a.x1 > whole.x1 + 1 or a.y0 < whole.y0 - 1 or a.y1 > whole.y1 + 1:
            return f"{plain_text(text)[:30]!r} runs off the picture"
        for other, b in boxes[i + 1:]:
            if a.x0 < b.x1 and b.x0 < a.x1 and a.y0 < b.y1 and b.y0 < a.y1:
                return f"{plain_text(text)[:30]!r} runs into {plain_text(other)[:30]!r}"
    return ""


def figures(directory, partial=False, look=None, said=lambda note: None, files=None):
    """Both figures of the run in `directory` as (figure, caption) (the
    second None where --partial found no amplitude file); or a Failure."""
    # Matplotlib's own notices (a cache it could not write in the home
    # directory, fonts it is building) are not the user's failures: every
    # failure is one line.
    logging.getLogger("matplotlib").setLevel(logging.ERROR)
    import matplotlib
    # Matplotlib's own defaults, whatever a matplotlibrc or style of the
    # user's says (LaTeX text, other fonts, line widths): the pictures depend
    # only on the data and the options.
    matplotlib.rcdefaults()
    matplotlib.use("Agg")
    look = {**LOOK, **(look or {})}
    font = look["font"]
    matplotlib.rcParams.update({
        # Every text at the size asked for: journals set a least size.
        "font.size": font, "axes.titlesize": font, "axes.labelsize": font, "xtick.labelsize": font,
        "ytick.labelsize": font, "legend.fontsize": font, "figure.titlesize": font, "figure.labelsize": font,
        # TrueType fonts in PDF (many journals refuse Type 3), text kept as
        # text in SVG, and SVG's element names the same from run to run.
        "pdf.fonttype": 42,
        "svg.fonttype": "none",
        "svg.hashsalt": "gsv-plot",
        # The panel letters, tick labels and axis labels close to their
        # panels: room for the panels at a column's size.
        "axes.titlepad": 1, "xtick.major.pad": 2, "ytick.major.pad": 2, "axes.labelpad": 2,
        # A legend narrow enough for a row across a column's panel.
        "legend.handlelength": 1.5, "legend.handletextpad": 0.5, "legend.columnspacing": 1.0,
    })
    from .reader import AMP_FILE, FILE_OF_HEADER, SLIP_FILE, FormatError, read_table

    tables = {}
    for name, first in ((SLIP_FILE, "time(s)"), (AMP_FILE, "freq(Hz)")):
        path = (files or {}).get(name) or os.path.join(directory, name)
        # A run ended before the spectrum leaves no amplitude file: with
        # --partial the slip file's picture is drawn alone.
        if name == AMP_FILE and not os.path.lexists(path):
            if partial:
                continue
            raise Failure(f"{path}: no such file (a run ended before its spectrum leaves none): --partial draws "
                          "the slip file's picture alone")
        try:
            table = read_table(path, partial=partial, said=said)
        except FormatError as e:
            raise Failure(str(e)) from e
        if first not in table:
            raise Failure(f"{path}: holds the table of {FILE_OF_HEADER[','.join(table)]}: the files are swapped or "
                          "renamed")
        tables[name] = (path, table)
    slip_path, slip = tables[SLIP_FILE]
    amp_path, amp = tables.get(AMP_FILE, (None, None))
    slip_note = check_whole(slip_path, slip, "time(s)")
    columns = [(slip_path, slip, "velocity")]
    amp_note = ""
    if amp is not None:
        amp_note = check_whole(amp_path, amp, "freq(Hz)")
        columns += [(amp_path, amp, "abs(vel)"), (amp_path, amp, "theory(vel)")]
    for path, table, column in columns:
        if not np.any(np.isfinite(table[column])):
            raise Failure(f"{path}: the column {column} holds no number (all asterisks)")
    # What the slip file tells of the run, found once for both figures.
    facts = slip_facts(slip, slip_note)
    slip_drawn = slip_figure(slip, facts, slip_note, look)
    amp_drawn = amp_figure(amp, facts, amp_note, look) if amp is not None else None
    return slip_drawn, amp_drawn
