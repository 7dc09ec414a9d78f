// The page's replays in the system's Chromium: a game played with Chromium's
// key events is kept in localStorage as the last and the best game, and the
// native replay driver finds it the same game (--check: it ends where and as
// the file says); the best game is watched from its button, a chosen file
// and a shared link, the player's keys steering nothing, and the page comes
// back to a fresh title screen after it; watching writes nothing.
// Every step waits for what the page does, never for a while.
// Usage: node replay_test.mjs SITE_DIR NATIVE_SIM
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { kScoreKey, launch, openGame, playing, serveSite, tally } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const nativeSim = process.argv[3];
if (!nativeSim) {
  console.log('usage: node replay_test.mjs SITE_DIR NATIVE_SIM');
  process.exit(2);
}
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const kLast = 'pikotama/replays/last.pkr', kBest = 'pikotama/replays/best.pkr';
const t = tally();
const patience = { timeout: 120000, polling: 20 };
const server = await serveSite(site);
const context = await launch();
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const watching = (page) => page.evaluate(() => document.body.classList.contains('watching'));

// The native driver's verdict on a replay, with the game's own data.
function nativeCheck(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pikotama-replay-'));
  try {
    fs.writeFileSync(path.join(dir, 'game.pkr'), text);
    return execFileSync(nativeSim, ['--dir', root, '--check', path.join(dir, 'game.pkr')], { encoding: 'utf8' });
  } catch (e) {
    return String(e.stdout ?? '') + String(e.stderr ?? e);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Waits until a watched game has come back to the title screen: the page
// started again, not watching, its first frames shown.
async function backToTitle(page) {
  await page.waitForFunction(
    () => !document.body.classList.contains('watching') && window.Module && Module.pikotamaFrames > 2, null, patience);
}

try {
  const { page, errors } = await openGame(context, server.url);
  t.check(await page.locator('#replay-watch-best').isHidden(), 'no best game kept: its button is hidden');
  // Space starts, a while of Right, then hands off until the game is over.
  await page.keyboard.down('Space');
  await page.waitForFunction(() => Module.pikotamaFrames > 20, null, patience);
  t.check(await playing(page), 'Space started the game');
  await page.keyboard.up('Space');
  await page.keyboard.down('ArrowRight');
  const from = await page.evaluate(() => Module.pikotamaFrames);
  await page.waitForFunction((f) => Module.pikotamaFrames > f + 30, from, patience);
  await page.keyboard.up('ArrowRight');
  await page.waitForFunction((k) => localStorage.getItem(k) !== null, kLast, patience);
  const last = await stored(page, kLast);
  t.check(/^pikotama-replay 1\nseed \d+\nbest 0\nscore \d+\nframes \d+\n\d+ s\n[\s\S]*\d+ [lud]*r[lud]*s?\n[\s\S]*end\n$/.test(last),
          `the game is kept as the last game: ${last.split('\n').slice(0, 6).join(' | ')}`);
  t.check((await stored(page, kBest)) === last, 'it beat the best score: kept as the best game too');
  const verdict = nativeCheck(last);
  t.check(/^ok: score \d+ in \d+ frames/.test(verdict), `the native driver plays the page's game to its end: ${verdict.trim()}`);
  await page.waitForFunction(() => !document.getElementById('replay-share').hidden, null, patience);
  t.check(true, 'after a game over the page offers to share it');
  t.check(errors.length === 0, `no console errors (${errors.join('; ')})`);
  const score = await stored(page, kScoreKey);

  // The best game from its button, the player's keys held all along.
  await Promise.all([page.waitForEvent('load', patience), page.click('#replay-watch-best')]);
  await page.waitForFunction(() => document.body.classList.contains('watching') && Module.pikotamaFrames > 2,
                             null, patience);
  t.check(true, 'the watch button starts the page again watching the best game');
  await page.keyboard.down('ArrowLeft');
  await page.waitForFunction(() => Module.pikotamaFrames > 40, null, patience);
  t.check(await playing(page), 'the watched game plays by itself');
  await page.keyboard.up('ArrowLeft');
  await backToTitle(page);
  t.check(!(await playing(page)), 'after the watched game the title screen comes back');
  t.check((await stored(page, kLast)) === last && (await stored(page, kBest)) === last &&
          (await stored(page, kScoreKey)) === score, 'watching wrote nothing');

  // A chosen file plays its game.
  const file = path.join(os.tmpdir(), `pikotama-best-${process.pid}.pkr`);
  fs.writeFileSync(file, last);
  // The page starts again for it: waited for before looking.
  await Promise.all([page.waitForEvent('load', patience), page.setInputFiles('#replay-file', file)]);
  fs.rmSync(file);

  await page.waitForFunction(() => document.body.classList.contains('watching'), null, patience);
  t.check(true, 'a chosen file is watched');

  // A shared link plays its game in another page.
  await page.click('#replay-share');
  const link = await page.evaluate(() => window.pikotamaSharedLink);
  t.check(/#replay=[zt]\.[A-Za-z0-9_-]+$/.test(link ?? ''), `the share button makes a link (${(link ?? '').length} characters)`);
  const other = await context.newPage();
  await other.goto(link);
  await other.waitForFunction(() => document.body.classList.contains('watching') && Module.pikotamaFrames > 2,
                              null, patience);
  t.check(!(await other.evaluate(() => location.hash)), 'the link opens the game to watch, its fragment gone');

  // A damaged link is said on the console, and the page plays as usual.
  const broken = await context.newPage();
  const warnings = [];
  broken.on('console', (m) => warnings.push(m.text()));
  await broken.goto(server.url + '#replay=z.AAAA');
  await broken.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience);
  t.check(!(await watching(broken)) && warnings.some((w) => w.includes('cannot be watched')),
          'a damaged link is refused with a line, the game plays');
} catch (e) {
  t.fail(e);
}
await context.close();
await server.close();
t.finish();
