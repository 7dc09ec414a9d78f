// The page for a player who reads it aloud or plays by the keyboard, in the
// system's Chromium: axe-core finds nothing serious or critical on the page
// (as it starts, and watching a game with every control shown) and on the
// licences page; the page has one main landmark and one top heading; Tab
// reaches every button shown and Enter presses it, while a pointer on them
// leaves the keys with the game; the picture, with the focus, keeps the
// arrows and Space for the game.
// Usage: node access_test.mjs SITE_DIR
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { AxeBuilder } from '@axe-core/playwright';
import { launch, openGame, playing, serveSite, tally } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const t = tally();
const patience = { timeout: 60000, polling: 20 };
const replay = fs.readFileSync(path.join(root, 'tests/replay/game_over.pkr'), 'utf8');
const server = await serveSite(site);

// axe-core's serious and critical findings on the page as it stands.
async function serious(page) {
  const { violations } = await new AxeBuilder({ page }).analyze();
  return violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// The ids of the controls Tab reaches, in order, once round the page.
async function tabOrder(page) {
  await page.evaluate(() => document.activeElement?.blur?.());
  const seen = [];
  for (let i = 0; i < 30; i++) {
    await page.keyboard.press('Tab');
    const id = await page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
    if (seen.includes(id)) break;
    seen.push(id);
  }
  return seen;
}

const context = await launch({ locale: 'en-US' });
try {
  const { page } = await openGame(context, server.url);
  const findings = await serious(page);
  t.check(findings.length === 0, `axe-core: nothing serious or critical on the page (${findings.join('; ')})`);
  const [mains, headings] = await page.evaluate(() => [document.querySelectorAll('main').length,
                                                         document.querySelectorAll('h1').length]);
  t.check(mains === 1 && headings === 1, `one main landmark (${mains}) and one top heading (${headings})`);
  // axe-core leaves a link fixed over the page unjudged: the licences
  // link's contrast on the page's colour, by the WCAG formula.
  const contrast = await page.evaluate(() => {
    const rgb = (c) => c.match(/\d+/g).slice(0, 3).map(Number);
    const luminance = (c) => rgb(c).map((v) => v / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
      .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const [fg, bg] = [getComputedStyle(document.querySelector('footer a')).color, getComputedStyle(document.body).backgroundColor]
      .map(luminance);
    return (Math.max(fg, bg) + 0.05) / (Math.min(fg, bg) + 0.05);
  });
  t.check(contrast >= 4.5, `the licences link stands out from the page at ${contrast.toFixed(2)}:1 (4.5 wanted)`);

  // Every control shown is reached by Tab; Enter presses the pause button.
  const order = await tabOrder(page);
  // A label is pressed through the chooser it holds.
  const shown = await page.evaluate(() => [...document.querySelectorAll('#below button, #below label, #below a')]
    .filter((b) => b.getClientRects().length > 0).map((b) => b.querySelector('input')?.id ?? b.id));
  t.check(shown.length >= 3 && shown.every((id) => order.includes(id)) && order.includes('screen'),
          `Tab reaches the picture and every control shown: ${order.join(', ')}`);
  await page.focus('#pause-button');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.body.classList.contains('paused'), null, patience);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.body.classList.contains('paused'), null, patience);
  t.check(true, 'Enter on the focused pause button pauses, and again goes on');

  // A pointer on a control leaves the keys with the game, the chooser's label too.
  const chooser = page.waitForEvent('filechooser', patience);
  await page.click('#replay-open');
  await chooser;
  await page.click('#mute-button');
  await page.click('#mute-button');
  const focused = await page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
  t.check(!['replay-file', 'replay-open', 'mute-button'].includes(focused),
          `a pointer on the controls leaves the keys with the game (the focus on ${focused})`);

  // The picture with the focus: Space starts the game, no button is pressed.
  await page.focus('#screen');
  const from = await page.evaluate(() => Module.pikotamaFrames);
  await page.keyboard.down('Space');
  await page.waitForFunction((n) => Module.pikotamaFrames > n + 5, from, patience);
  await page.keyboard.up('Space');
  await page.keyboard.down('ArrowLeft');
  await page.waitForFunction((n) => Module.pikotamaFrames > n + 20, from, patience);
  await page.keyboard.up('ArrowLeft');
  t.check(await playing(page) && !(await page.evaluate(() => document.body.classList.contains('paused'))) &&
          (await page.evaluate(() => document.activeElement.id)) === 'screen',
          'with the focus on the picture, Space starts the game and the arrows stay the game\'s');

  // Watching, with every control shown: nothing serious either, and Stop is
  // reached and pressed from the keyboard.
  await page.evaluate((text) => localStorage.setItem('pikotama/replays/best.pkr', text), replay);
  await Promise.all([page.waitForEvent('load', patience), page.evaluate((text) => pikotamaPlay.watch(text), replay)]);
  await page.waitForFunction(() => document.body.classList.contains('watching') && Module.pikotamaFrames > 5,
                             null, patience);
  const watching = await serious(page);
  t.check(watching.length === 0, `axe-core, watching a game: nothing serious or critical (${watching.join('; ')})`);
  const watchOrder = await tabOrder(page);
  t.check(['replay-stop', 'replay-file', 'replay-share', 'replay-fast'].every((id) => watchOrder.includes(id)),
          `watching, Tab reaches the replay's controls: ${watchOrder.join(', ')}`);
  // Escape stops it from a focused button too (only Space and Enter are the button's).
  await page.focus('#replay-fast');
  await Promise.all([page.waitForEvent('load', patience), page.keyboard.press('Escape')]);
  await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2 &&
                             !document.body.classList.contains('watching'), null, patience);
  t.check(true, 'Escape with the focus on a button ends the watched game');
  await Promise.all([page.waitForEvent('load', patience), page.evaluate((text) => pikotamaPlay.watch(text), replay)]);
  await page.waitForFunction(() => document.body.classList.contains('watching') && Module.pikotamaFrames > 5,
                             null, patience);
  await page.focus('#replay-stop');
  await Promise.all([page.waitForEvent('load', patience), page.keyboard.press('Enter')]);
  await page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2 &&
                             !document.body.classList.contains('watching'), null, patience);
  t.check(true, 'Enter on the focused Stop button ends the watched game');

  await page.goto(server.url + 'licences/');
  const licences = await serious(page);
  t.check(licences.length === 0, `axe-core: nothing serious or critical on the licences page (${licences.join('; ')})`);
} catch (e) {
  t.fail(e);
}
await context.close();
await server.close();
t.finish();
