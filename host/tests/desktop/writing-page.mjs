// Driving the writing page of the real host: open a guest story from the story list, type into the editor as
// keystrokes, read what the page shows.
import { slow, waitFor, waitForStoryList } from './harness.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** The editor's text (paragraphs joined by "\n"), the save chip's text and whether the page says the story is missing. */
export const pageText = (app) =>
  app.evaluate(() => ({
    editor: document.querySelector('.ProseMirror')?.textContent ?? null,
    paragraphs: [...document.querySelectorAll('.ProseMirror > *')].map((block) => block.textContent).join('\n'),
    chip: document.querySelector('.save-chip')?.textContent.trim() ?? null,
    notFound: document.body.textContent.includes('Story not found.'),
  }));

export async function openStory(app, storyId) {
  // The welcome splash opens the story list first; the story is opened from there.
  await waitForStoryList(app);
  await app.evaluate((id) => { location.hash = `#/stories/${id}`; }, storyId);
  return waitFor(() => pageText(app).then((state) => (state.editor !== null || state.notFound) && state), {
    ...slow,
    what: 'the story page',
  });
}

/** Types into the editor through the driver, as keystrokes ("\uE007" is Enter). */
export async function typeInEditor(app, text) {
  const found = await app.client.request('POST', `${app.session}/element`, { using: 'css selector', value: '.ProseMirror' });
  await app.client.request('POST', `${app.session}/element/${found[ELEMENT]}/value`, { text });
}
