#!/usr/bin/env python3
"""Draw every bitmap the program embeds, and write their resource index.

Writes into resources/bitmaps/: one PNG per bitmap and "resources.xrc", the
index that the build compiles into the program; and into resources/icons/ the
program's icon in each size with its own index "icons.xrc". Only the standard library is
used and every texture comes from a fixed hash, so running the script again
gives the same bytes.

The mixer windows paint these bitmaps at fixed pixel positions and hit-test
fixed rectangles, so each image's size and the places of its parts (meter
segments, lamps, button faces, knob centre lines) follow the windows'
geometry, which is written down in the STRIP tables below.

    make_bitmaps.py            write the bitmaps and the index
    make_bitmaps.py --check    compare the committed files with a fresh run
    make_bitmaps.py --sheet F  also write a contact sheet (enlarged, with
                               mock-ups of the mixer windows) to F
"""

import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source folder free of caches
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from make_bitmaps_raster import (Image, clamp, hash01, mix, scale, sd_circle,  # noqa: E402
                                 sd_ellipse, sd_polygon, sd_rbox, sd_ring, sd_segment,
                                 sd_subtract, sd_union, shade, smooth_noise1)
from make_bitmaps_font import FONT3, FONT5, draw_text, draw_text_centred, text_width  # noqa: E402
import make_bitmaps_icon  # noqa: E402

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bitmaps")
ICON_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")

# ------------------------------------------------------------------ palette

STEEL = (50, 53, 58)          # channel strip face
MASTER_STEEL = (57, 54, 53)   # master strip face, a little warmer
OUTPUT_STEEL = (45, 51, 59)   # output-channel strip face, a little bluer
BAND = (44, 46, 51)           # the bands around the strips
WELL = (12, 13, 15)           # recesses: meter wells, fader slots
LCD = (8, 11, 14)             # read-out windows
CREAM = (226, 221, 201)       # scribble strip for the channel label
SCALE = (150, 155, 162)       # fader scale marks and numbers
CYAN = (83, 190, 248)         # the read-out colour the strips draw text in
RED_LIT = (255, 64, 44)
AMBER_LIT = (255, 184, 40)
GREEN_LIT = (86, 232, 96)

# ------------------------------------------------------------------ geometry

# Window geometry of the three strip kinds (pixels of the strip's window).
# knob: the fader knob's column and its top/bottom rows (the row of its top
# edge); lamps: lamp row and the two lamp columns; bars: LED top and the two
# bar columns; buttons: (x, y) of the 16-pixel squares; readout: text box.
STRIP_CHANNEL = dict(size=(64, 204), knob=(25, 33, 137), lamps=(22, 12, 41), bars=(29, 9, 38),
                     led_h=132, mute=(38, 9), solo=(10, 9), readout=(23, 164, 20, 15))
STRIP_MASTER = dict(size=(64, 210), knob=(26, 39, 143), lamps=(28, 13, 42), bars=(35, 10, 39),
                    led_h=132, mute=(39, 15), solo=None, readout=(23, 173, 20, 10))
STRIP_OUTPUT = dict(size=(53, 213), knob=(19, 47, 127), lamps=(45, 7, 36), bars=(52, 4, 33),
                    led_h=100, mute=(29, 30), solo=(10, 30), readout=(0, 156, 53, 15))

KNOB_W, KNOB_H = 19, 31
KNOB_MID = 15          # the knob's centre-line row: the scale marks align with it
LED_X0, LED_X1 = 6, 11  # lit segment columns inside a 16-pixel LED bitmap
LED_MARGIN = 3         # rows above the first and below the last segment
LED_PITCH = 3          # two lit rows, one dark
LAMP_CX, LAMP_CY, LAMP_R = 5.5, 5.5, 3.1  # clip lamp centre inside its 10x9 bitmap
PAN_W, PAN_H = 11, 13
PAN_CX, PAN_CY = 5.5, 5.5  # pan knob centre inside its bitmap
PAN_MIN, PAN_MAX = 7, 38   # a pan knob's x range
PAN_ROWS_STEREO = (10, 20)
PAN_ROW_MONO = 15


# ------------------------------------------------------------------ materials

def brushed(img, box, base, seed, amp=5.0, vertical=True, period=None):
    """Brushed metal: fine streaks along the brushing direction. Streak
    strength varies slowly along a streak, so rows (or columns) compress."""
    x0, y0, x1, y1 = box
    for y in range(y0, y1):
        for x in range(x0, x1):
            across, along = (x, y) if vertical else (y, x)
            if period:
                across %= period
            n = (hash01(seed, across) - 0.5) * 0.9
            n += (smooth_noise1(along / 37.0 + across * 3.7, seed + 1) - 0.5) * 0.6
            img.set(x, y, shade(base, round(n * amp)))


def screw(img, cx, cy, r=2.1):
    img.shape(sd_circle(cx + 0.4, cy + 0.5, r + 0.3), (0, 0, 0), 0.45)
    img.shape(sd_circle(cx, cy, r), lambda x, y: mix((150, 154, 160), (70, 73, 78),
                                                     clamp((y - cy + r) / (2 * r))))
    ang = hash01(int(cx * 7), int(cy * 13)) * math.pi
    dx, dy = math.cos(ang) * r * 0.8, math.sin(ang) * r * 0.8
    img.shape(sd_segment(cx - dx, cy - dy, cx + dx, cy + dy, 0.35), (35, 36, 40), 0.9)


def recess(img, x0, y0, x1, y1, r=1.5, fill=WELL, lip=0.22):
    """A hole in the panel: dark inside, shadowed at the top, lit lip below."""
    img.shape(sd_rbox(x0, y0 + 1, x1, y1 + 1, r), (255, 255, 255), lip)
    img.shape(sd_rbox(x0, y0, x1, y1, r), fill)
    img.shape(sd_subtract(sd_rbox(x0, y0, x1, y1, r), sd_rbox(x0, y0 + 1.2, x1, y1, r)),
              (0, 0, 0), 0.6)


def bevel_box(img, x0, y0, x1, y1, c_top, c_bottom, r=2.0, highlight=0.35):
    img.shape(sd_rbox(x0, y0 + 0.8, x1, y1 + 0.8, r), (0, 0, 0), 0.45)
    img.shape(sd_rbox(x0, y0, x1, y1, r),
              lambda x, y: mix(c_top, c_bottom, clamp((y - y0) / max(1.0, y1 - y0))))
    img.shape(sd_subtract(sd_rbox(x0, y0, x1, y1, r), sd_rbox(x0, y0 + 1.0, x1, y1, r)),
              (255, 255, 255), highlight)


# ------------------------------------------------------------------ meters

def led_colour(fraction):
    if fraction >= 0.9:
        return RED_LIT
    if fraction >= 0.72:
        return AMBER_LIT
    return GREEN_LIT


def led_segments(h):
    """(top row, colour) of each meter segment in an LED bitmap h rows high."""
    segs = []
    r = LED_MARGIN
    while r + 1 <= h - LED_MARGIN:
        segs.append((r, led_colour(1.0 - (r + 1.0) / h)))
        r += LED_PITCH
    return segs


def led_bitmap(h):
    """The lit bar: the strips draw its lower part, from the level's row down."""
    img = Image(16, h)
    for r, c in led_segments(h):
        img.rect(LED_X0 - 1, r, LED_X0, r + 2, c, 0.28)
        img.rect(LED_X1, r, LED_X1 + 1, r + 2, c, 0.28)
        img.rect(LED_X0, r, LED_X1, r + 1, shade(c, 40))
        img.rect(LED_X0, r + 1, LED_X1, r + 2, c)
        img.rect(LED_X0 + 1, r, LED_X0 + 3, r + 1, (255, 255, 255), 0.45)
    return img


def meter_well(img, bar_x, led_top, h):
    """The unlit meter printed in a strip background, exactly under the
    segments of the lit bar."""
    recess(img, bar_x + LED_X0 - 1, led_top + 1, bar_x + LED_X1 + 1, led_top + h - 1, r=1.0)
    for r, c in led_segments(h):
        dark = mix(WELL, c, 0.2)
        img.rect(bar_x + LED_X0, led_top + r, bar_x + LED_X1, led_top + r + 2, dark)


def lamp_shape(ox, oy):
    return sd_circle(ox + LAMP_CX, oy + LAMP_CY, LAMP_R)


def lamp_socket(img, ox, oy):
    """The dark clip lamp printed in a strip background under the lit one."""
    img.shape(sd_circle(ox + LAMP_CX, oy + LAMP_CY + 0.6, LAMP_R + 1.2), (255, 255, 255), 0.18)
    img.shape(sd_circle(ox + LAMP_CX, oy + LAMP_CY, LAMP_R + 1.0), (14, 14, 16))
    img.shape(lamp_shape(ox, oy), lambda x, y: mix((92, 30, 26), (48, 16, 14),
                                                   clamp((y - oy - 2.5) / 6.0)))
    img.shape(sd_circle(ox + LAMP_CX - 1.0, oy + LAMP_CY - 1.2, 1.0), (255, 255, 255), 0.22)


def clip_lamp():
    img = Image(10, 9)
    cx, cy = LAMP_CX, LAMP_CY
    img.shape(sd_circle(cx, cy, LAMP_R + 1.6), RED_LIT, 0.25, soft=1.5)
    img.shape(lamp_shape(0, 0), lambda x, y: mix((255, 170, 140), (215, 28, 18),
                                                 clamp(math.hypot(x - cx + 0.8, y - cy + 0.9) / 3.6)))
    img.shape(sd_circle(cx - 1.0, cy - 1.2, 0.9), (255, 255, 255), 0.8)
    return img


# ------------------------------------------------------------------ fader

def fader_knob():
    """The fader cap: a dark ribbed cap with a white line at the row the
    scale marks point at."""
    img = Image(KNOB_W, KNOB_H)
    body = sd_rbox(1.0, 1.0, 18.0, 30.0, 2.5)
    img.shape(sd_rbox(1.5, 2.0, 18.6, 31.0, 3.0), (0, 0, 0), 0.5, soft=1.0)

    def cap(x, y):
        # Two ridges, concave between them: light on the upper faces.
        t = (y - 1.0) / 29.0
        v = 0.5 + 0.5 * math.cos(t * 2.0 * math.pi)
        top = mix((120, 124, 130), (62, 64, 70), clamp(t * 2.0))
        side = 1.0 - 0.35 * abs((x - 9.5) / 8.5) ** 2
        return scale(mix(top, (40, 42, 46), 0.55 * (1.0 - v)), side)
    img.shape(body, cap)
    img.shape(sd_subtract(body, sd_rbox(1.0, 2.0, 18.0, 30.0, 2.5)), (255, 255, 255), 0.35)
    img.shape(sd_subtract(body, sd_rbox(1.0, 1.0, 18.0, 29.0, 2.5)), (0, 0, 0), 0.5)
    for ry in (5, 9, 21, 25):  # grip ribs
        img.rect(3, ry, 16, ry + 1, (20, 21, 24), 0.55)
        img.rect(3, ry + 1, 16, ry + 2, (255, 255, 255), 0.12)
    img.rect(2, KNOB_MID - 1, 17, KNOB_MID, (0, 0, 0), 0.5)
    img.rect(2, KNOB_MID, 17, KNOB_MID + 1, (250, 250, 250))
    img.rect(2, KNOB_MID + 1, 17, KNOB_MID + 2, (0, 0, 0), 0.35)
    return img


def fader_scale(img, geo, tick_len, label_gap):
    col, top, bottom = geo["knob"]
    slot_cx = col + KNOB_W / 2.0
    slot_l = int(slot_cx - 1.5)
    # The slot the knob runs in, from the centre line at the top row to the
    # centre line at the bottom row.
    recess(img, slot_l, top + KNOB_MID - 3, slot_l + 3, bottom + KNOB_MID + 4, r=1.4, lip=0.3)
    for db in (12, 6, 0, -6, -12, -18, -24, -30, None):
        row = bottom if db is None else top + (12 - db) * (bottom - top) // 48
        y = row + KNOB_MID
        zero = db == 0
        colour = (235, 238, 240) if zero else SCALE
        ext = 1 if zero else 0
        img.rect(slot_l - 1 - tick_len - ext, y, slot_l - 1, y + 1, colour)
        img.rect(slot_l + 4, y, slot_l + 4 + tick_len + ext, y + 1, colour)
        if db is None:
            continue
        text = str(abs(db))
        w = text_width(text, FONT3)
        right = slot_l - 1 - tick_len - label_gap
        draw_text(img, right - w, y - 2, text, FONT3, colour)


def readout_window(img, x0, y0, x1, y1):
    recess(img, x0, y0, x1, y1, r=2.0, fill=LCD, lip=0.25)
    img.shape(sd_rbox(x0 + 1, y0 + 1, x1 - 1, y0 + (y1 - y0) * 0.45, 1.5), (255, 255, 255), 0.035)


def button_seat(img, x, y):
    img.shape(sd_rbox(x - 1, y - 1, x + 17, y + 15, 3.0), (8, 8, 10), 0.55)


# ------------------------------------------------------------------ strips

def strip_face(w, h, base, seed):
    img = Image(w, h, (0, 0, 0, 1.0))
    brushed(img, (0, 0, w, h), base, seed)
    img.rect(0, 0, 1, h, (255, 255, 255), 0.16)
    img.rect(1, 0, 2, h, (255, 255, 255), 0.06)
    img.rect(w - 1, 0, w, h, (0, 0, 0), 0.55)
    img.rect(w - 2, 0, w - 1, h, (0, 0, 0), 0.2)
    return img


def strip_common(img, geo, tick_len, label_gap):
    lamp_row, lamp_l, lamp_r = geo["lamps"]
    led_top, bar_l, bar_r = geo["bars"]
    h = geo["led_h"]
    meter_well(img, bar_l, led_top, h)
    meter_well(img, bar_r, led_top, h)
    lamp_socket(img, lamp_l, lamp_row)
    lamp_socket(img, lamp_r, lamp_row)
    fader_scale(img, geo, tick_len, label_gap)
    button_seat(img, *geo["mute"])
    if geo["solo"]:
        button_seat(img, *geo["solo"])


def top_band_rows(img, x0, x1):
    """The desk's top edge above the strips; the master strip repeats it so
    that the band runs on over the master column."""
    for x in range(x0, x1):
        n = round((hash01(91, x) - 0.5) * 4)
        img.set(x, 0, (122, 126, 132))
        for y in (1, 2, 3):
            img.set(x, y, shade((70, 73, 79), n - (y - 1) * 3))
        img.set(x, 4, (46, 48, 53))
        img.set(x, 5, (20, 21, 24))


def channel_strip():
    g = STRIP_CHANNEL
    img = strip_face(64, 204, STEEL, 11)
    strip_common(img, g, tick_len=2, label_gap=2)
    screw(img, 4.5, 4.5)
    screw(img, 59.5, 4.5)
    readout_window(img, 15, 166, 52, 180)
    # Scribble strip for the drummer's label (drawn in black by the strip).
    img.shape(sd_rbox(16, 189.8, 61, 203.8, 1.5), (0, 0, 0), 0.45)
    img.shape(sd_rbox(16, 189, 61, 203, 1.5), lambda x, y: mix(CREAM, shade(CREAM, -22),
                                                              clamp((y - 189) / 14.0)))
    for yy in (193, 197, 201):
        img.rect(18, yy, 59, yy + 1, (150, 140, 120), 0.08)
    # The corner that opens the strip's menu.
    bevel_box(img, 2, 189, 14, 203, (84, 88, 95), (52, 55, 60), r=2.0)
    img.shape(sd_polygon([(4.6, 194.0), (11.4, 194.0), (8.0, 198.5)]), (205, 210, 215))
    return img


def master_strip():
    g = STRIP_MASTER
    img = strip_face(64, 210, MASTER_STEEL, 23)
    top_band_rows(img, 0, 64)
    img.rect(63, 0, 64, 210, (0, 0, 0), 0.55)
    strip_common(img, g, tick_len=2, label_gap=2)
    screw(img, 5.5, 11.5)
    screw(img, 31.5, 11.5)
    readout_window(img, 15, 173, 52, 186)
    # Name plate: the master strip draws no label of its own.
    img.shape(sd_rbox(6, 191.8, 58, 205.8, 2.0), (0, 0, 0), 0.5)
    img.shape(sd_rbox(6, 191, 58, 205, 2.0), lambda x, y: mix((150, 42, 34), (104, 26, 22),
                                                             clamp((y - 191) / 14.0)))
    img.shape(sd_subtract(sd_rbox(6, 191, 58, 205, 2.0), sd_rbox(6, 192, 58, 205, 2.0)),
              (255, 255, 255), 0.3)
    draw_text_centred(img, 32, 195, "MASTER", FONT5, (245, 236, 228))
    return img


def output_strip(stereo):
    g = STRIP_OUTPUT
    img = strip_face(53, 213, OUTPUT_STEEL, 37 if stereo else 41)
    strip_common(img, g, tick_len=2, label_gap=1)
    rows = PAN_ROWS_STEREO if stereo else (PAN_ROW_MONO,)
    for row in rows:
        cy = row + PAN_CY
        x0, x1 = PAN_MIN + PAN_CX, PAN_MAX + PAN_CX
        recess(img, x0 - 2.5, cy - 1.5, x1 + 2.5, cy + 1.5, r=1.5, lip=0.25)
        mid = int((x0 + x1) / 2.0)
        img.rect(mid, int(cy) - 4, mid + 1, int(cy) - 2, SCALE)
        draw_text(img, 2, int(cy) - 2, "L", FONT3, SCALE)
        draw_text(img, 48, int(cy) - 2, "R", FONT3, SCALE)
    readout_window(img, 5, 157, 48, 171)
    readout_window(img, 5, 176, 48, 190)
    img.shape(sd_rbox(2, 196.8, 51, 211.8, 1.5), (0, 0, 0), 0.45)
    img.shape(sd_rbox(2, 196, 51, 211, 1.5), lambda x, y: mix(CREAM, shade(CREAM, -22),
                                                             clamp((y - 196) / 15.0)))
    return img


# ------------------------------------------------------------------ buttons

def strip_button(h, letter, on, lit):
    """Mute and solo: a 16-pixel square with a lit face when on."""
    img = Image(16, h)
    face = sd_rbox(0.5, 0.5, 15.5, 13.5, 2.5)
    if on:
        img.shape(sd_rbox(-0.5, -0.5, 16.5, 14.5, 3.5), lit, 0.3, soft=1.0)
        img.shape(face, lambda x, y: mix(shade(lit, 50), scale(lit, 0.78), clamp((y - 1) / 12.0)))
        img.shape(sd_subtract(face, sd_rbox(0.5, 1.5, 15.5, 13.5, 2.5)), (255, 255, 255), 0.55)
        ink = (255, 255, 255) if lit[1] < 150 else (40, 30, 10)
    else:
        img.shape(face, lambda x, y: mix((96, 100, 107), (58, 61, 67), clamp((y - 1) / 12.0)))
        img.shape(sd_subtract(face, sd_rbox(0.5, 1.5, 15.5, 13.5, 2.5)), (255, 255, 255), 0.3)
        img.shape(sd_subtract(face, sd_rbox(0.5, 0.5, 15.5, 12.5, 2.5)), (0, 0, 0), 0.45)
        ink = (200, 204, 210)
    draw_text(img, 5 if letter != "M" else 5, 3, letter, FONT5, ink)
    return img


def pan_knob():
    img = Image(PAN_W, PAN_H)
    body = sd_rbox(1.0, 1.0, 10.0, 10.0, 2.0)
    img.shape(sd_rbox(1.3, 1.8, 10.5, 11.0, 2.2), (0, 0, 0), 0.5, soft=0.8)
    img.shape(body, lambda x, y: mix((205, 209, 214), (118, 122, 128), clamp((y - 1) / 9.0)))
    img.shape(sd_subtract(body, sd_rbox(1.0, 1.0, 10.0, 9.2, 2.0)), (0, 0, 0), 0.4)
    img.rect(5, 2, 6, 9, (30, 32, 36))
    return img


def tap_button(pressed):
    h = 27 if pressed else 32
    img = Image(55, h)
    face = sd_rbox(0.5, 0.5, 54.5, 26.5, 4.0)
    if not pressed:
        img.shape(sd_rbox(0.5, 4.0, 54.5, 31.5, 4.0), lambda x, y: mix((40, 42, 47), (22, 23, 26),
                                                                     clamp((y - 24) / 7.0)))
        top, bottom, ink = (108, 112, 120), (70, 73, 80), (218, 222, 228)
    else:
        top, bottom, ink = (62, 66, 74), (84, 88, 96), (140, 225, 255)
    img.shape(face, lambda x, y: mix(top, bottom, clamp((y - 1) / 25.0)))
    img.shape(sd_subtract(face, sd_rbox(0.5, 1.5, 54.5, 26.5, 4.0)), (255, 255, 255),
              0.15 if pressed else 0.4)
    if pressed:
        img.shape(sd_subtract(face, sd_rbox(0.5, 2.5, 54.5, 26.5, 4.0)), (0, 0, 0), 0.35)
        draw_text_centred(img, 27.5, 6, "TAP", FONT5, CYAN, s=2, alpha=0.25)
    # Tap pad texture: a faint ring around the word.
    img.shape(sd_ring(sd_rbox(4.5, 4.0, 50.5, 23.0, 3.0), 1.0), (0, 0, 0), 0.25)
    draw_text_centred(img, 27.5, 7, "TAP", FONT5, ink, s=2)
    return img


def tempo_arrow(w, h, up):
    img = Image(w, h)
    face = sd_rbox(0.5, 0.5, w - 0.5, h - 0.5, 2.0)
    img.shape(face, lambda x, y: mix((70, 74, 82), (36, 38, 43), clamp(y / h)))
    img.shape(sd_subtract(face, sd_rbox(0.5, 1.5, w - 0.5, h - 0.5, 2.0)), (255, 255, 255), 0.3)
    cx, cy = w / 2.0, h / 2.0
    if up:
        tri = [(cx - 4.0, cy + 2.2), (cx + 4.0, cy + 2.2), (cx, cy - 2.4)]
    else:
        tri = [(cx - 4.0, cy - 2.2), (cx + 4.0, cy - 2.2), (cx, cy + 2.4)]
    img.shape(sd_polygon(tri), (87, 185, 202))
    return img


def mixer_button(pressed):
    img = Image(88, 19)
    face = sd_rbox(0.5, 0.5, 87.5, 18.5, 4.0)
    if pressed:
        img.shape(face, lambda x, y: mix((40, 43, 48), (66, 70, 78), clamp(y / 18.0)))
        img.shape(sd_subtract(face, sd_rbox(0.5, 2.0, 87.5, 18.5, 4.0)), (0, 0, 0), 0.45)
        ink, knob = CYAN, (150, 220, 255)
    else:
        img.shape(face, lambda x, y: mix((110, 115, 123), (64, 67, 74), clamp(y / 18.0)))
        img.shape(sd_subtract(face, sd_rbox(0.5, 1.5, 87.5, 18.5, 4.0)), (255, 255, 255), 0.4)
        img.shape(sd_subtract(face, sd_rbox(0.5, 0.5, 87.5, 17.5, 4.0)), (0, 0, 0), 0.5)
        ink, knob = (228, 231, 236), (235, 238, 242)
    dy = 1 if pressed else 0
    # A small three-fader sign before the word.
    for i, ky in enumerate((7, 11, 5)):
        x = 13 + i * 5
        img.rect(x, 4 + dy, x + 1, 15 + dy, (20, 22, 26))
        img.rect(x - 1, ky + dy, x + 2, ky + 2 + dy, knob)
    draw_text(img, 38, 6 + dy, "MIXER", FONT5, ink)
    return img


# ------------------------------------------------------------------ bands

def band(w, h, seed, base=BAND, seams=True):
    img = Image(w, h, (0, 0, 0, 1.0))
    brushed(img, (0, 0, w, h), base, seed, amp=4.0, vertical=False)
    if seams:
        for x in range(0, w, 64):
            img.rect(x, 0, x + 1, h, (255, 255, 255), 0.07)
            if x:
                img.rect(x - 1, 0, x, h, (0, 0, 0), 0.3)
    return img


def background_top():
    img = Image(832, 6, (0, 0, 0, 1.0))
    top_band_rows(img, 0, 832)
    for x in range(64, 832, 64):
        img.rect(x - 1, 1, x, 5, (0, 0, 0), 0.35)
    return img


def bottom_left():
    img = band(768, 37, 51)
    img.rect(0, 0, 768, 1, (14, 15, 17))
    img.rect(0, 1, 768, 2, (255, 255, 255), 0.18)
    img.rect(0, 36, 768, 37, (0, 0, 0), 0.6)
    img.rect(0, 9, 768, 10, (0, 0, 0), 0.35)
    img.rect(0, 10, 768, 11, (255, 255, 255), 0.08)
    for x in range(0, 768, 64):
        screw(img, x + 8.5, 22.5)
        screw(img, x + 55.5, 22.5)
    return img


def bottom_right():
    img = band(64, 37, 53, seams=False)
    img.rect(0, 0, 64, 1, (14, 15, 17))
    img.rect(0, 1, 64, 2, (255, 255, 255), 0.18)
    img.rect(0, 36, 64, 37, (0, 0, 0), 0.6)
    img.rect(63, 0, 64, 37, (0, 0, 0), 0.55)
    # The pit the tap pad sits in (the pad is drawn at (5, 5), pressed at (5, 8)).
    img.shape(sd_rbox(3.5, 3.5, 61.5, 38.0, 5.0), (8, 8, 10), 0.85)
    return img


def tempo_top():
    img = band(64, 8, 55, seams=False)
    img.rect(0, 0, 64, 1, (14, 15, 17))
    img.rect(0, 1, 64, 2, (255, 255, 255), 0.18)
    img.rect(0, 7, 64, 8, (0, 0, 0), 0.7)
    draw_text_centred(img, 32, 2, "TEMPO", FONT3, (170, 175, 182))
    return img


def tempo_bottom():
    img = band(64, 7, 57, seams=False)
    img.rect(0, 0, 64, 1, (255, 255, 255), 0.14)
    img.rect(0, 6, 64, 7, (0, 0, 0), 0.6)
    return img


def background_left():
    img = Image(5, 247, (0, 0, 0, 1.0))
    wood = (86, 52, 32)
    for y in range(247):
        for x in range(5):
            grain = smooth_noise1(y / 9.0 + x * 5.3, 61) - 0.5
            img.set(x, y, shade(wood, round(grain * 22)))
    img.rect(0, 0, 1, 247, (0, 0, 0), 0.5)
    img.rect(1, 0, 2, 247, (255, 220, 180), 0.12)
    img.rect(4, 0, 5, 247, (0, 0, 0), 0.55)
    return img


def greystrip():
    """The bar under a drummer's editor; every column is alike, so the bar
    can be repeated sideways for editors wider than the image."""
    img = Image(808, 35, (0, 0, 0, 1.0))
    for y in range(35):
        n = round((hash01(71, y) - 0.5) * 4)
        c = shade(mix((64, 67, 73), (42, 44, 49), y / 34.0), n)
        if y == 0:
            c = (16, 17, 19)
        elif y == 1:
            c = (104, 108, 115)
        elif y == 34:
            c = (24, 25, 28)
        img.rect(0, y, 808, y + 1, c)
    return img


def main_background():
    """The main window's tile: perforated dark metal, seamless at 334 pixels."""
    n = 334
    img = Image(n, n, (0, 0, 0, 1.0))
    base = (36, 39, 44)
    for y in range(n):
        for x in range(n):
            img.set(x, y, shade(base, round((smooth_noise1(x / 41.75, 83, period=8)
                                             + smooth_noise1(y / 41.75, 84, period=8) - 1.0) * 3)))
    cells = 22
    p = n / float(cells)
    for j in range(cells):
        for i in range(cells):
            cx = (i + (0.5 if j % 2 else 0.0)) * p + p / 4.0
            cy = (j + 0.5) * p
            for ox in (-n, 0, n):
                for oy in (-n, 0, n):
                    x, y = cx + ox, cy + oy
                    if -4 < x < n + 4 and -4 < y < n + 4:
                        box = (int(x) - 4, int(y) - 4, int(x) + 5, int(y) + 5)
                        img.shape(sd_circle(x + 0.3, y + 0.6, 2.2), (255, 255, 255), 0.07, box=box)
                        img.shape(sd_circle(x, y, 2.0), (14, 15, 18), 0.9, box=box)
    return img


# ------------------------------------------------------------------ toolbar

OUTLINE = (28, 30, 34)


def outlined(img, sd, fill, width=1.0):
    img.shape(sd, fill)
    img.shape(sd_ring(sd, width), OUTLINE, 0.9)


def plus_badge(img, cx, cy):
    outlined(img, sd_circle(cx, cy, 6.0), lambda x, y: mix((110, 215, 90), (40, 150, 40),
                                                          clamp((y - cy + 6) / 12.0)))
    img.shape(sd_rbox(cx - 3.6, cy - 1.0, cx + 3.6, cy + 1.0, 0.4), (255, 255, 255))
    img.shape(sd_rbox(cx - 1.0, cy - 3.6, cx + 1.0, cy + 3.6, 0.4), (255, 255, 255))


def icon_new():
    img = Image(32, 32)
    page = sd_polygon([(6.5, 2.5), (19.5, 2.5), (25.5, 8.5), (25.5, 29.5), (6.5, 29.5)])
    outlined(img, page, lambda x, y: mix((255, 255, 255), (214, 220, 228), clamp(y / 30.0)))
    fold = sd_polygon([(19.5, 2.5), (19.5, 8.5), (25.5, 8.5)])
    outlined(img, fold, (190, 198, 208))
    for yy in (12, 16, 20):
        img.rect(10, yy, 20, yy + 1, (150, 160, 175))
    plus_badge(img, 23.5, 23.5)
    return img


def icon_open():
    img = Image(32, 32)
    back = sd_polygon([(2.5, 7.5), (11.5, 7.5), (14.0, 10.0), (26.5, 10.0), (26.5, 26.5), (2.5, 26.5)])
    outlined(img, back, (196, 140, 36))
    paper = sd_rbox(6.5, 5.5, 24.5, 20.0, 0.5)
    outlined(img, paper, (250, 250, 250))
    front = sd_polygon([(7.0, 14.5), (30.5, 14.5), (26.0, 27.0), (2.5, 27.0)])
    outlined(img, front, lambda x, y: mix((255, 214, 96), (228, 160, 40), clamp((y - 14) / 13.0)))
    return img


def icon_save():
    img = Image(32, 32)
    body = sd_polygon([(3.5, 3.5), (24.5, 3.5), (28.5, 7.5), (28.5, 28.5), (3.5, 28.5)])
    outlined(img, body, lambda x, y: mix((70, 120, 205), (36, 70, 150), clamp(y / 28.0)))
    shutter = sd_rbox(9.0, 3.5, 23.0, 12.5, 0.5)
    outlined(img, shutter, lambda x, y: mix((222, 226, 232), (160, 166, 176), clamp((y - 3) / 9.0)))
    img.shape(sd_rbox(18.0, 5.5, 21.0, 10.5, 0.3), (50, 80, 150))
    label = sd_rbox(7.5, 16.5, 24.5, 28.5, 1.0)
    outlined(img, label, (250, 250, 246))
    for yy in (20, 23, 26):
        img.rect(10, yy, 22, yy + 1, (170, 175, 190))
    return img


def icon_mixer():
    img = Image(32, 32)
    panel = sd_rbox(2.5, 2.5, 29.5, 29.5, 3.5)
    outlined(img, panel, lambda x, y: mix((78, 83, 92), (44, 47, 54), clamp(y / 29.0)))
    for i, ky in enumerate((17.0, 9.0, 13.5)):
        cx = 9.5 + i * 6.5
        img.shape(sd_rbox(cx - 1.0, 6.0, cx + 1.0, 26.0, 1.0), (10, 11, 13))
        knob = sd_rbox(cx - 3.2, ky - 2.5, cx + 3.2, ky + 2.5, 1.2)
        img.shape(knob, lambda x, y: mix((245, 247, 250), (170, 176, 186), clamp((y - ky + 2.5) / 5.0)))
        img.shape(sd_ring(knob, 0.8), (10, 11, 13), 0.8)
        img.rect(int(cx - 2), int(ky), int(cx + 3), int(ky) + 1, (230, 70, 50))
    return img


def icon_metronome():
    img = Image(32, 32)
    body = sd_polygon([(11.0, 3.0), (21.0, 3.0), (27.5, 28.5), (4.5, 28.5)])
    outlined(img, body, lambda x, y: mix((196, 120, 62), (140, 74, 34), clamp(y / 28.0)))
    face = sd_polygon([(12.8, 6.0), (19.2, 6.0), (23.0, 21.5), (9.0, 21.5)])
    img.shape(face, (246, 232, 200))
    for yy in (9, 12, 15, 18):
        img.rect(15, yy, 17, yy + 1, (150, 110, 70))
    img.shape(sd_rbox(5.0, 23.0, 27.0, 28.5, 0.5), (110, 58, 26))
    # Pendulum swung to the right, with its weight.
    img.shape(sd_segment(16.0, 23.5, 24.5, 6.0, 0.9), OUTLINE)
    wx, wy = 22.0, 11.2
    outlined(img, sd_rbox(wx - 2.6, wy - 2.0, wx + 2.6, wy + 2.0, 0.8), (214, 218, 226))
    img.shape(sd_circle(16.0, 23.5, 1.6), OUTLINE)
    return img


def icon_drum():
    img = Image(32, 32)
    # Sticks behind the drum.
    img.shape(sd_segment(5.0, 3.5, 17.0, 14.0, 1.5), OUTLINE)
    img.shape(sd_segment(5.0, 3.5, 17.0, 14.0, 0.8), (232, 200, 150))
    img.shape(sd_segment(27.0, 3.5, 15.0, 14.0, 1.5), OUTLINE)
    img.shape(sd_segment(27.0, 3.5, 15.0, 14.0, 0.8), (232, 200, 150))
    shell = sd_union(sd_rbox(3.5, 14.0, 26.5, 26.0, 0.0), sd_ellipse(15.0, 26.0, 11.5, 3.5))
    outlined(img, shell, lambda x, y: mix((225, 50, 45), (150, 20, 24), clamp(abs(x - 15.0) / 11.5)))
    for x in (7.0, 15.0, 23.0):  # tension rods
        img.shape(sd_rbox(x - 0.7, 16.0, x + 0.7, 27.0, 0.3), (226, 228, 232))
    img.shape(sd_ring(sd_ellipse(15.0, 26.0, 11.5, 3.5), 1.4), (200, 204, 210))
    head = sd_ellipse(15.0, 14.0, 11.5, 3.5)
    outlined(img, head, (244, 244, 238))
    img.shape(sd_ring(head, 1.4), (190, 194, 200))
    plus_badge(img, 25.0, 25.0)
    return img


def icon_plinker():
    img = Image(32, 32)
    frame = sd_rbox(1.5, 7.5, 30.5, 26.5, 2.0)
    outlined(img, frame, (52, 56, 64))
    for i in range(6):  # white keys
        x0 = 3.0 + i * 4.4
        img.shape(sd_rbox(x0, 11.0, x0 + 4.0, 25.0, 0.8),
                  lambda x, y: mix((255, 255, 255), (205, 210, 220), clamp((y - 11) / 14.0)))
    for i in (0, 1, 3, 4):  # black keys
        x0 = 3.0 + (i + 1) * 4.4 - 1.5
        img.shape(sd_rbox(x0, 11.0, x0 + 3.0, 19.0, 0.6), (22, 24, 28))
    # Small lamps along the top of the instrument.
    for i, c in enumerate(((80, 220, 110), (255, 200, 60), (90, 180, 255))):
        img.shape(sd_circle(6.0 + i * 4.0, 9.4, 1.0), c)
    return img


# ------------------------------------------------------------------ unused

def plain(w, h, fill, border=None, alpha=1.0):
    """Bitmaps that no window of the program paints: a flat face."""
    img = Image(w, h, (fill[0], fill[1], fill[2], alpha))
    if border and w > 2 and h > 2:
        img.rect(0, 0, w, 1, border)
        img.rect(0, h - 1, w, h, border)
        img.rect(0, 0, 1, h, border)
        img.rect(w - 1, 0, w, h, border)
    return img


def transport_button(sym):
    img = plain(80, 30, (60, 63, 70), (24, 25, 28))
    if sym == "record":
        img.shape(sd_circle(40, 15, 7), RED_LIT)
    else:
        img.shape(sd_rbox(33, 8, 47, 22, 1.0), (220, 224, 230))
    return img


def recorder_family():
    dark, edge = (40, 42, 47), (20, 21, 24)
    grey, idle = (70, 74, 82), (52, 55, 60)
    faces = [
        ("srBackground", "SoundRecorder_Background.png", 525, 299, dark),
        ("srButtonNormalize", "SoundRecorder_Normalize.png", 75, 50, grey),
        ("srButtonNormalizeInactive", "SoundRecorder_NormalizeInactive.png", 75, 25, idle),
        ("srButtonErase", "SoundRecorder_Erase.png", 51, 50, grey),
        ("srButtonEraseInactive", "SoundRecorder_EraseInactive.png", 51, 25, idle),
        ("srButtonPlay", "SoundRecorder_Play.png", 29, 87, grey),
        ("srButtonPlayInactive", "SoundRecorder_PlayInactive.png", 29, 29, idle),
        ("srButtonRecord", "SoundRecorder_Record.png", 29, 87, grey),
        ("srButtonRecordInactive", "SoundRecorder_RecordInactive.png", 29, 29, idle),
        ("srButtonStop", "SoundRecorder_Stop.png", 29, 58, grey),
        ("srButtonStopInactive", "SoundRecorder_StopInactive.png", 29, 29, idle),
        ("srButtonLoop", "SoundRecorder_Loop.png", 29, 116, grey),
        ("srButtonLoopInactive", "SoundRecorder_LoopInactive.png", 29, 29, idle),
        ("srButtonZoomIn", "SoundRecorder_ZoomIn.png", 20, 40, grey),
        ("srButtonZoomInInactive", "SoundRecorder_ZoomInInactive.png", 20, 20, idle),
        ("srButtonZoomOut", "SoundRecorder_ZoomOut.png", 20, 40, grey),
        ("srButtonZoomOutInactive", "SoundRecorder_ZoomOutInactive.png", 20, 20, idle),
        ("srCropMarkerLeft", "SoundRecorder_CropMarkerLeft.png", 12, 12, (230, 200, 60)),
        ("srCropMarkerRight", "SoundRecorder_CropMarkerRight.png", 12, 12, (230, 200, 60)),
        ("srTrigIndicator", "SoundRecorder_TrigIndicator.png", 24, 48, (60, 170, 80)),
        ("srTrigMarker", "SoundRecorder_TrigMarker.png", 9, 33, (230, 200, 60)),
        ("srLedsOff", "SoundRecorder_LedsOff.png", 120, 19, (30, 50, 34)),
        ("srLedsOn", "SoundRecorder_LedsOn.png", 118, 17, GREEN_LIT),
        ("srLoopStart", "SoundRecorder_LoopStart.png", 6, 6, (90, 180, 255)),
        ("srLoopEnd", "SoundRecorder_LoopEnd.png", 6, 6, (90, 180, 255)),
        ("srFadeStart", "SoundRecorder_FadeStart.png", 6, 6, (255, 160, 60)),
        ("srFadeEnd", "SoundRecorder_FadeEnd.png", 6, 6, (255, 160, 60)),
    ]
    return [(name, f, lambda w=w, h=h, c=c: plain(w, h, c, edge)) for name, f, w, h, c in faces]


def keyboard_family():
    faces = [
        ("exWhiteKey", "Extended_WhiteKey.png", 60, 40, (246, 246, 242), (120, 120, 120), 1.0),
        ("exBlackKey", "Extended_BlackKey.png", 60, 40, (24, 24, 26), (70, 70, 74), 1.0),
        ("exLabelBass", "Extended_LabelBass.png", 20, 150, (60, 110, 200), None, 1.0),
        ("exLabelLead", "Extended_LabelLead.png", 20, 150, (200, 90, 60), None, 1.0),
        ("exLabelDrums", "Extended_LabelDrums.png", 20, 150, (80, 170, 90), None, 1.0),
        ("exYellowTransparent", "Extended_YellowTransparent.png", 100, 100, (255, 230, 60), None, 0.35),
    ]
    return [(name, f, lambda w=w, h=h, c=c, b=b, a=a: plain(w, h, c, b, a))
            for name, f, w, h, c, b, a in faces]


# ------------------------------------------------------------------ the index

# (bitmap name, image file, drawing function), in the order of the index.
# The first 34 are the bitmaps the program's windows load.
LOADED = [
    ("background", "bakgrund_tandor.png", main_background),
    ("background_left", "bakgrund_left.png", background_left),
    ("background_top", "bakgrund_top.png", background_top),
    ("bottom_left", "bottom_left.png", bottom_left),
    ("tempo_top", "tempo_top.png", tempo_top),
    ("tempo_bottom", "tempo_bottom.png", tempo_bottom),
    ("bottom_right", "bottom_right.png", bottom_right),
    ("tap_up", "tap_knapp-u.png", lambda: tap_button(False)),
    ("tap_down", "tap_knapp-d.png", lambda: tap_button(True)),
    ("tempo_up", "tempo_up_right.png", lambda: tempo_arrow(18, 11, True)),
    ("tempo_down", "tempo_down_right.png", lambda: tempo_arrow(17, 10, False)),
    ("kanalstrip", "kanalstrip.png", channel_strip),
    ("master_back", "master.png", master_strip),
    ("regel_stor", "regel_stor.png", fader_knob),
    ("clip_lampa", "clip_lampa.png", clip_lamp),
    ("mute_up", "mute_knapp-u.png", lambda: strip_button(15, "M", False, RED_LIT)),
    ("mute_down", "mute_knapp-d.png", lambda: strip_button(15, "M", True, (232, 52, 38))),
    ("solo_up", "solo_knapp-u.png", lambda: strip_button(14, "S", False, AMBER_LIT)),
    ("solo_down", "solo_knapp-d.png", lambda: strip_button(14, "S", True, (250, 204, 40))),
    ("led", "led.png", lambda: led_bitmap(132)),
    ("led_vellmark", "led_vlm.png", lambda: led_bitmap(100)),
    ("vlmback_mono", "vlmback_mono.png", lambda: output_strip(False)),
    ("vlmback_stereo", "vlmback_stereo.png", lambda: output_strip(True)),
    ("pan_regel", "pan_regel.png", pan_knob),
    ("greystrip", "greystrip.png", greystrip),
    ("mixerknappUp", "mixerknappUp.png", lambda: mixer_button(False)),
    ("mixerknappDown", "mixerknappDown.png", lambda: mixer_button(True)),
    ("new", "new.png", icon_new),
    ("open", "open.png", icon_open),
    ("save", "save.png", icon_save),
    ("mixer", "mixer.png", icon_mixer),
    ("metronome", "metronome.png", icon_metronome),
    ("drummer", "drum.png", icon_drum),
    ("plinker", "plinker.png", icon_plinker),
]

UNUSED = [
    ("tempodisplay", "tempo_back.png", lambda: plain(64, 22, LCD, (30, 32, 36))),
    ("record", "record.png", lambda: transport_button("record")),
    ("stop", "stop.png", lambda: transport_button("stop")),
    ("led_master", "led_master.png", lambda: led_bitmap(140)),
    ("transparent", "transparent.png", lambda: Image(1, 200)),
    ("transparent2", "transparent2.png", lambda: Image(100, 200)),
] + recorder_family() + keyboard_family()

# The index names "master_back" a second time; lookups find the first.
DUPLICATE = ("master_back", "master.png")


def xrc_text():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.3.0.1">']
    entries = [(n, f) for n, f, _ in LOADED] + [DUPLICATE] + [(n, f) for n, f, _ in UNUSED]
    for name, f in entries:
        lines.append('  <object class="wxBitmap" name="%s">%s</object>' % (name, f))
    lines.append("</resource>")
    return ("\n".join(lines) + "\n").encode("utf-8")


def render_all():
    """{file name: image} of every bitmap."""
    return {f: draw() for _, f, draw in LOADED + UNUSED}


def outputs(images):
    out = {f: img.png_bytes() for f, img in images.items()}
    out["resources.xrc"] = xrc_text()
    return out


def icon_outputs():
    out = {f: img.png_bytes() for f, img in make_bitmaps_icon.icon_files().items()}
    out["icons.xrc"] = make_bitmaps_icon.xrc_text()
    return out


def check(folder, files):
    """Names of the files that differ from a fresh run, and of the extra ones."""
    bad = []
    for name, data in sorted(files.items()):
        path = os.path.join(folder, name)
        if not os.path.exists(path) or open(path, "rb").read() != data:
            bad.append("differs: " + name)
    extra = sorted(set(os.listdir(folder)) - set(files)) if os.path.isdir(folder) else []
    return bad + ["not generated: " + name for name in extra]


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as fh:
            fh.write(data)


def main(argv):
    images = render_all()
    files = outputs(images)
    icons = icon_outputs()
    if "--check" in argv:
        problems = check(OUT_DIR, files) + check(ICON_DIR, icons)
        for line in problems:
            print(line)
        return 1 if problems else 0
    write(OUT_DIR, files)
    write(ICON_DIR, icons)
    if "--sheet" in argv:
        import make_bitmaps_sheet
        path = argv[argv.index("--sheet") + 1]
        with open(path, "wb") as fh:
            fh.write(make_bitmaps_sheet.contact_sheet(images).png_bytes())
    total = sum(len(d) for d in files.values()) + sum(len(d) for d in icons.values())
    print("%d files, %d bytes" % (len(files) + len(icons), total))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
