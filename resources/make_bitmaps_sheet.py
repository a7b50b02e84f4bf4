"""Contact sheet of the generated bitmaps, for looking at them: mock-ups of
the mixer windows put together the way the windows paint them, the toolbar
icons on a light and a dark bar, then every bitmap enlarged."""

from make_bitmaps_raster import Image
from make_bitmaps_font import FONT3, FONT5, draw_text_centred
import make_bitmaps as mb


def by_name(images):
    return {n: images[f] for n, f, _ in mb.LOADED + mb.UNUSED}


def draw_bar(dst, led, x, y, level):
    h = led.h
    top = int(h - h * level)
    if top < h:
        dst.paste(led.crop(0, top, led.w, h - top), x, y + top)


def mock_channel(b, knob_row, levels, clip, mute, solo, readout, label, master=False):
    geo = mb.STRIP_MASTER if master else mb.STRIP_CHANNEL
    img = Image(*geo["size"])
    img.paste(b["master_back" if master else "kanalstrip"], 0, 0)
    col = geo["knob"][0]
    img.paste(b["regel_stor"], col, knob_row)
    lamp_row, ll, lr = geo["lamps"]
    if clip[0]:
        img.paste(b["clip_lampa"], ll, lamp_row)
    if clip[1]:
        img.paste(b["clip_lampa"], lr, lamp_row)
    img.paste(b["mute_down" if mute else "mute_up"], *geo["mute"])
    if geo["solo"]:
        img.paste(b["solo_down" if solo else "solo_up"], *geo["solo"])
    if label:
        draw_text_centred(img, 37, 193, label, FONT5, (0, 0, 0))
    rx, ry, rw, rh = geo["readout"]
    draw_text_centred(img, rx + rw / 2.0, ry + rh // 2 - 2, readout, FONT3, mb.CYAN)
    led_top, bl, br = geo["bars"]
    draw_bar(img, b["led"], bl, led_top, levels[0])
    draw_bar(img, b["led"], br, led_top, levels[1])
    return img


def mock_output(b, stereo, knob_row, levels, pans, mute, solo, clip):
    img = Image(53, 213)
    img.paste(b["vlmback_stereo" if stereo else "vlmback_mono"], 0, 0)
    img.paste(b["regel_stor"], 19, knob_row)
    img.paste(b["mute_down" if mute else "mute_up"], 29, 30)
    img.paste(b["solo_down" if solo else "solo_up"], 10, 30)
    if clip:
        img.paste(b["clip_lampa"], 7, 45)
    if stereo:
        img.paste(b["pan_regel"], pans[0], 10)
        img.paste(b["pan_regel"], pans[1], 20)
    else:
        img.paste(b["pan_regel"], pans[0], 15)
    draw_text_centred(img, 26.5, 161, "0", FONT3, mb.CYAN)
    draw_text_centred(img, 26.5, 181, "1+2", FONT3, mb.CYAN)
    draw_bar(img, b["led_vellmark"], 4, 52, levels[0])
    draw_bar(img, b["led_vellmark"], 33, 52, levels[1])
    return img


def mock_mixer_window(b):
    n = 3
    w = 5 + 64 * n + 64
    win = Image(w, 247, (0, 0, 0, 1.0))
    win.paste(b["background_left"], 0, 0)
    win.paste(b["background_top"].crop(0, 0, 64 * n, 6), 5, 0)
    strips = [
        mock_channel(b, 59, (0.62, 0.55), (False, False), False, False, "0", "KBX 1"),
        mock_channel(b, 72, (1.0, 0.97), (True, False), False, True, "6", "VLM 2"),
        mock_channel(b, 137, (0.1, 0.05), (False, False), True, False, "OFF", "GRC 3"),
    ]
    for i, s in enumerate(strips):
        win.paste(s, 5 + 64 * i, 6)
    win.paste(b["bottom_left"].crop(0, 0, 64 * (n - 1), 37), 5, 210)
    tx = 5 + 64 * (n - 1)
    win.paste(b["tempo_top"], tx, 210)
    win.rect(tx, 218, tx + 64, 240, (0, 0, 0))
    draw_text_centred(win, tx + 26, 222, "120", FONT5, (87, 185, 202), s=2)
    win.paste(b["tempo_up"], tx + 46, 218)
    win.paste(b["tempo_down"], tx + 47, 229)
    win.paste(b["tempo_bottom"], tx, 240)
    mx = 5 + 64 * n
    win.paste(mock_channel(b, 80, (0.8, 0.78), (False, False), False, False, "2", None, True), mx, 0)
    win.paste(b["bottom_right"], mx, 210)
    win.paste(b["tap_up"], mx + 5, 215)
    return win


def mock_output_mixer(b):
    win = Image(53 * 4, 213, (0, 0, 0, 1.0))
    win.paste(mock_output(b, True, 67, (0.7, 0.5), (7, 38), False, False, False), 0, 0)
    win.paste(mock_output(b, False, 57, (0.95, 0.95), (21,), True, False, True), 53, 0)
    win.paste(mock_output(b, True, 90, (0.3, 0.4), (15, 30), False, True, False), 106, 0)
    win.paste(mock_output(b, False, 127, (0.0, 0.0), (7,), False, False, False), 159, 0)
    return win


def mock_button_bar(b, pressed):
    w = 300
    img = Image(w, 35)
    img.paste(b["greystrip"].crop(0, 0, w, 35), 0, 0)
    img.paste(b["mixerknappDown" if pressed else "mixerknappUp"], w // 2 - 44, 10)
    return img


def toolbar(b, bg):
    names = ["new", "open", "save", None, "mixer", "metronome", None, "drummer", "plinker"]
    img = Image(9 * 44, 44, (bg[0], bg[1], bg[2], 1.0))
    x = 6
    for n in names:
        if n is None:
            img.rect(x + 4, 8, x + 5, 36, (128, 128, 128))
            x += 10
            continue
        img.paste(b[n], x, 6)
        x += 44
    return img


def checker(w, h):
    img = Image(w, h, (0, 0, 0, 1.0))
    for y in range(h):
        for x in range(w):
            v = 150 if ((x // 8) + (y // 8)) % 2 else 120
            img.set(x, y, (v, v, v))
    return img


def contact_sheet(images):
    b = by_name(images)
    parts = [
        (mock_mixer_window(b), 2),
        (mock_output_mixer(b), 2),
        (mock_button_bar(b, False), 2),
        (mock_button_bar(b, True), 2),
        (toolbar(b, (236, 236, 236)), 2),
        (toolbar(b, (50, 52, 56)), 2),
    ]
    small = [images[f] for _, f, _ in mb.LOADED if f not in
             ("bakgrund_tandor.png", "bakgrund_top.png", "bottom_left.png", "greystrip.png")]
    width = 1400
    placed = []
    x = y = 0
    row_h = 0
    for img, k in parts:
        w, h = img.w * k, img.h * k
        if x + w > width:
            x, y, row_h = 0, y + row_h + 12, 0
        placed.append((img, k, x, y))
        x += w + 12
        row_h = max(row_h, h)
    x, y, row_h = 0, y + row_h + 12, 0
    for img in small:
        k = 3 if img.w <= 64 else 2
        w, h = img.w * k, img.h * k
        if x + w > width:
            x, y, row_h = 0, y + row_h + 12, 0
        placed.append((img, k, x, y))
        x += w + 12
        row_h = max(row_h, h)
    y += row_h + 12
    tile = images["bakgrund_tandor.png"]
    placed.append((tile, 1, 0, y))
    placed.append((tile, 1, tile.w, y))
    placed.append((tile, 1, 0, y + tile.h))
    placed.append((tile, 1, tile.w, y + tile.h))
    height = y + 2 * tile.h
    sheet = Image(width, height, (90, 90, 96, 1.0))
    for img, k, px, py in placed:
        sheet.paste(checker(img.w * k, img.h * k), px, py)
        sheet.paste(img.scaled(k) if k > 1 else img, px, py)
    return sheet
