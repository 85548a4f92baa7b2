// Plays the tracks' served files through one HTML audio element, as a
// streaming site does; the same interface as the WebAudio synthesiser.
(function () {
  'use strict';

  // How often the element's progress is reported, so a caller can see that
  // audio is really decoded and rendered, not only scheduled.
  const REPORT_MS = 10000;

  class ElementPlayer {
    constructor(site) {
      this.audio = new Audio();
      this.audio.preload = 'auto';
      this.site = site;
      this.failure = null;
      this.audio.addEventListener('error', () => {
        this.failure = this.audio.error ? this.audio.error.code : 'unknown';
        this.report('error');
      });
      setInterval(() => this.report('progress'), REPORT_MS);
      if (site.config.audioElement.preload) {
        this.audio.addEventListener('canplaythrough', () => this.report('loaded'), { once: true });
        this.audio.src = '/audio/0.wav';
      }
    }

    get state() {
      return this.audio.paused ? 'paused' : 'playing';
    }

    report(reason) {
      const audio = this.audio;
      this.site.report('audio', {
        reason,
        src: audio.currentSrc ? new URL(audio.currentSrc).pathname : null,
        currentTime: audio.currentTime,
        paused: audio.paused,
        readyState: audio.readyState,
        networkState: audio.networkState,
        error: this.failure,
      });
    }

    play(track, from) {
      if (!this.audio.currentSrc.endsWith(track.src)) {
        this.failure = null;
        this.audio.src = track.src;
      }
      this.audio.currentTime = from;
      this.audio.play().catch((error) => {
        this.failure = String(error && error.name);
        this.report('play-refused');
      });
    }

    stop() {
      this.audio.pause();
    }
  }

  window.ElementPlayer = ElementPlayer;
})();
