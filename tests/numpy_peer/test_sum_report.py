"""The sum report's tone levels, peak, crest factor and intermodulation
products against numpy's rfft of the same table: a two-tone sum through a
mildly cubic amplifier, so that every product holds power, rounded once."""
import math
import os
import subprocess

import numpy
import pytest

PROBE = os.environ["SUM_REPORT_PROBE"]


def two_tone_table(size, bins, bits, signed):
    """The peak-scaled sum of two sines (the second at half the first's
    amplitude, phases 90 and 180 degrees) through y = s + 0.002 s^3, as
    ceil(y c + h) codes; signed words shifted down."""
    i = numpy.arange(size, dtype=numpy.float64)
    s = sum(a * numpy.sin(i * 2.0 * math.pi * n / size + phase)
            for n, a, phase in zip(bins, (1.0, 0.5), (math.pi / 2, math.pi)))
    s = s + 0.002 * s**3
    h = (2.0**bits - 1.0) / 2.0
    codes = numpy.ceil(s * (h / numpy.max(numpy.abs(s))) + h).astype(numpy.int64)
    return codes - (2 ** (bits - 1) if signed else 0), codes, h


def power(values):
    p = numpy.abs(numpy.fft.rfft(values.astype(numpy.float64))) ** 2
    p[1:] *= 2.0
    if values.size % 2 == 0:
        p[-1] /= 2.0
    return p


def fold(b, size):
    b %= size
    return size - b if b > size // 2 else b


def report(values, clock_rate, bits, signed, bins):
    text = "\n".join(str(v) for v in values)
    out = subprocess.run([PROBE, repr(clock_rate), str(bits), "1" if signed else "0", *map(str, bins)],
                         input=text, capture_output=True, text=True, check=True).stdout
    return dict(line.split(": ", 1) for line in out.splitlines())


def level(text):
    return float(text)


@pytest.mark.parametrize("size, clock_rate, bins, bits, signed", [
    (4800, 12e9, (400, 404), 14, True),  # 1.000 and 1.010 GHz at 12 GS/s
    (4800, 12e9, (2300, 2000), 12, False),  # f1 + f2 and 2f2 - f1 fold at half the clock rate
    (1000, 1e9, (3, 400), 16, True),  # 3f1 - 2f2 folds through zero
])
def test_report_agrees_with_numpy(size, clock_rate, bins, bits, signed):
    values, codes, h = two_tone_table(size, bins, bits, signed)
    lines = report(values, clock_rate, bits, signed, bins)
    p = power(values)
    full_scale = size * size * h * h / 2.0
    for k, n in enumerate(bins, 1):
        hz, dbfs = lines[f"Tone_{k}"].split()
        assert float(hz) == pytest.approx(n / size * clock_rate, abs=0.001)
        assert level(dbfs) == pytest.approx(10 * math.log10(p[n] / full_scale), abs=0.01)
    offsets = codes - h
    peak = numpy.max(numpy.abs(offsets))
    assert level(lines["Peak_dBFS"]) == pytest.approx(20 * math.log10(peak / h), abs=0.01)
    rms = math.sqrt(numpy.mean(offsets**2))
    assert level(lines["Crest_Factor_dB"]) == pytest.approx(20 * math.log10(peak / rms), abs=0.01)
    n1, n2 = sorted(bins)
    weaker = min(p[n1], p[n2])
    products = {"IMD2_dBc": (n2 - n1, n1 + n2), "IMD3_dBc": (2 * n1 - n2, 2 * n2 - n1),
                "IMD5_dBc": (3 * n1 - 2 * n2, 3 * n2 - 2 * n1)}
    for name, pair in products.items():
        fields = lines[name].split()
        for (hz, dbc), b in zip((fields[0:2], fields[2:4]), pair):
            b = fold(b, size)
            assert float(hz) == pytest.approx(b / size * clock_rate, abs=0.001)
            assert b not in (0, n1, n2)
            assert level(dbc) == pytest.approx(10 * math.log10(p[b] / weaker), abs=0.01), name


def analog_peak(offsets, oversampling):
    """The largest |x| of the periodic band-limited interpolation of offsets
    on oversampling points a sample: the spectrum zero-padded, an even size's
    Nyquist bin split between +N/2 and -N/2."""
    size = offsets.size
    spectrum = numpy.fft.rfft(offsets)
    if size % 2 == 0:
        spectrum[-1] /= 2.0
    return numpy.max(numpy.abs(numpy.fft.irfft(spectrum, oversampling * size))) * oversampling


def comb_table(size, bins, phases_degrees, levels, bits, signed):
    """Sines at the bins, the given phases and amplitudes (of full scale),
    ceil(s h + h) codes; signed words shifted down."""
    i = numpy.arange(size, dtype=numpy.float64)
    s = sum(a * numpy.sin(i * 2.0 * math.pi * n / size + math.radians(p))
            for n, p, a in zip(bins, phases_degrees, levels))
    h = (2.0**bits - 1.0) / 2.0
    codes = numpy.clip(numpy.ceil(s * h + h), 0, 2 * h).astype(numpy.int64)
    return codes - (2 ** (bits - 1) if signed else 0), codes, h


def newman(count):
    return [90.0 + 180.0 * k * k / count for k in range(count)]


@pytest.mark.parametrize("size, bins, phases, levels, bits, signed", [
    # 32 equal tones at bins 1..32, Newman's phases: well below full scale
    (4096, range(1, 33), newman(32), [1 / 32 * 3.1] * 32, 16, False),
    # 8 tones of zero phase near full scale: the played peak passes the samples'
    (128, range(1, 9), [0.0] * 8, [0.124] * 8, 14, True),
    # tones next to half the clock rate, an odd size: the peak between the words
    (1001, (499, 497, 123), (90.0, 10.0, 200.0), (0.5, 0.3, 0.15), 12, False),
    # an even size, a tone at N/2 - 1 and unequal levels
    (256, (127, 3, 64), (45.0, 0.0, 300.0), (0.6, 0.25, 0.1), 16, True),
    # a lone tone whose samples miss its crests: 8 words a period, 22.5 degrees off
    (64, (8,), (22.5,), (0.99,), 10, False),
])
def test_analog_peak_agrees_with_numpy(size, bins, phases, levels, bits, signed):
    values, codes, h = comb_table(size, list(bins), phases, levels, bits, signed)
    lines = report(values, 1e6 * size, bits, signed, list(bins))
    offsets = (codes - h).astype(numpy.float64)
    rms = math.sqrt(numpy.mean(offsets**2))
    played = analog_peak(offsets, 16)
    assert level(lines["Analog_Peak_dBFS"]) == pytest.approx(20 * math.log10(played / h), abs=0.01)
    assert level(lines["Analog_Crest_Factor_dB"]) == pytest.approx(20 * math.log10(played / rms), abs=0.01)
    # The grid of 16 points a word finds the peak within 0.05 dB of a grid 16 times finer.
    finer = analog_peak(offsets, 256)
    assert 0.0 <= 20 * math.log10(finer / played) < 0.05


@pytest.mark.parametrize("size, bins, notches, bits", [
    # a comb at bins 1..200 with bins 90..110 left out, the notch over them
    (4096, [k for k in range(1, 201) if not 90 <= k <= 110], [(90, 110)], 16),
    # two notches, one beyond the comb, at 12 bits; an odd size
    (3001, [k for k in range(5, 400, 3) if not 200 <= k <= 230], [(200, 230), (1000, 1500)], 12),
])
def test_npr_agrees_with_numpy(size, bins, notches, bits):
    rng = numpy.random.default_rng(38)
    phases = list(rng.uniform(0.0, 360.0, len(bins)))
    values, codes, h = comb_table(size, bins, phases, [0.25 / math.sqrt(len(bins))] * len(bins), bits, False)
    p = power(values)
    tones = numpy.mean(p[bins])
    got = [float(line.split(": ")[1]) for line in
           subprocess.run([PROBE, repr(1e6 * size), str(bits), "0", *map(str, bins),
                           *[f"n:{a}:{b}" for a, b in notches]], input="\n".join(map(str, values)),
                          capture_output=True, text=True, check=True).stdout.splitlines()
           if line.startswith("NPR_dB: ")]
    assert len(got) == len(notches)
    for value, (a, b) in zip(got, notches):
        assert value == pytest.approx(10 * math.log10(tones / numpy.mean(p[a:b + 1])), abs=0.01)
