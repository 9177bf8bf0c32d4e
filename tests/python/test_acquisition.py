"""Acquisition from Python against znmr acquire, arrays, Ctrl-C and the refusals."""

import os
import re
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import zorvanek_nmr as z
from conftest import EXAMPLES, SOURCE_DIR, pair_bytes

# The same run asked of the module (keyword arguments) and of the command (its options), saved
# as pairs. The parameter files must be identical. Virtual time repeats a run bit for bit for one
# seed nearly always, but not yet always: where a delay leaves the sample short of equilibrium
# for the next array point (the last case's PD of 1 s), one run in a few of the command itself
# differs by about 1e-4 of a record's largest point. The points must be identical or within
# 1e-3 of that.
SAME_RUNS = [
    ("inversion recovery, linear array", "inversion-recovery.ppg",
     dict(seed=7, arrays={"VD": ("10m", "100m", 4)}),
     ["--seed", "7", "--array", "VD=10m:100m:4"]),
    ("single pulse, NA, phase and two sub-acquisitions", "single-pulse.ppg",
     dict(seed=3, na=4, phase=90, nst=2),
     ["--seed", "3", "--set", "NA=4", "--phase", "90", "--nst", "2"]),
    ("spin echo, the example sample, listed array", "spin-echo.ppg",
     dict(seed=11, sample=str(EXAMPLES / "sample.ini"), arrays={"TAU": ["1m", "2m", "5m"]}),
     ["--seed", "11", "--sample", EXAMPLES / "sample.ini", "--array", "TAU=1m,2m,5m"]),
    ("variables set, the array as the command's text", "inversion-recovery.ppg",
     dict(seed=5, set={"PD": "1s", "T180": 9.5}, arrays={"VD": "5m:20m:3"}),
     ["--seed", "5", "--set", "PD=1s", "--set", "T180=9.5", "--array", "VD=5m:20m:3"]),
]


@pytest.mark.parametrize("case", SAME_RUNS, ids=[c[0] for c in SAME_RUNS])
def test_run_equals_znmr_acquire(znmr, tmp_path, case):
    _, program, kwargs, options = case
    d = z.acquire(str(EXAMPLES / program), **kwargs)
    d.save(str(tmp_path / "module.sm2p"))
    znmr.run("acquire", EXAMPLES / program, "--simulator", "--time", "virtual", *options,
             "-o", tmp_path / "command.sm2p")
    ours, theirs = pair_bytes(tmp_path / "module"), pair_bytes(tmp_path / "command")
    assert ours[0] == theirs[0]
    if ours[1] != theirs[1]:
        mine = z.DataSet.read(str(tmp_path / "module.sm2p")).data
        command = z.DataSet.read(str(tmp_path / "command.sm2p")).data
        largest = np.abs(command).max(axis=1, keepdims=True)
        assert np.all(np.abs(mine - command) <= 1e-3 * largest)


def test_program_object_runs_as_its_file_and_stays_as_it_was():
    path = EXAMPLES / "inversion-recovery.ppg"
    program = z.compile_text(path.read_text(encoding="latin-1"), folder=str(EXAMPLES),
                             name=path.name)
    before = program.variables
    arrays = {"VD": ("10m", "40m", 3)}
    from_object = z.acquire(program, seed=9, arrays=arrays, set={"NA": 1})
    from_file = z.acquire(str(path), seed=9, arrays=arrays, set={"NA": 1})
    assert np.array_equal(from_object.data, from_file.data)
    assert program.variables == before


def test_array_run_gives_a_record_per_value_with_its_delay():
    delays = [0.005, 0.05, 0.2, 0.6]
    d = z.acquire(str(EXAMPLES / "inversion-recovery.ppg"), na=1,
                  arrays={"VD": ["5m", "50m", "200m", "600m"]})
    assert d.records == 4 and d.arrayed_delay_name == "VD"
    assert d.arrayed_delays == pytest.approx(delays, rel=1e-12)
    # Every record holds its FID: the receiver's counts, not zeros.
    assert all(np.abs(d.record(k)).max() > 100 for k in range(4))


def test_the_run_lets_other_threads_go_on():
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(1)
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    try:
        z.acquire(str(EXAMPLES / "single-pulse.ppg"), time="real", set={"PD": "50m"}, na=10)
    finally:
        stop.set()
        counter.join()
    # Half a second of real time: a thread waiting for the GIL would not have counted at all.
    assert len(ticks) > 50


def test_ctrl_c_stops_the_run_and_keeps_its_data():
    # 200 scans of 100 ms in real time: 20 s, stopped after one.
    timer = threading.Timer(1.0, os.kill, (os.getpid(), signal.SIGINT))
    started = time.monotonic()
    timer.start()
    with pytest.raises(KeyboardInterrupt) as stopped:
        z.acquire(str(EXAMPLES / "single-pulse.ppg"), time="real", set={"PD": "100m"}, na=200)
    timer.join()
    assert time.monotonic() - started < 10
    d = stopped.value.data
    assert d.records == 1 and d.al == 2048
    # The scans that came before the stop: their FID, far above a record no block reached.
    assert np.abs(d.record(0)).max() > 100


def command_error(znmr, tmp_path, *options):
    done = znmr.run("acquire", EXAMPLES / "inversion-recovery.ppg", "--simulator", "--time",
                    "virtual", *options, "-o", tmp_path / "c.sm2p", check=False)
    assert done.returncode != 0
    # Its lines but the link's own, "znmr: " taken off.
    lines = [l.removeprefix("znmr: ") for l in done.stderr.splitlines() if "USB link" not in l]
    return "\n".join(lines)


REFUSALS = [
    (dict(nst=0), ValueError, "nst takes 1 to 16, step and nacq take 1 or more"),
    (dict(nacq=0), ValueError, "nst takes 1 to 16, step and nacq take 1 or more"),
    (dict(step=2, nst=2), ValueError, "step takes 1 with nst 2 or more and with spin_noise"),
    (dict(phase=400), ValueError, "phase 400 is not a phase from -360 to 360 degrees"),
    (dict(phase="abc"), ValueError, "phase abc is not a number"),
    (dict(time="fast"), ValueError, 'time wants "virtual" or "real", not "fast"'),
    (dict(backend="gpib"), ValueError, 'backend wants one of auto, usb, simulator, not "gpib"'),
    (dict(backend="usb"), ValueError,
     'virtual time runs the simulated spectrometer only; give time="real" for the backend usb'),
    (dict(repeat_scan=0), ValueError,
     "repeat_scan wants a time in seconds above 0 and up to a year (31622400), not 0"),
    (dict(set={"XX": 1}), ValueError, "Cannot find the variable XX."),
    (dict(set={"VD": "ten"}), ValueError,
     "set VD: 'ten' is not a number (with an optional unit n, u, m or s)"),
    (dict(arrays={"VD": ("1m", "2m")}), ValueError,
     'arrays VD: expected (INIT, INC, LEN), [V1, V2, ...] or the text "INIT:INC:LEN" or '
     '"V1,V2,...", the values with optional unit letters'),
    (dict(arrays={"VD": []}), ValueError,
     'arrays VD: expected (INIT, INC, LEN), [V1, V2, ...] or the text "INIT:INC:LEN" or '
     '"V1,V2,...", the values with optional unit letters'),
]


@pytest.mark.parametrize("kwargs, error, message", REFUSALS, ids=[str(r[0]) for r in REFUSALS])
def test_bad_option_raises_its_message(kwargs, error, message):
    with pytest.raises(error) as refused:
        z.acquire(str(EXAMPLES / "inversion-recovery.ppg"), **kwargs)
    assert str(refused.value) == message


# Refusals the libraries make, with the text znmr acquire gives for the same option.
LIBRARY_REFUSALS = [
    (dict(arrays={"VD": ("10m", "10m", 0)}), ValueError, ["--array", "VD=10m:10m:0"]),
    (dict(arrays={"VD": ("-10m", "10m", 3)}), ValueError, ["--array", "VD=-10m:10m:3"]),
    (dict(set={"VD": "-5m"}), z.UpdateError, ["--set", "VD=-5m"]),
    (dict(sample="/nonexistent/sample.ini"), z.FileError,
     ["--sample", "/nonexistent/sample.ini"]),
]


@pytest.mark.parametrize("kwargs, error, options", LIBRARY_REFUSALS,
                         ids=[str(r[0]) for r in LIBRARY_REFUSALS])
def test_refusal_carries_the_message_of_znmr_acquire(znmr, tmp_path, kwargs, error, options):
    with pytest.raises(error) as refused:
        z.acquire(str(EXAMPLES / "inversion-recovery.ppg"), **kwargs)
    assert str(refused.value) == command_error(znmr, tmp_path, *options)


def test_a_program_that_does_not_compile_raises_compile_error():
    broken = z.compile_text("uses = spectrometer.gates;\nstart\nnosuch(1u)\n",
                            folder=str(EXAMPLES), check=False)
    with pytest.raises(z.CompileError) as refused:
        z.acquire(broken)
    assert refused.value.messages == broken.messages and broken.messages


def test_a_short_run_raises_with_its_data():
    # Two scans per sequence of a program that acquires one: half the blocks never come.
    with pytest.raises(z.AcquisitionError) as short:
        z.acquire(str(EXAMPLES / "single-pulse.ppg"), nacq=2)
    assert str(short.value) == (
        "the run ended with fewer scans than it asked for (record 0 holds 8 of 16)")
    assert short.value.data.records == 1 and np.abs(short.value.data.record(0)).max() > 100


def test_inversion_recovery_example_measures_the_samples_t1():
    # The example sample's one spin relaxes with T1 = 0.15 s.
    done = subprocess.run([sys.executable, str(SOURCE_DIR / "python/examples/inversion_recovery.py"),
                           "--no-plot"], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    t1 = float(re.search(r"T1 = ([0-9.eE+-]+) s", done.stdout).group(1))
    assert t1 == pytest.approx(0.15, rel=0.02)
