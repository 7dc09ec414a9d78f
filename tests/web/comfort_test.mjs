// The page's comforts in the system's Chromium, headless: a hidden page or
// one without the keyboard stands still and lets go of held keys, then goes
// on by itself; P and M, and the page's buttons for them, pause and mute
// (once per press, however long the key repeats); the sound setting is kept
// in localStorage beside the score; in full screen and out of it the picture
// is placed by the desktop's rule in the room the controls leave. Frames are counted through the page's Module.pikotamaFrames;
// "no frame ran" is judged after the page has drawn 30 animation frames of
// its own, never after a fixed time.
// Usage: node comfort_test.mjs SITE_DIR
import path from 'node:path';
import { kScoreKey, launch, openGame, playerLeft, playing, serveSite, tally } from './support.mjs';

const server = await serveSite(path.resolve(process.argv[2] ?? 'build-web/site'));
const context = await launch();
const result = tally();
const check = result.check.bind(result);
const kPatience = { timeout: 60000, polling: 20 };
const kSettingsKey = 'pikotama/settings.txt';

const frames = (page) => page.evaluate(() => Module.pikotamaFrames);
const paused = (page) => page.evaluate(() => document.body.classList.contains('paused'));
const muted = (page) => page.evaluate(() => document.body.classList.contains('muted'));
// At least `n` more frames shown.
const moreFrames = async (page, n) => {
  const from = await frames(page);
  await page.waitForFunction((end) => Module.pikotamaFrames >= end, from + n, kPatience);
};
// The frames shown while the page draws 30 animation frames of its own: none
// when the game stands still, several dozen when it runs.
const framesMeanwhile = async (page) => {
  const from = await frames(page);
  await page.evaluate(() => new Promise((resolve) => {
    let n = 0;
    const step = () => (++n >= 30 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }));
  return (await frames(page)) - from;
};
const canvas = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data).join();
});
// The page hidden or shown again, as the browser tells it: headless
// Chromium's pages are never hidden, so the page's document says so.
const setHidden = (page, hidden) => page.evaluate((hidden) => {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);
async function startGame(page) {
  await page.keyboard.down('Space');
  await page.waitForFunction(() => {
    const data = document.getElementById('screen').getContext('2d').getImageData(10, 5, 90, 30).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) n += data[i] === 0 && data[i + 1] >= 50 && data[i + 2] >= 50;
    return n > 30;
  }, null, kPatience);
  await page.keyboard.up('Space');
}
// Holds ArrowLeft until the player has moved, then `away` and `back` with
// the key never let go where the page hears it: after `back` the player
// must stay where it is.
async function heldKeyLetGo(page, away, back, what) {
  const start = await playerLeft(page);
  await page.keyboard.down('ArrowLeft');
  await page.waitForFunction((x) => {
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 100, 300, 24).data;
    for (let i = 0; i < data.length; i += 4)
      if (data[i] === 255 && data[i + 1] === 243 && data[i + 2] === 208 && (i / 4) % 300 < x) return true;
    return false;
  }, start - 10, kPatience);
  await away();
  check(await paused(page), `${what}: the game pauses`);
  const still = await canvas(page);
  check(await framesMeanwhile(page) === 0 && await canvas(page) === still,
        `${what}: no frame runs and the canvas keeps the last frame`);
  const dimmed = await page.evaluate(() => getComputedStyle(document.getElementById('pause-sign')).display !== 'none');
  check(dimmed, `${what}: the pause sign is over the picture`);
  await back();
  await moreFrames(page, 3);
  const x = await playerLeft(page);
  await moreFrames(page, 20);
  check(!(await paused(page)) && await playerLeft(page) === x,
        `${what}: the game goes on by itself and the key held before is let go (x=${x})`);
  await page.keyboard.up('ArrowLeft');
}

try {
  // Hidden and shown again; then the keyboard lost to another page and back.
  {
    const { page, errors } = await openGame(context, server.url);
    await startGame(page);
    await heldKeyLetGo(page, () => setHidden(page, true), () => setHidden(page, false), 'a hidden page');
    const cdp = await context.newCDPSession(page);
    // The test browser's pages all have the focus unless told otherwise.
    await cdp.send('Emulation.setFocusEmulationEnabled', { enabled: false });
    let other;
    await heldKeyLetGo(page, async () => {
      other = await context.newPage();
      await page.waitForFunction(() => !document.hasFocus(), null, kPatience);
    }, () => page.bringToFront(), 'a page without the keyboard');
    await other.close();
    // A button of the page that takes and loses the focus is no reason to stop.
    await page.evaluate(() => {
      const b = document.createElement('button');
      document.body.append(b);
      b.focus();
      b.blur();
      b.remove();
    });
    check(!(await paused(page)) && await framesMeanwhile(page) > 0, 'focus moving inside the page pauses nothing');
    check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    await page.close();
  }

  // P and M, and the buttons; the sound setting across reloads.
  {
    const { page, errors } = await openGame(context, server.url);
    check(await page.evaluate((k) => localStorage.getItem(k), kSettingsKey) === null && !(await muted(page)),
          'a first run plays its sound and stores no setting');
    await startGame(page);
    // A held P repeats: the browser's repeats toggle nothing.
    await page.keyboard.down('KeyP');
    await page.keyboard.down('KeyP');
    await page.keyboard.down('KeyP');
    await page.keyboard.up('KeyP');
    check(await paused(page) && await framesMeanwhile(page) === 0, 'P pauses, once however long it is held');
    await page.keyboard.press('KeyP');
    await moreFrames(page, 5);
    check(!(await paused(page)), 'P again goes on');
    await page.click('#pause-button');
    check(await paused(page) && await framesMeanwhile(page) === 0, 'the pause button pauses');
    check(await page.getAttribute('#pause-button', 'aria-pressed') === 'true', 'the pause button shows it pressed');
    await page.click('#pause-button');
    await moreFrames(page, 5);
    check(!(await paused(page)), 'the pause button again goes on');

    await page.keyboard.down('KeyM');
    await page.keyboard.down('KeyM');
    await page.keyboard.up('KeyM');
    check(await muted(page) && await page.evaluate((k) => localStorage.getItem(k), kSettingsKey) === 'muted=1\n',
          'M mutes, once however long it is held, and keeps it');
    // Hands off the game ends with its damage cue: nothing reaches Web Audio.
    await page.waitForFunction((k) => localStorage.getItem(k) !== null, kScoreKey, kPatience);
    await moreFrames(page, 30);
    const peak = await page.evaluate(() => Module.pikotamaAudio.peak);
    check(peak === 0, `muted, the damage cue is silent (peak ${peak})`);
    check(await page.evaluate((k) => localStorage.getItem(k), kScoreKey) === '9\r\n', 'the score is stored as before');

    await page.reload();
    await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, kPatience);
    check(await muted(page) && await page.getAttribute('#mute-button', 'aria-pressed') === 'true',
          'a reload starts muted');
    await page.click('#mute-button');
    check(!(await muted(page)) && await page.evaluate((k) => localStorage.getItem(k), kSettingsKey) === 'muted=0\n',
          'the sound button turns the sound back on and keeps it');
    // The next game's damage cue is heard (a first game again, so that it saves).
    await page.evaluate((k) => localStorage.removeItem(k), kScoreKey);
    await page.reload();
    await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, kPatience);
    check(!(await muted(page)), 'a reload keeps the sound on');
    await startGame(page);
    await page.waitForFunction(() => Module.pikotamaAudio.peak > 1000, null, kPatience).catch(() => {});
    const heard = await page.evaluate(() => Module.pikotamaAudio.peak);
    check(heard > 1000, `with the sound on the damage cue reaches Web Audio (peak ${heard})`);
    check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    await page.close();
  }

  // Full screen and the window: whole scales where they fill 70 % of the
  // room's height, else the sharp size that fills it.
  {
    const { page, errors } = await openGame(context, server.url);
    await startGame(page);  // a picture with colour in it
    // Counted after the page's own listener has placed the picture.
    await page.evaluate(() => {
      window.fullScreenChanges = 0;
      document.addEventListener('fullscreenchange', () => window.fullScreenChanges++);
    });
    const fullScreenChange = async (inOrOut) => {
      const before = await page.evaluate(() => window.fullScreenChanges);
      await page.keyboard.press('F11');
      await page.waitForFunction(([n, full]) => window.fullScreenChanges > n && !!document.fullscreenElement === full,
                                 [before, inOrOut], kPatience);
    };
    for (const [width, height] of [[1366, 768], [1920, 1080], [1280, 1024], [800, 600]]) {
      await page.setViewportSize({ width, height });
      await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height], kPatience);
      await fullScreenChange(true);
      const placedAsTheRuleSays = async (where) => {
        const got = await page.evaluate(() => {
          const picture = document.getElementById('picture');
          const sharp = document.getElementById('sharp'), box = picture.getBoundingClientRect();
          return { room: pikotamaLayout.room, placed: Module.pikotamaPlacement, box: [box.width, box.height],
                   sharp: sharp && [sharp.width, sharp.height] };
        });
        const [roomWidth, roomHeight] = got.room;
        const whole = Math.max(1, Math.floor(Math.min(roomWidth / 300, roomHeight / 403)));
        const wanted = 10 * 403 * whole >= 7 * roomHeight ? [300 * whole, 403 * whole]
                     : roomHeight * 300 <= roomWidth * 403 ? [Math.floor((2 * roomHeight * 300 + 403) / 806), roomHeight]
                     : [roomWidth, Math.floor((2 * roomWidth * 403 + 300) / 600)];
        const { placed, box } = got;
        const sharpRight = placed.scale === 0 ? got.sharp && got.sharp[0] === placed.width && got.sharp[1] === placed.height
                                              : got.sharp === null;
        check(placed.width === wanted[0] && placed.height === wanted[1] && box[0] === placed.width &&
              box[1] === placed.height && sharpRight,
              `${where} ${width} x ${height}: ${placed.width} x ${placed.height} ` +
              `(${placed.scale ? placed.scale + 'x' : 'sharp'}) in ${roomWidth} x ${roomHeight}`);
        return placed;
      };
      const placed = await placedAsTheRuleSays('full screen');
      if (placed.scale === 0) {
        // The sharp picture is the game's, in its colours: at the middle of
        // each game pixel's block, that pixel (only block edges blend).
        const same = await page.evaluate(() => {
          const game = document.getElementById('screen'), sharp = document.getElementById('sharp');
          const g = game.getContext('2d').getImageData(0, 0, game.width, game.height).data;
          const s = sharp.getContext('2d').getImageData(0, 0, sharp.width, sharp.height).data;
          let n = 0, lit = 0;
          for (let y = 0; y < game.height; y++)
            for (let x = 0; x < game.width; x++) {
              const i = 4 * (y * game.width + x);
              const sx = Math.floor((x + 0.5) * sharp.width / game.width);
              const sy = Math.floor((y + 0.5) * sharp.height / game.height);
              const j = 4 * (sy * sharp.width + sx);
              n += g[i] === s[j] && g[i + 1] === s[j + 1] && g[i + 2] === s[j + 2];
              lit += g[i] + g[i + 1] + g[i + 2] > 0;
            }
          return { share: n / (game.width * game.height), lit };
        });
        check(same.lit > 300 && same.share > 0.95,
              `the sharp picture is the game's (${(100 * same.share).toFixed(1)} % of block middles exact, ${same.lit} lit)`);
      }
      await fullScreenChange(false);
      await placedAsTheRuleSays('back from full screen');
    }
    check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    await page.close();
  }
} catch (e) {
  result.fail(e);
} finally {
  await context.close();
  await server.close();
}
result.finish();
