// The writing page in the real host: a guest story's typing is stored in its story file, and a restart with the
// same application-data folder shows it again, also when the window is closed before the autosave delay ran out;
// the spelling engine, a WebAssembly module, runs under the host's content security policy and marks a misspelling.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { seedDesktopStory } from '../../../web/workspace/story/testing/seed-guest-story.mjs';
import { processGone, slow, useDesktopApp, waitFor } from './harness.mjs';
import { openStory, pageText, typeInEditor } from './writing-page.mjs';

describe('the writing page under the host', () => {
  const desktop = useDesktopApp();

  test('typing is saved to the story file and found again after a restart', async () => {
    const { storyId } = await seedDesktopStory(desktop.home.appDataDir, { chapters: [['Fog on the quay.']] });
    let app = await desktop.launch();
    const opened = await openStory(app, storyId);
    assert.equal(opened.notFound, false, 'the story opens');
    await typeInEditor(app, 'Bells rang. ');
    await waitFor(() => pageText(app).then((state) => state.chip === 'Saved'), { ...slow, what: 'the chip to say "Saved"' });
    await app.close();

    app = await desktop.launch();
    const reopened = await openStory(app, storyId);
    assert.match(reopened.editor, /Bells rang\. ?Fog on the quay\./);
  });

  test('the spelling engine runs in the host\'s webview and underlines a misspelt word of the story file', async () => {
    const { storyId } = await seedDesktopStory(desktop.home.appDataDir, {
      chapters: [['Fog on the quay.', 'The tide came in wrold.']],
    });
    const app = await desktop.launch();
    await openStory(app, storyId);
    const marked = await waitFor(
      () => app
        .evaluate(() => [...document.querySelectorAll('.ProseMirror .spell-error')].map((mark) => {
          const style = getComputedStyle(mark);
          return `${mark.textContent}: ${style.textDecorationLine} ${style.textDecorationStyle}`;
        }))
        .then((marks) => marks.length > 0 && marks),
      { ...slow, what: 'a spelling mark' },
    );
    assert.deepEqual(marked, ['wrold: underline wavy']);
  });

  test('the sheet is the theme\'s colour and lies under the whole of a chapter longer than a page', async () => {
    const paragraphs = Array.from({ length: 60 }, (_, i) => `Paragraph ${i + 1} of a chapter that runs on past its first page.`);
    const { storyId } = await seedDesktopStory(desktop.home.appDataDir, { chapters: [paragraphs] });
    const app = await desktop.launch();
    await openStory(app, storyId);
    const sheet = await app.evaluate(() => {
      const box = document.querySelector('.manuscript');
      const rect = box.getBoundingClientRect();
      return {
        colour: getComputedStyle(box).backgroundColor,
        themeColour: `rgb(${getComputedStyle(box).getPropertyValue('--iw-manuscript-sheet').split(',').map((part) => part.trim()).join(', ')})`,
        onePage: rect.width * 11 / 8.5,
        height: rect.height,
        bottom: rect.bottom,
        textBottom: document.querySelector('.ProseMirror').lastElementChild.getBoundingClientRect().bottom,
      };
    });
    assert.equal(sheet.colour, sheet.themeColour);
    assert.ok(sheet.height > 2 * sheet.onePage, `a sheet of ${sheet.height} px for a chapter of several pages`);
    assert.ok(sheet.bottom >= sheet.textBottom, `the text ends at ${sheet.textBottom} px, below the sheet's ${sheet.bottom} px`);
  });

  test('typing is kept when the window is closed at once, before the autosave delay ends', async () => {
    const { storyId } = await seedDesktopStory(desktop.home.appDataDir, { chapters: [['Low tide.']] });
    let app = await desktop.launch();
    await openStory(app, storyId);
    await typeInEditor(app, 'Gulls cried. ');
    const pid = await app.appPid();
    // Closed as a user closes it: the page's before-close hook stores the typing, then the app ends.
    await app.client.request('DELETE', `${app.session}/window`).catch(() => {});
    await waitFor(processGone(pid), { ...slow, what: 'the app to end once its window closed' });
    await app.close();

    app = await desktop.launch();
    const reopened = await openStory(app, storyId);
    assert.match(reopened.editor, /Gulls cried\. ?Low tide\./);
  });
});
