// Native dialogs and downloads: an export reaches the desktop as a download of a blob the page made, and a
// question from the page opens a native dialog. Test builds save downloads to the Downloads folder without
// asking.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { useDesktopApp, waitFor, windowTree } from './harness.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

describe('dialogs and downloads', () => {
  const desktop = useDesktopApp({ executable: 'inkwold-fixture', shared: true, ready: 'main window' });

  test('a download of a blob lands in the Downloads folder under its suggested name', async () => {
    const { app } = desktop;
    const text = 'Chapter 1\n\nFog on the “quay”…\n';
    await app.evaluate((text) => {
      const anchor = document.createElement('a');
      anchor.id = 'export';
      anchor.textContent = 'Export';
      anchor.download = 'Salt.md';
      anchor.href = URL.createObjectURL(new Blob([text], { type: 'text/markdown' }));
      document.body.prepend(anchor);
    }, text);
    const found = await app.client.request('POST', `${app.session}/element`, { using: 'css selector', value: '#export' });
    await app.client.request('POST', `${app.session}/element/${found[ELEMENT]}/click`, {});
    const saved = path.join(app.home.downloadDir, 'Salt.md');
    await waitFor(() => existsSync(saved) && readFileSync(saved, 'utf8') === text, { what: 'the exported file' });
    assert.equal(await app.evaluate(() => location.pathname), '/index.html', 'the app stays');
  });

  test('a question opens a native dialog titled as asked', async () => {
    const { app } = desktop;
    await app.evaluate(() => {
      window.answer = window.__INKWOLD_IPC__.invoke('dialog|message', {
        title: 'Update available',
        message: 'Inkwold 0.3.0 is available (you have 0.2.1). Install now?',
        kind: 'info',
        buttons: 'YesNo',
      });
    });
    await waitFor(async () => (await windowTree()).includes('"Update available"'), {
      what: 'the dialog window',
    });
  });
});
