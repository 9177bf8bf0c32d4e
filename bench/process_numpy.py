"""The same apodization and zero-order phase as bench/process_bench.cpp, in numpy, one thread.

A Gaussian window exp(-3.55971 (t W)^2) over 65536 points multiplies 256 complex records; then
the records are turned by exp(i 30 deg). Prints medians in ms (--json for the comparison script).
"""
import argparse
import json
import time

import numpy as np


def median_ms(fn, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        times.append((time.perf_counter() - start) * 1000)
    times.sort()
    return times[len(times) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--json", action="store_true")
    parser.add_argument("--repeats", type=int, default=11)
    args = parser.parse_args()

    rng = np.random.default_rng(7)
    x = rng.standard_normal((256, 65536)) + 1j * rng.standard_normal((256, 65536))
    t = np.arange(65536) * 10e-6
    width = 0.001

    def apodize():
        w = np.exp(-3.55971 * (t * width) ** 2)
        x[...] *= w

    rotation = np.exp(1j * np.deg2rad(30.0))

    def phase0():
        x[...] *= rotation

    result = {"apod_ms": median_ms(apodize, args.repeats), "phase0_ms": median_ms(phase0, args.repeats)}
    if args.json:
        print(json.dumps(result))
    else:
        for key, value in result.items():
            print(f"{key}: {value:.2f}")


if __name__ == "__main__":
    main()
