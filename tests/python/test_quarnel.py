"""The Python module against quarnel-cli on the same inputs: tables word for
word, files byte for byte, reports and plans value for value; its types, its
exceptions, its threads and its interruption."""

import decimal
import json
import math
import os
import signal
import subprocess
import sys
import threading
import time

import numpy
import pytest

import quarnel

CLI = os.environ["QUARNEL_CLI"]


def cli(*arguments, cwd=None):
    return subprocess.run([CLI, *arguments], capture_output=True, text=True, check=True, cwd=cwd).stdout


def cli_json(*arguments):
    return json.loads(cli("--json", *arguments))


def from_json(value):
    """A --json object as Python holds it: JSON's strings for an infinity
    ("inf", "-inf"), an integer beyond 64 bits and an error beyond the doubles
    ("1e+400") as the int or float they stand for; words stay words."""
    if isinstance(value, dict):
        return {key: from_json(item) for key, item in value.items()}
    if isinstance(value, list):
        return [from_json(item) for item in value]
    if isinstance(value, str):
        if value.isdigit():
            return int(value)
        try:
            return float(value)
        except ValueError:
            return value
    return value


def cli_object(name, *arguments):
    return from_json(cli_json(*arguments)[name])


def test_version_is_the_programs():
    assert cli("--version") == f"quarnel-cli {quarnel.__version__}\n"


@pytest.mark.parametrize("clock_rate, sine_freq", [
    ("1.500e9", "200.0e6"), (1.5e9, 200e6), (1_500_000_000, 10007), ("1e9", "3e9"), (-1.5e9, 200e6)])
def test_calculate_gives_the_programs_field_texts(clock_rate, sine_freq):
    fields = cli_json("--clock-rate", str(clock_rate), "--sine-freq", str(sine_freq), "calculate")["fields"]
    expected = {key: fields[key] for key in ("Divisor", "Min_Memory_Size", "Error_Picoseconds", "PPM")}
    assert quarnel.calculate(clock_rate, sine_freq) == expected


def test_calculate_takes_the_step_and_the_largest_size():
    fields = cli_json("--step", "64", "--max-size", "4096", "--clock-rate", "12e9", "--sine-freq", "1.4e9",
                      "calculate")["fields"]
    assert quarnel.calculate("12e9", "1.4e9", step=64, max_size=4096)["Min_Memory_Size"] == fields["Min_Memory_Size"]


@pytest.mark.parametrize("bits, signed, dtype", [
    (9, False, numpy.uint16), (8, False, numpy.uint8), (8, True, numpy.int8), (2, True, numpy.int8),
    (12, True, numpy.int16), (16, False, numpy.uint16)])
def test_table_is_the_written_file_word_for_word(tmp_path, bits, signed, dtype):
    options = ["--bits", str(bits)] + (["--signed"] if signed else [])
    cli(*options, "--divisor", "149895.073449", "--memory-size", "5000", "--file-name", "t.txt", "write",
        cwd=tmp_path)
    words = numpy.array([int(line) for line in (tmp_path / "t.txt").read_text().split()], dtype=dtype)
    table = quarnel.table("149895.073449", 5000, bits=bits, signed=signed)
    assert table.dtype == dtype and table.shape == (5000,)
    assert numpy.array_equal(table, words)


def test_shaped_table_is_the_written_file_word_for_word(tmp_path):
    cli("--phase", "90", "--amplitude", "0.5", "--bits", "12", "--signed", "--divisor", "7.3", "--memory-size",
        "1000", "--file-name", "t.txt", "write", cwd=tmp_path)
    words = [int(line) for line in (tmp_path / "t.txt").read_text().split()]
    assert list(quarnel.table("7.3", 1000, bits=12, signed=True, phase=90, amplitude="0.5")) == words


def test_table_of_no_words_is_empty():
    assert quarnel.table(7.5, 0).shape == (0,)


@pytest.mark.parametrize("format_name", ["text", "coe", "mif", "hex", "mem", "c", "csv", "bin"])
def test_write_gives_the_programs_bytes(tmp_path, format_name):
    cli("--format", format_name, "--bits", "12", "--signed", "--divisor", "7.5", "--memory-size", "1920",
        "--file-name", "cli.out", "write", cwd=tmp_path)
    quarnel.write(tmp_path / "module.out", "7.5", 1920, format=format_name, bits=12, signed=True)
    cli("--format", format_name, "--phase", "-37.5", "--amplitude", "0.7", "--divisor", "7.5", "--memory-size",
        "1920", "--file-name", "cli_shaped.out", "write", cwd=tmp_path)
    quarnel.write(str(tmp_path / "module_shaped.out"), 7.5, 1920, format=format_name, phase=-37.5, amplitude=0.7)
    assert (tmp_path / "module_shaped.out").read_bytes() == (tmp_path / "cli_shaped.out").read_bytes()
    assert (tmp_path / "module.out").read_bytes() == (tmp_path / "cli.out").read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cli.out", "cli_shaped.out", "module.out",
                                                          "module_shaped.out"]


@pytest.mark.parametrize("format_name, name", [("c", "dac0"), ("vhdl", "dac_0"), ("sv", "Dac0"), ("c", "sine_table")])
def test_write_names_the_table_as_the_program_does(tmp_path, format_name, name):
    cli("--format", format_name, "--name", name, "--divisor", "7.5", "--memory-size", "64", "--file-name", "cli.out",
        "write", cwd=tmp_path)
    quarnel.write(tmp_path / "module.out", 7.5, 64, format=format_name, name=name)
    assert (tmp_path / "module.out").read_bytes() == (tmp_path / "cli.out").read_bytes()


@pytest.mark.parametrize("format_name, name, message", [
    ("c", "0dac", 'name takes a C identifier (letters, digits and _, not first a digit), not "0dac"'),
    ("text", "sine-table", 'name takes a C identifier (letters, digits and _, not first a digit), not "sine-table"'),
    ("vhdl", "dac_", 'name "dac_" cannot name a VHDL package: a _ first, last or doubled'),
    ("vhdl", "Signal", 'name "Signal" is a reserved word of VHDL'),
    ("c", "static", 'name "static" is a reserved word of C or C++')])
def test_a_name_the_format_cannot_take_is_refused(tmp_path, format_name, name, message):
    with pytest.raises(ValueError) as caught:
        quarnel.write(tmp_path / "t.out", 7.5, 64, format=format_name, name=name)
    assert str(caught.value) == message
    assert list(tmp_path.iterdir()) == []


# Each extension that names a format, in any case; others are text.
@pytest.mark.parametrize("file_name, format_name", [
    ("t.npy", "npy"), ("t.coe", "coe"), ("t.mif", "mif"), ("t.hex", "hex"), ("t.mem", "mem"), ("t.h", "c"),
    ("t.csv", "csv"), ("t.bin", "bin"), ("t.vhd", "vhdl"), ("t.vhdl", "vhdl"), ("t.sv", "sv"), ("T.NPY", "npy"),
    ("t.txt", "text"), ("t", "text"), ("t.c", "text"), (".npy", "text")])
def test_write_takes_the_format_from_the_extension(tmp_path, file_name, format_name):
    cli("--format", format_name, "--divisor", "7.5", "--memory-size", "384", "--file-name", "cli.out", "write",
        cwd=tmp_path)
    quarnel.write(tmp_path / file_name, 7.5, 384)
    assert (tmp_path / file_name).read_bytes() == (tmp_path / "cli.out").read_bytes()


def test_a_named_format_wins_over_the_extension(tmp_path):
    cli("--divisor", "7.5", "--memory-size", "384", "--file-name", "cli.out", "write", cwd=tmp_path)
    quarnel.write(tmp_path / "t.npy", 7.5, 384, format="text")
    assert (tmp_path / "t.npy").read_bytes() == (tmp_path / "cli.out").read_bytes()


def test_plan_takes_the_phase_and_amplitude():
    arguments = ["--clock-rate", "1.5e9", "--tone", "200.1e6", "--max-size", "4096", "--bits", "8"]
    expected = cli_object("plan", *arguments, "--phase", "45", "--amplitude", "0.5", "plan")
    got = quarnel.plan(1.5e9, [200.1e6], max_size=4096, bits=8, phase=45, amplitude="0.5")
    assert got == expected
    assert got != quarnel.plan(1.5e9, [200.1e6], max_size=4096, bits=8)


def test_calculate_takes_the_least_size():
    fields = cli_json("--min-size", "2000", "--clock-rate", "1.5e9", "--sine-freq", "200e6", "calculate")["fields"]
    got = quarnel.calculate(1.5e9, 200e6, min_size=2000)
    assert got == {key: fields[key] for key in ("Divisor", "Min_Memory_Size", "Error_Picoseconds", "PPM")}
    assert got["Min_Memory_Size"] == "3840"


# A float's exact value is planned; its repr is what the messages show.
@pytest.mark.parametrize("clock_rate, tone, note", [
    (2.4e9, 1.5e9, "tone 1 (1500000000.0 Hz) is at or above half the clock rate: it plays as its alias"),
    (2.4e9, 1.3e9 + 0.1, "tone 1 (1300000000.1 Hz) is at or above half the clock rate: it plays as its alias"),
    (2.4e9, 1e100, "tone 1 (1e+100 Hz) is at or above half the clock rate: it plays as its alias")])
def test_a_float_shows_as_its_repr_in_notes(clock_rate, tone, note):
    with pytest.warns(UserWarning) as caught:
        got = quarnel.plan(clock_rate, [tone], max_size=4096)
    assert note in [str(warning.message) for warning in caught]
    assert got == cli_object("plan", "--clock-rate", repr(clock_rate), "--tone", format(decimal.Decimal(tone), "f"),
                             "--max-size", "4096", "plan")


@pytest.mark.parametrize("call, message", [
    (lambda: quarnel.plan(-0.1, [2e8]), 'the clock rate "-0.1" is not a positive finite number'),
    (lambda: quarnel.plan(1.5e9, [2e8, -1e-3]), 'tone 2 "-0.001" is not a positive finite number'),
    (lambda: quarnel.analyse(7.5, 1920, -0.1), 'the clock rate "-0.1" is not a positive number')])
def test_a_float_shows_as_its_repr_in_errors(call, message):
    with pytest.raises(quarnel.Error) as caught:
        call()
    assert str(caught.value) == message


def test_analyse_is_the_programs_report():
    expected = cli_object("analyse", "--divisor", "7.5", "--memory-size", "1920", "--bits", "10", "analyse")
    assert quarnel.analyse("7.5", 1920, "1.500e9", bits=10) == expected
    expected = cli_object("analyse", "--divisor", "7.5", "--memory-size", "1920", "--phase", "30", "--amplitude",
                          "0.9", "analyse")
    assert quarnel.analyse(7.5, 1920, 1.5e9, phase=30, amplitude=0.9) == expected


SUM_CASES = [
    # (the command line's sum options, tones_table's keywords)
    (["--bits", "14", "--signed"], dict(bits=14, signed=True)),
    (["--tone-level", "-7", "--tone-level", "-9.5", "--phase-law", "random:42"],
     dict(levels_dbfs=[-7, "-9.5"], phases="random:42")),
    (["--tone-phase", "10", "--tone-phase", "-80.25", "--amplitude", "0.8", "--bits", "8"],
     dict(phases=[10, -80.25], amplitude=0.8, bits=8)),
    (["--phase-law", "zero", "--bits", "16"], dict(phases="zero", bits=16)),
    (["--phase-law", "schroeder", "--tone-level", "-7", "--tone-level", "-12", "--bits", "16"],
     dict(phases="schroeder", levels_dbfs=[-7, -12], bits=16)),
    # The search's cap ends it: each call finds the command line's phases.
    (["--phase-law", "lowest-crest", "--crest-time", "1e6", "--tone-level", "-7", "--tone-level", "-8", "--bits",
      "16"], dict(phases="lowest-crest", crest_time=1e6, levels_dbfs=[-7, -8], bits=16)),
]


@pytest.mark.parametrize("options, keywords", SUM_CASES)
def test_tones_table_and_file_are_the_programs_sum(tmp_path, options, keywords):
    rates = ["--clock-rate", "12e9", "--tone", "1e9", "--tone", "1.01e9", "--memory-size", "4800", "--sum"]
    cli(*rates, *options, "--format", "npy", "--file-name", "cli.npy", "write", cwd=tmp_path)
    table = quarnel.tones_table("12e9", 4800, ["1e9", 1.01e9], **keywords)
    assert table.dtype == numpy.load(tmp_path / "cli.npy").dtype
    assert numpy.array_equal(table, numpy.load(tmp_path / "cli.npy"))
    quarnel.write_tones(tmp_path / "module.npy", 12e9, 4800, [1e9, "1.01e9"], **keywords)
    assert (tmp_path / "module.npy").read_bytes() == (tmp_path / "cli.npy").read_bytes()
    expected = cli_object("analyse", *rates, *options, "analyse")
    assert quarnel.analyse_tones(12e9, 4800, [1e9, 1.01e9], **keywords) == expected


@pytest.mark.parametrize("keywords, error_class, message", [
    (dict(levels_dbfs=[-1, -1]), quarnel.SumError, "the tones' sum peaks at +5.02 dBFS: lower the levels"),
    (dict(levels_dbfs=[-7]), ValueError, "levels_dbfs takes one value a tone: 1 for 2"),
    (dict(levels_dbfs=[-7, -7], amplitude=0.5), ValueError,
     "amplitude and levels_dbfs exclude each other: the tones' levels are absolute"),
    (dict(phases="random:-1"), ValueError,
     'phases takes "zero", "newman", "schroeder", "lowest-crest", "random:SEED" or a list of degrees, not "random:-1"'),
    (dict(phases=[0, 1, 2]), ValueError, "phases takes one value a tone: 3 for 2"),
    # Bytes are no list of numbers, whatever their length.
    (dict(phases=b"zero"), TypeError, "phases must be an iterable of numbers, not bytes"),
    (dict(phases=bytearray(b"ab")), TypeError, "phases must be an iterable of numbers, not bytearray"),
    (dict(levels_dbfs=b"\xf9"), TypeError, "levels_dbfs must be an iterable of numbers, not bytes"),
    # A value out of range is shown as it was written, a NaN or infinity too.
    (dict(levels_dbfs=[float("nan"), 0.0]), ValueError,
     "levels_dbfs takes finite levels of at most +3000 dBFS, not nan"),
    (dict(levels_dbfs=[0.0, float("inf")]), ValueError,
     "levels_dbfs takes finite levels of at most +3000 dBFS, not inf"),
    (dict(levels_dbfs=[4e3, 0.0]), ValueError, "levels_dbfs takes finite levels of at most +3000 dBFS, not 4000.0"),
    (dict(phases=[float("nan"), 0]), ValueError, 'phases takes a finite number of degrees, not "nan"'),
    (dict(phases="lowest-crest", crest_time=0), ValueError, "crest_time takes a number of seconds above 0, not 0"),
    (dict(crest_time=float("nan")), ValueError, "crest_time takes a number of seconds above 0, not nan"),
])
def test_a_sum_that_no_table_holds_raises(keywords, error_class, message):
    for call in (quarnel.tones_table, quarnel.analyse_tones):
        with pytest.raises(error_class) as raised:
            call(12e9, 4800, [1e9, 1.01e9], **keywords)
        assert str(raised.value) == message


def test_a_comb_is_the_programs_comb(tmp_path):
    rates = ["--clock-rate", "1e9", "--memory-size", "1000", "--sum", "--bits", "16"]
    cli(*rates, "--tone", "5e6", "--comb", "10e6,1e6,32", "--format", "npy", "--file-name", "cli.npy", "write",
        cwd=tmp_path)
    table = quarnel.tones_table("1e9", 1000, ["5e6"], comb=("10e6", "1e6", 32), bits=16)
    assert numpy.array_equal(table, numpy.load(tmp_path / "cli.npy"))
    alone = quarnel.analyse_tones(1e9, 1000, [], comb=(10e6, 1e6, 32), bits=16)
    assert alone == cli_object("analyse", *rates, "--comb", "10e6,1e6,32", "analyse")
    with pytest.raises(ValueError) as raised:
        quarnel.tones_table(1e9, 1000, [], comb=(0, 1e6, 3))
    assert str(raised.value) == "comb's start takes a positive finite number, not 0"
    with pytest.raises(TypeError):
        quarnel.tones_table(1e9, 1000, [], comb=[1e6, 1e6, 3])


def test_a_sum_that_is_zero_everywhere_raises(tmp_path):
    with pytest.raises(quarnel.SumError, match="^the tones' sum is zero at every word: "):
        quarnel.tones_table(1024, 1024, [1, 37], phases=[5.7e307, -5.7e307])
    with pytest.raises(quarnel.SumError):
        quarnel.write_tones(tmp_path / "zero.txt", 1024, 1024, [1, 37], phases=[5.7e307, -5.7e307])
    assert not (tmp_path / "zero.txt").exists()


def test_plan_is_the_programs_plan():
    expected = cli_object("plan", "--clock-rate", "2.4e9", "--tone", "100e6", "--tone", "300.001e6", "--step", "64",
                          "--min-size", "320", "--tolerance-ppm", "5", "plan")
    assert quarnel.plan("2.4e9", ["100e6", "300.001e6"], step=64, min_size=320, tolerance_ppm="5") == expected


def test_plan_takes_a_floats_exact_value():
    tone = 123456789.123  # not a binary fraction: its exact value has many more digits
    got = quarnel.plan(2.4e9, [tone], max_size=65536, tolerance_ppm=500)
    expected = cli_object("plan", "--clock-rate", "2.4e9", "--tone", format(decimal.Decimal(tone), "f"),
                          "--max-size", "65536", "--tolerance-ppm", "500", "plan")
    assert got == expected
    assert got["exact_size"] != cli_object("plan", "--clock-rate", "2.4e9", "--tone", "123456789.123", "--max-size",
                                           "65536", "--tolerance-ppm", "500", "plan")["exact_size"]


def test_plan_lists_its_candidates_and_names_the_choice():
    got = quarnel.plan("12e9", ["1.4e9", "1.1e9"], step=64, candidates=2, table_tone=2)
    assert got == cli_object("plan", "--clock-rate", "12e9", "--tone", "1.4e9", "--tone", "1.1e9", "--step", "64",
                             "--candidates", "2", "--table-tone", "2", "plan")
    assert [candidate["size"] for candidate in got["candidates"]] == [832, 960]
    # 960 words hold 88 periods of the second tone: the table the fields get.
    assert got["choice"] == {"size": 960, "table_tone": 2, "divisor": 960 / 88, "divisors": [960 / 112, 960 / 88]}
    assert [tone["divisor"] for tone in got["candidates"][1]["tones"]] == [960 / 112, 960 / 88]


def test_plans_on_several_threads_are_the_plans_on_one():
    tones = [[200e6 + 1e5 * k] for k in range(4)]
    expected = [quarnel.plan(1.5e9, t, max_size=20000) for t in tones]
    results = [None] * len(tones)

    def run(k):
        results[k] = [quarnel.plan(1.5e9, tones[k], max_size=20000) for _ in range(3)]

    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(tones))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [[e] * 3 for e in expected]


def test_plan_missing_its_tolerance_raises():
    with pytest.raises(quarnel.Error, match="is within 0.001 ppm; the best is"):
        quarnel.plan(1.5e9, ["200.1e6"], max_size=1200, tolerance_ppm=0.001)


def test_errors_are_their_classes_with_their_messages(tmp_path):
    with pytest.raises(quarnel.ConvertError, match='^"abc" is an invalid float$') as caught:
        quarnel.calculate("abc", 1)
    assert isinstance(caught.value, ValueError) and isinstance(caught.value, quarnel.Error)
    missing = str(tmp_path / "missing" / "t.txt")
    with pytest.raises(quarnel.FileError) as caught:
        quarnel.write(missing, 7.5, 1920)
    assert isinstance(caught.value, OSError)
    assert caught.value.errno == 2 and caught.value.filename == missing
    assert str(caught.value) == f'Unable to create file "{missing}": No such file or directory'
    with pytest.raises(quarnel.MathError, match="^Floating point division by zero$") as caught:
        quarnel.calculate(1.5e9, 0)
    assert isinstance(caught.value, ArithmeticError)
    with pytest.raises(quarnel.MathError, match="^Invalid floating point operation$"):
        quarnel.table(0, 4)


@pytest.mark.parametrize("call, error_class, message", [
    (lambda: quarnel.plan(1.5e9, [0]), quarnel.PlanError, 'tone 1 "0" is not a positive finite number'),
    (lambda: quarnel.plan(0, [2e8]), quarnel.PlanError, 'the clock rate "0" is not a positive finite number'),
    # A subnormal float's exact text is longer than a field reads: its repr serves.
    (lambda: quarnel.plan(1e9, [5e-324], max_size=128), quarnel.PlanError, "^no memory size up to 128 words"),
    (lambda: quarnel.plan(1.5e9, ["200.1e6"], max_size=1200, tolerance_ppm=0.001), quarnel.PlanError,
     "is within 0.001 ppm"),
    (lambda: quarnel.analyse(7.5, 3, 1.5e9), quarnel.AnalyseError, "the table is too short to analyse"),
    (lambda: quarnel.analyse(7.5, 1920, 0), quarnel.AnalyseError, 'the clock rate "0" is not a positive number'),
    (lambda: quarnel.write("t.mem", 7.5, 65537, format="lmem"), quarnel.TableError, "holds at most 65536 words"),
    (lambda: quarnel.write("t.coe", 7.5, 0, format="coe"), quarnel.TableError, "^the table is empty$"),
    (lambda: quarnel.calculate(1.5e9, 0), quarnel.MathError, "division by zero")])
def test_each_kind_of_fault_has_its_class(tmp_path, monkeypatch, call, error_class, message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error_class, match=message) as caught:
        call()
    assert type(caught.value) is error_class
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("call", [
    lambda: quarnel.table(7.5, 2**63), lambda: quarnel.table(7.5, 2**31), lambda: quarnel.table(7.5, -2**70),
    lambda: quarnel.table(7.5, 16, bits=2**64), lambda: quarnel.analyse(7.5, 2**64, 1.5e9),
    lambda: quarnel.write("x", 7.5, 2**63), lambda: quarnel.calculate(1.5e9, 2e8, step=2**63),
    lambda: quarnel.calculate(1.5e9, 2e8, max_size=2**100), lambda: quarnel.plan(1.5e9, [2e8], min_size=2**63),
    lambda: quarnel.plan(1.5e9, [2e8], step=-2**63 - 1),
    lambda: quarnel.table(7.5, 16, bits=17), lambda: quarnel.table(7.5, -1), lambda: quarnel.table(7.5, 16, bits=1),
    lambda: quarnel.write("x", 7.5, 16, format="xls"), lambda: quarnel.plan(1.5e9, []),
    lambda: quarnel.table(7.5, 16, amplitude=1.5), lambda: quarnel.table(7.5, 16, amplitude=0),
    lambda: quarnel.table(7.5, 16, phase=float("inf")), lambda: quarnel.table(7.5, 16, phase=6e307),
    lambda: quarnel.plan(1.5e9, [2e8], tolerance_ppm=-1), lambda: quarnel.calculate(1.5e9, 2e8, step=0),
    lambda: quarnel.plan(1.5e9, [2e8], candidates=0), lambda: quarnel.plan(1.5e9, [2e8, 3e8], table_tone=3),
    lambda: quarnel.plan(1.5e9, [2e8], table_tone=0)])
def test_arguments_out_of_range_are_value_errors(call):
    with pytest.raises(ValueError):
        call()


# The command line's checks, with its messages in Python's names; a float as its repr.
@pytest.mark.parametrize("call, message", [
    (lambda: quarnel.table(7.5, 16, bits=17), 'bits takes a whole number from 2 to 16, not "17"'),
    (lambda: quarnel.write("t.c", 7.5, 16, format="C"),
     'format takes one of text, coe, mif, hex, mem, c, csv, bin, vhdl, sv, lmem, npy, float, not "C"'),
    (lambda: quarnel.table(7.5, 2**70), 'size takes a whole number from 0 to 2147483647, not "1180591620717411303424"'),
    (lambda: quarnel.table(7.5, 16, phase=6e307),
     "phase 6e+307 is too large: its radians overflow a double (about 5.72e307 degrees at most)"),
    (lambda: quarnel.table(7.5, 16, phase=float("-inf")), 'phase takes a finite number of degrees, not "-inf"'),
    (lambda: quarnel.table(7.5, 16, amplitude=0.1 + 0.2 + 0.9),
     'amplitude takes a number above 0 and at most 1, not "1.2000000000000002"'),
    (lambda: quarnel.calculate(1.5e9, 2e8, step=10, max_size=5), "max_size 5 is below step 10"),
    (lambda: quarnel.plan(1.5e9, [2e8], min_size=4097, max_size=4096), "min_size 4097 is above max_size 4096"),
    (lambda: quarnel.plan(1.5e9, [2e8, 3e8], table_tone=3), 'table_tone takes a whole number from 1 to 2, not "3"')])
def test_arguments_out_of_range_say_what_they_take(call, message):
    with pytest.raises(ValueError) as caught:
        call()
    assert str(caught.value) == message


@pytest.mark.parametrize("call, message", [
    (lambda: quarnel.plan("1e9", "5"), "tones must be an iterable of numbers, not str"),
    (lambda: quarnel.plan("1e9", b"5"), "tones must be an iterable of numbers, not bytes"),
    (lambda: quarnel.plan(1e9, bytearray(b"5")), "tones must be an iterable of numbers, not bytearray"),
    (lambda: quarnel.plan(1e9, 5), "tones must be an iterable of numbers, not int"),
    (lambda: quarnel.plan(1e9, [2e8, [3e8]]), "tone 2 must be a str, an int or a float, not list"),
    (lambda: quarnel.plan(1e9, [2e8], min_size=1.0), "min_size must be an int, not float"),
    (lambda: quarnel.plan(1e9, [2e8], tolerance_ppm=[]), "tolerance_ppm must be a str, an int or a float, not list"),
    (lambda: quarnel.table(24, 384.0), "size must be an int, not float"),
    (lambda: quarnel.table(7.5, "16"), "size must be an int, not str"),
    (lambda: quarnel.table(7.5, True), "size must be an int, not bool"),
    (lambda: quarnel.table(7.5, 16, bits=9.0), "bits must be an int, not float"),
    (lambda: quarnel.table(None, 16), "divisor must be a str, an int or a float, not NoneType"),
    (lambda: quarnel.table(7.5, 16, signed=1), "signed must be a bool, not int"),
    (lambda: quarnel.table(7.5, 16, phase=b"1"), "phase must be a str, an int or a float, not bytes"),
    (lambda: quarnel.analyse(7.5, 16, 1j), "clock_rate must be a str, an int or a float, not complex"),
    (lambda: quarnel.write(3, 7.5, 16), "path must be a str, bytes or an os.PathLike, not int"),
    (lambda: quarnel.write("t", 7.5, 16, format=b"c"), "format must be a str, not bytes"),
    (lambda: quarnel.write("t", 7.5, 16, name=None), "name must be a str, not NoneType"),
    (lambda: quarnel.calculate(1.5e9, 2e8, step="128"), "step must be an int, not str")])
def test_arguments_of_the_wrong_type_are_type_errors(tmp_path, monkeypatch, call, message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message
    assert list(tmp_path.iterdir()) == []


# mypy's stubtest reads the stub beside the module and each function's
# signature: names, kinds and defaults.
def test_the_stub_matches_the_module(tmp_path):
    folder = os.path.dirname(quarnel.__file__)
    environment = dict(os.environ, MYPYPATH=folder, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-m", "mypy.stubtest", "quarnel"], capture_output=True, text=True,
                            cwd=tmp_path, env=environment, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr


def test_sizes_take_what_has_an_index():
    assert numpy.array_equal(quarnel.table(7.5, numpy.int64(1920), bits=numpy.uint8(9)), quarnel.table(7.5, 1920))


def test_numbers_take_numpys_ints_floats_and_bools():
    assert numpy.array_equal(quarnel.table(numpy.int64(8), 1920, phase=numpy.float64(0.5), signed=numpy.bool_(True)),
                             quarnel.table(8, 1920, phase=0.5, signed=True))


def test_a_name_that_is_not_utf8_is_written_as_its_bytes(tmp_path):
    cli("--divisor", "7.5", "--memory-size", "1920", "--file-name", "t.txt", "write", cwd=tmp_path)
    name = os.fsencode(tmp_path) + b"/\xff.txt"
    quarnel.write(name, 7.5, 1920)
    with open(name, "rb") as written:
        assert written.read() == (tmp_path / "t.txt").read_bytes()
    missing = os.fsencode(tmp_path) + b"/\xfe/t.txt"
    with pytest.raises(quarnel.FileError) as caught:
        quarnel.write(missing, 7.5, 1920)
    assert caught.value.errno == 2 and caught.value.filename == os.fsdecode(missing)
    assert str(caught.value) == f'Unable to create file "{os.fsdecode(missing)}": No such file or directory'


def test_a_failed_write_gives_its_errno_and_file_name():
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    with pytest.raises(quarnel.FileError) as caught:
        quarnel.write("/dev/full", 7.5, 1920)
    assert (caught.value.errno, caught.value.filename, str(caught.value)) == (28, "/dev/full", "Stream write error")


# The words 2 3 1 seven times: power at DC and the carrier only.
def test_a_clean_table_has_no_worst_spur():
    report = quarnel.analyse(3, 21, 1.5e9, bits=2)
    assert report == cli_object("analyse", "--divisor", "3", "--memory-size", "21", "--bits", "2", "analyse")
    assert report["Worst_Spur_Frequency_Hz"] is None
    assert (report["SINAD_dB"], report["SFDR_dBc"], report["ENOB_bits"], report["THD_dBc"]) == (
        math.inf, math.inf, math.inf, -math.inf)
    assert type(report["Table_Words"]) is int and type(report["SINAD_dB"]) is float
    assert report["Harmonic_2"] == {"hz": 500000000.0, "dbc": "carrier"}
    tone = quarnel.plan(1.5e9, [5e8], step=21, bits=2)["candidates"][-1]["tones"][0]
    assert (tone["pattern_words"], tone["sinad_db"], tone["sfdr_dbc"]) == (3, math.inf, math.inf)


def test_a_plan_beyond_64_bits_has_python_ints():
    # The exact size of a tone of 21 significant digits has more than 20 digits.
    arguments = ["--clock-rate", "2.4e9", "--tone", "123456789.123456789123", "--max-size", "4096", "plan"]
    expected = cli_json(*arguments)["plan"]
    assert isinstance(expected["exact_size"], str)
    got = quarnel.plan(2.4e9, ["123456789.123456789123"], max_size=4096)
    assert got == from_json(expected)
    assert type(got["exact_size"]) is int and got["exact_size"] == int(expected["exact_size"])
    assert got["exact_size"] > 2**64


def test_an_error_beyond_the_doubles_is_an_infinity():
    # The wrap error, 1.3e322 ps, which JSON writes as "1.33333e+322".
    arguments = ["--clock-rate", "1e-310", "--tone", "3e-311", "--step", "1", "--max-size", "100", "plan"]
    got = quarnel.plan("1e-310", ["3e-311"], step=1, max_size=100)
    assert got == cli_object("plan", *arguments)
    assert got["candidates"][0]["tones"][0]["wrap_error_ps"] == math.inf


def test_an_unmeasured_figure_is_none():
    # A table above the measured sizes has no SINAD or SFDR.
    tone = quarnel.plan(1e9, ["1e8"], step=2**27, max_size=2**27, candidates=1)["candidates"][0]["tones"][0]
    assert (tone["sinad_db"], tone["sfdr_dbc"]) == (None, None)


# Each thread's sizes differ from the others', so that plans are made and
# destroyed all the time; the results are those of one thread alone.
THREADED = """
import threading, quarnel
calls = [lambda i: quarnel.analyse(7.5, 1000 + i * 13, 1.5e9),
         lambda i: quarnel.plan(1.5e9, [2e8 + i * 1e5], max_size=4000),
         lambda i: quarnel.table(7.3, 5000 + i).tolist()]
steps = range(40)
expected = {(n, i): calls[n % 3](n * 40 + i) for n in range(6) for i in steps}
failures = []
def run(n):
    failures.extend((n, i) for i in steps if calls[n % 3](n * 40 + i) != expected[n, i])
threads = [threading.Thread(target=run, args=(n,)) for n in range(6)]
for thread in threads: thread.start()
for thread in threads: thread.join()
print(failures)
"""


# In a child: a planner that is not thread-safe ends the process ("double free
# or corruption") or raises a false MemoryError.
def test_threads_call_analyse_plan_and_table_at_once(tmp_path):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    for _ in range(3):
        result = subprocess.run([sys.executable, "-c", THREADED], capture_output=True, text=True, cwd=tmp_path,
                                env=environment, timeout=300)
        assert (result.returncode, result.stdout) == (0, "[]\n"), result.stderr


def memory_owner(array):
    """What finally holds an array's words: the first array along its bases that owns them, else the last base."""
    while isinstance(array, numpy.ndarray) and not array.flags.owndata:
        assert array.base is not None
        array = array.base
    return array


def test_a_table_outlives_the_calls_after_it():
    table = quarnel.table(7.5, 1920)
    signed = quarnel.table(7.5, 1920, bits=12, signed=True)
    for _ in range(3):
        quarnel.table(4, 100000)
        quarnel.analyse(7.5, 1920, 1.5e9)
    assert list(table[:15]) == [256, 446, 510, 406, 203, 35, 13, 152, 360, 499, 477, 309, 106, 2, 66]
    # The words belong to numpy or to a capsule that the array keeps, never to memory the module frees.
    for array in (table, signed):
        owner = memory_owner(array)
        assert (isinstance(owner, numpy.ndarray) and owner.flags.owndata) or type(owner).__name__ == "PyCapsule"


def test_other_threads_run_during_a_long_call():
    ticks = []
    done = threading.Event()

    def count():
        while not done.is_set():
            ticks.append(1)
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    started = len(ticks)
    quarnel.table(7.5, 8_323_072)
    quarnel.analyse(7.5, 2_000_000, 1.5e9)
    done.set()
    counter.join()
    assert len(ticks) > started


CALCULATE_INTERRUPTED = """
import os, signal, threading, quarnel
threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
result = None
try:
    result = quarnel.calculate(1.5e9, 10007, step=1, max_size=2**31 - 1)
except KeyboardInterrupt:
    print("interrupted", result)
"""


def test_an_interrupt_stops_calculate_between_steps():
    # The search of 2^31 sizes would take many seconds and return a result.
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", CALCULATE_INTERRUPTED], capture_output=True, text=True,
                            env=environment, timeout=120, check=True)
    assert result.stdout == "interrupted None\n"


INTERRUPTED = """
import os, signal, threading, quarnel
threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT)).start()
try:
    for _ in range(1000):
        quarnel.write("t.txt", 7.5, 100_000_000, format="csv")
except KeyboardInterrupt:
    print("interrupted")
"""


# A search of 2^31 sizes on two tones whose fractions need GMP: minutes unless
# the interrupt is seen between its steps.
INTERRUPTED_PLAN = """
import os, signal, threading, quarnel
threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT)).start()
try:
    quarnel.plan(1e9, ["0.3", "0.30000000000000000001"], step=1, max_size=2147483647)
except KeyboardInterrupt:
    print("interrupted")
"""


def test_an_interrupt_ends_a_long_plan(tmp_path):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", INTERRUPTED_PLAN], capture_output=True, text=True, cwd=tmp_path,
                            env=environment, timeout=60, check=True)
    assert result.stdout == "interrupted\n"


def test_an_interrupt_raises_and_leaves_no_temporary_file(tmp_path):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", INTERRUPTED], capture_output=True, text=True, cwd=tmp_path,
                            env=environment, timeout=120, check=True)
    assert result.stdout == "interrupted\n"
    assert [p.name for p in tmp_path.iterdir() if p.name.startswith(".quarnel-")] == []


# The presets as the data file holds them, and each one's words as quarnel-cli
# --instrument writes them.
def test_instruments_are_the_programs_presets(tmp_path):
    presets = quarnel.instruments()
    listed = subprocess.run([CLI, "--instrument", "list"], capture_output=True, text=True, check=True).stdout
    assert [line.split()[0] for line in listed.splitlines()] == [preset["name"] for preset in presets]
    for preset in presets:
        assert all(preset[key]["source"]["title"] for key in ("bits", "signed"))
        cli("--instrument", preset["name"], "--format", "npy", "--divisor", "7.5", "--memory-size", "64",
            "--file-name", "cli.npy", "write", cwd=tmp_path)
        quarnel.write(tmp_path / "module.npy", 7.5, 64, instrument=preset["name"])
        assert (tmp_path / "module.npy").read_bytes() == (tmp_path / "cli.npy").read_bytes(), preset["name"]
        assert numpy.array_equal(quarnel.table(7.5, 64, instrument=preset["name"]),
                                 quarnel.table(7.5, 64, bits=preset["bits"]["value"],
                                               signed=preset["signed"]["value"]))
    # A value given overrides the preset's.
    quarnel.write(tmp_path / "ten.npy", 7.5, 64, instrument="m8190a-14", bits=10, align="lsb")
    assert numpy.array_equal(numpy.load(tmp_path / "ten.npy"), quarnel.table(7.5, 64, bits=10, signed=True))
    with pytest.raises(ValueError) as caught:
        quarnel.write(tmp_path / "t.npy", 7.5, 64, instrument="list")
    assert str(caught.value).startswith('instrument takes one of m8190a-14, ')
    assert str(caught.value).endswith(', redpitaya-14, not "list"')


# The layouts and the quarter-wave table give quarnel-cli's bytes.
@pytest.mark.parametrize("options, keywords", [
    (["--format", "bin", "--align", "msb", "--endian", "big", "--bits", "14", "--signed"],
     dict(format="bin", align="msb", endian="big", bits=14, signed=True)),
    (["--format", "csv", "--no-header"], dict(format="csv", header=False)),
    (["--format", "float", "--bits", "12"], dict(format="float", bits=12)),
    (["--format", "vhdl", "--no-comment"], dict(format="vhdl", comment=False)),
    (["--format", "sv", "--amplitude", "0.5"], dict(format="sv", amplitude=0.5)),
    (["--format", "c", "--quarter-wave", "--bits", "12", "--signed"],
     dict(format="c", quarter_wave=True, bits=12, signed=True))])
def test_layouts_give_the_programs_bytes(tmp_path, options, keywords):
    cli(*options, "--divisor", "64", "--memory-size", "64", "--file-name", "cli.out", "write", cwd=tmp_path)
    quarnel.write(tmp_path / "module.out", "64", 64, **keywords)
    assert (tmp_path / "module.out").read_bytes() == (tmp_path / "cli.out").read_bytes()


@pytest.mark.parametrize("keywords, error, message", [
    (dict(format="csv", align="msb"), ValueError, 'align applies to the formats bin, npy and c, not "csv"'),
    (dict(format="mem", align="lsb"), ValueError, 'align applies to the formats bin, npy and c, not "mem"'),
    (dict(format="npy", endian="big"), ValueError, 'endian applies to the format bin, not "npy"'),
    (dict(format="npy", endian="little"), ValueError, 'endian applies to the format bin, not "npy"'),
    (dict(format="bin", header=False), ValueError, 'header=False applies to the format csv, not "bin"'),
    (dict(format="bin", endian="middle"), ValueError, "endian takes 'little' or 'big', not 'middle'"),
    (dict(quarter_wave=True, phase=90), ValueError, "quarter_wave takes no phase"),
    (dict(quarter_wave=True, divisor=7.5), quarnel.TableError,
     'a quarter-wave table needs the divisor "7.5" to be the memory size 64')])
def test_a_layout_the_format_cannot_take_is_refused(tmp_path, keywords, error, message):
    arguments = dict(divisor=64)
    arguments.update(keywords)
    divisor = arguments.pop("divisor")
    with pytest.raises(error) as caught:
        quarnel.write(tmp_path / "t.out", divisor, 64, **arguments)
    assert str(caught.value) == message
    assert list(tmp_path.iterdir()) == []


# The quarter as an array: the words of the quarter-wave file, and the period
# rebuilt from it by the README's rule is the table sampled half a word late.
def test_table_gives_the_quarter_wave_words(tmp_path):
    quarnel.write(tmp_path / "q.npy", 64, 64, bits=12, signed=True, quarter_wave=True)
    quarter = quarnel.table(64, 64, bits=12, signed=True, quarter_wave=True)
    assert quarter.dtype == numpy.int16 and quarter.shape == (16,)
    assert numpy.array_equal(numpy.load(tmp_path / "q.npy"), quarter)
    first_half = numpy.concatenate([quarter, quarter[::-1]])
    period = numpy.concatenate([first_half, -first_half])
    assert numpy.array_equal(period, quarnel.table(64, 64, bits=12, signed=True, phase="2.8125"))
    with pytest.raises(quarnel.TableError):
        quarnel.table(64, 60, quarter_wave=True)


def test_analyse_of_a_quarter_wave_table_is_the_programs():
    report = quarnel.analyse(64, 64, "1.500e9", bits=12, quarter_wave=True)
    expected = cli_object("analyse", "--divisor", "64", "--memory-size", "64", "--bits", "12", "--quarter-wave",
                          "analyse")
    assert report == expected and report["Quarter_Wave_Words"] == 16


# The search and the plan take the preset's step and sizes, as quarnel-cli does.
def test_calculate_and_plan_take_the_instruments_sizes():
    for name in ("m8190a-14", "dg1000z", "redpitaya-14"):
        assert quarnel.calculate("8e9", "1.001e9", instrument=name) == {
            key: value for key, value in cli_json("--instrument", name, "--clock-rate", "8e9", "--sine-freq",
                                                  "1.001e9", "calculate")["fields"].items()
            if key in ("Divisor", "Min_Memory_Size", "Error_Picoseconds", "PPM")}
    expected = cli_object("plan", "--instrument", "m8195a", "--clock-rate", "64e9", "--tone", "1.001e9", "plan")
    assert quarnel.plan("64e9", ["1.001e9"], instrument="m8195a") == expected
    assert quarnel.calculate("8e9", "1.001e9", instrument="m8190a-14", step=96)["Min_Memory_Size"] == cli_json(
        "--instrument", "m8190a-14", "--step", "96", "--clock-rate", "8e9", "--sine-freq", "1.001e9",
        "calculate")["fields"]["Min_Memory_Size"]


def nco_channel_from_json(channel):
    """A channel of --json's "nco" object as nco() gives it: each exact
    frequency's decimal string a decimal.Decimal."""
    def exact(value):
        return decimal.Decimal(value) if isinstance(value, str) and not value.startswith("0x") else value
    return {key: {"hz": exact(item["hz"]), "dbc": item["dbc"]} if isinstance(item, dict) else exact(item)
            for key, item in channel.items()}


def test_nco_is_the_programs_report():
    expected = cli_json("--clock-rate", "250e6", "--sine-freq", "10e6", "--accumulator-bits", "48",
                        "--rom-address-bits", "12", "--bits", "16", "--signed", "--quarter-wave", "--spurs", "3",
                        "nco")["nco"]["channels"][0]
    report = quarnel.nco("250e6", 10e6, accumulator_bits=48, rom_address_bits=12, bits=16, signed=True,
                         quarter_wave=True, spurs=3)
    assert report == nco_channel_from_json(expected)
    assert report["Played_Frequency_Hz"] == decimal.Decimal("9999999.9999997868371792719699442386627197265625")


def test_nco_refuses_what_the_program_refuses():
    with pytest.raises(ValueError, match="^frequency 500000.0 is at or above half the clock rate$"):
        quarnel.nco(1e6, 5e5)
    with pytest.raises(ValueError, match="^accumulator_bits 8 is below rom_address_bits 10$"):
        quarnel.nco(1e6, 1e3, accumulator_bits=8, rom_address_bits=10)
    with pytest.raises(ValueError, match="rom_address_bits takes a whole number from 2 to 26"):
        quarnel.nco(1e6, 1e3, rom_address_bits=27)


# A sum's plan: the same sizes, rows, crest factors and choice as quarnel-cli --sum plan.
@pytest.mark.parametrize("options, keywords", [
    ([], {}),
    (["--tone-level", "-7", "--tone-level", "-9.5", "--phase-law", "schroeder", "--bits", "12"],
     dict(levels_dbfs=[-7, "-9.5"], phases="schroeder", bits=12)),
    (["--tone-phase", "10", "--tone-phase", "-80.25", "--amplitude", "0.8", "--signed"],
     dict(phases=[10, -80.25], amplitude=0.8, signed=True)),
    (["--comb", "2e9,0.5e9,2", "--tone-level", "-12", "--tone-level", "-12", "--tone-level", "-12",
      "--tone-level", "-12"], dict(comb=(2e9, "0.5e9", 2), levels_dbfs=[-12] * 4)),
    (["--instrument", "m8190a-14"], dict(instrument="m8190a-14"))])
def test_plan_of_a_sum_is_the_programs_plan(options, keywords):
    arguments = ["--clock-rate", "12e9", "--tone", "1e9", "--tone", "1.01e9", "--max-size", "20000", "--candidates",
                 "3", "--sum", *options, "plan"]
    got = quarnel.plan("12e9", [1e9, "1.01e9"], max_size=20000, candidates=3, sum=True, **keywords)
    assert got == cli_object("plan", *arguments)
    assert all("crest_factor_db" in candidate for candidate in got["candidates"])
    rows = got["candidates"][-1]["tones"]
    assert got["choice"]["divisors"] == [row["divisor"] for row in rows] and len(rows) >= 2


# What quarnel-cli refuses of a sum's plan (exit 2), plan refuses as a ValueError.
@pytest.mark.parametrize("options, keywords, message", [
    (["--tone-level", "0", "--tone-level", "0"], dict(levels_dbfs=[0, 0]), "levels_dbfs needs sum=True"),
    (["--phase-law", "zero"], dict(phases="zero"), "phases needs sum=True"),
    (["--comb", "1e6,1e6,2"], dict(comb=(1e6, 1e6, 2)), "comb needs sum=True"),
    (["--sum", "--table-tone", "2"], dict(sum=True, table_tone=2),
     "sum takes no table_tone: the table is the sum of every tone"),
    (["--sum", "--phase", "90"], dict(sum=True, phase=90), "sum takes no phase: the phases are the tones' (phases)"),
    (["--sum", "--tone-level", "-7", "--tone-level", "-7", "--amplitude", "0.5"],
     dict(sum=True, levels_dbfs=[-7, -7], amplitude=0.5),
     "amplitude and levels_dbfs exclude each other: the tones' levels are absolute"),
    (["--sum", "--tone-level", "-7"], dict(sum=True, levels_dbfs=[-7]), "levels_dbfs takes one value a tone: 1 for 2")])
def test_a_sums_plan_refuses_what_the_program_refuses(options, keywords, message):
    arguments = [CLI, "--clock-rate", "12e9", "--tone", "1e9", "--tone", "1.01e9", "--max-size", "20000", *options,
                 "plan"]
    assert subprocess.run(arguments, capture_output=True).returncode == 2
    with pytest.raises(ValueError) as caught:
        quarnel.plan("12e9", [1e9, 1.01e9], max_size=20000, **keywords)
    assert str(caught.value) == message


# write_tones takes write's layout and the instrument's word: quarnel-cli --sum write's bytes.
@pytest.mark.parametrize("options, keywords", [
    (["--format", "bin", "--align", "msb", "--endian", "big", "--bits", "14", "--signed"],
     dict(format="bin", align="msb", endian="big", bits=14, signed=True)),
    (["--format", "csv", "--no-header"], dict(format="csv", header=False)),
    (["--format", "c", "--no-comment", "--bits", "12"], dict(format="c", comment=False, bits=12)),
    (["--format", "vhdl"], dict(format="vhdl")),
    (["--instrument", "m8190a-14", "--format", "npy"], dict(instrument="m8190a-14", format="npy")),
    (["--instrument", "m8190a-14", "--format", "bin"], dict(instrument="m8190a-14", format="bin")),
    (["--instrument", "m8190a-14", "--bits", "10", "--align", "lsb", "--format", "bin"],
     dict(instrument="m8190a-14", bits=10, align="lsb", format="bin"))])
def test_write_tones_takes_the_layout_and_the_instrument(tmp_path, options, keywords):
    cli("--clock-rate", "12e9", "--tone", "1e9", "--tone", "1.01e9", "--memory-size", "4800", "--sum", *options,
        "--file-name", "cli.out", "write", cwd=tmp_path)
    quarnel.write_tones(tmp_path / "module.out", "12e9", 4800, ["1e9", "1.01e9"], **keywords)
    assert (tmp_path / "module.out").read_bytes() == (tmp_path / "cli.out").read_bytes()


@pytest.mark.parametrize("keywords, message", [
    (dict(format="csv", align="msb"), 'align applies to the formats bin, npy and c, not "csv"'),
    (dict(format="npy", endian="big"), 'endian applies to the format bin, not "npy"'),
    (dict(format="bin", header=False), 'header=False applies to the format csv, not "bin"'),
    (dict(format="bin", align="middle"), "align takes 'lsb' or 'msb', not 'middle'")])
def test_write_tones_refuses_a_layout_the_format_cannot_take(tmp_path, keywords, message):
    with pytest.raises(ValueError) as caught:
        quarnel.write_tones(tmp_path / "t.out", 12e9, 4800, [1e9, 1.01e9], **keywords)
    assert str(caught.value) == message
    assert list(tmp_path.iterdir()) == []


def test_analyse_follows_the_instrument_as_table_does():
    words = ["--divisor", "7.5", "--memory-size", "1920"]
    for name in ("m8190a-14", "dg1000z"):
        assert quarnel.analyse(7.5, 1920, "1.500e9", instrument=name) == cli_object(
            "analyse", "--instrument", name, *words, "analyse")
    assert quarnel.analyse(7.5, 1920, "1.500e9", instrument="m8190a-14", bits=10) == cli_object(
        "analyse", "--instrument", "m8190a-14", "--bits", "10", *words, "analyse")
    assert quarnel.analyse(7.5, 1920, "1.500e9") == cli_object("analyse", *words, "analyse")


def test_the_notes_name_max_size_as_python_spells_it():
    with pytest.warns(UserWarning) as caught:
        quarnel.plan(1.5e9, [200.1e6], max_size=1100)
    assert [str(warning.message) for warning in caught] == [
        "the exact size 80000 is beyond max_size 1100; the choice has an error of 2916.51 ppm"]


# Every function, each argument given as Python would: an unknown keyword is
# Python's own one-line TypeError; a wrong type stays the module's.
CALLS = [
    ("calculate", dict(clock_rate=1.5e9, sine_freq=2e8)),
    ("table", dict(divisor=7.5, size=64)),
    ("write", dict(path="never.txt", divisor=7.5, size=64)),
    ("instruments", dict()),
    ("analyse", dict(divisor=7.5, size=64, clock_rate=1.5e9)),
    ("nco", dict(clock_rate=1e6, frequency=1e3)),
    ("plan", dict(clock_rate=1.5e9, tones=[2e8], max_size=1024)),
    ("tones_table", dict(clock_rate=1e9, size=1000, tones=[1e6, 2e6])),
    ("write_tones", dict(path="never.txt", clock_rate=1e9, size=1000, tones=[1e6, 2e6])),
    ("analyse_tones", dict(clock_rate=1e9, size=1000, tones=[1e6, 2e6]))]


@pytest.mark.parametrize("name, keywords", CALLS)
def test_an_unknown_keyword_is_pythons_own_type_error(name, keywords):
    with pytest.raises(TypeError) as caught:
        getattr(quarnel, name)(**keywords, bitz=3)
    assert str(caught.value) == f"{name}() got an unexpected keyword argument 'bitz'"


@pytest.mark.parametrize("call, message", [
    (lambda: quarnel.table(7.5), "table() missing a required argument: 'size'"),
    (lambda: quarnel.table(7.5, 64, 9), "table() too many positional arguments"),
    (lambda: quarnel.table(7.5, 64, divisor=3), "table() multiple values for argument 'divisor'"),
    (lambda: quarnel.table(7.5, 6.4), "size must be an int, not float"),
    (lambda: quarnel.plan(1e9, [1e6], sum="yes"), "sum must be a bool, not str")])
def test_a_call_the_signature_does_not_take_is_one_line(call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message


# Each number argument of each function: (function, its other arguments, the
# argument, how it is given). A NaN, an infinity or an int beyond the doubles
# is a ValueError that names the argument and shows the value as written.
REAL_ARGUMENTS = [
    ("calculate", dict(clock_rate=1.5e9, sine_freq=2e8), "clock_rate", "value"),
    ("calculate", dict(clock_rate=1.5e9, sine_freq=2e8), "sine_freq", "value"),
    ("table", dict(divisor=7.5, size=64), "divisor", "value"),
    ("table", dict(divisor=7.5, size=64), "phase", "value"),
    ("table", dict(divisor=7.5, size=64), "amplitude", "value"),
    ("write", dict(path="never.txt", divisor=7.5, size=64), "divisor", "value"),
    ("write", dict(path="never.txt", divisor=7.5, size=64), "phase", "value"),
    ("write", dict(path="never.txt", divisor=7.5, size=64), "amplitude", "value"),
    ("analyse", dict(divisor=7.5, size=64, clock_rate=1.5e9), "divisor", "value"),
    ("analyse", dict(divisor=7.5, size=64, clock_rate=1.5e9), "clock_rate", "value"),
    ("analyse", dict(divisor=7.5, size=64, clock_rate=1.5e9), "phase", "value"),
    ("analyse", dict(divisor=7.5, size=64, clock_rate=1.5e9), "amplitude", "value"),
    ("nco", dict(clock_rate=1e6, frequency=1e3), "clock_rate", "value"),
    ("nco", dict(clock_rate=1e6, frequency=1e3), "frequency", "value"),
    ("nco", dict(clock_rate=1e6, frequency=1e3), "phase", "value"),
    ("nco", dict(clock_rate=1e6, frequency=1e3), "amplitude", "value"),
    ("plan", dict(clock_rate=1.5e9, tones=[2e8]), "clock_rate", "value"),
    ("plan", dict(clock_rate=1.5e9, tones=[2e8]), "tones", "first"),
    ("plan", dict(clock_rate=1.5e9, tones=[2e8]), "tolerance_ppm", "value"),
    ("plan", dict(clock_rate=1.5e9, tones=[2e8]), "phase", "value"),
    ("plan", dict(clock_rate=1.5e9, tones=[2e8]), "amplitude", "value"),
    ("plan", dict(clock_rate=1e9, tones=[1e6, 2e6], sum=True), "levels_dbfs", "first"),
    ("plan", dict(clock_rate=1e9, tones=[1e6, 2e6], sum=True), "phases", "first"),
    ("plan", dict(clock_rate=1e9, tones=[1e6, 2e6], sum=True), "comb", "first")]
for function in ("tones_table", "write_tones", "analyse_tones"):
    base = dict(clock_rate=1e9, size=1000, tones=[1e6, 2e6])
    if function == "write_tones":
        base["path"] = "never.txt"
    REAL_ARGUMENTS += [(function, base, "clock_rate", "value"), (function, base, "tones", "first"),
                       (function, base, "levels_dbfs", "first"), (function, base, "phases", "first"),
                       (function, base, "comb", "first"), (function, base, "amplitude", "value")]


def given(keywords, argument, how, value):
    arguments = dict(keywords)
    if how == "value":
        arguments[argument] = value
    elif argument == "comb":
        arguments[argument] = (value, 1e6, 2)
    else:
        arguments[argument] = [value, 2e6] if argument == "tones" else [value, 0]
    return arguments


@pytest.mark.parametrize("name, keywords, argument, how", REAL_ARGUMENTS)
def test_a_number_that_is_no_finite_number_is_a_value_error(tmp_path, monkeypatch, name, keywords, argument, how):
    monkeypatch.chdir(tmp_path)
    for value in (float("nan"), float("inf"), -float("inf"), "nan", "-inf", "1e400", 10**400, -10**400):
        if argument == "tolerance_ppm" and value == "1e400":
            continue  # a tolerance is read exactly: 1e400 ppm is one
        with pytest.raises(ValueError) as caught:
            getattr(quarnel, name)(**given(keywords, argument, how, value))
        message = str(caught.value)
        shown = value if isinstance(value, str) else repr(value)
        assert shown in message and argument.rstrip("s") in message, (value, message)
        assert "\n" not in message
    assert list(tmp_path.iterdir()) == []


# A finite value out of range shows as its repr, never as its exact value.
@pytest.mark.parametrize("call, message", [
    (lambda: quarnel.table(7.5, 64, amplitude=1.0000000000000002),
     'amplitude takes a number above 0 and at most 1, not "1.0000000000000002"'),
    (lambda: quarnel.table(7.5, 64, amplitude=-0.1), 'amplitude takes a number above 0 and at most 1, not "-0.1"'),
    (lambda: quarnel.tones_table(1e9, 1000, [1e6, 2e6], levels_dbfs=[3000.0000000000005, 0]),
     "levels_dbfs takes finite levels of at most +3000 dBFS, not 3000.0000000000005"),
    (lambda: quarnel.plan(1e9, [1e6], tolerance_ppm=-0.1),
     "tolerance_ppm takes a decimal number of at least 0, not -0.1"),
    (lambda: quarnel.tones_table(1e9, 1000, [], comb=(-0.1, 1e6, 2)),
     "comb's start takes a positive finite number, not -0.1"),
    (lambda: quarnel.table(7.5, 2**64), 'size takes a whole number from 0 to 2147483647, not "18446744073709551616"'),
    (lambda: quarnel.nco(1e6, 1e3, spurs=-1), "spurs takes a whole number from 0 to"),
    (lambda: quarnel.plan(1e9, [1e6], candidates=10**400), "candidates takes a whole number from 1 to")])
def test_a_number_out_of_range_shows_as_its_repr(call, message):
    with pytest.raises(ValueError) as caught:
        call()
    assert str(caught.value).startswith(message)


# A folder that stops taking removals while a table is written: the new file
# is copied over the old one and stays, and the write warns of it once. The
# folder is the writer's own, so that it may close it (root would pass).
LEFT_BEHIND = """
import os, tempfile, threading, time, warnings, quarnel
if os.geteuid() == 0:
    os.setgid(65534)
    os.setuid(65534)
folder = tempfile.mkdtemp()
target = os.path.join(folder, "t.csv")
open(target, "w").close()
def new_files():
    return [name for name in os.listdir(folder) if name.startswith(".quarnel-")]
def close_folder():
    while not new_files():
        time.sleep(0.0002)
    os.chmod(folder, 0o555)
closer = threading.Thread(target=close_folder)
closer.start()
with warnings.catch_warnings(record=True) as first:
    warnings.simplefilter("always")
    quarnel.write(target, 7.5, 30_000_000, format="csv")
closer.join()
left = new_files()
os.chmod(folder, 0o755)
with warnings.catch_warnings(record=True) as second:
    warnings.simplefilter("always")
    quarnel.write(target, 7.5, 64, format="csv")
for name in os.listdir(folder):
    os.remove(os.path.join(folder, name))
os.rmdir(folder)
print(repr(([str(w.message).replace(folder, "FOLDER") for w in first], left, [str(w.message) for w in second])))
"""


def test_a_new_file_left_behind_is_a_warning():
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-c", LEFT_BEHIND], capture_output=True, text=True, env=environment,
                            timeout=300, cwd="/")
    assert result.returncode == 0, result.stderr
    notes, left, later = eval(result.stdout)
    assert len(left) == 1 and later == []
    assert notes == [f'the temporary file "FOLDER/{left[0]}" could not be removed: Permission denied']
