// Proofreading a guest story in the browser: the legend opens by itself once, Ctrl+Shift+P approves a paragraph
// and moves on, the approvals are stored in the story file, and editing an approved paragraph flags it again.
import { describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { Document, HeadingLevel, Packer, Paragraph } from 'docx'
import { seedGuestStory } from '../../workspace/story/testing/seed-guest-story.mjs'
import { proofMarks, waitForMount, useBrowserTestSite } from './setup.mjs'

const PARAGRAPHS = ['The tide came in.', 'It left salt on the stones.', 'Gulls argued overhead.']

describe('proofreading pass', () => {
  const site = useBrowserTestSite({ sharedBrowser: true })

  it('approves paragraph by paragraph, keeps the approvals, and flags an edited one', async () => {
    const seeded = await seedGuestStory({ status: 'proofreading', chapters: [PARAGRAPHS] })
    const { page, consoleLines } = await site.browser.openApp({
      storage: { 'iw-local-stories': '1', ...seeded.storage },
      path: `/stories/${seeded.storyId}`,
    })
    await waitForMount(page)
    const blocks = page.locator('.ProseMirror > p')
    const marks = () => proofMarks(blocks)
    const count = page.locator('.proof-bar__count')

    const legend = page.locator('.v-overlay__content', { hasText: 'Work down the chapter a paragraph at a time.' })
    await legend.waitFor({ timeout: 15000 })
    await legend.getByRole('button', { name: 'Got it' }).click()
    await legend.waitFor({ state: 'hidden' })

    await blocks.first().click()
    await page.keyboard.press('Control+Shift+P')
    await page.waitForFunction(() => document.querySelector('.proof-bar__count')?.textContent?.replace(/\s/g, '') === '1/3')
    assert.deepEqual(await marks(), ['proof-passed', 'proof-current proof-draft', 'proof-draft'])

    await page.keyboard.press('Control+Shift+P')
    await page.keyboard.press('Control+Shift+P')
    await page.waitForFunction(() => document.querySelector('.proof-bar__count')?.textContent?.replace(/\s/g, '') === '3/3')
    assert.deepEqual(await marks(), ['proof-passed', 'proof-passed', 'proof-passed'], 'no highlight once all are approved')
    await page.locator('.save-chip', { hasText: /^\s*Saved\s*$/ }).waitFor({ timeout: 10000 })

    await page.reload()
    await waitForMount(page)
    await count.waitFor({ timeout: 15000 })
    assert.equal((await count.textContent()).replace(/\s/g, ''), '3/3')
    assert.equal(await legend.count(), 0, 'the legend opens by itself only once')

    await blocks.nth(1).click()
    await page.keyboard.press('End')
    await page.keyboard.type(' Again.')
    await page.waitForFunction(() => document.querySelector('.proof-bar__count')?.textContent?.replace(/\s/g, '') === '2/3')
    assert.deepEqual(await marks(), ['proof-passed', 'proof-current proof-touched', 'proof-passed'])
    await page.locator('.save-chip', { hasText: /^\s*Saved\s*$/ }).waitFor({ timeout: 10000 })
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror'), [])
  })

  it('approves a paragraph of an imported Word document before anything is typed in it', async () => {
    const children = [
      new Paragraph({ text: 'Landfall', heading: HeadingLevel.HEADING_1 }),
      ...PARAGRAPHS.map((text) => new Paragraph(text)),
    ]
    const docx = Buffer.from(await Packer.toBuffer(new Document({ sections: [{ children }] })))
    // A browser of its own, where the legend has not been seen yet.
    const own = await site.launchBrowser()
    const { page, consoleLines } = await own.openApp({ path: '/stories', storage: { 'iw-local-stories': '1' } })
    await waitForMount(page)
    await page.locator('.story-library input[type=file]').setInputFiles({ name: 'Landfall.docx', mimeType: 'application/octet-stream', buffer: docx })
    await page.getByText('1 chapter:').waitFor({ timeout: 15000 })
    await page.getByRole('button', { name: 'Import', exact: true }).last().click()
    await page.locator('.ProseMirror').getByText('Gulls argued overhead.').waitFor({ timeout: 15000 })

    await page.getByRole('button', { name: 'Status' }).click()
    await page.getByRole('listitem').filter({ hasText: 'Proofreading' }).click()
    const legend = page.locator('.v-overlay__content', { hasText: 'Work down the chapter a paragraph at a time.' })
    await legend.getByRole('button', { name: 'Got it' }).click()
    await legend.waitFor({ state: 'hidden' })

    await page.locator('.ProseMirror > p').first().click()
    await page.keyboard.press('Control+Shift+P')
    await page.waitForFunction(() => document.querySelector('.proof-bar__count')?.textContent?.replace(/\s/g, '') === '1/3')
    await page.locator('.save-chip', { hasText: /^\s*Saved\s*$/ }).waitFor({ timeout: 10000 })
    await page.reload()
    await waitForMount(page)
    await page.waitForFunction(() => document.querySelector('.proof-bar__count')?.textContent?.replace(/\s/g, '') === '1/3', null, { timeout: 15000 })
    assert.deepEqual(consoleLines.filter((line) => line.type === 'pageerror' || line.type === 'error'), [])
  })

  it('keeps every control on screen from 800x600 up: the legend scrolls inside itself, no rail overlaps or hangs off', async () => {
    const seeded = await seedGuestStory({ status: 'proofreading', chapters: [PARAGRAPHS] })
    const own = await site.launchBrowser()
    const { page } = await own.openApp({ storage: { 'iw-local-stories': '1', ...seeded.storage }, path: `/stories/${seeded.storyId}` })
    const box = (locator) => locator.boundingBox()
    const inside = (rect, width, height) => rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= width && rect.y + rect.height <= height
    const apart = (a, b) => a.x + a.width <= b.x || b.x + b.width <= a.x
    await page.setViewportSize({ width: 800, height: 600 })
    await waitForMount(page)

    const legend = page.locator('.v-overlay__content', { hasText: 'Work down the chapter a paragraph at a time.' })
    await legend.waitFor({ timeout: 15000 })
    assert.ok(inside(await box(legend.locator('.v-card-title')), 800, 600), 'the legend\'s title is in the window')
    const gotIt = legend.getByRole('button', { name: 'Got it' })
    assert.ok(inside(await box(gotIt), 800, 600), 'its button is in the window')
    await gotIt.click()
    await legend.waitFor({ state: 'hidden' })

    const rail = page.locator('.chapter-pane')
    const toolbar = page.locator('.dock-rail .editor-toolbar')
    const mark = page.locator('.proof-bar').getByRole('button').first()
    for (const [width, height] of [[800, 600], [1024, 700], [1100, 700], [1280, 800]]) {
      await page.setViewportSize({ width, height })
      await page.waitForTimeout(300)
      assert.ok(apart(await box(toolbar), await box(rail)), `at ${width}x${height} the toolbar is clear of the chapter list`)
      assert.ok(inside(await box(mark), width, height), `at ${width}x${height} the proofreading rail is in the window`)
    }
    await page.setViewportSize({ width: 800, height: 600 })
    await page.getByRole('button', { name: 'Collapse chapters' }).click()
    await rail.waitFor({ state: 'hidden' })
    assert.ok(inside(await box(toolbar), 800, 600), 'with the chapter list collapsed the toolbar is whole')
    assert.ok(inside(await box(mark), 800, 600))
  })
})
