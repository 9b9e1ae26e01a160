#!/usr/bin/python3
"""The Python module's table against numpy's own vectorised formula, in one
process, and quarnel.write against a whole quarnel-cli write: medians of
alternating runs.

    PYTHONPATH=build/python bench/python_bench.py [QUARNEL_CLI]
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy

import quarnel

WORDS = 8_323_072
DIVISOR = 7.5
RUNS = 7


def numpy_table():
    return numpy.ceil(numpy.sin(numpy.arange(WORDS) * (2 * numpy.pi) / DIVISOR) * 255.5 + 255.5)


def module_table():
    return quarnel.table(DIVISOR, WORDS)


def timed(work):
    start = time.perf_counter()
    work()
    return time.perf_counter() - start


def medians(works):
    times = {name: [] for name in works}
    for _ in range(RUNS):
        for name, work in works.items():
            times[name].append(timed(work))
    return {name: statistics.median(values) for name, values in times.items()}


def main():
    cli = sys.argv[1] if len(sys.argv) > 1 else "build/bin/quarnel-cli"
    folder = tempfile.mkdtemp()
    module_file = os.path.join(folder, "module.txt")
    cli_file = os.path.join(folder, "cli.txt")
    works = {
        "numpy formula": numpy_table,
        "quarnel.table": module_table,
        "quarnel.write": lambda: quarnel.write(module_file, DIVISOR, WORDS),
        "quarnel-cli write": lambda: subprocess.run(
            [cli, "--divisor", "7.5", "--memory-size", str(WORDS), "--file-name", cli_file, "write"],
            check=True, stdout=subprocess.DEVNULL),
        "quarnel-cli --version": lambda: subprocess.run([cli, "--version"], check=True, stdout=subprocess.DEVNULL),
    }
    result = medians(works)
    for name, seconds in result.items():
        print(f"{name:24} {seconds * 1e3:8.1f} ms")
    print(f"table: {result['numpy formula'] / result['quarnel.table']:.1f}x faster than numpy's formula")
    process_start = result["quarnel-cli --version"]
    print(f"write: {result['quarnel.write'] * 1e3:.1f} ms against quarnel-cli write less its start "
          f"{(result['quarnel-cli write'] - process_start) * 1e3:.1f} ms")


if __name__ == "__main__":
    main()
