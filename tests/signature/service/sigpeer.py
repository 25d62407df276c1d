#!/usr/bin/env python3
"""Test peer of the remote signature service, on 127.0.0.1 (a free port, printed as
"port N"). Each POST is logged as one line "POST <path> <content-type> <length>" in the log
file; the answer depends on the mode:

  serve    the body goes to the serve command (stdin), its output is the answer
  404      status 404 with a body that is no message
  v4       a well-formed response message of format version 4
  ctype    the serve command's answer, sent as text/plain
  endless  a response body that never ends

TLS: --cert/--key make it an HTTPS server; --client-ca requires client certificates of
that CA.
"""
import argparse
import http.server
import socketserver
import ssl
import subprocess
import sys
import threading

RESPONSE_TYPE = "application/x-signature-response"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", default="serve")
    p.add_argument("--log", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--client-ca")
    p.add_argument("serve", nargs="*")
    a = p.parse_args()
    lock = threading.Lock()

    class H(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, ctype, body):
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_POST(self):
            n = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(n) if n > 0 else b""
            with lock, open(a.log, "a") as log:
                log.write("POST %s %s %d\n" % (self.path, self.headers.get("Content-Type"), len(body)))
            if a.mode == "404":
                self.answer(404, "text/html", b"<html>not here</html>")
            elif a.mode == "v4":
                self.answer(200, RESPONSE_TYPE, bytes.fromhex("300b0201040201000500020164"))
            elif a.mode == "endless":
                self.send_response(200)
                self.send_header("Content-Type", RESPONSE_TYPE)
                self.send_header("Connection", "close")
                self.end_headers()
                block = b"\0" * 65536
                try:
                    while True:
                        self.wfile.write(block)
                except OSError:
                    pass
                self.close_connection = True
            else:
                run = subprocess.run(a.serve, input=body, capture_output=True)
                if run.returncode != 0:
                    self.answer(500, "text/plain", b"serve failed")
                else:
                    self.answer(200, "text/plain" if a.mode == "ctype" else RESPONSE_TYPE, run.stdout)

    class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = S(("127.0.0.1", 0), H)
    if a.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(a.cert, a.key)
        if a.client_ca:
            context.verify_mode = ssl.CERT_REQUIRED
            context.load_verify_locations(a.client_ca)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
