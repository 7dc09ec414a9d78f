// The site's service worker. The first visit keeps the whole site in a
// cache; from then on the game starts from it, with or without a network.
//
// A build is kept only whole and verified. The build names itself after its
// content and lists every file's SHA-256 (seal_site.cmake); a new build's
// worker takes over only once each of its files is in its cache with exactly
// those bytes. Anything else (a file missing or cut short, a host's redirect,
// an older copy a server calls "not modified") leaves the running build
// alone: the worker fails to install, and the page asks again on its next
// visit or after a failed start.
//
// A page and its game always come from one build. The page names its build
// (its pikotama-build meta tag) in the query of the files it loads, and
// such a request is answered from that build's cache while it exists, even
// after a newer build has taken over. A build's cache is deleted only once
// no page that started with it remains.
const PREFIX = `pikotama ${self.registration.scope} `;
const BUILD = '@SITE_BUILD@';
const CACHE = PREFIX + BUILD;
const FILES = {
@SITE_FILES@};
// Which page runs which build, one entry per page (client), in a cache of
// its own: the next build's worker must know it too.
const PAGES = PREFIX + 'pages';
// A page is a client the worker can list only once its document exists; a
// build it was just given is kept this long even when the page is not
// listed yet.
const kNewPageMs = 5000;

const inScope = (path) => new URL(path, self.registration.scope).href;
const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
const sha256 = async (bytes) => hex(await crypto.subtle.digest('SHA-256', bytes));

// `file` with the bytes `hash`, as a response to keep, or null. A copy in an
// earlier build's cache that is still right crosses no network. Otherwise
// the file is asked for under this build's name, as the page asks for it:
// first from what the browser holds (what the page has just fetched is
// checked with the server, not sent again), then, when that is not the
// build's file, from the server itself. Whatever the host did on the way
// (a redirect, compression) only the bytes count, and they are kept under
// the file's own address.
async function fetchVerified(file, hash) {
  const url = inScope(file);
  for (const name of await caches.keys()) {
    if (!name.startsWith(PREFIX) || name === PAGES || name === CACHE) continue;
    const old = await (await caches.open(name)).match(url);
    if (!old) continue;
    const body = await old.arrayBuffer();
    if (await sha256(body) === hash) return new Response(body, { headers: old.headers });
  }
  for (const cache of ['no-cache', 'reload']) {
    try {
      const response = await fetch(new Request(`${url}?build=${BUILD}`, { cache }));
      if (!response.ok) continue;
      const body = await response.arrayBuffer();
      if (await sha256(body) !== hash) continue;
      const type = response.headers.get('Content-Type');
      return new Response(body, { headers: type ? { 'Content-Type': type } : {} });
    } catch {
      // No network, or the connection broke: the next visit tries again.
    }
  }
  return null;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const missing = [];
    await Promise.all(Object.entries(FILES).map(async ([file, hash]) => {
      // A file an earlier attempt verified stays: a retry fetches only the rest.
      if (await cache.match(inScope(file))) return;
      const response = await fetchVerified(file, hash);
      if (response) await cache.put(inScope(file), response);
      else missing.push(file);
    }));
    // Checked again at the end: only a whole cache takes over.
    for (const file of Object.keys(FILES)) {
      if (!missing.includes(file) && !(await (await caches.open(CACHE)).match(inScope(file)))) missing.push(file);
    }
    if (missing.length) {
      throw new Error(`pikotama: build ${BUILD} not kept, these did not arrive whole: ${missing.join(', ')}`);
    }
    await self.skipWaiting();
  })());
});

const pageEntry = (clientId) => inScope(`pikotama-page/${encodeURIComponent(clientId)}`);

async function rememberPage(clientId, build) {
  if (!clientId) return;
  const pages = await caches.open(PAGES);
  const known = await pages.match(pageEntry(clientId));
  if (known && (await known.json()).build === build) return;
  await pages.put(pageEntry(clientId), new Response(JSON.stringify({ build, since: Date.now() })));
}

// Deletes the caches of builds no page runs any more, and what was noted
// about pages that are gone. A build being installed is left alone until it
// has taken over or failed (its cache is not yet any page's). Returns
// whether a page too new to be listed kept a build.
async function forgetUnused() {
  if (self.registration.installing || self.registration.waiting) return false;
  const live = new Set((await self.clients.matchAll({ type: 'all', includeUncontrolled: true })).map((c) => c.id));
  const pages = await caches.open(PAGES);
  const kept = new Set([CACHE, PAGES]);
  let tooNew = false;
  for (const entry of await pages.keys()) {
    const clientId = decodeURIComponent(entry.url.slice(inScope('pikotama-page/').length));
    const { build, since } = await (await pages.match(entry)).json();
    const young = Date.now() - since < kNewPageMs;
    if (live.has(clientId) || young) {
      kept.add(PREFIX + build);
      tooNew ||= !live.has(clientId);
    } else {
      await pages.delete(entry);
    }
  }
  for (const name of await caches.keys()) {
    if (name.startsWith(PREFIX) && !kept.has(name)) await caches.delete(name);
  }
  return tooNew;
}

// Once more after a page too new to be listed has had time to appear.
async function tidy() {
  if (await forgetUnused()) {
    await new Promise((resolve) => setTimeout(resolve, kNewPageMs));
    await forgetUnused();
  }
}

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    await self.clients.claim();
    await tidy();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  const url = new URL(request.url);
  // A page opened now gets the newest build kept; a file asked for under a
  // build's name comes from that build. A folder is its index.html; other
  // queries (the manifest's start_url) are ignored.
  const navigation = request.mode === 'navigate';
  const build = navigation ? BUILD : url.searchParams.get('build') ?? BUILD;
  const file = url.origin + url.pathname + (url.pathname.endsWith('/') ? 'index.html' : '');
  event.respondWith((async () => {
    const name = PREFIX + build;
    // A worker replaced while it still answers a request must not bring
    // back a cache its successor has deleted (opening a cache makes it).
    const cached = await caches.has(name) && await (await caches.open(name)).match(file);
    if (!cached) return fetch(request);
    const page = navigation ? event.resultingClientId : url.searchParams.has('build') ? event.clientId : null;
    if (page) {
      event.waitUntil(rememberPage(page, build).then(() => (build === BUILD ? tidy() : null)));
    }
    return cached;
  })());
});
