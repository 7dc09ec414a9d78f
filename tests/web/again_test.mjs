// Playing again in the page, in the system's Chromium: after a real game
// over, a fresh Space, a fresh Enter or a tap on the picture (a phone's
// touch screen) starts a new run: the page starts again at its title screen,
// showing the best score the game before stored, and its next game is
// recorded as a new one that saw that score. Space held from before the game
// over starts nothing however long it repeats. Each kind of press plays
// the game at 388 ms past midnight, which hands off ends by itself after
// 369 frames with 9 points. Every step waits for what the page does; the
// second the game-over screen stands before it takes a press is counted in
// the page's frames (each at least 14 ms of its clock).
// Usage: node again_test.mjs SITE_DIR
import path from 'node:path';
import { kScoreKey, launch, lime, lit, openGame, pixels, playing, serveSite, tally } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const t = tally();
const patience = { timeout: 120000, polling: 20 };
const kLast = 'pikotama/replays/last.pkr';
const kSecond = 80;  // frames: more than the 1,000 ms the game-over screen holds presses off
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const frames = (page) => page.evaluate(() => Module.pikotamaFrames);
const afterFrames = async (page, n) => {
  const from = await frames(page);
  await page.waitForFunction((end) => Module.pikotamaFrames >= end, from + n, patience);
};
// The title screen's best-score line, where the title shows it.
const bestLine = (page) => pixels(page, 100, 115, 140, 25);

// A tap on the middle of the picture, through the touch screen.
async function tap(page) {
  const cdp = await page.context().newCDPSession(page);
  const box = await page.locator('#screen').boundingBox();
  const point = { x: box.x + box.width / 2, y: box.y + box.height * 0.6, id: 1 };
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// How each kind of player starts a game and asks for another.
const kinds = [
  { name: 'Space', options: {}, press: (page) => page.keyboard.press('Space') },
  { name: 'Enter', options: {}, press: (page) => page.keyboard.press('Enter') },
  { name: 'a tap', options: phone, press: tap },
];

const server = await serveSite(site);
try {
  for (const kind of kinds) {
    const context = await launch({ ...kind.options, locale: 'en-US' });
    try {
      const { page, errors } = await openGame(context, server.url);
      const firstTitle = await bestLine(page);
      // Started by Space held (or a tap), then hands off to the game over.
      if (kind.press === tap) await tap(page);
      else await page.keyboard.down('Space');
      // The game kept, and its score (written a moment later, under the score's lock).
      await page.waitForFunction((keys) => keys.every((k) => localStorage.getItem(k) !== null), [kLast, kScoreKey],
                                 patience);
      t.check(await stored(page, kScoreKey) === '9\r\n', `${kind.name}: the game is over with its 9 points`);
      // A page that starts again loses this mark.
      await page.evaluate(() => { window.pikotamaSameRun = true; });
      await afterFrames(page, kSecond);
      if (kind.press !== tap) {
        // Space held through the game over, repeating: no new run.
        await page.keyboard.down('Space');
        await page.keyboard.down('Space');
        await afterFrames(page, 10);
        await page.keyboard.up('Space');
        await afterFrames(page, 10);
        t.check(await page.evaluate(() => window.pikotamaSameRun === true),
                `${kind.name}: Space held from before the game over starts nothing`);
      }
      const loaded = page.waitForEvent('load', patience);
      await kind.press(page);
      await loaded;
      await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience);
      const title = await bestLine(page);
      t.check(!(await page.evaluate(() => window.pikotamaSameRun)) && !(await playing(page)) &&
              lit(title, lime) > 20 && JSON.stringify(title) !== JSON.stringify(firstTitle),
              `${kind.name}: a new run begins at the title screen, showing a best score it did not show before`);

      // The new run reads the best score again, as a page opened now does.
      const fresh = await context.newPage();
      await fresh.goto(server.url);
      await fresh.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience);
      t.check(JSON.stringify(await bestLine(fresh)) === JSON.stringify(title),
              `${kind.name}: the title shows the stored best score, as a page opened anew shows it`);
      await fresh.close();

      // Its game is a new one, recorded with the best score it started with.
      if (kind.press === tap) await tap(page);
      else await page.keyboard.down('Space');
      await page.waitForFunction((k) => /\nbest 9\n/.test(localStorage.getItem(k) ?? ''), kLast, patience);
      const again = await stored(page, kLast);
      t.check(/^pikotama-replay 1\nseed \d+\nbest 9\nscore 9\n/.test(again),
              `${kind.name}: the new run plays a game of its own to the end, having read the best score 9`);
      if (kind.press !== tap) await page.keyboard.up('Space');
      t.check(errors.length === 0, `${kind.name}: no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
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
