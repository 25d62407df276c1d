#!/usr/bin/env python3
"""HTTPS test peer of the GlobalSign signing service on 127.0.0.1 (a free port, printed as
"port N"), below the path /gs/v2. At start it makes, in --dir, a CA, a signer key with a
certificate of the CA (with an OCSP responder URL), an OCSP response for it, and a TSA
(unless an earlier peer made them there).

Every request is logged as one line
  "<METHOD> <path> <content-type or -> <Authorization or -> <body lines>"
and answered as the service does:
  POST login            {"access_token"}
  POST identity         {"id", "signing_cert", "ocsp_response"}
  GET  trustchain       {"trustchain": [CA], "ocsp_revocation_info": []}
  GET  identity/ID/sign/HEX   {"signature"}: openssl pkeyutl -sign -pkeyopt digest:sha256
  GET  timestamp/HEX    {"token"}: openssl ts -reply (token and digest kept in --dir)
  GET  validationpolicy {}
--id sets the identity id; --problem STATUS answers validationpolicy with a problem report;
--nocharset answers validationpolicy as "application/json" alone; --chainfail answers
trustchain with a problem report.
"""
import argparse
import base64
import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading

OK_TYPE = "application/json;charset=utf-8"


def run(args, cwd, data=None):
    return subprocess.run(args, cwd=cwd, input=data, capture_output=True, check=True).stdout


def setup(d):
    sh = lambda c: subprocess.run(c, shell=True, cwd=d, check=True, capture_output=True)
    sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3 -subj '/CN=GS Test Root'"
       " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign")
    with open(os.path.join(d, "signer.ext"), "w") as f:
        f.write("keyUsage=critical,digitalSignature,nonRepudiation\n"
                "authorityInfoAccess=OCSP;URI:http://127.0.0.1:9/ocsp\n")
    with open(os.path.join(d, "tsa.ext"), "w") as f:
        f.write("keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n")
    sh("openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj '/CN=GS Signer'"
       " && openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -set_serial 17 -days 1"
       " -extfile signer.ext -out signer.pem"
       " && openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj '/CN=GS TSA'"
       " && openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial 18 -days 2"
       " -extfile tsa.ext -out tsa.pem"
       " && openssl x509 -in ca.pem -outform der -out ca.der"
       " && printf 'V\\t301231235959Z\\t\\t11\\tunknown\\t/CN=GS Signer\\n' > index.txt"
       " && openssl ocsp -issuer ca.pem -cert signer.pem -no_nonce -reqout ocspreq.der"
       " && openssl ocsp -index index.txt -rsigner ca.pem -rkey ca.key -CA ca.pem -reqin ocspreq.der"
       " -respout ocsp.der -ndays 1"
       " && echo 01 > tsaserial")
    with open(os.path.join(d, "ts.cnf"), "w") as f:
        f.write("[tsa]\ndefault_tsa = tsa1\n[tsa1]\nserial = %s/tsaserial\nsigner_digest = sha256\n"
                "default_policy = 1.2.3.4.1\ndigests = sha256\naccuracy = secs:1\n"
                "ess_cert_id_alg = sha256\ncrypto_device = builtin\n" % d)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--id", default="gs-id-1")
    p.add_argument("--problem", type=int, default=0)
    p.add_argument("--nocharset", action="store_true")
    p.add_argument("--chainfail", action="store_true")
    a = p.parse_args()
    d = a.dir
    if not os.path.exists(os.path.join(d, "ts.cnf")):
        setup(d)
    lock = threading.Lock()
    base = "/gs/v2/"

    def read(name):
        with open(os.path.join(d, name), "rb") as f:
            return f.read()

    class H(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, body, ctype=OK_TYPE):
            data = json.dumps(body).encode()
            self.send_response(status)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def handle_any(self, method):
            n = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(n) if n > 0 else b""
            with lock, open(a.log, "a") as log:
                log.write("%s %s %s %s %d\n" % (method, self.path, self.headers.get("Content-Type") or "-",
                                                self.headers.get("Authorization") or "-",
                                                len(body.split(b"\n")) if body else 0))
            if not self.path.startswith(base):
                return self.answer(404, {"description": "not here"}, "application/problem+json;charset=utf-8")
            parts = self.path[len(base):].split("/")
            try:
                if method == "POST" and parts == ["login"]:
                    req = json.loads(body.decode("utf-8"))
                    return self.answer(200, {"access_token": "tok-" + req["api_key"][::-1]})
                if method == "POST" and parts == ["identity"]:
                    with open(os.path.join(d, "identity.json"), "wb") as f:
                        f.write(body)
                    return self.answer(200, {"id": a.id, "signing_cert": read("signer.pem").decode(),
                                             "ocsp_response": base64.b64encode(read("ocsp.der")).decode()})
                if method == "GET" and parts == ["trustchain"]:
                    if a.chainfail:
                        return self.answer(500, {"description": "chain down"}, "application/problem+json;charset=utf-8")
                    return self.answer(200, {"trustchain": [read("ca.pem").decode()], "ocsp_revocation_info": []})
                if method == "GET" and len(parts) == 4 and parts[0] == "identity" and parts[2] == "sign":
                    sig = run(["openssl", "pkeyutl", "-sign", "-inkey", "signer.key", "-pkeyopt", "digest:sha256"],
                              d, bytes.fromhex(parts[3]))
                    return self.answer(200, {"signature": sig.hex()})
                if method == "GET" and len(parts) == 2 and parts[0] == "timestamp":
                    run(["openssl", "ts", "-query", "-digest", parts[1], "-sha256", "-cert", "-out", "q.tsq"], d)
                    run(["openssl", "ts", "-reply", "-queryfile", "q.tsq", "-inkey", "tsa.key", "-signer", "tsa.pem",
                         "-config", "ts.cnf", "-token_out", "-out", "token.der"], d)
                    with open(os.path.join(d, "digest.txt"), "w") as f:
                        f.write(parts[1])
                    return self.answer(200, {"token": base64.b64encode(read("token.der")).decode()})
                if method == "GET" and parts == ["validationpolicy"]:
                    if a.problem:
                        return self.answer(a.problem, {"description": "problem %d" % a.problem},
                                           "application/problem+json;charset=utf-8")
                    return self.answer(200, {}, "application/json" if a.nocharset else OK_TYPE)
            except (subprocess.CalledProcessError, ValueError, KeyError) as e:
                return self.answer(500, {"description": "peer failed: %s" % e},
                                   "application/problem+json;charset=utf-8")
            return self.answer(404, {"description": "no endpoint"}, "application/problem+json;charset=utf-8")

        def do_GET(self):
            self.handle_any("GET")

        def do_POST(self):
            self.handle_any("POST")

    class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = S(("127.0.0.1", 0), H)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(a.cert, a.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
