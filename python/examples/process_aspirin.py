#!/usr/bin/env python3
"""The 1H spectrum of aspirin from its Bruker FID, processed by examples/aspirin-auto.recipe in
Python: the lines and the integrals printed, the spectrum plotted when matplotlib is installed.

    PYTHONPATH=build-release/python python3 python/examples/process_aspirin.py \
        [BRUKER_FOLDER] [-o PNG]

BRUKER_FOLDER defaults to the aspirin data set of the real data beside the checkout
(../shared/realdata/bruker-aspirin-1d, or $ZNMR_REALDATA_DIR/bruker-aspirin-1d).
"""

import argparse
import os
import pathlib
import sys

import zorvanek_nmr as z

HERE = pathlib.Path(__file__).resolve().parent
CHECKOUT = HERE.parents[1]
RECIPE = CHECKOUT / "examples" / "aspirin-auto.recipe"


def default_folder():
    realdata = pathlib.Path(os.environ.get("ZNMR_REALDATA_DIR", CHECKOUT / ".." / "shared" /
                                           "realdata"))
    return realdata / "bruker-aspirin-1d"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default=str(default_folder()),
                        help="the Bruker experiment folder (acqus and fid)")
    parser.add_argument("-o", "--output", default="aspirin.png", help="the plot to write")
    args = parser.parse_args()

    try:
        spectrum = z.DataSet.import_bruker(args.folder)
    except z.FileError as e:
        sys.exit(f"process_aspirin: {e}")
    steps = z.read_recipe(str(RECIPE))
    log = spectrum.process(steps)
    for line in log["lines"]:
        print(line)

    print("\nlines (ppm, height):")
    for peak in sorted(spectrum.peaks(0)["peaks"], key=lambda p: -p["height"])[:8]:
        print(f"  {peak['ppm']:7.3f}  {peak['height']:10.1f}")

    # The acetyl singlet is three protons: the integrals in protons.
    integrals = spectrum.integrals(0)
    acetyl = min(integrals, key=lambda i: abs((i["from_ppm"] + i["to_ppm"]) / 2 - 2.3))
    print("\nintegrals (ppm range, protons):")
    for i in integrals:
        print(f"  {i['from_ppm']:7.3f} .. {i['to_ppm']:7.3f}  {3 * i['value'] / acetyl['value']:6.2f}")

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("\nmatplotlib is not installed: no plot drawn")
        return
    # Point 0 is the left (highest frequency) end; the ppm axis runs down from it.
    axis = spectrum.axis("ppm")
    fig, ax = plt.subplots(figsize=(10, 4))
    ax.plot(axis, spectrum.record(0).real, lw=0.6)
    ax.set_xlim(axis[0], axis[-1])
    ax.set_xlabel("ppm")
    ax.set_yticks([])
    ax.set_title("aspirin, 1H, " + f"{spectrum.sf1:.2f} MHz")
    fig.tight_layout()
    fig.savefig(args.output, dpi=120)
    print(f"\nplot: {args.output}")


if __name__ == "__main__":
    main()
