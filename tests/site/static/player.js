// The player: playlist, transport, media session, the desktop bridge and the
// mini-player link.
(function () {
  'use strict';

  const site = window.standInSite;
  const audioElement = site.config.audioElement;
  // With the audio element each track is a served file that outlasts the
  // tune, as a streaming site's tracks do, and the player times it by that length.
  const tracks = window.SITE_TRACKS.map(window.Synth.parse).map((track, index) => (audioElement
    ? Object.assign({}, track, { src: `/audio/${index}.wav`, duration: audioElement.seconds })
    : track));
  const synth = audioElement ? new window.ElementPlayer(site) : new window.Synth();
  const channel = 'BroadcastChannel' in window ? new BroadcastChannel('nelv-player') : null;
  const $ = (id) => document.getElementById(id);

  // The position runs on the page's clock, so the player behaves the same
  // whether or not an audio device renders anything.
  const state = { index: 0, playing: false, offset: 0, startedAt: 0 };
  let endTimer = null;
  let frame = null;

  const current = () => tracks[state.index];
  const position = () =>
    state.playing ? state.offset + (performance.now() - state.startedAt) / 1000 : state.offset;

  function start() {
    state.startedAt = performance.now();
    synth.play(current(), state.offset);
    endTimer = setTimeout(() => skip(1), (current().duration - state.offset) * 1000);
    frame = requestAnimationFrame(drawProgress);
  }

  function halt() {
    state.offset = position();
    synth.stop();
    clearTimeout(endTimer);
    cancelAnimationFrame(frame);
  }

  function togglePlay() {
    if (state.playing) {
      halt();
      state.playing = false;
    } else {
      state.playing = true;
      start();
    }
    changed();
  }

  function skip(step) {
    if (state.playing) halt();
    state.index = (state.index + step + tracks.length) % tracks.length;
    state.offset = 0;
    if (state.playing) start();
    changed();
  }

  const actions = { togglePlay, next: () => skip(1), prev: () => skip(-1) };

  function snapshot() {
    const track = current();
    return { index: state.index, playing: state.playing, title: track.title, artist: track.artist, hue: hue(state.index) };
  }

  function hue(index) {
    return (index * 83 + 20) % 360;
  }

  function drawProgress() {
    $('progress').style.width = `${Math.min(100, (100 * position()) / current().duration)}%`;
    if (state.playing) frame = requestAnimationFrame(drawProgress);
  }

  function render() {
    const track = current();
    $('title').textContent = track.title;
    $('artist').textContent = track.artist;
    $('cover').style.setProperty('--hue', hue(state.index));
    $('play').classList.toggle('playing', state.playing);
    $('play').title = state.playing ? 'Пауза' : 'Играть';
    document.querySelectorAll('#playlist li').forEach((item, index) => {
      item.classList.toggle('current', index === state.index);
    });
    drawProgress();
  }

  function updateMediaSession() {
    if (!('mediaSession' in navigator)) return;
    const track = current();
    try {
      navigator.mediaSession.metadata = new MediaMetadata({
        title: track.title,
        artist: track.artist,
        album: track.album,
        artwork: [{ src: '/static/cover.png', sizes: '512x512', type: 'image/png' }],
      });
      navigator.mediaSession.playbackState = state.playing ? 'playing' : 'paused';
      navigator.mediaSession.setPositionState({ duration: track.duration, position: Math.min(position(), track.duration), playbackRate: 1 });
    } catch (error) {
      // A browser without MediaMetadata still plays.
    }
  }

  function changed() {
    render();
    updateMediaSession();
    if (channel) channel.postMessage({ type: 'state', state: snapshot() });
  }

  function control(action, source) {
    actions[action]();
    site.report('control', { action, source, playing: state.playing, index: state.index, audio: synth.state });
  }

  // The desktop shell calls these; each call is reported with the time it
  // arrived, so that the tests can measure the way from key to page.
  function makeBridge(methods) {
    const bridge = {};
    for (const method of methods.filter((name) => name in actions)) {
      bridge[method] = function () {
        const at = Date.now();
        const preciseAt = performance.timeOrigin + performance.now();
        actions[method]();
        site.report('bridge', { method, at, preciseAt, playing: state.playing, index: state.index, audio: synth.state });
      };
    }
    return bridge;
  }

  if (site.config.bridge) window.__nelvDesktopBridge = makeBridge(site.config.bridge);
  // Declarations a careless or hostile page might make: the desktop must
  // keep clean values and carry on.
  site.onCommand('bad_metadata', () => {
    // Texts straight onto the event the desktop's stand-in session uses:
    // too large, not JSON, not an object, not text.
    const raw = (detail) => document.dispatchEvent(new CustomEvent('nelv-media-session', { detail }));
    raw('x'.repeat(1 << 20));
    raw('{"metadata":');
    raw('[1, 2]');
    raw({ metadata: { title: 'object' } });
    const handlers = window.webkit && window.webkit.messageHandlers;
    const session = navigator.mediaSession;
    session.metadata = new MediaMetadata({
      title: 'Ж'.repeat(200000),
      artist: { toString: () => 'Объект' },
      album: 'Альбом\u0000с нулём',
      artwork: [{ src: 'javascript:alert(1)' }, { src: 'file:///etc/passwd' }, { src: 'data:text/html,<b>x</b>' }],
    });
    try { session.setPositionState({ duration: -5, position: 10 }); } catch (error) { /* refused by the API */ }
    session.playbackState = 'broken';
    site.report('bad_metadata', { channelReachable: Boolean(handlers && handlers.nelvMediaSession) });
  });
  site.onCommand('metadata', (args) => {
    navigator.mediaSession.metadata = new MediaMetadata({
      title: args.title, artist: args.artist || '', album: args.album || '', artwork: args.artwork || [],
    });
    site.report('metadata', { title: args.title, at: performance.timeOrigin + performance.now() });
  });
  site.onCommand('rate', (args) => {
    const track = current();
    navigator.mediaSession.setPositionState({ duration: track.duration, position: Math.min(position(), track.duration), playbackRate: Number(args.rate) });
    site.report('rate', { rate: args.rate });
  });
  // A page that declares in a loop, straight onto the stand-in session's
  // event: every text is a whole declaration of a track of its own.
  site.onCommand('declaration_flood', (args) => {
    for (let i = 0; i < args.count; i += 1) {
      const detail = JSON.stringify({ metadata: { title: `${args.title} ${i}`, artist: '', album: '', artwork: [] }, playbackState: 'paused', position: null });
      document.dispatchEvent(new CustomEvent('nelv-media-session', { detail }));
    }
    site.report('declaration_flood', { count: args.count });
  });
  function seekTo(seconds) {
    const playing = state.playing;
    if (playing) halt();
    state.offset = Math.max(0, Math.min(Number(seconds) || 0, current().duration));
    if (playing) start();
    changed();
  }
  // The page's own seek, as its progress bar would make one.
  site.onCommand('seek', (args) => {
    seekTo(args.position);
    site.report('seek', { position: state.offset });
  });
  // The end of a queue: nothing plays and nothing is declared any more.
  site.onCommand('stop', () => {
    if (state.playing) {
      halt();
      state.playing = false;
      render();
    }
    navigator.mediaSession.metadata = null;
    navigator.mediaSession.playbackState = 'none';
    site.report('stopped', {});
  });
  site.onCommand('define_bridge', () => {
    window.__nelvDesktopBridge = makeBridge(Object.keys(actions));
  });

  if (window.__NELV_DESKTOP__ === true) {
    document.body.classList.add('desktop');
    $('desktop-badge').hidden = false;
    $('get-app').hidden = true;
  }

  if ('mediaSession' in navigator) {
    const handle = (name, action) => {
      try {
        navigator.mediaSession.setActionHandler(name, () => control(action, 'media-session'));
      } catch (error) {
        // Unsupported action: the buttons still work.
      }
    };
    handle('play', 'togglePlay');
    handle('pause', 'togglePlay');
    handle('nexttrack', 'next');
    handle('previoustrack', 'prev');
    // The bridge has no seek: seeking from the desktop comes through these,
    // as it would in a browser.
    const seekHandler = (name, to) => {
      try {
        navigator.mediaSession.setActionHandler(name, (details) => {
          seekTo(to(details));
          site.report('control', { action: name, source: 'media-session', details, position: state.offset, index: state.index });
        });
      } catch (error) {
        // Unsupported action: the progress bar still seeks.
      }
    };
    seekHandler('seekto', (details) => details.seekTime);
    seekHandler('seekforward', (details) => position() + (details.seekOffset || 10));
    seekHandler('seekbackward', (details) => position() - (details.seekOffset || 10));
  }

  if (channel) {
    channel.onmessage = (event) => {
      const message = event.data || {};
      if (message.type === 'hello') channel.postMessage({ type: 'state', state: snapshot() });
      if (message.type === 'control' && message.action in actions) control(message.action, 'mini-player');
    };
  }

  tracks.forEach((track, index) => {
    const item = document.createElement('li');
    const minutes = Math.floor(track.duration / 60);
    const seconds = String(Math.round(track.duration % 60)).padStart(2, '0');
    item.innerHTML = '<span class="name"></span><span class="by"></span><span class="length"></span>';
    item.querySelector('.name').textContent = track.title;
    item.querySelector('.by').textContent = track.artist;
    item.querySelector('.length').textContent = `${minutes}:${seconds}`;
    item.addEventListener('click', () => skip(index - state.index));
    $('playlist').append(item);
  });

  $('play').addEventListener('click', () => control('togglePlay', 'page'));
  $('next').addEventListener('click', () => control('next', 'page'));
  $('prev').addEventListener('click', () => control('prev', 'page'));

  if (site.config.frame) {
    const lyrics = document.createElement('iframe');
    lyrics.src = '/frame';
    lyrics.className = 'lyrics';
    lyrics.title = 'Текст песни';
    document.querySelector('main').append(lyrics);
  }

  changed();

  if (site.config.autoplaySeconds > 0) {
    togglePlay();
    setInterval(() => skip(1), site.config.autoplaySeconds * 1000);
  }
})();
