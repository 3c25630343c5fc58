// The injected IPC object and the host's commands, called from the page as the front end calls them.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';

import { useDesktopApp, waitFor } from './harness.mjs';

describe('the real app', () => {
  const desktop = useDesktopApp({ shared: true, ready: 'page' });

  test('a round trip through the four story-database commands on a file in the application-data folder', async () => {
    const { app } = desktop;
    const wolds = path.join(app.home.dataHome, 'com.inkwold.desktop', 'wolds');
    await mkdir(wolds, { recursive: true });
    const file = path.join(wolds, 'x.wold');
    const run = (sql, params = []) => app.invoke('wold_db_execute', { path: file, sql, params });
    const query = (sql, params = []) => app.invoke('wold_db_query', { path: file, sql, params });

    assert.deepEqual(await app.invoke('wold_db_open', { path: file }), { ok: null });
    assert.ok(existsSync(file), 'the story file is created');
    assert.deepEqual(await run('CREATE TABLE segment(id TEXT PRIMARY KEY, title TEXT, words INTEGER)'), { ok: 0 });
    assert.deepEqual(await run('BEGIN'), { ok: 0 });
    assert.deepEqual(await run('INSERT INTO segment VALUES (?, ?, ?)', ['s1', 'Chapter one', 1200]), { ok: 1 });
    assert.deepEqual(await run('INSERT INTO segment VALUES (?, ?, ?)', ['s2', 'Chapter “two”', null]), { ok: 1 });
    assert.deepEqual(await run('COMMIT'), { ok: 1 });
    assert.deepEqual(await query('SELECT title, id, words FROM segment ORDER BY id'), {
      ok: [
        { id: 's1', title: 'Chapter one', words: 1200 },
        { id: 's2', title: 'Chapter “two”', words: null },
      ],
    });
    assert.deepEqual(await app.invoke('wold_db_close', { path: file }), { ok: null });
    assert.deepEqual(await query('SELECT 1'), { error: `wold db not open: ${file}`, errorType: 'string' });
  });

  test('command errors reach the page as plain strings', async () => {
    const { app } = desktop;
    const failures = [
      await app.invoke('wold_db_execute', { path: '/nowhere/open.wold', sql: 'SELECT 1', params: [] }),
      await app.invoke('wold_db_open', { path: 42 }),
      await app.invoke('Close_Splashscreen'),
      await app.invoke('no_such_command', {}),
    ];
    for (const failure of failures) {
      assert.equal(failure.errorType, 'string', JSON.stringify(failure));
      assert.ok(failure.error.length > 0);
    }
    assert.equal(failures[0].error, 'wold db not open: /nowhere/open.wold');
  });
});

describe('the bridge', () => {
  const desktop = useDesktopApp({ executable: 'inkwold-fixture', shared: true, ready: 'page' });

  test('exists before the first page script runs, and cannot be replaced', async () => {
    const { app } = desktop;
    const seen = await app.evaluate(() => {
      const before = window.__INKWOLD_IPC__;
      try {
        window.__INKWOLD_IPC__ = { invoke: () => 'forged' };
      } catch {}
      return { atFirstScript: window.fixtureIpcAtFirstScript, same: before === window.__INKWOLD_IPC__ };
    });
    assert.deepEqual(seen, { atFirstScript: 'object', same: true });
  });

  test('a top-level navigation to another origin is refused', async () => {
    const { app } = desktop;
    await app.evaluate(() => {
      location.href = 'https://example.com/';
    });
    await new Promise((resolve) => setTimeout(resolve, 1_000));
    assert.equal(await app.currentUrl(), 'inkwold://localhost/index.html');
  });

  test("a download of the app's own blob URL is saved in the user's download folder", async () => {
    const { app } = desktop;
    await app.evaluate(() => {
      const url = URL.createObjectURL(new Blob(['story file bytes'], { type: 'application/x-sqlite3' }));
      const link = Object.assign(document.createElement('a'), { href: url, download: 'My_Book.wold' });
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 5_000);
    });
    const saved = path.join(app.home.downloadDir, 'My_Book.wold');
    await waitFor(() => existsSync(saved) && readFileSync(saved, 'utf8') === 'story file bytes', {
      what: 'the download',
    });
    assert.equal(await app.currentUrl(), 'inkwold://localhost/index.html', 'the page stays');
  });

  test('a page outside the app gets no IPC object, and its messages are refused', async () => {
    const { app } = desktop;
    await app.navigate('about:blank');
    const outside = await app.evaluate(() =>
      window.webkit.messageHandlers.inkwold
        .postMessage(JSON.stringify({ cmd: 'close_splashscreen', args: {} }))
        .then((reply) => ({ ipc: typeof window.__INKWOLD_IPC__, reply: JSON.parse(reply) })),
    );
    assert.equal(outside.ipc, 'undefined');
    assert.ok(outside.reply.error, `refused: ${JSON.stringify(outside.reply)}`);
    assert.equal('ok' in outside.reply, false);
  });
});
