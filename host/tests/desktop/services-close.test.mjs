// Closing the main window first lets the page store its latest work through its before-close hook, and a
// hook that never settles does not keep the window open.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, test } from 'node:test';

import { DesktopApp, waitFor } from './harness.mjs';

const processGone = (pid) => () => !existsSync(`/proc/${pid}`) || /State:\s+Z/.test(readFileSync(`/proc/${pid}/status`, 'utf8'));

describe('closing the main window', () => {
  let app;
  afterEach(() => app?.close());

  // Shows the main window, installs the page's hook and closes the window as a user would.
  // The hook either stores a text half a second later ("store") or never settles ("never"); the page may not
  // evaluate script text, so both are written here.
  async function closeWithHook(kind) {
    app = await DesktopApp.launch({ executable: 'inkwold-fixture' });
    await app.waitForPage('/index.html');
    await app.invoke('close_splashscreen');
    await waitFor(() => app.evaluate(() => document.visibilityState === 'visible'), { what: 'the main window' });
    await app.evaluate((kind) => {
      window.__inkwoldBeforeClose =
        kind === 'never'
          ? () => new Promise(() => {})
          : () =>
              new Promise((resolve) => setTimeout(resolve, 500))
                .then(() => window.__INKWOLD_IPC__.invoke('fs|mkdir', { path: 'local', recursive: true }))
                .then(() =>
                  window.__INKWOLD_IPC__.invoke('fs|write_text_file', {
                    path: 'local/last-words.txt',
                    contents: 'Bells rang.',
                  }),
                );
    }, kind);
    const pid = await app.appPid();
    await app.client.request('DELETE', `${app.session}/window`).catch(() => {});
    return pid;
  }

  test('waits for the hook to store the latest text, then closes', async () => {
    const pid = await closeWithHook('store');
    await waitFor(processGone(pid), { timeout: 15_000, what: 'the app to end once its window closed' });
    assert.equal(readFileSync(path.join(app.home.appDataDir, 'local/last-words.txt'), 'utf8'), 'Bells rang.');
  });

  test('a hook that never settles delays the close only for a while', async () => {
    const pid = await closeWithHook('never');
    assert.ok(pid, 'the app runs');
    await waitFor(processGone(pid), { timeout: 20_000, what: 'the app to end despite the hook' });
  });
});
