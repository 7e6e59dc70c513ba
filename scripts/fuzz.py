"""Fuzzing: a seeded mutator plays the pileup program over mutated content files, settings.json
and remote-config bodies served from 127.0.0.1, while libFuzzer (when it built) runs over the
readers of the same data in-process. Reports crashes, hangs and sanitizer reports; inputs
that found something are kept under <build dir>/fuzz-findings/.

Run through scripts/fuzz SECONDS (which builds first)."""

import argparse
import http.server
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SANITIZER = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|WARNING: ThreadSanitizer")
NUMBER = re.compile(rb"-?\d+(\.\d+)?([eE][+-]?\d+)?")
STRING = re.compile(rb'"[^"\\]*"')
ODD_NUMBERS = [b"1e400", b"-1e400", b"1e308", b"-1e308", b"-1", b"0", b"-0", b"2147483648", b"-2147483649",
               b"18446744073709551616", b"1e-400", b"4.9e-324", b"999999999999", b"NaN", b"Infinity", b'"12"',
               b"null", b"[]", b"{}", b"true", b"0.5", b"100000000", b"3.4028236e38"]
ODD_STRINGS = [b'""', b'"' + b"x" * 20000 + b'"', b'"\\u0000"', b'"\\ud800"', b'"\xff\xfe"', b'"ftp://127.0.0.1/x"',
               b'"http://127.0.0.1:1/"', b'"file:///dev/zero"', b'"close"', b'"watch"', b"5", b"false"]

BASE_SETTINGS = {
    "ads_app_key": "5e0c2a97b", "ads_fill_rate": 1.0, "ads_load_latency": 0.5, "ads_rewarded_outcome": "watch",
    "ads_interstitial_seconds": 2, "ads_rewarded_seconds": 5, "ads_auto_close": True, "ads_close_early_after": 1,
    "ads_seed": 7, "show_fps": False,
}
BASE_REMOTE = {"costCoef": 1.3, "explosionStatCoef": 1.1, "extraMoneyCoef": 0.9, "trafficStatCoef": 1.2,
               "firstAd": 75, "adCooldown": 45}


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.choice((1, 1, 2, 3, 5))):
        kind = rng.randrange(10)
        if kind <= 2:
            spots = list(NUMBER.finditer(data))
            if spots:
                m = rng.choice(spots)
                data[m.start():m.end()] = rng.choice(ODD_NUMBERS)
                continue
        if kind == 3:
            spots = list(STRING.finditer(data))
            if spots:
                m = rng.choice(spots)
                data[m.start():m.end()] = rng.choice(ODD_STRINGS)
                continue
        if not data:
            data = bytearray(b"{}")
        i = rng.randrange(len(data))
        if kind == 4:
            data[i] ^= 1 << rng.randrange(8)
        elif kind == 5:
            data[i:i] = bytes([rng.randrange(256)])
        elif kind == 6:
            del data[i:i + rng.randrange(1, 16)]
        elif kind == 7:
            j = min(len(data), i + rng.randrange(1, 64))
            data[i:i] = data[i:j] * rng.randrange(1, 4)
        elif kind == 8:
            del data[i:]
        else:
            depth = rng.choice((2, 50, 600))
            data[i:i] = b"[" * depth + b"1" + b"]" * depth
    return bytes(data)


class Bodies(http.server.BaseHTTPRequestHandler):
    served = {}

    def do_GET(self):
        body = Bodies.served.get(self.path, b"{}")
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Fuzzer:
    def __init__(self, args):
        self.args = args
        self.exe = os.path.join(args.build_dir, "pileup")
        self.findings = os.path.join(args.build_dir, "fuzz-findings")
        os.makedirs(self.findings, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix="pileup-fuzz-")
        self.lock = threading.Lock()
        self.counts = {"content": 0, "settings": 0, "remote": 0}
        self.found = {"crash": 0, "hang": 0, "sanitizer": 0}
        self.env = dict(os.environ, ALSOFT_DRIVERS="null", SDL_AUDIODRIVER="dummy",
                        ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "detect_leaks=1"),
                        UBSAN_OPTIONS=os.environ.get("UBSAN_OPTIONS", "print_stacktrace=1"))
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.content = {n: open(os.path.join(ROOT, "content", n), "rb").read()
                        for n in ("levels.json", "stats.json", "civilian_cars.json")}
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Bodies)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def record(self, kind, target, what, inputs, err):
        with self.lock:
            self.found[kind] += 1
            n = sum(self.found.values())
        where = os.path.join(self.findings, f"{kind}-{target}-{n}")
        os.makedirs(where, exist_ok=True)
        for name, data in inputs.items():
            with open(os.path.join(where, name), "wb") as f:
                f.write(data)
        with open(os.path.join(where, "stderr.txt"), "w") as f:
            f.write(err)
        print(f"fuzz: {kind} in {target}: {what} (kept in {where})", flush=True)

    def one(self, worker, rng, target):
        data = os.path.join(self.work, f"w{worker}")
        shutil.rmtree(data, ignore_errors=True)
        os.makedirs(data)
        env = dict(self.env)
        extra = []
        inputs = {}
        if target == "content":
            cdir = os.path.join(self.work, f"content{worker}")
            shutil.rmtree(cdir, ignore_errors=True)
            os.makedirs(cdir)
            victim = rng.choice(sorted(self.content))
            for name, text in self.content.items():
                body = mutate(rng, text) if name == victim else text
                with open(os.path.join(cdir, name), "wb") as f:
                    f.write(body)
                if name == victim:
                    inputs[name] = body
            env["PILEUP_CONTENT_DIR"] = cdir
        elif target == "settings":
            body = mutate(rng, json.dumps(BASE_SETTINGS).encode())
            with open(os.path.join(data, "settings.json"), "wb") as f:
                f.write(body)
            inputs["settings.json"] = body
        else:
            body = mutate(rng, json.dumps(BASE_REMOTE).encode())
            path = f"/w{worker}.json"
            Bodies.served[path] = body
            extra = ["--remote-config", f"http://127.0.0.1:{self.server.server_port}{path}"]
            inputs["served.json"] = body
        cmd = [self.exe, "--headless", "--runs", "1", "--frames", "12000", "--seed", str(rng.randrange(1 << 30)),
               "--data-dir", data, *extra]
        try:
            p = subprocess.run(cmd, env=env, capture_output=True, text=True, errors="replace", timeout=self.args.hang)
        except subprocess.TimeoutExpired as e:
            err = e.stderr.decode(errors="replace") if isinstance(e.stderr, bytes) else (e.stderr or "")
            self.record("hang", target, f"no end in {self.args.hang} s", inputs, err)
            return
        with self.lock:
            self.counts[target] += 1
        m = SANITIZER.search(p.stderr)
        if m:
            self.record("sanitizer", target, p.stderr[m.start():m.start() + 160].replace("\n", " | "), inputs, p.stderr)
        elif p.returncode < 0 or p.returncode > 2:
            self.record("crash", target, f"exit {p.returncode}", inputs, p.stderr)
        elif p.returncode == 1 and not (target == "content" and "Bad game data" in p.stderr):
            self.record("crash", target, f"exit 1 without a bad-data line: {p.stderr.strip()[-160:]}", inputs, p.stderr)
        elif p.returncode == 2:
            self.record("crash", target, f"exit 2: {p.stderr.strip()[-160:]}", inputs, p.stderr)

    def worker(self, index, deadline):
        rng = random.Random(self.args.seed * 1000 + index)
        targets = ("content", "settings", "remote")
        i = index
        while time.monotonic() < deadline:
            self.one(index, rng, targets[i % 3])
            i += 1

    def libfuzzer(self, seconds):
        exe = os.path.join(self.args.build_dir, "fuzz-data-files")
        if not os.path.exists(exe):
            return None
        corpus = os.path.join(self.args.build_dir, "fuzz-corpus")
        os.makedirs(corpus, exist_ok=True)
        seeds = {
            "settings": b"\x01" + json.dumps(BASE_SETTINGS).encode(),
            "levels": b"\x02" + self.content["levels.json"],
            "stats": b"\x02" + self.content["stats.json"],
            "cache": b"\x03" + json.dumps({"version": 1, "url": "0", "fetchTime": 1.7e9,
                                           "values": {"costCoef": {"text": "1.3", "number": 1.3}}}).encode(),
            "body": b"\x04" + json.dumps(BASE_REMOTE).encode(),
        }
        # A real store, as the first reader's input: a 2-byte length in 16-byte units, then the file.
        played = os.path.join(self.work, "seed-store")
        subprocess.run([self.exe, "--headless", "--runs", "1", "--data-dir", played], env=self.env, capture_output=True)
        db = os.path.join(played, "prefs.db")
        if os.path.exists(db):
            raw = open(db, "rb").read()
            n = (len(raw) + 15) // 16
            seeds["store"] = b"\x00" + bytes([n >> 8 & 0xff, n & 0xff]) + raw.ljust(n * 16, b"\0")
        for name, data in seeds.items():
            with open(os.path.join(corpus, "seed-" + name), "wb") as f:
                f.write(data)
        env = dict(self.env, ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1")
        p = subprocess.run([exe, corpus, f"-max_total_time={seconds}", "-timeout=10", "-rss_limit_mb=2048",
                            "-max_len=65536", f"-seed={self.args.seed}", "-print_final_stats=1",
                            f"-artifact_prefix={self.findings}/libfuzzer-"],
                           env=env, capture_output=True, text=True, errors="replace", cwd=self.work)
        runs = re.findall(r"stat::number_of_executed_units:\s*(\d+)", p.stderr)
        if p.returncode != 0:
            with open(os.path.join(self.findings, "libfuzzer-stderr.txt"), "w") as f:
                f.write(p.stderr)
            tail = [l for l in p.stderr.splitlines() if "ERROR" in l or "SUMMARY" in l or "runtime error" in l][:3]
            print(f"fuzz: libFuzzer found something (exit {p.returncode}): {' | '.join(tail)}", flush=True)
            with self.lock:
                self.found["crash" if "deadly signal" in p.stderr or "crash" in p.stderr else "sanitizer"] += 1
        return int(runs[-1]) if runs else 0

    def run(self):
        if not os.path.exists(self.exe):
            print(f"fuzz: {self.exe} is not built", file=sys.stderr)
            return 2
        seconds = self.args.seconds
        deadline = time.monotonic() + seconds
        threads = [threading.Thread(target=self.worker, args=(i, deadline)) for i in range(self.args.workers)]
        for t in threads:
            t.start()
        lf = {}
        lft = threading.Thread(target=lambda: lf.setdefault("runs", self.libfuzzer(seconds)))
        lft.start()
        for t in threads:
            t.join()
        lft.join()
        total = sum(self.counts.values())
        libf = "libFuzzer not built" if lf.get("runs") is None else f"libFuzzer {lf['runs']} inputs"
        print(f"fuzz: {seconds} s, {total} game runs (content {self.counts['content']}, settings "
              f"{self.counts['settings']}, remote bodies {self.counts['remote']}), {libf}; "
              f"{self.found['crash']} crashes, {self.found['hang']} hangs, {self.found['sanitizer']} sanitizer reports")
        self.server.shutdown()
        shutil.rmtree(self.work, ignore_errors=True)
        return 0 if sum(self.found.values()) == 0 else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("seconds", type=int)
    ap.add_argument("--build-dir", default=os.path.join(ROOT, os.environ.get("BUILD_DIR", "build")))
    ap.add_argument("--seed", type=int, default=int(os.environ.get("FUZZ_SEED", "1")))
    ap.add_argument("--workers", type=int, default=int(os.environ.get("FUZZ_WORKERS", "3")))
    ap.add_argument("--hang", type=int, default=120, help="seconds after which a game run counts as hung")
    args = ap.parse_args()
    args.build_dir = os.path.abspath(args.build_dir)
    sys.exit(Fuzzer(args).run())


if __name__ == "__main__":
    main()
