// The page on every screen: at a phone upright and on its side, a small
// phone on its side, a tablet and two desktops, the picture takes the size
// the host's rule gives the room beside or below the controls (whole scales
// where they fill enough, else the sharp size), the controls stay on screen
// beside it in landscape and below it upright, and neither covers the other.
// The same holds with every control shown: a best game kept and another
// watched (the replay buttons, fast-forward among them), and with the board's
// controls shown where a board serves the page (the offer to send a game,
// its name field, a line to the player, the board's link); the buttons a game
// over shows leave the picture where it was. The buttons are a
// finger's size, keep their width whatever they say, show their state with
// an icon and speak the reader's language; the how-to line speaks of taps on
// a touch screen and of keys elsewhere. The app's icons stand on the page's
// colour. A screenshot of each size, and of each with every control, is kept.
// Usage: node layout_test.mjs SITE_DIR [SCREENSHOT_DIR]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodePng, launch, openGame, serveSite, tally } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const shots = path.resolve(process.argv[3] ?? 'build-web/layout-screenshots');
fs.mkdirSync(shots, { recursive: true });
const t = tally();

const touch = { isMobile: true, hasTouch: true };
// The picture's CSS size at each: the room the controls leave, in device
// pixels, given to the rule (70 % of the height for a whole scale).
const screens = [
  { name: 'phone', size: [390, 844], ratio: 3, ...touch, beside: false, picture: [390, 524] },  // sharp, as wide as the phone
  { name: 'phone on its side', size: [844, 390], ratio: 3, ...touch, beside: true, picture: [871 / 3, 390] },  // sharp
  { name: 'small phone on its side', size: [640, 360], ratio: 2, ...touch, beside: true, picture: [268, 360] },
  { name: 'tablet', size: [768, 1024], ratio: 2, ...touch, beside: false, picture: [600, 806] },  // 4x: 87 %
  { name: 'laptop', size: [1366, 768], ratio: 1, beside: true, picture: [572, 768] },  // 1x would be 52 %
  { name: 'desktop', size: [1920, 1080], ratio: 1, beside: true, picture: [600, 806] },  // 2x: 75 %
];

// Every control shown: a best game kept, and a game being watched.
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const replay = fs.readFileSync(path.join(root, 'tests/replay/pickups.pkr'), 'utf8');
// Watching, Stop stands in the place of the best game's button.
const kReplayButtons = ['#replay-stop', '#replay-open', '#replay-share', '#replay-fast'];
async function everyControl(context) {
  await context.addInitScript((text) => {
    localStorage.setItem('pikotama/replays/best.pkr', text);
    sessionStorage.setItem('pikotama/watch', text);
  }, replay);
}
async function bestKept(context) {
  await context.addInitScript((text) => localStorage.setItem('pikotama/replays/best.pkr', text), replay);
}
const states = [{ name: 'first visit', file: '', prepare: async () => {} },
                { name: 'every control', file: '-every-control', prepare: everyControl },
                { name: 'the board shown', file: '-board', board: true, prepare: bestKept }];

const rect = (page, selector) => page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
}, selector);
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
const near = (a, b) => Math.abs(a - b) < 0.01;

// The site as a static server serves it, and as a board does (with
// X-Pikotama-Board: the page shows the board's controls).
const server = await serveSite(site);
const boardServer = await serveSite(site, { headers: { 'X-Pikotama-Board': '/api/v1/board' } });
try {
  for (const screen of screens) for (const state of states) {
    const [width, height] = screen.size;
    const what = `${screen.name} ${width} x ${height} at ${screen.ratio}, ${state.name}`;
    const context = await launch({ viewport: { width, height }, deviceScaleFactor: screen.ratio,
                                   isMobile: !!screen.isMobile, hasTouch: !!screen.hasTouch, locale: 'en-US' });
    try {
      await state.prepare(context);
      const { page, errors } = await openGame(context, (state.board ? boardServer : server).url);
      if (state.file) {
        for (const button of kReplayButtons) {
          const shown = state.board ? (button === '#replay-stop' ? '#replay-watch-best' : button) : button;
          if (!state.board || button !== '#replay-fast') await page.locator(shown).waitFor({ state: 'visible', timeout: 60000 });
        }
      }
      if (state.board) {
        // A game over kept a game: the offer, then a send without a name
        // (the page says so on the player's line).
        await page.waitForFunction(() => window.pikotamaBoard === 'found' && Module.pikotamaFrames > 2);
        await page.evaluate(() => {
          localStorage.setItem('pikotama/replays/last.pkr', 'a game');
          window.dispatchEvent(new Event('pikotama-replay-kept'));
        });
        await page.click('#board-send');
        await page.waitForFunction(() => !document.getElementById('board-status').hidden);
      }
      const picture = await rect(page, '#picture'), controls = await rect(page, '#below');
      const canvas = await rect(page, '#screen');
      // Laid out again and again (every resize event does it), nothing moves.
      const again = await page.evaluate(() => {
        const places = [];
        for (let i = 0; i < 3; i++) {
          window.dispatchEvent(new Event('resize'));
          places.push(['picture', 'below'].map((id) => JSON.stringify(document.getElementById(id).getBoundingClientRect())));
        }
        return places;
      });
      const now = [picture, controls].map((r) => JSON.stringify({ x: r.left, y: r.top, width: r.width, height: r.height }));
      t.check(again.every((places) => places.every((place, i) => {
        const r = JSON.parse(place);
        return JSON.stringify({ x: r.x, y: r.y, width: r.width, height: r.height }) === now[i];
      })), `${what}: laid out three times more, picture and controls stay where they are`);
      t.check(near(picture.width, screen.picture[0]) && near(picture.height, screen.picture[1]) &&
              near(canvas.width, picture.width) && near(canvas.height, picture.height),
              `${what}: the picture is ${picture.width} x ${picture.height} CSS pixels ` +
              `(${screen.picture[0]} x ${screen.picture[1]} wanted)`);
      const inside = (r) => r.left >= 0 && r.top >= 0 && r.right <= width + 0.01 && r.bottom <= height + 0.01;
      t.check(inside(picture) && inside(controls) && !overlap(picture, controls),
              `${what}: picture and controls on screen, neither over the other`);
      const beside = controls.left >= picture.right - 0.01;
      const under = controls.top >= picture.bottom - 0.01;
      t.check(screen.beside ? beside : under, `${what}: the controls ${screen.beside ? 'beside' : 'below'} the picture`);
      // Whole device pixels: the picture's corner and size on the device's
      // grid (as near as the browser's layout, in 64ths of a CSS pixel, goes).
      const grid = (v) => Math.abs(v * screen.ratio - Math.round(v * screen.ratio)) <= screen.ratio / 64 + 1e-9;
      t.check([picture.left, picture.top, picture.width, picture.height].every(grid),
              `${what}: the picture on whole device pixels (${picture.left}, ${picture.top})`);
      // Every button shown lies inside the controls' box, a finger's size.
      const buttons = await page.evaluate(() => [...document.querySelectorAll('#below button, #below label, #below a.button, #below input:not([type="file"])')]
        .filter((b) => b.getClientRects().length > 0).map((b) => {
          const r = b.getBoundingClientRect();
          return { id: b.id, left: r.left, top: r.top, right: r.right, bottom: r.bottom, height: r.height };
        }));
      const within = (r) => r.left >= controls.left - 0.01 && r.right <= controls.right + 0.01 &&
                            r.top >= controls.top - 0.01 && r.bottom <= controls.bottom + 0.01;
      const ids = buttons.map((b) => b.id);
      const wanted = ['pause-button', 'mute-button', 'replay-open',
                      ...(state.file ? [state.board ? 'replay-watch-best' : 'replay-stop', 'replay-share'] : []),
                      ...(state.board ? ['board-name', 'board-send', 'board-link'] : state.file ? ['replay-fast'] : [])];
      t.check(wanted.every((id) => ids.includes(id)) && (state.file && !state.board || !ids.includes('replay-fast')) &&
              buttons.every((b) => within(b) && b.height >= 44),
              `${what}: the buttons in the controls, each 44 CSS pixels or more: ${ids.join(', ')}`);

      if (!state.file) {
        const howTo = await page.locator('#how-to').innerText();
        t.check(screen.hasTouch ? /Tap/.test(howTo) && /タップ/.test(howTo) && !/Space/.test(howTo)
                                : /Space/.test(howTo) && /スペース/.test(howTo) && !/Tap/.test(howTo),
                `${what}: the how-to line speaks of ${screen.hasTouch ? 'taps' : 'keys'}: ${howTo.replace(/\n/g, ' ')}`);
        t.check(/medicine/.test(howTo) && /enemies/.test(howTo) && /薬/.test(howTo) && /敵/.test(howTo),
                `${what}: the how-to line says what to catch and what to dodge`);
      }
      await page.screenshot({ path: path.join(shots, `${width}x${height}${state.file}.png`) });
      if (!state.file) {
        // A game over shows the buttons that watch and share it: the picture keeps its place.
        await page.evaluate((text) => {
          for (const key of ['pikotama/replays/last.pkr', 'pikotama/replays/best.pkr']) localStorage.setItem(key, text);
          window.dispatchEvent(new Event('pikotama-replay-kept'));
        }, replay);
        await page.locator('#replay-share').waitFor({ state: 'visible', timeout: 60000 });
        const moved = await rect(page, '#picture');
        t.check(JSON.stringify(moved) === JSON.stringify(picture),
                `${what}: the buttons a game over shows leave the picture where it was ` +
                `(${picture.left}, ${picture.top}, then ${moved.left}, ${moved.top})`);
      }
      t.check(errors.length === 0, `${what}: no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
    } finally {
      await context.close();
    }
  }

  // The buttons: 44 CSS pixels or more, one width in either state and all
  // alike, an icon that changes with the state, the reader's language.
  for (const [locale, words, replayWords] of [
    ['en-US', ['Pause', 'Resume', 'Sound on', 'Muted'],
     ['Stop the replay', 'Open a replay', 'Share this game', 'Fast forward']],
    ['ja-JP', ['一時停止', '再開', '音あり', '消音'], ['リプレイを止める', 'リプレイを開く', 'このゲームをシェア', '早送り']]]) {
    const context = await launch({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, ...touch, locale });
    try {
      await everyControl(context);
      const { page } = await openGame(context, server.url);
      const look = (id) => page.evaluate((id) => {
        const button = document.getElementById(id), r = button.getBoundingClientRect();
        const icon = [...button.querySelectorAll('svg')].find((s) => getComputedStyle(s).display !== 'none');
        return { width: r.width, height: r.height, text: button.innerText.trim(), icon: icon && icon.innerHTML };
      }, id);
      for (const [id, [off, on]] of [['pause-button', words.slice(0, 2)], ['mute-button', words.slice(2)]]) {
        const before = await look(id);
        await page.click(`#${id}`);
        await page.waitForFunction((id) => document.getElementById(id).getAttribute('aria-pressed') === 'true', id);
        const after = await look(id);
        await page.click(`#${id}`);
        t.check(before.height >= 44 && after.width === before.width && after.height === before.height,
                `${locale} ${id}: ${before.width} x ${before.height} CSS pixels, then ${after.width} x ${after.height}`);
        t.check(before.text === off && after.text === on && before.icon && after.icon && before.icon !== after.icon,
                `${locale} ${id}: "${before.text}", then "${after.text}", each with its own icon`);
      }
      const pause = await look('pause-button');
      for (const [i, selector] of kReplayButtons.entries()) {
        await page.locator(selector).waitFor({ state: 'visible', timeout: 60000 });
        const button = await look(selector.slice(1));
        t.check(button.width === pause.width && button.height === pause.height && button.icon &&
                button.text.replace(/\s+/g, '') === replayWords[i].replace(/\s+/g, ''),
                `${locale} ${selector}: "${button.text}" with an icon, ${button.width} x ${button.height} as the others`);
      }
    } finally {
      await context.close();
    }
  }

  // The installed app's icons: opaque, on the page's background, the
  // maskable ones with their picture inside the middle 80 %.
  const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
  const maskable = manifest.icons.filter((i) => i.purpose === 'maskable');
  t.check(maskable.length > 0, `the manifest offers ${maskable.length} maskable icons`);
  for (const icon of manifest.icons) {
    const png = decodePng(fs.readFileSync(path.join(site, icon.src)));
    const at = (x, y) => [...png.rgba.subarray(4 * (y * png.width + x), 4 * (y * png.width + x) + 4)];
    const corner = at(0, 0).join(), background = [0x11, 0x11, 0x11, 255].join();
    let outside = 0;  // pixels of the picture outside the safe circle
    const c = png.width / 2;
    for (let y = 0; y < png.height; y++)
      for (let x = 0; x < png.width; x++)
        if (Math.hypot(x + 0.5 - c, y + 0.5 - c) > 0.4 * png.width && at(x, y).join() !== background) outside++;
    t.check(corner === background && (icon.purpose !== 'maskable' || outside === 0),
            `${icon.src}: on the page's background (corner ${corner})` +
            (icon.purpose === 'maskable' ? `, ${outside} pixels outside the safe circle` : ''));
  }
} catch (e) {
  t.fail(e);
} finally {
  await server.close();
  await boardServer.close();
}
t.finish();
