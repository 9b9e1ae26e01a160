#!/usr/bin/python3
"""The spectral purity report of the sine table computed the obvious vectorised
way with Debian's numpy (rfft), as a peer for the whole-process comparison with
`quarnel-cli analyse` and as an independent check of its figures:

  bench/peer_numpy_analyse.py 1.5e9 7.5 1920

prints the same report lines as

  build/bin/quarnel-cli --divisor 7.500000 --memory-size 1920 analyse

The table is built as the sine table command builds it; the definitions are
those of the report: the plain N-point DFT of the values as written, one-sided
power, the carrier the strongest bin other than DC (the lowest on a tie), a bin
empty when its magnitude lies within the transform's rounding bound of zero.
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


def harmonic_bin(h: int, carrier: int, n: int) -> int:
    """The bin that harmonic h of the carrier folds onto."""
    b = (h * carrier) % n
    return n - b if b > n // 2 else b


def harmonic_bins(carrier: int, n: int) -> set:
    bins = set()
    for h in range(2, 11):
        b = harmonic_bin(h, carrier, n)
        if b not in (0, carrier):
            bins.add(b)
    return bins


def decibels(numerator: float, denominator: float) -> float:
    if denominator == 0.0:
        return float("inf")
    if numerator == 0.0:
        return float("-inf")
    return 10.0 * np.log10(numerator / denominator)


def empty_power(values: np.ndarray) -> float:
    """The power up to which a bin may be empty but for the rounding."""
    n = values.size
    error = 32.0 * np.log2(2.0 * n) * np.finfo(np.float64).eps * np.sqrt(n * float(np.sum(values * values)))
    return (2.0 * np.sqrt(2.0) * error) ** 2


def level(power: np.ndarray, b: int, signal: float, empty: float) -> str:
    return "-inf" if power[b] <= empty else f"{10.0 * np.log10(power[b] / signal):.2f}"


def fuller_lines(power: np.ndarray, carrier: int, n: int, clock: float, empty: float) -> None:
    n_bins = power.size
    signal = power[carrier]
    harmonics = harmonic_bins(carrier, n)
    noise = sum(float(power[k]) for k in range(1, n_bins) if k != carrier and k not in harmonics and power[k] > empty)
    print(f"SNR_dB: {decibels(signal, noise):.2f}")
    for h in range(2, 11):
        b = harmonic_bin(h, carrier, n)
        word = "dc" if b == 0 else "carrier" if b == carrier else level(power, b, signal, empty)
        print(f"Harmonic_{h}: {b / n * clock:.3f} {word}")
    others = [k for k in range(1, n_bins) if k != carrier and power[k] > empty]
    # Strongest first, equal powers lower bin first (a stable sort keeps the bins' order).
    others.sort(key=lambda k: -power[k])
    for i, k in enumerate(others[:5]):
        print(f"Spur_{i + 1}: {k / n * clock:.3f} {level(power, k, signal, empty)}")
    x = carrier / n
    sinc = lambda t: np.sin(np.pi * t) / (np.pi * t)
    print(f"Droop_dB: {20.0 * np.log10(abs(sinc(x))):.3f}")
    print(f"Image_Frequency_Hz: {clock - carrier / n * clock:.3f}")
    print(f"Image_dBc: {20.0 * np.log10(abs(sinc(1.0 - x)) / abs(sinc(x))):.2f}")


def main() -> None:
    clock, divisor, n = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
    values = table(divisor, n)
    power = one_sided_power(values)
    full_power = power.copy()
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
    fuller_lines(full_power, carrier, n, clock, empty_power(values))


if __name__ == "__main__":
    main()
