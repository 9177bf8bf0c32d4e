#!/usr/bin/python3
"""The reference side of bench/run-matrix-comparison, on the shapes bench/matrix_bench uses:
numpy.cov(X, rowvar=False) of 256 records of 4096 points (a 4096 x 4096 result) and the square
root of a symmetric positive definite 1024 x 1024 matrix from numpy.linalg.eigh.

The threads are OpenBLAS's: set OPENBLAS_NUM_THREADS (and OMP_NUM_THREADS) before starting it.
Each time is the median of --repeats runs, after one untimed run. --only cov or --only root runs
one of them, so that the peak memory of a run is that of the one operation.
"""
import argparse
import json
import statistics
import time

import numpy as np

COV_RECORDS = 256
COV_POINTS = 4096
ROOT_SIZE = 1024


def median_ms(run, repeats):
    run()
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def root(a):
    w, v = np.linalg.eigh(a)
    return (v * np.sqrt(np.maximum(w, 0))) @ v.T


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--only", choices=["cov", "root"])
    parser.add_argument("--json", action="store_true", help="print one JSON object")
    args = parser.parse_args()

    rng = np.random.default_rng(2024)
    result = {}
    if args.only in (None, "cov"):
        x = rng.uniform(-1, 1, (COV_RECORDS, COV_POINTS))
        result["cov_ms"] = median_ms(lambda: np.cov(x, rowvar=False), args.repeats)
    if args.only in (None, "root"):
        # Symmetric, entries in [-1, 1), n on the diagonal: positive definite, like the C++
        # side's.
        a = rng.uniform(-1, 1, (ROOT_SIZE, ROOT_SIZE))
        a = np.tril(a, -1) + np.tril(a, -1).T + ROOT_SIZE * np.eye(ROOT_SIZE)
        r = root(a)
        assert np.abs(r @ r - a).max() <= 1e-9 * np.abs(a).max()
        del r
        result["root_ms"] = median_ms(lambda: root(a), args.repeats)
    if args.json:
        print(json.dumps(result))
        return
    if "cov_ms" in result:
        print(f"numpy.cov {COV_RECORDS} x {COV_POINTS}: {result['cov_ms']:9.2f} ms")
    if "root_ms" in result:
        print(f"eigh square root {ROOT_SIZE} x {ROOT_SIZE}: {result['root_ms']:9.2f} ms")


if __name__ == "__main__":
    main()
