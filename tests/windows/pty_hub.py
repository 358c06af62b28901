#!/usr/bin/env python3
"""The Linux side of the serial library's tests under Wine.

A Windows test program cannot make a pseudo-terminal, so this peer makes them for it: each
pair's slave becomes a COM port of the Wine prefix (a dosdevices/com<n> link), and the test
plays the far end on the master through this hub. The hub listens on 127.0.0.1 (port written
to --port-file) and answers one text line per request line:

  open                      -> ok <id> <n>          pty made, COM<n> links to its slave
  write <id> <hex>          -> ok                   bytes to the master (the device receives them)
  read <id> <count> <ms>    -> ok <hex>             until count bytes, or ms without progress
  readfor <id> <ms>         -> ok <hex>             what arrives within ms
  closemaster <id>          -> ok                   the device side sees a hang-up
  closeslave <id>           -> ok                   the hub's own slave descriptor
  line <id>                 -> ok <irate> <orate> <bits> <parenb> <parodd> <cmspar> <inpck>
                                  <cstopb> <crtscts> <ixon> <ixoff> <raw>
                                                    the settings the device holds (TCGETS2)
  free <id>                 -> ok                   everything closed, link removed
Errors answer "err <text>".
"""
import argparse
import fcntl
import os
import pty
import select
import socket
import struct
import sys
import time
import tty

TCGETS2 = 0x802C542A  # _IOR('T', 0x2A, struct termios2) on x86-64
CSIZE, CS5, CS6, CS7 = 0o60, 0o0, 0o20, 0o40
PARENB, PARODD, CMSPAR, CSTOPB = 0o400, 0o1000, 0o10000000000, 0o100
CRTSCTS = 0o20000000000
INPCK, IXON, IXOFF = 0o20, 0o2000, 0o10000
ISIG, ICANON, ECHO, OPOST = 0o1, 0o2, 0o10, 0o1


class Pair:
    def __init__(self, number, link):
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.number = number
        self.link = link
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(self.slave), link)

    def close_master(self):
        if self.master >= 0:
            os.close(self.master)
            self.master = -1

    def close_slave(self):
        if self.slave >= 0:
            os.close(self.slave)
            self.slave = -1

    def free(self):
        self.close_master()
        self.close_slave()
        if os.path.lexists(self.link):
            os.unlink(self.link)

    def write(self, data):
        while data:
            try:
                n = os.write(self.master, data)
                data = data[n:]
            except BlockingIOError:
                select.select([], [self.master], [], 0.1)

    def read(self, count, timeout_ms):
        out = b""
        while len(out) < count:
            ready, _, _ = select.select([self.master], [], [], timeout_ms / 1000.0)
            if not ready:
                break
            try:
                got = os.read(self.master, count - len(out))
            except BlockingIOError:
                continue
            except OSError:
                break
            if not got:
                break
            out += got
        return out

    def read_for(self, ms):
        out = b""
        deadline = time.monotonic() + ms / 1000.0
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                continue
            try:
                out += os.read(self.master, 4096)
            except (BlockingIOError, OSError):
                time.sleep(0.001)
        return out

    def line(self):
        raw = fcntl.ioctl(self.master, TCGETS2, bytes(44))
        iflag, oflag, cflag, lflag = struct.unpack_from("4I", raw, 0)
        ispeed, ospeed = struct.unpack_from("2I", raw, 36)
        bits = {CS5: 5, CS6: 6, CS7: 7}.get(cflag & CSIZE, 8)
        flags = [cflag & PARENB, cflag & PARODD, cflag & CMSPAR, iflag & INPCK, cflag & CSTOPB,
                 cflag & CRTSCTS, iflag & IXON, iflag & IXOFF]
        is_raw = (lflag & (ICANON | ECHO | ISIG)) == 0 and (oflag & OPOST) == 0
        return " ".join([str(ispeed), str(ospeed), str(bits)] +
                        ["1" if f else "0" for f in flags] + ["1" if is_raw else "0"])


def serve(conn, prefix, first_number):
    pairs = {}
    next_id = 1
    next_number = first_number
    buffer = b""
    try:
        while True:
            while b"\n" not in buffer:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                buffer += chunk
            line, buffer = buffer.split(b"\n", 1)
            words = line.decode().split()
            try:
                reply = "ok"
                cmd = words[0]
                if cmd == "open":
                    link = os.path.join(prefix, "dosdevices", "com%d" % next_number)
                    pair = Pair(next_number, link)
                    pairs[next_id] = pair
                    reply = "ok %d %d" % (next_id, next_number)
                    next_id += 1
                    next_number += 1
                else:
                    pair = pairs[int(words[1])]
                    if cmd == "write":
                        pair.write(bytes.fromhex(words[2]) if len(words) > 2 else b"")
                    elif cmd == "read":
                        reply = "ok " + pair.read(int(words[2]), int(words[3])).hex()
                    elif cmd == "readfor":
                        reply = "ok " + pair.read_for(int(words[2])).hex()
                    elif cmd == "closemaster":
                        pair.close_master()
                    elif cmd == "closeslave":
                        pair.close_slave()
                    elif cmd == "line":
                        reply = "ok " + pair.line()
                    elif cmd == "free":
                        pair.free()
                        del pairs[int(words[1])]
                    else:
                        reply = "err unknown request"
            except Exception as e:  # the test sees the failure as its answer
                reply = "err %s" % str(e).replace("\n", " ")
            conn.sendall(reply.encode() + b"\n")
    finally:
        for pair in pairs.values():
            pair.free()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True, help="the Wine prefix")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--first-com", type=int, default=20)
    args = parser.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write("%d\n" % server.getsockname()[1])
    os.rename(tmp, args.port_file)
    number = args.first_com
    # One test program at a time; each connection gets fresh port numbers.
    while True:
        conn, _ = server.accept()
        with conn:
            serve(conn, args.prefix, number)
        number += 100


if __name__ == "__main__":
    sys.exit(main())
