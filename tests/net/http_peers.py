#!/usr/bin/env python3
"""HTTP peers of the client tests; they listen on 127.0.0.1 only.

usage: http_peers.py origin
       http_peers.py tls-echo CERT KEY
       http_peers.py proxy LOGFILE
       http_peers.py tls-proxy LOGFILE CERT KEY
       http_peers.py banner

Each prints "Serving on 127.0.0.1 port N" once listening and serves every connection in a
thread of its own, several requests per connection, until it is terminated.

origin paths:
  /hello             200, "hello" with Content-Length
  /big               200, 100000 bytes with Content-Length
  /echo              200, the request head as the body
  /close             200, "bye", Connection: close
  /chunked           200, "Wikipedia" in chunks
  /deflate-chunked   200, Transfer-Encoding: deflate, chunked (zlib of 50000 bytes)
  /redirect/N        302 to /redirect/N-1; /redirect/1 to /echo (N redirects in all)
  /to-other          302 to http://localhost:PORT/echo (another host name, same server)
  /file, /file-200, /file-badrange, /file-mid
                     10000 bytes (byte i is i % 251): HEAD announces Accept-Ranges; GET
                     with Range answers 206 (file-200: 200 with everything; file-badrange:
                     206 with Content-Range bytes 5-2/10000; file-mid: 206 with the range
                     asked for less its first byte)
  /stats             "connections=C requests=R ranges=R1,R2" of what came before (the Range
                     fields as received)

tls-echo: every request is answered 200 with its head as the body (keep-alive); /notify
answers with a body ended by the TLS close notification, /drop with one ended by dropping
the TCP connection.
tls-proxy: the proxy, reached over TLS.
banner: sends "HTTP/1.1 400 Bad Request" at once on every connection and closes it.
proxy: appends every request head it reads to LOGFILE; answers absolute-form requests
itself with 200 and the head as the body; for CONNECT it dials the target and relays bytes.
"""
import socket
import socketserver
import ssl
import sys
import threading
import zlib

from http_fixture import Server

lock = threading.Lock()
stats = {"connections": 0, "requests": 0, "ranges": []}
FILE = bytes(i % 251 for i in range(10000))


def read_head(stream):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = stream.recv(1)
        if not piece:
            return None
        data += piece
    return data


def fields(head):
    lines = head.decode("latin-1").split("\r\n")
    result = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            result[name.strip().lower()] = value.strip()
    return lines[0], result


def answer(sock, status, body=b"", extra=b"", length=True):
    head = b"HTTP/1.1 " + status + b"\r\n" + extra
    if length:
        head += b"Content-Length: %d\r\n" % len(body)
    sock.sendall(head + b"\r\n" + body)


def read_body(sock, f):
    n = int(f.get("content-length", "0"))
    data = b""
    while len(data) < n:
        piece = sock.recv(n - len(data))
        if not piece:
            break
        data += piece
    return data


def origin(sock, port):
    with lock:
        stats["connections"] += 1
    while True:
        head = read_head(sock)
        if head is None:
            return
        line, f = fields(head)
        read_body(sock, f)
        method, target = line.split(" ")[0], line.split(" ")[1]
        with lock:
            before = dict(stats)
            stats["requests"] += 1
        if target == "/hello":
            answer(sock, b"200 OK", b"hello")
        elif target == "/big":
            answer(sock, b"200 OK", b"x" * 100000)
        elif target == "/echo":
            answer(sock, b"200 OK", head)
        elif target == "/close":
            answer(sock, b"200 OK", b"bye", b"Connection: close\r\n")
            return
        elif target == "/chunked":
            sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         b"4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n")
        elif target == "/deflate-chunked":
            data = zlib.compress(bytes(i % 7 + 65 for i in range(50000)))
            body = b""
            for i in range(0, len(data), 1000):
                piece = data[i:i + 1000]
                body += b"%x\r\n" % len(piece) + piece + b"\r\n"
            sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate, chunked\r\n\r\n" + body + b"0\r\n\r\n")
        elif target.startswith("/redirect/"):
            n = int(target.split("/")[2])
            location = b"/echo" if n <= 1 else b"/redirect/%d" % (n - 1)
            answer(sock, b"302 Found", b"", b"Location: " + location + b"\r\n")
        elif target == "/to-other":
            answer(sock, b"302 Found", b"", b"Location: http://localhost:%d/echo\r\n" % port)
        elif target.startswith("/file"):
            extra = b"Accept-Ranges: bytes\r\n"
            if method == "HEAD":
                sock.sendall(b"HTTP/1.1 200 OK\r\n" + extra + b"Content-Length: 10000\r\n\r\n")
            elif "range" in f and target != "/file-200":
                first, last = f["range"].split("=")[1].split("-")
                first, last = int(first), min(int(last), len(FILE) - 1)
                with lock:
                    stats["ranges"].append(f["range"])
                if target == "/file-badrange":
                    cr = b"Content-Range: bytes 5-2/10000\r\n"
                elif target == "/file-mid":
                    first += 1
                    cr = b"Content-Range: bytes %d-%d/10000\r\n" % (first, last)
                else:
                    cr = b"Content-Range: bytes %d-%d/10000\r\n" % (first, last)
                answer(sock, b"206 Partial Content", FILE[first:last + 1], extra + cr)
            else:
                answer(sock, b"200 OK", FILE, extra)
        elif target == "/stats":
            text = "connections=%d requests=%d ranges=%s" % (
                before["connections"], before["requests"], ",".join(before["ranges"]))
            answer(sock, b"200 OK", text.encode())
        else:
            answer(sock, b"404 Not Found", b"")


def tls_echo(sock, context):
    try:
        tls = context.wrap_socket(sock, server_side=True)
    except (ssl.SSLError, OSError):
        return
    while True:
        head = read_head(tls)
        if head is None:
            return
        line, f = fields(head)
        read_body(tls, f)
        target = line.split(" ")[1]
        if target == "/notify":
            tls.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it")
            tls.unwrap().close()
            return
        if target == "/drop":
            tls.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\npart of it")
            sock.shutdown(socket.SHUT_RDWR)
            sock.close()
            return
        answer(tls, b"200 OK", head)


def relay(a, b):
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            b.sendall(data)
    except OSError:
        pass
    try:
        b.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def proxy(sock, log):
    while True:
        head = read_head(sock)
        if head is None:
            return
        with lock, open(log, "ab") as out:
            out.write(head)
        line, f = fields(head)
        read_body(sock, f)
        method, target = line.split(" ")[0], line.split(" ")[1]
        if method == "CONNECT":
            host, port = target.rsplit(":", 1)
            upstream = socket.create_connection((host, int(port)))
            sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            t = threading.Thread(target=relay, args=(upstream, sock), daemon=True)
            t.start()
            relay(sock, upstream)
            t.join()
            upstream.close()
            return
        answer(sock, b"200 OK", head)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        mode = sys.argv[1]
        try:
            if mode == "origin":
                origin(self.request, self.server.server_address[1])
            elif mode == "tls-echo":
                tls_echo(self.request, self.server.tls)
            elif mode == "banner":
                self.request.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")
            elif mode == "proxy":
                proxy(self.request, sys.argv[2])
            elif mode == "tls-proxy":
                proxy(self.server.tls.wrap_socket(self.request, server_side=True), sys.argv[2])
        except (OSError, ValueError, IndexError):
            pass


def main():
    with Server(("127.0.0.1", 0), Handler) as server:
        if sys.argv[1] in ("tls-echo", "tls-proxy"):
            certificate = sys.argv[2:4] if sys.argv[1] == "tls-echo" else sys.argv[3:5]
            server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            server.tls.load_cert_chain(*certificate)
        print("Serving on 127.0.0.1 port %d" % server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
