// The first script of every page of the stand-in site. It has to run before any
// other code of ours, so that it sees the globals exactly as the desktop shell
// left them, and it reports what it saw to the site's server.
(function () {
  'use strict';

  const flag = window.__NELV_DESKTOP__;
  const firstScriptAt = performance.timeOrigin + performance.now();
  const config = JSON.parse(document.documentElement.dataset.site || '{}');
  const client = Math.random().toString(36).slice(2, 10);

  // JSON has no undefined, so the flag travels as its type plus a plain value.
  function describe(value) {
    const type = typeof value;
    const plain = type === 'boolean' || type === 'number' || type === 'string';
    return { type, value: plain ? value : value === undefined ? null : String(value) };
  }

  function report(type, fields) {
    const body = Object.assign({ type, path: location.pathname, client, top: window === window.top }, fields);
    return fetch('/api/report', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      keepalive: true,
    }).catch(() => {});
  }

  const handlers = {
    reload: () => location.reload(),
    navigate: (args) => { location.href = args.url; },
    // A pop-up: script alone, with no click behind it.
    open_window: (args) => { window.open(args.url, '_blank'); },
    // A link to another window over the whole page, for a real click.
    blank_link: (args) => {
      const link = document.createElement('a');
      link.href = args.url;
      link.target = '_blank';
      link.id = 'blank-link';
      link.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:transparent';
      document.body.appendChild(link);
      link.addEventListener('click', () => report('blank_link_clicked', {}));
      report('blank_link_ready', {});
    },
    // Memory the page keeps for as long as it lives, as a page that grows
    // does: written to, so that it is resident.
    hold_memory: (args) => {
      const held = (window.standInHeld = window.standInHeld || []);
      held.push(new Uint8Array(args.mib * 1024 * 1024).fill(1));
      report('memory_held', { mib: held.reduce((sum, block) => sum + block.length, 0) / 1048576 });
    },
  };

  // Test commands come over one long-poll at a time; an idle page makes a
  // request only when the server lets the previous one expire.
  async function listen(after) {
    for (;;) {
      let commands;
      try {
        const query = `path=${encodeURIComponent(location.pathname)}&after=${after}`;
        const response = await fetch(`/api/commands?${query}`, { cache: 'no-store' });
        commands = await response.json();
      } catch (error) {
        await new Promise((resolve) => setTimeout(resolve, 1000));
        continue;
      }
      for (const command of commands) {
        after = Math.max(after, command.seq);
        const handler = handlers[command.command];
        await report('command', { command: command.command, known: Boolean(handler) });
        if (handler) handler(command.args);
      }
    }
  }

  // The page's size in its own pixels, which a zoom changes and the
  // display's scale does not, and the display's pixels per page pixel.
  function measures() {
    return { innerWidth: window.innerWidth, innerHeight: window.innerHeight, devicePixelRatio: window.devicePixelRatio };
  }
  handlers.measure = () => report('measure', measures());

  // The colour scheme the engine gives the page, at the load and whenever it
  // changes, and the light look where the test asked for one.
  const darkScheme = window.matchMedia('(prefers-color-scheme: dark)');
  if (config.lightScheme) document.documentElement.dataset.scheme = 'follows';
  darkScheme.addEventListener('change', (event) => report('color_scheme', { dark: event.matches }));
  handlers.color_scheme = () => report('color_scheme', { dark: darkScheme.matches });

  window.standInSite = {
    config,
    report,
    onCommand(name, handler) { handlers[name] = handler; },
  };

  // Every key that reaches the page, so that a key the desktop shell keeps
  // for itself can be told from one it lets through.
  for (const phase of ['keydown', 'keyup']) {
    window.addEventListener(phase, (event) => {
      report('key', { phase, key: event.key, code: event.code, ctrl: event.ctrlKey });
    }, true);
  }

  // Every wheel turn that reaches the page, for the same reason.
  window.addEventListener('wheel', (event) => {
    report('wheel', { deltaY: event.deltaY, ctrl: event.ctrlKey });
  }, { capture: true, passive: true });

  window.addEventListener('load', () => {
    report('load', {
      ...measures(),
      dark: darkScheme.matches,
      flag: describe(flag),
      firstScriptAt,
      loadEventAt: performance.timeOrigin + performance.now(),
      timeOrigin: performance.timeOrigin,
      hasBridge: typeof window.__nelvDesktopBridge === 'object' && window.__nelvDesktopBridge !== null,
    });
    if (typeof config.commandsAfter === 'number') listen(config.commandsAfter);
  });
})();
