// Start-up: the splash window first, then the main window, by the page's close_splashscreen call or by the
// watchdog; and how a failed start-up ends. Runs the fixture host, whose pages never close the splash.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { appWindows, buildDir, homeEnvironment, isMain, isSplash, useDesktopApp, waitFor } from './harness.mjs';

const desktop = useDesktopApp({ executable: 'inkwold-fixture' });

const watchdogMs = 8_000; // a test build's watchdog

// Screen of xvfb-run -s "-screen 0 1600x1000x24": the splash is centred on it.
const screen = { width: 1600, height: 1000 };

test('the app starts with only the splash shown, centred; close_splashscreen swaps in the main window', async () => {
  const launched = Date.now();
  const app = await desktop.launch();
  const [splash, ...others] = await waitFor(() => appWindows().then((w) => w.length > 0 && w), {
    what: 'the splash window',
  });
  assert.deepEqual(others, [], 'only the splash is visible at first');
  assert.ok(isSplash(splash), `the splash is 420 x 320: ${JSON.stringify(splash)}`);
  assert.equal(splash.x, (screen.width - 420) / 2);
  assert.equal(splash.y, (screen.height - 320) / 2);

  await app.waitForPage('/index.html');
  assert.deepEqual(await app.invoke('close_splashscreen'), { ok: null });
  const windows = await waitFor(() => appWindows().then((w) => w.some(isMain) && !w.some(isSplash) && w));
  assert.ok(Date.now() - launched < watchdogMs, 'the call, not the watchdog, showed the main window');
  assert.equal(windows.length, 1);

  // Again: no splash to close; main is shown and focused once more; the call still answers null.
  assert.deepEqual(await app.invoke('close_splashscreen', { extra: 'ignored' }), { ok: null });
  assert.ok((await appWindows()).some(isMain));
});

test('without the call, the watchdog shows the main window and closes the splash', async () => {
  const launched = Date.now();
  await desktop.launch();
  const ready = Date.now();
  // The splash shows once its page has loaded.
  const first = await waitFor(() => appWindows().then((w) => w.length > 0 && w), { what: 'the splash window' });
  assert.deepEqual(first.map(isSplash), [true], 'the splash alone is shown at first');
  const windows = await waitFor(() => appWindows().then((w) => w.some(isMain) && w), {
    timeout: watchdogMs + 10_000,
    interval: 200,
    what: 'the watchdog to show the main window',
  });
  const shownAfter = Date.now();
  assert.ok(shownAfter - launched >= watchdogMs, `not before the watchdog's time (${shownAfter - launched} ms)`);
  assert.ok(shownAfter - ready < watchdogMs + 3_000, `soon after it (${shownAfter - ready} ms after the session)`);
  await waitFor(() => appWindows().then((w) => !w.some(isSplash)), { what: 'the splash to close' });
  assert.equal(windows.filter(isMain).length, 1);
});

test('the process ends when its last window has closed', async () => {
  const app = await desktop.launch();
  await app.waitForPage('/index.html');
  const pid = await app.appPid();
  assert.ok(pid, 'the app process is found');
  assert.deepEqual(await app.invoke('close_splashscreen'), { ok: null });
  await waitFor(() => appWindows().then((w) => w.length === 1 && isMain(w[0])), { what: 'main alone' });
  assert.ok(existsSync(`/proc/${pid}`), 'closing the splash alone does not end it');
  await app.evaluate(() => {
    setTimeout(() => window.close(), 10); // after the answer has gone back to the driver
  });
  await waitFor(() => !existsSync(`/proc/${pid}`) || /State:\s+Z/.test(readFileSync(`/proc/${pid}/status`, 'utf8')), {
    what: 'the app process to end',
  });
});

test('a start-up that cannot build the application ends with status 101 and a panic report', async () => {
  const env = { ...process.env, ...homeEnvironment(desktop.home) };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(path.join(buildDir, 'inkwold-fixture'), [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.setEncoding('utf8').on('data', (chunk) => (stderr += chunk));
  const [code] = await new Promise((resolve) => child.once('exit', (...result) => resolve(result)));
  assert.equal(code, 101, stderr);
  const report = stderr.split('\n');
  assert.match(report[0], /^thread 'main' panicked at host\/src\/lib\/run\.cpp:\d+:\d+:$/);
  assert.match(report[1], /^error while running the Inkwold application: GTK could not be initialised/);
});
