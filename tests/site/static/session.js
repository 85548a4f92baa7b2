// A streaming page as a browser tab sees it: no desktop bridge, only the
// standard media session (metadata with artwork, the position, and handlers
// for play, pause, stop, the tracks and seeking). It plays through an audio
// element in the document and an ambience layer made with new Audio() that
// never joins it, and reports every handler call and every volume its
// elements take.
(function () {
  'use strict';

  const site = window.standInSite;
  const TRACKS = [
    { title: 'Ветер в проводах', artist: 'Полевые записи', album: 'Электричество', duration: 90 },
    { title: 'Гул подстанции', artist: 'Полевые записи', album: 'Электричество', duration: 90 },
    { title: 'Тишина после', artist: 'Полевые записи', album: 'Электричество', duration: 90 },
  ];
  const music = document.getElementById('music');
  const ambience = new Audio();
  const elements = { document: music, detached: ambience };
  // The position runs on the page's clock, as in the player: the same with
  // or without a device that renders the sound.
  const state = { index: 0, playing: false, offset: 0, startedAt: 0, lateSeeks: false };
  const session = navigator.mediaSession;

  const current = () => TRACKS[state.index];
  const position = () => Math.min(current().duration,
    state.playing ? state.offset + (performance.now() - state.startedAt) / 1000 : state.offset);

  function declare() {
    const track = current();
    document.getElementById('title').textContent = track.title;
    document.getElementById('artist').textContent = track.artist;
    session.metadata = new MediaMetadata({
      title: track.title, artist: track.artist, album: track.album,
      artwork: [{ src: `/static/cover.png?track=${state.index}`, sizes: '512x512', type: 'image/png' }],
    });
    session.playbackState = state.playing ? 'playing' : 'paused';
    session.setPositionState({ duration: track.duration, position: position(), playbackRate: 1 });
  }

  function sound() {
    for (const element of Object.values(elements)) {
      if (state.playing) {
        element.src = `/audio/${state.index}.wav`;
        element.currentTime = state.offset;
        element.play().catch(() => {});
      } else {
        element.pause();
      }
    }
  }

  function moveTo(seconds) {
    state.offset = Math.max(0, Math.min(seconds, current().duration));
    state.startedAt = performance.now();
  }

  const actions = {
    play() { if (!state.playing) { moveTo(state.offset); state.playing = true; } },
    pause() { if (state.playing) { moveTo(position()); state.playing = false; } },
    stop() { state.playing = false; moveTo(0); },
    nexttrack() { state.index = (state.index + 1) % TRACKS.length; moveTo(0); },
    previoustrack() { state.index = (state.index + TRACKS.length - 1) % TRACKS.length; moveTo(0); },
    seekto(details) {
      // A page that restates its position as it plays may have a statement
      // of the old one on its way when a seek is asked: here it goes out
      // at once, and the seek itself a moment later.
      if (!state.lateSeeks) return moveTo(details.seekTime);
      setTimeout(() => {
        moveTo(details.seekTime);
        sound();
        declare();
        site.report('late_seek', { position: position() });
      }, 300);
    },
    seekforward(details) { moveTo(position() + (details.seekOffset || 10)); },
    seekbackward(details) { moveTo(position() - (details.seekOffset || 10)); },
  };
  for (const [name, action] of Object.entries(actions)) {
    const answer = session.setActionHandler(name, function (details) {
      action(details);
      sound();
      declare();
      site.report('handler', { action: name, details, index: state.index, playing: state.playing, position: position() });
    });
    if (answer !== undefined) site.report('odd_answer', { name });
  }

  for (const [name, element] of Object.entries(elements)) {
    element.addEventListener('volumechange', () => {
      site.report('volume', { element: name, volume: element.volume, muted: element.muted });
    });
  }
  // What the page's own errors are, a throwing handler's among them.
  window.addEventListener('error', (event) => {
    site.report('page_error', { message: String(event.message) });
  });

  // The page's own doings, as a user on the page would cause them.
  site.onCommand('page_volume', (args) => {
    for (const element of Object.values(elements)) {
      element.volume = args.volume;
      element.muted = Boolean(args.muted);
    }
  });
  // An animated cover as pages make them: a muted, looping autoplay video
  // in the document, which the page keeps muted whatever plays.
  let cover = null;
  site.onCommand('cover_video', () => {
    cover = document.createElement('video');
    cover.muted = true;
    cover.autoplay = true;
    cover.loop = true;
    cover.addEventListener('playing', () => site.report('cover_playing', {}), { once: true });
    cover.addEventListener('volumechange', () => {
      site.report('cover_volume', { volume: cover.volume, muted: cover.muted });
    });
    cover.src = '/audio/0.wav';
    document.querySelector('.now').appendChild(cover);
  });
  site.onCommand('cover_level', (args) => { cover.volume = args.volume; });
  site.onCommand('cover_state', () => {
    site.report('cover_state', { volume: cover.volume, muted: cover.muted, paused: cover.paused });
  });
  site.onCommand('late_seeks', () => {
    state.lateSeeks = true;
    site.report('late_seeks', {});
  });
  site.onCommand('jump', (args) => {
    moveTo(args.position);
    sound();
    declare();
    site.report('jump', { position: position() });
  });
  // Where the page is, by its own clock, and when it said so.
  site.onCommand('where', () => {
    site.report('where', { position: position(), at: Date.now() / 1000, playing: state.playing });
  });
  site.onCommand('elements', () => {
    const report = {};
    for (const [name, element] of Object.entries(elements)) {
      report[name] = { volume: element.volume, muted: element.muted, inDocument: element.isConnected };
    }
    site.report('elements', report);
  });
  // A careless page: handlers that throw, positions the API refuses, names it
  // does not know. Each refusal is the API's own; the last good state stays.
  site.onCommand('bad_session', () => {
    const refused = [];
    const attempt = (name, call) => {
      try { call(); } catch (error) { refused.push(`${name}:${error.name}`); }
    };
    const track = current();
    attempt('past the end', () => session.setPositionState({ duration: track.duration, position: track.duration + 5 }));
    attempt('not a number', () => session.setPositionState({ duration: track.duration, position: NaN }));
    attempt('negative', () => session.setPositionState({ duration: track.duration, position: -1 }));
    attempt('no duration', () => session.setPositionState({ duration: NaN }));
    attempt('rate zero', () => session.setPositionState({ duration: track.duration, position: 1, playbackRate: 0 }));
    attempt('unknown action', () => session.setActionHandler('dance', () => {}));
    attempt('not a handler', () => session.setActionHandler('play', 'play'));
    attempt('volume above 1', () => { music.volume = 2; });
    attempt('volume below 0', () => { ambience.volume = -0.5; });
    for (const name of ['nexttrack', 'seekto']) {
      session.setActionHandler(name, () => {
        site.report('handler', { action: name, threw: true });
        throw new Error(`${name} broke`);
      });
    }
    site.report('bad_session', { refused });
  });

  declare();
})();
