#!/usr/bin/env python3
"""Synthesise the metronome click sounds.

Writes the 22 files Click1_Hard.wav .. Click11_Soft.wav beside this script:
eleven timbres, each in a hard (loud, bright attack) and a soft (quieter,
rounder) variant, 44100 Hz, 16-bit PCM, mono, a few tens of milliseconds.
Only the standard library is used and every noise source has a fixed seed,
so running the script again gives the same bytes.
"""

import math
import os
import random
import struct
import wave

RATE = 44100
TWO_PI = 2.0 * math.pi


def frames(ms):
    return int(RATE * ms / 1000.0)


def envelope(n, attack_ms, decay_ms):
    """Linear attack, then exponential decay with the given time constant."""
    attack = max(1, frames(attack_ms))
    tau = max(1.0, RATE * decay_ms / 1000.0)
    out = []
    for i in range(n):
        a = i / attack if i < attack else 1.0
        out.append(a * math.exp(-max(0, i - attack) / tau))
    return out


def partials(n, freqs_amps, env, phase=0.0):
    out = []
    for i in range(n):
        t = i / RATE
        s = 0.0
        for f, a in freqs_amps:
            s += a * math.sin(TWO_PI * f * t + phase)
        out.append(s * env[i])
    return out


def noise(n, seed):
    rng = random.Random(seed)
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


def one_pole_lowpass(x, cutoff):
    k = 1.0 - math.exp(-TWO_PI * cutoff / RATE)
    y, out = 0.0, []
    for v in x:
        y += k * (v - y)
        out.append(y)
    return out


def highpass(x, cutoff):
    low = one_pole_lowpass(x, cutoff)
    return [a - b for a, b in zip(x, low)]


def bandpass(x, centre, q):
    """Two-pole resonator (constant peak gain form)."""
    r = math.exp(-math.pi * centre / (q * RATE))
    c = 2.0 * r * math.cos(TWO_PI * centre / RATE)
    y1 = y2 = 0.0
    out = []
    for v in x:
        y = (1.0 - r) * v + c * y1 - r * r * y2
        out.append(y)
        y2, y1 = y1, y
    return out


def mix(*signals):
    n = max(len(s) for s in signals)
    out = [0.0] * n
    for s in signals:
        for i, v in enumerate(s):
            out[i] += v
    return out


def scale(x, g):
    return [v * g for v in x]


# Each timbre: function(hard) -> list of floats (any level; normalised later).

def woodblock(hard):
    n = frames(60 if hard else 70)
    env = envelope(n, 0.3 if hard else 1.5, 14 if hard else 18)
    body = partials(n, [(880, 1.0), (2370, 0.35 if hard else 0.12)], env)
    return body


def rimshot(hard):
    n = frames(70)
    env = envelope(n, 0.2 if hard else 1.0, 10 if hard else 14)
    tone = partials(n, [(455, 1.0), (1180, 0.6)], env)
    crack = bandpass(noise(n, 2), 3200 if hard else 2200, 3.0)
    crack = [v * e * (6.0 if hard else 3.0) for v, e in zip(crack, envelope(n, 0.1, 6))]
    return mix(tone, crack)


def cowbell(hard):
    # Two detuned tones, the usual cowbell recipe: odd harmonics for the hard
    # variant, plain sines through a band-pass for the soft one.
    n = frames(90)
    env = envelope(n, 0.3 if hard else 2.0, 30 if hard else 25)
    harmonics = range(1, 6, 2) if hard else (1,)
    out = []
    for i in range(n):
        t = i / RATE
        s = sum((math.sin(TWO_PI * k * 562 * t) + math.sin(TWO_PI * k * 845 * t)) / k
                for k in harmonics)
        out.append(s * env[i])
    return out if hard else bandpass(out, 800, 1.5)


def beep(hard):
    n = frames(50)
    env = envelope(n, 0.5 if hard else 4.0, 40 if hard else 20)
    f = 1760 if hard else 1320
    return partials(n, [(f, 1.0)], env)


def hihat(hard):
    n = frames(60 if hard else 45)
    env = envelope(n, 0.1 if hard else 1.0, 12 if hard else 9)
    src = highpass(noise(n, 5), 7000 if hard else 4500)
    return [v * e for v, e in zip(src, env)]


def claves(hard):
    n = frames(55)
    env = envelope(n, 0.2 if hard else 1.2, 16 if hard else 12)
    return partials(n, [(2500, 1.0), (6300, 0.15 if hard else 0.0)], env)


def tick(hard):
    # A very short, dry click: a few cycles of a high tone with a noise edge.
    n = frames(25)
    env = envelope(n, 0.05 if hard else 0.6, 3 if hard else 5)
    tone = partials(n, [(3000 if hard else 2000, 1.0)], env)
    edge = [v * e * 0.5 for v, e in zip(noise(n, 7), envelope(n, 0.05, 1.0))]
    return mix(tone, edge) if hard else tone


def thump(hard):
    # A low, kick-like blip with a falling pitch.
    n = frames(90)
    env = envelope(n, 0.3 if hard else 2.0, 28 if hard else 24)
    out, phase = [], 0.0
    for i in range(n):
        f = 90 + (160 if hard else 80) * math.exp(-i / frames(12))
        phase += TWO_PI * f / RATE
        out.append(math.sin(phase) * env[i])
    return out


def bell(hard):
    # Inharmonic partials, a small triangle or agogo-like ping.
    n = frames(95)
    env = envelope(n, 0.2 if hard else 2.0, 40 if hard else 32)
    parts = [(1250, 1.0), (3410, 0.5 if hard else 0.2), (6020, 0.3 if hard else 0.05)]
    return partials(n, parts, env)


def square(hard):
    # A buzzy square blip, band-limited to a few harmonics.
    n = frames(40)
    env = envelope(n, 0.3 if hard else 3.0, 14 if hard else 12)
    f = 1000 if hard else 750
    count = 7 if hard else 2
    return partials(n, [(f * k, 1.0 / k) for k in range(1, 2 * count, 2)], env)


def snap(hard):
    # A finger-snap or shaker-like burst: band-passed noise, two quick hits.
    n = frames(60)
    src = bandpass(noise(n, 11), 2600 if hard else 1700, 2.0)
    first = envelope(n, 0.1 if hard else 1.0, 5)
    second = [0.0] * frames(8) + envelope(n - frames(8), 0.1, 6)
    gain2 = 0.45 if hard else 0.3
    return [v * (a + gain2 * b) for v, a, b in zip(src, first, second)]


TIMBRES = [woodblock, rimshot, cowbell, beep, hihat, claves, tick, thump, bell, square, snap]


def fade_out(x, ms=4.0):
    """Raised-cosine fade over the last few ms, so no click ends on a step."""
    n = min(len(x), frames(ms))
    out = list(x)
    for i in range(n):
        out[len(x) - n + i] *= 0.5 * (1.0 + math.cos(math.pi * (i + 1) / n))
    return out


def normalise(x, peak):
    m = max(abs(v) for v in x) or 1.0
    return [v * peak / m for v in x]


def write(path, samples):
    data = bytearray()
    for v in samples:
        s = int(round(v * 32767.0))
        s = max(-32768, min(32767, s))
        data += struct.pack('<h', s)
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(data))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for number, timbre in enumerate(TIMBRES, start=1):
        for hard in (True, False):
            name = 'Click%d_%s.wav' % (number, 'Hard' if hard else 'Soft')
            samples = normalise(fade_out(timbre(hard)), 0.9 if hard else 0.45)
            write(os.path.join(here, name), samples)


if __name__ == '__main__':
    main()
