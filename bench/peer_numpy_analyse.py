#!/usr/bin/python3
"""The spectral purity report of the sine table computed the obvious vectorised
way with Debian's numpy (rfft), as a peer for the whole-process comparison with
`quarnel-cli analyse` and as an independent check of its figures:

  bench/peer_numpy_analyse.py 1.5e9 7.5 1920

prints the same report lines as

  build/bin/quarnel-cli --divisor 7.500000 --memory-size 1920 analyse

The table is built as the sine table command builds it; the definitions are
those of the report: the plain N-point DFT of the values as written, one-sided
power, the carrier the strongest bin other than DC (the lowest on a tie).
"""
import sys

import numpy as np


def table(divisor: float, size: int) -> np.ndarray:
    x = np.arange(size, dtype=np.float64) * 6.283185307179586 / divisor
    return np.ceil(np.sin(x) * 255.5 + 255.5)


def one_sided_power(values: np.ndarray) -> np.ndarray:
    """P[k] for k = 0 .. N/2: 2|X[k]|^2, the Nyquist bin of an even N once."""
    n = values.size
    power = np.abs(np.fft.rfft(values)) ** 2
    power[1:] *= 2.0
    if n % 2 == 0:
        power[n // 2] /= 2.0
    power[0] = 0.0
    return power


def harmonic_bins(carrier: int, n: int) -> set:
    bins = set()
    for h in range(2, 11):
        b = (h * carrier) % n
        if b > n // 2:
            b = n - b
        if b not in (0, carrier):
            bins.add(b)
    return bins


def decibels(numerator: float, denominator: float) -> float:
    if denominator == 0.0:
        return float("inf")
    if numerator == 0.0:
        return float("-inf")
    return 10.0 * np.log10(numerator / denominator)


def main() -> None:
    clock, divisor, n = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
    power = one_sided_power(table(divisor, n))
    carrier = int(np.argmax(power[1:])) + 1
    signal = power[carrier]
    power[carrier] = 0.0
    spur = int(np.argmax(power[1:])) + 1
    sinad = decibels(signal, float(np.sum(power)))
    sfdr = decibels(signal, float(power[spur]))
    thd = decibels(float(sum(power[b] for b in harmonic_bins(carrier, n))), signal)
    periods = n / divisor
    print(f"Table_Words: {n}")
    print(f"Periods: {periods:.6f}")
    print(f"Wrap_Phase_Degrees: {360.0 * (periods - np.rint(periods)):.6f}")
    print(f"Carrier_Frequency_Hz: {carrier / n * clock:.3f}")
    print(f"SINAD_dB: {sinad:.2f}")
    print(f"SFDR_dBc: {sfdr:.2f}")
    print(f"Worst_Spur_Frequency_Hz: {spur / n * clock:.3f}")
    print(f"THD_dBc: {thd:.2f}")
    print(f"ENOB_bits: {(sinad - 1.76) / 6.02:.2f}")


if __name__ == "__main__":
    main()
