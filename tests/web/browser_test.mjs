// The page in the system's Chromium, headless: it loads without a console
// error, shows the title, starts on Space, moves the player with the arrows,
// starts frames 14 ms apart, sounds a cue through Web Audio, keeps the best
// score in localStorage (two pages at once keep the better one) and shows a
// broken stored score in its error dialog.
// The machine may be busy: every step waits for what the page does (up to a
// minute), never for a while, and nothing is held to the wall clock.
// Usage: node browser_test.mjs SITE_DIR
import os from 'node:os';
import path from 'node:path';
import { kScoreKey as kKey, launch, lime, lit, pixels, serveSite } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const server = await serveSite(site);
const url = server.url;
// Every page sees the clock at 388 ms past midnight: hands off, that game
// ends by itself after 369 frames with a score of 9.
const context = await launch();

let failures = 0;
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
};
const kPatience = { timeout: 60000, polling: 20 };
// Frames the page has shown so far.
const frames = (page) => page.evaluate(() => Module.pikotamaFrames);

async function openPage() {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, kPatience);
  return { page, errors };
}

// The player's face colour, drawn opaque: its leftmost column on rows
// 100..123, 300 where there is none. Runs in the page.
const playerLeftOnPage = () => {
  const data = document.getElementById('screen').getContext('2d').getImageData(0, 100, 300, 24).data;
  let left = 300;
  for (let i = 0; i < data.length; i += 4)
    if (data[i] === 255 && data[i + 1] === 243 && data[i + 2] === 208) left = Math.min(left, (i / 4) % 300);
  return left;
};
const playerLeft = (page) => page.evaluate(playerLeftOnPage);

// Holds a key until the page shows what it should do (a busy page may take a
// while to run the frame that sees it).
async function holdUntil(page, key, done) {
  await page.keyboard.down(key);
  const ok = await page.waitForFunction(done, null, kPatience).then(() => true, () => false);
  await page.keyboard.up(key);
  return ok;
}
// The HUD's cyan text on the top left: the game has started.
const hudShown = () => {
  const data = document.getElementById('screen').getContext('2d').getImageData(10, 5, 90, 30).data;
  let n = 0;
  for (let i = 0; i < data.length; i += 4) n += data[i] === 0 && data[i + 1] >= 50 && data[i + 2] >= 50;
  return n > 30;
};

// Two pages of the game on one stored score, both having read nothing at
// start-up. Hands off, the game at 22 ms past midnight ends with 10 points
// after 401 frames, the one at 388 ms with 9 after 368. Each page counts its
// writes of the score and those made outside its Web Lock. Both pages run at
// once (the pages of a test browser all count as in front and focused);
// every wait is for frames the pages have shown, polled with a minute's
// patience.
async function twoPagesKeepTheBetterScore() {
  const count = (key) => {
    window.pikotamaWrites = 0;
    window.pikotamaUnlocked = 0;
    let locked = 0;
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (k, ...rest) {
      if (k === key) { window.pikotamaWrites++; if (!locked) window.pikotamaUnlocked++; }
      return setItem.call(this, k, ...rest);
    };
    const locks = navigator.locks, request = locks && locks.request.bind(locks);
    if (locks) {
      // The lock is held until what the step returns has settled.
      locks.request = (name, step) => request(name, async (lock) => {
        locked++;
        try { return await step(lock); } finally { locked--; }
      });
    }
  };
  const open = async () => {
    const page = await context.newPage();
    await page.addInitScript(count, kKey);
    return page;
  };
  const stored = (page) => page.evaluate((k) => localStorage.getItem(k), kKey);
  const tally = (page) => page.evaluate(() => ({ writes: window.pikotamaWrites, unlocked: window.pikotamaUnlocked }));
  // Space, then the whole game and 100 frames of its game-over screen.
  const play = async (page, length) => {
    await holdUntil(page, 'Space', hudShown);
    const start = await frames(page);
    await page.waitForFunction((end) => Module.pikotamaFrames > end, start + length + 100, kPatience);
  };
  const ten = await open(), nine = await open();
  for (const together of [false, true]) {
    // Both games gone before the score is, then both start from nothing.
    await Promise.all([ten, nine].map((p) => p.goto('about:blank')));
    await ten.goto(url + 'pikotama.js');  // the site, without the game
    await ten.evaluate((k) => localStorage.removeItem(k), kKey);
    await Promise.all([[ten, 22], [nine, 388]].map(([p, dayMs]) => p.goto(`${url}#day-ms=${dayMs}`)));
    await Promise.all([ten, nine].map((p) =>
      p.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, kPatience)));
    const what = together ? 'together' : 'one after the other';
    if (together) {
      // Whichever ends first may be saved; the 10 replaces a 9, never the reverse.
      await Promise.all([play(ten, 401), play(nine, 368)]);
    } else {
      // The 10 is saved first; the 9, ending later, leaves it alone.
      await play(ten, 401);
      await play(nine, 368);
    }
    // Both pages on their game-over screens for another 200 frames each.
    const more = await Promise.all([ten, nine].map(frames));
    await Promise.all([ten, nine].map((p, i) =>
      p.waitForFunction((end) => Module.pikotamaFrames > end, more[i] + 200, kPatience)));
    const t = await tally(ten), n = await tally(nine);
    check(await stored(nine) === '10\r\n', `two pages ${what}: the better score stays`);
    check(t.writes === 1 && n.writes <= (together ? 1 : 0),
          `two pages ${what}: written once per better score (${t.writes} + ${n.writes})`);
    check(t.unlocked === 0 && n.unlocked === 0, `two pages ${what}: every write inside the Web Lock`);
  }
  await ten.close();
  await nine.close();
}

try {
  // A whole game.
  {
    const { page, errors } = await openPage();
    check(await page.title() === 'ピコタマ 1.0', 'the caption is the page title');
    check(lit(await pixels(page, 100, 100, 120, 40), lime) > 50, 'the title text is on the canvas');
    check(await page.evaluate((k) => localStorage.getItem(k), kKey) === null, 'a first run has stored nothing');

    // Frame starts over three seconds, by the page's own clock: a frame starts
    // from the last reading of performance.now() before it puts its picture
    // on the canvas, and the game's millisecond counter is that reading
    // truncated. Frames start when the counter has moved on by 14 or more, on
    // any machine. How much more is the machine's: a busy one runs timers
    // late (and a late frame is not made up), so the typical interval is only
    // held to a generous bound, which a page pacing itself by anything but
    // its 14 ms still misses.
    const starts = await page.evaluate(async () => {
      const context = Module.pikotamaContext, put = context.putImageData.bind(context), times = [];
      const now = performance.now.bind(performance);
      let read = 0;
      performance.now = () => (read = now());
      context.putImageData = (...args) => { times.push(Math.floor(read)); return put(...args); };
      await new Promise((r) => setTimeout(r, 3000));
      context.putImageData = put;
      delete performance.now;
      return times;
    });
    const gaps = starts.slice(1).map((t, i) => t - starts[i]).sort((a, b) => a - b);
    const typical = gaps[gaps.length >> 1];
    check(gaps.length >= 20 && gaps[0] >= 14 && typical <= 21,
          `${gaps.length} frame intervals: ${gaps[0]} ms the shortest (14 wanted), ${typical} ms typically`);

    check(await holdUntil(page, 'Space', hudShown), 'Space starts the game and the HUD appears');

    // Resuming the context is the browser's to finish.
    await page.waitForFunction(() => Module.pikotamaAudio.context.state === 'running', null, kPatience).catch(() => {});
    const audio = await page.evaluate(() => {
      const { context, node } = Module.pikotamaAudio;
      // What the page adds between a cue and the output device: the block
      // the mixer fills ahead and the context's own processing.
      const page = (node.bufferSize / context.sampleRate + (context.baseLatency || 0)) * 1000;
      return { state: context.state, page, device: (context.outputLatency || 0) * 1000 };
    });
    check(audio.state === 'running', `the key press started the audio (${audio.state})`);
    // 50 ms from cue to ear leaves the output device 20 ms of its own.
    check(audio.page <= 30,
          `a cue reaches the device within ${audio.page.toFixed(1)} ms (this one adds ${audio.device.toFixed(1)} ms)`);

    // Hands off, the game ends by itself; the damage cue sounds.
    await page.waitForFunction((k) => localStorage.getItem(k) !== null, kKey, kPatience);
    check(await page.evaluate((k) => localStorage.getItem(k), kKey) === '9\r\n', 'game over stores "9\\r\\n"');
    await page.waitForFunction(() => Module.pikotamaAudio.peak > 1000, null, kPatience).catch(() => {});
    const peak = await page.evaluate(() => Module.pikotamaAudio.peak);
    check(peak > 1000, `the damage cue reached Web Audio (peak ${peak})`);

    const before = await pixels(page, 100, 115, 140, 25);
    await page.reload();
    await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, kPatience);
    const after = await pixels(page, 100, 115, 140, 25);
    check(JSON.stringify(before) !== JSON.stringify(after) && lit(after, lime) > 20, 'a reload shows the best score on the title');
    check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    await page.close();
  }

  // The arrows move the player.
  {
    const { page, errors } = await openPage();
    await holdUntil(page, 'Space', hudShown);
    const start = await playerLeft(page);
    await holdUntil(page, 'ArrowLeft', `(${playerLeftOnPage})() < ${start - 20}`);
    const moved = await playerLeft(page);
    check(start < 300 && moved < start - 20, `ArrowLeft moves the player from x=${start} to x=${moved}`);
    // Losing the focus pauses the game; getting it back resumes it.
    await page.keyboard.down('ArrowRight');
    await page.waitForFunction(`(${playerLeftOnPage})() > ${moved}`, null, kPatience).catch(() => {});
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
    const shown = await frames(page);
    const resumed = await page.waitForFunction((n) => Module.pikotamaFrames >= n, shown + 10, kPatience)
      .then(() => true, () => false);
    check(resumed, 'the game goes on once the page has its focus back');
    await page.keyboard.up('ArrowRight');
    const scroll = await page.evaluate(() => window.scrollY);
    check(scroll === 0 && errors.length === 0, 'the keys scroll nothing and raise no error');
    await page.close();
  }

  await twoPagesKeepTheBetterScore();

  // A stored score that is not a number: the error dialog at start-up.
  {
    await context.addInitScript((k) => localStorage.setItem(k, 'abc\r\n'), kKey);
    const page = await context.newPage();
    await page.goto(url);
    const dialog = page.locator('#error-dialog[open]');
    await dialog.waitFor({ timeout: kPatience.timeout });
    const text = await dialog.innerText();
    check(text.includes('ぴこたま') && text.includes("'abc' is not a valid integer value."),
          `the integer error is in the dialog: ${JSON.stringify(text)}`);
    await page.screenshot({ path: path.join(os.tmpdir(), 'pikotama-dialog.png') });
    await page.getByRole('button', { name: 'OK' }).click();
    await page.locator('#failure').waitFor({ timeout: kPatience.timeout });
    check((await page.locator('#failure').innerText()).includes("'abc'"), 'after OK the page says why there is no game');
    await page.close();
  }
} catch (e) {
  console.log(`FAIL ${e.stack ?? e}`);
  failures++;
} finally {
  await context.close();
  await server.close();
}
console.log(failures ? `${failures} failed` : 'all passed');
process.exit(failures ? 1 : 0);
