// Runs in the data channel's world, which page scripts never reach, at the
// start of every top-frame document of main: it passes the page script's
// texts on to the shell. A page that declares in a loop would otherwise keep
// the shell's GUI thread busy reading declarations: only the latest one
// matters, so at most limits.maxDeclarationsPerSecond go out, and one held
// back always follows, so the shell ends with the page's last word. The
// limits are media_session_limits.json, which the build puts in place of the
// word that names them on the last line.
(function (limits) {
  'use strict';
  const channel = window.webkit.messageHandlers.nelvMediaSession;
  const gap = 1000 / limits.maxDeclarationsPerSecond;
  const now = () => performance.now();
  let latest = null;
  let timer = 0;
  let sentAt = now();

  function send() {
    timer = 0;
    sentAt = now();
    const body = latest;
    latest = null;
    channel.postMessage(body);
  }

  channel.postMessage('{}');
  document.addEventListener('nelv-media-session', (event) => {
    if (typeof event.detail !== 'string') return;
    latest = event.detail;
    if (timer) return;
    const wait = sentAt + gap - now();
    if (wait <= 0) send();
    else timer = setTimeout(send, wait);
  });
})(MEDIA_SESSION_LIMITS);
