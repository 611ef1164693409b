"""The zorapi package at load: where it looks for the library, the endpoint
the library is loaded with, and the built library end to end.

A library is loaded once per process, so each case runs in a fresh Python
process, with copies of the fake library standing in the places looked at
(the fake describes each call, its endpoint at load included). The package
is imported as installed; from a checkout, put examples/python on
PYTHONPATH."""

import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import zorapi

FAKE = os.path.abspath(os.environ["ZORAPI_FAKE_LIBRARY"])
BUILT = os.path.abspath(os.environ["ZORAPI_BUILT_LIBRARY"])
TOOLS = pathlib.Path(__file__).resolve().parents[2] / "tools" / "demo_service"
ENDPOINT_A = "http://127.0.0.1:9/a.php"
ENDPOINT_B = "http://127.0.0.1:9/b.php"


def run_python(code, values, env=None, pythonpath=None):
    """Runs code in a fresh interpreter with the names of values defined,
    without any zorapi setting or library path of this process's
    environment, importing zorapi as this process does unless pythonpath
    says where from; returns its standard output lines."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("ZORAPI_ENDPOINT", "ZORAPI_LIBRARY", "LD_LIBRARY_PATH")}
    environment.update(env or {})
    if pythonpath:
        environment["PYTHONPATH"] = str(pythonpath)
    prelude = "import json, sys; globals().update(json.loads(sys.argv[1]))\n"
    done = subprocess.run([sys.executable, "-c", prelude + code, json.dumps(values)], env=environment,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


@pytest.fixture
def places(tmp_path):
    """Copies of the fake library where the package looks: the build tree of
    a checkout around a copy of the package, a directory the system's
    loader searches, one that ZORAPI_LIBRARY names; and a copy of the
    package outside any checkout, and one in a checkout with nothing built."""
    package = pathlib.Path(zorapi.__file__).resolve().parent

    def checkout(root, built):
        shutil.copytree(package, root / "examples" / "python" / "zorapi",
                        ignore=shutil.ignore_patterns("__pycache__"))
        (root / "include").mkdir()
        (root / "include" / "zorapi.h").write_text("")
        if built:
            (root / "build").mkdir()
            shutil.copy(FAKE, root / "build" / "libzorapi.so")
        return root / "examples" / "python"

    elsewhere = tmp_path / "elsewhere"
    shutil.copytree(package, elsewhere / "zorapi", ignore=shutil.ignore_patterns("__pycache__"))
    for directory, name in [("system", "libzorapi.so.1"), ("named", "libzorapi.so")]:
        (tmp_path / directory).mkdir()
        shutil.copy(FAKE, tmp_path / directory / name)
    return {
        "checkout": checkout(tmp_path / "checkout", built=True),
        "unbuilt checkout": checkout(tmp_path / "unbuilt", built=False),
        "elsewhere": elsewhere,
        "fake": os.path.realpath(FAKE),
        "built": str(tmp_path / "checkout" / "build" / "libzorapi.so"),
        "system": str(tmp_path / "system" / "libzorapi.so.1"),
        "system dir": str(tmp_path / "system"),
        "named": str(tmp_path / "named" / "libzorapi.so"),
        "missing": str(tmp_path / "missing" / "libzorapi.so"),
    }


LOAD = """
import zorapi
try:
    api = zorapi.Zorapi(PATH)
    print(api.library_path)
except zorapi.LibraryNotFoundError as e:
    print("LibraryNotFoundError:", e)
print(zorapi.__file__)
"""


@pytest.mark.parametrize("package, path, named, loaded", [
    # where the package sits, the path given, ZORAPI_LIBRARY, the library loaded
    ("checkout", "fake", "missing", "fake"),
    ("checkout", None, "named", "named"),
    ("checkout", None, None, "built"),
    ("unbuilt checkout", None, None, "system"),
    ("elsewhere", None, None, "system"),
], ids=["the path given first", "then ZORAPI_LIBRARY", "then the build tree of a checkout",
        "then the system's loader, in a checkout with nothing built", "then the system's loader"])
def test_the_library_is_looked_for_in_order(places, package, path, named, loaded):
    env = {"LD_LIBRARY_PATH": places["system dir"]}
    if named:
        env["ZORAPI_LIBRARY"] = places[named]
    out = run_python(LOAD, {"PATH": places[path] if path else None}, env, pythonpath=places[package])
    assert out[1].startswith(str(places[package])), "the copy of the package was not the one imported"
    assert out[0] == os.path.realpath(places[loaded])


@pytest.mark.parametrize("path, named, message", [
    ("missing", None, "cannot load the zorapi library {missing} (from the path given): {missing}: "
                      "cannot open shared object file: No such file or directory"),
    (None, "missing", "cannot load the zorapi library {missing} (from ZORAPI_LIBRARY): {missing}: "
                      "cannot open shared object file: No such file or directory"),
], ids=["a path given that does not load", "ZORAPI_LIBRARY naming what does not load"])
def test_a_library_named_but_not_loaded_ends_the_search(places, path, named, message):
    # Both a build tree and the system's loader have a library here: the
    # search stops at the name given all the same.
    env = {"LD_LIBRARY_PATH": places["system dir"]}
    if named:
        env["ZORAPI_LIBRARY"] = places[named]
    out = run_python(LOAD, {"PATH": places[path] if path else None}, env, pythonpath=places["checkout"])
    assert out[0] == "LibraryNotFoundError: " + message.format(**places)


def test_a_library_found_nowhere_is_an_error_that_says_where_it_looked(places):
    out = run_python(LOAD, {"PATH": None}, pythonpath=places["elsewhere"])
    if not out[0].startswith("LibraryNotFoundError"):
        pytest.skip(f"a zorapi library is installed on this system: {out[0]}")
    assert out[0] == (
        "LibraryNotFoundError: the zorapi library was not found: no path was given, ZORAPI_LIBRARY is not "
        "set, this package is not in a checkout with a built library, and the system's loader does not "
        "find it (libzorapi.so.1: libzorapi.so.1: cannot open shared object file: No such file or "
        "directory). Build it (cmake --build build), install it, or name it with Zorapi(path) or "
        "ZORAPI_LIBRARY.")
    assert issubclass(zorapi.LibraryNotFoundError, OSError)


CONFLICT = "{fake} was loaded with {loaded} and cannot take {asked}: the library reads its endpoint once " \
           "per process, so use another process for another endpoint"


@pytest.mark.parametrize("code, env, expected", [
    ("""
import os
api = zorapi.Zorapi(FAKE, endpoint=A)
print(api.login("u", "p"))
print(api.endpoint, os.environ.get("ZORAPI_ENDPOINT"))
""", {}, [f"login user=[u] password=[p] endpoint=[{ENDPOINT_A}]", f"{ENDPOINT_A} None"]),
    ("""
zorapi.Zorapi(FAKE, endpoint=A)
print(zorapi.Zorapi(FAKE, endpoint=A).endpoint, zorapi.Zorapi(FAKE).endpoint)
print(zorapi.Zorapi(FAKE).login("u", "p"))
""", {}, [f"{ENDPOINT_A} {ENDPOINT_A}", f"login user=[u] password=[p] endpoint=[{ENDPOINT_A}]"]),
    ("""
zorapi.Zorapi(FAKE, endpoint=A)
try:
    zorapi.Zorapi(FAKE, endpoint=B)
except zorapi.EndpointConflictError as e:
    print(e)
print(zorapi.Zorapi(FAKE).login("u", "p"))
""", {}, [CONFLICT.format(fake=os.path.realpath(FAKE), loaded=ENDPOINT_A, asked=ENDPOINT_B),
          f"login user=[u] password=[p] endpoint=[{ENDPOINT_A}]"]),
    ("""
print(zorapi.Zorapi(FAKE).endpoint, zorapi.Zorapi(FAKE, endpoint=A).endpoint)
try:
    zorapi.Zorapi(FAKE, endpoint=B)
except zorapi.EndpointConflictError as e:
    print(e)
""", {"ZORAPI_ENDPOINT": ENDPOINT_A}, [f"{ENDPOINT_A} {ENDPOINT_A}",
                                       CONFLICT.format(fake=os.path.realpath(FAKE), loaded=ENDPOINT_A,
                                                       asked=ENDPOINT_B)]),
    ("""
print(zorapi.Zorapi(FAKE).endpoint)
try:
    zorapi.Zorapi(FAKE, endpoint=A)
except zorapi.EndpointConflictError as e:
    print(e)
""", {}, ["None", CONFLICT.format(fake=os.path.realpath(FAKE), loaded="its built-in endpoint",
                                  asked=ENDPOINT_A)]),
    ("""
zorapi.Zorapi(LINK, endpoint=A)
try:
    zorapi.Zorapi(FAKE, endpoint=B)
except zorapi.EndpointConflictError as e:
    print(e)
""", {}, [CONFLICT.format(fake=os.path.realpath(FAKE), loaded=ENDPOINT_A, asked=ENDPOINT_B)]),
    ("""
first, second = zorapi.Zorapi(FAKE, endpoint=A), zorapi.Zorapi(COPY, endpoint=B)
print(first.login("u", "p"))
print(second.login("u", "p"))
""", {}, [f"login user=[u] password=[p] endpoint=[{ENDPOINT_A}]",
          f"login user=[u] password=[p] endpoint=[{ENDPOINT_B}]"]),
], ids=["the endpoint given is the one loaded with, the environment is left as it was",
        "the same endpoint or none shares the library",
        "another endpoint is refused and the first one stays",
        "ZORAPI_ENDPOINT at load counts as the endpoint asked",
        "the built-in endpoint cannot be changed later",
        "two names of one file are one library",
        "two library files take an endpoint each"])
def test_the_endpoint_is_the_one_the_library_was_loaded_with(tmp_path, code, env, expected):
    link, copy = tmp_path / "link.so", tmp_path / "copy.so"
    link.symlink_to(FAKE)
    shutil.copy(FAKE, copy)
    values = {"FAKE": FAKE, "LINK": str(link), "COPY": str(copy), "A": ENDPOINT_A, "B": ENDPOINT_B}
    assert run_python("import zorapi\n" + code, values, env) == expected


@pytest.mark.parametrize("endpoint, error", [(b"http://x/", TypeError), ("", ValueError), ("http://x/\0", ValueError)])
def test_an_endpoint_that_is_no_url_is_refused_before_loading(endpoint, error):
    with pytest.raises(error):
        zorapi.Zorapi("/nonexistent/libzorapi.so", endpoint=endpoint)


def test_the_package_is_typed():
    assert (pathlib.Path(zorapi.__file__).parent / "py.typed").is_file()


def test_the_built_library_serves_the_package_against_the_demo_service():
    sys.path.insert(0, str(TOOLS))
    try:
        from with_demo_service import DemoServiceProcess
    finally:
        sys.path.remove(str(TOOLS))
    code = """
import zorapi
api = zorapi.Zorapi(LIBRARY, endpoint=ENDPOINT)
session = api.login("demo", "demo-password")
print(bool(session), api.login("demo", "wrong"))
print(api.identify_synonyms(session, "A quick dog.", maxsyns=1))
print(api.replace_everyones_favorites(session, "Naïve, lazy dog 😀", maxsyns=3, quality=3))
"""
    with DemoServiceProcess(lifetime=120) as service:
        out = run_python(code, {"LIBRARY": BUILT, "ENDPOINT": service.endpoint})
    assert out == ["True ", "A {quick|fast} {dog|hound}.", "Innocent, idle hound 😀"]
