"""Plans sine tables for waveform memories: the plan, the table, the files and the purity report."""

from os import PathLike
from typing import Any, Iterable, Optional, Union

import numpy

_Number = Union[str, int, float]

__version__: str

class Error(Exception):
    """Every error of the module; itself only for a fault of the installation."""

class ConvertError(Error, ValueError):
    """A number text that does not read, with the field conversion's message."""

class FileError(Error, OSError):
    """A file that cannot be created or written; errno and filename are set."""

class MathError(Error, ArithmeticError):
    """A floating-point error: division by zero, overflow, an invalid operation."""

class PlanError(Error, ValueError):
    """Inputs that no memory plan can meet: a tone or clock rate that is no positive finite number, no size."""

class AnalyseError(Error, ValueError):
    """A table that cannot be analysed: too short, without a sine, a clock rate not above zero."""

class TableError(Error, ValueError):
    """A table that the file format cannot hold: empty, or longer than it addresses; a quarter-wave table of a
    memory that does not hold one period of a multiple of 4 words."""

class SumError(Error, ValueError):
    """A sum of tones that no table holds: a tone outside the memory, two tones alike, a peak above full scale."""

def calculate(clock_rate: _Number, sine_freq: _Number, *, step: Optional[int] = None,
              min_size: Optional[int] = None, max_size: Optional[int] = None,
              instrument: Optional[str] = None) -> dict[str, str]:
    """The smallest memory size and its error: the field texts Divisor, Min_Memory_Size, Error_Picoseconds, PPM.
    The search takes sizes from the least multiple of step at or above min_size. A size left at None is the
    instrument's (quarnel-cli --instrument), else step 128 up to max_size 8323072."""

def table(divisor: _Number, size: int, *, bits: Optional[int] = None, signed: Optional[bool] = None,
          phase: _Number = 0.0, amplitude: _Number = 1.0, instrument: Optional[str] = None,
          quarter_wave: bool = False) -> numpy.ndarray:
    """The words that write writes: uint8/int8 for bits <= 8, uint16/int16 above. bits and signed left at None
    take the instrument's (quarnel-cli --instrument), else 9 bits unsigned; quarter_wave=True gives the N/4
    words of the quarter-wave table."""

def write(path: Union[str, bytes, PathLike[str], PathLike[bytes]], divisor: _Number, size: int, *,
          format: Optional[str] = None, name: str = "sine_table", bits: Optional[int] = None,
          signed: Optional[bool] = None, phase: _Number = 0.0, amplitude: _Number = 1.0,
          instrument: Optional[str] = None, align: Optional[str] = None, endian: Optional[str] = None,
          header: bool = True, comment: bool = True, quarter_wave: bool = False) -> None:
    """Writes the table file, the same bytes as quarnel-cli write, replaced the same way. Without format, the
    format that the file's extension names (.npy, .coe, .mif, .hex, .mem, .h, .csv, .bin, .vhd, .vhdl, .sv),
    else text. name is the table's name in c, vhdl and sv. bits, signed and align left at None take the
    instrument's; align 'lsb'/'msb' (bin, npy, c), endian 'little'/'big' (bin; None is little),
    header=False (csv), comment=False (c, vhdl, sv) and quarter_wave=True are quarnel-cli's --align,
    --endian, --no-header, --no-comment and --quarter-wave."""

def instruments() -> list[dict[str, Any]]:
    """The instrument presets as the data file holds them: name, title, each value with its source, the
    sample-rate range, what the instrument loads and the caveats."""

def analyse(divisor: _Number, size: int, clock_rate: _Number, *, bits: Optional[int] = None,
            signed: Optional[bool] = None, phase: _Number = 0.0, amplitude: _Number = 1.0,
            instrument: Optional[str] = None, quarter_wave: bool = False) -> dict[str, Any]:
    """The spectral purity report of the table, with the keys of the "analyse" object of quarnel-cli --json:
    a float (float("inf") where infinite), an int, None where nothing was measured. bits and signed left at
    None take the instrument's, else 9 bits unsigned, as table() does. quarter_wave=True reports the period
    rebuilt from the quarter-wave table, as quarnel-cli analyse --quarter-wave."""

def nco(clock_rate: _Number, frequency: _Number, *, accumulator_bits: int = 32, rom_address_bits: int = 12,
        bits: int = 9, signed: bool = False, phase: _Number = 0.0, amplitude: _Number = 1.0,
        quarter_wave: bool = False, spurs: int = 5) -> dict[str, Any]:
    """The tuning word of a phase accumulator for the frequency and the exact spectrum of its output, with the
    keys of a channel of quarnel-cli --json's "nco" object: each exact frequency a decimal.Decimal, a spur
    {"hz": Decimal, "dbc": float}. A frequency the accumulator cannot play is a ValueError."""

def plan(clock_rate: _Number, tones: Iterable[_Number], *, step: Optional[int] = None,
         min_size: Optional[int] = None, max_size: Optional[int] = None, tolerance_ppm: Optional[_Number] = None,
         bits: Optional[int] = None, signed: Optional[bool] = None, phase: _Number = 0.0,
         amplitude: _Number = 1.0, candidates: int = 12, table_tone: Optional[int] = None,
         instrument: Optional[str] = None, sum: bool = False,
         comb: Optional[tuple[_Number, _Number, int]] = None, levels_dbfs: Optional[Iterable[_Number]] = None,
         phases: Union[None, str, Iterable[_Number]] = None) -> dict[str, Any]:
    """The memory plan for the clock rate and the tones, with the keys of the "plan" object of quarnel-cli
    --json: the last `candidates` candidates, and the choice with the divisor of tone `table_tone`'s table
    (None: the first) and "divisors", one a tone. exact_size and periods are ints of any size; a figure not
    measured is None. Sizes, bits and signed left at None are the instrument's, else step 128 up to max_size
    8323072, 9 bits unsigned.

    sum=True plans the sum of the tones as quarnel-cli --sum plan: only sizes that hold every tone, each
    candidate measured on its sum table with its "crest_factor_db"; comb, levels_dbfs and phases (None:
    "newman") as tones_table takes them, given only with sum=True, which takes no table_tone and no phase.

    tones is an iterable of numbers; a str or bytes is a TypeError. The plan's notes are UserWarnings."""

def tones_table(clock_rate: _Number, size: int, tones: Iterable[_Number], *,
                comb: Optional[tuple[_Number, _Number, int]] = None,
                levels_dbfs: Optional[Iterable[_Number]] = None, phases: Union[str, Iterable[_Number]] = "newman",
                crest_time: float = 10, bits: int = 9, signed: bool = False,
                amplitude: _Number = 1.0) -> numpy.ndarray:
    """The words of the sum of the tones, each a whole number of periods in size words, as quarnel-cli --sum
    write writes them: uint8/int8 for bits <= 8, uint16/int16 above. Without levels_dbfs the sum is scaled to
    amplitude at its peak; with them (one a tone, dBFS) each tone has its level. phases is "zero", "newman",
    "schroeder", "lowest-crest", "random:SEED" or one phase in degrees a tone; crest_time bounds the
    "lowest-crest" search in seconds, as --crest-time does. comb (start, spacing, count) adds the tones of
    quarnel-cli --comb after tones, which may then be empty."""

def write_tones(path: Union[str, bytes, PathLike[str], PathLike[bytes]], clock_rate: _Number, size: int,
                tones: Iterable[_Number], *, comb: Optional[tuple[_Number, _Number, int]] = None,
                levels_dbfs: Optional[Iterable[_Number]] = None,
                phases: Union[str, Iterable[_Number]] = "newman", crest_time: float = 10,
                format: Optional[str] = None,
                name: str = "sine_table", bits: Optional[int] = None, signed: Optional[bool] = None,
                amplitude: _Number = 1.0, instrument: Optional[str] = None, align: Optional[str] = None,
                endian: Optional[str] = None, header: bool = True, comment: bool = True) -> None:
    """Writes the file of the sum of the tones, the same bytes as quarnel-cli --sum write, replaced the same
    way; format, instrument, align, endian, header and comment as write takes them (bits, signed and align
    left at None the instrument's, else 9 bits unsigned)."""

def analyse_tones(clock_rate: _Number, size: int, tones: Iterable[_Number], *,
                  comb: Optional[tuple[_Number, _Number, int]] = None,
                  levels_dbfs: Optional[Iterable[_Number]] = None, phases: Union[str, Iterable[_Number]] = "newman",
                  crest_time: float = 10, bits: int = 9, signed: bool = False,
                  amplitude: _Number = 1.0) -> dict[str, Any]:
    """The report of the sum of the tones, with the keys of quarnel-cli --sum --json's "analyse" object: a
    tone's level and phase {"hz", "dbfs", "deg"}, an intermodulation line a list of two {"hz", "dbc"}."""
