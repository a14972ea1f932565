"""The README's nginx site in front of tarvik-web: HTTPS, the WebSocket
upgrade and X-Forwarded-For, with the configuration taken from the README
itself (only its ports and certificate paths changed)."""
import http.client
import os
import re
import shutil
import ssl
import subprocess
import tempfile
import unittest

import websocket

import server_test
from server_test import Page, Server, free_port, wait_for

QUIZ_USER = "wsproxyquiz"
README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")


def readme_site():
    """The nginx site of the README, its indentation taken off."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    lines = re.search(r"(    server \{\n(?:(?:    .*)?\n)*?    map .*\n(?:    .*\n)*?    \}\n)",
                      text)
    assert lines, "no nginx site in the README"
    return "\n".join(line[4:] for line in lines.group(1).splitlines()) + "\n"


def start_nginx_site(test, scratch, site):
    """An nginx of its own in scratch/nginx serving `site`, in the foreground,
    stopped when `test` ends; its error output on a pipe."""
    prefix = os.path.join(scratch, "nginx")
    os.mkdir(prefix)
    with open(os.path.join(prefix, "nginx.conf"), "w") as conf:
        conf.write("pid %s/nginx.pid;\nerror_log %s/error.log;\nevents {}\nhttp {\n"
                   "access_log off;\n%s}\n" % (prefix, prefix, site))
    nginx = subprocess.Popen(["nginx", "-p", prefix, "-c", "nginx.conf", "-g",
                              "daemon off; master_process off;"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    test.addCleanup(nginx.wait)
    test.addCleanup(nginx.terminate)
    return nginx


@unittest.skipUnless(server_test.WEB and shutil.which("nginx") and shutil.which("openssl"),
                     "needs TARVIK_WEB, nginx and openssl")
class NginxTest(unittest.TestCase):
    def setUp(self):
        server_test.make_account(QUIZ_USER)
        self.addCleanup(server_test.remove_account, QUIZ_USER)
        self.scratch = tempfile.mkdtemp(prefix="tarvik-webserver-")
        os.chmod(self.scratch, 0o755)
        self.addCleanup(shutil.rmtree, self.scratch, True)
        server_test.page_folder(self.scratch)
        server_test.class_folder(self.scratch)

    def make_certificate(self):
        key, cert = (os.path.join(self.scratch, name) for name in ("key.pem", "cert.pem"))
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                              capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        return key, cert

    def start_nginx(self, server_port, key, cert):
        port = free_port()
        site = readme_site()
        site = site.replace("listen 443 ssl;", "listen 127.0.0.1:%d ssl;" % port)
        site = site.replace("127.0.0.1:4200", "127.0.0.1:%d" % server_port)
        site = site.replace("/etc/tarvik-web/cert.pem", cert)
        site = site.replace("/etc/tarvik-web/key.pem", key)
        nginx = start_nginx_site(self, self.scratch, site)
        context = ssl.create_default_context(cafile=cert)
        answers = lambda: nginx.poll() is None and self.fetch(port, context) is not None
        self.assertTrue(wait_for(answers), nginx.stderr.read() if nginx.poll() is not None else "")
        return port, context

    @staticmethod
    def fetch(port, context):
        try:
            connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=5,
                                                     context=context)
            connection.request("GET", "/")
            response = connection.getresponse()
            response.read()
            return response
        except OSError:
            return None

    def test_session_through_the_proxy(self):
        server = Server(self.scratch, ["--grace", "2"], user=QUIZ_USER)
        self.addCleanup(server.stop_keeper)
        self.addCleanup(server.stop)
        key, cert = self.make_certificate()
        port, context = self.start_nginx(server.port, key, cert)
        response = self.fetch(port, context)
        self.assertEqual(response.status, 200)
        self.assertEqual(response.getheader("Strict-Transport-Security"), "max-age=31536000")
        self.assertEqual(response.getheader("Content-Security-Policy"), server_test.CSP)
        ws = websocket.create_connection(
            "wss://127.0.0.1:%d/ws" % port, origin="https://127.0.0.1:%d" % port,
            subprotocols=["tarvik"], sslopt={"ca_certs": cert},
            header=["X-Forwarded-For: 198.51.100.9"], timeout=10)
        page = Page.__new__(Page)
        page.ws, page.screen = ws, b""
        ws.send("attach")
        self.assertRegex(ws.recv(), r"^session [0-9a-f]{32} 0$")
        self.assertTrue(page.shows_title(), page.screen)
        # The proxy set the address it saw; the client's own header is not believed.
        self.assertEqual(server.audit("started")[0][1], "127.0.0.1")
        ws.close()


if __name__ == "__main__":
    unittest.main()
