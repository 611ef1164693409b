"""Python values to the library's argument types and its results back.

The library takes and returns zero-terminated UTF-16 strings. ctypes'
c_wchar_p is UTF-32 on Linux (wchar_t is 32 bits there), so strings cross
as arrays of 16-bit code units, which are right on every platform.
"""

from __future__ import annotations

import ctypes
import operator

_UNIT = ctypes.c_uint16
TEXT = ctypes.POINTER(_UNIT)
INT32 = ctypes.c_int32
_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1


def text_argument(name: str, value: str | None) -> ctypes.Array | None:
    """A str as a zero-terminated UTF-16 array. None stays a null pointer,
    which the library reads as the empty string."""
    if value is None:
        return None
    if not isinstance(value, str):
        raise TypeError(f"{name} must be str or None, not {type(value).__name__}")
    nul = value.find("\0")
    if nul >= 0:
        # The library would read the string only up to there.
        raise ValueError(f"{name} holds a NUL character at index {nul}")
    try:
        data = value.encode("utf-16-le") + b"\0\0"
    except UnicodeEncodeError as e:
        # A lone surrogate: the library refuses it, and two of them in a row
        # would arrive as one other character.
        raise ValueError(f"{name} holds a lone surrogate U+{ord(value[e.start]):04X} at index {e.start}, "
                         "which UTF-16 cannot carry") from None
    return (_UNIT * (len(data) // 2)).from_buffer_copy(data)


def int32_argument(name: str, value: int) -> int:
    """An int (or any object with __index__) that fits a signed 32-bit integer."""
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be int, not {type(value).__name__}") from None
    if not _INT32_MIN <= number <= _INT32_MAX:
        raise ValueError(f"{name} must be from {_INT32_MIN} to {_INT32_MAX}, not {number}")
    return number


def text_result(result) -> str:
    """Copies a library result at once: the library reuses its storage on the
    next call of the same operation. A lone surrogate in it is kept."""
    if not result:
        return ""
    length = 0
    while result[length]:
        length += 1
    return ctypes.string_at(result, 2 * length).decode("utf-16-le", "surrogatepass")
