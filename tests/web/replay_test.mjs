// The page's replays in the system's Chromium: a game played with Chromium's
// key events is kept in localStorage as the last and the best game; the
// native replay driver finds it the same game (--check: it ends where and as
// the file says) and the native and wasm drivers trace it byte for byte, and
// it is left in RECORDED for the other hosts' drivers. The best game is
// watched from its button (fast-forwarded while the button is held), then a
// chosen file, a dropped one and a shared link, the player's keys steering
// nothing, and the page comes back to a fresh title screen after it;
// watching writes nothing. Every step waits for what the page does, never
// for a while.
// Usage: node replay_test.mjs SITE_DIR NATIVE_SIM RECORDED [WASM_SIM]
//   RECORDED: where the page's game is written (a replay file)
//   WASM_SIM: the replay driver for node (pikotama-sim.js), traced against the native one
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { kScoreKey, launch, openGame, playing, serveSite, tally } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const [nativeSim, recorded, wasmSim] = process.argv.slice(3);
if (!nativeSim || !recorded) {
  console.log('usage: node replay_test.mjs SITE_DIR NATIVE_SIM RECORDED [WASM_SIM]');
  process.exit(2);
}
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const kLast = 'pikotama/replays/last.pkr', kBest = 'pikotama/replays/best.pkr';
const t = tally();
const patience = { timeout: 120000, polling: 20 };
const server = await serveSite(site);
const context = await launch({ permissions: ['clipboard-read', 'clipboard-write'] });
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const watching = (page) => page.evaluate(() => document.body.classList.contains('watching'));
const frames = (page) => page.evaluate(() => Module.pikotamaFrames);
const shown = (page, selector) => page.locator(selector).isVisible();

// What a replay driver prints for ARGS, and its exit status; `driver` is a
// program or [program, script].
function run(driver, args) {
  const [program, ...first] = [].concat(driver);
  try {
    return { status: 0, out: execFileSync(program, [...first, ...args], { encoding: 'utf8', stdio: 'pipe' }) };
  } catch (e) {
    return { status: e.status ?? -1, out: String(e.stdout ?? '') + String(e.stderr ?? e) };
  }
}

// Holds `keys` until the page has shown `n` more frames.
async function hold(page, keys, n) {
  for (const key of keys) await page.keyboard.down(key);
  const from = await frames(page);
  await page.waitForFunction((end) => Module.pikotamaFrames >= end, from + n, patience);
  for (const key of keys) await page.keyboard.up(key);
}

// Waits until a watched game has come back to the title screen: the page
// started again, not watching, its first frames shown.
async function backToTitle(page) {
  await page.waitForFunction(
    () => !document.body.classList.contains('watching') && window.Module && Module.pikotamaFrames > 2, null, patience);
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pikotama-replay-'));
try {
  const { page, errors } = await openGame(context, server.url);
  t.check(!(await shown(page, '#replay-watch-best')) && !(await shown(page, '#replay-share')) &&
          !(await shown(page, '#replay-fast')) && (await shown(page, '#replay-open')),
          'nothing kept yet: only the button that opens a replay is shown');

  // A game through the keys as a player presses them: Space starts, the
  // arrows alone and together steer a while, Space again in play; then
  // hands off until the game is over.
  await hold(page, ['Space'], 20);
  t.check(await playing(page), 'Space started the game');
  await hold(page, ['ArrowRight'], 30);
  await hold(page, ['ArrowLeft', 'ArrowUp'], 25);
  await hold(page, ['ArrowDown'], 15);
  await hold(page, ['Space', 'ArrowRight'], 10);
  await page.waitForFunction((k) => localStorage.getItem(k) !== null, kLast, patience);
  const last = await stored(page, kLast);
  t.check(/^pikotama-replay 1\nseed \d+\nbest 0\nscore \d+\nframes \d+\n\d+ s\n[\s\S]*\d+ [lud]*r[lud]*s?\n[\s\S]*end\n$/.test(last),
          `the game is kept as the last game: ${last.split('\n').slice(0, 6).join(' | ')}`);
  t.check((await stored(page, kBest)) === last, 'it beat the best score: kept as the best game too');

  // The page's game on the native driver, and traced on both drivers.
  const file = path.join(dir, 'page.pkr');
  fs.writeFileSync(file, last);
  const verdict = run(nativeSim, ['--dir', root, '--check', file]);
  t.check(verdict.status === 0 && /^ok: score \d+ in \d+ frames/.test(verdict.out),
          `the native driver plays the page's game to its end: ${verdict.out.trim()}`);
  fs.mkdirSync(path.dirname(path.resolve(recorded)), { recursive: true });
  fs.writeFileSync(recorded, last);
  if (wasmSim) {
    const traces = [[nativeSim, 'native'], [[process.execPath, wasmSim], 'wasm']].map(([driver, name]) => {
      const trace = path.join(dir, `${name}.jsonl`);
      const { status, out } = run(driver, ['--dir', root, '--replay', file, '--trace', trace]);
      return status === 0 ? fs.readFileSync(trace) : Buffer.from(`${name}: ${out}`);
    });
    const lines = traces[0].toString().split('\n').length - 1;
    t.check(lines > 100 && traces[0].equals(traces[1]),
            `the native and wasm drivers trace the page's game byte for byte (${lines} frames)`);
  }
  await page.waitForFunction(() => !document.getElementById('replay-share').hidden, null, patience);
  t.check(await shown(page, '#replay-watch-best'), 'after a game over the page offers to share it and to watch it');
  t.check(errors.length === 0, `no console errors (${errors.join('; ')})`);
  const score = await stored(page, kScoreKey);

  // The best game from its button, the player's keys held all along.
  await Promise.all([page.waitForEvent('load', patience), page.click('#replay-watch-best')]);
  await page.waitForFunction(() => document.body.classList.contains('watching') && Module.pikotamaFrames > 2,
                             null, patience);
  t.check(true, 'the watch button starts the page again watching the best game');
  // Some frames on: the picture starts with the game's play.
  await page.keyboard.down('ArrowLeft');
  await page.waitForFunction(() => Module.pikotamaFrames > 20, null, patience);
  t.check(await playing(page), 'the watched game plays by itself');
  await page.keyboard.up('ArrowLeft');
  t.check(await shown(page, '#replay-fast'), 'while a game is watched the fast-forward button is shown');

  // Fast-forward while the button is held: more frames than the game's
  // pace allows in the same time of the page's clock (a frame every 14 ms).
  const box = await page.locator('#replay-fast').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const pace = async (n) => {
    const [from, start] = await page.evaluate(() => [Module.pikotamaFrames, performance.now()]);
    await page.waitForFunction((end) => Module.pikotamaFrames >= end, from + n, patience);
    const [to, end] = await page.evaluate(() => [Module.pikotamaFrames, performance.now()]);
    return (to - from) * 14 / (end - start);
  };
  await page.mouse.down();
  const fast = await pace(60);
  await page.mouse.up();
  t.timed(fast > 2, `held, the button runs the watched game ${fast.toFixed(1)} times the game's pace`);
  const normal = await pace(20);
  t.timed(normal <= 1.05, `let go, the game's own pace again (${normal.toFixed(2)})`);

  await backToTitle(page);
  t.check(!(await playing(page)), 'after the watched game the title screen comes back');
  t.check((await stored(page, kLast)) === last && (await stored(page, kBest)) === last &&
          (await stored(page, kScoreKey)) === score, 'watching wrote nothing');

  // A chosen file plays its game; the page starts again for it.
  const chosen = path.join(dir, 'best.pkr');
  fs.writeFileSync(chosen, last);
  await Promise.all([page.waitForEvent('load', patience), page.setInputFiles('#replay-file', chosen)]);
  await page.waitForFunction(() => document.body.classList.contains('watching'), null, patience);
  t.check(true, 'a chosen file is watched');

  // So is a file dropped on the page (another game, while that one plays).
  const dropped = fs.readFileSync(path.join(root, 'tests/replay/game_over.pkr'), 'utf8');
  await Promise.all([page.waitForEvent('load', patience), page.evaluate((text) => {
    const files = new DataTransfer();
    files.items.add(new File([text], 'game_over.pkr', { type: 'text/plain' }));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
  }, dropped)]);
  await page.waitForFunction((text) => document.body.classList.contains('watching') && Module.pikotamaWatched === text,
                             dropped, patience);
  t.check(true, 'a file dropped on the page is watched');

  // A shared link plays its game in another page.
  await page.click('#replay-share');
  await page.waitForFunction(() => window.pikotamaSharedLink, null, patience);
  const link = await page.evaluate(() => window.pikotamaSharedLink);
  t.check(/#replay=[zt]\.[A-Za-z0-9_-]+$/.test(link ?? ''),
          `the share button makes a link of the watched game (${(link ?? '').length} characters for ` +
          `${dropped.split('\n')[4]}, ${dropped.length} bytes)`);
  const copied = await page.evaluate(() => navigator.clipboard.readText()).catch((e) => String(e));
  const said = await page.locator('#replay-share').innerText();
  t.check(copied === link && /Link copied|コピーしました/.test(said), `the link is copied, and the button says so ("${said}")`);
  const other = await context.newPage();
  await other.goto(link);
  await other.waitForFunction(() => document.body.classList.contains('watching') && Module.pikotamaFrames > 2,
                              null, patience);
  t.check(!(await other.evaluate(() => location.hash)), 'the link opens the game to watch, its fragment gone');
  t.check((await other.evaluate(() => Module.pikotamaWatched)) === dropped, 'the link held the game, byte for byte');

  // A damaged link is said on the console, and the page plays as usual.
  const broken = await context.newPage();
  const warnings = [];
  broken.on('console', (m) => warnings.push(m.text()));
  await broken.goto(server.url + '#replay=z.AAAA');
  await broken.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience);
  const line = await broken.locator('#status').innerText();
  t.check(!(await watching(broken)) && warnings.some((w) => w.includes('cannot be watched')) &&
          /cannot be watched|再生できません/.test(line),
          `a damaged link is refused with a line on the page ("${line}"), the game plays`);
} catch (e) {
  t.fail(e);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
await context.close();
await server.close();
t.finish();
