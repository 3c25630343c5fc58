// Typing survives the end of the host. The writer types steadily (never pausing for the 2 s autosave delay) and
// the host is killed with SIGKILL at a seeded random moment: after a restart everything typed longer ago than the
// editor's longest report wait (plus the save itself) is in the story file, and the file passes integrity_check.
// Ended with SIGTERM, the host stores everything typed first. Closed while the disk is full, the window stays and
// says so; once there is room again, the text is stored when the app ends.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { open, rm } from 'node:fs/promises';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import { seedDesktopStory } from '../../../web/workspace/story/testing/seed-guest-story.mjs';
import { appWindows, isMain, processGone, slow, useDesktopApp, waitFor, windowTitled } from './harness.mjs';
import { openStory, pageText, typeInEditor } from './writing-page.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The editor reports a change at the latest this long after it (ProseMirror.vue), however the writer types. */
const LONGEST_REPORT_WAIT_MS = 5_000;
/** Time granted to the save that follows the report. */
const SAVE_ALLOWANCE_MS = 1_500;
const KILL_TRIALS = 4;
const SEED = 18;

/** mulberry32: the same trials on every run. */
function seeded(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = ['tide', 'salt', 'gulls', 'rose', 'over', 'grey', 'water', 'bells', 'rang', 'lanterns', 'swung', 'on',
  'the', 'quay', 'and', 'nets', 'dried', 'in', 'wind', 'boats', 'came', 'home', 'late', 'under', 'low', 'cloud'];
const capital = (word) => word[0].toUpperCase() + word.slice(1);

/**
 * Types paragraphs word by word at a writer's pace (150-1,200 ms between words, up to 1,900 ms after a sentence;
 * never the 2 s the autosave waits for) until `until`. Each paragraph opens with its own tag. Answers what was typed,
 * each word with the time its keys had been delivered.
 */
async function typeSteadily(app, random, tag, until) {
  const typed = [];
  for (let number = 1; Date.now() < until; number += 1) {
    const words = [`${tag}p${number}`];
    const length = 12 + Math.floor(random() * 20);
    for (let i = 1; i < length; i += 1) words.push(words[i - 1].endsWith('.') ? capital(pick(random)) : pick(random));
    words[words.length - 1] += '.';
    for (const [i, word] of words.entries()) {
      if (Date.now() >= until) return typed;
      const last = i === words.length - 1;
      await typeInEditor(app, word + (last ? '\uE007' : ' '));
      typed.push({ text: word + (last ? '\n' : ' '), at: Date.now() });
      await sleep(word.endsWith('.') ? 1_000 + random() * 900 : 150 + random() * 1_050);
    }
  }
  return typed;
}

function pick(random) {
  const word = WORDS[Math.floor(random() * WORDS.length)];
  return random() < 0.15 ? `${word}.` : word;
}

const textOf = (typed) => typed.map((word) => word.text).join('');

/** How much of `typed` the story holds: the count of its leading words found in the editor's text, in order. */
function wordsKept(paragraphs, typed) {
  let kept = typed.length;
  while (kept > 0 && !paragraphs.includes(textOf(typed.slice(0, kept)))) kept -= 1;
  return kept;
}

async function integrityOf(app, file) {
  const opened = await app.invoke('wold_db_open', { path: file });
  assert.ok('ok' in opened, `the story file opens: ${opened.error}`);
  const checked = await app.invoke('wold_db_query', { path: file, sql: 'PRAGMA integrity_check', params: [] });
  return checked.ok?.map((row) => row.integrity_check).join('; ') ?? checked.error;
}

describe('typing survives the end of the host', () => {
  const desktop = useDesktopApp();

  async function launchWithStory(storyId) {
    const app = await desktop.launch();
    const opened = await openStory(app, storyId);
    assert.equal(opened.notFound, false, 'the story opens');
    return app;
  }

  test(`killed with SIGKILL while the writer types (${KILL_TRIALS} seeded trials), then SIGTERM`, { timeout: 240_000 }, async (t) => {
    const appData = desktop.home.appDataDir;
    const { storyId } = await seedDesktopStory(appData, { chapters: [['Fog on the quay.']] });
    const storyFile = path.join(appData, 'wolds', `${storyId}.wold`);
    const random = seeded(SEED);

    let app = await launchWithStory(storyId);
    for (let trial = 1; trial <= KILL_TRIALS; trial += 1) {
      const killAt = Date.now() + 7_000 + random() * 6_000;
      const typed = await typeSteadily(app, random, `Trial${trial}`, killAt);
      const pid = await app.appPid();
      process.kill(pid, 'SIGKILL');
      await waitFor(processGone(pid), { what: 'the killed app to end' });
      const killedAt = Date.now();
      await app.close();

      app = await launchWithStory(storyId);
      const { paragraphs } = await pageText(app);
      const due = typed.filter((word) => word.at < killedAt - LONGEST_REPORT_WAIT_MS - SAVE_ALLOWANCE_MS);
      const kept = wordsKept(paragraphs, typed);
      const lostSince = kept < typed.length ? ((killedAt - typed[kept].at) / 1000).toFixed(1) : '-';
      t.diagnostic(`SIGKILL trial ${trial}: ${typed.length} words typed over ${((killedAt - typed[0].at) / 1000).toFixed(1)} s, ` +
        `${typed.length - kept} lost (typed in the last ${lostSince} s)`);
      assert.ok(paragraphs.includes(textOf(due)), `trial ${trial}: the ${due.length} words typed before ` +
        `${LONGEST_REPORT_WAIT_MS + SAVE_ALLOWANCE_MS} ms before the kill are kept (kept ${kept} of ${typed.length})`);
      assert.equal(await integrityOf(app, storyFile), 'ok', `trial ${trial}: the story file is sound`);
    }

    // SIGTERM (log-out, shut-down, an update) shortly after the last key: the host stores everything, then ends.
    const typed = await typeSteadily(app, random, 'Term', Date.now() + 3_000 + random() * 3_000);
    await sleep(300 + random() * 700);
    const pid = await app.appPid();
    const signalledAt = Date.now();
    process.kill(pid, 'SIGTERM');
    await waitFor(processGone(pid), { timeout: 15_000, what: 'the app to end on SIGTERM' });
    t.diagnostic(`SIGTERM: the app ended ${Date.now() - signalledAt} ms after the signal`);
    await app.close();

    app = await launchWithStory(storyId);
    const { paragraphs } = await pageText(app);
    assert.ok(paragraphs.includes(textOf(typed)),
      `every word typed before SIGTERM is kept (kept ${wordsKept(paragraphs, typed)} of ${typed.length})`);
    assert.equal(await integrityOf(app, storyFile), 'ok');
  });

  test('closing with a full disk keeps the window open and says so; with room again, SIGTERM stores the text',
    { timeout: 120_000 }, async (t) => {
      if (process.getuid?.() !== 0) {
        t.skip('needs root to mount a small tmpfs as the data folder');
        return;
      }
      const { dataHome, appDataDir: appData } = desktop.home;
      await run('mount', ['-t', 'tmpfs', '-o', 'size=48m', 'tmpfs', dataHome]);
      // Unmounted (lazily: the app may still hold its files) before the data home is removed after the test.
      try {
        const { storyId } = await seedDesktopStory(appData, { chapters: [['Fog on the quay.']] });
        const storyFile = path.join(appData, 'wolds', `${storyId}.wold`);

        let app = await launchWithStory(storyId);
        await typeInEditor(app, 'Before the storm. ');
        await waitFor(() => pageText(app).then((state) => state.chip === 'Saved'), { ...slow, what: 'the first save' });

        const filler = path.join(dataHome, 'filler');
        await fillDisk(filler);
        await typeInEditor(app, 'Written while full. ');
        await waitFor(() => pageText(app).then((state) => state.chip === 'Save failed'), { ...slow, what: '"Save failed"' });

        // Closed as a user closes it (the driver lets go of the window here, so the rest happens outside it).
        const pid = await app.appPid();
        const closeAsked = Date.now();
        void app.client.request('DELETE', `${app.session}/window`).catch(() => {});
        const dialog = await waitFor(() => windowTitled('Changes not saved'), { what: 'the "Changes not saved" dialog' });
        await sleep(Math.max(0, closeAsked + 6_500 - Date.now()));
        assert.equal(processGone(pid)(), false, 'the app still runs past the time limit for the hook');
        assert.ok((await appWindows()).some(isMain), 'the main window is still on screen');

        // The writer keeps the window open and makes room; the app is then ended (a log-out): it stores the text.
        await run('xdotool', ['windowfocus', '--sync', dialog, 'key', 'Return']);
        await waitFor(async () => !(await windowTitled('Changes not saved')), { what: 'the dialog to go' });
        await rm(filler);
        process.kill(pid, 'SIGTERM');
        await waitFor(processGone(pid), { timeout: 15_000, what: 'the app to end on SIGTERM' });
        await app.close();

        app = await launchWithStory(storyId);
        assert.match((await pageText(app)).editor, /Before the storm\. Written while full\. ?Fog on the quay\./);
        assert.equal(await integrityOf(app, storyFile), 'ok');
      } finally {
        await run('umount', ['-l', dataHome]).catch(() => {});
      }
    });
});

/** Writes zeros to `file` until the file system is full. */
async function fillDisk(file) {
  const chunk = Buffer.alloc(1 << 20);
  const handle = await open(file, 'w');
  try {
    for (;;) await handle.write(chunk);
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  } finally {
    await handle.close();
  }
}

