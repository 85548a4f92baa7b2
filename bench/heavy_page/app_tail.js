function renderPlaylist(from) {
  let html = '';
  for (let i = 0; i < renderers.length; i++) html += renderers[i](tracks[(from + i) % tracks.length], i);
  list.innerHTML = html;
}

let changeStarted = null;
let workMs = 0;

function play(next) {
  index = next;
  changeStarted = performance.now();
  renderPlaylist(index);
  workMs = performance.now() - changeStarted;
  const track = tracks[index];
  title.textContent = track.title + ' · ' + track.artist;
  if ('mediaSession' in navigator) {
    navigator.mediaSession.metadata = new MediaMetadata({ title: track.title, artist: track.artist });
    navigator.mediaSession.playbackState = 'playing';
  }
  audio.src = '/audio/' + (index % TRACKS) + '.wav';
  audio.play().catch((error) => report('play-refused', { error: String(error) }));
}

audio.addEventListener('playing', () => {
  if (changeStarted === null) return;
  report('track', { index, latencyMs: performance.now() - changeStarted, workMs });
  changeStarted = null;
});
// The next track comes every CHANGE_SECONDS by the page's own clock (from the
// key press below), before the file's end: an element that never reports its
// end would otherwise stop the run's track changes.
audio.addEventListener('error', () => report('error', { code: audio.error && audio.error.code }));
setInterval(() => {
  const seconds = Math.floor(audio.currentTime);
  clock.textContent = Math.floor(seconds / 60) + ':' + String(seconds % 60).padStart(2, '0');
}, 250);
setInterval(() => report('progress', { paused: audio.paused, currentTime: audio.currentTime, src: audio.src }), 10000);
report('load', {});
// WebKit lets this page start its sound only on a user's gesture: the
// benchmark presses a key in each program's window once it has loaded.
let started = false;
window.addEventListener('keydown', () => {
  if (started) return;
  started = true;
  play(0);
  setInterval(() => play(index + 1), CHANGE_SECONDS * 1000);
});
