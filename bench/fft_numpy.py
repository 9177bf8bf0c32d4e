#!/usr/bin/python3
"""The reference side of bench/run-fft-comparison: numpy.fft.fft and scipy.fft.fft on a batch
of the shape bench/fft_bench transforms, 256 records of 65536 complex points.

numpy's transform runs on one thread; it is timed on the whole batch in one call (per record:
that time over 256) and, for information, one record per call. scipy's runs with one worker per
CPU. Each is run --repeats times after one untimed run; the median is printed, and --json gives
every time so that the caller can take its own statistics.
"""
import argparse
import json
import os
import statistics
import time

import numpy as np
import scipy.fft

RECORDS = 256
POINTS = 65536


def times_ms(run, repeats):
    run()  # first-call set-up (twiddle tables, thread pool) is not what is compared
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append((time.perf_counter() - start) * 1000)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--repeats", type=int, default=9)
    parser.add_argument("--json", action="store_true", help="print one JSON object")
    args = parser.parse_args()

    rng = np.random.default_rng(2024)
    batch = rng.uniform(-1, 1, (RECORDS, POINTS)) + 1j * rng.uniform(-1, 1, (RECORDS, POINTS))
    workers = os.cpu_count()

    def per_record():
        for r in range(RECORDS):
            np.fft.fft(batch[r])

    numpy_batch = times_ms(lambda: np.fft.fft(batch, axis=-1), args.repeats)
    numpy_loop = times_ms(per_record, args.repeats)
    scipy_batch = times_ms(lambda: scipy.fft.fft(batch, axis=-1, workers=workers), args.repeats)
    if args.json:
        print(json.dumps({
            "records": RECORDS,
            "points": POINTS,
            "scipy_workers": workers,
            "numpy_batch_ms": numpy_batch,
            "numpy_record_by_record_batch_ms": numpy_loop,
            "scipy_batch_ms": scipy_batch,
        }))
        return

    numpy_batch = statistics.median(numpy_batch)
    numpy_loop = statistics.median(numpy_loop)
    scipy_batch = statistics.median(scipy_batch)
    print(f"numpy.fft.fft, one thread:   batch {numpy_batch:8.2f} ms, "
          f"{numpy_batch / RECORDS:.4f} ms per record "
          f"({numpy_loop / RECORDS:.4f} ms calling it per record)")
    print(f"scipy.fft.fft, {workers} workers: batch {scipy_batch:8.2f} ms, "
          f"{scipy_batch / RECORDS:.4f} ms per record")


if __name__ == "__main__":
    main()
