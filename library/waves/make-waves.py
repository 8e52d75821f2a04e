#!/usr/bin/env python3
# Writes the one-cycle audio files the library's recipes import ("Analyse Wavefile"): each is
# one period of a waveform, 16-bit mono at 48 kHz. Run from this folder; the files are kept in
# the repository so the library builds without this script.
import math, struct, wave

def write(name, samples):
    peak = max(abs(s) for s in samples) or 1.0
    with wave.open(name, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b"".join(struct.pack("<h", int(round(32000 * s / peak))) for s in samples))

N = 480  # one period of 100 Hz

# A sung "ah": harmonics of 220 Hz (the register the vowel is played in, so its formants sit
# where a voice has them around A3) weighted by three formant resonances.
V = 218  # one period of 220 Hz
def formants(freqs, widths, amps):
    out = [0.0] * V
    for h in range(1, 40):
        f = 220.0 * h
        g = sum(a / (1.0 + ((f - c) / (w / 2)) ** 2) for c, w, a in zip(freqs, widths, amps))
        for i in range(V):
            out[i] += g * math.sin(2 * math.pi * h * i / V)
    return out
write("vowel-ah.wav", formants([750, 1150, 2600], [130, 150, 250], [1.0, 0.6, 0.25]))
write("vowel-oo.wav", formants([320, 800, 2300], [90, 120, 220], [1.0, 0.35, 0.08]))

# A reed: a sine driven into a soft, lopsided clip.
write("reed.wav", [math.tanh(3.2 * math.sin(2 * math.pi * i / N) + 0.6) - math.tanh(0.6) for i in range(N)])

# A hand-drawn shape: straight segments through points (phase 0..1, level).
points = [(0.0, 0.0), (0.08, 0.9), (0.2, 0.55), (0.32, 0.8), (0.5, 0.0), (0.55, -0.95), (0.7, -0.3),
          (0.78, -0.6), (0.9, -0.1), (1.0, 0.0)]
def drawn(i):
    x = i / N
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        if x0 <= x <= x1:
            return y0 + (y1 - y0) * (x - x0) / (x1 - x0)
    return 0.0
write("drawn.wav", [drawn(i) for i in range(N)])

# pluck.wav: one period of sox's plucked string at 100 Hz, 0.1 s after the pluck:
#   sox -R -n -r 48000 -b 16 -c 1 p.wav synth 0.3 pluck 100 && sox p.wav pluck.wav trim 4800s 480s
