// Runs at the start of every top-frame document of main: the site shows its
// desktop face where it finds the flag.
window.__NELV_DESKTOP__ = true;
