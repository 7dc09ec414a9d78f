// The board's own page in the system's Chromium, as a player of the Linux or
// Windows game meets it: they choose the replay file their game kept in the
// page's form and send it, and the answer is the board page with their rank
// (not raw JSON: the page's referrer policy leaves the browser's Origin
// whole, and the board knows its own page by it). The same form on another
// site's page, with its origin shown or hidden, is refused, answered by the
// board page with the reason. axe-core finds nothing serious or critical on
// /board, empty or with games.
// Usage: node board_form_test.mjs SITE_DIR BOARD_EXE
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import AxeBuilder from '@axe-core/playwright';
import { launch, startBoardProcess, tally } from './support.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.argv[2] ?? 'build-web/site');
const boardExe = process.argv[3];
if (!boardExe) {
  console.log('usage: node board_form_test.mjs SITE_DIR BOARD_EXE');
  process.exit(2);
}
// A game kept by the game: a true one, played to its game over.
const keptReplay = path.join(here, '..', '..', 'fuzz', 'corpus', 'replay', 'good-game_over.pkr');
const t = tally();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'pikotama-board-form-'));

async function startBoard() {
  // Its games rank at once: the page's answer to a game is what is tested
  // here, not a moderator's review (tests/board/moderation_test.cpp).
  const args = ['--database', `sqlite:${path.join(scratch, 'board.db')}`, '--port', '0', '--rate', '6000',
                '--burst', '1000', '--review-top', '0'];
  if (fs.existsSync(site)) args.push('--site', site);
  return startBoardProcess(boardExe, args);
}

// Another site (another port is another origin) whose page holds the same
// form, aimed at the board; `policy` its referrer policy.
async function otherSite(boardUrl) {
  const server = http.createServer((req, res) => {
    const policy = new URL(req.url, 'http://x').searchParams.get('policy') ?? 'strict-origin-when-cross-origin';
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Referrer-Policy': policy });
    res.end(`<!DOCTYPE html><form method="post" action="${boardUrl}board" enctype="multipart/form-data">
<input name="name" value="elsewhere"><input type="file" name="replay"><button type="submit">Send</button></form>`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://localhost:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

// The serious and critical findings of axe-core on the page, one line each.
async function axeFindings(page) {
  const { violations } = await new AxeBuilder({ page }).analyze();
  return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
                   .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

const games = async (board) => (await (await fetch(board.url + 'api/v1/board')).json()).games;

let board = null, other = null, context = null;
try {
  board = await startBoard();
  other = await otherSite(board.url);
  context = await launch({ locale: 'en-US' });
  const page = await context.newPage();

  await page.goto(board.url + 'board');
  let found = await axeFindings(page);
  t.check(found.length === 0, `the empty board page: nothing serious or critical for axe${found.length ? ': ' + found.join(' | ') : ''}`);
  t.check(await page.locator('main').count() === 1 && await page.locator('h1').count() === 1,
          'the board page has one main landmark and one h1');
  t.check(/best\.pkr/.test(await page.locator('form').evaluate((f) => f.parentElement.innerText)),
          'the form says which file to choose');

  // A player sends their kept game through the page's own form.
  await page.fill('input[name="name"]', 'Form');
  await page.setInputFiles('input[name="replay"]', keptReplay);
  const [answer] = await Promise.all([page.waitForNavigation(), page.click('button[type="submit"]')]);
  const line = (await page.locator('.message').innerText()).trim();
  t.check(answer.status() === 201 && /rank 1\b/.test(line), `the form's answer is the page with the rank: ${answer.status()} "${line}"`);
  t.check(await page.locator('main table').count() === 1, 'the answer is the board page, not JSON');
  t.check(/^\d{4}-\d\d-\d\d \d\d:\d\d UTC$/.test((await page.locator('tbody time').first().innerText()).trim()),
          'the game is dated as a person reads it');
  found = await axeFindings(page);
  t.check(found.length === 0, `the board page with a game and an answer: nothing serious or critical for axe${found.length ? ': ' + found.join(' | ') : ''}`);

  // The same form on another site: refused, with its origin shown or hidden.
  for (const policy of ['strict-origin-when-cross-origin', 'no-referrer']) {
    await page.goto(`${other.url}?policy=${policy}`);
    await page.setInputFiles('input[name="replay"]', keptReplay);
    const [refused] = await Promise.all([page.waitForNavigation(), page.click('button[type="submit"]')]);
    const said = (await page.locator('.message').innerText().catch(() => '')).trim();
    t.check(refused.status() === 403 && /another site/.test(said),
            `a post from another site's page (${policy}) is refused on the board page: ${refused.status()} "${said}"`);
  }
  t.check((await games(board)).length === 1, 'only the game sent from the board page is on the board');
} catch (e) {
  t.fail(e);
} finally {
  await context?.close();
  await other?.close();
  const code = await board?.stop();
  t.check(code === 0, `the board stopped cleanly (${code})`);
  fs.rmSync(scratch, { recursive: true, force: true });
}
t.finish();
