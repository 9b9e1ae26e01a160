"""The Python module against quarnel-cli on the same inputs: tables word for
word, files byte for byte, reports and plans value for value; its types, its
exceptions, its threads and its interruption."""

import decimal
import json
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


def test_analyse_is_the_programs_report():
    expected = cli_json("--divisor", "7.5", "--memory-size", "1920", "--bits", "10", "analyse")
    assert quarnel.analyse("7.5", 1920, "1.500e9", bits=10) == expected["analyse"]
    expected = cli_json("--divisor", "7.5", "--memory-size", "1920", "--phase", "30", "--amplitude", "0.9", "analyse")
    assert quarnel.analyse(7.5, 1920, 1.5e9, phase=30, amplitude=0.9) == expected["analyse"]


def test_plan_is_the_programs_plan():
    expected = cli_json("--clock-rate", "2.4e9", "--tone", "100e6", "--tone", "300.001e6", "--step", "64",
                        "--min-size", "320", "--tolerance-ppm", "5", "plan")["plan"]
    assert quarnel.plan("2.4e9", ["100e6", "300.001e6"], step=64, min_size=320, tolerance_ppm="5") == expected


def test_plan_takes_a_floats_exact_value():
    tone = 123456789.123  # not a binary fraction: its exact value has many more digits
    got = quarnel.plan(2.4e9, [tone], max_size=65536, tolerance_ppm=500)
    expected = cli_json("--clock-rate", "2.4e9", "--tone", format(decimal.Decimal(tone), "f"), "--max-size", "65536",
                        "--tolerance-ppm", "500", "plan")["plan"]
    assert got == expected
    assert got["exact_size"] != cli_json("--clock-rate", "2.4e9", "--tone", "123456789.123", "--max-size", "65536",
                                         "--tolerance-ppm", "500", "plan")["plan"]["exact_size"]


def test_plan_lists_its_candidates_and_names_the_choice():
    got = quarnel.plan("12e9", ["1.4e9", "1.1e9"], step=64, candidates=2, table_tone=2)
    assert got == cli_json("--clock-rate", "12e9", "--tone", "1.4e9", "--tone", "1.1e9", "--step", "64",
                           "--candidates", "2", "--table-tone", "2", "plan")["plan"]
    assert [candidate["size"] for candidate in got["candidates"]] == [832, 960]
    # 960 words hold 88 periods of the second tone: the table the fields get.
    assert got["choice"] == {"size": 960, "table_tone": 2, "divisor": 960 / 88}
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


@pytest.mark.parametrize("call", [
    lambda: quarnel.plan("1e9", "5"), lambda: quarnel.plan("1e9", b"5"), lambda: quarnel.plan(1e9, bytearray(b"5")),
    lambda: quarnel.table(7.5, 16.0), lambda: quarnel.table(7.5, "16"), lambda: quarnel.table(7.5, 16, bits=9.0),
    lambda: quarnel.calculate(1.5e9, 2e8, step=None)])
def test_arguments_of_the_wrong_type_are_type_errors(call):
    with pytest.raises(TypeError):
        call()


def test_sizes_take_what_has_an_index():
    assert numpy.array_equal(quarnel.table(7.5, numpy.int64(1920), bits=numpy.uint8(9)), quarnel.table(7.5, 1920))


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
    assert report == cli_json("--divisor", "3", "--memory-size", "21", "--bits", "2", "analyse")["analyse"]
    assert report["Worst_Spur_Frequency_Hz"] is None
    assert (report["SINAD_dB"], report["SFDR_dBc"], report["ENOB_bits"]) == ("inf", "inf", "inf")
    tone = quarnel.plan(1.5e9, [5e8], step=21, bits=2)["candidates"][-1]["tones"][0]
    assert (tone["pattern_words"], tone["sinad_db"], tone["sfdr_dbc"]) == (3, "inf", "inf")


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
