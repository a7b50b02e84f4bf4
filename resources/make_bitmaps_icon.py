"""The program's icon: a snare drum with two crossed sticks on a dark steel
tile, drawn at any size from one set of shapes in a 64-unit square, so each
size is drawn, not scaled. Used for the windows, the About box and the
desktop entry."""

from make_bitmaps_raster import (Image, clamp, mix, sd_circle, sd_ellipse, sd_rbox,  # noqa: E402
                                 sd_ring, sd_segment, sd_union)

SIZES = (16, 32, 48, 64, 128, 256)

TILE_TOP = (74, 82, 94)
TILE_BOTTOM = (34, 37, 43)
EDGE = (18, 19, 22)
CYAN = (83, 190, 248)
SHELL_LIGHT = (232, 58, 48)
SHELL_DARK = (140, 20, 24)
HEAD = (246, 244, 236)
RIM = (196, 200, 208)
STICK = (236, 206, 152)


def program_icon(size):
    img = Image(size, size)
    k = size / 64.0

    def at(v):
        return v * k

    # Lines never thinner than about a pixel, so the small sizes keep them.
    def line(w):
        return max(w * k, 0.75)

    tile = sd_rbox(at(2), at(2), at(62), at(62), at(11))
    img.shape(tile, lambda x, y: mix(TILE_TOP, TILE_BOTTOM, clamp(y / size)))
    img.shape(sd_ring(tile, line(1.5)), EDGE, 0.9)
    # A cyan line along the top edge, as the mixer's read-outs.
    img.shape(sd_rbox(at(14), at(7), at(50), at(7) + line(1.6), line(0.8)), CYAN, 0.9)

    cx, rx, ry = at(32), at(21), at(6.5)
    top, bottom = at(31), at(49)
    shell = sd_union(sd_rbox(cx - rx, top, cx + rx, bottom, 0.0), sd_ellipse(cx, bottom, rx, ry))
    img.shape(shell, lambda x, y: mix(SHELL_LIGHT, SHELL_DARK, clamp(abs(x - cx) / rx)))
    img.shape(sd_ring(shell, line(1.2)), EDGE, 0.9)
    if size >= 32:
        for dx in (-14.0, 0.0, 14.0):  # tension rods
            x = cx + at(dx)
            img.shape(sd_rbox(x - line(0.9), top + at(3), x + line(0.9), bottom + at(5), 0.3), RIM)
    # The bottom hoop: only its front half shows below the shell.
    img.shape(sd_ring(sd_ellipse(cx, bottom, rx, ry), line(1.8)), RIM, box=(0, bottom, size, size))
    head = sd_ellipse(cx, top, rx, ry)
    img.shape(head, HEAD)
    img.shape(sd_ring(head, line(1.8)), RIM)
    img.shape(sd_ring(sd_ellipse(cx, top, rx + line(0.9), ry + line(0.9)), line(0.8)), EDGE, 0.8)

    # Two sticks crossed over the head, tips resting on it.
    for (ax, ay, bx, by) in ((10.0, 11.0, 38.0, 31.0), (54.0, 11.0, 26.0, 31.0)):
        img.shape(sd_segment(at(ax), at(ay), at(bx), at(by), line(2.4)), EDGE)
        img.shape(sd_segment(at(ax), at(ay), at(bx), at(by), line(1.5)), STICK)
        img.shape(sd_circle(at(bx), at(by), line(2.3)), EDGE)
        img.shape(sd_circle(at(bx), at(by), line(1.5)), STICK)
    return img


def icon_files():
    """{file name: image} of every size."""
    return {"tandor-%d.png" % s: program_icon(s) for s in SIZES}


def xrc_text():
    """The icons' own resource index, embedded beside the bitmaps'."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.3.0.1">']
    for s in SIZES:
        lines.append('  <object class="wxBitmap" name="program_icon_%d">tandor-%d.png</object>' % (s, s))
    lines.append("</resource>")
    return ("\n".join(lines) + "\n").encode("utf-8")
