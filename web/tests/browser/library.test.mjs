// The story library of a guest in a browser (guest flag on, stories in browser storage), served under the
// desktop host's content policy: a new story, imports of a Word document, a story file and a story export,
// Word files refused before they are unpacked, story files too big to import refused before they are read, the
// status groups, and deleting.
import { before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { randomBytes } from 'node:crypto'
import { mkdtemp, rm, truncate, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { Document, HeadingLevel, ImageRun, Packer, Paragraph } from 'docx'
import JSZip from 'jszip'
import initSqlJs from 'sql.js'
import { cspViolations, currentRoute, useBrowserTestSite, waitForMount, waitForRoute } from './setup.mjs'

const GUEST = { 'iw-local-stories': '1' }
const STORY_ROUTE = /^\/stories\/([0-9a-f-]{36})$/

const site = useBrowserTestSite({ csp: true })
let SQL
before(async () => {
  SQL = await initSqlJs()
})

async function wordFile(headings) {
  const children = headings.flatMap((title, index) => [
    new Paragraph({ text: title, heading: HeadingLevel.HEADING_1 }),
    new Paragraph(`Words of part ${index + 1} go here.`),
  ])
  return Buffer.from(await Packer.toBuffer(new Document({ sections: [{ children }] })))
}

/** The chapters (title, position) of a guest story, read from its database in the page's storage. */
async function storedChapters(page, id) {
  const base64 = await page.evaluate((key) => localStorage.getItem(key), `iw-wolds:${id}`)
  assert.ok(base64, `no database stored for ${id}`)
  const database = new SQL.Database(Buffer.from(base64, 'base64'))
  try {
    const [result] = database.exec('SELECT title FROM chapters WHERE deleted_at IS NULL ORDER BY position')
    return result ? result.values.map(([title]) => title) : []
  } finally {
    database.close()
  }
}

async function openedStoryId(page) {
  await page.waitForFunction((pattern) => new RegExp(pattern).test(window.location.hash.slice(1)), STORY_ROUTE.source, { timeout: 15000 })
  return STORY_ROUTE.exec(await currentRoute(page))[1]
}

async function showLibrary(page) {
  await page.evaluate(() => { window.location.hash = '#/stories' })
  await waitForRoute(page, '/stories')
  await page.getByText('My Stories').waitFor()
}

/** The titles under each group heading of the library list, in order. */
async function listedGroups(page) {
  return page.evaluate(() => {
    const groups = []
    for (const element of document.querySelectorAll('.story-library__list .v-list-subheader, .story-library__list .story-library__story')) {
      if (element.classList.contains('v-list-subheader')) groups.push([element.textContent.trim()])
      else groups.at(-1).push(element.querySelector('.v-list-item-title').textContent.trim())
    }
    return groups
  })
}

async function chooseFile(page, name, buffer, mimeType = 'application/octet-stream') {
  await page.locator('.story-library input[type=file]').setInputFiles({ name, mimeType, buffer })
}

/**
 * Picks an option of a select. A click that lands while the dialog is still settling can leave the menu shut,
 * so the field is opened again until its option shows.
 */
async function chooseOption(page, label, option) {
  const field = page.getByLabel(label)
  const item = page.getByRole('option', { name: option })
  for (let attempt = 0; attempt < 5 && !(await item.isVisible()); attempt += 1) {
    await field.click({ force: true })
    await item.waitFor({ timeout: 2_000 }).catch(() => {})
  }
  await item.click()
}

describe('story library of a guest', () => {
  it('creates, imports, groups and deletes stories', async () => {
    const browser = await site.launchBrowser()
    try {
      const { page, consoleLines } = await browser.openApp({ path: '/stories', storage: GUEST })
      await waitForMount(page)
      await page.getByText("You haven't written anything yet. Start your first story!").waitFor()
      await page.getByText('Guest mode — your stories are stored only on this device.', { exact: false }).waitFor()

      // A double click still makes one story.
      await page.getByRole('button', { name: 'New Story' }).dblclick()
      const firstId = await openedStoryId(page)
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('iw-wolds:index'))), [firstId])
      assert.deepEqual(await storedChapters(page, firstId), ['Chapter 1'])

      // A Word document with three headings becomes a story of three chapters.
      await showLibrary(page)
      await chooseFile(page, 'The Long Road.DOCX', await wordFile(['Departure', 'Crossing', 'Arrival']))
      await page.getByText('Import Word document').waitFor()
      await page.getByText('3 chapters:').waitFor()
      assert.equal(await page.getByLabel('Story title').inputValue(), 'The Long Road')
      await page.getByRole('button', { name: 'Import', exact: true }).last().click()
      const wordId = await openedStoryId(page)
      assert.notEqual(wordId, firstId)
      assert.deepEqual(await storedChapters(page, wordId), ['Departure', 'Crossing', 'Arrival'])

      // A story export (.json) keeps its status; a story file (.wold) is the story database itself.
      await showLibrary(page)
      const bundle = { format: 'inkwold-story', version: 3, exported_at: 1, story: { title: 'Done Tale', status: 'finished' }, chapters: [] }
      await chooseFile(page, 'done.json', Buffer.from(JSON.stringify(bundle)), 'application/json')
      await openedStoryId(page)
      await showLibrary(page)
      const woldBytes = Buffer.from(await page.evaluate((key) => localStorage.getItem(key), `iw-wolds:${wordId}`), 'base64')
      await chooseFile(page, 'copy.wold', woldBytes)
      const copyId = await openedStoryId(page)
      assert.deepEqual(await storedChapters(page, copyId), ['Departure', 'Crossing', 'Arrival'])

      await showLibrary(page)
      // The drawer lists the stories too; this is the library page's list.
      await page.locator('.story-library').getByText('Done Tale').waitFor()
      assert.deepEqual(await listedGroups(page), [
        ['Works in Progress', 'Untitled Story', 'The Long Road', 'The Long Road'],
        ['Finished Works', 'Done Tale'],
      ])
      assert.equal(await page.locator('.story-library__story', { hasText: 'Done Tale' }).locator('.v-chip').textContent().then((text) => text.trim()), 'Finished')

      // Files of other kinds are refused with a hint.
      await chooseFile(page, 'notes.txt', Buffer.from('plain'))
      await page.getByText('Unsupported file type: notes.txt').waitFor()

      // Deleting removes the story and forgets it as the last story of the guest workspace.
      await page.evaluate((id) => localStorage.setItem('iw-last-story:local', id), firstId)
      await page.getByRole('button', { name: 'Delete Untitled Story' }).click()
      await page.getByText('Delete “Untitled Story”?').waitFor()
      await page.getByRole('button', { name: 'Delete', exact: true }).click()
      await page.locator('.story-library__story', { hasText: 'Untitled Story' }).waitFor({ state: 'detached' })
      assert.equal(await page.evaluate((id) => localStorage.getItem(`iw-wolds:${id}`), firstId), null)
      assert.equal(await page.evaluate(() => localStorage.getItem('iw-last-story:local')), null)

      assert.deepEqual(await cspViolations(page), [])
      assert.deepEqual(consoleLines.filter((line) => line.type === 'error' || line.type === 'pageerror'), [])
    } finally {
      await browser.close()
    }
  })

  it('refuses a Word zip bomb and a Word file with a 20 MB picture at once, and opens no dialog', async () => {
    const bomb = await JSZip.loadAsync(await wordFile(['Departure']))
    bomb.file('word/document.xml', 'a'.repeat(40 * 1024 * 1024))
    const bombBytes = await bomb.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' })
    const picture = new ImageRun({ type: 'png', data: randomBytes(20 * 1024 * 1024), transformation: { width: 100, height: 100 } })
    const pictureBytes = Buffer.from(await Packer.toBuffer(new Document({ sections: [{ children: [new Paragraph({ children: [picture] })] }] })))
    const browser = await site.launchBrowser()
    try {
      const { page, consoleLines } = await browser.openApp({ path: '/stories', storage: GUEST })
      await waitForMount(page)
      await page.getByText('My Stories').waitFor()
      await chooseFile(page, 'Bomb.docx', bombBytes)
      await page.getByText('That .docx unpacks to far more than its size (a damaged or hostile file), so it was not opened').waitFor()
      await chooseFile(page, 'Holiday.docx', pictureBytes)
      await page.getByText('That .docx holds a picture of 20.0 MB; pictures up to 2.0 MB can be imported.', { exact: false }).waitFor()
      assert.equal(await page.getByText('Import Word document').count(), 0)
      assert.deepEqual(consoleLines.filter((line) => line.type === 'error' || line.type === 'pageerror'), [])
    } finally {
      await browser.close()
    }
  })

  it('refuses a story file and a story export too big to import by their size, and makes no story', async () => {
    // Sparse files: the browser learns their size without anything being written or read.
    const folder = await mkdtemp(join(tmpdir(), 'inkwold-huge-'))
    const files = [['Huge.wold', 1536], ['Huge.json', 100]].map(([name, megabytes]) => [join(folder, name), megabytes])
    const browser = await site.launchBrowser()
    try {
      for (const [path, megabytes] of files) {
        await writeFile(path, '')
        await truncate(path, megabytes * 1024 * 1024)
      }
      const { page, consoleLines } = await browser.openApp({ path: '/stories', storage: GUEST })
      await waitForMount(page)
      await page.getByText('My Stories').waitFor()
      for (const [path, megabytes] of files) {
        await page.locator('.story-library input[type=file]').setInputFiles(path)
        await page.getByText(`That story file is ${megabytes}.0 MB; story files up to 64.0 MB can be imported`).waitFor()
      }
      assert.equal(await currentRoute(page), '/stories')
      assert.equal(await page.evaluate(() => localStorage.getItem('iw-wolds:index')), null)
      assert.deepEqual(consoleLines.filter((line) => line.type === 'error' || line.type === 'pageerror'), [])
    } finally {
      await browser.close()
      await rm(folder, { recursive: true, force: true })
    }
  })

  it('imports a Word document split at lines picked by hand', async () => {
    const browser = await site.launchBrowser()
    try {
      const { page, consoleLines } = await browser.openApp({ path: '/stories', storage: GUEST })
      await waitForMount(page)
      await page.getByText('My Stories').waitFor()
      await chooseFile(page, 'Picked.docx', await wordFile(['Departure', 'Crossing', 'Arrival']))
      await page.getByText('3 chapters:').waitFor()
      await chooseOption(page, 'Chapters are marked by', 'Pick split points by hand')

      // The headings are the first picks; row 0 always starts the first chapter.
      await page.getByText('3 chapters — click a line to start (or unstart) a chapter there.').waitFor()
      const rows = page.locator('.story-import-row')
      assert.equal(await rows.count(), 6)
      const chips = async () => page.locator('.story-import-row .v-chip').allTextContents().then((texts) => texts.map((text) => text.trim()))
      assert.deepEqual(await chips(), ['Ch 1', 'Ch 2', 'Ch 3'])
      await rows.nth(0).click()
      await rows.nth(1).click()
      await page.getByText('4 chapters — click', { exact: false }).waitFor()
      await rows.nth(2).click()
      await page.getByText('3 chapters — click', { exact: false }).waitFor()
      assert.deepEqual(await chips(), ['Ch 1', 'Ch 2', 'Ch 3'])

      await page.getByRole('button', { name: 'Import', exact: true }).last().click()
      const id = await openedStoryId(page)
      assert.deepEqual(await storedChapters(page, id), ['Departure', 'Chapter 2', 'Arrival'])
      assert.deepEqual(consoleLines.filter((line) => line.type === 'error' || line.type === 'pageerror'), [])
    } finally {
      await browser.close()
    }
  })
})
