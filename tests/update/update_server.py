#!/usr/bin/python3
"""Serves a folder for the update tests on 127.0.0.1, on a port the system
picks, and prints "READY <port>" once it listens.

  update_server.py http FOLDER             plain HTTP
  update_server.py https FOLDER CERT KEY   HTTPS with the given certificate
  update_server.py ftp FOLDER USER PASS    FTP (passive), one user

Over HTTP(S), a path below "/drop/" sends the headers of the whole file and
then only its first half before it closes the connection: a server that
goes away in the middle of a file.
"""
import functools
import http.server
import os
import ssl
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/drop/"):
            path = os.path.join(self.directory, self.path[len("/drop/"):].lstrip("/"))
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        super().do_GET()


def serve_http(folder, cert=None, key=None):
    handler = functools.partial(Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


def serve_ftp(folder, user, password):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, folder, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print("READY %d" % server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    mode, folder = sys.argv[1], sys.argv[2]
    if mode == "http":
        serve_http(folder)
    elif mode == "https":
        serve_http(folder, sys.argv[3], sys.argv[4])
    else:
        serve_ftp(folder, sys.argv[3], sys.argv[4])
