#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/<target>/) from the byte layouts the
link tests check: receiver frames, radio frames, loader replies, board packets, console lines
and head/tail framed streams. Run it from anywhere; it replaces the seed files it names."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def frame(a, b, payload=b""):
    body = b"$$" + a.encode() + b.encode() + struct.pack("<H", len(payload)) + payload
    x = 0
    for c in body:
        x ^= c
    return body + bytes([x]) + b"\r\n"


def radio(letter, data=b""):
    body = bytes([0x96, len(data) + 5, 0x80, ord(letter), 0, 0]) + data
    x = 0
    for c in body:
        x ^= c
    return body + bytes([x])


def board(d9, d10, d11):
    data = bytes([0, 0, 0, 3, 0, 1, 0, 7, 4, d9, d10, d11, 0])
    body = bytes([0x00, 0x64, 0x0D]) + data
    return bytes([0x02]) + body + bytes([sum(body) & 0xFF, 0x03])


def dir_entry(name, ext, size):
    e = name.ljust(8).encode() + ext.encode() + bytes(3)
    e += struct.pack("<HH", (9 << 11) | (5 << 5), ((2009 - 1980) << 9) | (7 << 5) | 15)
    e += bytes(10) + struct.pack("<I", size)
    return e


def si_payload():
    p = b"1234567" + bytes([13, 0x3C]) + bytes(15) + bytes([21, 3, 2]) + bytes(6)
    return p


def sh_payload():
    return b"1234567" + bytes([13, 0, 1, 2, 0, 0, 3, 0, 1])


def network_record(long_form):
    rec = bytes([0, 0]) + struct.pack(">HBB", 12, 3, 4) + bytes([192, 168, 1, 10])
    rec += struct.pack(">H", 2101) + bytes([0]) + b"13800000000".ljust(16, b"\0")
    rec += b"cmnet".ljust(30, b"\0") + b"dXNlcjpwYXNz".ljust(30, b"\0")
    rec += b"RTCM32".ljust(30, b"\0")
    if long_form:
        rec += bytes([1]) + b"caster.example.net".ljust(40, b"\0")
    return rec


def loader_reply(letter, flag, code, address=None):
    body = b"$$V" + letter.encode() + bytes([flag, code])
    if address is not None:
        body += struct.pack(">I", address)
    return body + b"\x00\r\n"


def head_tail(payload, double=True, head=0xEB, tail=0xEE, ctrl=0xEC):
    out = bytes([head] * (2 if double else 1))
    for c in payload:
        if c in (head, tail, ctrl):
            out += bytes([ctrl])
        out += bytes([c])
    return out + bytes([tail] * (2 if double else 1))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# The receive path: flag byte (monitor on, pause button reads pause; bit 0 upgrading;
# bits 3-7 the split point), then one packet.
RX = 0x06
channels = b"".join(struct.pack(">H", 18369 + 4 * k) for k in range(20)) * 2
receive_seeds = {
    "interval": frame("F", "J", bytes([5, 10])),
    "interval_ack": frame("F", "J"),
    "prefix": frame("F", "K", b"A001"),
    "listing": frame("F", "M", dir_entry("A0010010", "STH", 123456)),
    "listing_full": frame("F", "M", b"".join(dir_entry("B%07d" % k, "STH", k * 1000) for k in range(8))),
    "listing_end": frame("F", "M"),
    "delete": frame("F", "D"),
    "vpn": frame("G", "V", b"vpnuser".ljust(64, b"\0") + b"secret".ljust(16, b"\0")),
    "network_short": frame("G", "C", network_record(False)),
    "network_long": frame("G", "C", network_record(True)),
    "network_ack": frame("G", "C"),
    "radio_channels": radio("d", channels),
    "radio_rate": radio("s", bytes([0x20, 0xCC, 0xAC, 0x32, 0x55])),
    "gga": b"$GPGGA,092750.000,5321.6802,N,00630.3372,W,1,8,1.03,61.7,M,55.2,M,,*76\r\n",
    "text_with_frame": b"signal 23\r\n" + frame("F", "J", bytes([1, 15])),
}
for name, data in receive_seeds.items():
    write("receive", name, bytes([RX]) + data)
write("receive", "instrument", bytes([RX | (10 << 3)]) + frame("S", "I", si_payload()))
write("receive", "product", bytes([RX | (6 << 3)]) + frame("S", "H", sh_payload()))
write("receive", "restore_baud", bytes([RX]) + b"$$SR\r\n")
write("receive", "format", bytes([RX]) + frame("F", "D"))
write("receive", "loader_handshake", bytes([0x01 | (3 << 3)]) + loader_reply("S", 1, 98))
write("receive", "loader_block", bytes([0x01 | (7 << 3)]) +
      loader_reply("X", 1, 0, 0x40008000) + loader_reply("X", 1, 2))

# The framer: mode byte (bits 0-1 mode, bit 2 double marks, bit 3 small packets, bit 4 other
# marks), piece length, read length, then the stream.
write("framer", "double_marks", bytes([0x05, 0, 0]) + head_tail(bytes([1, 0xEB, 2])))
write("framer", "single_marks", bytes([0x01, 1, 200]) + head_tail(bytes([1, 0xEB, 2]), False))
write("framer", "escaped_tail", bytes([0x01, 0, 2]) + bytes([0xEB, 1, 0xEC, 0xEE, 2, 0xEE]))
write("framer", "escaped_head_outside", bytes([0x01, 0, 0]) + bytes([0xEC, 0xEB, 5, 0xEE]))
write("framer", "slot_images", bytes([0x0C, 2, 0]) + head_tail(bytes(range(40))) + head_tail(b""))
write("framer", "other_marks", bytes([0x11, 3, 9]) + head_tail(b"\x7e\x7f\x7d text", True, 0x7E, 0x7F, 0x7D))
write("framer", "many_packets", bytes([0x01, 63, 255]) + b"".join(head_tail(bytes([k])) for k in range(20)))
write("framer", "silence", bytes([0x02, 1, 100]) + frame("F", "J", bytes([5, 10])) * 3)
write("framer", "silence_small", bytes([0x0A, 4, 0]) + bytes(range(256)))

# The simulator's request parser: option byte (bit 0 loader format 88, bits 1-7 piece length),
# time step (10 ms units), then the tool's byte stream.
requests = (frame("F", "J") + frame("F", "K") + frame("F", "M", bytes([8, 0, 0])) +
            frame("G", "C") + frame("G", "V") + b"unlogall com1\r\n\0" + board(0xFF, 0, 0) +
            frame("G", "Q", bytes([0x0A])) + radio("c") + radio("r") + b"$$SRST" +
            frame("V", "S", bytes([1])) + frame("F", "D", b"A0010010"))
write("request_parser", "requests", bytes([0x7E, 1]) + requests)
write("request_parser", "requests_split", bytes([0x02, 5]) + requests)
block98 = b"$$VX" + struct.pack(">HI", 256, 0x40008000) + bytes(range(256))
x = 0
for c in block98[10:]:
    x ^= c
write("request_parser", "block98", bytes([0x20, 0]) + block98 + bytes([x]))
write("request_parser", "block88", bytes([0x21, 0]) + b"$$VX" + bytes([128]) +
      struct.pack(">I", 0x40008000) + bytes(range(128)))
write("request_parser", "stale", bytes([0x04, 120]) + frame("G", "C")[:5] + frame("F", "J"))
write("request_parser", "noise", bytes([0x10, 2]) + bytes([0x24, 0x96, 0x02, 0xFF, 0x24, 0x24]) +
      frame("F", "K") + b"log gpgga ontime 1\r\n\0saveconfig\r\n\0")
