"""The zorapi tool against a fake library (--library) that describes each
call it gets: the command line, the UTF-8 and UTF-16 conversions both ways,
standard input, the password's sources, the endpoint setting and the exit
status."""

import os
import pathlib
import re
import subprocess
import unittest

CLI = os.environ["ZORAPI_CLI"]
FAKE = os.environ["ZORAPI_FAKE_LIBRARY"]


def run(*args, stdin=b"", library=FAKE, env=None):
    command = [CLI] + (["--library", library] if library else []) + list(args)
    environment = {k: v for k, v in os.environ.items() if k not in ("ZORAPI_ENDPOINT", "ZORAPI_PASSWORD")}
    environment.update(env or {})
    done = subprocess.run(command, input=stdin, capture_output=True, env=environment, timeout=60)
    return done.returncode, done.stdout, done.stderr.decode("utf-8", "replace")


class CliTest(unittest.TestCase):
    def assertResult(self, args, stdout, stdin=b"", env=None):
        status, out, err = run(*args, stdin=stdin, env=env)
        self.assertEqual((status, out.decode("utf-8")), (0, stdout + "\n"), err)

    def test_help(self):
        for args in (["--help"], ["-h"], ["login", "--help"]):
            with self.subTest(args=args):
                status, out, _ = run(*args, library=None)
                self.assertEqual(status, 0)
                self.assertIn(b"Usage: zorapi", out)
                for option in (b"--endpoint URL", b"-v, --verbose", b"--max-time SECONDS", b"--password-stdin",
                               b"--library PATH", b"ZORAPI_PASSWORD", b"\n  --  ", b"--version"):
                    self.assertIn(option, out)
                for status_line in range(9):
                    self.assertIn(f"\n  {status_line}  ".encode(), out)
                self.assertTrue(all(len(line) <= 80 for line in out.decode().splitlines()))

    def test_version(self):
        status, out, _ = run("--version", library=None)
        self.assertEqual(status, 0)
        self.assertRegex(out.decode(), r"^zorapi (\d+\.\d+\.\d+) \(the zorapi library \1, built in\)\n"
                                       r"built-in endpoint: http://[^/]+/api\.php \(service host [^)]+\)\n$")

    def test_the_manual_page_matches_the_tool(self):
        page = (pathlib.Path(__file__).resolve().parents[2] / "tools" / "zorapi_cli" / "zorapi.1").read_text()
        version = run("--version", library=None)[1].decode().split()[1]
        self.assertIn(f'.TH ZORAPI 1 "', page)
        self.assertIn(f'"zorapi {version}"', page.splitlines()[0])
        help_text = run("--help", library=None)[1].decode()
        options = set(re.findall(r"(?m)^  (-[-\w]+|-\w, --[-\w]+)", help_text))
        self.assertEqual(len(options), 10, options)
        roff = page.replace("\\-", "-")
        for option in options:
            for name in option.split(", "):
                self.assertIn(name, roff)

    def test_help_and_version_that_cannot_be_written_exit_8(self):
        for args in (["--help"], ["--version"]):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                done = subprocess.run([CLI, *args], stdout=full, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual(done.returncode, 8)
                self.assertIn(b"cannot write", done.stderr)

    def test_each_command_passes_its_arguments(self):
        self.assertResult(["login", "demo", "pass word"],
                          "login user=[demo] password=[pass word] endpoint=[(unset)]")
        self.assertResult(["identify", "S1", "the text"], "identify session=[S1] text=[the text] maxsyns=[3]")
        self.assertResult(["replace", "S1", "the text"],
                          "replace session=[S1] text=[the text] maxsyns=[3] quality=[3]")

    def test_integers_reach_the_library_in_both_spellings_and_any_place(self):
        self.assertResult(["replace", "--maxsyns", "-1", "S", "t", "--quality=-2147483648"],
                          "replace session=[S] text=[t] maxsyns=[-1] quality=[-2147483648]")
        self.assertResult(["--maxsyns=2147483647", "identify", "S", "t"],
                          "identify session=[S] text=[t] maxsyns=[2147483647]")

    def test_the_endpoint_is_set_before_the_library_loads(self):
        self.assertResult(["--endpoint", "http://127.0.0.1:8/api.php", "login", "u", "p"],
                          "login user=[u] password=[p] endpoint=[http://127.0.0.1:8/api.php]")
        self.assertResult(["login", "u", "p"], "login user=[u] password=[p] endpoint=[http://inherited/api.php]",
                          env={"ZORAPI_ENDPOINT": "http://inherited/api.php"})
        self.assertResult(["login", "u", "p", "--endpoint=http://given/api.php"],
                          "login user=[u] password=[p] endpoint=[http://given/api.php]",
                          env={"ZORAPI_ENDPOINT": "http://inherited/api.php"})

    def test_text_round_trips_through_utf16(self):
        text = "naïve café — 日本語 😀 \U0010FFFD"
        self.assertResult(["identify", "S", text], f"identify session=[S] text=[{text}] maxsyns=[3]")
        self.assertResult(["login", "ü", "😀"], "login user=[ü] password=[😀] endpoint=[(unset)]")

    def test_text_dash_reads_all_of_standard_input_unchanged(self):
        stdin = "  line one\r\nline two 😀\n\n".encode("utf-8")
        status, out, err = run("replace", "S", "-", stdin=stdin)
        self.assertEqual(status, 0, err)
        self.assertEqual(out, b"replace session=[S] text=[" + stdin + b"] maxsyns=[3] quality=[3]\n")

    def test_dash_is_only_standard_input_for_text(self):
        self.assertResult(["login", "-", "-"], "login user=[-] password=[-] endpoint=[(unset)]")
        self.assertResult(["identify", "-", "x"], "identify session=[-] text=[x] maxsyns=[3]")

    def test_double_dash_ends_the_options(self):
        self.assertResult(["identify", "S", "--", "--maxsyns"], "identify session=[S] text=[--maxsyns] maxsyns=[3]")
        self.assertResult(["login", "u", "--", "-v"], "login user=[u] password=[-v] endpoint=[(unset)]")

    def test_the_password_from_standard_input_or_the_environment(self):
        # Standard input: all of it less one final line break; the library
        # trims the rest.
        self.assertResult(["login", "u", "--password-stdin"], "login user=[u] password=[p w\n] endpoint=[(unset)]",
                          stdin=b"p w\n\r\n")
        self.assertResult(["--password-stdin", "login", "u"], "login user=[u] password=[] endpoint=[(unset)]")
        self.assertResult(["login", "u"], "login user=[u] password=[från env] endpoint=[(unset)]",
                          env={"ZORAPI_PASSWORD": "från env"})
        # A PASSWORD operand wins over the environment.
        self.assertResult(["login", "u", "given"], "login user=[u] password=[given] endpoint=[(unset)]",
                          env={"ZORAPI_PASSWORD": "from env"})

    def test_verbose_with_another_library_says_there_is_nothing_to_show(self):
        status, out, err = run("-v", "identify", "S", "t")
        self.assertEqual(status, 0, err)
        self.assertIn("* --library: the call goes through the exports of", err)
        status, _, err = run("-v", "identify", "empty", "t")
        self.assertEqual(status, 1)
        self.assertTrue(err.endswith("zorapi: empty result (the library given with --library tells no cause)\n"), err)

    def test_an_unpaired_surrogate_prints_as_a_replacement_character(self):
        self.assertResult(["identify", "lone", "t"], "a\ufffdb")

    def test_an_empty_result_exits_1_and_prints_nothing(self):
        for args in (["login", "empty", "p"], ["identify", "empty", "t"], ["replace", "empty", "t"]):
            with self.subTest(args=args):
                status, out, err = run(*args)
                self.assertEqual((status, out), (1, b""))
                self.assertIn("empty result", err)

    def test_bad_usage_exits_2_with_a_message(self):
        cases = [
            # arguments, standard input, words of the message
            ([], b"", "no command"),
            (["frobnicate", "a", "b"], b"", "unknown command 'frobnicate'"),
            (["login", "a"], b"", "login takes USER and PASSWORD (1 given)"),
            (["login", "a", "b", "c"], b"", "(3 given)"),
            (["identify", "S"], b"", "identify takes SESSION and TEXT"),
            (["login", "a", "b", "--maxsyns", "1"], b"", "login takes no --maxsyns"),
            (["identify", "S", "t", "--quality", "1"], b"", "identify takes no --quality"),
            (["identify", "S", "t", "--maxsyns", "three"], b"", "--maxsyns takes a 32-bit integer"),
            (["identify", "S", "t", "--maxsyns", "2147483648"], b"", "--maxsyns takes a 32-bit integer"),
            (["identify", "S", "t", "--maxsyns", ""], b"", "--maxsyns takes a 32-bit integer"),
            (["identify", "S", "t", "--maxsyns"], b"", "--maxsyns needs a value"),
            (["identify", "S", "t", "--endpoint="], b"", "--endpoint needs a value"),
            (["identify", "S", "t", "--frobnicate"], b"", "unknown option '--frobnicate'"),
            (["identify", "S", "t", "--verbose=yes"], b"", "--verbose takes no value"),
            (["identify", "S", "t", "--max-time", "0"], b"", "--max-time takes seconds"),
            (["identify", "S", "t", "--max-time", "-1"], b"", "--max-time takes seconds"),
            (["identify", "S", "t", "--max-time", "1e3"], b"", "--max-time takes seconds"),
            (["identify", "S", "t", "--max-time", "nan"], b"", "--max-time takes seconds"),
            (["identify", "S", "t", "--max-time", "9999999"], b"", "--max-time takes seconds"),
            (["identify", "S", "t", "--password-stdin"], b"", "--password-stdin goes with login only"),
            (["login", "u", "p", "--password-stdin"], b"", "login with --password-stdin takes USER only (2 given)"),
            (["login", "u"], b"", "login takes USER and PASSWORD (1 given); PASSWORD may also come from"),
            (["login"], b"", "login takes USER and PASSWORD (0 given)"),
            (["login", "u", "--password-stdin"], b"\xff", "PASSWORD is not UTF-8"),
            (["identify", "S", "-x"], b"", "unknown option '-x'"),
            (["identify", "S", "-"], b"bad \xff byte", "TEXT is not UTF-8"),
            (["identify", "S", "-"], b"nul \x00 inside", "TEXT is not UTF-8 text without NUL"),
            (["identify", os.fsdecode(b"\xc3"), "t"], b"", "SESSION is not UTF-8"),
            (["login", "u", os.fsdecode(b"\xed\xa0\x80")], b"", "PASSWORD is not UTF-8"),
        ]
        for args, stdin, message in cases:
            with self.subTest(args=args):
                status, out, err = run(*args, stdin=stdin)
                self.assertEqual((status, out), (2, b""), err)
                self.assertIn(message, err)
                self.assertIn("zorapi --help", err)

    def test_a_library_that_cannot_load_exits_3(self):
        status, out, err = run("login", "u", "p", library="/nonexistent/libzorapi.so")
        self.assertEqual((status, out), (3, b""))
        self.assertIn("cannot load the library", err)

    def test_an_invalid_endpoint_is_refused_before_any_library_is_loaded(self):
        for env, args in (({"ZORAPI_ENDPOINT": "ftp://x/api.php"}, []), ({}, ["--endpoint", "http://x/a b"])):
            with self.subTest(args=args):
                status, out, err = run(*args, "login", "u", "p", library="/nonexistent/libzorapi.so", env=env)
                self.assertEqual((status, out), (2, b""))
                self.assertIn("invalid endpoint", err)

    def test_unreadable_standard_input_exits_2(self):
        directory = os.open("/", os.O_RDONLY)
        try:
            done = subprocess.run([CLI, "--library", FAKE, "identify", "S", "-"], stdin=directory,
                                  capture_output=True, timeout=60)
        finally:
            os.close(directory)
        self.assertEqual((done.returncode, done.stdout), (2, b""))
        self.assertIn(b"cannot read standard input: Is a directory", done.stderr)

    def test_without_library_option_the_tool_runs_the_library_code_it_contains(self):
        # Nothing listens on port 1: the call fails at once, and says why.
        status, _, err = run("--endpoint", "http://127.0.0.1:1/api.php", "login", "u", "p", library=None)
        self.assertEqual(status, 4, err)
        self.assertIn("Connection refused", err)


if __name__ == "__main__":
    unittest.main()
