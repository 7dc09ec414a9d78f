// The world score board, from the game's page. Shown only where a board
// serves the page: the page asks for its own address and a board answers
// with X-Pikotama-Board (on a plain static server, or offline with no board
// seen before, nothing of this shows). After a game over the player may send
// the game (the kept replay, localStorage pikotama/replays/last.pkr) with a
// name; the board plays it and answers with its rank. A game that cannot be
// sent now (offline, the board busy) waits in localStorage and is sent when
// the page is next online or next started. A board's link to a game
// (/#game=ID) plays it here: its file is fetched and played through the
// page's one decision of what it plays (pikotamaPlay in index.html).
(() => {
  const LAST = 'pikotama/replays/last.pkr';
  const NAME = 'pikotama/board/name';    // the name last sent
  const QUEUE = 'pikotama/board/queue';  // games waiting to be sent: [{name, replay}]
  const KNOWN = 'pikotama/board/known';  // a board was found here: offline, the page still offers it
  const GAMES = '/api/v1/games';
  const kQueueMax = 20;          // the oldest games go first beyond this
  const kNameMax = 16;           // characters, as the board takes them
  const kRetrySeconds = 30;      // when the board is busy and says nothing more

  const get = (key) => { try { return localStorage.getItem(key); } catch (e) { return null; } };
  const put = (key, value) => {
    try {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
      return true;
    } catch (e) {
      console.warn('pikotama: the board\'s ' + key + ' is not kept: ' + e);
      return false;
    }
  };
  const queue = () => {
    try {
      const list = JSON.parse(get(QUEUE) ?? '[]');
      return Array.isArray(list) ? list.filter((g) => g && typeof g.name === 'string' && typeof g.replay === 'string') : [];
    } catch (e) {
      return [];  // a damaged queue is no queue
    }
  };
  const setQueue = (list) => put(QUEUE, list.length ? JSON.stringify(list.slice(-kQueueMax)) : null);
  const enqueue = (game) => setQueue([...queue().filter((g) => g.replay !== game.replay), game]);
  const dequeue = (game) => setQueue(queue().filter((g) => g.replay !== game.replay));

  const block = document.getElementById('board');
  const nameField = document.getElementById('board-name');
  const sendButton = document.getElementById('board-send');
  const status = document.getElementById('board-status');
  // The page lays itself out again on a resize event, as for any control shown or hidden.
  const relayout = () => window.dispatchEvent(new Event('resize'));

  // A line to the player, in both languages (the page shows the reader's).
  function say(ja, en, kind = '') {
    status.className = kind;
    pikotamaLine(status, ja, en);
  }

  let shown = false;
  function show() {
    if (shown) return;
    shown = true;
    // Its buttons flow with the page's other rows; its line to the player
    // stands under them.
    const rows = document.getElementById('control-rows');
    rows.append(block);
    rows.after(status);
    block.hidden = false;
    relayout();
  }

  // One game to the board. Resolves to whether it is settled (on the board
  // or refused for good); unsettled games stay in the queue.
  let retryTimer = 0;
  async function send(game, { quiet = false } = {}) {
    let response;
    try {
      response = await fetch(GAMES, { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                      body: JSON.stringify(game), cache: 'no-store' });
    } catch (e) {
      enqueue(game);
      if (!quiet) say('オフラインです。オンラインになったら送ります。', 'Offline: the game is sent once the page is online.');
      return false;
    }
    let answer = {};
    try { answer = await response.json(); } catch (e) { /* no JSON: the status says enough */ }
    const reason = typeof answer.error === 'string' ? answer.error.slice(0, 200) : 'HTTP ' + response.status;
    if (response.status === 201) {
      dequeue(game);
      // A game bound for the top waits for a moderator; a name's weaker game
      // is kept beside its better one, which holds the name's place.
      if (answer.status === 'pending') {
        say(`${answer.rank}位（${answer.score}点）: 審査のあとランキングに載ります。`,
            `Kept at rank ${answer.rank} with ${answer.score} points: shown once a moderator has reviewed it.`, 'done');
      } else if (answer.status === 'unranked') {
        say(`保存しました（${answer.score}点）。この名前のもっと良いゲームがランキングにあります。`,
            `Kept with ${answer.score} points; the board shows this name's better game.`, 'done');
      } else {
        say(`${answer.rank}位（${answer.score}点）でランキングに載りました！`,
            `On the board at rank ${answer.rank} with ${answer.score} points!`, 'done');
      }
      return true;
    }
    if (response.status === 409) {
      dequeue(game);
      say('このゲームはもうランキングにあります。', 'This game is already on the board.', 'done');
      return true;
    }
    if (response.status === 429 || response.status >= 500) {
      enqueue(game);
      const after = Number.parseInt(response.headers.get('Retry-After') ?? '', 10);
      const seconds = Number.isFinite(after) && after > 0 ? Math.min(after, 3600) : kRetrySeconds;
      say(`ランキングが混んでいます。${seconds}秒後にもう一度送ります。`,
          `The board is busy: the game is sent again in ${seconds} s.`);
      clearTimeout(retryTimer);
      retryTimer = setTimeout(flush, seconds * 1000);
      return false;
    }
    // 400, 413, 422 and the like: the same game would be refused again.
    dequeue(game);
    say('送れませんでした：' + reason, 'Not accepted: ' + reason, 'refused');
    return true;
  }

  // Sends the waiting games, oldest first, one at a time; stops at the first
  // that has to wait.
  let flushing = false;
  async function flush() {
    if (flushing || !shown) return;
    flushing = true;
    try {
      for (const game of queue()) {
        if (!(await send(game, { quiet: true }))) break;
      }
    } finally {
      flushing = false;
    }
  }

  // The game just kept, offered for sending; null when there is none.
  let offered = null;
  function offerLast() {
    const replay = get(LAST);
    if (!shown || !replay || document.body.classList.contains('watching')) return;
    offered = replay;
    nameField.value = nameField.value || get(NAME) || '';
    nameField.hidden = sendButton.hidden = false;
    document.body.classList.add('board-offer');
    say('', '');
  }
  window.addEventListener('pikotama-replay-kept', offerLast);

  // The form: Enter in the name field sends too.
  block.addEventListener('submit', async (event) => {
    event.preventDefault();
    document.activeElement?.blur?.();  // the keys are the game's again
    const name = nameField.value.trim();
    if (!name || [...name].length > kNameMax) {
      say(`なまえは1〜${kNameMax}文字です。`, `A name is 1 to ${kNameMax} characters.`, 'refused');
      return;
    }
    if (!offered) return;
    put(NAME, name);
    const game = { name, replay: offered };
    offered = null;
    nameField.hidden = sendButton.hidden = true;
    document.body.classList.remove('board-offer');
    if (!navigator.onLine) {
      enqueue(game);
      say('オフラインです。オンラインになったら送ります。', 'Offline: the game is sent once the page is online.');
      return;
    }
    say('送っています…', 'Sending…');
    // Then any that were waiting, now that the board answers.
    if (await send(game)) flush();
  });
  // Typing a name: Escape gives the keys back to the game.
  nameField.addEventListener('keydown', (event) => { if (event.key === 'Escape') nameField.blur(); });

  window.addEventListener('online', flush);

  // A board's link to one of its games: played here, opened or pasted into
  // the tab that shows the page. The file is the board's that serves the page.
  const kMaxReplay = 1 << 20;
  async function fetchGame(id) {
    if (!/^\d{1,18}$/.test(id)) throw new Error('not a game of the board');
    const response = await fetch(`${GAMES}/${id}/replay`, { cache: 'no-store' });
    if (!response.ok) throw new Error('HTTP ' + response.status);
    if (Number(response.headers.get('Content-Length') ?? 0) > kMaxReplay) throw new Error('larger than any replay');
    const text = await response.text();
    if (text.length > kMaxReplay) throw new Error('larger than any replay');
    return text;
  }
  const followLink = () => {
    if (!location.hash.startsWith('#game=')) return;
    const id = location.hash.slice('#game='.length);
    pikotamaPlay.link(fetchGame(id).catch((e) => {
      const shown = id.length > 18 ? id.slice(0, 18) + '…' : id;
      throw Object.assign(new Error(`Game ${shown} of the board cannot be watched: ${e.message}`),
                          { ja: `ランキングのゲーム ${shown} は再生できません。` });
    }));
  };
  followLink();
  window.addEventListener('hashchange', followLink);

  // Is a board here? Asked of the network when there is one; offline, a
  // board seen here before is believed.
  (async () => {
    let board = get(KNOWN) === '1';
    if (navigator.onLine) {
      try {
        const response = await fetch(location.pathname, { method: 'HEAD', cache: 'no-store' });
        if (response.ok || response.headers.has('X-Pikotama-Board')) {
          board = response.headers.has('X-Pikotama-Board');
          put(KNOWN, board ? '1' : null);
        }
      } catch (e) {
        // No network after all: as offline.
      }
    }
    // For the tests and the console: what the page found.
    window.pikotamaBoard = board ? 'found' : 'none';
    if (!board) return;
    show();
    // A game kept before this script ran (the page started again soon after
    // a game over) is not offered: only games over while the page is open.
    flush();
  })();
})();
