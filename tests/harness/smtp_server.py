#!/usr/bin/python3
"""SMTP server for the tests, on aiosmtpd.

Three listeners on 127.0.0.1: a plain one offering STARTTLS, one with
implicit TLS, and a plain one that does not offer SMTPUTF8 (RFC 6531). AUTH
PLAIN and LOGIN come from aiosmtpd, CRAM-MD5 (RFC 2195) is implemented here.
Logins are checked against a JSON file {user: password} that is read again
on every attempt, so users can be added while the server runs. Every message
received is stored as <spool>/NNNNNN.json, numbered in order of arrival,
written atomically.

Recipients whose local part starts with "refused" are refused for good
(550), those starting with "later" for now (450), so that tests can see what
a client does with either answer.

Prints "READY <port> <tlsport> <asciiport>" on stdout once the listeners
accept.
"""

import argparse
import asyncio
import base64
import hashlib
import hmac
import json
import logging
import os
import secrets
import signal
import ssl
import sys
import time

from aiosmtpd.smtp import SMTP, AuthResult, auth_mechanism


class Login:
    """What the session records about a successful login."""

    def __init__(self, user, mechanism):
        self.login = user.encode("utf-8")
        self.user = user
        self.mechanism = mechanism


class Handler:
    def __init__(self, users_file, spool, implicit_tls):
        self.users_file = users_file
        self.spool = spool
        self.implicit_tls = implicit_tls

    def users(self):
        try:
            with open(self.users_file, "r", encoding="utf-8") as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        user = auth_data.login.decode("utf-8", "replace")
        password = auth_data.password.decode("utf-8", "replace")
        expected = self.users().get(user)
        if expected is not None and hmac.compare_digest(expected, password):
            return AuthResult(success=True, auth_data=Login(user, mechanism))
        return AuthResult(success=False, handled=False)

    @auth_mechanism("CRAM-MD5")
    async def auth_cram_md5(self, server, args):
        if len(args) > 1:
            await server.push("501 5.5.2 CRAM-MD5 takes no initial response")
            return AuthResult(success=False, handled=True)
        challenge = "<%d.%d@localhost>" % (secrets.randbelow(1 << 30), int(time.time()))
        response = await server.challenge_auth(challenge)
        if not isinstance(response, bytes):
            # aborted or not base64; challenge_auth already answered
            return AuthResult(success=False, handled=True)
        user, _, digest = response.decode("utf-8", "replace").rpartition(" ")
        expected = self.users().get(user)
        if expected is not None:
            want = hmac.new(expected.encode("utf-8"), challenge.encode("ascii"),
                            hashlib.md5).hexdigest()
            if hmac.compare_digest(want, digest.lower()):
                return AuthResult(success=True, auth_data=Login(user, "CRAM-MD5"))
        return AuthResult(success=False, handled=False)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.rpartition("@")[0].lower()
        if local.startswith("refused"):
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        if local.startswith("later"):
            return "450 4.2.1 <%s>: Mailbox busy, try again later" % address
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        login = session.auth_data if isinstance(session.auth_data, Login) else None
        record = {
            # the null reverse-path "<>" (RFC 5321 4.5.5) as ""
            "mail_from": "" if envelope.mail_from in (None, "<>") else envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "data": base64.b64encode(envelope.original_content).decode("ascii"),
            "tls": bool(self.implicit_tls or session.ssl is not None),
            "auth_user": login.user if login else "",
            "auth_mechanism": login.mechanism if login else "",
            "smtputf8": bool(envelope.smtp_utf8),
        }
        store(self.spool, record)
        return "250 2.0.0 OK"


def store(spool, record):
    # One writer (this process, one event loop thread): the next number is
    # one past the highest file present.
    numbers = [int(n[:-5]) for n in os.listdir(spool) if n.endswith(".json")]
    number = max(numbers, default=0) + 1
    tmp = os.path.join(spool, ".%06d.tmp" % number)
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(record, f)
    os.rename(tmp, os.path.join(spool, "%06d.json" % number))


async def serve(args):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

    loop = asyncio.get_running_loop()
    stop = loop.create_future()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, lambda: stop.done() or stop.set_result(None))

    def factory(implicit_tls, utf8=True):
        handler = Handler(args.users, args.spool, implicit_tls)
        return lambda: SMTP(
            handler,
            hostname="localhost",
            decode_data=False,
            enable_SMTPUTF8=utf8,
            tls_context=None if implicit_tls else context,
            require_starttls=False,
            auth_require_tls=False,
            authenticator=handler.authenticate,
            loop=loop,
        )

    plain = await loop.create_server(factory(False), host="127.0.0.1", port=args.port)
    tls = await loop.create_server(factory(True), host="127.0.0.1", port=args.tls_port,
                                   ssl=context)
    ascii_only = await loop.create_server(factory(False, utf8=False), host="127.0.0.1",
                                          port=args.ascii_port)
    print("READY %d %d %d" % (plain.sockets[0].getsockname()[1],
                              tls.sockets[0].getsockname()[1],
                              ascii_only.sockets[0].getsockname()[1]), flush=True)
    await stop
    plain.close()
    tls.close()
    ascii_only.close()


def main():
    # aiosmtpd warns about its own deprecated Session.login_data at every AUTH;
    # errors still reach the log.
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--users", required=True)
    parser.add_argument("--spool", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls-port", type=int, default=0)
    parser.add_argument("--ascii-port", type=int, default=0)
    args = parser.parse_args()
    os.makedirs(args.spool, exist_ok=True)
    asyncio.run(serve(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
