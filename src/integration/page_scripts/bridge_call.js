// The body of a function of `method`, one of the shell's own fixed names or
// empty, and `request`, a JSON text of the shell's own making or empty: calls
// that method of the page's bridge object where the page has it, and
// otherwise hands the request to the media session stand-in, which calls the
// page's own handler or sets its media elements' volume. A page without
// either is left alone.
const bridge = window.__nelvDesktopBridge;
if (method && bridge && typeof bridge[method] === 'function') bridge[method]();
else if (request) document.dispatchEvent(new CustomEvent('nelv-media-session-request', { detail: request }));
