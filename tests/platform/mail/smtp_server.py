#!/usr/bin/python3
"""An SMTP server for the mail tests, on aiosmtpd.

Each message received is written to the --outdir folder as <n>.json: the envelope sender and
recipients, the AUTH mechanism and login used, and the message text. Prints "PORT <n>" once it
listens on 127.0.0.1.

Options of the --config JSON file:
  user, password   the login it accepts (LOGIN and CRAM-MD5)
  security         "starttls", "tls" or "none"
  cert, key        the server's certificate chain and key (PEM)
  refuse_rcpt      addresses refused at RCPT TO
  data_delay       seconds to wait before answering a message's text
"""
import argparse
import asyncio
import hmac
import json
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, cfg, outdir):
        self.cfg = cfg
        self.outdir = outdir
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.cfg.get("refuse_rcpt", []):
            return "550 no such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        delay = float(self.cfg.get("data_delay", 0))
        if delay:
            await asyncio.sleep(delay)
        self.count += 1
        record = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "mechanism": getattr(session, "mechanism_used", None),
            "login": (session.login_data or b"").decode() if isinstance(session.login_data, bytes)
            else session.login_data,
            "data": envelope.original_content.decode("latin-1"),
        }
        path = os.path.join(self.outdir, "%d.json" % self.count)
        with open(path + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(path + ".tmp", path)
        return "250 Message accepted"

    async def auth_CRAM__MD5(self, server, args):
        challenge = ("<%d.%d@test>" % (os.getpid(), time.time_ns())).encode()
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes):
            return AuthResult(success=False, handled=False)
        try:
            user, digest = answer.decode().rsplit(" ", 1)
        except ValueError:
            return AuthResult(success=False, handled=False)
        expected = hmac.new(self.cfg["password"].encode(), challenge, "md5").hexdigest()
        ok = user == self.cfg["user"] and hmac.compare_digest(digest, expected)
        if ok:
            server.session.mechanism_used = "CRAM-MD5"
        return AuthResult(success=ok, handled=False, auth_data=user.encode() if ok else None)


def make_authenticator(cfg):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == cfg["user"]
              and auth_data.password.decode() == cfg["password"])
        if ok:
            session.mechanism_used = mechanism
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login if ok else None)
    return authenticate


class TestController(Controller):
    def __init__(self, handler, cfg, **kwargs):
        self.cfg = cfg
        super().__init__(handler, **kwargs)

    def factory(self):
        security = self.cfg.get("security", "none")
        tls_context = None
        if security == "starttls":
            tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            tls_context.load_cert_chain(self.cfg["cert"], self.cfg["key"])
        return SMTP(self.handler, tls_context=tls_context, require_starttls=security == "starttls",
                    # Implicit TLS is not seen by aiosmtpd's check, which knows STARTTLS only.
                    auth_require_tls=security == "starttls", authenticator=make_authenticator(self.cfg),
                    auth_exclude_mechanism=["PLAIN"], hostname="test.smtp")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--outdir", required=True)
    parser.add_argument("--config", required=True)
    args = parser.parse_args()
    with open(args.config) as f:
        cfg = json.load(f)
    ssl_context = None
    if cfg.get("security") == "tls":
        ssl_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ssl_context.load_cert_chain(cfg["cert"], cfg["key"])
    port = free_port()
    controller = TestController(Handler(cfg, args.outdir), cfg, hostname="127.0.0.1", port=port,
                                ssl_context=ssl_context)
    controller.start()
    print("PORT %d" % port, flush=True)
    try:
        while True:
            time.sleep(3600)
    finally:
        controller.stop()


if __name__ == "__main__":
    sys.exit(main())
