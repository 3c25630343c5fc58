// The front end's frame in the real host: once it has mounted it swaps the splash for the main window and the
// welcome splash opens the guest's story list; themes apply (chosen and restored) without one refusal of the
// content security policy.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { appWindows, isMain, isSplash, slow, useDesktopApp, waitFor } from './harness.mjs';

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

// Which of the front end's call and the host's watchdog swaps the windows depends on how fast the machine runs
// the scripts; the browser tests show that the mounted front end makes the call first thing.
describe('the frame under the host', () => {
  const desktop = useDesktopApp({ shared: true });

  test('the splash gives way to the main window alone', async () => {
    const windows = await waitFor(() => appWindows().then((w) => w.some(isMain) && !w.some(isSplash) && w), {
      ...slow,
      what: 'the main window in place of the splash',
    });
    assert.equal(windows.length, 1);
  });

  test('the welcome splash opens the story list for a guest and goes away', async () => {
    const { app } = desktop;
    const state = await waitFor(() => pageState(app).then((s) => s.route !== '/' && !s.welcome && s), {
      ...slow,
      what: 'the welcome splash to leave',
    });
    assert.deepEqual(state, { route: '/stories', welcome: false, background: 'rgb(26, 20, 10)' });
  });

  test('the mark that both splashes show is served, its path spaces and all', async () => {
    const { app } = desktop;
    const mark = await app.evaluate(() =>
      fetch('/assets/Pen Swirl final 2000.png').then((response) => ({ status: response.status, type: response.headers.get('content-type') })),
    );
    assert.deepEqual(mark, { status: 200, type: 'image/png' });
  });

  test('a theme chosen in the menu applies at once and comes back after a reload, with no policy refusal', async () => {
    const { app } = desktop;
    await app.evaluate(() => document.querySelector('button[aria-label="Theme"]').click());
    await waitFor(() => app.evaluate(() => document.querySelectorAll('.v-list-item').length >= 6), { ...slow, what: 'the theme menu' });
    await app.evaluate(() => [...document.querySelectorAll('.v-list-item')].find((item) => item.textContent.trim() === 'Parchment').click());
    assert.equal((await pageState(app)).background, 'rgb(253, 249, 241)');

    // The mark tells the old page from the reloaded one.
    await app.evaluate(() => {
      window.beforeReload = true;
      setTimeout(() => location.reload(), 0);
    });
    await waitFor(() => app.evaluate(() => !window.beforeReload && Boolean(document.getElementById('iw-theme-style'))), {
      ...slow,
      what: 'the restored theme',
    });
    const restored = await app.evaluate(() => ({
      nonce: document.getElementById('iw-theme-style').nonce.length > 0,
      theme: localStorage.getItem('iw-theme'),
      background: getComputedStyle(document.querySelector('.v-application')).backgroundColor,
    }));
    assert.deepEqual(restored, { nonce: true, theme: 'parchment', background: 'rgb(253, 249, 241)' });
    assert.deepEqual(securityErrors(app.log()), []);
  });
});
