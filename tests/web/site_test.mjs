// The site as a visitor meets it, in the system's Chromium, headless: a first
// visit over a 10 Mbit/s link (its bytes, the loading line, the time to the
// title, whose pixels are the native game's, at 2x too), installability, a
// start without a network, a new build taking over, and the way out of a
// stored score the game cannot read.
// Usage: node site_test.mjs SITE_DIR NATIVE_SIM
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  buildOf, canvasRgba, decodePng, kScoreKey, kSeed, launch, markPage, newBuild, openGame, pageTurns, playing, serveSite,
  tally,
} from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const nativeSim = process.argv[3];
if (!nativeSim) {
  console.log('usage: node site_test.mjs SITE_DIR NATIVE_SIM');
  process.exit(2);
}
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const t = tally();
const patience = { timeout: 60000 };

// The native driver's picture after `frames` frames of seed kSeed on a first
// run, Space held from `space` on (none: hands off).
function nativeFrame(frames, space) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pikotama-native-'));
  try {
    fs.mkdirSync(path.join(dir, 'dat'));
    for (const f of fs.readdirSync(path.join(root, 'dat'))) {
      if (/\.(bmp|wav)$/.test(f)) fs.copyFileSync(path.join(root, 'dat', f), path.join(dir, 'dat', f));
    }
    const args = ['--dir', dir, '--seed', String(kSeed), '--frames', String(frames), '--png', path.join(dir, 'frame.png')];
    if (space !== undefined) {
      fs.writeFileSync(path.join(dir, 'keys'), `${space} space\n`);
      args.push('--keys', path.join(dir, 'keys'));
    }
    execFileSync(nativeSim, args);
    return decodePng(fs.readFileSync(path.join(dir, 'frame.png')));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Pixels of `rgba` (width w) that differ in colour from `native`, each
// native pixel standing for a scale x scale block.
function differing(rgba, w, h, native, scale) {
  let n = 0;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const i = (y * w + x) * 4, j = (Math.floor(y / scale) * native.width + Math.floor(x / scale)) * 4;
      if (rgba[i] !== native.rgba[j] || rgba[i + 1] !== native.rgba[j + 1] || rgba[i + 2] !== native.rgba[j + 2]) n++;
    }
  }
  return n;
}

const cacheNames = (page) => page.evaluate(() => caches.keys());

try {
  // The first visit, over a 10 Mbit/s link with 40 ms of latency (DevTools'
  // network emulation); the server counts the bytes. The window leaves room
  // for 2x with the controls below, so that the title is seen whole-scaled.
  const server = await serveSite(site);
  const context = await launch({ viewport: { width: 640, height: 1000 } });
  try {
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions',
                   { offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 });
    const errors = [];
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(server.url, { waitUntil: 'commit' });
    const loading = await page.locator('#loading').waitFor({ state: 'visible', ...patience }).then(() => true, () => false);
    await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience);
    const firstFrame = await page.evaluate(() => performance.getEntriesByName('pikotama-first-frame')[0].startTime);
    t.check(loading && await page.locator('#loading').count() === 0,
            'a line says the game is loading until the title shows');
    t.timed(firstFrame <= 2500, `the title shows ${(firstFrame / 1000).toFixed(2)} s after the link is followed (2.5 wanted)`);

    // The worker has the whole site: nothing more crosses the network.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, patience);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    t.check(installabilityErrors.length === 0,
            `Chromium finds the page installable${installabilityErrors.length ? ': ' + JSON.stringify(installabilityErrors) : ''}`);
    const { data } = await cdp.send('Page.getAppManifest');
    const manifest = JSON.parse(data);
    t.check(manifest.name === 'ピコタマ' && manifest.icons.some((i) => i.sizes === '512x512'),
            'the manifest names the game and has its icons');
    const bytes = server.bytes();
    // Counted as a plain static host sends it; a host that sends the site's
    // .br siblings (the board does) sends about 40 % of it.
    t.check(bytes <= 1150000, `a first visit downloads ${bytes.toLocaleString('en')} bytes (1,150,000 at most)`);

    // The title is the native game's, pixel for pixel, and so is every
    // 2 x 2 block of it on the page.
    const title = nativeFrame(3);
    const canvas = await canvasRgba(page);
    t.check(differing(canvas, 300, 403, title, 1) === 0, 'the title on the canvas is the native title');
    const shot = decodePng(await page.locator('#screen').screenshot());
    t.check(shot.width === 600 && shot.height === 806 && differing(shot.rgba, 600, 806, title, 2) === 0,
            `the title shown at 2x (${shot.width} x ${shot.height}) is the native title, every pixel a 2 x 2 block`);
    t.check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);

    // No network: the game starts from the worker's cache, and plays; the
    // game-over screen's text is the native one too.
    await context.setOffline(true);
    await page.reload();
    await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience);
    await page.keyboard.down('Space');
    const started = await page.waitForFunction(() => {
      const data = document.getElementById('screen').getContext('2d').getImageData(10, 5, 90, 30).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) n += data[i] === 0 && data[i + 1] >= 50 && data[i + 2] >= 50;
      return n > 30;
    }, null, patience).then(() => true, () => false);
    await page.keyboard.up('Space');
    t.check(started && await playing(page), 'offline, the page starts the game and it plays');
    await page.waitForFunction((k) => localStorage.getItem(k) !== null, kScoreKey, patience);
    t.check(differing(await canvasRgba(page), 300, 403, nativeFrame(500, 0), 1) === 0,
            'the game-over screen is the native one');

    // A new build on the server: the next visit's worker fetches it into a
    // new cache; the visit after that runs it, and once no page runs the old
    // build its cache is deleted.
    const [oldCache] = await cacheNames(page);
    await context.setOffline(false);
    const next = newBuild(site, { 'index.html': markPage('next') });
    try {
      server.setSite(next.dir);
      await page.reload();
      const installed = await pageTurns(page, async (name) => {
        const registration = await navigator.serviceWorker.getRegistration();
        return (await caches.keys()).some((n) => n.endsWith(name)) && registration.active?.state === 'activated' &&
               !registration.installing && !registration.waiting;
      }, buildOf(next.dir));
      t.check(installed, 'the next visit keeps the new build');
      await page.reload();
      await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience);
      t.check(await page.locator('meta[name="pikotama-test"]').count() === 1, 'the visit after that runs the new build');
      const replaced = await pageTurns(page, async (name) => {
        const names = (await caches.keys()).filter((n) => !n.endsWith(' pages'));
        return names.length === 1 && names[0].endsWith(name);
      }, buildOf(next.dir));
      t.check(replaced, `the new build replaces the old cache (${oldCache} then ${await cacheNames(page)})`);
    } finally {
      next.remove();
    }
  } finally {
    await context.close();
    await server.close();
  }

  // A stored score the game cannot read: after the error, a button offers to
  // remove it, and does only once the player confirms.
  {
    const server = await serveSite(site);
    const context = await launch();
    try {
      const { page } = await openGame(context, server.url);
      await page.evaluate((k) => localStorage.setItem(k, 'abc\r\n'), kScoreKey);
      await page.reload();
      await page.locator('#error-dialog[open]').waitFor(patience);
      await page.getByRole('button', { name: 'OK' }).click();
      const reset = page.locator('#reset-score');
      await reset.waitFor(patience);
      t.check(await reset.innerText() === 'Reset best score / ハイスコアをリセット', 'after OK the page offers to reset the best score');
      page.once('dialog', (d) => d.dismiss());
      await reset.click();
      t.check(await page.evaluate((k) => localStorage.getItem(k), kScoreKey) === 'abc\r\n' && await reset.isVisible(),
              'declining the confirmation keeps the stored score');
      page.once('dialog', (d) => d.accept());
      await reset.click();
      await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience);
      t.check(await page.evaluate((k) => localStorage.getItem(k), kScoreKey) === null,
              'confirming removes the stored score and the game starts');
    } finally {
      await context.close();
      await server.close();
    }
  }

  // A start-up failure that is not the score's (a sprite broken in the
  // package) offers nothing to remove, and the stored score stays.
  {
    const server = await serveSite(site, {
      rewrite: (pathname, body) => (pathname === '/pikotama.data' ? Buffer.concat([Buffer.alloc(64), body.subarray(64)]) : null),
    });
    const context = await launch();
    try {
      const page = await context.newPage();
      await page.goto(server.url);
      await page.evaluate((k) => localStorage.setItem(k, '5\r\n'), kScoreKey);
      await page.reload();
      await page.locator('#error-dialog[open]').waitFor(patience);
      await page.getByRole('button', { name: 'OK' }).click();
      await page.locator('#failure').waitFor(patience);
      t.check(await page.locator('#reset-score').count() === 0 &&
              await page.evaluate((k) => localStorage.getItem(k), kScoreKey) === '5\r\n',
              'a broken sprite offers no reset and leaves the stored score alone');
    } finally {
      await context.close();
      await server.close();
    }
  }
} catch (e) {
  t.fail(e);
}
t.finish();
