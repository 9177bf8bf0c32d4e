#!/usr/bin/python3
"""The reference side of bench/run-matrix-comparison, on the shapes bench/matrix_bench uses:
numpy.cov(X, rowvar=False) of 256 records of 4096 points (a 4096 x 4096 result) and the square
root of a symmetric positive definite 1024 x 1024 matrix from numpy.linalg.eigh.

The threads are OpenBLAS's: set OPENBLAS_NUM_THREADS (and OMP_NUM_THREADS) before starting it.
Each time is the median of --repeats runs, after one untimed run. --only cov or --only root runs
one of them, so that the peak memory of a run is that of the one operation.

For the comparison of whole processes, --write-set IN.sm2p writes the covariance's input as a data
set (its .sm2p and .sm2d, 32-bit little-endian real and imaginary parts point after point), and
--covariance-file IN.sm2p OUT.sm2p does what `znmr process IN.sm2p -o OUT.sm2p cov` does: it
reads the real parts, takes numpy.cov and writes the matrix as a data set with imaginary parts 0,
a block of rows at a time.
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


def write_set(sm2p, x):
    """x (records x points, real) as a data set whose imaginary parts are uniform too."""
    rng = np.random.default_rng(7)
    points = np.empty((x.shape[0], x.shape[1], 2), dtype="<f4")
    points[..., 0] = x
    points[..., 1] = rng.uniform(-1, 1, x.shape)
    points.tofile(sm2p.removesuffix(".sm2p") + ".sm2d")
    with open(sm2p, "w") as f:
        f.write(f"point={x.shape[1]}\ndw=2\nsf1=0\n")


def covariance_file(sm2p, out):
    with open(sm2p) as f:
        points = int(next(line for line in f if line.startswith("point="))[6:])
    data = np.fromfile(sm2p.removesuffix(".sm2p") + ".sm2d", dtype="<f4").reshape(-1, points, 2)
    c = np.cov(data[..., 0].astype(np.float64), rowvar=False)
    # Written a block of rows at a time, so that the file's layout costs no second matrix.
    block = np.zeros((256, points, 2), dtype="<f4")
    with open(out.removesuffix(".sm2p") + ".sm2d", "wb") as f:
        for r in range(0, points, len(block)):
            rows = c[r:r + len(block)]
            block[:len(rows), :, 0] = rows
            f.write(block[:len(rows)].tobytes())
    with open(out, "w") as f:
        f.write(f"point={points}\ndw=2\nsf1=0\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--write-set", metavar="IN.sm2p")
    parser.add_argument("--covariance-file", nargs=2, metavar=("IN.sm2p", "OUT.sm2p"))
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--only", choices=["cov", "root"])
    parser.add_argument("--json", action="store_true", help="print one JSON object")
    args = parser.parse_args()

    rng = np.random.default_rng(2024)
    if args.write_set:
        write_set(args.write_set, rng.uniform(-1, 1, (COV_RECORDS, COV_POINTS)))
        return
    if args.covariance_file:
        covariance_file(*args.covariance_file)
        return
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
