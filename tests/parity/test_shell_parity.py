"""The three shells held to one reading of the same settings: each row's
options given to quarnel-cli before plan write, to quarnel-planner's command
line (which prints its inputs in place of its window) and, where Python has
the keywords, to quarnel.plan or quarnel.write. A row is accepted by all of
them with the same settings, or refused by all with the same message, each
naming the setting as that shell spells it."""

import os
import re
import subprocess

import pytest

import quarnel

CLI = os.environ["QUARNEL_CLI"]
PLANNER = os.environ["QUARNEL_PLANNER"]

# The options that Python takes, as its keywords.
KEYWORDS = {
    "--bits": "bits", "--step": "step", "--max-size": "max_size", "--min-size": "min_size",
    "--candidates": "candidates", "--tolerance-ppm": "tolerance_ppm", "--phase": "phase",
    "--amplitude": "amplitude", "--format": "format", "--name": "name", "--align": "align",
    "--instrument": "instrument",
}

NAN = float("nan")
INF = float("inf")


class Row:
    """options: the command line; refused: (exit status, message) or None;
    inputs: the planner's inputs (and the written words' origin lines) of an
    accepted row; python: (function, keywords), None where Python has no
    keyword for an option; python_message: Python's own words where they are
    not the command line's with the keywords."""

    def __init__(self, name, options, refused=None, inputs=None, python=None, python_message=None):
        self.name = name
        self.options = options
        self.refused = refused
        self.inputs = inputs or {}
        self.python = python
        self.python_message = python_message


def usage(message):
    return (2, message)


ROWS = [
    # Good values and the edges of their ranges.
    Row("defaults", [], inputs={"Bits": "9", "Step": "128", "Max_Size": "8323072", "Candidates": "12",
                                "Phase": "0", "Amplitude": "1", "Format": "text", "Align": "lsb",
                                "Phase_Law": "newman"},
        python=("plan", {})),
    Row("low edges", ["--bits", "2", "--step", "1", "--min-size", "1", "--candidates", "1"],
        inputs={"Bits": "2", "Step": "1", "Min_Size": "1", "Candidates": "1"},
        python=("plan", {"bits": 2, "step": 1, "min_size": 1, "candidates": 1})),
    Row("high edges", ["--bits", "16", "--max-size", "2147483647"], inputs={"Bits": "16", "Max_Size": "2147483647"},
        python=("plan", {"bits": 16, "max_size": 2147483647})),
    Row("largest phase", ["--phase", "5.7e307"], inputs={"Phase": "5.7e307"}, python=("plan", {"phase": 5.7e307})),
    Row("negative phase as a value", ["--phase", "-90"], inputs={"Phase": "-90"}, python=("plan", {"phase": -90.0})),
    Row("least amplitude", ["--amplitude", "1e-300"], inputs={"Amplitude": "1e-300"},
        python=("plan", {"amplitude": 1e-300})),
    Row("no tolerance", ["--tolerance-ppm", "0"], inputs={"Tolerance_PPM": "0"},
        python=("plan", {"tolerance_ppm": "0"})),
    Row("separators", ["--decimal-separator", ",", "--clock-rate", "1,5e9", "--tone", "2e8", "--phase", "0,5"],
        inputs={"Clock_Rate": "1,5e9", "Tone": "2e8", "Phase": "0,5"}),
    Row("levels of a sum", ["--sum", "--tone", "1e8", "--tone", "2e8", "--tone-level", "-12", "--tone-level", "-12"],
        inputs={"Sum": "yes", "Level": "-12"}),
    Row("phases of a sum", ["--sum", "--tone", "1e8", "--tone", "2e8", "--tone-phase", "-90", "--tone-phase", "0"],
        inputs={"Tone_Phase": "-90"}),
    Row("a law", ["--sum", "--phase-law", "random:7"], inputs={"Phase_Law": "random:7"}),
    Row("a layout with its format", ["--format", "c", "--align", "msb", "--no-comment"],
        inputs={"Format": "c", "Align": "msb", "Comment": "no"},
        python=("write", {"format": "c", "align": "msb", "comment": False})),
    # A preset, and an option beside it in the order given.
    Row("preset then bits", ["--instrument", "m8190a-14", "--bits", "12", "--format", "c"],
        inputs={"Instrument": "m8190a-14", "Bits": "12", "Signed": "yes", "Align": "msb", "Step": "48"},
        python=("write", {"instrument": "m8190a-14", "bits": 12, "format": "c"})),
    Row("bits then preset", ["--bits", "12", "--instrument", "m8190a-14", "--format", "c"],
        inputs={"Bits": "14", "Signed": "yes", "Align": "msb"}),
    Row("preset then align", ["--instrument", "m8190a-12", "--format", "c", "--align", "lsb"],
        inputs={"Bits": "12", "Align": "lsb", "Step": "64", "Min_Size": "320"},
        python=("write", {"instrument": "m8190a-12", "format": "c", "align": "lsb"})),
    # Ranges, NaN, infinities and empty texts.
    Row("bits below", ["--bits", "1"], usage('--bits takes a whole number from 2 to 16, not "1"'),
        python=("plan", {"bits": 1})),
    Row("bits above", ["--bits", "17"], usage('--bits takes a whole number from 2 to 16, not "17"'),
        python=("plan", {"bits": 17})),
    Row("bits empty", ["--bits", ""], usage('--bits takes a whole number from 2 to 16, not ""')),
    Row("bits nan", ["--bits", "nan"], usage('--bits takes a whole number from 2 to 16, not "nan"')),
    Row("step 0", ["--step", "0"], usage('--step takes a whole number from 1 to 2147483647, not "0"'),
        python=("plan", {"step": 0})),
    Row("max size above", ["--max-size", "2147483648"],
        usage('--max-size takes a whole number from 1 to 2147483647, not "2147483648"'),
        python=("plan", {"max_size": 2147483648})),
    Row("candidates 0", ["--candidates", "0"], usage('--candidates takes a whole number from 1 to 2147483647, not "0"'),
        python=("plan", {"candidates": 0})),
    Row("max below step", ["--step", "256", "--max-size", "128"], usage("--max-size 128 is below --step 256"),
        python=("plan", {"step": 256, "max_size": 128})),
    Row("min above max", ["--min-size", "1000000000", "--max-size", "1000"],
        usage("--min-size 1000000000 is above --max-size 1000"),
        python=("plan", {"min_size": 1000000000, "max_size": 1000})),
    Row("phase nan", ["--phase", "nan"], usage('--phase takes a finite number of degrees, not "nan"'),
        python=("plan", {"phase": NAN})),
    Row("phase inf", ["--phase", "inf"], usage('--phase takes a finite number of degrees, not "inf"'),
        python=("plan", {"phase": INF})),
    Row("phase -inf", ["--phase", "-inf"], usage('--phase takes a finite number of degrees, not "-inf"'),
        python=("plan", {"phase": -INF})),
    Row("phase too large", ["--phase", "1e308"],
        usage("--phase 1e308 is too large: its radians overflow a double (about 5.72e307 degrees at most)"),
        python=("plan", {"phase": 1e308}),
        python_message="phase 1e+308 is too large: its radians overflow a double (about 5.72e307 degrees at most)"),
    Row("phase empty", ["--phase", ""], (1, '--phase: "" is an invalid float')),
    Row("phase not a number", ["--phase", "abc"], (1, '--phase: "abc" is an invalid float')),
    Row("amplitude 0", ["--amplitude", "0"], usage('--amplitude takes a number above 0 and at most 1, not "0"'),
        python=("plan", {"amplitude": 0.0})),
    Row("amplitude above", ["--amplitude", "1.5"], usage('--amplitude takes a number above 0 and at most 1, not "1.5"'),
        python=("plan", {"amplitude": 1.5})),
    Row("amplitude nan", ["--amplitude", "nan"], usage('--amplitude takes a number above 0 and at most 1, not "nan"'),
        python=("plan", {"amplitude": NAN})),
    Row("tolerance negative", ["--tolerance-ppm", "-1"],
        usage('--tolerance-ppm takes a decimal number of at least 0, not "-1"'),
        python=("plan", {"tolerance_ppm": "-1"})),
    Row("tolerance empty", ["--tolerance-ppm", ""], usage('--tolerance-ppm takes a decimal number of at least 0, not ""')),
    Row("tolerance nan", ["--tolerance-ppm", "nan"],
        usage('--tolerance-ppm takes a decimal number of at least 0, not "nan"'),
        python=("plan", {"tolerance_ppm": "nan"})),
    Row("level nan", ["--sum", "--tone-level", "nan"],
        usage('--tone-level takes a finite level of at most +3000 dBFS, not "nan"')),
    Row("level above", ["--sum", "--tone-level", "3001"],
        usage('--tone-level takes a finite level of at most +3000 dBFS, not "3001"')),
    Row("tone phase inf", ["--sum", "--tone-phase", "inf"],
        usage('--tone-phase takes a finite number of degrees, not "inf"')),
    # Names, formats and separators.
    Row("unknown format", ["--format", "xyz"],
        usage('--format takes one of text, coe, mif, hex, mem, c, csv, bin, vhdl, sv, lmem, npy, float, not "xyz"'),
        python=("write", {"format": "xyz"})),
    Row("reserved name", ["--format=c", "--name=int"], usage('--name "int" is a reserved word of C or C++'),
        python=("write", {"format": "c", "name": "int"})),
    Row("bad name", ["--format", "c", "--name", "1a"],
        usage('--name takes a C identifier (letters, digits and _, not first a digit), not "1a"'),
        python=("write", {"format": "c", "name": "1a"})),
    Row("unknown instrument", ["--instrument", "nope"],
        usage('--instrument takes one of m8190a-14, m8190a-12, m8195a, m8196a, dg1000z, redpitaya-14 or list, '
              'not "nope"'),
        python=("plan", {"instrument": "nope"}),
        python_message='instrument takes one of m8190a-14, m8190a-12, m8195a, m8196a, dg1000z, redpitaya-14, '
                       'not "nope"'),
    Row("digit separator", ["--decimal-separator", "5"], usage("a separator cannot be a digit, e, E, + or -: 5")),
    Row("long separator", ["--thousands-separator", "ab"], usage("a separator is one ASCII character ab")),
    Row("blank decimal separator", ["--decimal-separator", " "], usage("the decimal separator cannot be white space")),
    # Every exclusion.
    Row("align of text", ["--align", "msb", "--format", "text"],
        usage('--align applies to the formats bin, npy and c, not "text"'),
        python=("write", {"align": "msb", "format": "text"})),
    Row("align word", ["--format", "bin", "--align", "middle"], usage('--align takes lsb or msb, not "middle"'),
        python=("write", {"format": "bin", "align": "middle"}),
        python_message="align takes 'lsb' or 'msb', not 'middle'"),
    Row("endian of text", ["--endian", "big"], usage('--endian applies to the format bin, not "text"')),
    Row("endian word", ["--format", "bin", "--endian", "pdp"], usage('--endian takes little or big, not "pdp"')),
    Row("header of bin", ["--format", "bin", "--no-header"], usage('--no-header applies to the format csv, not "bin"')),
    Row("sum and phase", ["--sum", "--phase", "90"],
        usage("--sum takes no --phase: the phases are the tones' (--tone-phase, --phase-law)")),
    Row("quarter wave and sum", ["--quarter-wave", "--sum"], usage("--quarter-wave takes no --sum")),
    Row("quarter wave and phase", ["--quarter-wave", "--phase", "10"], usage("--quarter-wave takes no --phase")),
    Row("amplitude and levels", ["--sum", "--amplitude", "0.5", "--tone-level", "-6"],
        usage("--amplitude and --tone-level exclude each other: the tones' levels are absolute")),
    Row("tone phases and law", ["--sum", "--tone-phase", "0", "--phase-law", "zero"],
        usage("--tone-phase and --phase-law exclude each other")),
    Row("levels per tone", ["--sum", "--tone", "1e9", "--tone", "2e9", "--tone-level", "-6"],
        usage("--tone-level is given 1 time for 2 tones: give it once per tone or not at all")),
    Row("phases per tone", ["--sum", "--tone-phase", "0", "--tone-phase", "90"],
        usage("--tone-phase is given 2 times for 1 tone: give it once per tone or not at all")),
    Row("unknown law", ["--sum", "--phase-law", "pink"],
        usage('--phase-law takes zero, newman, schroeder, lowest-crest or random:SEED (SEED 0 .. 18446744073709551615), not "pink"')),
    Row("level without sum", ["--tone-level", "-6"],
        usage("--tone-level needs --sum with one of the commands plan, write or analyse")),
    Row("law without sum", ["--phase-law", "zero"],
        usage("--phase-law needs --sum with one of the commands plan, write or analyse")),
    Row("flag with a value", ["--sum=yes"], usage("--sum takes no value")),
]


def first_line(text):
    return text.split("\n", 1)[0]


def origin_lines(path):
    """The origin comment's "Name: value" lines of a c file."""
    with open(path, encoding="ascii") as file:
        return dict(re.findall(r"^ \* (\w+): (.*)$", file.read(), re.MULTILINE))


def run_cli(row, folder):
    path = os.path.join(folder, "cli.h")
    result = subprocess.run([CLI, "--file-name", path, *row.options, "plan", "write"], capture_output=True,
                            text=True, timeout=120, cwd=folder)
    return result, path


def run_planner(options, environment=None):
    environment = dict(os.environ if environment is None else environment, QUARNEL_PLANNER_PRINT_INPUTS="1")
    return subprocess.run([PLANNER, *options], capture_output=True, text=True, timeout=60, env=environment)


def planner_inputs(stdout):
    inputs = {}
    for line in stdout.splitlines():
        label, value = line.split(": ", 1) if ": " in line else (line.rstrip(":"), "")
        inputs.setdefault(label, value)  # a list's first
    return inputs


@pytest.mark.parametrize("row", ROWS, ids=[row.name for row in ROWS])
def test_quarnel_cli_and_the_planner_read_alike(row, tmp_path):
    cli, written = run_cli(row, tmp_path)
    planner = run_planner(row.options)
    if row.refused:
        status, message = row.refused
        assert (cli.returncode, first_line(cli.stderr)) == (status, "quarnel-cli: " + message)
        assert (planner.returncode, first_line(planner.stderr)) == (status, "quarnel-planner: " + message)
        assert planner.stdout == ""
        return
    assert cli.returncode == 0, cli.stderr
    assert planner.returncode == 0, planner.stderr
    inputs = planner_inputs(planner.stdout)
    for label, value in row.inputs.items():
        assert inputs[label] == value, label
    if inputs["Format"] == "c" and inputs["Comment"] == "yes":
        origin = origin_lines(written)
        for label in ("Bits", "Signed", "Align"):
            assert origin[label] == inputs[label], label


def python_message(row):
    """The command line's message with each option spelled as Python's keyword."""
    if row.python_message:
        return row.python_message
    return re.sub(r"--[a-z-]+", lambda option: KEYWORDS.get(option.group(0), option.group(0)), row.refused[1])


PYTHON_ROWS = [row for row in ROWS if row.python]


@pytest.mark.parametrize("row", PYTHON_ROWS, ids=[row.name for row in PYTHON_ROWS])
def test_python_reads_alike(row, tmp_path):
    function, keywords = row.python
    path = str(tmp_path / "python.h")

    def call():
        if function == "plan":
            return quarnel.plan("1.5e9", ["200e6"], **keywords)
        return quarnel.write(path, "7.5", 1920, **keywords)

    if not row.refused:
        call()
        if keywords.get("format") == "c" and keywords.get("comment", True):
            origin = origin_lines(path)
            for label, value in row.inputs.items():
                if label in ("Bits", "Signed", "Align"):
                    assert origin[label] == value, label
        return
    with pytest.raises(ValueError) as error:
        call()
    expected = python_message(row)
    # The value as Python shows it: its repr, or the command line's text.
    fault, _, value = expected.rpartition(", not ")
    if fault and not row.python_message:
        assert str(error.value).startswith(fault + ", not "), str(error.value)
        assert str(error.value) != fault + ", not "
    else:
        assert str(error.value) == expected


@pytest.mark.parametrize("name", [instrument["name"] for instrument in quarnel.instruments()])
def test_every_preset_is_overridden_after_it_alike(name, tmp_path):
    options = ["--instrument", name, "--bits", "10", "--format", "c"]
    cli, written = run_cli(Row(name, options), tmp_path)
    assert cli.returncode == 0, cli.stderr
    planner = planner_inputs(run_planner(options).stdout)
    python_path = str(tmp_path / "python.h")
    quarnel.write(python_path, "7.5", 1920, instrument=name, bits=10, format="c")
    for origin in (origin_lines(written), origin_lines(python_path)):
        assert (origin["Bits"], origin["Signed"], origin["Align"]) == ("10", planner["Signed"], planner["Align"])


@pytest.mark.parametrize("options, message", [
    (["plan"], "unknown command plan"),
    (["--divisor", "10"], "unknown option --divisor"),
    (["--json"], "unknown option --json"),
    (["--notch", "1e8,2e8"], "unknown option --notch"),
    (["--bits"], "missing value for --bits"),
])
def test_the_planner_takes_no_command_and_no_other_option(options, message):
    planner = run_planner(options)
    assert (planner.returncode, first_line(planner.stderr)) == (2, "quarnel-planner: " + message)


def test_a_comb_gives_the_planner_the_tones_of_quarnel_cli(tmp_path):
    options = ["--clock-rate", "1e9", "--tone", "5e6", "--comb", "1.5e6,250e3,2", "--sum", "--format", "c"]
    planner = run_planner(options)
    assert planner.returncode == 0, planner.stderr
    tones = [line.split(": ", 1)[1] for line in planner.stdout.splitlines() if line.startswith("Tone: ")]
    assert tones == ["5e6", "1500e3", "1750e3"]
    cli, written = run_cli(Row("comb", options), tmp_path)
    assert cli.returncode == 0, cli.stderr
    origin = origin_lines(written)
    assert [origin["Tone_%d" % k] for k in (1, 2, 3)] == tones


def test_the_planner_lists_the_instruments_as_quarnel_cli():
    planner = run_planner(["--instrument", "list"])
    cli = subprocess.run([CLI, "--instrument", "list"], capture_output=True, text=True, timeout=60)
    assert (planner.returncode, planner.stdout) == (0, cli.stdout)


def test_a_refusal_needs_no_display():
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    planner = subprocess.run([PLANNER, "--sum", "--tone", "1e9", "--tone", "2e9", "--tone-level", "-6"],
                             capture_output=True, text=True, timeout=60, env=environment)
    assert planner.returncode == 2
    assert planner.stderr == ("quarnel-planner: --tone-level is given 1 time for 2 tones: give it once per tone or "
                              "not at all\nTry 'quarnel-planner --help' for more information.\n")
