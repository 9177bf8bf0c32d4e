"""The compiler from Python against znmr compile and znmr update."""

import json

import pytest

import zorvanek_nmr as z
from conftest import EXAMPLES

PROGRAMS = sorted(p.name for p in EXAMPLES.glob("*.ppg"))


@pytest.mark.parametrize("name", PROGRAMS)
def test_listing_equals_znmr_compile(znmr, name):
    program = z.compile_file(str(EXAMPLES / name))
    said = znmr.run("compile", EXAMPLES / name)
    assert program.listing_text() == said.stdout
    # The same text given as a string, standing where the file stands, compiles the same.
    text = (EXAMPLES / name).read_text(encoding="latin-1")
    again = z.compile_text(text, folder=str(EXAMPLES), name=name)
    assert again.listing_text() == said.stdout


@pytest.mark.parametrize("name", PROGRAMS)
def test_tables_equal_znmr_compile_json(znmr, name):
    program = z.compile_file(str(EXAMPLES / name))
    theirs = json.loads(znmr.run("compile", EXAMPLES / name, "--json").stdout)
    assert program.lines == [c["lines"] for c in theirs["channels"]]
    assert [[l["count"] for l in c] for c in program.listing] == [
        c["counts"] for c in theirs["channels"]]
    assert [[l["mnemonic"] for l in c] for c in program.listing] == [
        c["mnemonics"] for c in theirs["channels"]]
    assert (program.messages, program.warnings, program.info) == (
        theirs["messages"], theirs["warnings"], theirs["info"])
    assert program.clk == theirs["clk"]
    assert program.aux == theirs["aux"]
    assert [(v["name"], v["caption"], v["type"], v["value"], v["unit"], v["where_used"])
            for v in program.variables] == [
        (v["name"], v["caption"], v["type"], v["value"], v["unit"], v["whereUsed"])
        for v in theirs["variables"]]


def test_timing_follows_the_program_and_its_live_updates():
    # A scan of the inversion recovery is its PD of 5 s and its VD of 100 ms, plus pulses and
    # delays of some tens of microseconds; NA = 2 scans.
    program = z.compile_file(str(EXAMPLES / "inversion-recovery.ppg"))
    t = program.timing
    assert t["clk_mhz"] == 160 and t["loop_count"] == 2
    assert t["scan_us"] == t["scan_counts"] / 160
    assert 0 < t["scan_us"] - 5.1e6 < 100
    # What follows the scan loop is short beside a scan.
    after = t["total_counts"] - t["pre_loop_counts"] - 2 * t["scan_counts"]
    assert 0 <= after < 1e-3 * t["scan_counts"]
    # The updated listing plays VD's new 250 ms: 150 ms longer, to the clock count.
    program.update_variable("VD", 250, "m")
    assert program.timing["scan_counts"] - t["scan_counts"] == 150_000 * 160


BROKEN = """uses = spectrometer.gates;
TIME T90 = 5u;
start
init
pulse(T90; TX, NOPE)
relax
"""


def test_compile_errors_raise_the_compilers_messages(tmp_path, znmr):
    (tmp_path / "spectrometer.gates").write_bytes((EXAMPLES / "spectrometer.gates").read_bytes())
    (tmp_path / "bad.ppg").write_text(BROKEN)
    said = znmr.run("compile", tmp_path / "bad.ppg", check=False)
    assert said.returncode == 1
    with pytest.raises(z.CompileError) as caught:
        z.compile_text(BROKEN, folder=str(tmp_path), name="bad.ppg")
    assert str(caught.value) == '[ERROR (103) AT LINE 4] : Gate identifier "NOPE" is not defined.'
    assert caught.value.messages == [str(caught.value)]
    assert said.stdout.splitlines()[0] == str(caught.value)
    unchecked = caught.value.program
    assert not unchecked.compiled
    assert unchecked.listing_text() == said.stdout
    assert z.compile_text(BROKEN, folder=str(tmp_path), check=False).messages == [
        str(caught.value)]


def test_a_missing_program_raises_file_error(tmp_path):
    with pytest.raises(z.FileError) as caught:
        z.compile_file(str(tmp_path / "none.ppg"))
    assert str(caught.value) == (
        f'[ERROR (500) AT LINE -1] : File "{tmp_path / "none.ppg"}" does not exist.')


UPDATES = [
    # name, value, unit, the znmr update argument
    ("TAU", 200.0, "u", "TAU=200u"),
    ("tau", 1.5, "m", "tau=1.5m"),
    ("T90", 7.0, None, "T90=7"),
]


@pytest.mark.parametrize("name,value,unit,argument", UPDATES, ids=[u[3] for u in UPDATES])
def test_live_update_sends_what_znmr_update_sends(znmr, name, value, unit, argument):
    program = z.compile_file(str(EXAMPLES / "spin-echo.ppg"))
    done = program.update_variable(name, value, unit)
    theirs = json.loads(znmr.run("update", EXAMPLES / "spin-echo.ppg", argument,
                                 "--json").stdout)
    assert done["lines"] == theirs["updates"][0]["lines"]
    assert done["messages"] == theirs["updates"][0]["messages"]
    assert program.lines == theirs["listing"]


REFUSED_UPDATES = [
    ("NOPE", 3.0, None, "NOPE=3", "Cannot find the variable NOPE."),
    ("T90", -3.0, None, "T90=-3", "Out of range for variable T90."),
]


@pytest.mark.parametrize("name,value,unit,argument,message", REFUSED_UPDATES,
                         ids=[u[3] for u in REFUSED_UPDATES])
def test_a_refused_update_raises_its_message(znmr, name, value, unit, argument, message):
    program = z.compile_file(str(EXAMPLES / "spin-echo.ppg"))
    before = program.lines
    with pytest.raises(z.UpdateError) as caught:
        program.update_variable(name, value, unit)
    assert str(caught.value) == message
    said = znmr.run("update", EXAMPLES / "spin-echo.ppg", argument, check=False)
    assert said.stdout.splitlines() == [message]
    assert program.lines == before


def test_unit_letters_are_checked():
    program = z.compile_file(str(EXAMPLES / "spin-echo.ppg"))
    with pytest.raises(ValueError) as caught:
        program.update_variable("TAU", 1, "ms")
    assert str(caught.value) == 'unit wants "n", "u", "m" or "s", not "ms"'
