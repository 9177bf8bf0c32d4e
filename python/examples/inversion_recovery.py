#!/usr/bin/env python3
"""A T1 measurement by inversion recovery on the virtual spectrometer: the recovery delay VD
arrayed over examples/inversion-recovery.ppg, the example sample measured, each record
transformed and phased, the line's integral fitted by M0 (1 - A exp(-VD/T1)), T1 printed and,
when matplotlib is installed, the recovery plotted.

    PYTHONPATH=build-release/python python3 python/examples/inversion_recovery.py \
        [--seed N] [--real-time] [-o PNG | --no-plot]

The example sample's spin has T1 = 0.15 s; the delays run from 5 ms to ten times that.
"""

import argparse
import pathlib
import sys

import numpy as np

import zorvanek_nmr as z

HERE = pathlib.Path(__file__).resolve().parent
EXAMPLES = HERE.parents[1] / "examples"
DELAYS = ["5m", "20m", "50m", "100m", "150m", "250m", "400m", "750m", "1.5s"]
# Points either side of the line's top that its integral takes.
HALF_WIDTH = 30


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=20130513, help="the simulator's noise seed")
    parser.add_argument("--real-time", action="store_true",
                        help="run in real time (PD is 5 s: about 90 s) instead of virtual time")
    parser.add_argument("-o", "--output", default="inversion-recovery.png",
                        help="the plot to write")
    parser.add_argument("--no-plot", action="store_true", help="print T1 only")
    args = parser.parse_args()

    try:
        d = z.acquire(str(EXAMPLES / "inversion-recovery.ppg"),
                      time="real" if args.real_time else "virtual", seed=args.seed,
                      sample=str(EXAMPLES / "sample.ini"), arrays={"VD": DELAYS})
    except KeyboardInterrupt as stopped:
        # Ctrl-C stops the run as Stop does; the records that came are kept.
        sys.exit(f"inversion_recovery: stopped; {stopped.data.records} records acquired")
    except z.Error as e:
        sys.exit(f"inversion_recovery: {e}")

    d.process(["fft"])
    # The fully relaxed record sets the phase for all, so that inverted lines stay negative.
    relaxed = d.record(d.records - 1)
    top = int(np.argmax(np.abs(relaxed)))
    d.process([f"phase0={-np.degrees(np.angle(relaxed[top])):.4f}"])

    fit = d.fit_relaxation("inversion3", [(top - HALF_WIDTH, top + HALF_WIDTH)])
    result = fit["fits"][0]
    if result["failure"]:
        sys.exit(f"inversion_recovery: the fit failed: {result['failure']}")
    print(f"T1 = {result['T']:.5f} s +- {result['T_error']:.5f} s "
          f"(M0 = {result['M0']:.1f}, A = {result['A']:.4f}, rms {result['rms']:.1f})")
    for delay, intensity in zip(fit["delays"], result["intensities"]):
        print(f"  VD {1e3 * delay:7.1f} ms  {intensity:10.1f}")

    if args.no_plot:
        return
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot")
        return
    t = np.linspace(0, max(fit["delays"]), 300)
    curve = z.relaxation_curve("inversion3", result["T"], result["M0"], result["A"], list(t))
    fig, ax = plt.subplots(figsize=(7, 4.5))
    ax.plot(fit["delays"], result["intensities"], "o", label="line integral")
    ax.plot(t, curve, "-", label=f"fit: T1 = {1e3 * result['T']:.1f} ms")
    ax.set_xlabel("VD (s)")
    ax.set_ylabel("integral")
    ax.axhline(0, color="grey", linewidth=0.5)
    ax.legend()
    fig.tight_layout()
    fig.savefig(args.output, dpi=120)
    print(f"plot: {args.output}")


if __name__ == "__main__":
    main()
