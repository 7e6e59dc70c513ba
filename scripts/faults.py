"""Fault injection for the pileup program: kills and signals at random moments, every data-dir
file damaged in each way, a full disk, a read-only data dir. After each case the game must
start, play a run and have lost nothing beyond the run in progress (a damaged store must be
kept aside and reported). One line per case, then "N passed, N failed".

Run through scripts/faults (which builds first). Options: --build-dir DIR, --seed N,
--kills N, --only SUBSTRING, --keep (keep the data dirs of failed cases)."""

import argparse
import os
import random
import re
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUN_LINE = re.compile(r"^run (\d+): .*coins ([-0-9.E+inf]+), level (\d+), upgrades bought (\d+)$", re.M)
SANITIZER = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|WARNING: ThreadSanitizer")
STAT_KEYS = ("Stat Money", "Stat Explode", "Stat Traffic")
DATA_FILES = ("prefs.db", "prefs.db-wal", "settings.json", "remote-config-cache.json", "ads-network.json",
              "crash-report.txt", "analytics-a.jsonl", "analytics-b.jsonl", "pileup.log")
NOBODY = 65534


class Failure(Exception):
    pass


class Suite:
    def __init__(self, args):
        self.exe = os.path.join(args.build_dir, "pileup")
        self.rng = random.Random(args.seed)
        self.args = args
        self.passed = 0
        self.failed = 0
        self.work = tempfile.mkdtemp(prefix="pileup-faults-")
        self.root = os.geteuid() == 0
        self.env = dict(os.environ, ALSOFT_DRIVERS="null", SDL_AUDIODRIVER="dummy",
                        ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "detect_leaks=1"),
                        UBSAN_OPTIONS=os.environ.get("UBSAN_OPTIONS", "print_stacktrace=1"))
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)

    # --- running the game -------------------------------------------------------------------

    def launch(self, data, extra=(), as_nobody=False):
        cmd = [self.exe, "--headless", "--data-dir", data, *extra]
        if as_nobody:
            cmd = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *cmd]
        return subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.env, text=True,
                                errors="replace")

    def play(self, data, runs=1, extra=(), as_nobody=False, timeout=300):
        p = self.launch(data, ["--runs", str(runs), *extra], as_nobody)
        try:
            out, err = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
            raise Failure(f"hung: no end after {timeout} s")
        self.check_sanitizers(err)
        if p.returncode != 0:
            raise Failure(f"exit {p.returncode}: {err.strip()[-300:]}")
        if f"pileup: {runs} runs, " not in out:
            raise Failure(f"did not finish {runs} runs: {out.strip()[-200:]}")
        return out, err

    def check_sanitizers(self, err):
        m = SANITIZER.search(err)
        if m:
            i = m.start()
            raise Failure("sanitizer: " + err[i:i + 300].replace("\n", " | "))

    # --- what is stored -----------------------------------------------------------------------

    def store(self, data):
        """The store's values, read from a private copy (the files in place stay untouched)."""
        path = os.path.join(data, "prefs.db")
        if not os.path.exists(path):
            return {}
        tmp = tempfile.mkdtemp(dir=self.work)
        try:
            for side in ("", "-wal"):
                if os.path.isfile(path + side):
                    shutil.copyfile(path + side, os.path.join(tmp, "prefs.db" + side))
            db = sqlite3.connect(os.path.join(tmp, "prefs.db"))
            check = db.execute("PRAGMA integrity_check").fetchone()[0]
            if check != "ok":
                raise Failure(f"store fails its integrity check: {check}")
            rows = db.execute("SELECT key, type, value FROM prefs").fetchall()
            db.close()
        except sqlite3.DatabaseError as e:
            raise Failure(f"store unreadable: {e}")
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
        out = {}
        for key, kind, value in rows:
            if kind == 1:
                value = struct.unpack("<f", struct.pack("<I", value))[0]
            out[key] = value
        return out

    @staticmethod
    def progress(values):
        return (values.get("CurrentLevel", 0), sum(values.get(k, 0) for k in STAT_KEYS), values.get("Coin", 0.0))

    def check_kept(self, before, after, out, what):
        """Nothing of a finished run is lost: level and stats never go back; coins stay unless spent."""
        level0, stats0, coin0 = self.progress(before)
        level1, stats1, coin1 = self.progress(after)
        runs = RUN_LINE.findall(out)
        want_level, want_stats, want_coin = level0, stats0, coin0
        if runs:
            _, coins, level, bought = runs[-1]
            want_level = max(level0, int(level) - 1)
            want_stats = stats0 + int(bought)
            want_coin = float(coins)
        if level1 < want_level:
            raise Failure(f"{what}: level went back ({level1 + 1} < {want_level + 1})")
        if stats1 < want_stats:
            raise Failure(f"{what}: upgrades lost ({stats1} < {want_stats})")
        if stats1 == want_stats and coin1 < want_coin - 0.01:
            raise Failure(f"{what}: coins lost ({coin1} < {want_coin})")
        if not (coin1 == coin1) or coin1 < 0 or coin1 == float("inf"):
            raise Failure(f"{what}: coins are {coin1}")

    # --- cases -----------------------------------------------------------------------------------

    def case(self, name, body):
        if self.args.only and self.args.only not in name:
            return
        data = os.path.join(self.work, re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-"))
        started = time.monotonic()
        try:
            note = body(data) or ""
            self.passed += 1
            print(f"pass  {name}{' (' + note + ')' if note else ''}  [{time.monotonic() - started:.1f} s]", flush=True)
            shutil.rmtree(data, ignore_errors=True)
        except Failure as e:
            self.failed += 1
            print(f"FAIL  {name}: {e}" + (f"  [kept {data}]" if self.args.keep else ""), flush=True)
            if not self.args.keep:
                shutil.rmtree(data, ignore_errors=True)

    def fresh(self, data, runs=3):
        """A player with some progress, after a clean exit."""
        shutil.copytree(self.template, data, symlinks=True)
        return self.store(data)

    def killed(self, data, sig, delay, after_run=0):
        """Plays until a signal `delay` s after the start, or after the line of run `after_run`."""
        p = self.launch(data, ["--runs", "100000"])
        head = ""
        if after_run:
            for line in p.stdout:
                head += line
                if line.startswith(f"run {after_run}: "):
                    break
        time.sleep(delay)
        p.send_signal(sig)
        try:
            out, err = p.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            out, err = p.communicate()
            raise Failure(f"no end within 60 s of signal {sig}")
        return p.returncode, head + out, err

    def kill_case(self, delay, after_run):
        def body(data):
            before = self.fresh(data)
            rc, out, err = self.killed(data, signal.SIGKILL, delay, after_run)
            after = self.store(data)
            self.check_kept(before, after, out, "after kill -9")
            out2, _ = self.play(data)
            self.check_kept(after, self.store(data), out2, "after the next run")
            when = f"{delay:.2f} s after run {after_run}" if after_run else f"{delay:.2f} s after the start"
            return f"killed {when}, {len(RUN_LINE.findall(out))} runs done"
        return body

    def quit_case(self, sig, delay):
        def body(data):
            before = self.fresh(data)
            rc, out, err = self.killed(data, sig, delay, after_run=1)
            self.check_sanitizers(err)
            if rc != 0:
                raise Failure(f"exit {rc} on signal {sig} (want a clean exit, 0)")
            if "pileup: " not in out:
                raise Failure("no closing lines")
            after = self.store(data)
            self.check_kept(before, after, out, "after the signal")
            if after.get("CumulativePlaytime", 0) <= before.get("CumulativePlaytime", 0):
                raise Failure("the session's play time was not saved")
            wal = os.path.join(data, "prefs.db-wal")
            if os.path.exists(wal) and os.path.getsize(wal) > 0:
                raise Failure("the store's log was not copied into prefs.db at exit")
            self.play(data)
            return f"after {len(RUN_LINE.findall(out))} runs"
        return body

    def damage(self, path, how):
        if how == "random bytes":
            n = max(os.path.getsize(path) if os.path.isfile(path) else 0, 4096)
            with open(path, "wb") as f:
                f.write(self.rng.randbytes(n))
        elif how == "truncated":
            size = os.path.getsize(path) if os.path.isfile(path) else 0
            with open(path, "r+b" if os.path.isfile(path) else "wb") as f:
                f.truncate(size // 2)
        elif how == "empty":
            open(path, "wb").close()
        elif how == "wrong JSON shape":
            with open(path, "w") as f:
                f.write('[{"lifetimeRevenue": "lots"}, 1e400, {"values": [null]}]')
        elif how == "huge":
            with open(path, "wb") as f:
                f.write(b"{")
                f.truncate(200 << 20)  # sparse: no disk, but 200 MB to anyone who reads it whole
        elif how == "symlink to a device":
            if os.path.lexists(path):
                os.remove(path)
            os.symlink("/dev/zero", path)
        elif how == "read-only":
            if not os.path.exists(path):
                open(path, "wb").close()
            os.chmod(path, 0o444)

    def file_case(self, name, how):
        def body(data):
            if name == "prefs.db-wal":
                # The log only holds data while a game runs: make one as a killed game leaves it.
                before = self.fresh(data)
                self.killed(data, signal.SIGKILL, 1.0 + self.rng.random())
            else:
                before = self.fresh(data)
            path = os.path.join(data, name)
            original = open(path, "rb").read() if os.path.isfile(path) and not os.path.islink(path) else None
            self.damage(path, how)
            damaged = open(path, "rb").read() if os.path.isfile(path) and not os.path.islink(path) and how != "huge" else None
            as_nobody = how == "read-only" and self.root
            if as_nobody:
                # For root a file mode means nothing: play as nobody, owner of the data dir.
                for dirpath, dirs, files in os.walk(data):
                    os.chown(dirpath, NOBODY, NOBODY)
                    for f in files:
                        os.lchown(os.path.join(dirpath, f), NOBODY, NOBODY)
            out, err = self.play(data, as_nobody=as_nobody)
            if as_nobody:
                for dirpath, dirs, files in os.walk(data):
                    os.chown(dirpath, 0, 0)
            log = open(os.path.join(data, "pileup.log"), errors="replace").read() if os.path.isfile(
                os.path.join(data, "pileup.log")) else ""
            if name == "prefs.db" and how not in ("read-only",) and how != "empty":
                # A bad store is never believed and never lost: kept aside as it was, and reported.
                aside = [f for f in os.listdir(data) if f.startswith("prefs.db.corrupt-") and not f.endswith(("-wal", "-shm"))]
                if not aside:
                    after = self.store(data)
                    if self.progress(after) < self.progress(before) and how != "truncated":
                        raise Failure("the store was reset without being kept aside")
                    return "still readable"
                if damaged is not None and not any(open(os.path.join(data, f), "rb").read() == damaged for f in aside):
                    raise Failure("the bad store was not kept as it was")
                if "[error] Preference store" not in log:
                    raise Failure("the bad store was not reported")
                return "kept aside and reported"
            if name == "prefs.db" and how == "empty":
                if "Preference store" not in log and self.progress(before) != (0, 0, 0.0):
                    raise Failure("an emptied store started over without a word")
                return "reported"
            if name == "prefs.db-wal" and how in ("random bytes", "truncated", "wrong JSON shape") and original:
                if "write-ahead log is damaged" not in log and "rebuilt" not in log:
                    raise Failure("a damaged log was not reported")
            after = self.store(data)
            self.check_kept(before, after, "", f"{name} {how}")
            if how == "read-only" and name == "prefs.db":
                if open(path, "rb").read() != original:
                    raise Failure("a read-only store was changed")
                if "cannot be saved" not in log and "read-only" not in log:
                    raise Failure("the player was not told progress cannot be saved")
            return ""
        return body

    def full_disk(self, data):
        if not self.root:
            return "skipped: mounting a small tmpfs needs root"
        os.makedirs(data)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m", "tmpfs", data]).returncode != 0:
            return "skipped: cannot mount a tmpfs here"
        try:
            shutil.copytree(self.template, data, dirs_exist_ok=True)
            before = self.store(data)
            filler = os.path.join(data, "filler")
            with open(filler, "wb") as f:
                try:
                    while True:
                        f.write(b"\0" * 65536)
                        f.flush()
                except OSError:
                    pass
            ads_before = open(os.path.join(data, "ads-network.json")).read()
            out, err = self.play(data, runs=2)
            if err.count("Progress cannot be saved") != 1:
                raise Failure(f"the player was told {err.count('Progress cannot be saved')} times that progress cannot be saved")
            ads = open(os.path.join(data, "ads-network.json")).read()
            if not ads.startswith("{") or (ads != ads_before and "lifetimeRevenue" not in ads):
                raise Failure(f"ads-network.json was damaged: {ads[:80]!r}")
            self.check_kept(before, self.store(data), "", "on a full disk")
            os.remove(filler)
            out2, _ = self.play(data)
            after = self.store(data)
            self.check_kept(before, after, out2, "after room came back")
            if after.get("CumulativePlaytime", 0) <= before.get("CumulativePlaytime", 0):
                raise Failure("nothing was saved once there was room again")
            return "told once; nothing lost; saved again with room"
        finally:
            subprocess.run(["umount", "-l", data])

    def read_only_dir(self, data):
        before = self.fresh(data)
        stored = open(os.path.join(data, "prefs.db"), "rb").read()
        if self.root:
            ro = data + "-ro"
            os.makedirs(ro)
            if subprocess.run(["mount", "--bind", data, ro]).returncode != 0 or subprocess.run(
                    ["mount", "-o", "remount,ro,bind", ro]).returncode != 0:
                return "skipped: cannot mount read-only here"
        else:
            ro = data
            os.chmod(data, 0o555)
        try:
            out, err = self.play(ro)
            runs = RUN_LINE.findall(out)
            if not runs:
                raise Failure("no run line")
            _, coins, level, bought = runs[0]
            # The saved progress is what the run started from: its level, and its coins unless spent.
            if int(level) < before.get("CurrentLevel", 0) + 1 or (int(bought) == 0 and float(coins) < before.get("Coin", 0.0)):
                raise Failure(f"the saved progress was not shown (level {level}, coins {coins})")
            if "read-only" not in err:
                raise Failure("the player was not told progress cannot be saved")
        finally:
            if self.root:
                subprocess.run(["umount", "-l", ro])
                os.rmdir(ro)
            else:
                os.chmod(data, 0o755)
        if open(os.path.join(data, "prefs.db"), "rb").read() != stored:
            raise Failure("the store changed")
        return "progress shown, nothing written"

    def run(self):
        if not os.path.exists(self.exe):
            print(f"faults: {self.exe} is not built", file=sys.stderr)
            return 2
        self.template = os.path.join(self.work, "template")
        try:
            out, _ = self.play(self.template, runs=3)
        except Failure as e:
            print(f"faults: the game does not play even without faults: {e}", file=sys.stderr)
            return 1
        os.chmod(self.work, 0o755)
        for i in range(self.args.kills):
            # Half from the start (start-up, first run), half later in a run of a long session.
            after_run = 0 if i % 2 == 0 else self.rng.randrange(1, 4)
            delay = self.rng.uniform(0.05, 3.0) if after_run == 0 else self.rng.uniform(0.0, 1.5)
            self.case(f"kill -9 at a random moment #{i + 1}", self.kill_case(delay, after_run))
        for sig, name in ((signal.SIGTERM, "SIGTERM"), (signal.SIGINT, "SIGINT")):
            for i in range(3):
                self.case(f"{name} at a random moment #{i + 1}", self.quit_case(sig, self.rng.uniform(0.0, 2.0)))
        for name in DATA_FILES:
            for how in ("random bytes", "truncated", "empty", "wrong JSON shape", "huge", "symlink to a device", "read-only"):
                self.case(f"{name}: {how}", self.file_case(name, how))
        self.case("full disk (3 MB tmpfs)", self.full_disk)
        self.case("read-only data dir", self.read_only_dir)
        print(f"{self.passed} passed, {self.failed} failed")
        if not self.args.keep:
            shutil.rmtree(self.work, ignore_errors=True)
        return 0 if self.failed == 0 else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build-dir", default=os.path.join(ROOT, os.environ.get("BUILD_DIR", "build")))
    ap.add_argument("--seed", type=int, default=int(os.environ.get("FAULTS_SEED", "1")))
    ap.add_argument("--kills", type=int, default=30)
    ap.add_argument("--only", default="")
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    args.build_dir = os.path.abspath(args.build_dir)
    sys.exit(Suite(args).run())


if __name__ == "__main__":
    main()
