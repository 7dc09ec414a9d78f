// The site's service worker. The first visit puts the whole site into a
// cache; from then on the game starts from it, with or without a network.
// The build names the cache after the content of the site, so a new build
// served is a new worker with a new cache: once that cache holds the whole
// new site the worker takes over, and the caches of earlier builds of this
// site are deleted. A page already running keeps the build it started with.
const PREFIX = `pikotama ${self.registration.scope} `;
const CACHE = PREFIX + '@SITE_HASH@';
const FILES = [
@SITE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Each file checked with the server: what the page has just fetched
    // comes back as "not modified" without its bytes, and a file of an
    // earlier build kept by the browser never lands here.
    await cache.addAll(FILES.map((file) => new Request(file, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith((async () => {
    // A folder is its index.html; the query of a link (start_url) is ignored.
    const url = new URL(event.request.url);
    if (url.pathname.endsWith('/')) url.pathname += 'index.html';
    // A worker replaced while it still answers a request must not bring
    // back the cache its successor has deleted (opening a cache makes it).
    const cached = await caches.has(CACHE) && await (await caches.open(CACHE)).match(url.href, { ignoreSearch: true });
    return cached || fetch(event.request);
  })());
});
