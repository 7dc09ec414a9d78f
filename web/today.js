// Today's game: one game a day, the same for everyone (docs/daily.md). The
// button starts a run playing it, as D on the title screen does: a mark in
// the tab's sessionStorage ("pikotama/today") tells the game, which takes its
// seed from the day of the page's clock in UTC, and the page starts again at
// its title screen (pikotamaPlay in index.html) unless its game has yet to
// start. While it is played the game marks it beside the picture
// (#today-mark, with its day).
//
// The row is one of the page's rows of controls (#control-rows): the page's
// fit() places it with the others.
(() => {
  const words = (ja, en) => `<span lang="ja">${ja}</span><span lang="en">${en}</span>`;
  const row = document.createElement('p');
  row.id = 'today-buttons';
  row.className = 'controls';
  row.innerHTML =
    '<button id="today-play" type="button" title="D">' +
      '<svg viewBox="0 0 20 20" aria-hidden="true"><rect x="2.5" y="4" width="15" height="13" fill="none" ' +
      'stroke-width="1.6"/><path d="M2.5 8 H17.5 M6 2 V5.5 M14 2 V5.5" fill="none" stroke-width="1.6"/>' +
      '<rect x="9" y="11" width="4" height="3.5"/></svg>' +
      words('今日のゲーム', "Today's game") + '</button>';
  (document.getElementById('control-rows') ?? document.getElementById('below')).append(row);
  const play = document.getElementById('today-play');
  // A press on the button never takes the keyboard from the game.
  play.addEventListener('pointerdown', (e) => e.preventDefault());
  play.addEventListener('click', () => {
    try {
      sessionStorage.setItem('pikotama/today', '1');
    } catch (e) {
      console.warn("pikotama: today's game cannot be started: " + e);
      return;
    }
    pikotamaPlay.watch(null);
  });
  // After a game over the rows offer what to do with the game just played;
  // today's game is offered again with the next run's title screen (the
  // page starts again for it), where D plays it too.
  window.addEventListener('pikotama-replay-kept', () => {
    if (row.hidden) return;
    row.hidden = true;
    window.dispatchEvent(new Event('resize'));
  });
  window.dispatchEvent(new Event('resize'));
})();
