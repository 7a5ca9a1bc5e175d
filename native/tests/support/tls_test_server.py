#!/usr/bin/python3
"""Loopback HTTPS server for the outbound HTTP client tests.

Written apart from the client (aiohttp + trustme) so that both sides cannot
share a mistake. Usage: tls_test_server.py OUT_DIR. Writes trusted-ca.pem and
outsider-ca.pem into OUT_DIR, then prints one line of ports:
  main outsider misnamed silent tls12 tls11
main      certificate for localhost and 127.0.0.1 from the trusted CA
outsider  the same names from a CA that the client is never told about
misnamed  certificate for velmar.invalid only, from the trusted CA
silent    accepts TCP connections and never answers (no TLS handshake)
tls12     as main, speaking TLS 1.2 only
tls11     as main, speaking TLS 1.1 only
Runs until its standard input closes, so it cannot outlive the test process.
"""
import asyncio
import pathlib
import socket
import ssl
import sys
import warnings

import trustme
from aiohttp import web

FOREVER = 3600


async def echo(request: web.Request) -> web.Response:
    body = await request.read()
    return web.Response(body=body, headers={
        "X-Seen-Method": request.method,
        "X-Seen-User-Agent": request.headers.get("User-Agent", ""),
        "X-Seen-Test": request.headers.get("X-Test", ""),
    })


async def redirect(request: web.Request) -> web.Response:
    return web.Response(status=302, headers={"Location": "/echo"}, text="moved")


async def stall_headers(request: web.Request) -> web.Response:
    await asyncio.sleep(FOREVER)
    raise AssertionError("unreachable")


async def stall_body(request: web.Request) -> web.StreamResponse:
    response = web.StreamResponse(headers={"Content-Length": "100"})
    await response.prepare(request)
    await response.write(b"x" * 10)
    await asyncio.sleep(FOREVER)
    return response


async def sized(request: web.Request) -> web.StreamResponse:
    size = int(request.match_info["size"])
    if request.match_info["framing"] == "length":
        return web.Response(body=b"x" * size)
    response = web.StreamResponse()
    response.enable_chunked_encoding()
    await response.prepare(request)
    for start in range(0, size, 40):
        await response.write(b"x" * min(40, size - start))
    await response.write_eof()
    return response


async def never_read(request: web.Request) -> web.Response:
    await asyncio.sleep(FOREVER)
    raise AssertionError("unreachable")


async def slow_read(request: web.Request) -> web.Response:
    """Reads the upload at a steady, throttled pace and reports its size."""
    total = 0
    while chunk := await request.content.read(16 * 1024):
        total += len(chunk)
        await asyncio.sleep(0.004)
    return web.Response(text=str(total))


def tls_context(ca: trustme.CA, *names: str, versions: tuple | None = None) -> ssl.SSLContext:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    if versions:
        # TLS 1.1 is offered only at security level 0.
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.minimum_version, context.maximum_version = versions
    ca.issue_cert(*names).configure_cert(context)
    return context


def loopback_socket() -> socket.socket:
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # A small receive buffer keeps a throttled reader's pace visible to the
    # sender instead of vanishing into kernel buffering.
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
    sock.bind(("127.0.0.1", 0))
    return sock


async def main() -> None:
    out = pathlib.Path(sys.argv[1])
    trusted, outsider = trustme.CA(), trustme.CA()
    trusted.cert_pem.write_to_path(str(out / "trusted-ca.pem"))
    outsider.cert_pem.write_to_path(str(out / "outsider-ca.pem"))

    app = web.Application(client_max_size=64 * 1024 * 1024)
    app.add_routes([
        web.route("*", "/echo", echo),
        web.get("/redirect", redirect),
        web.get("/stall-headers", stall_headers),
        web.get("/stall-body", stall_body),
        web.get("/sized/{framing}/{size}", sized),
        web.post("/never-read", never_read),
        web.post("/slow-read", slow_read),
    ])
    runner = web.AppRunner(app, handle_signals=True)
    await runner.setup()

    async def serve(context: ssl.SSLContext) -> int:
        sock = loopback_socket()
        await web.SockSite(runner, sock, ssl_context=context).start()
        return sock.getsockname()[1]

    ports = []
    for context in (tls_context(trusted, "localhost", "127.0.0.1"),
                    tls_context(outsider, "localhost", "127.0.0.1"),
                    tls_context(trusted, "velmar.invalid")):
        ports.append(await serve(context))

    silent = loopback_socket()
    silent.listen(16)
    ports.append(silent.getsockname()[1])

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)  # TLS 1.1 is deprecated: that is the point
        for versions in ((ssl.TLSVersion.TLSv1_2, ssl.TLSVersion.TLSv1_2),
                         (ssl.TLSVersion.TLSv1_1, ssl.TLSVersion.TLSv1_1)):
            ports.append(await serve(tls_context(trusted, "localhost", "127.0.0.1", versions=versions)))

    print(" ".join(map(str, ports)), flush=True)
    stop = asyncio.Event()
    # Nothing is ever written to stdin: it turns readable only at end of file.
    asyncio.get_running_loop().add_reader(sys.stdin.fileno(), stop.set)
    await stop.wait()


if __name__ == "__main__":
    asyncio.run(main())
