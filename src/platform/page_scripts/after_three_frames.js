// The body of a function that resolves after three animation frames: the
// page's next rendering, and two more by which the engine has painted it.
const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
return frame().then(frame).then(frame).then(() => true);
