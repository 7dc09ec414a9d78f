// What the browser tests share: a server for the built site (counting the
// bytes it sends, optionally serving changed files or behaving as some hosts
// do), sealed copies of the site as new builds, Chromium with a fixed clock
// seed, the canvas's pixels, PNG decoding, and a pass/fail tally.
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8', '.png': 'image/png',
                '.webmanifest': 'application/manifest+json' };

// Serves SITE on 127.0.0.1 (a secure context: service workers work).
// `rewrite(pathname, bytes)` may return other bytes to serve. As some hosts
// do, `redirectIndex` answers /index.html with a redirect to the folder, and
// `notModified(pathname)` true answers every conditional request for the
// file with 304, whatever it holds now (a server going by modification times
// after a file was replaced by one with an older time). `headers` go with
// every file (X-Pikotama-Board: the page shows its board's controls).
// `routes` ({ '/api/v1/games/7/replay': 'text' }) answer those paths with
// their text, as a board answers for a game's file.
// `setSite` serves another folder from the next request on.
export async function serveSite(site, { rewrite = null, redirectIndex = false, notModified = null,
                                        headers = {}, routes = {} } = {}) {
  const sockets = new Set();
  let sent = 0;
  const state = { site: path.resolve(site), rewrite, notModified };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const pathname = decodeURIComponent(url.pathname);
    if (redirectIndex && pathname.endsWith('/index.html')) {
      res.writeHead(301, { Location: pathname.slice(0, -'index.html'.length) + url.search }).end();
      return;
    }
    if (Object.hasOwn(routes, pathname)) {
      const text = Buffer.from(routes[pathname]);
      res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': text.length,
                           'Cache-Control': 'no-store' });
      res.end(text);
      return;
    }
    const file = path.join(state.site, pathname);
    const target = file.endsWith(path.sep) || pathname.endsWith('/') ? path.join(file, 'index.html') : file;
    if (!target.startsWith(state.site) || !fs.existsSync(target) || !fs.statSync(target).isFile()) {
      res.writeHead(404).end();
      return;
    }
    let body = fs.readFileSync(target);
    if (state.rewrite) body = state.rewrite(pathname, body) ?? body;
    // Like most static servers: an ETag, and "not modified" for a file the
    // browser already has.
    const etag = '"' + crypto.createHash('sha1').update(body).digest('hex') + '"';
    const conditional = req.headers['if-none-match'] !== undefined || req.headers['if-modified-since'] !== undefined;
    if (req.headers['if-none-match'] === etag || (conditional && state.notModified?.(pathname))) {
      res.writeHead(304, { ETag: etag }).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(target)] ?? 'application/octet-stream',
                         'Content-Length': body.length, ETag: etag, ...headers });
    res.end(body);
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => { sent += socket.bytesWritten; sockets.delete(socket); });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    // Bytes sent so far, headers included.
    bytes: () => sent + [...sockets].reduce((sum, s) => sum + s.bytesWritten, 0),
    setRewrite: (f) => { state.rewrite = f; },
    setNotModified: (f) => { state.notModified = f; },
    setSite: (dir) => { state.site = path.resolve(dir); },
    close: () => new Promise((resolve) => {
      for (const s of sockets) s.destroy();
      server.close(resolve);
    }),
  };
}

// A new build of SITE in a temporary folder: a copy whose files `changes`
// ({ 'pikotama.wasm': (bytes) => bytes, ... }) alter, sealed as the build
// seals a site. Its `dir` and `remove()`.
export function newBuild(site, changes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pikotama-build-'));
  fs.cpSync(site, dir, { recursive: true });
  for (const [file, change] of Object.entries(changes)) {
    fs.writeFileSync(path.join(dir, file), change(fs.readFileSync(path.join(dir, file))));
  }
  execFileSync(process.env.CMAKE ?? 'cmake', [`-DSITE=${dir}`, `-DWORKER=${path.join(root, 'web/service-worker.js')}`, '-P',
                         path.join(root, 'web/seal_site.cmake')]);
  return { dir, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// The build a sealed site's page names.
export function buildOf(dir) {
  return /<meta name="pikotama-build" content="([0-9a-f]+)">/.exec(fs.readFileSync(path.join(dir, 'index.html'), 'latin1'))[1];
}

// A change for newBuild: the page marked with <meta name="pikotama-test" content=MARK>.
export const markPage = (mark) => (bytes) =>
  Buffer.from(bytes.toString().replace('<head>', `<head>\n<meta name="pikotama-test" content="${mark}">`));

// A change for newBuild: the wasm with a custom section named NAME appended
// (still valid; a short name: its length is one byte).
export const markWasm = (name) => (bytes) =>
  Buffer.concat([bytes, Buffer.from([0, name.length + 1, name.length]), Buffer.from(name)]);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)));

// Whether `fn` (async allowed, unlike page.waitForFunction's) turns true in
// the page within `timeout` ms, asked every 100 ms.
export async function pageTurns(page, fn, arg, timeout = 60000) {
  const end = performance.now() + timeout;
  while (performance.now() < end) {
    if (await page.evaluate(fn, arg)) return true;
    await sleep(100);
  }
  return false;
}

// The clock seed is the time of the local day: 388 ms past midnight is a game
// that, hands off, ends by itself after 369 frames with a score of 9.
export const kSeedTime = Date.UTC(2026, 0, 1, 0, 0, 0, 388);
export const kSeed = 388;
export const kScoreKey = 'pikotama/sav.dat';

// A fresh browser profile (no cache, no service worker, empty storage) whose
// pages all see the clock at `seedTime` (at another millisecond of its day
// when opened at #day-ms=N). `options` go to the context (a
// phone's viewport and touch screen).
export async function launch(options = {}, seedTime = kSeedTime) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'pikotama-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    timezoneId: 'UTC',
    viewport: { width: 640, height: 900 },
    args: ['--no-sandbox', '--headless', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
    ...options,
  });
  await context.addInitScript((day) => {
    // A page opened at #day-ms=N lives at that millisecond of the same day.
    const asked = /^#day-ms=(\d+)$/.exec(location.hash);
    const time = asked ? day - (day % 86400000) + Number(asked[1]) : day;
    const RealDate = Date;
    globalThis.Date = class extends RealDate {
      constructor(...args) { super(...(args.length ? args : [time])); }
      static now() { return time; }
    };
  }, seedTime);
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return context;
}

// Opens `url` and waits for the game's first frames; console errors are collected.
export async function openGame(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, { timeout: 30000 });
  return { page, errors };
}

// The canvas's pixels in a rectangle, as [r, g, b] triples.
export async function pixels(page, x, y, w, h) {
  return page.evaluate(([x, y, w, h]) => {
    const data = document.getElementById('screen').getContext('2d').getImageData(x, y, w, h).data;
    const out = [];
    for (let i = 0; i < data.length; i += 4) out.push([data[i], data[i + 1], data[i + 2]]);
    return out;
  }, [x, y, w, h]);
}

// The whole canvas as an RGBA byte array.
export async function canvasRgba(page) {
  return Buffer.from(await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  }));
}

export const lime = ([r, g, b]) => g > 128 && r < 64 && b < 64;
export const lit = (px, test) => px.filter(test).length;

// The leftmost column of the player's face colour (drawn opaque) on rows
// 100..123, where the player starts; 300 when it is not there.
export async function playerLeft(page) {
  const px = await pixels(page, 0, 100, 300, 24);
  let left = 300;
  px.forEach(([r, g, b], i) => { if (r === 255 && g === 243 && b === 208) left = Math.min(left, i % 300); });
  return left;
}

// The HUD ("HP:", "SCORE:") is on the canvas: the game is being played.
export async function playing(page) {
  return lit(await pixels(page, 10, 5, 90, 30), ([r, g, b]) => r === 0 && g >= 50 && b >= 50) > 30;
}

// A PNG (8-bit grey, RGB or RGBA, not interlaced) as { width, height, rgba }.
export function decodePng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < bytes.length) {
    const length = bytes.readUInt32BE(pos), kind = bytes.toString('latin1', pos + 4, pos + 8);
    const body = bytes.subarray(pos + 8, pos + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      type = body[9];
      if (body[8] !== 8 || body[12] !== 0 || ![0, 2, 6].includes(type)) throw new Error('unsupported PNG');
    } else if (kind === 'IDAT') {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 6: 4 }[type];
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const px = rows.subarray(i * channels, (i + 1) * channels);
    rgba[i * 4] = px[0];
    rgba[i * 4 + 1] = channels >= 3 ? px[1] : px[0];
    rgba[i * 4 + 2] = channels >= 3 ? px[2] : px[0];
    rgba[i * 4 + 3] = channels === 4 ? px[3] : 255;
  }
  return { width, height, rgba };
}

// Whether the machine is too busy for a wall-clock figure to be the page's:
// a load average above twice the processors. Such figures are printed and
// not judged; everything that does not hang on the wall clock still is.
export function machineBusy() {
  const load = os.loadavg()[0], cpus = os.cpus().length;
  return load > 2 * cpus ? `load average ${load.toFixed(1)} on ${cpus} processors` : '';
}

// Counts failed checks; `finish` exits with 1 when any failed.
export function tally() {
  let failures = 0;
  return {
    check(ok, what) {
      console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
      if (!ok) failures++;
    },
    // A wall-clock figure: judged unless the machine is too busy.
    timed(ok, what) {
      const busy = machineBusy();
      if (busy && !ok) console.log(`skip ${what} (not judged: ${busy})`);
      else this.check(ok, what);
    },
    fail(e) {
      console.log(`FAIL ${e.stack ?? e}`);
      failures++;
    },
    finish() {
      console.log(failures ? `${failures} failed` : 'all passed');
      process.exit(failures ? 1 : 0);
    },
  };
}

// A pikotama-board started with `args`, once its first line says where it
// listens: its address, its port and a way to stop it (SIGTERM, then its end).
export async function startBoardProcess(boardExe, args) {
  const child = spawn(boardExe, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.on('exit', (code) => reject(new Error(`pikotama-board ended (${code}) before it listened`)));
  });
  const url = /listening on (http:\/\/[^ ]+\/)$/.exec(line)?.[1];
  if (!url) throw new Error('pikotama-board said: ' + line);
  return { url, port: Number(new URL(url).port), stop: () => { child.kill('SIGTERM'); return exited; } };
}
