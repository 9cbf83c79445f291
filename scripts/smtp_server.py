#!/usr/bin/python3
# The private SMTP server of the delivery tests and of the delivery benchmark, on loopback only.
# Up to three listeners in one process: STARTTLS required (with AUTH when --user is given), plain
# without TLS, and TLS from the first byte (smtps). Every message accepted is kept under
# --dir/mail/DOMAIN/ (DOMAIN of its first recipient, so that tests running at once keep apart):
# N.eml as received, N.parts/ with each attachment decoded, and N.json (written last) with the
# envelope, the decoded subject and body and the attachments' names.
#
# Faults are asked for by the recipient's address, so that tests sharing one server need no
# channel to it: a tag after "+" in the local part says what the server answers at RCPT.
#   x+r550@d      answers 550 (any 5xx code given)
#   x+t451x2@d    answers 451 the first 2 times this address is given, then accepts it
#   x+hang@d      does not answer for 60 seconds (and writes --dir/hang/ADDRESS first)
#   x+drop@d      keeps the message, then closes the connection without answering it
# --stop-after K ends the process right after the K-th message is accepted; --sink keeps nothing.
import argparse
import asyncio
import email
import email.policy
import json
import os
import re
import ssl
import sys

from aiosmtpd.handlers import Sink
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def safe_name(text):
    text = re.sub(r"[^A-Za-z0-9._@+-]", "_", text)
    return text if text not in ("", ".", "..") else "_"


class Recorder:
    def __init__(self, folder, stop_after):
        self.folder = folder
        self.stop_after = stop_after
        self.accepted = 0
        self.stopping = False
        self.tempfails = {}

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.stopping:
            os._exit(0)  # the next message finds the server gone, mid-conversation
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.split("@", 1)[0]
        for tag in local.split("+")[1:]:
            m = re.fullmatch(r"r(5\d\d)", tag)
            if m:
                return f"{m[1]} 5.1.1 <{address}>: buzon rechazado"
            m = re.fullmatch(r"t(4\d\d)x(\d+)", tag)
            if m:
                seen = self.tempfails.get(address, 0)
                if seen < int(m[2]):
                    self.tempfails[address] = seen + 1
                    return f"{m[1]} 4.3.0 <{address}>: intente mas tarde"
            if tag == "hang":
                os.makedirs(os.path.join(self.folder, "hang"), exist_ok=True)
                open(os.path.join(self.folder, "hang", safe_name(address)), "w").close()
                await asyncio.sleep(60)
                return "451 4.3.0 tiempo agotado"
        envelope.rcpt_tos.append(address)
        return "250 2.1.5 OK"

    async def handle_DATA(self, server, session, envelope):
        domain = envelope.rcpt_tos[0].rsplit("@", 1)[-1] if envelope.rcpt_tos else "_"
        box = os.path.join(self.folder, "mail", safe_name(domain.lower()))
        os.makedirs(box, exist_ok=True)
        n = 1 + sum(1 for name in os.listdir(box) if name.endswith(".eml"))
        stem = os.path.join(box, f"{n:05d}")
        raw = envelope.original_content or envelope.content
        with open(stem + ".eml", "wb") as f:
            f.write(raw)
        message = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        body = ""
        os.makedirs(stem + ".parts", exist_ok=True)
        for part in message.walk():
            if part.is_multipart():
                continue
            filename = part.get_filename()
            if filename:
                data = part.get_payload(decode=True) or b""
                with open(os.path.join(stem + ".parts", safe_name(filename)), "wb") as f:
                    f.write(data)
                parts.append({"filename": filename, "content_type": part.get_content_type(),
                              "bytes": len(data)})
            elif part.get_content_type() == "text/plain" and not body:
                body = part.get_content()
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "from": str(message.get("From", "")),
            "to": str(message.get("To", "")),
            "subject": str(message.get("Subject", "")),
            "message_id": str(message.get("Message-ID", "")),
            "body": body,
            "attachments": parts,
        }
        with open(stem + ".json.tmp", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.rename(stem + ".json.tmp", stem + ".json")
        self.accepted += 1
        if any("+drop@" in a for a in envelope.rcpt_tos):
            server.transport.abort()  # the message is kept, its answer lost
            return "250 2.0.0 recibido"
        if self.stop_after and self.accepted >= self.stop_after:
            # The reply goes out first; then the process ends as a killed server would, at the
            # next message's first command or half a second later, whichever comes first.
            self.stopping = True
            asyncio.get_running_loop().call_later(0.5, os._exit, 0)
        return "250 2.0.0 recibido"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--starttls-port", type=int)
    p.add_argument("--plain-port", type=int)
    p.add_argument("--tls-port", type=int)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password-file")
    p.add_argument("--stop-after", type=int, default=0)
    p.add_argument("--sink", action="store_true")
    a = p.parse_args()
    os.makedirs(a.dir, exist_ok=True)
    handler = Sink() if a.sink else Recorder(a.dir, a.stop_after)

    password = None
    if a.user:
        with open(a.password_file, encoding="utf-8") as f:
            password = f.read().rstrip("\n")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == a.user
              and auth_data.password.decode() == password)
        return AuthResult(success=ok, handled=False)

    context = None
    if a.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)

    def factory(tls_listener):
        def make():
            kw = {}
            if a.user:
                kw = dict(auth_required=True, authenticator=authenticator,
                          auth_require_tls=not tls_listener)
            if tls_listener:
                return SMTP(handler, hostname="localhost", **kw)
            return SMTP(handler, hostname="localhost", tls_context=context,
                        require_starttls=True, **kw)
        return make

    async def serve():
        loop = asyncio.get_running_loop()
        servers = []
        if a.starttls_port:
            servers.append(await loop.create_server(factory(False), "127.0.0.1", a.starttls_port))
        if a.plain_port:
            servers.append(await loop.create_server(
                lambda: SMTP(handler, hostname="localhost"), "127.0.0.1", a.plain_port))
        if a.tls_port:
            servers.append(await loop.create_server(factory(True), "127.0.0.1", a.tls_port,
                                                    ssl=context))
        with open(os.path.join(a.dir, "ready"), "w") as f:
            f.write(str(os.getpid()))
        await asyncio.gather(*(s.serve_forever() for s in servers))

    try:
        asyncio.run(serve())
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
