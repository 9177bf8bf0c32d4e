"""The exports and the JCAMP-DX import against znmr export and znmr import."""

import io

import numpy as np
import pytest

import zorvanek_nmr as z
from conftest import pair_bytes


def spectrum_set(records=2, points=64):
    rng = np.random.default_rng(7)
    data = (rng.normal(size=(records, points)) + 1j * rng.normal(size=(records, points))) * 1e3
    return z.DataSet(data.astype(np.complex64), dw=50.0, sf1=400.13, carrier=400.1305,
                     reference=400.13, domain="frequency")


FORMATS = [
    # format, extra options of znmr export, the module's call
    ("jcamp", [], lambda d: d.to_jcamp(title="s").encode()),
    ("jcamp --compress", ["--compress"], lambda d: d.to_jcamp(compress=True, title="s").encode()),
    ("jcamp --nucleus", ["--nucleus", "1H"], lambda d: d.to_jcamp(nucleus="1H",
                                                                  title="s").encode()),
    ("csv --all", ["--all"], lambda d: d.to_csv().encode()),
    ("npy", [], lambda d: d.to_npy()),
]


@pytest.mark.parametrize("name,options,call", FORMATS, ids=[f[0] for f in FORMATS])
def test_exports_equal_znmr_export(tmp_path, znmr, name, options, call):
    d = spectrum_set()
    d.save(str(tmp_path / "s.sm2p"))
    kind = name.split()[0]
    out = tmp_path / f"out.{kind}"
    znmr.run("export", tmp_path / "s.sm2p", "--format", kind, "-o", out, *options)
    assert call(z.DataSet.read(str(tmp_path / "s.sm2p"))) == out.read_bytes()


def test_npy_loads_in_numpy_as_the_points():
    d = spectrum_set()
    back = np.load(io.BytesIO(d.to_npy()))
    assert back.dtype == np.complex64 and back.shape == (2, 64)
    assert np.array_equal(back.view(np.uint32), d.data.astype(np.complex64).view(np.uint32))
    one = np.load(io.BytesIO(d.to_npy([1])))
    assert np.array_equal(one[0], d.data[1].astype(np.complex64))


def test_jcamp_round_trip_is_bit_identical(tmp_path, znmr):
    d = spectrum_set()
    (tmp_path / "s.jdx").write_text(d.to_jcamp(title="s"), newline="")
    back = z.DataSet.import_jcamp(str(tmp_path / "s.jdx"))
    assert np.array_equal(back.data.view(np.uint64), d.data.view(np.uint64))
    assert back.domains == d.domains
    assert back.sf1 == d.sf1
    assert back.parameter_text.startswith("##TITLE= s")
    # The same import as the command's, saved: the same files.
    back.save(str(tmp_path / "py.sm2p"))
    znmr.run("import", "jcamp", tmp_path / "s.jdx", "-o", tmp_path / "cli.sm2p")
    assert pair_bytes(tmp_path / "py") == pair_bytes(tmp_path / "cli")


def test_a_malformed_jcamp_raises_with_the_line(tmp_path, znmr):
    text = spectrum_set(1, 8).to_jcamp(title="s").replace("\r\n", "\n").splitlines()
    broken = next(k for k, line in enumerate(text) if k > 20 and line[:1].isdigit())
    text[broken] += " 12x4"
    (tmp_path / "bad.jdx").write_text("\r\n".join(text) + "\r\n", newline="")
    with pytest.raises(z.ConversionError) as caught:
        z.DataSet.import_jcamp(str(tmp_path / "bad.jdx"))
    said = znmr.run("import", "jcamp", tmp_path / "bad.jdx", "-o", tmp_path / "o.sm2p",
                    check=False)
    assert said.stderr == f"znmr: {caught.value}\n"
    assert f'": line {broken + 1} ("' in str(caught.value)
    assert str(caught.value).endswith(': the character "x" is not part of a number')


def test_exports_of_mixed_records_raise():
    d = spectrum_set()
    d.domains = ["frequency", "time"]
    with pytest.raises(z.ConversionError):
        d.to_csv()
    with pytest.raises(IndexError):
        d.to_jcamp([5])


def test_axis_equals_the_npy_exports_description(tmp_path, znmr):
    import json
    d = spectrum_set()
    d.save(str(tmp_path / "s.sm2p"))
    znmr.run("export", tmp_path / "s.sm2p", "--format", "npy", "-o", tmp_path / "s.npy")
    described = json.loads((tmp_path / "s.json").read_text())
    hz, ppm = d.axis("hz"), d.axis("ppm")
    assert hz[0] == described["axis"]["first"]
    assert hz[1] - hz[0] == pytest.approx(described["axis"]["step"], rel=1e-12)
    assert ppm[0] == described["ppm"]["first"]
    assert ppm[1] - ppm[0] == pytest.approx(described["ppm"]["step"], rel=1e-12)
    # Point 0 is +SW/2 from the carrier: 1e6 / DW / 2 Hz.
    assert hz[0] == pytest.approx(1e6 / 50.0 / 2)
    with pytest.raises(ValueError) as caught:
        d.axis("khz")
    assert str(caught.value) == 'axis wants "ppm", "hz" or "s", not "khz"'
