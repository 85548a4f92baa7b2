// Runs in the page's world at the start of every top-frame document of main.
// The DOM event both worlds share carries the text; the relay takes strings
// only. Texts are cut here, and only the artwork address the shell could take
// is sent, so that a page's odd values never make the message too large to be
// taken; the shell checks everything again. The limits it shares with the
// shell are media_session_limits.json, which the build puts in place of the
// word that names them on the last line.
//
// It also keeps the page's action handlers, which the shell calls where the
// page's bridge lacks a method (the shell's call script sends the request on
// a DOM event of its own), and follows the volume of the page's media
// elements, which the shell can set.
(function (limits) {
  'use strict';
  if ('mediaSession' in navigator) return;
  const EVENT = 'nelv-media-session';
  const REQUEST = 'nelv-media-session-request';
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = window.CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const report = typeof window.reportError === 'function' ? window.reportError.bind(window) : null;
  const states = ['none', 'paused', 'playing'];
  // Every action the API names: a page may register any of them, and a
  // browser refuses only other names.
  const knownActions = ['play', 'pause', 'seekbackward', 'seekforward', 'previoustrack', 'nexttrack',
    'skipad', 'stop', 'seekto', 'togglemicrophone', 'togglecamera', 'togglescreenshare', 'hangup',
    'previousslide', 'nextslide', 'enterpictureinpicture', 'voiceactivity'];
  // The ones the shell can ask for, and so tells the shell about.
  const shellActions = ['play', 'pause', 'stop', 'previoustrack', 'nexttrack', 'seekto', 'seekbackward', 'seekforward'];
  const handlers = new Map();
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

  // The page's media elements. A media element makes no sound until it is
  // played, by play() or, in the document, by autoplay: so every element is
  // met where it starts, however it was made (new Audio(), createElement,
  // cloneNode, markup), in the document or not. Wrapping the constructors
  // instead would miss the elements markup and cloning make, and change more
  // of what the page sees. They are held weakly: the page's garbage stays
  // its own.
  const media = window.HTMLMediaElement;
  const mediaProto = media.prototype;
  const nativePlay = mediaProto.play;
  const volumeOf = Object.getOwnPropertyDescriptor(mediaProto, 'volume');
  const mutedOf = Object.getOwnPropertyDescriptor(mediaProto, 'muted');
  const connectedOf = Object.getOwnPropertyDescriptor(Node.prototype, 'isConnected');
  const pausedOf = Object.getOwnPropertyDescriptor(mediaProto, 'paused');
  const select = Document.prototype.querySelectorAll;
  const Ref = window.WeakRef;
  const seen = new WeakSet();
  // The elements muted by the shell's volume 0, which its next volume above
  // 0 unmutes. Every other muted element the page muted itself (a muted
  // autoplay video as an animated cover, its own mute button): the shell's
  // volume leaves those alone, and they say nothing of the page's volume.
  const shellMuted = new WeakSet();
  let tracked = [];
  let prunedAt = 0;
  // The page's volume, as loud as what it plays; none before the page has
  // played anything or the shell set one.
  let volume = null;
  // Once the shell chose a volume, elements that start later at the
  // element's default take this one rather than the full one: the last
  // volume chosen, by the shell or by the page on an element it did not
  // mute (a page silent by its own mute passes no mute on).
  let carried = null;

  function mutedByPage(element) {
    return mutedOf.get.call(element) && !shellMuted.has(element);
  }
  function level(element) {
    return mutedOf.get.call(element) ? 0 : volumeOf.get.call(element);
  }
  // The volume the page plays at: the loudest of its elements that play and
  // that it did not mute (the volume a desktop's slider stands for is what
  // is heard); while none plays, that of the element that changed, when the
  // page did not mute it; with every element muted by the page, 0, as the
  // page is silent by its own choice. Otherwise it stays as it was: a muted
  // cover's volume says nothing of the music's. None for a page silent
  // by its own mute.
  function pageVolume(changedElement) {
    let loudest = null;
    let open = false;
    for (const element of elements()) {
      if (mutedByPage(element)) continue;
      open = true;
      if (!pausedOf.get.call(element)) loudest = Math.max(loudest === null ? 0 : loudest, level(element));
    }
    if (loudest !== null) return loudest;
    if (!open) return null;
    if (changedElement && !mutedByPage(changedElement)) return level(changedElement);
    return volume;
  }
  // The engine hands back the level its sound output keeps, in single
  // precision (0.4 comes back as 0.4000000059604645): a difference that
  // small is the same volume, not a change for the desktop.
  const sameVolume = 1e-6;
  function follow(changedElement) {
    const now = pageVolume(changedElement);
    if (now !== null && carried !== null) carried = now;
    const shown = now === null ? 0 : now;
    if (volume !== null && Math.abs(shown - volume) < sameVolume) return;
    volume = shown;
    changed();
  }
  // Volume 0 is a mute that keeps the element's own level, so that the
  // page's unmute brings the sound back where it was; any other volume
  // undoes the shell's own mute. The page's mute is the page's.
  function apply(element, to) {
    if (mutedByPage(element)) return;
    if (to === 0) {
      shellMuted.add(element);
      mutedOf.set.call(element, true);
    } else {
      volumeOf.set.call(element, to);
      mutedOf.set.call(element, false);
      shellMuted.delete(element);
    }
  }
  function onVolumeChange(event) {
    const element = event.target;
    if (!(element instanceof media)) return;
    // Unmuted by the page: a mute of its own later is its own.
    if (!mutedOf.get.call(element)) shellMuted.delete(element);
    follow(element);
  }
  function onPlaying(event) {
    if (event.target instanceof media) follow(null);
  }
  function track(element) {
    if (seen.has(element)) return;
    seen.add(element);
    tracked.push(new Ref(element));
    if (tracked.length > 2 * prunedAt + 16) {
      tracked = tracked.filter((ref) => ref.deref() !== undefined);
      prunedAt = tracked.length;
    }
    // An element out of the document sends its events to nobody else; one in
    // it is heard by the document's listeners below, once.
    listen.call(element, 'volumechange', (event) => { if (!connectedOf.get.call(element)) onVolumeChange(event); });
    listen.call(element, 'playing', (event) => { if (!connectedOf.get.call(element)) onPlaying(event); });
    if (carried !== null && !mutedOf.get.call(element) && volumeOf.get.call(element) === 1) {
      apply(element, carried);
    } else if (volume === null && !mutedByPage(element)) {
      volume = level(element);
      changed();
    }
  }
  function elements() {
    const all = new Set(select.call(document, 'audio, video'));
    for (const ref of tracked) {
      const element = ref.deref();
      if (element) all.add(element);
    }
    return all;
  }
  function setVolume(to) {
    carried = to;
    for (const element of elements()) apply(element, to);
    // A page silent by its own mute stays so, whatever the desktop asks.
    volume = pageVolume(null) === null ? 0 : to;
    changed();
  }
  // The same name and length as the engine's own: only the page's playing
  // goes through it, unchanged.
  // Nothing of the stand-in's may keep the page from playing.
  mediaProto.play = {
    play() {
      try {
        if (this instanceof media) track(this);
      } catch (error) {
        // The element plays without its volume followed.
      }
      return nativePlay.apply(this, arguments);
    },
  }.play;
  // The document's elements also play by autoplay, and their volume events
  // pass the document on the way.
  listen.call(document, 'play', (event) => { if (event.target instanceof media) track(event.target); }, true);
  listen.call(document, 'volumechange', onVolumeChange, true);
  listen.call(document, 'playing', onPlaying, true);

  function send() {
    queued = false;
    const actions = shellActions.filter((action) => handlers.has(action));
    const body = stringify({ metadata: plainMetadata(), playbackState, position, actions, volume });
    dispatch.call(document, new Custom(EVENT, { detail: body }));
  }
  function changed() {
    if (queued) return;
    queued = true;
    queueMicrotask(send);
  }

  // The shell's requests: a handler's action with the details the API gives
  // it, or a volume. A handler that throws is reported to the page as a
  // browser reports an error in its callbacks, and the stand-in carries on.
  function number(value) {
    return typeof value === 'number' && Number.isFinite(value);
  }
  listen.call(document, REQUEST, (event) => {
    let request;
    try { request = parse(event.detail); } catch (error) { return; }
    if (typeof request !== 'object' || request === null) return;
    if (number(request.volume)) {
      setVolume(Math.min(1, Math.max(0, request.volume)));
      return;
    }
    const handler = handlers.get(request.action);
    if (!handler || !shellActions.includes(request.action)) return;
    const details = { action: request.action };
    if (number(request.seekTime)) details.seekTime = Math.max(0, request.seekTime);
    if (number(request.seekOffset)) details.seekOffset = Math.abs(request.seekOffset);
    if (typeof request.fastSeek === 'boolean') details.fastSeek = request.fastSeek;
    try {
      handler(details);
    } catch (error) {
      if (report) report(error);
    }
  });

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
    // As the API's own: the action is a name the API knows (any other
    // throws), the handler a function or null, and the answer undefined.
    setActionHandler(action, handler) {
      const name = `${action}`;
      if (!knownActions.includes(name)) {
        throw new TypeError(`The provided value '${name}' is not a valid enum value of type MediaSessionAction.`);
      }
      if (handler != null && typeof handler !== 'function') throw new TypeError('handler must be a function');
      if (handler == null) handlers.delete(name);
      else handlers.set(name, handler);
      if (shellActions.includes(name)) changed();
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
