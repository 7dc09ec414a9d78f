// Links to a game as players open them, in the system's Chromium: a shared
// link (#replay=) opened in a new tab, a board's Watch link (#game=ID, its
// file from the board that serves the page), and either pasted into the tab
// that already shows the page; each in a fresh profile and in one that has
// visited before (its service worker serving the site), five times over:
// every try plays its game. A game that stood 30 s on its title screen
// shows its play at once; a watched game ends at a fresh title screen by
// Escape and by the Stop button. A link or file that is no game is refused
// with a line on the page, and the page plays. Every step waits for what the page
// does, never for a while.
// Usage: node links_test.mjs SITE_DIR NATIVE_SIM
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { launch, openGame, playing, serveSite, tally } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const nativeSim = process.argv[3];
if (!nativeSim) {
  console.log('usage: node links_test.mjs SITE_DIR NATIVE_SIM');
  process.exit(2);
}
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const t = tally();
const patience = { timeout: 60000, polling: 20 };
const kTries = 5;

// Two games: one shared as a link, one on the "board".
const shared = fs.readFileSync(path.join(root, 'tests/replay/game_over.pkr'), 'utf8');
const boardGame = fs.readFileSync(path.join(root, 'tests/replay/pickups.pkr'), 'utf8');
const kGameId = 7;
const fragmentOf = (text) => '#replay=z.' + zlib.deflateRawSync(Buffer.from(text)).toString('base64url');

// A game that stood 30 s on its title screen, recorded by the native driver.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'pikotama-links-'));
fs.cpSync(path.join(path.dirname(nativeSim), 'dat'), path.join(scratch, 'dat'), { recursive: true });
fs.writeFileSync(path.join(scratch, 'sav.dat'), '0\r\n');
fs.writeFileSync(path.join(scratch, 'title.keys'), '# seed 388 frames 4000\n2143-2145 space\n');
execFileSync(nativeSim, ['--dir', scratch, '--seed', '388', '--frames', '4000', '--keys',
                         path.join(scratch, 'title.keys'), '--record', path.join(scratch, 'title.pkr')]);
const waited = fs.readFileSync(path.join(scratch, 'title.pkr'), 'utf8');

const server = await serveSite(site, { routes: { [`/api/v1/games/${kGameId}/replay`]: boardGame } });
const links = [
  { name: 'a shared link', fragment: fragmentOf(shared), game: shared },
  { name: "a board's Watch link", fragment: `#game=${kGameId}`, game: boardGame },
];

// Whether the page plays `game`: watching it, its play on the picture.
async function plays(page, game) {
  await page.waitForFunction((text) => document.body.classList.contains('watching') &&
                             Module.pikotamaWatched === text && Module.pikotamaFrames > 10, game, patience);
  return (await playing(page)) && (await page.evaluate(() => location.hash)) === '';
}

// A profile that has visited the page: its service worker controls the page.
async function warmContext() {
  const context = await launch();
  const { page } = await openGame(context, server.url);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await page.waitForFunction(() => navigator.serviceWorker.controller && window.Module && Module.pikotamaFrames > 2,
                             null, patience);
  await page.close();
  return context;
}

try {
  for (const warm of [false, true]) {
    const profile = warm ? 'a profile that visited before' : 'a fresh profile';
    let warmed = warm ? await warmContext() : null;
    try {
      for (const link of links) {
        for (const how of ['opened in a new tab', 'pasted into the open tab']) {
          let played = 0;
          const misses = [];
          for (let i = 0; i < kTries; i++) {
            const context = warmed ?? await launch();
            try {
              let page;
              if (how === 'opened in a new tab') {
                page = await context.newPage();
                await page.goto(server.url + link.fragment);
              } else {
                ({ page } = await openGame(context, server.url));
                await Promise.all([page.waitForEvent('load', patience), page.goto(server.url + link.fragment)]);
              }
              if (await plays(page, link.game)) played++;
              else misses.push(i);
              await page.close();
            } catch (e) {
              misses.push(`${i}: ${e.message.split('\n')[0]}`);
            } finally {
              if (!warmed) await context.close();
            }
          }
          t.check(played === kTries, `${link.name} ${how}, ${profile}: ${played} of ${kTries} tries play its game` +
                                     (misses.length ? ` (missed: ${misses.join('; ')})` : ''));
        }
      }
    } finally {
      if (warmed) await warmed.close();
      warmed = null;
    }
  }

  const context = await launch();
  try {
    // The 30 s on the title screen pass at once: play shows within a second
    // of the game's start, and the title screen never does.
    const page = await context.newPage();
    await page.goto(server.url + fragmentOf(waited));
    await page.waitForFunction(() => window.Module && Module.pikotamaFrames >= 1, null, patience);
    const [ran, first] = await page.evaluate(() =>
      ['pikotama-run', 'pikotama-first-frame'].map((m) => performance.getEntriesByName(m)[0]?.startTime ?? NaN));
    const inPlay = await playing(page);
    t.check(inPlay, 'a game that stood 30 s on its title screen shows its play from its first picture');
    t.timed(first - ran < 1000, `its play shows ${(first - ran).toFixed(0)} ms after the game started`);
    t.check(await page.locator('#replay-mark').isVisible() && !(await page.locator('#how-to').isVisible()),
            'while it is watched, the page says it is a replay');

    // Escape and the Stop button end a watch at a fresh title screen.
    for (const [name, stop] of [['Escape', () => page.keyboard.press('Escape')],
                                ['the Stop button', () => page.click('#replay-stop')]]) {
      await Promise.all([page.waitForEvent('load', patience), page.goto(server.url + fragmentOf(shared))]);
      await plays(page, shared);
      await Promise.all([page.waitForEvent('load', patience), stop()]);
      await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 5, null, patience);
      t.check(!(await page.evaluate(() => document.body.classList.contains('watching'))) && !(await playing(page)) &&
              !(await page.locator('#replay-mark').isVisible()),
              `${name} ends the watched game at a fresh title screen`);
    }

    // Links that are no game: refused with one line on the page; the page plays.
    for (const [name, fragment] of [['a damaged link', '#replay=z.AAAA'], ['a foreign link', '#replay=<img src=x onerror=alert(1)>'],
                                    ['a link too long', '#replay=t.' + 'A'.repeat(1500000)], ['a link of text that is no replay',
                                    '#replay=t.' + Buffer.from('<b>hello</b>').toString('base64url')],
                                    ['a board link to no game', '#game=12345']]) {
      const other = await context.newPage();
      const dialogs = [];
      other.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
      await other.goto(server.url + fragment);
      await other.waitForFunction(() => window.Module && Module.pikotamaFrames > 2 &&
                                  !document.getElementById('status').hidden, null, patience);
      const line = await other.locator('#status').innerText();
      t.check(!(await other.evaluate(() => document.body.classList.contains('watching'))) &&
              line.split('\n').length === 1 && /cannot be watched/.test(line) && dialogs.length === 0 &&
              (await other.locator('#status *').count()) === 2,
              `${name} is refused with a line ("${line.slice(0, 90)}"), and the page plays`);
      await other.close();
    }

    // So are files that are no game: cut short, or larger than any replay.
    const files = await context.newPage();
    await files.goto(server.url);
    await files.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience);
    for (const [name, bytes, reloads] of [['a file cut short', shared.slice(0, 60), true],
                                          ['a file of 2 MiB', 'x'.repeat(2 << 20), false]]) {
      const file = { name: 'game.pkr', mimeType: 'text/plain', buffer: Buffer.from(bytes) };
      const chosen = files.setInputFiles('#replay-file', file);
      await (reloads ? Promise.all([files.waitForEvent('load', patience), chosen]) : chosen);
      await files.waitForFunction(() => window.Module && Module.pikotamaFrames > 2 &&
                                  !document.getElementById('status').hidden, null, patience);
      const line = await files.locator('#status').innerText();
      t.check(!(await files.evaluate(() => document.body.classList.contains('watching'))) &&
              /cannot be watched|no replay/.test(line), `${name} is refused with a line ("${line.slice(0, 90)}")`);
    }
  } finally {
    await context.close();
  }
} catch (e) {
  t.fail(e);
} finally {
  fs.rmSync(scratch, { recursive: true, force: true });
}
await server.close();
t.finish();
