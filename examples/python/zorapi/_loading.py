"""Finding and loading the library, and the endpoint each loaded file read.

The library reads ZORAPI_ENDPOINT once, when it is loaded into the process,
and keeps that endpoint for the life of the process. So each library file
is loaded once here, with the endpoint asked for at that moment, and a later
request for another endpoint of the same file is an error instead of being
silently ignored. Loads made outside this package are not known to it.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path
from typing import Iterator, NamedTuple

LIBRARY_VARIABLE = "ZORAPI_LIBRARY"
ENDPOINT_VARIABLE = "ZORAPI_ENDPOINT"
# The installed library's run-time name.
_SYSTEM_NAME = "zorapi.dll" if sys.platform == "win32" else "libzorapi.so.1"


class LibraryNotFoundError(OSError):
    """The library could not be found or could not be loaded."""


class EndpointConflictError(RuntimeError):
    """An endpoint was asked for other than the one the library was loaded with."""


@dataclass(frozen=True)
class LoadedLibrary:
    path: str  # the file the loader mapped
    handle: ctypes.CDLL
    endpoint: str | None  # as read at load; None: the library's built-in one


_lock = threading.Lock()
_loaded: dict[str, LoadedLibrary] = {}  # by the file the loader mapped


def load(path: str | os.PathLike[str] | None, endpoint: str | None) -> LoadedLibrary:
    """The library named by path, else by ZORAPI_LIBRARY, else the one of the
    build tree when this package sits in a checkout, else the one the
    system's loader finds; loaded with the endpoint, when one is given."""
    with _lock:
        with _environment(ENDPOINT_VARIABLE, endpoint):
            handle = _load_first(_candidates(path))
            read_at_load = os.environ.get(ENDPOINT_VARIABLE) or None
        mapped = _mapped_file(handle)
        known = _loaded.get(mapped)
        if known is None:
            known = _loaded[mapped] = LoadedLibrary(mapped, handle, read_at_load)
        elif endpoint is not None and endpoint != known.endpoint:
            loaded_with = known.endpoint or "its built-in endpoint"
            raise EndpointConflictError(
                f"{mapped} was loaded with {loaded_with} and cannot take {endpoint}: the library reads "
                "its endpoint once per process, so use another process for another endpoint")
        return known


class _Candidate(NamedTuple):
    """A place to look: what to hand the loader, where that came from, and
    whether a failure there ends the search."""

    name: str
    origin: str
    final: bool


def _candidates(path: str | os.PathLike[str] | None) -> list[_Candidate]:
    if path is not None:
        return [_Candidate(os.fspath(path), "the path given", True)]
    named = os.environ.get(LIBRARY_VARIABLE)
    if named:
        return [_Candidate(named, LIBRARY_VARIABLE, True)]
    found = []
    built = _build_tree_library()
    if built is not None:
        found.append(_Candidate(str(built), "the build tree", True))
    system = ctypes.util.find_library("zorapi")
    for name in dict.fromkeys([_SYSTEM_NAME] + ([system] if system else [])):
        found.append(_Candidate(name, "the system's loader", False))
    return found


def _build_tree_library() -> Path | None:
    """The library that the README's build puts into the checkout this
    package's source sits in (examples/python/zorapi/), if there is one."""
    package = Path(__file__).resolve().parent
    root = package.parents[2]
    if package != root / "examples" / "python" / "zorapi" or not (root / "include" / "zorapi.h").is_file():
        return None
    built = root / ("build-windows/zorapi.dll" if sys.platform == "win32" else "build/libzorapi.so")
    return built if built.exists() else None


def _load_first(candidates: list[_Candidate]) -> ctypes.CDLL:
    # The 32-bit Windows DLL uses stdcall; a 32-bit Python is needed to load it.
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL
    failures = []
    for name, origin, final in candidates:
        try:
            return loader(name)
        except OSError as e:
            if final:
                raise LibraryNotFoundError(f"cannot load the zorapi library {name} (from {origin}): {e}") from None
            failures.append(f"{name}: {e}")
    # Only the system's loader was left to try.
    raise LibraryNotFoundError(
        f"the zorapi library was not found: no path was given, {LIBRARY_VARIABLE} is not set, this package "
        f"is not in a checkout with a built library, and the system's loader does not find it "
        f"({'; '.join(failures)}). Build it (cmake --build build), install it, or name it with "
        f"Zorapi(path) or {LIBRARY_VARIABLE}.")


def _mapped_file(handle: ctypes.CDLL) -> str:
    """The file the loader mapped for the handle, so that two names of one file
    count as one library."""
    function = handle["zorlogin"]
    if sys.platform == "win32":
        buffer = ctypes.create_unicode_buffer(32768)
        if ctypes.windll.kernel32.GetModuleFileNameW(ctypes.c_void_p(handle._handle), buffer, len(buffer)):
            return os.path.realpath(buffer.value)
    else:
        info = _DlInfo()
        dladdr = ctypes.CDLL(None).dladdr
        dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
        dladdr.restype = ctypes.c_int
        if dladdr(ctypes.cast(function, ctypes.c_void_p), ctypes.byref(info)) and info.dli_fname:
            return os.path.realpath(os.fsdecode(info.dli_fname))
    return os.path.realpath(handle._name) if os.sep in handle._name else handle._name


class _DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]


@contextmanager
def _environment(name: str, value: str | None) -> Iterator[None]:
    """The variable set to value for the length of the block, when a value is given."""
    if value is None:
        yield
        return
    before = os.environ.get(name)
    os.environ[name] = value
    try:
        yield
    finally:
        if before is None:
            del os.environ[name]
        else:
            os.environ[name] = before
