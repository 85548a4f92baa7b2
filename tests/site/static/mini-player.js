// The mini-player shows what the player page plays and sends its buttons there.
(function () {
  'use strict';

  const $ = (id) => document.getElementById(id);
  if (!('BroadcastChannel' in window)) return;
  const channel = new BroadcastChannel('nelv-player');

  channel.onmessage = (event) => {
    const message = event.data || {};
    if (message.type !== 'state') return;
    const state = message.state;
    $('title').textContent = state.title;
    $('artist').textContent = state.artist;
    $('cover').style.setProperty('--hue', state.hue);
    $('play').classList.toggle('playing', state.playing);
    $('play').title = state.playing ? 'Пауза' : 'Играть';
  };

  for (const [id, action] of [['play', 'togglePlay'], ['next', 'next'], ['prev', 'prev']]) {
    $(id).addEventListener('click', () => channel.postMessage({ type: 'control', action }));
  }
  channel.postMessage({ type: 'hello' });
})();
