"""Scripted TCP peers on 127.0.0.1 for the tool's tests: each takes a
request (its head and the body its Content-Length announces), records the
bytes, and answers with exact bytes, then closes, resets or holds the
connection. Every wait is bounded, and leaving the with block stops the
peer."""

import socket
import struct
import threading


class ScriptedPeer:
    """Answers each connection with `reply` (bytes), then does `then`:
    "close", "reset" or "hold" (keeps the connection open, unanswered when
    reply is empty, until the peer stops)."""

    def __init__(self, reply=b"", then="close"):
        self.reply = reply
        self.then = then
        self.requests = []
        self.accepted = 0
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(8)
        self._listener.settimeout(0.1)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._run, daemon=True)

    @property
    def endpoint(self):
        return f"http://127.0.0.1:{self.port}/api.php"

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(30)
        self._listener.close()
        return False

    def _run(self):
        while not self._stop.is_set():
            try:
                connection, _ = self._listener.accept()
            except socket.timeout:
                continue
            with self._lock:
                self.accepted += 1
            with connection:
                self._serve(connection)

    def _serve(self, connection):
        connection.settimeout(10)
        received = b""
        try:
            while b"\r\n\r\n" not in received:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                received += chunk
            head, _, body = received.partition(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value.strip())
            while len(body) < length:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                body += chunk
                received += chunk
        except OSError:
            pass
        with self._lock:
            self.requests.append(received)
        try:
            if self.reply:
                connection.sendall(self.reply)
            if self.then == "reset":
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            elif self.then == "hold":
                self._stop.wait(60)
        except OSError:
            pass


class NeverAccepts:
    """A listener whose accept queue is full and that never accepts: a
    further connect to its port gets no answer at all."""

    def __enter__(self):
        self._listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(0)
        self.port = self._listener.getsockname()[1]
        self._queued = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        return self

    @property
    def endpoint(self):
        return f"http://127.0.0.1:{self.port}/api.php"

    def __exit__(self, *exc):
        self._queued.close()
        self._listener.close()
        return False


def closed_port():
    """A loopback port with nothing listening on it."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
