"""The real telvin-server for the web shop's tests: a small demo database in a folder of
its own, served on free loopback ports, and the desktop's RPC methods through telvin-call."""

import http.cookiejar
import json
import os
import re
import subprocess
import tempfile
import urllib.error
import urllib.parse
import urllib.request

DEMO_MACHINE = "DEMO-BAYI-PC"


class ShopServer:
    def __init__(self, server, call, extra_serve_args=()):
        self.server = server
        self.call_program = call
        self.dir = tempfile.TemporaryDirectory(prefix="telvin-web-")
        self.db = os.path.join(self.dir.name, "t.db")
        self.command("seed", "--small")
        self.process = subprocess.Popen(
            [server, "serve", "--db", self.db, "--port", "0", "--http-port", "0",
             "--bind", "127.0.0.1", *extra_serve_args],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"rpc=(\d+) http=(\d+)", line)
        if not found:
            self.stop()
            raise RuntimeError("telvin-server did not start: " + line)
        self.rpc_port, self.http_port = int(found.group(1)), int(found.group(2))
        scheme = "https" if "--tls-cert" in extra_serve_args else "http"
        self.base = "%s://127.0.0.1:%d" % (scheme, self.http_port)

    def command(self, *args):
        done = subprocess.run([self.server, *args, "--db", self.db], capture_output=True,
                              text=True)
        if done.returncode != 0:
            raise RuntimeError("telvin-server %s: %s" % (" ".join(args), done.stderr))
        return done.stdout

    def call(self, method, *args, user="DEMO", password="1234", machine=DEMO_MACHINE):
        """A server method as the desktop calls it; the answer's JSON."""
        done = subprocess.run(
            [self.call_program, "--plain", "--host", "127.0.0.1", "--port", str(self.rpc_port),
             "--user", user, "--password", password, "--machine", machine, method,
             *[str(a) for a in args]],
            capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError("telvin-call %s: %s" % (method, done.stderr))
        return json.loads(done.stdout)

    def rows(self, method, *args, **kwargs):
        """A dataset answer as a list of {column: value} rows."""
        result = self.call(method, *args, **kwargs)["result"]
        table = result.get("table") or result.get("packet")
        names = [c["name"] for c in table["columns"]]
        return [dict(zip(names, values)) for values in zip(*table["data"])] if names else []

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process.stdout.close()
        self.dir.cleanup()


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


class Browser:
    """A plain HTTP client with its own cookies that does not follow redirects."""

    def __init__(self, base, context=None):
        self.base = base
        self.jar = http.cookiejar.CookieJar()
        handlers = [urllib.request.HTTPCookieProcessor(self.jar), NoRedirect()]
        if context is not None:
            handlers.append(urllib.request.HTTPSHandler(context=context))
        self.opener = urllib.request.build_opener(*handlers)

    def request(self, path, form=None, headers=None):
        data = urllib.parse.urlencode(form).encode() if form is not None else None
        req = urllib.request.Request(self.base + path, data=data, headers=headers or {})
        try:
            with self.opener.open(req, timeout=30) as answer:
                return answer.status, answer.headers, answer.read().decode()
        except urllib.error.HTTPError as answer:
            return answer.code, answer.headers, answer.read().decode()

    def csrf(self, path):
        status, _, body = self.request(path)
        found = re.search(r'name="csrf" value="([^"]+)"', body)
        return found.group(1) if found else None

    def sign_in(self, user, password):
        token = self.csrf("/m/giris")
        return self.request("/m/giris", {"csrf": token, "adi": user, "sifre": password})
