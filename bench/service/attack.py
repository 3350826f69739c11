#!/usr/bin/env python3
"""Attacks on orlune-service, for bench/service/attacks.sh. Loopback only, bounded in count
and time; each prints one JSON line of figures.

  attack.py bodies --port P --pid PID [--connections 4000 --clients 20 --length 1048576 ...]
      Connections from --clients loopback addresses each send a request head and most of
      a body, then wait. Reports the server's peak resident memory while they wait and
      its resident memory a few seconds after they left.
  attack.py slow --port P [--connections 4500 --clients 20 --duration 20]
      Slow connections (a request head that never ends, a byte now and then; reconnecting
      when cut off) while a normal client (127.0.0.1, its own process) asks for the recipe
      catalogue every 50 ms. Reports the normal client's success rate and latency.
  attack.py drain --port P --pid PID [--connections 64 --after 3]
      Connections send update checks back to back; SIGTERM comes after --after seconds.
      Reports the requests answered after the signal and those sent before it that got
      no answer, and the program's exit.
"""
import argparse
import asyncio
import json
import os
import resource
import signal
import socket
import subprocess
import sys
import time

CHECK = b'{"product":"orlune","platform":"windows","currentVersion":"1.9.0"}'


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def raise_file_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def client_address(i, clients):
    return f"127.0.0.{10 + i % clients}"


async def open_from(address, port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setblocking(False)
    sock.bind((address, 0))
    loop = asyncio.get_running_loop()
    await loop.sock_connect(sock, ("127.0.0.1", port))
    return await asyncio.open_connection(sock=sock)


async def read_status(reader, timeout):
    """The status of the next answer, or None when the connection ends first."""
    try:
        line = await asyncio.wait_for(reader.readline(), timeout)
    except (asyncio.TimeoutError, ConnectionError):
        return None
    parts = line.split()
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


# ---- partial bodies ------------------------------------------------------------------


async def bodies(args):
    statuses = {}
    writers = []
    opened = 0

    async def one(i):
        nonlocal opened
        try:
            reader, writer = await open_from(client_address(i, args.clients), args.port)
        except OSError:
            statuses["connect failed"] = statuses.get("connect failed", 0) + 1
            return
        opened += 1
        writers.append(writer)
        head = (
            f"POST {args.path} HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            f"Content-Length: {args.length}\r\n\r\n"
        ).encode()
        # Handed to the event loop, which sends it as the server takes it; the answer is
        # read meanwhile, since a server may answer before the body is in.
        writer.write(head + b"{" + b" " * (args.send - 1))
        try:
            await asyncio.wait_for(writer.drain(), 0.5)
        except (asyncio.TimeoutError, ConnectionError):
            pass  # the server took part of it and answered, or stopped reading
        sent.append(time.monotonic())
        status = await read_status(reader, 60)
        key = str(status) if status else "held or closed without answer"
        statuses[key] = statuses.get(key, 0) + 1

    started = time.monotonic()
    sent = []
    tasks = [asyncio.create_task(one(i)) for i in range(args.connections)]
    peak = 0.0
    # The hold begins once every connection has sent what it sends (or after a minute).
    while len(sent) < args.connections and time.monotonic() - started < 60:
        peak = max(peak, rss_mib(args.pid))
        await asyncio.sleep(0.1)
    all_sent = time.monotonic()
    while time.monotonic() - all_sent < args.hold:
        peak = max(peak, rss_mib(args.pid))
        await asyncio.sleep(0.1)
    for w in writers:
        w.transport.abort()
    await asyncio.gather(*tasks, return_exceptions=True)
    await asyncio.sleep(args.settle)
    after = rss_mib(args.pid)
    return {
        "connections": args.connections,
        "opened": opened,
        "length": args.length,
        "sent": args.send,
        "sending_seconds": round(all_sent - started, 1),
        "peak_rss_mib": round(peak, 1),
        "rss_after_mib": round(after, 1),
        "answers": statuses,
    }


# ---- slow heads and a normal client -------------------------------------------------


async def slow(args):
    stop = time.monotonic() + args.duration + 3
    cut = 0

    async def one(i):
        nonlocal cut
        address = client_address(i, args.clients)
        while time.monotonic() < stop:
            try:
                reader, writer = await open_from(address, args.port)
                writer.write(b"GET /api/recipes?product=orlune HTTP/1.1\r\nHost: x\r\nX-Slow: ")
                while time.monotonic() < stop:
                    await asyncio.sleep(args.byte_every)
                    if reader.at_eof():
                        break
                    writer.write(b"a")
                    await writer.drain()
                writer.transport.abort()
            except (OSError, ConnectionError):
                pass
            cut += 1
            await asyncio.sleep(args.reconnect_after)

    tasks = [asyncio.create_task(one(i)) for i in range(args.connections)]
    await asyncio.sleep(3)  # let the flood fill the server first
    normal = await asyncio.create_subprocess_exec(
        sys.executable, __file__, "normal", "--port", str(args.port),
        "--duration", str(args.duration), stdout=subprocess.PIPE)
    out, _ = await normal.communicate()
    for t in tasks:
        t.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    result = json.loads(out)
    result.update({"slow_connections": args.connections, "clients": args.clients,
                   "slow_reconnects": cut})
    return result


def normal(args):
    """A plain client: one request on a new connection every 50 ms, with a 5 s limit."""
    request = (b"GET /api/recipes?product=orlune HTTP/1.1\r\nHost: x\r\n"
               b"Accept-Encoding: br\r\nConnection: close\r\n\r\n")
    latencies, failures = [], {}
    stop = time.monotonic() + args.duration
    while time.monotonic() < stop:
        started = time.monotonic()
        outcome = None
        try:
            with socket.create_connection(("127.0.0.1", args.port), timeout=5) as s:
                s.sendall(request)
                data = b""
                while True:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            status = data.split(b" ", 2)[1].decode() if data.startswith(b"HTTP/") else "none"
            outcome = "ok" if status == "200" else status
        except OSError as e:
            outcome = type(e).__name__
        elapsed = (time.monotonic() - started) * 1000
        if outcome == "ok":
            latencies.append(elapsed)
        else:
            failures[outcome] = failures.get(outcome, 0) + 1
        time.sleep(max(0.0, 0.05 - (time.monotonic() - started)))
    latencies.sort()
    total = len(latencies) + sum(failures.values())

    def pct(p):
        return round(latencies[min(len(latencies) - 1, int(len(latencies) * p))], 1) if latencies else None

    print(json.dumps({"requests": total, "succeeded": len(latencies),
                      "success_rate": round(100 * len(latencies) / max(1, total), 2),
                      "median_ms": pct(0.5), "p99_ms": pct(0.99), "failures": failures}))


# ---- drain ----------------------------------------------------------------------------


async def drain(args):
    request = (b"POST /api/update/check HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
               b"Content-Length: " + str(len(CHECK)).encode() + b"\r\n\r\n" + CHECK)
    signalled_at = None
    sent_before = answered = answered_after = lost_before = refused_after = 0

    async def one(i):
        nonlocal sent_before, answered, answered_after, lost_before, refused_after
        try:
            reader, writer = await open_from(client_address(i, 20), args.port)
        except OSError:
            return
        while True:
            sent_at = time.monotonic()
            before = signalled_at is None
            try:
                writer.write(request)
                await writer.drain()
            except ConnectionError:
                refused_after += 0 if before else 1
                lost_before += 1 if before else 0
                return
            if before:
                sent_before += 1
            status = None
            try:
                line = await asyncio.wait_for(reader.readline(), 30)
                if line.startswith(b"HTTP/1.1 "):
                    status = int(line.split()[1])
                    length, close = 0, False
                    while (h := await reader.readline()) not in (b"\r\n", b""):
                        name, _, value = h.decode().partition(":")
                        if name.lower() == "content-length":
                            length = int(value)
                        if name.lower() == "connection" and value.strip() == "close":
                            close = True
                    await reader.readexactly(length)
            except (asyncio.TimeoutError, ConnectionError, asyncio.IncompleteReadError):
                status = None
            if status == 200:
                answered += 1
                if signalled_at is not None and sent_at <= signalled_at:
                    answered_after += 1
            elif before:
                lost_before += 1
            else:
                refused_after += 1
            if status is None or close:
                return

    tasks = [asyncio.create_task(one(i)) for i in range(args.connections)]
    await asyncio.sleep(args.after)
    signalled_at = time.monotonic()
    os.kill(args.pid, signal.SIGTERM)
    await asyncio.gather(*tasks, return_exceptions=True)
    # The server is the calling script's child: it takes the exit code; here it is enough
    # to see the process end (a zombie, or gone).
    ended = False
    for _ in range(600):
        try:
            with open(f"/proc/{args.pid}/stat") as f:
                ended = f.read().rsplit(")", 1)[1].split()[0] == "Z"
        except FileNotFoundError:
            ended = True
        if ended:
            break
        await asyncio.sleep(0.05)
    return {"connections": args.connections, "answered": answered,
            "in_flight_answered_after_signal": answered_after,
            "sent_before_signal_unanswered": lost_before,
            "sent_after_signal_refused": refused_after, "ended": ended,
            "drain_seconds": round(time.monotonic() - signalled_at, 2)}


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="what", required=True)
    b = sub.add_parser("bodies")
    b.add_argument("--port", type=int, required=True)
    b.add_argument("--pid", type=int, required=True)
    b.add_argument("--connections", type=int, default=4000)
    b.add_argument("--clients", type=int, default=20)
    b.add_argument("--path", default="/api/update/check")
    b.add_argument("--length", type=int, default=1 << 20)
    b.add_argument("--send", type=int, default=(1 << 20) - 4096)
    b.add_argument("--hold", type=float, default=5)
    b.add_argument("--settle", type=float, default=5)
    s = sub.add_parser("slow")
    s.add_argument("--port", type=int, required=True)
    s.add_argument("--connections", type=int, default=4500)
    s.add_argument("--clients", type=int, default=20)
    s.add_argument("--duration", type=float, default=20)
    s.add_argument("--byte-every", type=float, default=2)
    s.add_argument("--reconnect-after", type=float, default=0.1)
    n = sub.add_parser("normal")
    n.add_argument("--port", type=int, required=True)
    n.add_argument("--duration", type=float, default=20)
    d = sub.add_parser("drain")
    d.add_argument("--port", type=int, required=True)
    d.add_argument("--pid", type=int, required=True)
    d.add_argument("--connections", type=int, default=64)
    d.add_argument("--after", type=float, default=3)
    args = p.parse_args()
    raise_file_limit()
    if args.what == "normal":
        return normal(args)
    result = asyncio.run({"bodies": bodies, "slow": slow, "drain": drain}[args.what](args))
    print(json.dumps(result))


if __name__ == "__main__":
    main()
