"""The zorapi tool's own code against scripted peers and the demo service:
one line on standard error and one exit status for each class of failure,
the verbose trace, the same bytes on the wire with and without -v, and the
endpoint rules."""

import os
import pathlib
import subprocess
import sys
import time
import unittest

from scripted_peer import NeverAccepts, ScriptedPeer

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools" / "demo_service"))
from with_demo_service import DemoServiceProcess  # noqa: E402

CLI = os.environ["ZORAPI_CLI"]
LIBRARY = os.environ["ZORAPI_LIBRARY"]


def zorapi(*args, stdin=b"", env=None, stdout=subprocess.PIPE, timeout=90):
    environment = {k: v for k, v in os.environ.items() if not k.startswith("ZORAPI_")}
    environment.update(env or {})
    done = subprocess.run([CLI, *args], input=stdin, stdout=stdout, stderr=subprocess.PIPE,
                          env=environment, timeout=timeout)
    out = done.stdout.decode("utf-8") if done.stdout is not None else ""
    return done.returncode, out, done.stderr.decode("utf-8", "replace")


def reply(status, body=b"", headers=(), length=True):
    head = [status] + list(headers)
    if length:
        head.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(head) + "\r\n\r\n").encode("ascii") + body


OK_OUTPUT = reply("HTTP/1.1 200 OK", b"<output>quick</output>", ["Content-Type: text/xml"])


class FailureClassTest(unittest.TestCase):
    """Each class of failure: its exit status and its one line."""

    def assertFails(self, args, status, line, **kwargs):
        got_status, out, err = zorapi(*args, **kwargs)
        self.assertEqual((got_status, out), (status, ""), err)
        self.assertEqual(err.splitlines(), ["zorapi: " + line])

    def test_the_table_against_scripted_peers(self):
        cases = [
            # name, reply, then, command, status, line (PORT is the peer's port)
            ("HTTP error with a body", reply("HTTP/1.1 500 Internal Server Error", b"the database\r\n  is down",
                                             ["Content-Type: text/plain; charset=utf-8"]), "close",
             ["identify", "S", "t"], 5, "HTTP/1.1 500 Internal Server Error: the database is down"),
            ("HTTP error without a body", reply("HTTP/1.1 404 Not Found"), "close",
             ["identify", "S", "t"], 5, "HTTP/1.1 404 Not Found"),
            ("a redirection", reply("HTTP/1.1 302 Found", headers=["Location: http://elsewhere/"]), "close",
             ["login", "u", "p"], 5, "HTTP/1.1 302 Found"),
            ("not UTF-8", reply("HTTP/1.1 200 OK", b"<output>caf\xe9</output>"), "close",
             ["identify", "S", "t"], 6, "the reply is not valid UTF-8"),
            ("no output element", reply("HTTP/1.1 200 OK", b"<error>busy</error>"), "close",
             ["replace", "S", "t"], 1, "no <output> element in the reply"),
            ("an empty output element", reply("HTTP/1.1 200 OK", b"<output></output>"), "close",
             ["identify", "S", "t"], 1, "the <output> element of the reply is empty"),
            ("an output that begins with NUL", reply("HTTP/1.1 200 OK", b"<output>\x00ab</output>"), "close",
             ["identify", "S", "t"], 1, "the result begins with a U+0000 character"),
            ("a login reply without the pair", reply("HTTP/1.1 200 OK", b"<html>maintenance</html>"), "close",
             ["login", "u", "p"], 1, "no <success>...</success><session>...</session> in the reply"),
            ("a refused login", reply("HTTP/1.1 200 OK", b"<success>false</success><session>x</session>"), "close",
             ["login", "u", "p"], 1, "the service refused the login (<success> was not true)"),
            ("closed before the status line", b"", "close",
             ["login", "u", "p"], 6, "the connection was lost during the reply: Connection Closed Gracefully."),
            ("a body cut short", b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<output>qu", "close",
             ["identify", "S", "t"], 6, "the connection was lost during the reply: 10 of the 100 bytes of the body came"),
            ("reset inside a chunked body", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n<output>", "reset",
             ["identify", "S", "t"], 6,
             "the connection was lost during the reply: Socket Error # 10054 Connection reset by peer."),
            ("a chunk size no reply sends", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFF\r\n", "close",
             ["identify", "S", "t"], 6, "a malformed reply: Chunk size too large: FFFFFFFFF"),
            ("a line too long", b"HTTP/1.1 200 OK\r\nX: " + b"a" * 20000 + b"\r\n\r\n", "close",
             ["identify", "S", "t"], 6, "a malformed reply: Max line length exceeded."),
        ]
        for name, answer, then, command, status, line in cases:
            with self.subTest(name), ScriptedPeer(answer, then) as peer:
                self.assertFails(["--endpoint", peer.endpoint, *command], status, line)
                self.assertEqual(peer.accepted, 1)

    def test_a_result_is_printed_up_to_its_first_nul_as_a_host_reads_it(self):
        with ScriptedPeer(reply("HTTP/1.1 200 OK", b"<output>ab\x00cd</output>")) as peer:
            status, out, err = zorapi("--endpoint", peer.endpoint, "identify", "S", "t")
        self.assertEqual((status, out), (0, "ab\n"), err)

    def test_connecting_fails(self):
        # Nothing listens on port 1; names under .invalid never resolve.
        self.assertFails(["--endpoint", "http://127.0.0.1:1/api.php", "login", "u", "p"], 4,
                         "cannot connect to 127.0.0.1 port 1: Socket Error # 10061 Connection refused.")
        self.assertFails(["--endpoint", "http://zorapi-test.invalid/api.php", "login", "u", "p"], 4,
                         "cannot connect to zorapi-test.invalid port 80: Socket Error # 11001 Host not found.")
        self.assertFails(["--endpoint", "http://[::1]:1/api.php", "login", "u", "p"], 4,
                         "cannot connect to ::1 port 1: The requested IPVersion / Address family is not supported.")

    def test_a_connect_that_gets_no_answer_times_out_after_30_seconds(self):
        with NeverAccepts() as listener:
            started = time.monotonic()
            self.assertFails(["--endpoint", listener.endpoint, "login", "u", "p"], 4,
                             f"cannot connect to 127.0.0.1 port {listener.port}: Connect timed out.")
            self.assertGreater(time.monotonic() - started, 29)

    def test_max_time_stops_a_call_that_gets_no_reply(self):
        with ScriptedPeer(b"", "hold") as peer:
            started = time.monotonic()
            self.assertFails(["--max-time", "0.5", "--endpoint", peer.endpoint, "login", "u", "p"], 7,
                             "the call did not end within --max-time 0.5 s")
            self.assertLess(time.monotonic() - started, 30)
        with ScriptedPeer(OK_OUTPUT) as peer:
            status, out, err = zorapi("--max-time", "60", "--endpoint", peer.endpoint, "identify", "S", "t")
            self.assertEqual((status, out), (0, "quick\n"), err)

    def test_a_result_that_cannot_be_written_exits_8(self):
        with ScriptedPeer(OK_OUTPUT) as peer, open("/dev/full", "wb") as full:
            status, _, err = zorapi("--endpoint", peer.endpoint, "identify", "S", "t", stdout=full)
        self.assertEqual(status, 8, err)
        self.assertEqual(err, "zorapi: cannot write the result: No space left on device\n")


class DemoServiceTest(unittest.TestCase):
    """The failures a user meets with the demo service."""

    @classmethod
    def setUpClass(cls):
        cls.service = DemoServiceProcess(lifetime=150)
        cls.service.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.service.__exit__(None, None, None)

    def test_a_refused_login_and_an_unknown_session(self):
        status, out, err = zorapi("--endpoint", self.service.endpoint, "login", "demo", "wrong")
        self.assertEqual((status, out, err), (1, "", "zorapi: the service refused the login (<success> was not true)\n"))
        status, out, err = zorapi("--endpoint", self.service.endpoint, "identify", "nosuch", "quick")
        self.assertEqual((status, out), (5, ""))
        self.assertRegex(err, r"^zorapi: HTTP/1.0 403 Forbidden: <\?xml .*<error>unknown session</error>.*\n$")

    def test_the_password_from_standard_input_or_the_environment(self):
        env = {"ZORAPI_ENDPOINT": self.service.endpoint}
        for args, stdin, extra in ((["login", "demo", "--password-stdin"], b"demo-password\n", {}),
                                   (["login", "demo"], b"", {"ZORAPI_PASSWORD": "demo-password"})):
            with self.subTest(args=args):
                status, out, err = zorapi(*args, stdin=stdin, env={**env, **extra})
                self.assertEqual(status, 0, err)
                self.assertRegex(out, r"^[0-9a-f]{32}\n$")


class VerboseTest(unittest.TestCase):
    def test_verbose_shows_the_request_each_reply_head_and_the_cause(self):
        answer = (b"HTTP/1.1 100 Continue\r\nX-Interim: yes\r\n\r\n"
                  + reply("HTTP/1.1 200 OK", b"<success>false</success>", ["Content-Type: text/xml"]))
        with ScriptedPeer(answer) as peer:
            status, out, err = zorapi("-v", "--endpoint", peer.endpoint, "login", "me", "s3cr3t&x")
        self.assertEqual((status, out), (1, ""))
        lines = err.splitlines()
        self.assertEqual(lines[:3], [f"* Endpoint {peer.endpoint}", f"* Connecting to 127.0.0.1 port {peer.port}",
                                     f"* Connected to 127.0.0.1 port {peer.port}"])
        request = [line for line in lines if line.startswith(">")]
        self.assertEqual(request, [
            "> POST /api.php HTTP/1.0",
            "> Connection: keep-alive",
            "> Content-Type: application/x-www-form-urlencoded",
            "> Content-Length: 62",
            f"> Host: 127.0.0.1:{peer.port}",
            "> Accept: text/html, */*",
            "> Accept-Encoding: identity",
            "> User-Agent: Mozilla/3.0 (compatible; Zora Library)",
            ">",
        ])
        self.assertIn("* Request body (62 bytes): action=authenticate&format=xml&username=me&password=***", lines)
        self.assertNotIn("s3cr3t", err)
        self.assertEqual([line for line in lines if line.startswith("<")], [
            "< HTTP/1.1 100 Continue", "< X-Interim: yes", "<",
            "< HTTP/1.1 200 OK", "< Content-Type: text/xml", "< Content-Length: 24", "<",
        ])
        self.assertIn("* Reply body: 24 bytes", lines)
        self.assertEqual(lines[-1], "zorapi: the service refused the login (<success> was not true)")

    def test_control_characters_of_a_reply_head_are_shown_escaped(self):
        with ScriptedPeer(b"HTTP/1.1 200 OK\r\nX-Odd: a\rb\x1b[2J\r\nContent-Length: 0\r\n\r\n") as peer:
            _, _, err = zorapi("-v", "--endpoint", peer.endpoint, "identify", "S", "t")
        self.assertIn("< X-Odd: a\\x0Db\\x1B[2J\n", err)

    def test_the_bytes_on_the_wire_are_the_same_with_and_without_verbose(self):
        # The exports of the built library, which never watch the wire, are
        # the reference.
        runs = {"plain": [], "verbose": ["-v"], "exports": ["--library", LIBRARY]}
        for command, stdin in ((["login", " demo ", "pa ss&wörd"], b""),
                               (["replace", "S1", "-", "--maxsyns", "2", "--quality", "-1"], "Ünïcode\r\ntext\n".encode())):
            with ScriptedPeer(OK_OUTPUT) as peer:
                for extra in runs.values():
                    zorapi(*extra, "--endpoint", peer.endpoint, *command, stdin=stdin)
            sent = dict(zip(runs, peer.requests))
            with self.subTest(command=command[0]):
                self.assertEqual(len(peer.requests), len(runs))
                self.assertIn(b"\r\n\r\n", sent["plain"])
                self.assertEqual(sent["verbose"], sent["plain"])
                self.assertEqual(sent["exports"], sent["plain"])


class EndpointTest(unittest.TestCase):
    def test_an_invalid_endpoint_exits_2_with_the_reason_and_connects_nowhere(self):
        with ScriptedPeer(OK_OUTPUT) as peer:
            at = f"127.0.0.1:{peer.port}"
            cases = [
                (f"ftp://{at}/api.php", "the scheme 'ftp' is not http"),
                (f"https://{at}/api.php", "the scheme 'https' is not http"),
                (f"http://{at}/api.php\r\nX-Injected: 1", "a control character (U+000D) at position"),
                (f"http://{at}/a b.php", "a space at position"),
                (f"http://{at}/a\tb.php", "a control character (U+0009)"),
                (f"http://{at}/a\x01b.php", "a control character (U+0001)"),
                (f"http://user:pass@{at}/api.php", "a user name or password"),
                ("http://127.0.0.1:0/api.php", "the port '0' is not a number from 1 to 65535"),
                ("http://127.0.0.1:65536/api.php", "the port '65536'"),
                ("http://127.0.0.1:http/api.php", "the port 'http'"),
                (f"http://:{peer.port}/api.php", "no host"),
                (f"http://{at}", "no path"),
            ]
            for endpoint, why in cases:
                for how in ("option", "environment"):
                    with self.subTest(endpoint=endpoint, how=how):
                        args = ["--endpoint", endpoint] if how == "option" else []
                        env = {"ZORAPI_ENDPOINT": endpoint} if how == "environment" else {}
                        status, out, err = zorapi(*args, "login", "u", "p", env=env)
                        self.assertEqual((status, out), (2, ""), err)
                        self.assertTrue(err.startswith("zorapi: invalid endpoint '"), err)
                        self.assertIn(why, err)
                        self.assertEqual(len(err.splitlines()), 1, "a control character broke the line")
            self.assertEqual(peer.accepted, 0)

    def test_valid_endpoints_in_every_form_are_called(self):
        for form in ("HTTP://127.0.0.1:{port}/api.php", "Http://127.0.0.1:{port}/x/y.php?q=1",
                     "http://localhost:{port}/"):
            with ScriptedPeer(OK_OUTPUT) as peer, self.subTest(form=form):
                status, out, err = zorapi("--endpoint", form.format(port=peer.port), "identify", "S", "t")
                self.assertEqual((status, out), (0, "quick\n"), err)


if __name__ == "__main__":
    unittest.main()
