// Spelling on the writing page of a guest story, with the real engine and word list: a misspelt word is marked once
// the caret leaves it, a suggestion from the right-click menu replaces it, and the source "off" removes every mark.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { seedGuestStory } from '../../workspace/story/testing/seed-guest-story.mjs'
import { waitForMount, useBrowserTestSite } from './setup.mjs'

describe('spelling in the editor', () => {
  const site = useBrowserTestSite({ sharedBrowser: true })

  it('marks a misspelt word, replaces it from the menu, and drops every mark when switched off', async () => {
    const seeded = await seedGuestStory({ chapters: [['The tide came in.']] })
    const { page, consoleLines } = await site.browser.openApp({
      storage: { 'iw-local-stories': '1', ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    const text = page.locator('.ProseMirror')
    await text.getByText('The tide came in.').waitFor({ timeout: 15000 })
    assert.equal(await text.getAttribute('spellcheck'), 'false')

    await text.click()
    await page.keyboard.press('Control+End')
    await page.keyboard.type(' Teh wrold moved')
    const marks = page.locator('.ProseMirror .spell-error')
    // The word being typed and the one before it are spared until the caret leaves them.
    await page.waitForFunction(() => document.querySelectorAll('.ProseMirror .spell-error').length === 1, null, { timeout: 15000 })
    assert.deepEqual(await marks.allTextContents(), ['Teh'])
    await page.keyboard.press('Home')
    await page.waitForFunction(() => document.querySelectorAll('.ProseMirror .spell-error').length === 2)
    assert.deepEqual(await marks.allTextContents(), ['Teh', 'wrold'])

    await marks.filter({ hasText: 'wrold' }).click({ button: 'right' })
    const menu = page.locator('.spell-menu')
    await menu.waitFor({ timeout: 5000 })
    assert.equal((await menu.locator('.spell-menu__word').textContent()).trim(), 'wrold')
    await menu.locator('.v-list-item', { hasText: /^\s*world\s*$/ }).click()
    await menu.waitFor({ state: 'detached', timeout: 5000 })
    assert.match(await text.textContent(), /The tide came in\. Teh world moved$/)
    await page.keyboard.press('ArrowLeft')
    await page.waitForFunction(() => document.querySelectorAll('.ProseMirror .spell-error').length === 1)
    assert.deepEqual(await marks.allTextContents(), ['Teh'])

    await page.getByRole('button', { name: 'Spelling' }).click()
    await page.locator('.v-overlay__content .v-list-item', { hasText: 'Nothing from Inkwold or your browser' }).click()
    await page.waitForFunction(() => document.querySelectorAll('.ProseMirror .spell-error').length === 0)
    assert.equal(await page.evaluate(() => localStorage.getItem('iw-spellcheck-source')), 'off')
    assert.equal(await text.getAttribute('spellcheck'), 'false')
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror' || /spellcheck/.test(line.text ?? '')), [])
  })

  it('opens a story with the caret at the start of the text, ready for keys, and each chapter with its misspelt words marked', async () => {
    const seeded = await seedGuestStory({ chapters: [['The tide wrold in.'], ['A long nihgt fell.']] })
    const { page } = await site.browser.openApp({
      // The browser's profile is shared with the case before, which switched spelling off.
      storage: { 'iw-local-stories': '1', 'iw-spellcheck-source': 'lexicon', ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    const text = page.locator('.ProseMirror')
    const marked = (word) => page.waitForFunction(
      (wanted) => [...document.querySelectorAll('.ProseMirror .spell-error')].map((mark) => mark.textContent).join() === wanted,
      word, { timeout: 15000 })
    await text.getByText('The tide wrold in.').waitFor({ timeout: 15000 })
    await marked('wrold')
    await page.waitForFunction(() => document.activeElement?.classList.contains('ProseMirror'), null, { timeout: 5000 })
    await page.keyboard.type('So ')
    await text.getByText('So The tide wrold in.').waitFor({ timeout: 5000 })

    await page.locator('.chapter-row .v-list-item-title').getByText('Chapter 2').click()
    await text.getByText('A long nihgt fell.').waitFor({ timeout: 15000 })
    await marked('nihgt')
  })
})
