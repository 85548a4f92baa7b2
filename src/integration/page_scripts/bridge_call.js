// The body of a function of `method`, one of the shell's own fixed names:
// calls that method of the page's bridge object, and does nothing on a page
// without the object.
const bridge = window.__nelvDesktopBridge;
if (bridge) bridge[method]();
