// A streaming page of another shape than the stand-in site: a large script
// (thousands of distinct functions, as a bundled web application has) that
// renders the whole playlist again at every track change, a clock updated
// from a timer rather than every frame, and a spinner animated by CSS alone.
// It reports its load, its playback and each track change's latency to the
// server it came from.
'use strict';
const loadId = Math.random().toString(36).slice(2);
const audio = new Audio();
audio.preload = 'auto';
const list = document.getElementById('list');
const clock = document.getElementById('time');
const title = document.getElementById('title');
const TRACKS = 24;
const CHANGE_SECONDS = 30;
let index = 0;

function report(kind, fields) {
  return fetch('/report', {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(Object.assign({ id: loadId, kind, at: Date.now() }, fields)),
  }).catch(() => {});
}

const tracks = Array.from({ length: 4000 }, (_, i) => ({
  title: 'Трек ' + i + ' — ' + (i * 7919 % 10007).toString(36),
  artist: 'Исполнитель ' + (i % 97),
  seconds: 120 + (i * 31) % 240,
}));
