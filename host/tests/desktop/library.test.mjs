// The story library in the real host: it lists the story files of the application-data folder's "wolds" folder,
// passing over one that another program holds locked, and a .wold story file chosen through its file input
// becomes one more story there, opened and listed.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readdir, readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { describe, test } from 'node:test';

import { seedDesktopStory } from '../../../web/workspace/story/testing/seed-guest-story.mjs';
import { buildDir, makeDataHome, slow, useDesktopApp, waitFor, waitForStoryList } from './harness.mjs';

const storyFiles = async (appDataDir) =>
  (await readdir(path.join(appDataDir, 'wolds')).catch(() => [])).filter((name) => name.endsWith('.wold')).sort();

/** The library page as the user sees it: its titles in order, its empty or loading text, any error it shows. */
const libraryState = (app) =>
  app.evaluate(() => ({
    hash: location.hash,
    mounted: Boolean(document.querySelector('.story-library')),
    empty: document.querySelector('.story-library__empty')?.textContent.trim() ?? null,
    titles: [...document.querySelectorAll('.story-library__list .story-library__story .v-list-item-title')].map((title) =>
      title.textContent.trim(),
    ),
    errors: [...document.querySelectorAll('.story-library .v-alert.text-error, .v-snackbar__content')]
      .map((element) => element.textContent.trim())
      .filter(Boolean),
  }));

async function waitForLibrary(app, count) {
  let seen;
  return waitFor(
    async () => {
      seen = await libraryState(app);
      return seen.hash === '#/stories' && seen.mounted && seen.titles.length >= count && seen;
    },
    { ...slow, what: `the library to list ${count} stories`, describe: () => JSON.stringify(seen) },
  );
}

/** Chooses a file in the library's import input from the page: a File of the bytes, set through a DataTransfer. */
function chooseFile(app, name, bytes) {
  return app.evaluate(
    (name, base64) => {
      const input = document.querySelector('.story-library input[type=file]');
      if (!input) throw new Error('no file input in the library');
      const binary = atob(base64);
      const data = new Uint8Array(binary.length);
      for (let index = 0; index < binary.length; index++) data[index] = binary.charCodeAt(index);
      const transfer = new DataTransfer();
      transfer.items.add(new File([data], name, { type: 'application/octet-stream' }));
      input.files = transfer.files;
      // The page clears the input as it takes the file, so the count is read before the change is told.
      const chosen = input.files.length;
      input.dispatchEvent(new Event('change', { bubbles: true }));
      return chosen;
    },
    name,
    Buffer.from(bytes).toString('base64'),
  );
}

const BUSY = 'This story file is busy: another program is using it (database is locked)';

/** Another program holding a story file: the story-database bridge, in a transaction that locks the file. */
async function holdLocked(folder, fileName) {
  const child = spawn(path.join(buildDir, 'wold_db_bridge'), [folder], { stdio: ['pipe', 'pipe', 'inherit'] });
  const answers = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const call = async (id, cmd, args) => {
    child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    const answer = JSON.parse((await answers.next()).value);
    if (answer.error !== undefined) throw new Error(`${cmd}: ${answer.error}`);
  };
  const file = path.join(folder, fileName);
  await call(1, 'wold_db_open', { path: file });
  await call(2, 'wold_db_execute', { path: file, sql: 'BEGIN EXCLUSIVE', params: [] });
  return {
    release: () => new Promise((resolve) => {
      child.once('exit', resolve);
      child.stdin.end();
    }),
  };
}

describe('the story library under the host', () => {
  const desktop = useDesktopApp();

  test('lists the other stories at once while another program holds a story file, and logs why', async () => {
    const { appDataDir } = desktop.home;
    await seedDesktopStory(appDataDir, { title: 'Quiet Harbour', chapters: [['Gulls over the slipway.']] });
    const { storyId } = await seedDesktopStory(appDataDir, { title: 'Held Elsewhere', chapters: [['Locked away.']] });
    const holder = await holdLocked(path.join(appDataDir, 'wolds'), `${storyId}.wold`);
    let app;
    try {
      app = await desktop.launch();
      await waitForStoryList(app);
      const listed = await waitForLibrary(app, 1);
      assert.ok(listed.titles.includes('Quiet Harbour'), JSON.stringify(listed));
      assert.ok(!listed.titles.includes('Held Elsewhere'), JSON.stringify(listed));
      await waitFor(() => app.log().includes(BUSY), { ...slow, what: 'the busy story to be logged as busy', describe: () => app.log().slice(-2000) });
      assert.ok(!app.log().includes('no meta table'), 'a busy file is not called a foreign one');
    } finally {
      await holder.release();
    }
    await app.evaluate(() => location.reload());
    await waitForStoryList(app);
    const relisted = await waitForLibrary(app, 2);
    assert.ok(relisted.titles.includes('Held Elsewhere'), JSON.stringify(relisted));
  });

  test('lists the story files of the data folder and adds an imported .wold file', async () => {
    const { appDataDir } = desktop.home;
    await seedDesktopStory(appDataDir, { title: 'Harbour Lights', chapters: [['The lamps were lit.']] });
    await seedDesktopStory(appDataDir, { title: 'Winter Orchard', chapters: [['Frost on the apples.']] });
    assert.equal((await storyFiles(appDataDir)).length, 2, 'two story files seeded');

    // The file to import: a story made in a data folder of its own, read from its story file.
    const other = await makeDataHome();
    let woldBytes;
    try {
      const otherDir = other.appDataDir;
      const { storyId } = await seedDesktopStory(otherDir, { title: 'Copper Moon', chapters: [['A tide of brass.']] });
      woldBytes = await readFile(path.join(otherDir, 'wolds', `${storyId}.wold`));
    } finally {
      await rm(other.root, { recursive: true, force: true });
    }

    const app = await desktop.launch();
    await waitForStoryList(app);
    const listed = await waitForLibrary(app, 2);
    assert.deepEqual([...listed.titles].sort(), ['Harbour Lights', 'Winter Orchard']);
    assert.deepEqual(listed.errors, []);

    assert.equal(await chooseFile(app, 'Copper Moon.wold', woldBytes), 1);
    // The imported story opens, with the words of the file.
    let seen;
    const opened = await waitFor(
      async () => {
        seen = await app.evaluate(() => ({
          hash: location.hash,
          editor: document.querySelector('.ProseMirror')?.textContent ?? null,
          errors: [...document.querySelectorAll('.v-snackbar__content')].map((element) => element.textContent.trim()).filter(Boolean),
        }));
        // A refused import shows its reason for a few seconds only: it ends the wait at once.
        return (seen.errors.length > 0 || (/^#\/stories\/[^/?]+$/.test(seen.hash) && seen.editor?.includes('A tide of brass.'))) && seen;
      },
      { ...slow, what: 'the imported story to open', describe: () => JSON.stringify(seen) },
    );
    assert.deepEqual(opened.errors, [], 'the import is not refused');
    const importedId = decodeURIComponent(opened.hash.slice('#/stories/'.length));
    assert.ok((await storyFiles(appDataDir)).includes(`${importedId}.wold`), 'the import is a story file of the data folder');
    assert.equal((await storyFiles(appDataDir)).length, 3);

    await app.evaluate(() => { location.hash = '#/stories'; });
    const relisted = await waitForLibrary(app, 3);
    assert.deepEqual([...relisted.titles].sort(), ['Copper Moon', 'Harbour Lights', 'Winter Orchard']);
    assert.deepEqual(relisted.errors, []);
  });
});
