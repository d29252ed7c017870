#!/usr/bin/python3
"""HTTPMail server for the tests: the WebDAV subset a client uses.

  PROPFIND <service>            Basic auth; 207 with the folder addresses
                                (hm:inbox, hm:sentitems, hm:deleteditems,
                                hm:drafts, hm:sendmsg, hm:msgfolderroot)
  PROPFIND <folder> Depth: 1    one response per message: D:href, hm:read,
                                hm:from, hm:subject, hm:date (ISO 8601, UTC),
                                D:getcontentlength; Depth: 0 gives the folder
  GET <message>                 the raw source, message/rfc822
  PROPPATCH <message>           sets hm:read
  MOVE <message>                Destination: a folder (or a name in it); 201
  DELETE <message>              204
  POST <sendmsg>                Content-Type: message/rfc822; the body is kept
                                as sent, as posted (envelope lines included)

State lives in a folder shared with the test program:
  users.json                    {user: password}
  lock                          flock()ed around every access, by both sides
  mail/<user>/<folder>/NNNNNN.eml         messages, in name order
  mail/<user>/<folder>/NNNNNN.eml.read    present when the message is read
User names are percent-encoded (RFC 3986 unreserved characters kept) both in
folder names and in addresses.

Prints "READY <port>" on stdout once listening.
"""

import argparse
import base64
import email.header
import email.utils
import fcntl
import hmac
import json
import os
import re
import sys
import time
import urllib.parse
from contextlib import contextmanager
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

SERVICE = "/httpmail/"
FOLDERS = ("inbox", "sentitems", "deleteditems", "drafts")
MESSAGE_NAME = re.compile(r"^[0-9]{6}\.eml$")


def quote(text):
    return urllib.parse.quote(text, safe="")


class State:
    def __init__(self, folder):
        self.folder = folder

    @contextmanager
    def locked(self):
        with open(os.path.join(self.folder, "lock"), "a+") as f:
            fcntl.flock(f, fcntl.LOCK_EX)
            try:
                yield
            finally:
                fcntl.flock(f, fcntl.LOCK_UN)

    def users(self):
        try:
            with open(os.path.join(self.folder, "users.json"), encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def box(self, user, folder):
        path = os.path.join(self.folder, "mail", quote(user), folder)
        os.makedirs(path, exist_ok=True)
        return path

    def messages(self, user, folder):
        box = self.box(user, folder)
        return [os.path.join(box, n) for n in sorted(os.listdir(box)) if MESSAGE_NAME.match(n)]

    def next_name(self, user):
        # Names are unique across the user's folders, so moves never clash.
        highest = 0
        for folder in FOLDERS:
            for path in self.messages(user, folder):
                highest = max(highest, int(os.path.basename(path)[:6]))
        return "%06d.eml" % (highest + 1)


def header_fields(raw):
    """From, Subject and Date of a message, unfolded and decoded."""
    head = re.split(rb"\r?\n\r?\n", raw, maxsplit=1)[0]
    head = re.sub(rb"\r?\n[ \t]+", b" ", head)
    fields = {}
    for line in re.split(rb"\r?\n", head):
        name, sep, value = line.partition(b":")
        key = name.strip().lower().decode("ascii", "replace")
        if sep and key in ("from", "subject", "date") and key not in fields:
            fields[key] = value.strip().decode("utf-8", "replace")
    for key in ("from", "subject"):
        try:
            fields[key] = str(email.header.make_header(
                email.header.decode_header(fields.get(key, ""))))
        except Exception:
            pass
    return fields


def iso_date(value, fallback):
    parsed = email.utils.parsedate_tz(value) if value else None
    seconds = email.utils.mktime_tz(parsed) if parsed else fallback
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def multistatus(responses):
    body = ['<?xml version="1.0" encoding="utf-8"?>\n'
            '<D:multistatus xmlns:D="DAV:" xmlns:hm="urn:schemas:httpmail:">']
    for href, props in responses:
        body.append("<D:response><D:href>%s</D:href><D:propstat><D:prop>" % escape(href))
        for name, value in props:
            body.append("<%s>%s</%s>" % (name, escape(str(value)), name))
        body.append("</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>")
    body.append("</D:multistatus>\n")
    return "".join(body).encode("utf-8")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuillmarTestHTTPMail/1.0"

    def log_message(self, format, *args):
        sys.stderr.write("%s %s\n" % (self.log_date_time_string(), format % args))

    # ---- plumbing ----

    @property
    def state(self):
        return self.server.state

    def base(self):
        host, port = self.server.server_address[:2]
        return "http://%s:%d" % (host, port)

    def folder_url(self, user, folder):
        return "%s%s%s/%s/" % (self.base(), SERVICE, quote(user), folder)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def reply(self, code, body=b"", content_type="text/plain; charset=utf-8", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if body or code not in (204, 304):
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def login(self):
        """The authenticated user, or None after answering 401."""
        auth = self.headers.get("Authorization", "")
        if auth[:6].lower() == "basic ":
            try:
                user, _, password = base64.b64decode(auth[6:].strip()).decode(
                    "utf-8").partition(":")
            except Exception:
                user, password = None, None
            expected = self.state.users().get(user) if user is not None else None
            if expected is not None and hmac.compare_digest(expected, password):
                return user
        self.reply(401, b"login required\n",
                   headers=[("WWW-Authenticate", 'Basic realm="HTTPMail"')])
        return None

    def target(self, path, user):
        """(folder, message name or None) for an address of the user's, or None."""
        path = urllib.parse.urlsplit(path).path
        prefix = SERVICE + quote(user) + "/"
        if not path.startswith(prefix):
            return None
        parts = path[len(prefix):].split("/")
        if parts[0] not in FOLDERS:
            return None
        if len(parts) == 1 or (len(parts) == 2 and parts[1] == ""):
            return parts[0], None
        if len(parts) == 2 and MESSAGE_NAME.match(parts[1]):
            return parts[0], parts[1]
        return None

    def handle_one(self, method):
        payload = self.body()
        with self.state.locked():
            user = self.login()
            if user is None:
                return
            getattr(self, "do_" + method)(user, payload)

    # ---- methods ----

    def do_propfind(self, user, _payload):
        path = urllib.parse.urlsplit(self.path).path
        if path in (SERVICE, SERVICE.rstrip("/")):
            props = [("hm:%s" % folder, self.folder_url(user, folder)) for folder in FOLDERS]
            props.append(("hm:sendmsg", "%s%s%s/sendmsg" % (self.base(), SERVICE, quote(user))))
            props.append(("hm:msgfolderroot", "%s%s%s/" % (self.base(), SERVICE, quote(user))))
            return self.reply(207, multistatus([(self.base() + SERVICE, props)]),
                              "text/xml; charset=utf-8")
        target = self.target(self.path, user)
        if target is None:
            return self.reply(404, b"no such folder or message\n")
        folder, name = target
        box = self.state.box(user, folder)
        if name is not None:
            if not os.path.exists(os.path.join(box, name)):
                return self.reply(404, b"no such message\n")
            paths = [os.path.join(box, name)]
        elif self.headers.get("Depth", "1").strip() == "0":
            paths = self.state.messages(user, folder)
            unread = sum(1 for p in paths if not os.path.exists(p + ".read"))
            props = [("D:displayname", folder), ("D:iscollection", 1),
                     ("D:visiblecount", len(paths)), ("hm:unreadcount", unread)]
            return self.reply(207, multistatus([(self.folder_url(user, folder), props)]),
                              "text/xml; charset=utf-8")
        else:
            paths = self.state.messages(user, folder)
        responses = []
        for p in paths:
            with open(p, "rb") as f:
                raw = f.read()
            fields = header_fields(raw)
            responses.append((self.folder_url(user, folder) + os.path.basename(p), [
                ("D:iscollection", 0),
                ("hm:read", 1 if os.path.exists(p + ".read") else 0),
                ("hm:from", fields.get("from", "")),
                ("hm:subject", fields.get("subject", "")),
                ("hm:date", iso_date(fields.get("date"), os.path.getmtime(p))),
                ("D:getcontentlength", len(raw)),
            ]))
        self.reply(207, multistatus(responses), "text/xml; charset=utf-8")

    def message_path(self, user):
        target = self.target(self.path, user)
        if target is None or target[1] is None:
            return None
        path = os.path.join(self.state.box(user, target[0]), target[1])
        return path if os.path.exists(path) else None

    def do_get(self, user, _payload):
        path = self.message_path(user)
        if path is None:
            return self.reply(404, b"no such message\n")
        with open(path, "rb") as f:
            self.reply(200, f.read(), "message/rfc822")

    def do_proppatch(self, user, payload):
        path = self.message_path(user)
        if path is None:
            return self.reply(404, b"no such message\n")
        match = re.search(rb"<(?:\w+:)?read[^>]*>\s*([01])\s*<", payload)
        if match:
            if match.group(1) == b"1":
                open(path + ".read", "w").close()
            elif os.path.exists(path + ".read"):
                os.remove(path + ".read")
        href = self.base() + urllib.parse.urlsplit(self.path).path
        self.reply(207, multistatus([(href, [])]), "text/xml; charset=utf-8")

    def do_move(self, user, _payload):
        path = self.message_path(user)
        if path is None:
            return self.reply(404, b"no such message\n")
        destination = self.target(self.headers.get("Destination", ""), user)
        if destination is None:
            return self.reply(409, b"Destination is not a folder of this user\n")
        box = self.state.box(user, destination[0])
        new_path = os.path.join(box, os.path.basename(path))
        if os.path.exists(new_path) and new_path != path:
            new_path = os.path.join(box, self.state.next_name(user))
        os.rename(path, new_path)
        if os.path.exists(path + ".read"):
            os.rename(path + ".read", new_path + ".read")
        location = self.folder_url(user, destination[0]) + os.path.basename(new_path)
        self.reply(201, b"", headers=[("Location", location)])

    def do_delete(self, user, _payload):
        path = self.message_path(user)
        if path is None:
            return self.reply(404, b"no such message\n")
        os.remove(path)
        if os.path.exists(path + ".read"):
            os.remove(path + ".read")
        self.reply(204)

    def do_post(self, user, payload):
        path = urllib.parse.urlsplit(self.path).path
        if path != "%s%s/sendmsg" % (SERVICE, quote(user)):
            return self.reply(404, b"not the sendmsg address\n")
        content_type = self.headers.get("Content-Type", "").split(";")[0].strip().lower()
        if content_type != "message/rfc822":
            return self.reply(415, b"Content-Type must be message/rfc822\n")
        name = self.state.next_name(user)
        box = self.state.box(user, "sentitems")
        with open(os.path.join(box, "." + name + ".tmp"), "wb") as f:
            f.write(payload)
        os.rename(os.path.join(box, "." + name + ".tmp"), os.path.join(box, name))
        self.reply(201, b"", headers=[("Location", self.folder_url(user, "sentitems") + name)])


for _method in ("PROPFIND", "GET", "HEAD", "PROPPATCH", "MOVE", "DELETE", "POST"):
    _name = "get" if _method == "HEAD" else _method.lower()
    setattr(Handler, "do_" + _method,
            lambda self, _name=_name: self.handle_one(_name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    os.makedirs(args.state, exist_ok=True)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.state = State(args.state)
    print("READY %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
