// The page as a phone and a game controller meet it, in the system's
// Chromium, headless: touches sent through the DevTools protocol to a phone
// (390 x 844, touch screen, no keyboard) start the game and steer the player
// without scrolling the page; a controller, through a stubbed
// navigator.getGamepads read once a frame, starts, steers and pauses; and on
// a processor four times slower (DevTools CPU throttling) frames still come
// no sooner than 14 ms apart.
// Usage: node phone_test.mjs SITE_DIR
import os from 'node:os';
import path from 'node:path';
import { launch, playerLeft, playing, serveSite, sleep, tally } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const t = tally();
const kPatience = 60000;
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
// 2,849 ms past midnight: hands off, that game lasts about 20 s, long enough
// to steer in it and to measure 10 s of play.
const kLongGame = Date.UTC(2026, 0, 1, 0, 0, 2, 849);

// Whether `test` (async, run here) turns true within a minute.
async function turns(test) {
  const end = performance.now() + kPatience;
  while (performance.now() < end) {
    if (await test()) return true;
    await sleep(20);
  }
  return false;
}

const frames = (page) => page.evaluate(() => Module.pikotamaFrames);
async function afterFrames(page, n) {
  const start = await frames(page);
  await page.waitForFunction((end) => Module.pikotamaFrames >= end, start + n, { timeout: kPatience });
}

async function openGame(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, { timeout: kPatience });
  return { page, errors };
}

// Whether the player moves while `hold` is in force, and stays put once `release` has run.
async function steers(page, hold, release, towards) {
  const start = await playerLeft(page);
  await hold();
  const moved = await turns(async () => towards * ((await playerLeft(page)) - start) > 20);
  await release();
  await afterFrames(page, 3);
  const stopped = await playerLeft(page);
  await afterFrames(page, 20);
  const still = await playerLeft(page);
  return { ok: start < 300 && moved && stopped === still, what: `from x=${start} to x=${stopped}, then x=${still}` };
}

const server = await serveSite(site);
try {
  // Touch: a tap starts the game, a finger dragged left moves the player left
  // until it lifts, and nothing on the page scrolls, zooms or selects.
  {
    const context = await launch(phone, kLongGame);
    try {
      const { page, errors } = await openGame(context, server.url);
      const cdp = await context.newCDPSession(page);
      const box = await page.locator('#screen').boundingBox();
      const x = box.x + box.width / 2, y = box.y + box.height * 0.6;
      const touch = (type, px, py) =>
        cdp.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x: px, y: py, id: 1 }] });
      t.check(box.width === 390 && box.height === 524,
              `on a 390 x 844 phone at 3 device pixels a pixel, the picture is ${box.width} x ${box.height} CSS pixels ` +
              '(the sharp size, as wide as the phone)');

      await touch('touchStart', x, y);
      await touch('touchEnd', x, y);
      t.check(await turns(() => playing(page)), 'a tap on the picture starts the game');

      const left = await steers(page, async () => {
        await touch('touchStart', x, y);
        for (let dx = 10; dx <= 80; dx += 10) await touch('touchMove', x - dx, y + 5);
      }, () => touch('touchEnd', x - 80, y + 5), -1);
      t.check(left.ok, `a finger dragged left moves the player left until it lifts (${left.what})`);
      // A finger that wobbles inside the dead zone steers nothing.
      const start = await playerLeft(page);
      await touch('touchStart', x, y);
      await touch('touchMove', x - 15, y + 10);
      await afterFrames(page, 20);
      const wobbled = await playerLeft(page);
      await touch('touchEnd', x - 15, y + 10);
      t.check(wobbled === start, `a finger within the dead zone moves nothing (x=${start}, then x=${wobbled})`);

      const page_ = await page.evaluate(() => ({
        scroll: [scrollX, scrollY], zoom: visualViewport.scale, selected: String(getSelection()),
        touchAction: getComputedStyle(document.documentElement).touchAction,
        userSelect: getComputedStyle(document.documentElement).userSelect,
      }));
      t.check(page_.scroll[0] === 0 && page_.scroll[1] === 0 && page_.zoom === 1 && page_.selected === '' &&
              page_.touchAction === 'none' && page_.userSelect === 'none',
              `the fingers scroll, zoom and select nothing (${JSON.stringify(page_)})`);
      t.check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    } finally {
      await context.close();
    }
  }

  // A controller of the standard layout: A starts, the stick and the D-pad
  // move, Back pauses and resumes; the page reads it once a frame.
  {
    const context = await launch({}, kLongGame);
    await context.addInitScript(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
      const pad = { id: 'stub', index: 0, connected: true, mapping: 'standard', timestamp: 0, axes: [0, 0, 0, 0], buttons };
      window.pikotamaPad = { pad, reads: 0 };
      Object.defineProperty(Navigator.prototype, 'getGamepads', {
        configurable: true,
        value: () => { window.pikotamaPad.reads++; return [pad, null, null, null]; },
      });
    });
    try {
      const { page, errors } = await openGame(context, server.url);
      // A controller announces itself, as at its first button press.
      await page.evaluate(() => {
        const event = new Event('gamepadconnected');
        event.gamepad = window.pikotamaPad.pad;
        window.dispatchEvent(event);
      });
      const button = (i, down) => page.evaluate(([i, down]) => {
        Object.assign(window.pikotamaPad.pad.buttons[i], { pressed: down, touched: down, value: down ? 1 : 0 });
      }, [i, down]);
      const stick = (x) => page.evaluate((x) => { window.pikotamaPad.pad.axes[0] = x; }, x);
      const kA = 0, kBack = 8, kRight = 15;

      await button(kA, true);
      t.check(await turns(() => playing(page)), 'A starts the game');
      await button(kA, false);

      const reads = () => page.evaluate(() => [window.pikotamaPad.reads, Module.pikotamaFrames]);
      const [reads0, frames0] = await reads();
      const left = await steers(page, () => stick(-0.9), () => stick(0.1), -1);
      t.check(left.ok, `the left stick pushed left moves the player left until it is let go (${left.what})`);
      const right = await steers(page, () => button(kRight, true), () => button(kRight, false), 1);
      t.check(right.ok, `the D-pad's right moves the player right until it is let go (${right.what})`);
      const [reads1, frames1] = await reads();
      t.check(Math.abs((reads1 - reads0) - (frames1 - frames0)) <= 2,
              `the controller is read once a frame (${reads1 - reads0} reads in ${frames1 - frames0} frames)`);

      // A button is seen by the next frame that reads the controller: each
      // press is held until the page has answered it.
      const paused = () => page.evaluate(() => document.body.classList.contains('paused'));
      await button(kBack, true);
      const pausedNow = await turns(paused);
      await button(kBack, false);
      const shown = await frames(page);
      await sleep(300);
      const stood = (await frames(page)) === shown;
      await button(kBack, true);
      const resumed = await turns(async () => !(await paused()));
      await button(kBack, false);
      await afterFrames(page, 5);
      t.check(pausedNow && stood && resumed, `Back pauses the game (${pausedNow}, no frame while paused: ${stood}) and resumes it (${resumed})`);
      t.check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    } finally {
      await context.close();
    }
  }

  // A phone's processor: 4x slower (DevTools CPU throttling), 10 s of play.
  // No frame starts sooner than 14 ms after the last by the game's counter,
  // however slow the processor. How late they come and how busy the page's
  // main thread is (DevTools' TaskDuration) are printed, not judged: DevTools'
  // throttling delays every wake-up of the thread, so that on a loaded
  // 2-processor machine even an empty page's 14 ms timer fires 16 ms apart,
  // and a busy machine stretches the tasks too (docs/performance.md has the
  // figures). The same unthrottled is printed beside them.
  for (const rate of [4, 1]) {
    const context = await launch({}, kLongGame);
    try {
      const { page, errors } = await openGame(context, server.url);
      const cdp = await context.newCDPSession(page);
      await page.keyboard.down('Space');
      await turns(() => playing(page));
      await page.keyboard.up('Space');
      await cdp.send('Emulation.setCPUThrottlingRate', { rate });
      await cdp.send('Performance.enable');
      const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
      const busy0 = await busy(), wall0 = performance.now();
      const starts = await page.evaluate(async () => {
        const context = Module.pikotamaContext, put = context.putImageData.bind(context), times = [];
        const now = performance.now.bind(performance);
        let read = 0;
        performance.now = () => (read = now());
        context.putImageData = (...args) => { times.push(read); return put(...args); };
        await new Promise((r) => setTimeout(r, 10000));
        context.putImageData = put;
        delete performance.now;
        return times;
      });
      const share = (await busy() - busy0) / ((performance.now() - wall0) / 1000);
      const stillPlaying = await playing(page);
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      const gaps = starts.slice(1).map((s, i) => s - starts[i]).sort((a, b) => a - b);
      const counted = starts.slice(1).map((s, i) => Math.floor(s) - Math.floor(starts[i]));
      const median = gaps[gaps.length >> 1];
      const fps = 1000 / median;
      const label = rate === 1 ? 'unthrottled' : `CPU ${rate}x slower`;
      const what = `${label}: median frame interval ${median.toFixed(2)} ms (${fps.toFixed(1)} fps)` +
                   `; main thread busy ${(share * 100).toFixed(1)} %` +
                   `${stillPlaying ? '' : ' (the game ended during the run)'}`;
      console.log(`info ${what}; load average ${os.loadavg()[0].toFixed(1)}`);
      t.check(gaps.length >= 100 && Math.min(...counted) >= 14,
              `${label}: ${gaps.length} frames in 10 s, none sooner than 14 ms after the last`);
      t.check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    } finally {
      await context.close();
    }
  }
} catch (e) {
  t.fail(e);
} finally {
  await server.close();
}
t.finish();
