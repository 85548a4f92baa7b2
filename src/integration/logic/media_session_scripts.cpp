/*
 * Holds the two scripts that carry a page's media session to the shell. The page script supplies
 * navigator.mediaSession where the browser has none, and keeps the metadata, playback state and
 * position that the page sets. Each accepted change queues one microtask, so setting metadata and
 * playbackState in the same turn sends a single message with the whole state. That message travels
 * as the detail of a DOM event, which the relay script posts to the native message handler. The
 * event name must be the same in both scripts, and the relay has to be listening before the first
 * change, because a missed event is not repeated.
 */
#include "integration/logic/media_session_scripts.hpp"

namespace nelv::integration {

// The DOM event both worlds share carries the text; the relay takes strings
// only. Texts are cut here already so that a page's odd values do not make
// the message too large to be taken; the shell checks everything again.
const char* const kMediaSessionPageScript = R"JS((function () {
  'use strict';
  if ('mediaSession' in navigator) return;
  const EVENT = 'nelv-media-session';
  const MAX_TEXT = 4096;
  const MAX_URL = 131072;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = window.CustomEvent;
  const stringify = JSON.stringify;
  const states = ['none', 'paused', 'playing'];
  let metadata = null;
  let playbackState = 'none';
  let position = null;
  let queued = false;

  const text = (value) => (typeof value === 'string' ? value : value == null ? '' : String(value)).slice(0, MAX_TEXT);
  function resolve(src) {
    try { return new URL(String(src), document.baseURI).href.slice(0, MAX_URL); } catch (error) { return ''; }
  }
  function plainMetadata() {
    if (!metadata) return null;
    try {
      const artwork = Array.from(metadata.artwork || []).slice(0, 16).map((entry) => ({ src: resolve(entry && entry.src) }));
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
})();
)JS";

// The handler nelvMediaSession must be registered for the world this runs in: without it the first
// postMessage throws and the listener is never added. The opening '{}' goes out before the page
// has declared anything. parse_media_declaration reads it as playback none with no metadata,
// position or volume, which next_mpris_state treats as a page that is present, unlike
// std::nullopt. Event details that are not strings are dropped, and strings pass on unparsed.
const char* const kMediaSessionRelayScript = R"JS((function () {
  'use strict';
  const channel = window.webkit.messageHandlers.nelvMediaSession;
  channel.postMessage('{}');
  document.addEventListener('nelv-media-session', (event) => {
    if (typeof event.detail === 'string') channel.postMessage(event.detail);
  });
})();
)JS";

}  // namespace nelv::integration
