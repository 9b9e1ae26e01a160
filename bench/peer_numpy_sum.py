#!/usr/bin/python3
"""The two-tone sum table computed the obvious vectorised way with Debian's
numpy, as a peer for the sum computed into memory: the float sum of the tones'
sines, scaled to its peak, then the ceiling, as the tone sum defines it (with
numpy's sines, not the correctly rounded ones).

  bench/peer_numpy_sum.py WORDS D1 PHASE1 D2 PHASE2 BITS REPEATS

prints the median seconds of REPEATS runs of the formula alone.
"""
import statistics
import sys
import time

import numpy as np


def table(words: int, tones: list, bits: int) -> np.ndarray:
    i = np.arange(words, dtype=np.float64)
    s = np.zeros(words)
    for divisor, phase in tones:
        s += np.sin(i * 6.283185307179586 / divisor + phase)
    h = (2.0**bits - 1.0) / 2.0
    c = h / np.max(np.abs(s))
    return np.ceil(s * c + h).astype(np.uint16)


def main() -> None:
    words = int(sys.argv[1])
    tones = [(float(sys.argv[2]), float(sys.argv[3])), (float(sys.argv[4]), float(sys.argv[5]))]
    bits, repeats = int(sys.argv[6]), int(sys.argv[7])
    seconds = []
    for _ in range(repeats):
        start = time.perf_counter()
        table(words, tones, bits)
        seconds.append(time.perf_counter() - start)
    print(statistics.median(seconds))


if __name__ == "__main__":
    main()
