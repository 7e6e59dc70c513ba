#!/usr/bin/env node
// Plays the web build in headless Chromium, as a person on a phone would: serves build-web/ on
// 127.0.0.1, opens the page on a small touch screen, holds a finger down to drive, steers by
// dragging, touches the explode button after the first crash and the end panel's button, takes
// screenshots, hides the page, reloads it, and checks that the coins survived.
//
//   node browser-test.js --dir build-web --out build-web/web-test [--chromium /usr/bin/chromium]
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const opts = { dir: 'build-web', out: 'build-web/web-test', chromium: '/usr/bin/chromium', timeout: 900 };
for (let i = 2; i < process.argv.length; i += 2) {
  const k = process.argv[i].replace(/^--/, '');
  if (!(k in opts) || process.argv[i + 1] === undefined) {
    console.error(`browser-test: unknown or incomplete flag ${process.argv[i]}`);
    process.exit(2);
  }
  opts[k] = process.argv[i + 1];
}
const root = path.resolve(opts.dir);
const out = path.resolve(opts.out);
fs.mkdirSync(out, { recursive: true });

let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) passed++;
  else failed++;
  console.log(`web-test: ${ok ? 'ok' : 'FAILED'}: ${what}`);
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's files only; nothing outside the build directory.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
function serve() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname).replace(/^\/+/, '');
    if (name === 'remote-config.json') {  // what the game fetches as its remote config
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ web_test_value: 'served', web_test_number: 7 }));
      return;
    }
    const file = path.join(root, name);
    const type = types[path.extname(name)];
    if (!type || path.dirname(file) !== root || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function probe(page) {
  return page.evaluate(() => {
    if (!window.Module || !Module.pileupReady) return null;
    return JSON.parse(Module.ccall('pileup_web_state', 'string', [], []));
  });
}

// Waits until the game's state passes `test`; null on timeout.
async function waitFor(page, test, seconds, what) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    const s = await probe(page).catch(() => null);
    if (s && test(s)) return s;
    await sleep(250);
  }
  console.log(`web-test: timed out after ${seconds} s waiting for ${what}`);
  return null;
}

// Drawable pixels of the game (from the top left) to page coordinates.
async function toPage(page, s, p) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { x: b.left, y: b.top, w: b.width, h: b.height };
  });
  return { x: r.x + (p[0] * r.w) / s.screen[0], y: r.y + (p[1] * r.h) / s.screen[1] };
}

async function tap(page, s, p) {
  const q = await toPage(page, s, p);
  await page.touchscreen.touchStart(q.x, q.y);
  await sleep(80);
  await page.touchscreen.touchEnd();
}

async function main() {
  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}`;
  const url = `${base}/pileup.html?arg=--remote-config&arg=${encodeURIComponent(base + '/remote-config.json')}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pileup-web-test-'));
  const browser = await puppeteer.launch({
    executablePath: opts.chromium,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
           '--no-first-run', '--no-default-browser-check', '--disable-background-networking'],
  });
  const console_ = fs.createWriteStream(path.join(out, 'console.txt'));
  const errors = [];
  const lines = [];
  try {
    const page = await browser.newPage();
    page.on('console', (m) => { lines.push(m.text()); console_.write(`[${m.type()}] ${m.text()}\n`); });
    page.on('pageerror', (e) => { errors.push(String(e)); console_.write(`[pageerror] ${e}\n`); });
    // Watch what the page asks of the browser: its audio contexts and its vibrations.
    await page.evaluateOnNewDocument(() => {
      window.__audio = [];
      window.__vibrations = [];
      const Real = window.AudioContext || window.webkitAudioContext;
      if (Real) {
        window.AudioContext = window.webkitAudioContext = class extends Real {
          constructor(...a) { super(...a); window.__audio.push(this); }
        };
      }
      const real = navigator.vibrate ? navigator.vibrate.bind(navigator) : null;
      navigator.vibrate = (p) => { window.__vibrations.push(p); return real ? real(p) : true; };
    });
    const audioStates = () => page.evaluate(() => window.__audio.map((c) => c.state).join(','));
    // A phone: 360x640 CSS pixels at a device pixel ratio of 2, touch only.
    await page.setViewport({ width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await page.goto(url, { waitUntil: 'load' });

    let s = await waitFor(page, (x) => x.flow === 0, 180, 'the start of a run');
    if (!check(s !== null, 'the page starts the game and waits for a finger')) return;
    const coins0 = s.coins;
    await sleep(1000);
    check(/Remote config: fetched 2 values from/.test(lines.join('\n')), 'the remote config arrived over the browser\'s fetch');
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const b = c.getBoundingClientRect();
      return { w: c.width, h: c.height, cw: b.width, ch: b.height, dpr: devicePixelRatio };
    });
    check(canvas.ch === 640 && canvas.ch > canvas.cw && Math.abs(canvas.w - canvas.cw * canvas.dpr) <= 1 &&
          Math.abs(canvas.h - canvas.ch * canvas.dpr) <= 1,
          `portrait canvas at the device pixel ratio (${canvas.w}x${canvas.h} pixels for ${canvas.cw}x${canvas.ch} CSS px at ${canvas.dpr})`);
    await page.screenshot({ path: path.join(out, '1-start.png') });

    // Hold to drive, drag to steer, until the first crash offers the explode button.
    const hold = await toPage(page, s, [s.screen[0] * 0.5, s.screen[1] * 0.45]);
    const audioBefore = await audioStates();
    await page.touchscreen.touchStart(hold.x, hold.y);
    await sleep(300);
    const audioAfter = await audioStates();
    check(audioAfter.length > 0 && audioAfter.split(',').every((x) => x === 'running'),
          `sound starts with the first touch (audio ${audioBefore || 'none'} -> ${audioAfter || 'none'})`);
    const driveEnd = Date.now() + 240 * 1000;
    let t = 0;
    while (Date.now() < driveEnd) {
      s = await probe(page);
      if (s && s.flow >= 3) break;
      t += 0.25;
      await page.touchscreen.touchMove(hold.x + Math.sin(t * 1.3) * 60, hold.y);
      await sleep(250);
    }
    await page.touchscreen.touchEnd();
    if (!check(s && s.flow >= 3, `holding and dragging drove the car to its first crash (state ${s && s.flow})`)) return;

    if (s.flow === 3) {
      s = await waitFor(page, (x) => x.explode !== null || x.flow !== 3, 30, 'the explode button');
      await sleep(1500);
      await page.screenshot({ path: path.join(out, '2-explode-button.png') });
      const endTaps = Date.now() + 60 * 1000;
      while (Date.now() < endTaps) {
        s = await probe(page);
        if (!s || s.flow !== 3) break;
        if (s.explode) {
          await tap(page, s, s.explode);
          await sleep(250);
          s = await probe(page);
          if (s && s.flow !== 3) break;
        }
        await sleep(1250);
      }
      // The blast's fire and smoke are in the air for a while yet.
      await page.screenshot({ path: path.join(out, '2b-blast.png') });
      check(s && s.flow !== 3, 'a touch on the explode button set the blast off');
    }

    s = await waitFor(page, (x) => (x.flow === 6 || x.flow === 7) && x.proceed !== null, 240, 'the end panel');
    if (!check(s !== null, `the run reached its end panel (state ${s && s.flow})`)) return;
    await sleep(1500);
    await page.screenshot({ path: path.join(out, '3-end-panel.png') });
    const finished = s.flow === 6;
    const endProceed = Date.now() + 90 * 1000;
    while (Date.now() < endProceed) {
      s = await probe(page);
      if (s && s.flow === 0 && (!finished || s.coins > coins0)) break;
      if (s && s.adClose) await tap(page, s, s.adClose);  // the interstitial between runs
      else if (s && s.proceed) await tap(page, s, s.proceed);
      await sleep(1500);
    }
    s = await waitFor(page, (x) => x.flow === 0, 30, 'the next run');
    if (!check(s !== null && (!finished || s.coins > coins0),
               `the end panel's button leads to the next run with the coins earned (${coins0} -> ${s && s.coins})`)) return;
    await page.screenshot({ path: path.join(out, '4-next-run.png') });

    // Spend the coins on an upgrade card: the purchase vibrates.
    if (s.upgrade) {
      const before = s.coins;
      await tap(page, s, s.upgrade);
      s = await waitFor(page, (x) => x.coins < before, 20, 'the upgrade');
      const buzz = await page.evaluate(() => window.__vibrations.filter((p) => p !== 0));
      check(s !== null && buzz.length > 0,
            `a touch on an upgrade card buys it (${before} -> ${s && s.coins}) and vibrates through navigator.vibrate (${buzz})`);
      s = s || (await probe(page));
    } else {
      console.log(`web-test: note: no upgrade card is affordable with ${s.coins} coins; the vibration is not checked`);
    }
    const coins1 = s.coins;

    // Hidden: another tab in front. The game pauses and goes silent at once.
    const other = await browser.newPage();
    await other.bringToFront();
    await sleep(1000);
    const hidden = await page.evaluate(() => document.visibilityState);
    const audioHidden = await audioStates();
    await page.bringToFront();
    await sleep(1000);
    const log = lines.join('\n');
    const audioShown = await audioStates();
    check(hidden === 'hidden' && /paused: in the background/.test(log) && /back in the foreground/.test(log),
          `hiding the page pauses the game and showing it resumes (visibility was ${hidden})`);
    check(/suspended/.test(audioHidden) && !/suspended/.test(audioShown),
          `the sound stops while hidden and comes back (audio ${audioHidden} -> ${audioShown})`);
    await other.close();

    // A script error on the page is a crash report, handed over at the next start.
    await page.evaluate(() => setTimeout(() => { throw new Error('web-test: a deliberate script error'); }, 0));
    await sleep(500);

    // Reload (the storage is saved every few seconds and when hidden; save now to be sure).
    await page.evaluate(() => new Promise((r) => Module.pileupSync(r)));
    await page.reload({ waitUntil: 'load' });
    s = await waitFor(page, (x) => x.flow === 0, 180, 'the game after the reload');
    check(s !== null && s.coins === coins1, `the coins survived the reload (${coins1} -> ${s && s.coins})`);
    await page.screenshot({ path: path.join(out, '5-reloaded.png') });
    const sent = await page.evaluate(() => {
      try { return FS.readFile('/data/pileup/crash-report.sent.txt', { encoding: 'utf8' }); } catch (e) { return ''; }
    });
    check(/^reason: script error/m.test(sent) && /The last run crashed: script error/.test(lines.join('\n')),
          'the page\'s error handler left a crash report, taken at the next start');
    const gl = lines.filter((l) => /(Renderer|Draw2D): (vertex shader|fragment shader|link|no sky)/.test(l));
    check(gl.length === 0, `every shader compiled and linked under WebGL2${gl.length ? ': ' + gl.join('; ') : ''}`);
    const others = errors.filter((e) => !/deliberate script error/.test(e));
    check(others.length === 0, `no other errors on the page${others.length ? ': ' + others.join('; ') : ''}`);
  } finally {
    console_.end();
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

const timer = setTimeout(() => {
  console.log(`web-test: FAILED: gave up after ${opts.timeout} s`);
  process.exit(1);
}, opts.timeout * 1000);
main()
  .catch((e) => { failed++; console.log(`web-test: FAILED: ${e && e.stack ? e.stack : e}`); })
  .finally(() => {
    clearTimeout(timer);
    console.log(`web-test: ${passed} passed, ${failed} failed`);
    process.exit(failed === 0 && passed > 0 ? 0 : 1);
  });
