// The front end's frame in the real host: once it has mounted it swaps the splash for the main window and the
// welcome splash opens the guest's story list; themes apply (chosen and restored) without one refusal of the
// content security policy.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { DesktopApp, appWindows, isMain, isSplash, waitFor } from './harness.mjs';

const watchdogMs = 8_000; // a test build's watchdog

const securityErrors = (log) => log.split('\n').filter((line) => /SECURITY ERROR|Content Security Policy/i.test(line));

// What the page shows: its route, whether the welcome splash is still there, and the app's background.
const pageState = (app) =>
  app.evaluate(() => {
    const root = document.querySelector('.v-application');
    return {
      route: location.hash.replace(/^#/, '') || '/',
      welcome: Boolean(document.querySelector('.welcome-splash')),
      background: root ? getComputedStyle(root).backgroundColor : null,
    };
  });

describe('the frame under the host', () => {
  let app;
  let launched;
  before(async () => {
    launched = Date.now();
    app = await DesktopApp.launch({ executable: 'inkwold' });
  });
  after(() => app?.close());

  test('the mounted front end, not the watchdog, closes the splash and shows the main window', async () => {
    const windows = await waitFor(() => appWindows().then((w) => w.some(isMain) && !w.some(isSplash) && w), {
      what: 'the main window in place of the splash',
    });
    assert.ok(Date.now() - launched < watchdogMs, `shown ${Date.now() - launched} ms after launch`);
    assert.equal(windows.length, 1);
  });

  test('the welcome splash opens the story list for a guest and goes away', async () => {
    const state = await waitFor(() => pageState(app).then((s) => !s.welcome && s), { what: 'the welcome splash to leave' });
    assert.deepEqual(state, { route: '/stories', welcome: false, background: 'rgb(26, 20, 10)' });
  });

  test('a theme chosen in the menu applies at once and comes back after a reload, with no policy refusal', async () => {
    await app.evaluate(() => document.querySelector('button[aria-label="Theme"]').click());
    await waitFor(() => app.evaluate(() => document.querySelectorAll('.v-list-item').length >= 6), { what: 'the theme menu' });
    await app.evaluate(() => [...document.querySelectorAll('.v-list-item')].find((item) => item.textContent.trim() === 'Parchment').click());
    assert.equal((await pageState(app)).background, 'rgb(253, 249, 241)');

    await app.evaluate(() => {
      setTimeout(() => location.reload(), 0);
    });
    await waitFor(() => app.evaluate(() => Boolean(document.getElementById('iw-theme-style'))), { what: 'the restored theme' });
    const restored = await app.evaluate(() => ({
      nonce: document.getElementById('iw-theme-style').nonce.length > 0,
      theme: localStorage.getItem('iw-theme'),
      background: getComputedStyle(document.querySelector('.v-application')).backgroundColor,
    }));
    assert.deepEqual(restored, { nonce: true, theme: 'parchment', background: 'rgb(253, 249, 241)' });
    assert.deepEqual(securityErrors(app.log()), []);
  });
});
