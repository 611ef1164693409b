"""The zorapi package against the fake library, which describes each call it
gets: strings cross as UTF-16 code units both ways (not as the 32-bit
wchar_t of Linux), null and integer arguments arrive as given.

The package is imported as installed; from a checkout, put examples/python
on PYTHONPATH."""

import os
import subprocess
import sys
import unittest

from zorapi import Zorapi

FAKE = os.environ["ZORAPI_FAKE_LIBRARY"]


class PythonWrapperTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.api = Zorapi(FAKE)

    def test_text_crosses_as_utf16_both_ways(self):
        for text in ["plain", "naïve café", "日本語", "😀 outside the BMP \U0010FFFD", "", " \t\r\n "]:
            with self.subTest(text=text):
                self.assertEqual(self.api.identify_synonyms("S", text, 2),
                                 f"identify session=[S] text=[{text}] maxsyns=[2]")

    def test_each_operation_passes_its_arguments(self):
        self.assertTrue(self.api.login("demo", "pass word").startswith("login user=[demo] password=[pass word] "))
        self.assertEqual(self.api.replace_everyones_favorites("S", "t", -1, -2**31),
                         "replace session=[S] text=[t] maxsyns=[-1] quality=[-2147483648]")
        self.assertEqual(self.api.replace_everyones_favorites("S", "t"),
                         "replace session=[S] text=[t] maxsyns=[3] quality=[3]")

    def test_none_is_a_null_pointer(self):
        self.assertEqual(self.api.identify_synonyms("S", None, 2**31 - 1),
                         "identify session=[S] text=[(null)] maxsyns=[2147483647]")

    def test_results_are_copied_before_the_next_call(self):
        first = self.api.identify_synonyms("S", "one", 1)
        self.api.identify_synonyms("S", "two", 1)
        self.assertEqual(first, "identify session=[S] text=[one] maxsyns=[1]")

    def test_an_empty_result_is_the_empty_string(self):
        self.assertEqual(self.api.login("empty", "p"), "")
        self.assertEqual(self.api.identify_synonyms("empty", "t"), "")

    def test_an_unpaired_surrogate_of_a_result_is_kept(self):
        self.assertEqual(self.api.identify_synonyms("lone", "t"), "a\ud800b")

    def test_arguments_the_library_cannot_take_are_refused(self):
        api = self.api
        cases = [
            # call, error, its message
            (lambda: api.login(b"bytes", "p"), TypeError, "user must be str or None, not bytes"),
            (lambda: api.login("demo", 42), TypeError, "password must be str or None, not int"),
            (lambda: api.identify_synonyms("S", "t", 1.5), TypeError, "maxsyns must be int, not float"),
            (lambda: api.identify_synonyms("S", "t", "3"), TypeError, "maxsyns must be int, not str"),
            (lambda: api.replace_everyones_favorites("S", "t", 3, None), TypeError,
             "quality must be int, not NoneType"),
            (lambda: api.identify_synonyms("S", "t", 2**31), ValueError,
             "maxsyns must be from -2147483648 to 2147483647, not 2147483648"),
            (lambda: api.replace_everyones_favorites("S", "t", 1, -2**31 - 1), ValueError,
             "quality must be from -2147483648 to 2147483647, not -2147483649"),
            (lambda: api.identify_synonyms("S", "a\0b"), ValueError, "text holds a NUL character at index 1"),
            (lambda: api.login("user", "\0"), ValueError, "password holds a NUL character at index 0"),
            # The library refuses a lone surrogate; two in a row would arrive as
            # one other character.
            (lambda: api.identify_synonyms("S", "x\udc00y"), ValueError,
             "text holds a lone surrogate U+DC00 at index 1, which UTF-16 cannot carry"),
            (lambda: api.identify_synonyms("S\ud800", "t"), ValueError, "session holds a lone surrogate U+D800 at index 1"),
            (lambda: api.identify_synonyms("S", "\ud83d\ude00"), ValueError, "text holds a lone surrogate U+D83D at index 0"),
        ]
        for call, error, message in cases:
            with self.subTest(message):
                with self.assertRaises(error) as raised:
                    call()
                self.assertTrue(str(raised.exception).startswith(message), str(raised.exception))

    def test_any_integer_with_index_is_taken(self):
        class Three:
            def __index__(self):
                return 3

        self.assertEqual(self.api.replace_everyones_favorites("S", "t", Three(), True),
                         "replace session=[S] text=[t] maxsyns=[3] quality=[1]")

    def test_the_endpoint_is_set_before_the_library_loads(self):
        # A fresh process: the library reads the endpoint once, when loaded.
        code = ("import sys; from zorapi import Zorapi; "
                "print(Zorapi(sys.argv[1], endpoint='http://127.0.0.1:9/api.php').login('u', 'p'))")
        env = {k: v for k, v in os.environ.items() if k != "ZORAPI_ENDPOINT"}
        out = subprocess.run([sys.executable, "-c", code, FAKE], env=env, capture_output=True,
                             text=True, encoding="utf-8", timeout=60, check=True).stdout
        self.assertEqual(out, "login user=[u] password=[p] endpoint=[http://127.0.0.1:9/api.php]\n")


if __name__ == "__main__":
    unittest.main()
