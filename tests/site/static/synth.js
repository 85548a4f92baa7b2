// Synthesises the tunes of SITE_TRACKS with WebAudio oscillators.
(function () {
  'use strict';

  const SEMITONES = { C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 };

  function frequency(note) {
    const match = /^([A-G])(#|b)?(\d)$/.exec(note);
    if (!match) throw new Error(`bad note ${note}`);
    const shift = match[2] === '#' ? 1 : match[2] === 'b' ? -1 : 0;
    const midi = 12 * (Number(match[3]) + 1) + SEMITONES[match[1]] + shift;
    return 440 * Math.pow(2, (midi - 69) / 12);
  }

  // Turns "C4:1 -:2 ..." into timed notes; a rest has no frequency.
  function parse(track) {
    const beat = 60 / track.bpm;
    const notes = [];
    let at = 0;
    for (const word of track.notes.trim().split(/\s+/)) {
      const [name, beats] = word.split(':');
      const length = Number(beats) * beat;
      notes.push({ frequency: name === '-' ? null : frequency(name), at, length });
      at += length;
    }
    return Object.assign({}, track, { notes, duration: at });
  }

  class Synth {
    constructor() {
      this.context = null;
      this.voice = null;
    }

    // The context is made on first play: pages may not start audio on their own.
    ensureContext() {
      if (!this.context) {
        const Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return null;
        this.context = new Context();
      }
      if (this.context.state === 'suspended') this.context.resume().catch(() => {});
      return this.context;
    }

    get state() {
      return this.context ? this.context.state : 'none';
    }

    play(track, from) {
      this.stop();
      const context = this.ensureContext();
      if (!context) return;
      const voice = context.createGain();
      voice.gain.value = 0.12;
      voice.connect(context.destination);
      const origin = context.currentTime + 0.03 - from;
      for (const note of track.notes) {
        const end = note.at + note.length;
        if (note.frequency === null || end <= from) continue;
        const start = Math.max(note.at, from);
        const oscillator = context.createOscillator();
        oscillator.type = track.wave;
        oscillator.frequency.value = note.frequency;
        const envelope = context.createGain();
        envelope.gain.setValueAtTime(0, origin + start);
        envelope.gain.linearRampToValueAtTime(1, origin + start + 0.02);
        envelope.gain.linearRampToValueAtTime(0, origin + end - 0.01);
        oscillator.connect(envelope).connect(voice);
        oscillator.start(origin + start);
        oscillator.stop(origin + end);
      }
      this.voice = voice;
    }

    stop() {
      if (this.voice) {
        this.voice.disconnect();
        this.voice = null;
      }
    }
  }

  Synth.parse = parse;
  window.Synth = Synth;
})();
