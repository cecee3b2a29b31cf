"""The figures' look by default and the range of sizes their layout is
checked over: what the options take, without drawing anything."""

# The pictures' size in inches (3000 x 2100 pixels at the default 300 dpi)
# and their text's size in points.
LOOK = {"size": (10.0, 7.0), "font": 10.0, "captioned": False}
# The sizes (inches) and text sizes (points) over which the layout is
# checked, where the width and the height are also each at least
# INCHES_PER_POINT inches a point of text. Outside them a figure is drawn
# where it fits.
LAYOUT_RANGE = {"width": (3.3, 10.0), "height": (2.5, 9.5), "font": (6.0, 11.0)}
INCHES_PER_POINT = 0.4


def in_layout_range(look):
    """Whether the layout is checked at this size and text size."""
    (width, height), font = look["size"], look["font"]
    r = LAYOUT_RANGE
    return (r["width"][0] <= width <= r["width"][1] and r["height"][0] <= height <= r["height"][1]
            and r["font"][0] <= font <= r["font"][1] and min(width, height) >= INCHES_PER_POINT * font)
