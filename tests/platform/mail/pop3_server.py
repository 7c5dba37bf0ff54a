#!/usr/bin/python3
"""A POP3 server for the mail tests.

The mailbox is a folder of files, each one message; their names in sorted order are the message
numbers, the file name is its UID unless uids.json maps it to another. A DELE takes effect only at
QUIT. Every command's name goes to commands.log with TLS or CLEAR beside it. Prints "PORT <n>" on stdout once it listens on 127.0.0.1.

Options of the --config JSON file:
  user, password       the login it accepts
  security             "starttls" (offers STLS and refuses USER before it), "tls" or "none"
  cert, key            the server's certificate chain and key (PEM)
  retr_delay           seconds to wait before answering each RETR
  list_size_factor     LIST answers the size multiplied by this (to make a server lie)
  junk_line            bytes of one endless answer line sent instead of +OK to STAT
"""
import argparse
import json
import os
import socket
import ssl
import sys
import threading
import time


class Session:
    def __init__(self, conn, cfg, maildir, lock):
        self.conn = conn
        self.cfg = cfg
        self.maildir = maildir
        self.lock = lock
        self.file = conn.makefile("rb")
        self.tls = cfg.get("security") == "tls"
        self.user = None
        self.authed = False
        self.deleted = set()

    def send(self, text):
        data = text if isinstance(text, bytes) else text.encode()
        self.conn.sendall(data + b"\r\n")

    def messages(self):
        names = sorted(n for n in os.listdir(self.maildir) if n.endswith(".eml"))
        uids = {}
        path = os.path.join(self.maildir, "uids.json")
        if os.path.exists(path):
            with open(path) as f:
                uids = json.load(f)
        return [(n, uids.get(n, n[:-4])) for n in names]

    def content(self, name):
        with open(os.path.join(self.maildir, name), "rb") as f:
            return f.read()

    def pick(self, arg):
        msgs = self.messages()
        try:
            n = int(arg)
        except ValueError:
            return None, msgs
        if n < 1 or n > len(msgs) or n in self.deleted:
            return None, msgs
        return n, msgs

    def run(self):
        self.send("+OK test POP3 server ready")
        while True:
            line = self.file.readline()
            if not line:
                return
            parts = line.decode("latin-1").strip().split(" ", 1)
            cmd = parts[0].upper()
            arg = parts[1] if len(parts) > 1 else ""
            with self.lock, open(os.path.join(self.maildir, "commands.log"), "a") as log:
                log.write(("%s %s\n" % (cmd, "TLS" if self.tls else "CLEAR")))
            if not self.handle(cmd, arg):
                return

    def handle(self, cmd, arg):
        cfg = self.cfg
        if cmd == "CAPA":
            self.send("+OK capabilities")
            self.send("USER")
            self.send("UIDL")
            if cfg.get("security") == "starttls" and not self.tls:
                self.send("STLS")
            self.send(".")
        elif cmd == "STLS":
            if cfg.get("security") != "starttls" or self.tls:
                self.send("-ERR not available")
                return True
            self.send("+OK begin TLS")
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(cfg["cert"], cfg["key"])
            try:
                self.conn = ctx.wrap_socket(self.conn, server_side=True)
            except (ssl.SSLError, OSError):
                return False
            self.file = self.conn.makefile("rb")
            self.tls = True
        elif cmd == "USER":
            if cfg.get("security") == "starttls" and not self.tls:
                self.send("-ERR use STLS first")
            else:
                self.user = arg
                self.send("+OK")
        elif cmd == "PASS":
            if self.user == cfg["user"] and arg == cfg["password"]:
                self.authed = True
                self.send("+OK logged in")
            else:
                self.send("-ERR invalid login")
        elif cmd == "QUIT":
            with self.lock:
                for n, (name, _) in enumerate(self.messages(), 1):
                    if n in self.deleted:
                        os.remove(os.path.join(self.maildir, name))
            self.send("+OK bye")
            return False
        elif not self.authed:
            self.send("-ERR not logged in")
        elif cmd == "STAT":
            if cfg.get("junk_line"):
                self.conn.sendall(b"+OK " + b"9" * int(cfg["junk_line"]))
                return False
            msgs = self.messages()
            live = [m for i, m in enumerate(msgs, 1) if i not in self.deleted]
            self.send("+OK %d %d" % (len(live), sum(len(self.content(n)) for n, _ in live)))
        elif cmd in ("LIST", "UIDL"):
            msgs = self.messages()
            factor = float(cfg.get("list_size_factor", 1))
            if arg:
                n, msgs = self.pick(arg)
                if n is None:
                    self.send("-ERR no such message")
                    return True
                name, uid = msgs[n - 1]
                value = uid if cmd == "UIDL" else str(int(len(self.content(name)) * factor))
                self.send("+OK %d %s" % (n, value))
                return True
            self.send("+OK")
            for i, (name, uid) in enumerate(msgs, 1):
                if i in self.deleted:
                    continue
                value = uid if cmd == "UIDL" else str(int(len(self.content(name)) * factor))
                self.send(("%d %s" % (i, value)).encode("latin-1", "replace"))
            self.send(".")
        elif cmd == "RETR":
            n, msgs = self.pick(arg)
            if n is None:
                self.send("-ERR no such message")
                return True
            delay = float(cfg.get("retr_delay", 0))
            if delay:
                time.sleep(delay)
            data = self.content(msgs[n - 1][0])
            lines = data.replace(b"\r\n", b"\n").split(b"\n")
            if lines and lines[-1] == b"":
                lines.pop()
            out = [b"+OK %d octets" % len(data)]
            out += [b"." + l if l.startswith(b".") else l for l in lines]
            out.append(b".")
            self.conn.sendall(b"\r\n".join(out) + b"\r\n")
        elif cmd == "DELE":
            n, _ = self.pick(arg)
            if n is None:
                self.send("-ERR no such message")
            else:
                self.deleted.add(n)
                self.send("+OK deleted")
        elif cmd == "NOOP":
            self.send("+OK")
        elif cmd == "RSET":
            self.deleted.clear()
            self.send("+OK")
        else:
            self.send("-ERR unknown command")
        return True


def serve(conn, cfg, maildir, lock):
    try:
        if cfg.get("security") == "tls":
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.load_cert_chain(cfg["cert"], cfg["key"])
            conn = ctx.wrap_socket(conn, server_side=True)
        Session(conn, cfg, maildir, lock).run()
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--config", required=True)
    args = parser.parse_args()
    with open(args.config) as f:
        cfg = json.load(f)
    lock = threading.Lock()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=serve, args=(conn, cfg, args.maildir, lock), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
