// The splash window: its logo and text are on screen as soon as the window is, never a blank box first.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { test } from 'node:test';

import { appWindows, isSplash, useDesktopApp } from './harness.mjs';

const run = promisify(execFile);
const GRACE_MS = 250;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const desktop = useDesktopApp();

/** Shares of a window's pixels: the splash's dark ground and its light lettering (an unpainted window is neither). */
async function splashInk(id) {
  const { stdout } = await run('xwd', ['-id', id, '-silent'], { encoding: 'buffer', maxBuffer: 16 << 20 });
  const header = (offset) => stdout.readUInt32BE(offset);
  const [headerSize, width, height, byteOrder, bitsPerPixel, bytesPerLine, colours] =
    [header(0), header(16), header(20), header(28), header(44), header(48), header(76)];
  assert.equal(bitsPerPixel, 32, 'a 24-bit screen');
  const start = headerSize + colours * 12;
  let dark = 0;
  let light = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const at = start + y * bytesPerLine + x * 4;
      const [r, g, b] = byteOrder === 0 ? [stdout[at + 2], stdout[at + 1], stdout[at]] : [stdout[at + 1], stdout[at + 2], stdout[at + 3]];
      if (r < 60 && g < 50 && b < 40) dark++;
      else if (r > 200 && g > 190 && b > 160) light++;
    }
  }
  return { dark: dark / (width * height), light: light / (width * height) };
}

test('the splash shows its logo and text the moment it is on screen', async () => {
  // Not awaited: the splash is watched for while the session is still being made.
  const launching = desktop.launch();
  try {
    let splash;
    for (let tries = 0; !splash && tries < 1500; tries++) {
      splash = (await appWindows()).find(isSplash);
      if (!splash) await sleep(10);
    }
    assert.ok(splash, 'the splash window shows');
    // At once: within a few frames of the window's first (before, it stayed a blank box for about a second).
    const shown = Date.now();
    const painted = (ink) => ink.dark > 0.5 && ink.light > 0.002;
    let ink = await splashInk(splash.id);
    while (!painted(ink) && Date.now() - shown < GRACE_MS) ink = await splashInk(splash.id);
    assert.ok(painted(ink), `painted within ${GRACE_MS} ms: ${JSON.stringify(ink)}`);
  } finally {
    await launching.catch(() => {});
  }
});
