// Today's game in the page, in the system's Chromium. The page's clock is
// the test's (launch(): 2026-01-01 in UTC, the day worked out here as
// docs/daily.md publishes it, with node's SHA-256): the button "Today's game"
// starts the page again playing that day's game, marked beside the picture
// with its day; played hands off to its end, it is kept in localStorage as
// version 2 naming the day with the day's seed, which the native driver plays
// to its end. D on the title screen does the same, and the game after
// today's, asked for on the game-over screen, is an ordinary one again.
// Usage: node today_test.mjs SITE_DIR NATIVE_SIM
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { kSeedTime, launch, openGame, playing, serveSite, tally } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const nativeSim = process.argv[3];
if (!nativeSim) {
  console.log('usage: node today_test.mjs SITE_DIR NATIVE_SIM');
  process.exit(2);
}
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const kLast = 'pikotama/replays/last.pkr';
const day = new Date(kSeedTime).toISOString().slice(0, 10);
const seed = createHash('sha256').update('pikotama-daily-' + day).digest().readUInt32BE(0);
const t = tally();
const patience = { timeout: 120000, polling: 20 };
const server = await serveSite(site);
const context = await launch();
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const marked = async (page) =>
  (await page.locator('#today-mark').isVisible()) && (await page.locator('#today-mark').innerText()).includes(day);
const started = (page) => page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience);
const afterFrames = async (page, n) => {
  const from = await page.evaluate(() => Module.pikotamaFrames);
  await page.waitForFunction((end) => Module.pikotamaFrames >= end, from + n, patience);
};

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pikotama-today-'));
try {
  const { page, errors } = await openGame(context, server.url);
  t.check(await page.locator('#today-play').isVisible(), "the page offers today's game");
  t.check(!(await page.locator('#today-mark').isVisible()), "an ordinary game is not marked as today's");

  await Promise.all([page.waitForEvent('load', patience), page.click('#today-play')]);
  await started(page);
  t.check(await marked(page), `the button starts the page again on today's game, marked ${day} beside the picture`);
  await page.keyboard.down('Space');
  await afterFrames(page, 20);
  await page.keyboard.up('Space');
  t.check(await playing(page), "Space started today's game");
  await page.waitForFunction((k) => localStorage.getItem(k) !== null, kLast, patience);
  const last = await stored(page, kLast);
  t.check(last.startsWith(`pikotama-replay 2\nseed ${seed}\ndaily ${day}\n`),
          `today's game is kept naming its day with the day's seed ${seed}: ${last.split('\n').slice(0, 3).join(' | ')}`);
  const file = path.join(dir, 'today.pkr');
  fs.writeFileSync(file, last);
  let verdict;
  try {
    verdict = execFileSync(nativeSim, ['--dir', root, '--check', file], { encoding: 'utf8', stdio: 'pipe' });
  } catch (e) {
    verdict = String(e.stdout ?? '') + String(e.stderr ?? e);
  }
  t.check(/^ok: score \d+ in \d+ frames/.test(verdict), `the native driver plays it to its end: ${verdict.trim()}`);

  // Play again after a second of the game-over screen: an ordinary game.
  await afterFrames(page, 100);
  await Promise.all([page.waitForEvent('load', patience), page.keyboard.press('Enter')]);
  await started(page);
  t.check(!(await page.locator('#today-mark').isVisible()), "the game after today's is an ordinary one, unmarked");

  // D on its title screen: today's game again.
  await Promise.all([page.waitForEvent('load', patience), page.keyboard.press('KeyD')]);
  await started(page);
  t.check(await marked(page), "D on the title screen starts the page again on today's game");
  t.check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
} catch (e) {
  t.fail(e);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
await context.close();
await server.close();
t.finish();
