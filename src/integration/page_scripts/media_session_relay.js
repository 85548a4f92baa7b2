// Runs in the data channel's world, which page scripts never reach, at the
// start of every top-frame document of main: it passes the page script's
// texts on to the shell.
(function () {
  'use strict';
  const channel = window.webkit.messageHandlers.nelvMediaSession;
  channel.postMessage('{}');
  document.addEventListener('nelv-media-session', (event) => {
    if (typeof event.detail === 'string') channel.postMessage(event.detail);
  });
})();
