// The installed site against hosts that misbehave and updates that go wrong,
// in the system's Chromium: a host that redirects /index.html to the folder,
// a new build whose wasm arrives cut short (served with 200), a server that
// calls changed files "not modified", and a new build taking over while a
// page of the old one is still loading. The game the player has installed
// must play through all of it, and a new build must run only whole.
// Usage: node update_test.mjs SITE_DIR
import fs from 'node:fs';
import path from 'node:path';
import {
  buildOf, launch, markPage, markWasm, newBuild, openGame, pageTurns, serveSite, tally,
} from './support.mjs';

const site = path.resolve(process.argv[2] ?? 'build-web/site');
const t = tally();
const patience = { timeout: 60000 };
const wasmSize = fs.statSync(path.join(site, 'pikotama.wasm')).size;

const started = (page) => page.waitForFunction(() => window.Module && Module.pikotamaFrames > 2, null, patience)
  .then(() => true, () => false);
const marked = async (page) => (await page.locator('meta[name="pikotama-test"]').count()) === 1;

// Whether the page's worker has build `build` active, whole, and nothing else
// on its way in.
const holds = (page, build) => pageTurns(page, async (build) => {
  const registration = await navigator.serviceWorker.getRegistration();
  const cache = (await caches.keys()).find((n) => n.endsWith(' ' + build));
  return !!cache && registration?.active?.state === 'activated' && !registration.installing && !registration.waiting &&
         navigator.serviceWorker.controller !== null;
}, build);

// Asks the server for a newer build from the page and waits for how that
// ended: 'activated', 'redundant' (refused) or 'none' (nothing new).
const update = (page) => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  await registration.update();
  const worker = registration.installing || registration.waiting;
  if (!worker) return 'none';
  const ended = () => worker.state === 'activated' || worker.state === 'redundant';
  if (ended()) return worker.state;
  return new Promise((resolve) => worker.addEventListener('statechange', () => { if (ended()) resolve(worker.state); }));
});

// The size of `file` in the cache of build `build`, -1 when it has none.
const cachedSize = (page, build, file) => page.evaluate(async ([build, file]) => {
  const name = (await caches.keys()).find((n) => n.endsWith(' ' + build));
  const response = name && await (await caches.open(name)).match(new URL(file, location.href).href);
  return response ? (await response.arrayBuffer()).byteLength : -1;
}, [build, file]);

// A fresh browser and server for one story; `story(context, server)`.
async function visit(options, story) {
  const server = await serveSite(site, options);
  const context = await launch();
  try {
    await story(context, server);
  } catch (e) {
    t.fail(e);
  } finally {
    await context.close();
    await server.close();
  }
}

const first = buildOf(site);
const next = newBuild(site, { 'index.html': markPage('next'), 'pikotama.wasm': markWasm('pikotama-next') });
const second = buildOf(next.dir);
try {
  // A host that redirects /index.html to /: every later visit plays, online
  // and offline.
  await visit({ redirectIndex: true }, async (context, server) => {
    const { page, errors } = await openGame(context, server.url);
    t.check(await holds(page, first), 'behind a redirecting host the first visit keeps the site');
    let plays = 0;
    for (const offline of [false, false, true]) {
      await context.setOffline(offline);
      await page.reload();
      plays += await started(page);
    }
    t.check(plays === 3, `behind a redirecting host the next visits play, the last offline (${plays} of 3)`);
    t.check(errors.length === 0, `behind a redirecting host no console errors${errors.length ? ': ' + errors.join(' | ') : ''}`);
  });

  // A new build whose wasm the host serves cut short with 200: it is not
  // kept, and the installed build plays on, offline too. Once the whole file
  // is there, the next question takes the new build.
  await visit({}, async (context, server) => {
    const { page } = await openGame(context, server.url);
    await holds(page, first);
    server.setSite(next.dir);
    server.setRewrite((pathname, body) => (pathname === '/pikotama.wasm' ? body.subarray(0, 350000) : null));
    const refused = await update(page);
    t.check(refused === 'redundant', `a new build with a wasm cut short is refused (${refused})`);
    t.check(await holds(page, first), 'the installed build stays in charge');
    await context.setOffline(true);
    await page.reload();
    t.check(await started(page) && !(await marked(page)), 'offline, the installed build plays');
    // The page's own question as it started is no page request: the
    // offline emulation lets it through, to the wasm cut short. It ends (a
    // new build refused) before the whole file is back.
    await page.evaluate(() => window.pikotamaAsked);
    await holds(page, first);
    await context.setOffline(false);
    server.setRewrite(null);
    const taken = await update(page);
    t.check(taken === 'activated' && await cachedSize(page, second, 'pikotama.wasm') === wasmSize + 16,
            `once the wasm is whole the new build is kept (${taken})`);
    await page.reload();
    t.check(await started(page) && await marked(page), 'the visit after that runs the new build');
  });

  // A page that cannot start asks for a newer build: a first visit to a
  // site whose wasm is cut short installs nothing broken, and once the host
  // has the whole file the page plays and keeps it.
  let workerAsked;
  const asked = new Promise((resolve) => { workerAsked = resolve; });
  const cutShort = (pathname, body) => {
    if (pathname === '/service-worker.js') workerAsked(true);
    return pathname === '/pikotama.wasm' ? body.subarray(0, 350000) : null;
  };
  await visit({ rewrite: cutShort }, async (context, server) => {
    const page = await context.newPage();
    await page.goto(server.url);
    await page.locator('#failure').waitFor(patience);
    const settled = await Promise.race([asked, new Promise((resolve) => setTimeout(resolve, patience.timeout, false).unref())]) &&
      await pageTurns(page, async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return !registration || (!registration.installing && !registration.waiting && !registration.active);
      });
    const active = await page.evaluate(async () => !!(await navigator.serviceWorker.getRegistration())?.active);
    t.check(settled && !active && await cachedSize(page, first, 'pikotama.wasm') === -1,
            'a page that failed to start asked for the site, and kept nothing cut short');
    server.setRewrite(null);
    await page.reload();
    t.check(await started(page) && await holds(page, first), 'with the whole file back the page plays and keeps the site');
  });

  // A server that answers "not modified" for files that did change (it goes
  // by modification times, and the new ones are older; the worker's script,
  // written by every build, is newer): the new build is kept with its own
  // bytes, not with the copies the browser had.
  await visit({}, async (context, server) => {
    const { page } = await openGame(context, server.url);
    await holds(page, first);
    server.setSite(next.dir);
    server.setNotModified((pathname) => pathname !== '/service-worker.js');
    const taken = await update(page);
    t.check(taken === 'activated', `a new build is taken from a server that calls everything unchanged (${taken})`);
    t.check(await cachedSize(page, second, 'pikotama.wasm') === wasmSize + 16, 'its cache holds its own wasm');
    await page.reload();
    t.check(await started(page) && await marked(page), 'and the next visit runs it');
  });

  // A new build taking over while a page of the old one is loading: that
  // page's wasm is asked for (held back in the page until then) after
  // another page has installed the new build. It still gets its own
  // build's wasm and plays; the old build's cache goes once no page runs it.
  await visit({}, async (context, server) => {
    const { page: loading } = await openGame(context, server.url);
    await holds(loading, first);
    await loading.addInitScript(() => {
      const fetchNow = window.fetch;
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      window.pikotamaRelease = release;
      window.fetch = async (input, init) => {
        if (!String(input.url ?? input).includes('pikotama.wasm')) return fetchNow(input, init);
        window.pikotamaHeld = true;
        await held;
        const response = await fetchNow(input, init);
        window.pikotamaWasmSize = (await response.clone().arrayBuffer()).byteLength;
        return response;
      };
    });
    await loading.reload({ waitUntil: 'commit' });
    await loading.waitForFunction(() => window.pikotamaHeld === true, null, patience);
    server.setSite(next.dir);
    const other = await context.newPage();
    await other.goto(server.url);
    t.check(await holds(other, second), 'another page installs the new build meanwhile');
    await loading.evaluate(() => window.pikotamaRelease());
    t.check(await started(loading) && !(await marked(loading)) &&
            await loading.evaluate(() => window.pikotamaWasmSize) === wasmSize,
            'the loading page plays with the wasm of its own build');
    // No page of the first build remains: its cache goes.
    await other.close();
    await loading.reload();
    const gone = await pageTurns(loading, async (build) => {
      const names = (await caches.keys()).filter((n) => !n.endsWith(' pages'));
      return names.length === 1 && names[0].endsWith(' ' + build);
    }, second);
    t.check(gone && await marked(loading), 'once every page runs the new build only its cache is left');
  });
} finally {
  next.remove();
}
t.finish();
