"""Fixtures of the Python module's tests: the module, the znmr command it is compared with, the
examples and the real data sets (skipped when absent, as the C++ tests skip them)."""

import os
import pathlib
import subprocess

import pytest

# Without the module there is nothing to test: no test is collected (pytest's status 5, which
# ctest counts as skipped) and the header says why.
try:
    import zorvanek_nmr  # noqa: F401
    MISSING = None
except ImportError as e:
    MISSING = f"zorvanek_nmr cannot be imported ({e}): build it and set PYTHONPATH=build-*/python"
    collect_ignore_glob = ["test_*.py"]


def pytest_report_header(config):
    return MISSING and f"skipping every test: {MISSING}"

SOURCE_DIR = pathlib.Path(os.environ.get("ZNMR_SOURCE_DIR",
                                         pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"


def _cli_environment():
    # The command is a program of its own: it gets the leak checks the interpreter cannot have
    # and none of the runtime preloaded for the module.
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=1"
    return env


class Znmr:
    def __init__(self, path):
        self.path = path

    def run(self, *args, check=True):
        done = subprocess.run([self.path, *map(str, args)], capture_output=True, text=True,
                              env=_cli_environment())
        if check and done.returncode != 0:
            raise AssertionError(f"znmr {' '.join(map(str, args))} gave {done.returncode}:\n"
                                 f"{done.stdout}{done.stderr}")
        return done


@pytest.fixture(scope="session")
def znmr():
    path = os.environ.get("ZNMR_CLI")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("the znmr command is not built (ZNMR_CLI)")
    return Znmr(path)


@pytest.fixture(scope="session")
def realdata():
    folder = pathlib.Path(os.environ.get("ZNMR_REALDATA_DIR", SOURCE_DIR / "../shared/realdata"))
    if not folder.is_dir():
        pytest.skip(f"the real data sets are not at {folder}")
    return folder


def file_bytes(path):
    return pathlib.Path(path).read_bytes()


def pair_bytes(stem):
    """The .sm2p and .sm2d of a saved set."""
    stem = pathlib.Path(stem)
    return file_bytes(stem.with_suffix(".sm2p")), file_bytes(stem.with_suffix(".sm2d"))
