#!/usr/bin/env python3
"""A local SMTP server for the support mail tests, on aiosmtpd.

Listens on 127.0.0.1 at a free port and prints "PORT <n>" once ready; runs until its standard
input closes. Every command of note (STARTTLS, AUTH with the TLS state) and every received mail
goes to the journal file as one JSON line.
"""
import argparse
import asyncio
import base64
import json
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=["plain", "tls", "starttls"], default="plain")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    ap.add_argument("--refuse-rcpt", action="store_true")
    ap.add_argument("--inject-before-tls", default="",
                    help="a reply line sent in clear right behind STARTTLS's 220")
    ap.add_argument("--journal", required=True)
    args = ap.parse_args()

    journal = open(args.journal, "a", buffering=1)

    def note(record):
        journal.write(json.dumps(record) + "\n")

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if args.refuse_rcpt:
                return "550 5.7.1 Relaying denied"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            note({"mail": {
                "from": envelope.mail_from,
                "rcpt": envelope.rcpt_tos,
                "data": base64.b64encode(envelope.original_content).decode("ascii"),
            }})
            return "250 Message accepted for delivery"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        # handled=False: the server answers 535 itself.
        return AuthResult(success=ok, handled=False)

    class JournalSMTP(SMTP):
        async def push(self, status):
            # The injected line goes out in the same write as the 220, before the handshake.
            if getattr(self, "_inject_next", False) and str(status).startswith("220"):
                self._inject_next = False
                status = status + "\r\n" + args.inject_before_tls
            return await super().push(status)

        async def smtp_STARTTLS(self, arg):
            note({"command": "STARTTLS"})
            self._inject_next = bool(args.inject_before_tls)
            return await super().smtp_STARTTLS(arg)

        async def smtp_AUTH(self, arg):
            tls = self.transport.get_extra_info("sslcontext") is not None or \
                self._tls_protocol is not None
            note({"command": "AUTH", "tls": bool(tls or args.mode == "tls")})
            return await super().smtp_AUTH(arg)

    context = None
    if args.mode != "plain" and args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def factory():
        kwargs = dict(authenticator=authenticator, auth_require_tls=(args.mode == "starttls"),
                      hostname="mail.test")
        if args.mode == "starttls":
            kwargs["tls_context"] = context
        return JournalSMTP(Handler(), **kwargs)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host="127.0.0.1", port=0, ssl=context if args.mode == "tls" else None))
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)

    stop = asyncio.Event()
    loop.add_reader(sys.stdin.fileno(), lambda: stop.set() if not sys.stdin.buffer.read1(4096) else None)
    loop.run_until_complete(stop.wait())
    server.close()
    loop.run_until_complete(server.wait_closed())


if __name__ == "__main__":
    main()
