// Story dictionaries in the browser with the real spelling engine: a word added from the spelling menu is no longer
// marked, the unknown-word dialog lists the story's other unknown word and forgets it once dismissed; and the
// "/dictionaries" page lists and edits an account's dictionary against the service stand-in and the Auth emulator.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { seedGuestStory } from '../../workspace/story/testing/seed-guest-story.mjs'
import { openExpansionPanel, useBrowserTestSite, waitForMount } from './setup.mjs'

const dialog = (page) => page.locator('.v-overlay--active .v-overlay__content')

/** Waits until exactly these words are marked, in document order. */
async function marksAre(page, words, timeout = 10000) {
  await page.waitForFunction((wanted) => JSON.stringify([...document.querySelectorAll('.ProseMirror .spell-error')]
    .map((mark) => mark.textContent)) === JSON.stringify(wanted), words, { timeout })
}

async function openUnknownWords(page) {
  await page.getByRole('button', { name: 'Book dictionary' }).click()
  await page.locator('.v-list-item', { hasText: 'Find unknown words…' }).click()
  await page.locator('.discovery__row').first().waitFor({ timeout: 15000 })
}

/** The rows of the unknown-word dialog as "word count×". */
async function unknownWords(page) {
  const rows = await page.locator('.discovery__row').all()
  return Promise.all(rows.map(async (row) =>
    `${await row.locator('.discovery__word').textContent()} ${(await row.locator('.discovery__count').textContent()).trim()}`))
}

describe('story dictionaries in the guest workspace', () => {
  const site = useBrowserTestSite({ sharedBrowser: true })

  it('accepts a word added from the spelling menu and lists the story\'s other unknown words', async () => {
    const seeded = await seedGuestStory({
      chapters: [['Quorrin walked to the harbour with Zibbet.'], ['The Vethmaw waited for Quorrin.']],
    })
    const { page, consoleLines } = await site.browser.openApp({
      storage: { 'iw-local-stories': '1', ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    await marksAre(page, ['Quorrin', 'Zibbet'], 20000)

    await page.locator('.ProseMirror .spell-error', { hasText: 'Quorrin' }).click({ button: 'right' })
    await page.locator('.v-list-item', { hasText: 'Add to dictionary…' }).click()
    await dialog(page).getByText('Add “Quorrin”').waitFor()
    await dialog(page).getByRole('button', { name: 'Add word' }).click()
    await marksAre(page, ['Zibbet'])

    await openUnknownWords(page)
    assert.deepEqual(await unknownWords(page), ['Vethmaw 1×', 'Zibbet 1×'])
    const vethmaw = page.locator('.discovery__row', { hasText: 'Vethmaw' })
    await vethmaw.getByRole('button', { name: 'Dismiss' }).click()
    await vethmaw.waitFor({ state: 'detached', timeout: 10000 })
    assert.deepEqual(await unknownWords(page), ['Zibbet 1×'])
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror' || /dictionar/.test(line.text ?? '')), [])
  })
})

describe('the dictionaries page for a signed-in author', () => {
  const site = useBrowserTestSite({ accounts: true })

  it('lists a dictionary with its words and books, removes a word and renames it', async () => {
    const account = await site.createAccount({ email: 'lexicographer@example.com', displayName: 'Lexi' })
    const call = (path, body) => site.callService(account, path, body)
    const entry = (word) => ({ word, pos: 'name', forms: [], generated: true })
    const names = await call('dictionaries', { name: 'Names', data: { entries: [entry('Quorrin'), entry('Vethmaw')], dismissed: [] } })
    const story = await call('stories', { title: 'Harbour' })
    await call(`stories/${story.id}/dictionaries`, { dictionary_ids: [names.id] })

    const browser = await site.launchBrowser()
    try {
      const { page, consoleLines } = await browser.openApp({ path: '/dictionaries', as: account })
      await waitForMount(page)
      const panel = page.locator('.dictionary-panel', { hasText: 'Names' })
      await panel.getByText('2 words · 1 book').waitFor({ timeout: 15000 })
      await openExpansionPanel(panel.locator('.v-expansion-panel-title'))
      assert.equal(await panel.getByRole('checkbox', { name: 'Harbour' }).isChecked(), true)

      // The page is done loading and saving: a close pressed while a save runs is not taken.
      await page.locator('.dictionaries[aria-busy="false"]').waitFor()
      const quorrin = panel.locator('.dictionary-panel__word', { hasText: 'Quorrin' })
      await quorrin.locator('.v-chip__close').click()
      // The chip goes once the removal is stored; a failed save says why.
      await quorrin.waitFor({ state: 'detached', timeout: 10000 }).catch(async (failure) => {
        const said = await page.locator('.v-snackbar').allTextContents()
        throw new Error(`Quorrin was not removed; the page said ${JSON.stringify(said)}; console ${JSON.stringify(consoleLines)}`, { cause: failure })
      })
      await panel.getByText('1 word · 1 book').waitFor({ timeout: 10000 })

      await panel.getByRole('button', { name: 'Rename' }).click()
      const nameField = dialog(page).getByLabel('Name')
      await nameField.fill('Harbour folk')
      await nameField.press('Enter')
      await page.locator('.dictionary-panel__name', { hasText: 'Harbour folk' }).waitFor({ timeout: 10000 })
      await page.locator('.dictionaries[aria-busy="false"]').waitFor()

      const stored = site.standin.state.dictionaries.get(names.id).record
      assert.equal(stored.name, 'Harbour folk')
      assert.deepEqual(stored.data.entries.map((kept) => kept.word), ['Vethmaw'])
      assert.equal(stored.save_counter, 3)
      assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
    } finally {
      await browser.close()
    }
  })
})
