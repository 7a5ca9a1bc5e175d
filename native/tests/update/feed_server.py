#!/usr/bin/python3
"""Loopback HTTPS server for the update tests: serves the files of a folder.

Usage: feed_server.py OUT_DIR SERVE_DIR. Writes ca.pem (the issuer of its
certificate for 127.0.0.1) into OUT_DIR, prints its port, and serves GET
requests from SERVE_DIR, reading the files afresh on every request:
  NAME@N        answers the N-th request for NAME (1-based), when present
  NAME          answers every other request
  NAME.redirect answers 301 with the file's text as Location
  otherwise     404
Every request path is appended to SERVE_DIR/requests.log. Runs until its
standard input closes.
"""
import asyncio
import collections
import pathlib
import ssl
import sys

import trustme
from aiohttp import web


def main() -> None:
    out, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    ca = trustme.CA()
    ca.cert_pem.write_to_path(str(out / "ca.pem"))
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ca.issue_cert("127.0.0.1", "localhost").configure_cert(context)
    counts = collections.Counter()

    async def serve(request: web.Request) -> web.StreamResponse:
        name = request.path.lstrip("/")
        with open(root / "requests.log", "a") as log:
            log.write(request.path + "\n")
        counts[name] += 1
        for candidate in (root / f"{name}@{counts[name]}", root / name):
            if candidate.is_file():
                return web.Response(body=candidate.read_bytes())
        redirect = root / f"{name}.redirect"
        if redirect.is_file():
            return web.Response(status=301, headers={"Location": redirect.read_text()})
        return web.Response(status=404)

    async def run() -> None:
        app = web.Application()
        app.router.add_get("/{tail:.*}", serve)
        runner = web.AppRunner(app)
        await runner.setup()
        site = web.TCPSite(runner, "127.0.0.1", 0, ssl_context=context)
        await site.start()
        print(site._server.sockets[0].getsockname()[1], flush=True)
        stop = asyncio.Event()
        asyncio.get_running_loop().add_reader(sys.stdin.fileno(), stop.set)
        await stop.wait()

    asyncio.run(run())


if __name__ == "__main__":
    main()
