// Closing the main window first lets the page store its latest work through its before-close hook; a hook that
// never settles does not keep the window open, and a hook that fails keeps it open and asks the author. SIGTERM,
// SIGINT and SIGHUP run the same hook and end the app, whatever it answers.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import { processGone, useDesktopApp, waitFor, windowTitled } from './harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const desktop = useDesktopApp({ executable: 'inkwold-fixture' });

// The page's before-close hook: stores a text half a second later ("store"), never settles ("never") or fails
// ("fail"). The page may not evaluate script text, so each is written here.
async function launchWithHook(kind) {
  const app = await desktop.launch();
  await app.waitForPage('/index.html');
  await app.evaluate((kind) => {
    const hooks = {
      store: () =>
        new Promise((resolve) => setTimeout(resolve, 500))
          .then(() => window.__INKWOLD_IPC__.invoke('fs|mkdir', { path: 'local', recursive: true }))
          .then(() =>
            window.__INKWOLD_IPC__.invoke('fs|write_text_file', { path: 'local/last-words.txt', contents: 'Bells rang.' }),
          ),
      never: () => new Promise(() => {}),
      fail: () => Promise.reject(new Error('the disk is full')),
    };
    window.__inkwoldBeforeClose = hooks[kind];
  }, kind);
  return app;
}

const lastWords = (app) => readFileSync(path.join(app.home.appDataDir, 'local/last-words.txt'), 'utf8');


describe('closing the main window', () => {
  let app;

  // Shows the main window (closing needs it on screen) with the page's hook in place.
  async function startWithHook(kind) {
    app = await launchWithHook(kind);
    await app.invoke('close_splashscreen');
    await waitFor(() => app.evaluate(() => document.visibilityState === 'visible'), { what: 'the main window' });
    return app.appPid();
  }

  // As a user closes it; the driver's request may only come back once the window is gone.
  const askToClose = () => void app.client.request('DELETE', `${app.session}/window`).catch(() => {});

  test('waits for the hook to store the latest text, then closes', async () => {
    const pid = await startWithHook('store');
    askToClose();
    await waitFor(processGone(pid), { timeout: 15_000, what: 'the app to end once its window closed' });
    assert.equal(lastWords(app), 'Bells rang.');
  });

  test('a hook that never settles delays the close only for a while', async () => {
    const pid = await startWithHook('never');
    assert.ok(pid, 'the app runs');
    askToClose();
    await waitFor(processGone(pid), { timeout: 20_000, what: 'the app to end despite the hook' });
  });

  test('a hook that fails keeps the window open and asks; "Close Anyway" closes it', async () => {
    const pid = await startWithHook('fail');
    // The page asks to close its window (the driver's close request would end the session's hold on it).
    const closeFromPage = () => app.evaluate(() => { window.close(); });
    const asked = Date.now();
    await closeFromPage();
    let dialog = await waitFor(() => windowTitled('Changes not saved'), { what: 'the "Changes not saved" dialog' });
    await sleep(Math.max(0, asked + 6_500 - Date.now()));
    assert.equal(processGone(pid)(), false, 'the window stays past the time limit for the hook');

    // "Keep Open" is the default answer: the page goes on, and a later close asks again.
    await run('xdotool', ['windowfocus', '--sync', dialog, 'key', 'Return']);
    await waitFor(async () => !(await windowTitled('Changes not saved')), { what: 'the dialog to go' });
    assert.equal(await app.evaluate(() => document.visibilityState), 'visible', 'the page is still there');
    await closeFromPage();
    dialog = await waitFor(() => windowTitled('Changes not saved'), { what: 'the dialog again' });
    await run('xdotool', ['windowfocus', '--sync', dialog, 'key', 'alt+c']);
    await waitFor(processGone(pid), { timeout: 10_000, what: 'the app to end on "Close Anyway"' });
  });
});

describe('ending on a signal', () => {
  for (const [signal, kind] of [['SIGTERM', 'store'], ['SIGINT', 'store'], ['SIGHUP', 'store'], ['SIGTERM', 'never']]) {
    test(`${signal} runs the hook ("${kind}") and ends the app`, async () => {
      const app = await launchWithHook(kind);
      const pid = await app.appPid();
      process.kill(pid, signal);
      await waitFor(processGone(pid), { timeout: 15_000, what: `the app to end on ${signal}` });
      if (kind === 'store') assert.equal(lastWords(app), 'Bells rang.');
    });
  }
});
