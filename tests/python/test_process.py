"""Recipes applied from Python against znmr process, and the numbers of the analysis against
models written here."""

import math

import numpy as np
import pytest

import zorvanek_nmr as z
from conftest import EXAMPLES, pair_bytes

SW_HZ = 5000.0
DW_US = 1e6 / SW_HZ


def lorentzian_fid(lines, points=1024, noise=0.0, seed=0):
    """The FID of Lorentzian lines, (offset Hz, amplitude, T2 s) each."""
    t = np.arange(points) * DW_US * 1e-6
    fid = np.zeros(points, complex)
    for offset, amplitude, t2 in lines:
        fid += amplitude * np.exp(2j * np.pi * offset * t - t / t2)
    if noise:
        rng = np.random.default_rng(seed)
        fid += noise * (rng.normal(size=points) + 1j * rng.normal(size=points))
    return fid


def fid_set(records, **parameters):
    return z.DataSet(np.asarray(records, np.complex64), dw=DW_US, sf1=400.0, carrier=400.0,
                     reference=400.0 - 1e-6 * 400.0 * 4.7, **parameters)


RECIPES = [
    ("fft", ["fft"]),
    ("zero fill, apodize, phase", ["zerofill=1024", "apod=lorentz:2", "fft", "phase0=30",
                                   "phase1=-10"]),
    ("automatic phase and baseline", ["apod=gauss:1", "fft", "autophase", "baseline=airpls"]),
    ("cut, dc, magnitude", ["cuthead=3", "dc=64", "fft", "magnitude"]),
    ("array steps", ["fft", "average"]),
]


@pytest.mark.parametrize("name,steps", RECIPES, ids=[r[0] for r in RECIPES])
def test_a_recipe_gives_the_bytes_znmr_process_gives(tmp_path, znmr, name, steps):
    records = [lorentzian_fid([(300.0 * (k + 1), 1e4, 0.05), (-800.0, 5e3, 0.02)],
                              noise=10.0, seed=k) for k in range(2)]
    fid_set(records).save(str(tmp_path / "in.sm2p"))
    said = znmr.run("process", tmp_path / "in.sm2p", "-o", tmp_path / "cli.sm2p", *steps)

    d = z.DataSet.read(str(tmp_path / "in.sm2p"))
    log = d.process(steps)
    d.save(str(tmp_path / "py.sm2p"))
    assert pair_bytes(tmp_path / "py") == pair_bytes(tmp_path / "cli")
    assert "".join(line + "\n" for line in log["lines"]) == said.stdout


def test_a_recipe_file_reads_as_znmr_process_script_reads_it(tmp_path, znmr):
    fid_set([lorentzian_fid([(250.0, 1e4, 0.05)], noise=5.0)]).save(str(tmp_path / "in.sm2p"))
    recipe = tmp_path / "r.recipe"
    recipe.write_text("# two steps\nzerofill=1024\n\nfft   # the transform\nautophase\n")
    assert z.read_recipe(str(recipe)) == ["zerofill=1024", "fft", "autophase"]
    znmr.run("process", tmp_path / "in.sm2p", "-o", tmp_path / "cli.sm2p", "--script", recipe)
    d = z.DataSet.read(str(tmp_path / "in.sm2p"))
    d.process(z.read_recipe(str(recipe)))
    d.save(str(tmp_path / "py.sm2p"))
    assert pair_bytes(tmp_path / "py") == pair_bytes(tmp_path / "cli")


FAULTS = [
    # steps, index, unreadable, whether the set changed before the fault
    ("unreadable step", ["fft", "bogus=1"], 1, True, False),
    ("failing step", ["fft", "add=/nonexistent/ref.sm2p"], 1, False, True),
]


@pytest.mark.parametrize("name,steps,index,unreadable,changed", FAULTS,
                         ids=[f[0] for f in FAULTS])
def test_a_fault_raises_the_message_znmr_process_prints(tmp_path, znmr, name, steps, index,
                                                        unreadable, changed):
    fid_set([lorentzian_fid([(250.0, 1e4, 0.05)])]).save(str(tmp_path / "in.sm2p"))
    said = znmr.run("process", tmp_path / "in.sm2p", "-o", tmp_path / "o.sm2p", *steps,
                    check=False)
    d = z.DataSet.read(str(tmp_path / "in.sm2p"))
    before = d.data
    with pytest.raises(z.ProcessError) as caught:
        d.process(steps)
    assert said.stderr.splitlines()[-1] == f"znmr: {caught.value}"
    assert (caught.value.index, caught.value.step, caught.value.unreadable) == (
        index, steps[index], unreadable)
    assert (not np.array_equal(before, d.data)) == changed


def test_fft_puts_a_line_at_its_offset():
    # Point 0 is +SW/2: a line at +1000 Hz of 1024 points over 5000 Hz lies at point
    # 512 - 1000 / (5000 / 1024).
    d = fid_set([lorentzian_fid([(1000.0, 1.0, 0.1)])])
    d.process(["fft"])
    spectrum = d.record(0)
    assert d.domains == ["frequency"]
    assert int(np.argmax(spectrum.real)) == round(512 - 1000.0 / (SW_HZ / 1024))


def test_peaks_and_integrals_match_the_lorentzian_model():
    # Two lines of known offset, height and width, T2 giving full widths of 1/(pi T2) Hz.
    lines = [(600.0, 2e4, 0.04), (-900.0, 1e4, 0.02)]
    d = fid_set([lorentzian_fid(lines, points=4096, noise=1.0)])
    d.process(["fft"])
    found = d.peaks(0)
    assert len(found["peaks"]) == 2
    by_hz = sorted(found["peaks"], key=lambda p: -p["hz"])
    for peak, (offset, amplitude, t2) in zip(by_hz, lines):
        assert peak["hz"] == pytest.approx(offset, abs=0.2)
        assert peak["width_hz"] == pytest.approx(1 / (math.pi * t2), rel=0.02)
        assert peak["ppm"] == pytest.approx(4.7 + offset / 400.0, abs=1e-3)
        # The transform of the sampled decay at its own frequency, over the points: the sum of
        # the geometric series a e^(-n DW / T2), divided by N.
        decay = math.exp(-DW_US * 1e-6 / t2)
        assert peak["height"] == pytest.approx(amplitude / (1 - decay) / 4096, rel=0.02)
    # The area of a Lorentzian, pi times its height times its half width at half height,
    # 1 / (2 pi T2), over +-12 full widths. The first point halved takes out the offset a
    # sampled decay's transform has beside its Lorentzian; the height is then the continuous
    # one, a T2 / DW, over the points.
    halved = lorentzian_fid(lines, points=4096, noise=1.0)
    halved[0] /= 2
    d = fid_set([halved])
    d.process(["fft"])
    ranges = [(4.7 + (offset + 12 / (math.pi * t2)) / 400.0,
               4.7 + (offset - 12 / (math.pi * t2)) / 400.0) for offset, _, t2 in lines]
    integrals = d.integrals(0, ranges=ranges)
    for integral, (offset, amplitude, t2) in zip(integrals, lines):
        height = amplitude * t2 / (DW_US * 1e-6) / 4096
        whole = math.pi * height / (2 * math.pi * t2)
        share = 2 / math.pi * math.atan(24)
        assert integral["value"] == pytest.approx(whole * share, rel=0.02)
    ratio = integrals[0]["value"] / integrals[1]["value"]
    assert ratio == pytest.approx(2.0, rel=0.02)
    scaled = d.integrals(0, ranges=ranges, total=3.0)
    assert sum(i["value"] for i in scaled) == pytest.approx(3.0)


def test_integrals_refuse_a_range_outside_the_spectrum():
    d = fid_set([lorentzian_fid([(600.0, 1.0, 0.04)])])
    d.process(["fft"])
    with pytest.raises(ValueError) as caught:
        d.integrals(0, ranges=[(40.0, 30.0)])
    assert str(caught.value) == ("range 40:30 ppm lies outside the spectrum or reaches past its "
                                 "ends, 10.9501 to -1.5378 ppm")


def test_analysis_wants_spectra():
    d = fid_set([lorentzian_fid([(600.0, 1.0, 0.04)])])
    with pytest.raises(ValueError) as caught:
        d.peaks(0)
    assert str(caught.value) == "record 0 is not a spectrum; apply fft first"


T1_S = 0.8
DELAYS = [0.01, 0.05, 0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 6.4]


def inversion_set():
    records = [lorentzian_fid([(500.0, 1e4 * (1 - 2 * math.exp(-t / T1_S)), 0.05)],
                              noise=2.0, seed=k) for k, t in enumerate(DELAYS)]
    return fid_set(records, arrayed_delays=DELAYS, arrayed_delay_name="VD")


def test_an_inversion_recovery_fit_finds_t1(tmp_path, znmr):
    d = inversion_set()
    d.process(["fft"])
    line = (4.7 + 540 / 400.0, 4.7 + 460 / 400.0)
    fit = d.fit_relaxation("inversion", [line])
    assert fit["delays"] == DELAYS
    one = fit["fits"][0]
    assert one["failure"] is None
    assert one["T"] == pytest.approx(T1_S, rel=2e-3)
    assert one["T_error"] < 0.01 * T1_S
    # The command's fit of the same file gives the same numbers.
    d.save(str(tmp_path / "ir.sm2p"))
    said = znmr.run("fit", tmp_path / "ir.sm2p", "--model", "inversion", "--ranges",
                    f"{line[0]}:{line[1]}", "--json")
    import json
    theirs = json.loads(said.stdout)["fits"][0]
    back = z.DataSet.read(str(tmp_path / "ir.sm2p")).fit_relaxation("inversion", [line])
    for key in ("T", "T_error", "M0", "M0_error", "rms", "intensities"):
        assert back["fits"][0][key] == pytest.approx(theirs[key], rel=1e-12), key
    curve = z.relaxation_curve("inversion", one["T"], one["M0"], None, DELAYS)
    assert curve == pytest.approx(one["intensities"], rel=0.05, abs=0.02 * abs(one["M0"]))


FIT_REFUSALS = [
    ("unknown model", dict(model="t1"), 'model wants inversion, inversion3, saturation or '
                                        'decay, not "t1"'),
    ("unknown intensity", dict(intensity="area"), 'intensity wants integral or height, not '
                                                  '"area"'),
    ("delays not per record", dict(delays=[1.0, 2.0]), "delays gives 2 delays for the 9 records "
                                                       "fitted"),
    ("too few records", dict(records=(0, 1)), "model inversion fits 2 parameters and needs more "
                                              "records than that"),
]


@pytest.mark.parametrize("name,options,message", FIT_REFUSALS, ids=[f[0] for f in FIT_REFUSALS])
def test_fit_refusals(name, options, message):
    d = inversion_set()
    d.process(["fft"])
    model = options.pop("model", "inversion")
    with pytest.raises(ValueError) as caught:
        d.fit_relaxation(model, [(6.0, 5.9)], **options)
    assert str(caught.value) == message


def test_the_aspirin_recipe_is_known_to_the_module():
    steps = z.read_recipe(str(EXAMPLES / "aspirin-auto.recipe"))
    assert steps == ["grpdly", "apod=lorentz:0.3", "zerofill=24576", "fft", "autophase",
                     "baseline=airpls"]


def test_long_work_lets_other_threads_run():
    # While a thread processes, this one keeps running: the module lets go of the interpreter
    # during the work. Holding it, this loop would not run until the work ended.
    import threading
    import time
    big = fid_set([lorentzian_fid([(300.0, 1e4, 0.05)], points=8192, noise=1.0, seed=k)
                   for k in range(16)])
    worker = threading.Thread(target=big.process,
                              args=(["zerofill=57344", "fft", "autophase=each", "baseline=airpls"],))
    started = time.perf_counter()
    worker.start()
    turns = 0
    while worker.is_alive():
        turns += 1
        time.sleep(0.001)
    took = time.perf_counter() - started
    assert took > 0.05, "the work is too short to tell"
    assert turns > 0.2 * took / 0.001
    assert big.domains == ["frequency"] * 16


def test_nothing_is_printed_unless_asked(capfd):
    d = fid_set([lorentzian_fid([(300.0, 1e4, 0.05)])])
    d.process(["fft", "autophase"])
    z.compile_file(str(EXAMPLES / "spin-echo.ppg"))
    assert capfd.readouterr() == ("", "")
    d.process(["phase0=10"], verbose=True)
    assert capfd.readouterr().out == "1: 0th-order phase rotation: 10 degree\n"
