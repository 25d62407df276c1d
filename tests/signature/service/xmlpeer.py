#!/usr/bin/env python3
"""Test peer of the XML signature services (OASIS DSS PAdES, Swisscom All-in, Sealsign) on
127.0.0.1 (a free port, printed as "port N"). Every POST is appended to the log file as

  === POST <path>
  <header>: <value>       (one line per header)
  <blank line>
  <body>

The hosts of the profile and namespace URIs come from src/signature/service/servicehosts.h.
A CMS over a received digest comes from the serve command (its arguments after "--"), fed an
ASN.1 signature request that carries the digest; a time-stamp token from openssl ts with the
TSA files given by --tsa-cert, --tsa-key and --tsa-config.
"""
import argparse
import base64
import hashlib
import http.server
import os
import re
import socketserver
import subprocess
import sys
import tempfile
import threading
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
HOSTS_H = os.path.join(HERE, "..", "..", "..", "src", "signature", "service", "servicehosts.h")


def read_hosts():
    text = open(HOSTS_H).read()
    return dict(re.findall(r'constexpr char (k\w+)\[\] = "([^"]*)";', text))


H = read_hosts()
CORE = "urn:oasis:names:tc:dss:1.0:core:schema"
DS = "http://www.w3.org/2000/09/xmldsig#"
SOAP = "http://schemas.xmlsoap.org/soap/envelope/"


def der(tag, content):
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    else:
        b = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 | len(b)]) + b
    return bytes([tag]) + length + content


def der_int(v):
    return der(0x02, v.to_bytes(max(1, (v.bit_length() + 8) // 8), "big", signed=True))


def der_oid(text):
    arcs = [int(x) for x in text.split(".")]
    out = bytes([arcs[0] * 40 + arcs[1]])
    for a in arcs[2:]:
        chunk = [a & 0x7F]
        a >>= 7
        while a:
            chunk.insert(0, 0x80 | (a & 0x7F))
            a >>= 7
        out += bytes(chunk)
    return der(0x06, out)


def der_read(data, pos):
    tag = data[pos]
    n = data[pos + 1]
    pos += 2
    if n & 0x80:
        k = n & 0x7F
        n = int.from_bytes(data[pos:pos + k], "big")
        pos += k
    return tag, data[pos:pos + n], pos + n


def password_digest(password):
    b = b""
    for ch in password:
        u = ord(ch)
        b += bytes([u >> 8, u % 255])
    return hashlib.sha1(b).digest()


def asn1_request(digest, oid, signer, password, signature_type):
    body = der_int(3) + der_int(1)
    body += der(0xA0, der(0x04, password_digest(password)))
    body += der(0x30, der_int(2) + der(0x0C, signer.encode()) + der(0x05, b""))
    body += der(0x30, der(0x30, der_oid(oid) + der(0x05, b"")) + der(0x04, digest))
    body += der_int(signature_type) + der(0x05, b"") + der_int(0)
    return der(0x30, body)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", required=True, choices=["dss", "swisscom", "sealsign"])
    p.add_argument("--log", required=True)
    p.add_argument("--signer", default="Service RSA")
    p.add_argument("--password", default="")
    p.add_argument("--tsa-cert")
    p.add_argument("--tsa-key")
    p.add_argument("--tsa-config")
    p.add_argument("--result", default="0",
                   help="Sealsign: the result code of signDigest answers; DSS: identity-unknown for every answer")
    p.add_argument("--login-result", default="0", help="Sealsign: the result code of login answers")
    p.add_argument("serve", nargs="*")
    a = p.parse_args()
    lock = threading.Lock()

    def cms_for(digest, oid, signature_type):
        run = subprocess.run(a.serve, input=asn1_request(digest, oid, a.signer, a.password, signature_type),
                             capture_output=True)
        if run.returncode != 0:
            return None
        _, seq, _ = der_read(run.stdout, 0)
        pos, items = 0, []
        while pos < len(seq):
            tag, content, pos = der_read(seq, pos)
            items.append((tag, content))
        for tag, content in items[2:]:
            if tag == 0x04:
                return content
        return None

    def token_for(digest):
        with tempfile.TemporaryDirectory() as d:
            q, t = os.path.join(d, "q.tsq"), os.path.join(d, "t.der")
            subprocess.run(["openssl", "ts", "-query", "-digest", digest.hex(), "-sha256", "-cert", "-out", q],
                           check=True, capture_output=True)
            subprocess.run(["openssl", "ts", "-reply", "-config", a.tsa_config, "-queryfile", q, "-signer",
                            a.tsa_cert, "-inkey", a.tsa_key, "-token_out", "-out", t],
                           check=True, capture_output=True)
            return open(t, "rb").read()

    def dss_answer(root):
        rid = root.get("RequestID")
        if a.mode == "dss":
            profile_host = H["kDssOwnProfileHost"]
            info = profile_host + "/dss/profile/informational/1.0"
            if root.tag == "{%s/dss/profile/monitoring/1.0}PingRequest" % profile_host:
                return ("<mon:PingResponse xmlns='%s' xmlns:mon='%s/dss/profile/monitoring/1.0'><Result>"
                        "<ResultMajor>urn:oasis:names:tc:dss:1.0:resultmajor:Success</ResultMajor></Result>"
                        "</mon:PingResponse>" % (CORE, profile_host))
            if a.result == "identity-unknown":
                return ("<SignResponse xmlns='%s'><Result><ResultMajor>urn:oasis:names:tc:dss:1.0:resultmajor:"
                        "RequesterError</ResultMajor><ResultMinor>%s/dss/profile/pades#resultminor:IdentityUnknown"
                        "</ResultMinor><ResultMessage>No such signer.</ResultMessage></Result></SignResponse>"
                        % (CORE, profile_host))
            extra = [e.text for e in root.iter("{%s}AdditionalProfile" % CORE)]
            if info in extra:
                return ("<SignResponse xmlns='%s'><Result><ResultMajor>%s/dss/profile/informational#resultmajor:"
                        "SizeOnly</ResultMajor></Result><OptionalOutputs><i:SignatureSize xmlns:i='%s'>16384"
                        "</i:SignatureSize></OptionalOutputs></SignResponse>" % (CORE, profile_host, info))
        method = root.find(".//{%s}DigestMethod" % DS).get("Algorithm")
        digest = base64.b64decode(root.find(".//{%s}DigestValue" % DS).text)
        oid = {"http://www.w3.org/2001/04/xmlenc#sha256": "2.16.840.1.101.3.4.2.1"}.get(method)
        if oid is None and method.startswith("urn:oid:"):
            oid = method[8:]
        sigtype = root.find(".//{%s}SignatureType" % CORE).text
        rid_attr = " RequestID='%s'" % rid if rid else ""
        head = "<SignResponse xmlns='%s'%s><Result><ResultMajor>urn:oasis:names:tc:dss:1.0:resultmajor:Success" \
               "</ResultMajor></Result>" % (CORE, rid_attr)
        if sigtype == "urn:ietf:rfc:3161":
            token = base64.b64encode(token_for(digest)).decode()
            return head + "<SignatureObject><Timestamp><RFC3161TimeStampToken>%s</RFC3161TimeStampToken>" \
                          "</Timestamp></SignatureObject></SignResponse>" % token
        standard = root.find(".//{%s/1.0/schema}SignatureStandard" % H["kSwisscomHost"])
        cms = cms_for(digest, oid, 5 if standard is not None else 1)
        if cms is None:
            return ("<SignResponse xmlns='%s'><Result><ResultMajor>urn:oasis:names:tc:dss:1.0:resultmajor:"
                    "ResponderError</ResultMajor><ResultMessage>serve failed</ResultMessage></Result>"
                    "</SignResponse>" % CORE)
        return head + "<SignatureObject><Base64Signature>%s</Base64Signature></SignatureObject></SignResponse>" % (
            base64.b64encode(cms).decode())

    def sealsign_answer(root):
        body = root.find("{%s}Body" % SOAP)
        op = list(body)[0]
        name = op.tag.split("}")[-1]
        net = H["kSealsignMessageNamespace"]
        extra, result = "", "0"
        if name == "login":
            result = a.login_result
            if result == "0":
                extra = "<net:ticket xmlns:net='%s'>TICKET-1</net:ticket>" % net
        elif name == "signDigest":
            result = a.result
            if result == "0":
                data = base64.b64decode(op.find("signingRequest/data").text)
                cms = cms_for(data, "2.16.840.1.101.3.4.2.1", 1)
                extra = "<signature>%s</signature>" % base64.b64encode(cms or b"").decode()
        return ("<S:Envelope xmlns:S='%s'><S:Body><ns2:%sResponse xmlns:ns2='%s/'><return><result>%s</result>%s"
                "</return></ns2:%sResponse></S:Body></S:Envelope>" % (SOAP, name, H["kSealsignHost"], result,
                                                                     extra, name))

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_POST(self):
            n = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(n) if n > 0 else b""
            with lock, open(a.log, "ab") as log:
                log.write(("=== POST %s\n" % self.path).encode())
                for k, v in self.headers.items():
                    log.write(("%s: %s\n" % (k, v)).encode())
                log.write(b"\n" + body + b"\n")
            root = ET.fromstring(body)
            if a.mode == "sealsign":
                answer, ctype = sealsign_answer(root), "text/xml; charset=utf-8"
            else:
                answer = dss_answer(root)
                ctype = "text/xml; charset=utf-8" if a.mode == "dss" else "application/xml;charset=UTF-8"
            data = answer.encode()
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = True

    server = Server(("127.0.0.1", 0), Handler)
    print("port %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
