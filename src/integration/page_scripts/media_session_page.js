// Runs in the page's world at the start of every top-frame document of main.
// The DOM event both worlds share carries the text; the relay takes strings
// only. Texts are cut here, and only the artwork address the shell could take
// is sent, so that a page's odd values never make the message too large to be
// taken; the shell checks everything again. The limits it shares with the
// shell are media_session_limits.json, which the build puts in place of the
// word that names them on the last line.
(function (limits) {
  'use strict';
  if ('mediaSession' in navigator) return;
  const EVENT = 'nelv-media-session';
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = window.CustomEvent;
  const stringify = JSON.stringify;
  const states = ['none', 'paused', 'playing'];
  let metadata = null;
  let playbackState = 'none';
  let position = null;
  let queued = false;

  // A cut between the halves of a surrogate pair would leave a lone half,
  // which is no text the shell can read, and the whole declaration would be
  // refused.
  function text(value) {
    const whole = typeof value === 'string' ? value : value == null ? '' : String(value);
    if (whole.length <= limits.maxTextUnits) return whole;
    const last = whole.charCodeAt(limits.maxTextUnits - 1);
    const highSurrogate = last >= 0xd800 && last <= 0xdbff;
    return whole.slice(0, highSurrogate ? limits.maxTextUnits - 1 : limits.maxTextUnits);
  }
  function resolve(src) {
    try { return new URL(String(src), document.baseURI).href; } catch (error) { return ''; }
  }
  function takeable(src) {
    if (/^data:image\//i.test(src)) return src.length <= limits.maxArtDataUrlLength;
    return /^https?:\/\//i.test(src) && src.length <= limits.maxArtUrlLength;
  }
  function plainMetadata() {
    if (!metadata) return null;
    try {
      const cover = Array.from(metadata.artwork || []).slice(0, limits.maxArtworkEntries)
        .map((entry) => resolve(entry && entry.src)).find(takeable);
      const artwork = cover ? [{ src: cover }] : [];
      return { title: text(metadata.title), artist: text(metadata.artist), album: text(metadata.album), artwork };
    } catch (error) {
      return null;
    }
  }
  function send() {
    queued = false;
    const body = stringify({ metadata: plainMetadata(), playbackState, position });
    dispatch.call(document, new Custom(EVENT, { detail: body }));
  }
  function changed() {
    if (queued) return;
    queued = true;
    queueMicrotask(send);
  }

  if (typeof window.MediaMetadata !== 'function') {
    window.MediaMetadata = class MediaMetadata {
      constructor(init = {}) {
        this.title = text(init.title);
        this.artist = text(init.artist);
        this.album = text(init.album);
        this.artwork = Array.from(init.artwork || []).map((entry) => ({ src: resolve(entry && entry.src), sizes: text(entry && entry.sizes), type: text(entry && entry.type) }));
      }
    };
  }

  class MediaSession {
    get metadata() { return metadata; }
    set metadata(value) {
      metadata = value == null ? null : value;
      changed();
    }
    get playbackState() { return playbackState; }
    set playbackState(value) {
      if (!states.includes(value)) return;
      playbackState = value;
      changed();
    }
    setActionHandler(action, handler) {
      if (typeof action !== 'string') throw new TypeError('action must be a string');
      if (handler != null && typeof handler !== 'function') throw new TypeError('handler must be a function');
    }
    setPositionState(state) {
      if (state === undefined || state === null || Object.keys(state).length === 0) {
        position = null;
        changed();
        return;
      }
      const duration = Number(state.duration);
      const rate = state.playbackRate === undefined ? 1 : Number(state.playbackRate);
      const at = state.position === undefined ? 0 : Number(state.position);
      if (!(duration >= 0) || !(at >= 0) || at > duration || !Number.isFinite(rate) || rate === 0)
        throw new TypeError('invalid position state');
      position = { duration, position: at, playbackRate: rate };
      changed();
    }
  }
  const session = new MediaSession();
  Object.defineProperty(Navigator.prototype, 'mediaSession', {
    configurable: true,
    enumerable: true,
    get() { return session; },
  });
})(MEDIA_SESSION_LIMITS);
