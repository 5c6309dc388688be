#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A network scanner for the tests: a small eSCL server on loopback.

SANE's airscan backend drives it as it drives a real network scanner: it
reads the capabilities, posts a scan job (answered 201 with the job's
Location), fetches the job's pages with NextDocument until 404, asks the
scanner's status when a request fails, and deletes the job when it is done
or cancelled.

The scanner has a flatbed and a feeder, colour and grey, 75/150/300/600 dpi,
and serves PNG, so its pixels are exact. Each page is a pattern computed
from the device position of each pixel and the page's number in the feeder,
so any crop, shift, channel swap or page mix-up shows.

What it plays is read, on every new job and status request, from a scenario
file (JSON, written by the test; an absent file is the default scenario):

  {"pages": 3,           sheets loaded in the feeder
   "fault": "none",      one of FAULTS below
   "busy_count": 2}      how many 503 answers "busy" gives before it works

A changed scenario (a test adds a "generation" number to load the same
one again) reloads the feeder. Deleting a feeder job discards
the sheets still in it, as real feeders eject the rest of the stack.

Every request is appended to the log file (method, path, status), so a test
can count jobs and deletions.

Usage: escl_server.py --port-file FILE --scenario FILE [--log FILE] [--parent PID]
The chosen port is written to the port file once the server listens.
"""

import argparse
import json
import os
import re
import socket
import struct
import threading
import time
import uuid
import zlib
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FAULTS = {
    "none": "pages as asked",
    "drop": "the connection is closed halfway through the first page",
    "http-error": "the scan job is refused with 500",
    "never": "the page never comes (the request hangs until the job is deleted)",
    "jam": "the feeder jams after its first page",
    "busy": "the scan job is answered 503 busy_count times, then accepted",
}

RESOLUTIONS = (75, 150, 300, 600)
# The glass and the feeder's widest sheet in 1/300 inch: 216 x 297 mm.
MAX_WIDTH, MAX_HEIGHT = 2550, 3508

NS = ('xmlns:pwg="http://www.pwg.org/schemas/2010/12/sm" '
      'xmlns:scan="http://schemas.hp.com/imaging/escl/2011/05/03"')


def input_caps():
    res = "".join(
        "<scan:DiscreteResolution><scan:XResolution>%d</scan:XResolution>"
        "<scan:YResolution>%d</scan:YResolution></scan:DiscreteResolution>" % (r, r)
        for r in RESOLUTIONS)
    return (
        "<scan:MinWidth>16</scan:MinWidth><scan:MaxWidth>%d</scan:MaxWidth>"
        "<scan:MinHeight>16</scan:MinHeight><scan:MaxHeight>%d</scan:MaxHeight>"
        "<scan:MaxScanRegions>1</scan:MaxScanRegions>"
        "<scan:SettingProfiles><scan:SettingProfile>"
        "<scan:ColorModes><scan:ColorMode>RGB24</scan:ColorMode>"
        "<scan:ColorMode>Grayscale8</scan:ColorMode></scan:ColorModes>"
        "<scan:DocumentFormats><pwg:DocumentFormat>image/png</pwg:DocumentFormat>"
        "<scan:DocumentFormatExt>image/png</scan:DocumentFormatExt></scan:DocumentFormats>"
        "<scan:SupportedResolutions><scan:DiscreteResolutions>%s"
        "</scan:DiscreteResolutions></scan:SupportedResolutions>"
        "</scan:SettingProfile></scan:SettingProfiles>" % (MAX_WIDTH, MAX_HEIGHT, res))


CAPABILITIES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    "<scan:ScannerCapabilities %s>"
    "<pwg:Version>2.63</pwg:Version>"
    "<pwg:MakeAndModel>Loopback eSCL Test Scanner</pwg:MakeAndModel>"
    "<pwg:SerialNumber>LOOP0001</pwg:SerialNumber>"
    "<scan:UUID>4509a320-00a0-008f-00b6-000000000001</scan:UUID>"
    "<scan:Platen><scan:PlatenInputCaps>%s</scan:PlatenInputCaps></scan:Platen>"
    "<scan:Adf><scan:AdfSimplexInputCaps>%s</scan:AdfSimplexInputCaps>"
    "<scan:FeederCapacity>50</scan:FeederCapacity></scan:Adf>"
    "</scan:ScannerCapabilities>" % (NS, input_caps(), input_caps())).encode()


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


_page_cache = {}
_page_cache_lock = threading.Lock()


def cached_page_png(*key):
    """page_png, keeping the last few pages: the benchmark asks for the same
    page again and again, and should time the client, not this server."""
    with _page_cache_lock:
        body = _page_cache.get(key)
    if body is None:
        body = page_png(*key)
        with _page_cache_lock:
            if len(_page_cache) >= 4:
                _page_cache.pop(next(iter(_page_cache)))
            _page_cache[key] = body
    return body


def page_png(grey, res, x_off, y_off, width, height, page):
    """The page's pattern as a PNG: width x height pixels at res dpi, whose
    top-left pixel sits x_off, y_off pixels from the glass's corner."""
    xs = range(x_off, x_off + width)
    if grey:
        base = bytes((x * 3) & 0xFF for x in xs)
    else:
        base = bytes(v for x in xs for v in (x & 0xFF, (x * 5 + 40) & 0xFF, (255 - 2 * x) & 0xFF))
    # A row depends on y only through its shift: 128 distinct rows at most.
    rows = {}
    for y in range(y_off, y_off + height):
        shift = (y * 2 + page * 53) & 0xFF
        if shift not in rows:
            rows[shift] = b"\0" + base.translate(bytes((v + shift) & 0xFF for v in range(256)))
    raw = b"".join(rows[(y * 2 + page * 53) & 0xFF] for y in range(y_off, y_off + height))
    header = struct.pack(">IIBBBBB", width, height, 8, 0 if grey else 2, 0, 0, 0)
    phys = struct.pack(">IIB", round(res / 0.0254), round(res / 0.0254), 1)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"pHYs", phys) +
            png_chunk(b"IDAT", zlib.compress(raw, 1)) + png_chunk(b"IEND", b""))


def setting(xml, name, default=None):
    m = re.search(r"<(?:\w+:)?%s>([^<]*)</" % name, xml)
    return m.group(1).strip() if m else default


class Job:
    def __init__(self, settings):
        self.id = uuid.uuid4().hex
        self.feeder = settings.get("InputSource", "Platen") == "Feeder"
        self.grey = settings.get("ColorMode", "RGB24") != "RGB24"
        self.res = int(settings.get("XResolution", "300"))
        to_px = lambda v: int(v) * self.res // 300  # noqa: E731
        self.x_off = to_px(settings.get("XOffset", "0"))
        self.y_off = to_px(settings.get("YOffset", "0"))
        self.width = max(1, to_px(settings.get("Width", str(MAX_WIDTH))))
        self.height = max(1, to_px(settings.get("Height", str(MAX_HEIGHT))))
        self.delivered = 0
        self.deleted = threading.Event()


class Scanner:
    """The device's state, shared by the request threads."""

    def __init__(self, scenario_path, log_path):
        self.lock = threading.Lock()
        self.scenario_path = scenario_path
        self.log_path = log_path
        self.scenario_text = None
        self.scenario = {}
        self.sheets = 0
        self.jammed = False
        self.busy_left = 0
        self.jobs = {}
        self.pages_served = 0  # feeder sheets taken from the stack, in all
        self.reload()

    def reload(self):
        """Reads the scenario file again; a changed scenario reloads the
        feeder and clears a jam. Compared by content: two writes can fall
        within one tick of the file system's clock."""
        try:
            with open(self.scenario_path, "rb") as f:
                text = f.read()
        except OSError:
            text = b""
        if text == self.scenario_text:
            return
        self.scenario_text = text
        try:
            self.scenario = json.loads(text) if text else {}
        except ValueError:
            self.scenario = {}
        self.sheets = int(self.scenario.get("pages", 3))
        self.jammed = False
        self.busy_left = int(self.scenario.get("busy_count", 2))
        self.pages_served = 0

    @property
    def fault(self):
        return self.scenario.get("fault", "none")

    def log(self, line):
        if self.log_path:
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(line + "\n")

    def status_xml(self):
        with self.lock:
            self.reload()
            busy = any(not j.deleted.is_set() for j in self.jobs.values())
            if self.fault == "busy" and self.busy_left > 0:
                busy = True
            if self.jammed:
                adf = "ScannerAdfJam"
            elif self.sheets > 0:
                adf = "ScannerAdfLoaded"
            else:
                adf = "ScannerAdfEmpty"
        return ('<?xml version="1.0" encoding="UTF-8"?>'
                "<scan:ScannerStatus %s><pwg:Version>2.63</pwg:Version>"
                "<pwg:State>%s</pwg:State><scan:AdfState>%s</scan:AdfState>"
                "</scan:ScannerStatus>" % (NS, "Processing" if busy else "Idle", adf)).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LoopbackESCL/1.0"

    def log_message(self, fmt, *args):  # quiet: the scanner log says enough
        pass

    @property
    def scanner(self):
        return self.server.scanner

    def reply(self, status, body=b"", content_type="text/xml", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)
        self.scanner.log("%s %s %d" % (self.command, self.path, status))

    def job_for(self, path, suffix=""):
        m = re.fullmatch(r"/eSCL/ScanJobs/([0-9a-f]+)" + suffix, path)
        if not m:
            return None
        with self.scanner.lock:
            return self.scanner.jobs.get(m.group(1))

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/eSCL/ScannerCapabilities":
            self.reply(HTTPStatus.OK, CAPABILITIES)
        elif path == "/eSCL/ScannerStatus":
            self.reply(HTTPStatus.OK, self.scanner.status_xml())
        elif path.endswith("/NextDocument"):
            job = self.job_for(path, "/NextDocument")
            if job is None or job.deleted.is_set():
                self.reply(HTTPStatus.NOT_FOUND)
            else:
                self.next_document(job)
        else:
            self.reply(HTTPStatus.NOT_FOUND)

    def next_document(self, job):
        s = self.scanner
        with s.lock:
            fault = s.fault
            if job.feeder:
                if fault == "jam" and job.delivered >= 1:
                    s.jammed = True
                if s.jammed:
                    self.reply(HTTPStatus.CONFLICT)
                    return
                if s.sheets <= 0:
                    self.reply(HTTPStatus.NOT_FOUND)
                    return
                s.sheets -= 1
                s.pages_served += 1
                page = s.pages_served
            else:
                if job.delivered >= 1:
                    self.reply(HTTPStatus.NOT_FOUND)
                    return
                page = 0
            job.delivered += 1
        if fault == "never":
            # The scanner keeps the request open and never sends the page.
            s.log("%s %s hanging" % (self.command, self.path))
            while not job.deleted.wait(0.1) and not self.server.stopping:
                pass
            self.close_connection = True
            return
        body = cached_page_png(job.grey, job.res, job.x_off, job.y_off, job.width, job.height, page)
        if fault == "drop":
            self.send_response(HTTPStatus.OK)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            s.log("%s %s dropped" % (self.command, self.path))
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True
            return
        self.reply(HTTPStatus.OK, body, "image/png")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        xml = self.rfile.read(length).decode("utf-8", "replace")
        if self.path.split("?")[0].rstrip("/") != "/eSCL/ScanJobs":
            self.reply(HTTPStatus.NOT_FOUND)
            return
        s = self.scanner
        settings = {k: setting(xml, k) for k in ("InputSource", "ColorMode", "XResolution",
                                                  "XOffset", "YOffset", "Width", "Height")}
        settings = {k: v for k, v in settings.items() if v is not None}
        with s.lock:
            s.reload()
            fault = s.fault
            if fault == "http-error":
                status = HTTPStatus.INTERNAL_SERVER_ERROR
            elif fault == "busy" and s.busy_left > 0:
                s.busy_left -= 1
                status = HTTPStatus.SERVICE_UNAVAILABLE
            elif settings.get("InputSource") == "Feeder" and (s.sheets <= 0 or s.jammed):
                status = HTTPStatus.CONFLICT
            else:
                job = Job(settings)
                s.jobs[job.id] = job
                status = HTTPStatus.CREATED
        if status != HTTPStatus.CREATED:
            self.reply(status)
            return
        host, port = self.server.server_address[:2]
        self.reply(status, headers=[("Location",
                                     "http://%s:%d/eSCL/ScanJobs/%s" % (host, port, job.id))])

    def do_DELETE(self):
        job = self.job_for(self.path.split("?")[0].rstrip("/"))
        if job is None:
            self.reply(HTTPStatus.NOT_FOUND)
            return
        with self.scanner.lock:
            job.deleted.set()
            if job.feeder:
                # The rest of the stack is ejected with the job.
                self.scanner.sheets = 0
        self.reply(HTTPStatus.OK)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    stopping = False


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--port-file", required=True)
    p.add_argument("--scenario", required=True)
    p.add_argument("--log", default="")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--parent", type=int, default=0,
                   help="end when this process ends (default: the parent process)")
    a = p.parse_args()
    server = Server(("127.0.0.1", a.port), Handler)
    server.scanner = Scanner(a.scenario, a.log)
    tmp = a.port_file + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(tmp, a.port_file)
    # A test that dies without stopping its scanner leaves no server behind:
    # when the process that started it is gone, the server ends too.
    parent = a.parent or os.getppid()

    def parent_alive():
        try:
            os.kill(parent, 0)
        except ProcessLookupError:
            return False
        except PermissionError:
            pass
        return os.getppid() != 1 or parent == 1

    def watch_parent():
        while parent_alive():
            time.sleep(0.5)
        server.shutdown()

    threading.Thread(target=watch_parent, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        server.stopping = True
        server.server_close()


if __name__ == "__main__":
    main()
