"""Python binding of the zorapi library.

    from zorapi import Zorapi
    api = Zorapi(endpoint="http://127.0.0.1:8080/api.php")
    session = api.login("demo", "demo-password")
    print(api.identify_synonyms(session, "The quick brown fox."))

Each method returns a str, empty when the call failed or the service
answered nothing: the library reports no failure in any other way. Wrong
arguments raise TypeError or ValueError before anything is sent; a library
that cannot be found raises LibraryNotFoundError, and an endpoint other than
the one the library was loaded with raises EndpointConflictError.
"""

from ._client import Zorapi
from ._loading import EndpointConflictError, LibraryNotFoundError

__all__ = ["Zorapi", "LibraryNotFoundError", "EndpointConflictError"]
__version__ = "1.0.0"
