"""Real data sets from other spectrometers imported and processed from Python, against the
command line's import, process and fit."""

import json

import numpy as np
import pytest

import zorvanek_nmr as z
from conftest import EXAMPLES, pair_bytes

IMPORTS = [
    # folder, znmr import kind, the module's import, the parameter file
    ("bruker-aspirin-1d", "bruker", z.DataSet.import_bruker, "acqus"),
    ("bruker-ir-pseudo2d", "bruker", z.DataSet.import_bruker, "acqus"),
    ("bruker-cosy-2d", "bruker", z.DataSet.import_bruker, "acqus"),
    ("varian-1h-vnmrs", "vnmr", z.DataSet.import_varian, "procpar"),
    ("varian-satrec-arrayed", "vnmr", z.DataSet.import_varian, "procpar"),
]


@pytest.mark.parametrize("folder,kind,read,parameters", IMPORTS, ids=[i[0] for i in IMPORTS])
def test_import_saves_what_znmr_import_saves(tmp_path, znmr, realdata, folder, kind, read,
                                             parameters):
    if not (realdata / folder).is_dir():
        pytest.skip(f"{realdata / folder} is not there")
    d = read(str(realdata / folder))
    d.save(str(tmp_path / "py.sm2p"))
    znmr.run("import", kind, realdata / folder, "-o", tmp_path / "cli.sm2p")
    assert pair_bytes(tmp_path / "py") == pair_bytes(tmp_path / "cli")
    assert d.parameter_text == (realdata / folder / parameters).read_bytes().decode("latin-1")
    assert np.isfinite(d.data).all() and np.abs(d.data).max() > 0


def imported(tmp_path, znmr, realdata, kind, folder):
    if not (realdata / folder).is_dir():
        pytest.skip(f"{realdata / folder} is not there")
    znmr.run("import", kind, realdata / folder, "-o", tmp_path / "raw.sm2p")
    return tmp_path / "raw.sm2p"


def test_the_aspirin_recipe_gives_what_znmr_process_gives(tmp_path, znmr, realdata):
    raw = imported(tmp_path, znmr, realdata, "bruker", "bruker-aspirin-1d")
    recipe = EXAMPLES / "aspirin-auto.recipe"
    znmr.run("process", raw, "-o", tmp_path / "cli.sm2p", "--script", recipe)
    d = z.DataSet.read(str(raw))
    log = d.process(z.read_recipe(str(recipe)))
    d.save(str(tmp_path / "py.sm2p"))
    assert pair_bytes(tmp_path / "py") == pair_bytes(tmp_path / "cli")
    assert log["lines"][0] == "1: Group delay removed: 61.0208 points"
    assert (d.al, d.domains) == (32768, ["frequency"])
    # The tallest line is the acetyl singlet near 2.3 ppm, as the spectrum is known to show.
    tallest = max(d.peaks(0)["peaks"], key=lambda p: p["height"])
    assert tallest["ppm"] == pytest.approx(2.29, abs=0.03)


def test_the_inversion_recovery_fit_gives_what_znmr_fit_gives(tmp_path, znmr, realdata):
    raw = imported(tmp_path, znmr, realdata, "bruker", "bruker-ir-pseudo2d")
    d = z.DataSet.read(str(raw))
    d.process(["grpdly", "fft"])
    d.save(str(tmp_path / "ir.sm2p"))
    ranges = [(3.52, 3.40), (4.40, 4.30), (1.40, 1.00)]
    in_memory = d.fit_relaxation("inversion", ranges)
    # The command fits the saved spectra, their points held as 32-bit floats.
    fit = z.DataSet.read(str(tmp_path / "ir.sm2p")).fit_relaxation("inversion", ranges)
    said = znmr.run("fit", tmp_path / "ir.sm2p", "--model", "inversion", "--ranges",
                    "3.52:3.40,4.40:4.30,1.40:1.00", "--json")
    theirs = json.loads(said.stdout)
    assert fit["delays"] == theirs["delays"] == [10.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.5, 0.25, 0.1,
                                                 0.01]
    for ours, cli in zip(fit["fits"], theirs["fits"]):
        assert ours["failure"] is None
        assert 0.5 < ours["T"] < 3
        for key in ("T", "T_error", "M0", "M0_error", "rms", "from_ppm", "to_ppm"):
            assert ours[key] == pytest.approx(cli[key], rel=1e-12), key
        assert in_memory["fits"][0]["T"] == pytest.approx(fit["fits"][0]["T"], rel=1e-6)
    water = fit["fits"][0]["intensities"]
    assert water[0] > 0 and water[9] < -0.8 * water[0]


def test_the_processing_example_runs(tmp_path, realdata):
    import os
    import subprocess
    import sys
    if not (realdata / "bruker-aspirin-1d").is_dir():
        pytest.skip("the aspirin data set is not there")
    example = EXAMPLES.parent / "python" / "examples" / "process_aspirin.py"
    done = subprocess.run([sys.executable, example, str(realdata / "bruker-aspirin-1d"), "-o",
                           str(tmp_path / "aspirin.png")], capture_output=True, text=True,
                          env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("1: Group delay removed: 61.0208 points\n")
    assert "integrals (ppm range, protons):" in done.stdout
    try:
        import matplotlib  # noqa: F401
        assert (tmp_path / "aspirin.png").stat().st_size > 0
    except ImportError:
        assert done.stdout.endswith("matplotlib is not installed: no plot drawn\n")
