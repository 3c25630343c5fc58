// Export on the desktop: a choice closes the export menu, the file lands in the Downloads folder, and the page
// says where it went.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { seedDesktopStory } from '../../../web/workspace/story/testing/seed-guest-story.mjs';
import { slow, useDesktopApp, waitFor } from './harness.mjs';
import { openStory } from './writing-page.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/** Clicks, through the driver, the element the XPath finds, once it can be clicked (a dialog may still be opening). */
async function click(app, xpath) {
  await waitFor(async () => {
    const found = await app.client.request('POST', `${app.session}/element`, { using: 'xpath', value: xpath });
    return app.client.request('POST', `${app.session}/element/${found[ELEMENT]}/click`, {}).then(() => true, () => false);
  }, { what: `a click on ${xpath}` });
}

const exportMenuOpen = (app) => app.evaluate(() =>
  [...document.querySelectorAll('.v-overlay--active .v-card-title, .v-overlay--active .v-toolbar-title')]
    .some((title) => title.textContent.trim() === 'Export'));
const bodyText = (app) => app.evaluate(() => document.body.innerText);

async function exportAs(app, format) {
  await click(app, '//button[@aria-label="Export"]');
  await waitFor(() => exportMenuOpen(app), { what: 'the export menu' });
  await click(app, `//*[contains(@class, "v-list-item-title") and normalize-space()="${format}"]`);
}

describe('export on the desktop', () => {
  const desktop = useDesktopApp();

  test('a choice closes the menu, and the page says where the file went', async () => {
    const { storyId } = await seedDesktopStory(desktop.home.appDataDir, { chapters: [['Fog on the quay.']] });
    const app = await desktop.launch();
    await openStory(app, storyId);
    await exportAs(app, 'Markdown (.md)');
    const saved = path.join(desktop.home.downloadDir, 'Salt.md');
    await waitFor(() => existsSync(saved) && readFileSync(saved, 'utf8').includes('Fog on the quay.'), { ...slow, what: 'the file' });
    await waitFor(() => bodyText(app).then((text) => text.includes(`Saved to ${saved}`)), { ...slow, what: 'where it went' });
    assert.equal(await exportMenuOpen(app), false, 'the menu closed');
  });
});
