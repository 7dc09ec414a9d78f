// The page's replays. The game keeps every game the page plays in
// localStorage (pikotama/replays/last.pkr, and best.pkr with a new best
// score); this row of buttons watches the best one, opens a replay file
// (chosen, or dropped on the page), shares a game as a link whose fragment
// holds it, and while a game is watched runs it four times as fast as long
// as it is held, or stops it. Every game to watch goes through the page's
// one decision of what it plays (pikotamaPlay in index.html); the game says
// what it is doing with the class "watching" on the body and the event
// "pikotama-replay-kept" after each game it keeps.
//
// The row is one of the page's rows of controls (#control-rows): the page's
// fit() places it with the others, asked again whenever the row changes.
(() => {
  const LAST = 'pikotama/replays/last.pkr', BEST = 'pikotama/replays/best.pkr';
  const kMaxReplay = 1 << 20;  // no replay is longer: a longer file or link is refused unread
  // A link's fragment holds at most the longest replay, uncompressed, in base64.
  const kMaxFragment = 2 + Math.ceil(kMaxReplay / 3) * 4;
  const get = (storage, key) => {
    try {
      return storage.getItem(key);
    } catch (e) {
      return null;
    }
  };
  let gameOverHere = false;

  const watch = (text) => pikotamaPlay.watch(text);
  // A refusal: the line the page shows (Japanese in `ja`), said on the console too.
  const refusal = (en, ja) => Object.assign(new Error(en), { ja });

  // A link's fragment: "#replay=z.<base64url of deflate-raw>", or
  // "#replay=t.<base64url of the text>" where the browser cannot compress.
  const toBase64Url = (bytes) => {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  };
  const fromBase64Url = (text) => {
    const s = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(s, (c) => c.charCodeAt(0));
  };
  const through = async (bytes, stream) =>
    new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
  async function linkOf(text) {
    const bytes = new TextEncoder().encode(text);
    const fragment = 'CompressionStream' in window
      ? 'z.' + toBase64Url(await through(bytes, new CompressionStream('deflate-raw')))
      : 't.' + toBase64Url(bytes);
    return location.origin + location.pathname + '#replay=' + fragment;
  }
  async function textOfLink(fragment) {
    if (fragment.length > kMaxFragment || !/^[zt]\.[A-Za-z0-9_-]*$/.test(fragment)) throw new Error('not a replay link');
    const kind = fragment.slice(0, 2), bytes = fromBase64Url(fragment.slice(2));
    // A link that inflates past the longest replay is cut there: the game refuses it.
    if (kind === 't.') return new TextDecoder().decode(bytes.subarray(0, kMaxReplay + 1));
    if (kind !== 'z.') throw new Error('not a replay link');
    if (!('DecompressionStream' in window)) throw new Error('this browser cannot open compressed links');
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parts.push(value);
      size += value.length;
      if (size > kMaxReplay) {
        reader.cancel();
        break;
      }
    }
    return new TextDecoder().decode(await new Blob(parts).arrayBuffer());
  }

  // A shared link plays its game: opened, or pasted into the tab that shows the page.
  const followLink = () => {
    if (!location.hash.startsWith('#replay=')) return;
    pikotamaPlay.link(textOfLink(location.hash.slice('#replay='.length)).catch((e) => {
      throw refusal('The shared game cannot be watched: ' + e.message, 'このリンクのゲームは再生できません。');
    }));
  };
  followLink();
  window.addEventListener('hashchange', followLink);

  // The game to share: the one watched, else the one just played, else the best one kept.
  const watching = () => document.body.classList.contains('watching');
  const toShare = () =>
    (watching() ? window.Module?.pikotamaWatched : null) || (gameOverHere ? get(localStorage, LAST) : null) ||
    get(localStorage, BEST);

  // Each button in the reader's language (the page shows one of the two).
  const words = (ja, en) => `<span lang="ja">${ja}</span><span lang="en">${en}</span>`;
  const icon = (paths) => `<svg viewBox="0 0 20 20" aria-hidden="true">${paths}</svg>`;
  const row = document.createElement('p');
  row.id = 'replay-buttons';
  row.className = 'controls';
  row.innerHTML =
    '<button id="replay-stop" type="button" title="Esc">' +
      icon('<rect x="4" y="4" width="12" height="12"/>') + words('リプレイを止める', 'Stop the replay') + '</button>' +
    '<button id="replay-watch-best" type="button">' +
      icon('<circle cx="10" cy="10" r="8" fill="none" stroke-width="1.6"/><path d="M8 6 L14 10 L8 14 Z"/>') +
      words('ベストゲームを見る', 'Watch best game') + '</button>' +
    '<label id="replay-open">' +
      icon('<path d="M2 5 H8 L10 7 H18 V16 H2 Z"/>') + words('リプレイを開く', 'Open a replay') +
      '<input id="replay-file" type="file" accept=".pkr,text/plain"></label>' +
    '<button id="replay-share" type="button">' +
      icon('<circle cx="5" cy="10" r="2.5"/><circle cx="15" cy="4.5" r="2.5"/><circle cx="15" cy="15.5" r="2.5"/>' +
           '<path d="M5 10 L15 4.5 M5 10 L15 15.5" fill="none" stroke-width="1.6"/>') +
      '<span class="to-share">' + words('このゲームをシェア', 'Share this game') + '</span>' +
      '<span class="shared">' + words('リンクをコピーしました', 'Link copied') + '</span></button>' +
    '<button id="replay-fast" type="button" title="F">' +
      icon('<path d="M2 4 L10 10 L2 16 Z M10 4 L18 10 L10 16 Z"/>') + words('早送り', 'Fast forward') + '</button>';
  (document.getElementById('control-rows') ?? document.getElementById('below')).append(row);
  const best = document.getElementById('replay-watch-best'), share = document.getElementById('replay-share');
  const fast = document.getElementById('replay-fast'), stop = document.getElementById('replay-stop');
  const fileInput = document.getElementById('replay-file');
  // Shown or hidden as the games kept and the run change; the page then lays
  // itself out again. While a game is watched, Stop stands in the place of
  // the best game's button.
  const refresh = () => {
    const buttons = [best, share, fast, stop], shown = buttons.map((b) => b.hidden).join();
    best.hidden = !get(localStorage, BEST) || watching();
    share.hidden = !toShare();
    fast.hidden = stop.hidden = !watching();
    // A game over shows these in a page that plays: their room is kept.
    best.classList.toggle('keeps-room', !watching());
    share.classList.toggle('keeps-room', !watching());
    if (buttons.map((b) => b.hidden).join() !== shown) window.dispatchEvent(new Event('resize'));
  };
  refresh();
  window.addEventListener('pikotama-replay-kept', () => {
    gameOverHere = true;
    refresh();
  });
  // The game marks a watched run as it starts it, and lays the page out again.
  window.addEventListener('resize', refresh);

  // A press on a button never takes the keyboard from the game.
  for (const button of row.querySelectorAll('button, label')) {
    button.addEventListener('pointerdown', (e) => e.preventDefault());
  }
  best.addEventListener('click', () => {
    const text = get(localStorage, BEST);
    if (text) watch(text);
  });
  stop.addEventListener('click', () => {
    if (window.Module && Module.pikotamaHost) Module._pikotama_stop_watching(Module.pikotamaHost);
  });
  const openFile = async (file) => {
    if (!file) return;
    if (file.size > kMaxReplay) {
      const line = file.name + ' is larger than 1 MiB: no replay is that long';
      console.warn('pikotama: ' + line);
      pikotamaPlay.say('このファイルはリプレイではありません（1 MiB を超えています）。', line);
      return;
    }
    watch(await file.text());
  };
  fileInput.addEventListener('change', (e) => openFile(e.target.files[0]));
  // A click on the label focuses the chooser: opened by a pointer, the keys
  // stay the game's, as with every button. From the keyboard the focus stays.
  let pointed = false;
  document.getElementById('replay-open').addEventListener('pointerdown', () => { pointed = true; });
  fileInput.addEventListener('focus', () => {
    if (pointed) fileInput.blur();
    pointed = false;
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('replay-dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('replay-dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('replay-dragging');
    openFile(e.dataTransfer?.files[0]);
  });
  let sharedShown = 0;
  share.addEventListener('click', async () => {
    const text = toShare();
    if (!text) return;
    const url = await linkOf(text);
    window.pikotamaSharedLink = url;  // what was shared, for tests and the console
    if (navigator.share) {
      navigator.share({ title: 'ピコタマ', url }).catch(() => {});
      return;
    }
    try {
      await navigator.clipboard.writeText(url);
    } catch (e) {
      console.warn('pikotama: the link could not be copied: ' + url);
      return;
    }
    // Said on the button a moment, in its place.
    share.classList.add('done');
    clearTimeout(sharedShown);
    sharedShown = setTimeout(() => share.classList.remove('done'), 2000);
  });
  // Held: four times the pace while a replay is watched.
  const hold = (down) => (e) => {
    e.preventDefault();
    if (down && fast.setPointerCapture) fast.setPointerCapture(e.pointerId);
    if (window.Module && Module.pikotamaHost) Module._pikotama_fast_forward(Module.pikotamaHost, down);
  };
  fast.addEventListener('pointerdown', hold(1));
  for (const up of ['pointerup', 'pointercancel']) fast.addEventListener(up, hold(0));
})();
