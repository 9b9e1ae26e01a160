"""Plans sine tables for waveform memories: the plan, the table, the files and the purity report."""

from os import PathLike
from typing import Any, Iterable, Optional, Union

import numpy

Number = Union[str, int, float]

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
    """A table that the file format cannot hold: empty, or longer than it addresses."""

def calculate(clock_rate: Number, sine_freq: Number, *, step: int = 128, max_size: int = 8323072) -> dict[str, str]:
    """The smallest memory size and its error: the field texts Divisor, Min_Memory_Size, Error_Picoseconds, PPM."""

def table(divisor: Number, size: int, *, bits: int = 9, signed: bool = False, phase: Number = 0.0,
          amplitude: Number = 1.0) -> numpy.ndarray:
    """The words that write writes: uint8/int8 for bits <= 8, uint16/int16 above."""

def write(path: Union[str, bytes, PathLike[str], PathLike[bytes]], divisor: Number, size: int, *, format: str = "text",
          bits: int = 9, signed: bool = False, phase: Number = 0.0, amplitude: Number = 1.0) -> None:
    """Writes the table file, the same bytes as quarnel-cli write, replaced the same way."""

def analyse(divisor: Number, size: int, clock_rate: Number, *, bits: int = 9, signed: bool = False,
            phase: Number = 0.0, amplitude: Number = 1.0) -> dict[str, Any]:
    """The spectral purity report of the table, as the "analyse" object of quarnel-cli --json."""

def plan(clock_rate: Number, tones: Iterable[Number], *, step: int = 128, min_size: Optional[int] = None,
         max_size: int = 8323072, tolerance_ppm: Optional[Number] = None, bits: int = 9,
         signed: bool = False, candidates: int = 12, table_tone: int = 1) -> dict[str, Any]:
    """The memory plan for the clock rate and the tones, as the "plan" object of quarnel-cli --json:
    the last `candidates` candidates, and the choice with the divisor of tone `table_tone`'s table.

    tones is an iterable of numbers; a str or bytes is a TypeError."""
