// Steps on a localStorage entry taken in turns by every page of the site,
// each seeing what the step before it wrote (LocalStorageStore::Exclusive).
//
// A Web Lock gives the turns, but not the freshness: Chromium hands another
// page's write to this page's copy of localStorage a moment later, so a step
// could read the value from before the last step and, comparing with that,
// replace a better score. So each step notes in IndexedDB what it left in the
// entry (IndexedDB's transactions are seen by every page in order), and the
// next step, when its localStorage does not show that yet, waits for it to
// arrive (a `storage` event). A noted value that does not arrive within
// kArrivalMs was itself replaced by a writer that notes nothing (a page of an
// earlier build, the page's own reset button, the browser's tools): the step
// then takes the entry as this page sees it, as a page without IndexedDB
// always does.
//
// The entry stays where and what it was: the note only says which value is
// the latest, so a build without notes still reads the same score.
Module.pikotamaStorage = (() => {
  const kArrivalMs = 1000;
  const kStore = 'written';
  let database = null;

  const open = () => {
    database ??= new Promise((resolve, reject) => {
      const request = indexedDB.open('pikotama', 1);
      request.onupgradeneeded = () => request.result.createObjectStore(kStore);
      request.onsuccess = () => {
        const db = request.result;
        // A later version of this database asks for it: this page lets go
        // and opens it again when it next needs it.
        db.onversionchange = () => {
          db.close();
          database = null;
        };
        resolve(db);
      };
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error('IndexedDB blocked'));
    }).catch((e) => {
      database = null;
      throw e;
    });
    return database;
  };

  // The value the last step left in `key` ({ text }, text null when it removed
  // it), undefined when no step has noted one.
  const noted = async (key) => {
    const db = await open();
    return new Promise((resolve, reject) => {
      const get = db.transaction(kStore).objectStore(kStore).get(key);
      get.onsuccess = () => resolve(get.result);
      get.onerror = () => reject(get.error);
    });
  };

  // Resolves once the note is committed: the next page's turn sees it.
  const note = async (key, text) => {
    const db = await open();
    return new Promise((resolve, reject) => {
      const transaction = db.transaction(kStore, 'readwrite');
      transaction.objectStore(kStore).put({ text }, key);
      transaction.oncomplete = () => resolve();
      transaction.onerror = transaction.onabort = () => reject(transaction.error);
    });
  };

  // Whether localStorage[key] shows `text` now or within kArrivalMs.
  const arrival = (key, text) => new Promise((resolve) => {
    if (localStorage.getItem(key) === text) {
      resolve(true);
      return;
    }
    const end = (arrived) => {
      clearTimeout(timer);
      removeEventListener('storage', seen);
      resolve(arrived);
    };
    const seen = (event) => {
      if ((event.key === key || event.key === null) && localStorage.getItem(key) === text) end(true);
    };
    const timer = setTimeout(() => end(false), kArrivalMs);
    addEventListener('storage', seen);
  });

  const state = {
    // Turns that found the last step's value not there yet, and of those the
    // ones whose value never came (replaced meanwhile): figures for the tests.
    late: 0,
    replaced: 0,

    // Runs `step` (synchronous; it reads and writes localStorage[key]) in its
    // turn, after this call has returned. Resolves once the turn is over.
    // Without Web Locks, or when the browser refuses the lock (an opaque
    // origin), the step runs alone, as it would on a page of its own.
    exclusive(key, step) {
      let ran = false;
      const once = () => {
        if (ran) return;
        ran = true;
        step();
      };
      if (!(navigator.locks && navigator.locks.request)) return Promise.resolve(once());
      return navigator.locks.request(key, async () => {
        let last;
        try {
          last = await noted(key);
        } catch {
          last = undefined;  // no IndexedDB here: localStorage as it is
        }
        if (last && localStorage.getItem(key) !== last.text) {
          state.late++;
          if (!(await arrival(key, last.text))) state.replaced++;
        }
        once();
        const left = localStorage.getItem(key);
        if (!last || last.text !== left) {
          try {
            await note(key, left);
          } catch {
            // Without a note the next turn reads localStorage as it is.
          }
        }
      }).catch(once);
    },
  };
  return state;
})();
