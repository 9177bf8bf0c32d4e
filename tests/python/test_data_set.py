"""Data sets to and from NumPy, their parameters and their own files."""

import numpy as np
import pytest

import zorvanek_nmr as z
from conftest import pair_bytes


def bits(a):
    """The bytes of an array, so that -0.0, subnormals and NaN payloads count."""
    return np.ascontiguousarray(a).view(np.uint8).tobytes()


def noisy(shape, dtype, seed):
    rng = np.random.default_rng(seed)
    a = (rng.normal(size=shape) + 1j * rng.normal(size=shape)) * 1e4
    return a.astype(dtype)


EDGE_VALUES = np.array([0.0, -0.0, 1e-45, -1.5e-42, 3.4e38, -3.4e38, 1 / 3, np.pi],
                       dtype=np.float32)

ARRAYS = [
    ("one record, 1-D", noisy(64, np.complex128, 1)),
    ("records x points", noisy((3, 32), np.complex128, 2)),
    ("complex64 given", noisy((2, 16), np.complex64, 3)),
    ("float32 edge values", (EDGE_VALUES + 1j * EDGE_VALUES[::-1]).astype(np.complex64)),
    ("one point", np.array([[1 + 2j]])),
]


@pytest.mark.parametrize("name,array", ARRAYS, ids=[a[0] for a in ARRAYS])
def test_array_round_trip_is_bit_identical(name, array):
    d = z.DataSet(array, dw=12.5)
    want = np.atleast_2d(array).astype(np.complex128)
    assert d.data.dtype == np.complex128
    assert d.data.shape == want.shape == (d.records, d.al)
    assert bits(d.data) == bits(want)
    for k in range(d.records):
        assert bits(d.record(k)) == bits(want[k])


@pytest.mark.parametrize("name,array", ARRAYS, ids=[a[0] for a in ARRAYS])
def test_file_round_trip_holds_the_32_bit_points(tmp_path, name, array):
    # The data file holds 32-bit floats: a set made of complex64 values comes back bit for bit.
    single = np.atleast_2d(array).astype(np.complex64)
    z.DataSet(single, dw=12.5).save(str(tmp_path / "set.sm2p"))
    back = z.DataSet.read(str(tmp_path / "set.sm2p"))
    assert bits(back.data.astype(np.complex64)) == bits(single)
    assert back.data.shape == single.shape


def test_parameters_round_trip_through_the_files(tmp_path):
    d = z.DataSet(noisy((3, 8), np.complex64, 4), dw=20.0, sf1=400.13, carrier=400.1312345678,
                  reference=400.13, domain=["frequency", "frequency", "frequency"],
                  arrayed_delays=[0.01, 0.1, 1.0], arrayed_delay_name="VD", group_delay=67.5)
    d.save(str(tmp_path / "p.sm2p"))
    back = z.DataSet.read(str(tmp_path / "p.sm2p"))
    assert (back.al, back.records) == (8, 3)
    assert back.dw == np.float32(20.0)
    assert back.sf1 == np.float32(400.13)
    assert back.carrier == pytest.approx(400.1312345678, abs=1e-12)
    assert back.reference == pytest.approx(400.13, abs=1e-12)
    assert back.domains == ["frequency"] * 3
    assert back.group_delay == pytest.approx(67.5)
    assert back.arrayed_delays == pytest.approx([0.01, 0.1, 1.0])
    assert back.arrayed_delay_name == "VD"
    assert back.parameter_text.startswith("point=8\r\ndw=20\r\nsf1=400.13")


def test_saving_twice_gives_the_same_bytes(tmp_path):
    # What is read and saved again is what was saved: the Python side adds or loses nothing.
    d = z.DataSet(noisy((2, 16), np.complex64, 5), dw=5.0, sf1=300.0, domain="frequency")
    d.save(str(tmp_path / "a.sm2p"))
    z.DataSet.read(str(tmp_path / "a.sm2p")).save(str(tmp_path / "b.sm2p"))
    assert pair_bytes(tmp_path / "a") == pair_bytes(tmp_path / "b")


REFUSED = [
    ("three dimensions", lambda: z.DataSet(np.zeros((1, 1, 2), complex), dw=1), ValueError,
     "data wants a 1-D array (one record) or a 2-D array (records x points), not one of 3 "
     "dimensions"),
    ("no point", lambda: z.DataSet(np.zeros((1, 0), complex), dw=1), ValueError,
     "data holds no point: a data set needs at least one record of one point"),
    ("no dwell time", lambda: z.DataSet(np.zeros(4, complex), dw=0), ValueError,
     "dw wants the dwell time in microseconds, more than 0"),
    ("unknown domain", lambda: z.DataSet(np.zeros(4, complex), dw=1, domain="hz"), ValueError,
     'domain wants "time" or "frequency", not "hz"'),
    ("domains not per record", lambda: z.DataSet(np.zeros((2, 4), complex), dw=1,
                                                 domain=["time"]), ValueError,
     "domain names 1 kinds for 2 records"),
    ("delays not per record", lambda: z.DataSet(np.zeros((2, 4), complex), dw=1,
                                                arrayed_delays=[1.0]), ValueError,
     "arrayed_delays gives 1 delays for 2 records"),
    ("record out of range", lambda: z.DataSet(np.zeros((2, 4), complex), dw=1).record(2),
     IndexError, "record 2 is out of range: the set holds 2 records (counted from 0)"),
]


@pytest.mark.parametrize("name,call,kind,message", REFUSED, ids=[r[0] for r in REFUSED])
def test_bad_input_is_refused_with_its_message(name, call, kind, message):
    with pytest.raises(kind) as caught:
        call()
    assert str(caught.value) == message


def test_missing_file_raises_the_readers_message(tmp_path, znmr):
    missing = tmp_path / "none.sm2p"
    with pytest.raises(z.FileError) as caught:
        z.DataSet.read(str(missing))
    # The same reader's words as the command line gives after its "znmr: ".
    said = znmr.run("info", missing, check=False).stderr
    assert said == f"znmr: {caught.value}\n"
    assert isinstance(caught.value, z.Error)


def test_setting_data_keeps_the_parameters():
    d = z.DataSet(np.zeros((1, 4), complex), dw=7.0, sf1=100.0, domain="frequency")
    d.data = np.ones((1, 8), np.complex64)
    assert (d.al, d.dw, d.sf1, d.domains) == (8, np.float32(7.0), np.float32(100.0),
                                              ["frequency"])


MISSING_IMPORTS = [
    ("bruker", z.DataSet.import_bruker),
    ("vnmr", z.DataSet.import_varian),
    ("jcamp", z.DataSet.import_jcamp),
]


@pytest.mark.parametrize("kind,read", MISSING_IMPORTS, ids=[m[0] for m in MISSING_IMPORTS])
def test_a_missing_import_raises_what_znmr_import_says(tmp_path, znmr, kind, read):
    missing = tmp_path / "none"
    with pytest.raises(z.FileError) as caught:
        read(str(missing))
    said = znmr.run("import", kind, missing, "-o", tmp_path / "o.sm2p", check=False)
    assert said.stderr == f"znmr: {caught.value}\n"
