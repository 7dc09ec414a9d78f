// The page and a real pikotama-board in the system's Chromium. Served by a
// plain static server the page shows nothing of a board. Served by the board
// (SQLite in a scratch folder, the built site beside it) the page offers to
// send a game after its game over, and the board plays it and answers with
// its rank; the name is kept for the next game; a game the board refuses
// (400, 413, 422) is said to the player and not kept; a game sent offline
// waits in localStorage and arrives when the page is online again, or when
// it is next started after the board was down; a game already on the board
// (409) counts as delivered and leaves the queue. The board link opens
// /board, and the board's link to a game plays it in the page.
// Every game is played with Chromium's keys to its real game over; every
// step waits for what the page does, never for a while.
// Usage: node board_test.mjs SITE_DIR BOARD_EXE
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { launch, openGame, playing, serveSite, startBoardProcess, tally } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const boardExe = process.argv[3];
if (!boardExe) {
  console.log('usage: node board_test.mjs SITE_DIR BOARD_EXE');
  process.exit(2);
}
const kLast = 'pikotama/replays/last.pkr', kName = 'pikotama/board/name', kQueue = 'pikotama/board/queue';
const t = tally();
const patience = { timeout: 120000, polling: 20 };
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'pikotama-board-web-'));

// The board on 127.0.0.1 (a free port, or `port` to come back where it was),
// its database in the scratch folder, the site beside it.
async function startBoard(port = 0) {
  return startBoardProcess(boardExe, ['--database', `sqlite:${path.join(scratch, 'board.db')}`, '--port', String(port),
                                      // ranked at once: review is tested in tests/board/
                                      '--site', site, '--rate', '6000', '--burst', '1000', '--review-top', '0']);
}

const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const queued = async (page) => JSON.parse((await stored(page, kQueue)) ?? '[]');
const status = (page) => page.evaluate(() => {
  const s = document.getElementById('board-status');
  return s.hidden ? '' : `${s.className}: ${s.innerText.trim()}`;
});
const offered = (page) => page.locator('#board-name').isVisible();
const boardGames = async (board) => (await (await fetch(board.url + 'api/v1/board')).json()).games;

// Space starts, a short steer left, then hands off: the game ends by itself.
// Waits for the game's over and its replay kept (the page's offer, where a
// board is). Each game steers for a number of frames of its own, so that no
// two are the same game: the game at the page's fixed clock is decided by
// its keys alone (Space is not read in play), and the board answers a game
// it already holds with 409.
let played = 0;
async function playToGameOver(page) {
  const before = await stored(page, kLast);
  const from = await page.evaluate(() => Module.pikotamaFrames);
  const game = played++;
  await page.keyboard.down('Space');
  await page.waitForFunction((f) => Module.pikotamaFrames > f, from + 20 + 10 * game, patience);
  await page.keyboard.up('Space');
  const steer = await page.evaluate(() => Module.pikotamaFrames);
  await page.keyboard.down('ArrowLeft');
  await page.waitForFunction((f) => Module.pikotamaFrames > f, steer + 4 + 8 * game, patience);
  await page.keyboard.up('ArrowLeft');
  await page.waitForFunction(([k, b]) => { const v = localStorage.getItem(k); return v !== null && v !== b; },
                             [kLast, before], patience);
  return stored(page, kLast);
}

// Sends what the page offers under `name`: the answer line once it is final.
async function send(page, name) {
  await page.fill('#board-name', name);
  await page.click('#board-send');
  await page.waitForFunction(() => {
    const s = document.getElementById('board-status');
    return !s.hidden && !/送っています|Sending/.test(s.innerText);
  }, null, patience);
  return status(page);
}

// A game offered without playing it: `text` as the kept replay.
const offerText = (page, text) => page.evaluate(([k, text]) => {
  localStorage.setItem(k, text);
  window.dispatchEvent(new Event('pikotama-replay-kept'));
}, [kLast, text]);

let board = null;
try {
  // A plain static server: no board, nothing of one, no error.
  {
    const server = await serveSite(site);
    const context = await launch({ locale: 'en-US' });
    try {
      const { page, errors } = await openGame(context, server.url);
      await page.waitForFunction(() => window.pikotamaBoard !== undefined, null, patience);
      await playToGameOver(page);
      t.check(await page.evaluate(() => window.pikotamaBoard) === 'none' && await page.locator('#board').isHidden(),
              'on a static server the page shows nothing of a board, even after a game over');
      t.check(errors.length === 0, `static server: no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    } finally {
      await context.close();
      await server.close();
    }
  }

  board = await startBoard();
  const context = await launch({ locale: 'en-US' });
  try {
    // A game played to its end, sent, ranked.
    const { page, errors } = await openGame(context, board.url);
    await page.waitForFunction(() => window.pikotamaBoard === 'found', null, patience);
    t.check(await page.locator('#board-link').isVisible() && !(await offered(page)),
            'served by the board: its link shows, no offer before a game over');
    const first = await playToGameOver(page);
    await page.waitForFunction(() => !document.getElementById('board-name').hidden, null, patience);
    t.check(await page.evaluate(() => document.getElementById('board-name').value) === '',
            'after the game over the page offers to send it, the name field empty the first time');
    const score = Number(/\nscore (\d+)\n/.exec(first)[1]);
    const answer = await send(page, '  Tester ピコ  ');
    t.check(answer === `done: On the board at rank 1 with ${score} points!`, `the board ranks the game: "${answer}"`);
    let onBoard = await boardGames(board);
    t.check(onBoard.length === 1 && onBoard[0].name === 'Tester ピコ' && onBoard[0].score === score,
            `the board holds it: ${JSON.stringify(onBoard.map((g) => [g.name, g.score]))}`);
    t.check(await stored(page, kName) === 'Tester ピコ' && !(await offered(page)) && (await queued(page)).length === 0,
            'the name is kept, the offer gone, nothing waits');
    t.check(await page.evaluate(() => document.activeElement === document.body),
            'after sending, the keys are the game\'s');
    t.check(errors.length === 0, `no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);

    // The next page: the name comes back; keys typed in it are the field's
    // (m would mute the game).
    await page.reload();
    await page.waitForFunction(() => window.pikotamaBoard === 'found' && Module.pikotamaFrames > 2, null, patience);
    const second = await playToGameOver(page);
    await page.waitForFunction(() => !document.getElementById('board-name').hidden, null, patience);
    t.check(await page.evaluate(() => document.getElementById('board-name').value) === 'Tester ピコ',
            'the next game over offers the kept name');
    await page.click('#board-name');
    await page.keyboard.press('End');
    await page.keyboard.type(' m2');
    const frames = await page.evaluate(() => Module.pikotamaFrames);
    await page.waitForFunction((f) => Module.pikotamaFrames > f + 10, frames, patience);
    t.check(await page.evaluate(() => document.getElementById('board-name').value) === 'Tester ピコ m2' &&
            !(await page.evaluate(() => document.body.classList.contains('muted'))),
            'keys typed in the name go to the field, not to the game');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /rank/.test(document.getElementById('board-status').innerText), null, patience);
    onBoard = await boardGames(board);
    t.check(onBoard.length === 2 && onBoard.some((g) => g.name === 'Tester ピコ m2'), 'Enter in the name sends the game');

    // What the board refuses is said and not kept: a doctored score (422), a
    // name with a control character (400), a file past 64 KiB (413).
    const doctored = second.replace(/\nscore (\d+)\n/, (_, s) => `\nscore ${Number(s) + 1}\n`);
    for (const [what, text, name, line] of [
      ['422', doctored, 'Tester', /^refused: Not accepted: the game scores \d+, not the \d+ the replay claims$/],
      ['400', second, 'Bell\u0007', /^refused: Not accepted: .*name/],
      ['413', second + '#'.repeat(70000), 'Tester', /^refused: Not accepted: the request is larger than the board takes$/],
    ]) {
      await offerText(page, text);
      const said = await send(page, name);
      t.check(line.test(said) && (await queued(page)).length === 0, `${what}: "${said.slice(0, 120)}", nothing waits`);
    }
    t.check((await boardGames(board)).length === 2, 'the board kept none of them');

    // Offline: the game waits, and arrives once the page is online again.
    await page.reload();
    await page.waitForFunction(() => window.pikotamaBoard === 'found' && Module.pikotamaFrames > 2, null, patience);
    await context.setOffline(true);
    const third = await playToGameOver(page);
    await page.waitForFunction(() => !document.getElementById('board-name').hidden, null, patience);
    const offline = await send(page, 'Offline');
    const waiting = await queued(page);
    t.check(/^: Offline/.test(offline) && waiting.length === 1 && waiting[0].replay === third &&
            waiting[0].name === 'Offline', `offline the game waits in localStorage: "${offline}"`);
    await context.setOffline(false);
    await page.waitForFunction((k) => localStorage.getItem(k) === null, kQueue, patience);
    onBoard = await boardGames(board);
    t.check(onBoard.some((g) => g.name === 'Offline') && /^done: On the board at rank/.test(await status(page)),
            'online again, the waiting game arrives and its rank is shown');

    // A game already on the board counts as delivered: it leaves the queue.
    await page.evaluate(([k, g]) => localStorage.setItem(k, JSON.stringify([g])), [kQueue, waiting[0]]);
    await context.setOffline(true);
    await context.setOffline(false);
    await page.waitForFunction((k) => localStorage.getItem(k) === null, kQueue, patience);
    t.check(await status(page) === 'done: This game is already on the board.' &&
            (await boardGames(board)).length === 3, 'a game sent twice (409) is delivered, once on the board');

    // The board down: the game waits, and goes with the page's next start.
    await page.reload();
    await page.waitForFunction(() => window.pikotamaBoard === 'found' && Module.pikotamaFrames > 2, null, patience);
    await board.stop();
    const fourth = await playToGameOver(page);
    await page.waitForFunction(() => !document.getElementById('board-name').hidden, null, patience);
    const down = await send(page, 'Later');
    t.check(/^: Offline/.test(down) && (await queued(page)).some((g) => g.replay === fourth),
            `the board down, the game waits: "${down}"`);
    board = await startBoard(board.port);
    await page.reload();
    await page.waitForFunction((k) => window.pikotamaBoard === 'found' && localStorage.getItem(k) === null, kQueue,
                               patience);
    t.check((await boardGames(board)).some((g) => g.name === 'Later'), 'the page\'s next start sends it');

    // The board link opens the board; its link to a game plays it here.
    await Promise.all([page.waitForURL(/\/board$/, patience), page.click('#board-link')]);
    t.check(/Board/.test(await page.title()) && await page.locator('td', { hasText: 'Tester ピコ m2' }).count() === 1,
            'the board link opens /board, which lists the games');
    const watch = page.locator('tr', { hasText: 'Tester ピコ m2' }).locator('a', { hasText: 'Watch' });
    const href = await watch.getAttribute('href');
    // One page: the link's game is fetched before the game runs.
    await Promise.all([page.waitForURL((url) => url.pathname === '/', patience), watch.click()]);
    await page.waitForFunction(() => window.Module && document.body.classList.contains('watching') &&
                               Module.pikotamaFrames > 40, null, patience);
    t.check(/^\/#game=\d+$/.test(href) && await page.evaluate(() => location.hash) === '' && await playing(page),
            `the board's link ${href} plays that game in the page`);
    await page.waitForFunction(() => !document.body.classList.contains('watching') && Module.pikotamaFrames > 2,
                               null, patience);
    t.check(!(await offered(page)), 'a watched game is not offered for sending');
    const broken = await context.newPage();
    const warnings = [];
    broken.on('console', (m) => warnings.push(m.text()));
    await broken.goto(board.url + '#game=999999');
    await broken.waitForFunction(() => window.Module && Module.pikotamaFrames > 2 && location.hash === '', null,
                                 patience);
    t.check(warnings.some((w) => /Game 999999 of the board cannot be watched/.test(w)) &&
            /999999/.test(await broken.locator('#status').innerText()) &&
            !(await broken.evaluate(() => document.body.classList.contains('watching'))),
            'a link to no game is said on the page and the console, and the page plays as usual');
  } finally {
    await context.close();
  }
} catch (e) {
  t.fail(e);
}
if (board) await board.stop();
fs.rmSync(scratch, { recursive: true, force: true });
t.finish();
