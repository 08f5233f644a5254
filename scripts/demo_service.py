#!/usr/bin/env python3
"""The demo's service host: HTTPS on 127.0.0.1 with a certificate of a CA made for the run.

    demo_service.py --cert FILE --key FILE [--port 443]

Serves the probe endpoint /generate_204 and a subscription of a few servers at /sub/demo, and
prints "ready" once it listens. The servers are names only: the stand-in core never dials them.
"""
import argparse
import base64
import ssl
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

UUID = "3f1c2a9e-5b7d-4e2f-9a61-0c8d7e6b5a4f"
SERVERS = ["🇳🇱 Amsterdam", "🇩🇪 Frankfurt", "🇫🇮 Helsinki", "🇸🇪 Stockholm"]


def subscription():
    from urllib.parse import quote

    links = [
        f"vless://{UUID}@s{i}.example.com:443?type=tcp&security=none#{quote(name)}"
        for i, name in enumerate(SERVERS)
    ]
    expire = int(time.time() + 30.5 * 86400)
    headers = {
        "subscription-userinfo": f"upload=0; download={300 * 1024 ** 2}; total={50 * 1024 ** 3}; expire={expire}",
        "profile-title": "Zelvik demo",
    }
    return headers, base64.b64encode("\n".join(links).encode()).decode()


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/generate_204":
            self.send_response(204)
            self.end_headers()
            return
        if self.path == "/sub/demo":
            headers, body = subscription()
            self.send_response(200)
            for k, v in headers.items():
                self.send_header(k, v)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body.encode())
            return
        self.send_response(404)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, fmt, *args):
        pass


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--port", type=int, default=443)
    a = p.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", a.port), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
