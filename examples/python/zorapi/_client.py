"""The library's three operations as methods."""

from __future__ import annotations

import os

from ._arguments import INT32, TEXT, int32_argument, text_argument, text_result
from ._loading import load


class Zorapi:
    """The library's three operations.

    path names the library; without it the library is looked for through
    ZORAPI_LIBRARY, then in the build tree of the checkout this package sits
    in, then by the system's loader. endpoint, when given, is the service
    endpoint URL the library is loaded with. The library reads it once per
    process, at its load: every Zorapi of one library file shares it, and
    asking another one raises EndpointConflictError.
    """

    def __init__(self, path: str | os.PathLike[str] | None = None, endpoint: str | None = None) -> None:
        if endpoint is not None:
            if not isinstance(endpoint, str):
                raise TypeError(f"endpoint must be str or None, not {type(endpoint).__name__}")
            if not endpoint or "\0" in endpoint:
                raise ValueError(f"endpoint must be a URL, not {endpoint!r}")
        self._library = load(path, endpoint)
        handle = self._library.handle
        self._login = _function(handle, "zorlogin", [TEXT, TEXT])
        self._identify = _function(handle, "identifySynonyms", [TEXT, TEXT, INT32])
        self._replace = _function(handle, "replaceEveryonesFavorites", [TEXT, TEXT, INT32, INT32])

    @property
    def library_path(self) -> str:
        """The library file in use."""
        return self._library.path

    @property
    def endpoint(self) -> str | None:
        """The endpoint the library was loaded with; None for its built-in one."""
        return self._library.endpoint

    def login(self, user: str | None, password: str | None) -> str:
        """The session identifier, or "" when the sign-in failed."""
        return text_result(self._login(text_argument("user", user), text_argument("password", password)))

    def identify_synonyms(self, session: str | None, text: str | None, maxsyns: int = 3) -> str:
        """The text with its words that have synonyms marked, as the service
        writes it, or "" when the call failed."""
        return text_result(self._identify(text_argument("session", session), text_argument("text", text),
                                          int32_argument("maxsyns", maxsyns)))

    def replace_everyones_favorites(self, session: str | None, text: str | None, maxsyns: int = 3,
                                    quality: int = 3) -> str:
        """The text with words replaced by everyone's favourite synonyms, or ""
        when the call failed."""
        return text_result(self._replace(text_argument("session", session), text_argument("text", text),
                                         int32_argument("maxsyns", maxsyns), int32_argument("quality", quality)))


def _function(handle, name, argtypes):
    # A function object of its own (indexing, not attribute access, which
    # CDLL caches), so that its prototype is set here alone.
    function = handle[name]
    function.argtypes = argtypes
    function.restype = TEXT
    return function
