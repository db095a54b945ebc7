#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from the byte layouts,
JSON requests and code texts that the tests spell out, plus a few hand-picked inputs. Run it
again after adding layouts to the tests; files of the same content keep their names, so seeds
added by hand (a reproducer of a fixed crash, say) stay next to them."""

import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TESTS = os.path.join(ROOT, "daemon", "tests")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def source(name):
    with open(os.path.join(TESTS, name), encoding="utf-8") as f:
        return f.read()


def hex_literals(text):
    """Every hex text of the file: hex("..."), fromHex("...") and the adjacent string pieces of
    a constant such as TEA_HEX = "..." "..." (comments between the pieces allowed)."""
    found = []
    piece = r'"((?:[0-9A-Fa-f]{2}|\s)+)"'
    joined = r'(?:%s(?:\s*(?://[^\n]*)?\s*)*)+' % piece
    for match in re.finditer(r'(?:hex|fromHex|_HEX\s*=|ANSWER\[\]\s*=)\s*\(?\s*(QByteArray\()?'
                             + '(' + joined + ')', text):
        parts = re.findall(piece, match.group(2))
        raw = "".join(parts).replace(" ", "").replace("\n", "")
        if raw and len(raw) % 2 == 0:
            found.append(bytes.fromhex(raw))
    return found


def raw_strings(text):
    """The raw string literals R"(...)" of the file: the JSON requests of the tests."""
    return [m.encode("utf-8") for m in re.findall(r'R"\((.*?)\)"', text, re.S)]


def quoted_texts(text, pattern):
    return [m.encode("utf-8") for m in re.findall(pattern, text)]


def write(target, seeds):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    for seed in seeds:
        name = "seed-" + hashlib.sha1(seed).hexdigest()[:16]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(seed)


def with_selectors(seeds, selectors):
    return [bytes([s]) + seed for seed in seeds for s in selectors]


def main():
    tlv = hex_literals(source("tst_tlv.cpp")) + hex_literals(source("tst_receiptitem.cpp")) \
        + hex_literals(source("tst_subrecords.cpp")) + hex_literals(source("tst_receipt.cpp"))
    write("fuzz_tlv", tlv)

    numbers = quoted_texts(source("tst_formatutils.cpp"), r'newRow\("[^"]*"\)\s*<<\s*"([^"]*)"')
    dates = [b"2024-03-05T14:07:09+03:00", b"2024-03-05T14:07:09.123Z", b"20240305T14:07:09",
             b"05.03.2024 14:07:09", b"05.03.2024 14:07", b"Tue, 05 Mar 2024 14:07:09 +0300"]
    fields = [bytes.fromhex("010203040506"), bytes.fromhex("0102030405"),
              bytes.fromhex("01020304"), bytes.fromhex("0102")]
    write("fuzz_formatutils", with_selectors(numbers + dates + fields, [2, 5]))

    fix_texts = quoted_texts(source("tst_fixnumber.cpp"), r'<<\s*"(-?[0-9.,]+)"')
    fix_maps = [b'{"multiplier":100,"value":12345}', b'{"multiplier":0,"value":1}',
                b'{"multiplier":100000,"value":"-9223372036854775808"}']
    write("fuzz_fixnumber", with_selectors(fix_texts, [2, 4]) + with_selectors(fix_maps, [0x80]))

    records = hex_literals(source("tst_cashstatusdata.cpp")) \
        + hex_literals(source("tst_modeldata.cpp")) + hex_literals(source("tst_cashier.cpp"))
    cashier = bytes.fromhex("0751010000" "40e20100" "feffffff" "88a2a0adaea220882e882e") \
        + bytes(256 - 11) + b"ivanov" + bytes(32 - 6) + b"secret" + bytes(32 - 6) \
        + b"500100732259"
    write("fuzz_registerrecords", records + [cashier])

    b6 = hex_literals(source("tst_labelcheck.cpp"))
    write("fuzz_labelcheckresult", with_selectors(b6, [0x0f, 0x03]))

    marking = source("tst_marking.cpp")
    gs = b"\x1d"
    gtin = b"0104600439931256"
    t92 = b"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHEwkKlg="
    t92_long = (b"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4"
                b"OTo7PD0+Pw==")
    codes = [b"96385074", b"4006381333931", b"00012345600012",
             gtin + b"21JgXJ5.T" + gs + b"91EE06" + gs + b"92" + t92,
             gtin + b"21JgXJ5.T" + gs + b"91FFD0" + gs + b"92" + t92_long,
             gtin + b"21JgXJ5.T" + gs + b"93dGVz",
             b"04606203098187aB%&-/:AAAB?_zQ", b"RU-430302-ABC1234567",
             b"https://example.invalid/?kiz=RU-430302-ABC1234567",
             b"22N0000" + b"XYZ4" * 15 + b"X", b"ABC9" * 37 + b"AB"]
    codes += quoted_texts(marking, r'QStringLiteral\("([0-9A-Za-z%&/:?_.+=-]{8,})"\)')
    write("fuzz_labelcode", with_selectors(codes, [0, 1]))

    requests = []
    for name in ("tst_receiptitem.cpp", "tst_receipt.cpp", "tst_regincoming.cpp",
                 "tst_subrecords.cpp", "tst_cashier.cpp", "tst_ravelsessiondata.cpp"):
        requests += [r for r in raw_strings(source(name)) if r.lstrip().startswith(b"{")]
    requests += [b'{"quantity":"92233720368547","name":"Tea","price":"1000.01","type":1,'
                 b'"paymentType":4,"vatRate":1}',
                 b'{"paymentAttr":1,"tax":1,"cashier":"x","operations":[{"quantity":"1",'
                 b'"name":"Tea","price":"100.00","type":1,"paymentType":4,"vatRate":1}],'
                 b'"card":"100.00"}',
                 b'{"label":"' + gtin + b'21JgXJ5.T\\u001d93dGVz","mode":0,"quantity":"1",'
                 b'"unit":0,"status":1}']
    write("fuzz_requestmaps", with_selectors(requests, range(24)))

    documents = raw_strings(source("tst_printdocumentfiles.cpp"))
    documents += [b'{"blocks":[{"format":"60","txt":"a\\nb","type":0},'
                  b'{"format":"61","type":2,"qr":"t=20240101T1200"}]}']
    write("fuzz_printdocument", with_selectors(documents, [0, 1, 2]))

    chunked_head = b"POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
    requests = [
        b"GET /a HTTP/1.1\r\nHost: h\r\n\r\nGET /b HTTP/1.1\r\n\r\n",
        b"POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET / HTTP/1.1\r\n\r\n",
        b"POST / HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 2\r\n\r\nab",
        b"POST / HTTP/1.1\r\nContent-Length: 2000\r\nExpect: 100-continue\r\n\r\n",
        chunked_head + b"5;name=x\r\nhello\r\n 3 \r\nabc\r\n0\r\nT: 1\r\n\r\n",
        chunked_head + b"1\r\na\r\n7fffffffffffffff\r\n",
        chunked_head + b"ffffffffffffffffffffffff\r\n",
        chunked_head + b"-1\r\n",
        chunked_head + b"1\r\na\r\n" * 200 + b"0\r\n\r\n",
        b"GET /" + b"a" * 600 + b" HTTP/1.1\r\n\r\n",
        b"GET /a HTTP/1.0\r\nX-A:\t v \r\nX-B: \xd0\xaf\r\nX-C:\r\n\r\n" + chunked_head
        + b"2\r\nhe\r\n0\r\n\r\nPOST /b HTTP/1.1\r\ncontent-length:1\r\n\r\nx",
        # Answers that end the connection, and bodies that begin as an answer would.
        b"GET /a HTTP/1.1\r\nConnection: keep-alive, close\r\n\r\nGET /b HTTP/1.1\r\n\r\n",
        b"GET /a HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\nGET /b HTTP/1.0\r\n\r\n"
        b"GET /c HTTP/1.1\r\n\r\n",
        b"POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 25\r\n\r\n"
        b"HTTP/1.1 100 Continue\r\n\r\nGET /b HTTP/1.1\r\n\r\n",
    ]
    # Heads that hide a request in their body behind a line that parsers read apart.
    hidden = b"GET /api350/v1/cashboxstatus.json HTTP/1.1\r\nHost: x\r\n" \
        b"Authorization: Basic eDp5\r\n\r\n"
    start = b"POST /nothing HTTP/1.1\r\nHost: x\r\n"
    length = b"Content-Length: %d\r\n\r\n" % len(hidden) + hidden
    for line in (b"X Y: 1", b"X\0Y: 1", b"X\x01Y: 1", b"X\xd0Y: 1", b"X-Y : 1", b"XY",
                 b"X: 1\r\n 2", b"X: 1\n", b"Content-Length: %d" % len(hidden),
                 b"Transfer-Encoding: chunked", b"Connection: Upgrade\r\nUpgrade: websocket"):
        requests.append(start + line + b"\r\n" + length + hidden)
    requests.append(start + b"Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
                    + hidden)
    requests.append(b"POST /nothing x HTTP/1.1\r\n" + length + hidden)
    # As many header lines as the server reads, and one more.
    for lines in (100, 101):
        fillers = b"".join(b"X-%d: %d\r\n" % (i, i) for i in range(2, lines))
        requests.append(start + fillers + length + hidden)
    write("fuzz_httpframing", with_selectors(requests, [0, 5, 59]))

    markup = [
        b"[center][b]Total[/b][/center]\n[hr=dashed][/hr]",
        b"[field width=8 align=right zerofill=1]42[/field][column width=10]a\nb[/column]",
        b"[size=large]x[/size][barcode bctype=ean13]4600000000000[/barcode][qrcode]t=1[/qrcode]",
        b"[img name=logo][/img][b][i][u]text",
        # Deep nesting: unclosed, unmatched and with parameters.
        b"[b]" * 20000 + b"x",
        b"[b][u]" * 10000 + b"[/i]x",
        b"[size=large]" * 5000 + b"x",
        b"a\n" * 20000,
    ]
    write("fuzz_printmarkup", markup)
    return 0


if __name__ == "__main__":
    sys.exit(main())
