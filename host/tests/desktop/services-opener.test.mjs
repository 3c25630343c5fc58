// Links to the outside world go to the desktop's opener and never replace the app. Test builds record what
// the opener was asked to open in the application-data folder instead of starting a browser.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { useDesktopApp, waitFor } from './harness.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

describe('the opener', () => {
  const desktop = useDesktopApp({ executable: 'inkwold-fixture', shared: true, ready: 'main window' });
  const opened = () => {
    const record = path.join(desktop.home.appDataDir, 'test-opened-urls.log');
    return existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : [];
  };

  // Adds an anchor to the page and clicks it as the user would, through the driver.
  async function clickLink(attributes, text) {
    const { app } = desktop;
    await app.evaluate((attributes, text) => {
      const anchor = Object.assign(document.createElement('a'), { textContent: text, id: 'link' });
      for (const [name, value] of Object.entries(attributes)) anchor.setAttribute(name, value);
      document.getElementById('link')?.remove();
      document.body.prepend(anchor);
    }, attributes, text);
    const found = await app.client.request('POST', `${app.session}/element`, { using: 'css selector', value: '#link' });
    await app.client.request('POST', `${app.session}/element/${found[ELEMENT]}/click`, {});
  }

  test('a click on a link with target _blank goes to the opener', async () => {
    const { app } = desktop;
    await clickLink({ href: 'https://example.org/guide?a=1', target: '_blank' }, 'the guide');
    await waitFor(() => opened().includes('https://example.org/guide?a=1'), { what: 'the URL to be opened' });
    await clickLink({ href: 'mailto:author@example.org', target: '_blank' }, 'write to us');
    await waitFor(() => opened().includes('mailto:author@example.org'), { what: 'the mail link to be opened' });
    assert.equal(await app.evaluate(() => location.pathname), '/index.html');
  });

  test('a top-level navigation away from the app goes to the opener and the app stays', async () => {
    const { app } = desktop;
    await clickLink({ href: 'https://example.org/elsewhere' }, 'elsewhere');
    await waitFor(() => opened().includes('https://example.org/elsewhere'), { what: 'the navigation to be handed over' });
    assert.equal(await app.evaluate(() => location.pathname), '/index.html');
  });

  test('the page may open only URLs of the opener scope', async () => {
    const { app } = desktop;
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'inkwold://localhost/x']) {
      const answer = await app.invoke('opener|open_url', { url });
      assert.equal(answer.errorType, 'string', `${url}: ${JSON.stringify(answer)}`);
    }
    assert.deepEqual(await app.invoke('opener|open_url', { url: 'tel:+441234567' }), { ok: null });
    assert.deepEqual(
      opened().filter((line) => !line.startsWith('https:') && !line.startsWith('mailto:')),
      ['tel:+441234567'],
    );
  });
});
