#!/usr/bin/python3
"""The sine table written the obvious vectorised way with Debian's numpy, as a
peer for the whole-process comparison with quarnel-cli:

  /usr/bin/time -v build/bin/quarnel-cli --divisor 7.500000 --memory-size 8323072 \
      --file-name /tmp/x.txt write
  /usr/bin/time -v bench/peer_numpy.py 7.5 8323072 /tmp/y.txt

Both files should hold the same bytes (a last-bit difference of the two sines
may change an amplitude where it lies within about 1e-13 of a whole number).
"""
import sys

import numpy as np


def main() -> None:
    divisor, size, name = float(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    x = np.arange(size, dtype=np.float64) * 6.283185307179586 / divisor
    amplitudes = np.ceil(np.sin(x) * 255.5 + 255.5).astype(np.int32)
    text = "\r\n".join(amplitudes.astype(str).tolist())
    with open(name, "wb") as out:
        if size > 0:
            out.write(text.encode("ascii") + b"\r\n")


if __name__ == "__main__":
    main()
