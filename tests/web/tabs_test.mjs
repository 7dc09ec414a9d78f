// Two pages of the site taking turns on one localStorage entry, in the
// system's Chromium, through the turns the score store takes
// (Module.pikotamaStorage.exclusive): each turn must see what the turn before
// it wrote, whichever page that was. A counter shows any turn that did not:
// 2,000 read-add-write turns from each page must end at 4,000. A value
// removed by a writer that takes no turns (the page's reset button) stays
// removed.
// Usage: node tabs_test.mjs SITE_DIR
import path from 'node:path';
import { launch, openGame, serveSite, tally } from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const t = tally();
const kKey = 'pikotama-test/count';
const kTurns = 2000;

// `turns` read-add-write turns on kKey, all asked for at once; resolves with
// the page's figures once they are done. `plain`: inside a bare Web Lock,
// as the store took its turns before, for comparison.
const count = (page, turns, plain = false) => page.evaluate(async ([key, turns, plain]) => {
  if (plain) key += '/bare';
  const add = () => localStorage.setItem(key, String(Number(localStorage.getItem(key) ?? 0) + 1));
  const steps = [];
  for (let i = 0; i < turns; i++) {
    steps.push(plain ? navigator.locks.request(key, add) : Module.pikotamaStorage.exclusive(key, add));
  }
  await Promise.all(steps);
  return { late: Module.pikotamaStorage.late, replaced: Module.pikotamaStorage.replaced };
}, [kKey, turns, plain]);

// The entry as a turn of `page` sees it.
const inTurn = (page) => page.evaluate((key) => new Promise((resolve) => {
  Module.pikotamaStorage.exclusive(key, () => resolve(localStorage.getItem(key)));
}), kKey);

const server = await serveSite(site);
const context = await launch();
try {
  const [a, b] = [(await openGame(context, server.url)).page, (await openGame(context, server.url)).page];

  // For comparison, what bare Web Locks leave (printed, not judged: it is
  // Chromium's timing).
  await Promise.all([a, b].map((p) => count(p, kTurns, true)));
  const bare = Math.max(...await Promise.all([a, b].map((p) => p.evaluate((key) => Number(localStorage.getItem(key)), kKey + '/bare'))));
  console.log(`     bare Web Locks: ${bare} of ${2 * kTurns} increments seen`);

  const figures = await Promise.all([a, b].map((p) => count(p, kTurns)));
  const [seenA, seenB] = [await inTurn(a), await inTurn(b)];
  t.check(seenA === String(2 * kTurns) && seenB === seenA,
          `two pages, ${kTurns} turns each: ${seenA} and ${seenB} seen, ${2 * kTurns} wanted ` +
          `(turns that waited for the other page's value: ${figures[0].late} + ${figures[1].late}, ` +
          `of which it never came: ${figures[0].replaced + figures[1].replaced})`);

  // The reset button removes the entry without a turn; the next turn, in
  // either page, finds it removed.
  await b.evaluate((key) => localStorage.removeItem(key), kKey);
  t.check(await inTurn(a) === null && await inTurn(b) === null, 'a value removed outside the turns stays removed');
} catch (e) {
  t.fail(e);
} finally {
  await context.close();
  await server.close();
}
t.finish();
