// The shell's file, path and application services as the real front end uses them: draft files written and
// read through the page, calls outside the three folders refused, and a guest story created on the desktop.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { mkdir, readdir, symlink, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';

import { slow, useDesktopApp, waitFor } from './harness.mjs';

describe('shell services in the real app', () => {
  const desktop = useDesktopApp({ shared: true, ready: 'story list' });

  test('the page writes and reads a draft file through the file service', async () => {
    const { app } = desktop;
    const { appDataDir: appData } = desktop.home;
    const record = JSON.stringify({ version: 2, text: 'Fog on the “quay”…' });
    const answers = await app.evaluate(async (text) => {
      const { invoke } = window.__INKWOLD_IPC__;
      await invoke('fs|mkdir', { path: 'drafts/u1', recursive: true });
      await invoke('fs|write_text_file', { path: 'drafts/u1/s1.json', contents: text });
      return {
        read: await invoke('fs|read_text_file', { path: 'drafts/u1/s1.json' }),
        exists: await invoke('fs|exists', { path: 'drafts/u1/s1.json' }),
        listed: await invoke('fs|read_dir', { path: 'drafts/u1' }),
        appData: await invoke('path|resolve_directory', { directory: 'AppData' }),
        version: await invoke('app|version'),
      };
    }, record);
    assert.equal(answers.read, record);
    assert.equal(answers.exists, true);
    assert.deepEqual(answers.listed.map((entry) => entry.name), ['s1.json']);
    assert.equal(answers.appData, appData);
    assert.equal(answers.version, '0.2.1');
    assert.equal(readFileSync(path.join(appData, 'drafts/u1/s1.json'), 'utf8'), record);
  });

  test('calls outside the scope, or not granted, are refused and change nothing', async () => {
    const { app } = desktop;
    const { appDataDir: appData } = desktop.home;
    await mkdir(path.join(appData, 'wolds'), { recursive: true });
    await mkdir(path.join(app.home.root, 'outside'), { recursive: true });
    await writeFile(path.join(app.home.root, 'outside', 'kept.txt'), 'kept');
    await symlink(path.join(app.home.root, 'outside'), path.join(appData, 'wolds', 'out'));
    const calls = [
      ['fs|write_text_file', { path: 'settings.json', contents: 'x' }],
      ['fs|write_text_file', { path: 'wolds/../escaped.json', contents: 'x' }],
      ['fs|write_text_file', { path: path.join(app.home.root, 'outside', 'kept.txt'), contents: 'x' }],
      ['fs|remove', { path: 'wolds/out/kept.txt' }],
      ['fs|read_text_file', { path: '/etc/hostname' }],
      ['window|show', {}],
      ['window|close', {}],
    ];
    for (const [command, args] of calls) {
      const answer = await app.invoke(command, args);
      assert.equal(answer.errorType, 'string', `${command} ${JSON.stringify(args)}: ${JSON.stringify(answer)}`);
    }
    assert.equal(existsSync(path.join(appData, 'settings.json')), false);
    assert.equal(existsSync(path.join(appData, 'escaped.json')), false);
    assert.equal(readFileSync(path.join(app.home.root, 'outside', 'kept.txt'), 'utf8'), 'kept');
  });

  test('a guest story is created on the desktop through the story list', async () => {
    const { app } = desktop;
    const { appDataDir: appData } = desktop.home;
    await app.evaluate(() => {
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'New Story');
      if (!button) throw new Error('no "New Story" button');
      button.click();
    });
    const storyId = await waitFor(
      () => app.evaluate(() => location.hash.match(/^#\/stories\/([0-9a-f-]{36})$/)?.[1] ?? null),
      { ...slow, what: 'the new story to open' },
    );
    const wolds = path.join(appData, 'wolds');
    assert.ok((await readdir(wolds)).includes(`${storyId}.wold`), 'the story file exists');
    const order = JSON.parse(readFileSync(path.join(wolds, 'order.json'), 'utf8'));
    assert.ok(order.ids.includes(storyId), 'the story is in the guest order');
  });
});
