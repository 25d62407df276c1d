#!/usr/bin/env python3
"""Small HTTP peers for the network tests; they listen on 127.0.0.1 only.

usage: http_fixture.py MODE [ARG]

Prints "Serving on 127.0.0.1 port N" once listening, then serves every connection in a
thread of its own until it is terminated. Modes:
  raw FILE        reads the request head, sends the bytes of FILE, closes
  echo            answers 200 with the request head as the body
  silent          reads the request head and never answers
  reset           reads the request head and resets the connection
  chunk-flood N   answers 200 with a chunked body of N chunks of 1024 bytes, no end
"""
import socket
import socketserver
import struct
import sys
import time


def read_head(sock):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = sock.recv(4096)
        if not piece:
            break
        data += piece
    return data


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        mode = sys.argv[1]
        head = read_head(sock)
        try:
            if mode == "raw":
                with open(sys.argv[2], "rb") as f:
                    sock.sendall(f.read())
            elif mode == "echo":
                sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(head) + head)
            elif mode == "silent":
                time.sleep(3600)
            elif mode == "reset":
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            elif mode == "chunk-flood":
                sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                chunk = b"400\r\n" + b"x" * 1024 + b"\r\n"
                for _ in range(int(sys.argv[2])):
                    sock.sendall(chunk)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    with Server(("127.0.0.1", 0), Handler) as server:
        print("Serving on 127.0.0.1 port %d" % server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
