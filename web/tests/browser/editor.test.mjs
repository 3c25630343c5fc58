// The manuscript editor in Chromium: real typing, the change report's timing, block ids through Enter, clipboard and
// undo, the toolbar's modes and placement, and the members the story page calls. Each test mounts editors on the
// fixture page under a controlled clock.
import { afterEach, describe, test } from 'node:test'
import assert from 'node:assert/strict'
import { buildEditorFixture } from './editor-fixture/build.mjs'
import { proofMarks, useBrowserTestSite } from './setup.mjs'

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/

const para = (id, text) => ({ type: 'paragraph', attrs: { block_id: id }, ...(text ? { content: [{ type: 'text', text }] } : {}) })
const docOf = (...content) => ({ type: 'doc', content })
const threeParagraphs = () => docOf(para('a', 'First paragraph'), para('b', 'Second paragraph'), para('c', 'Third paragraph'))
const blockIdsOf = (doc) => doc.content.map((block) => block.attrs?.block_id ?? null)
const textsOf = (doc) => doc.content.map((block) => (block.content ?? []).map((node) => node.text ?? '').join(''))

const site = useBrowserTestSite({ build: buildEditorFixture, sharedBrowser: true })
let page

afterEach(async () => {
  await page?.close()
  page = null
})

/** Opens the fixture with a paused clock and mounts one editor per props object. */
async function openEditors(...propsList) {
  page = await site.browser.context.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error))
  await page.clock.install({ time: new Date('2026-03-01T09:00:00Z') })
  await page.goto(`${site.origin}/`)
  await page.waitForFunction(() => window.fixture)
  await page.evaluate(() => localStorage.clear())
  await page.clock.pauseAt(new Date('2026-03-01T09:00:05Z'))
  await mount(...propsList)
  page.errors = errors
  return page
}

async function mount(...propsList) {
  await page.evaluate((list) => window.fixture.mount(list), propsList)
  await page.waitForSelector(`.editor-${propsList.length - 1} .ProseMirror`)
}

const events = (name) => page.evaluate((wanted) => window.fixture.eventsNamed(wanted), name)
const content = (index = 0) => page.evaluate((i) => window.fixture.editor(i).getContent(), index)
const call = (method, ...args) => page.evaluate(({ method, args }) => window.fixture.editor(0)[method](...args), { method, args })
const now = () => page.evaluate(() => Date.now())

/** Puts the caret at a text offset of a top-level block (or selects up to a second point) through the DOM. */
async function select(editor, [block, offset], [endBlock, endOffset] = [block, offset]) {
  await page.evaluate(({ editor, block, offset, endBlock, endOffset }) => {
    const root = document.querySelector(`.editor-${editor} .ProseMirror`)
    const textAt = (index) => {
      const walker = document.createTreeWalker(root.children[index], NodeFilter.SHOW_TEXT)
      return walker.nextNode() ?? root.children[index]
    }
    root.focus()
    // ProseMirror reads the new selection in its own selectionchange listener, registered before this one.
    const read = new Promise((resolve) => document.addEventListener('selectionchange', resolve, { once: true }))
    const range = document.createRange()
    range.setStart(textAt(block), offset)
    range.setEnd(textAt(endBlock), endOffset)
    const selection = window.getSelection()
    selection.removeAllRanges()
    selection.addRange(range)
    return read
  }, { editor, block, offset, endBlock, endOffset })
}

describe('typing', () => {
  test('capitalises through the input rules as the author types', async () => {
    await openEditors({ content: docOf(para('a')) })
    await call('focusBlock', 'a')
    await page.keyboard.type('so i think. the end is near! e.g. this')
    assert.deepEqual(textsOf(await content()), ['So I think. The end is near! E.g. This'])
  })

  test('an empty chapter shows "Start writing…" as decoration only', async () => {
    await openEditors({ content: docOf(para('a')) })
    const placeholder = page.locator('.editor-0 p.is-placeholder')
    assert.equal(await placeholder.getAttribute('data-placeholder'), 'Start writing…')
    // The editor takes the focus once its first frame has been painted.
    await page.clock.runFor(100)
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('ProseMirror')), true)
    await page.keyboard.type('x')
    assert.equal(await placeholder.count(), 0)
    assert.deepEqual(textsOf(await content()), ['X'])
  })
})

describe('change report', () => {
  test('reports touched blocks at once and the document exactly 2,000 ms after the last change', async () => {
    await openEditors({ content: threeParagraphs() })
    await page.clock.runFor(5000)
    assert.equal((await events('change')).length, 0, 'no report without a change')

    await select(0, [1, 6])
    await page.keyboard.type('x')
    assert.deepEqual((await events('blocksChanged')).map((event) => event.args[0]), [['b']])
    await page.clock.runFor(1500)
    await page.keyboard.type('y')
    const lastKey = await now()
    await page.clock.runFor(1999)
    assert.equal((await events('change')).length, 0, 'not before 2,000 ms')
    await page.clock.runFor(1)
    const changes = await events('change')
    assert.equal(changes.length, 1)
    assert.equal(changes[0].at - lastKey, 2000)
    assert.deepEqual(textsOf(changes[0].args[0]), ['First paragraph', 'Secondxy paragraph', 'Third paragraph'])
  })

  test('steady typing with pauses under 2,000 ms is reported 5,000 ms after its first change, and the wait starts again', async () => {
    await openEditors({ content: threeParagraphs() })
    await select(0, [0, 5])
    const firstKey = await now()
    const typeFor = async (ms) => {
      for (let typed = 0; typed < ms; typed += 1500) {
        await page.keyboard.type('k')
        await page.clock.runFor(1500)
      }
    }
    await typeFor(4500)
    assert.equal((await events('change')).length, 0, 'not before 5,000 ms')
    await typeFor(1500)
    let changes = await events('change')
    assert.equal(changes.length, 1, 'reported although the author never paused for 2,000 ms')
    assert.equal(changes[0].at - firstKey, 5000)
    assert.equal(textsOf(changes[0].args[0])[0], 'Firstkkkk paragraph')

    // The next change starts a fresh wait: a short burst is reported 2,000 ms after its last key as before.
    await page.keyboard.type('z')
    const lastKey = await now()
    await page.clock.runFor(2000)
    changes = await events('change')
    assert.equal(changes.length, 2)
    assert.equal(changes[1].at - lastKey, 2000)
    assert.equal(textsOf(changes[1].args[0])[0], 'Firstkkkkz paragraph')
  })

  test('flush reports a pending change synchronously once; cancelPending drops it; unmounting flushes', async () => {
    await openEditors({ content: threeParagraphs() })
    assert.equal(await page.evaluate(() => { window.fixture.editor(0).flush(); return window.fixture.eventsNamed('change').length }), 0)

    await select(0, [0, 5])
    await page.keyboard.type('1')
    assert.equal(await page.evaluate(() => { window.fixture.editor(0).flush(); return window.fixture.eventsNamed('change').length }), 1)
    await page.clock.runFor(5000)
    assert.equal((await events('change')).length, 1, 'the timer was stopped')

    await page.keyboard.type('2')
    await call('cancelPending')
    await page.clock.runFor(5000)
    assert.equal((await events('change')).length, 1, 'the dropped report never comes')

    await page.keyboard.type('3')
    await page.evaluate(() => window.fixture.unmount(0))
    const changes = await events('change')
    assert.equal(changes.length, 2)
    assert.deepEqual(textsOf(changes[1].args[0])[0], 'First123 paragraph')
  })
})

describe('block ids', () => {
  test('Enter mid-paragraph reports the paragraph once and gives the second half a fresh id', async () => {
    await openEditors({ content: threeParagraphs() })
    await select(0, [1, 6])
    await page.keyboard.press('Enter')
    assert.deepEqual((await events('blocksChanged')).map((event) => event.args[0]), [['b']])
    const doc = await content()
    assert.deepEqual(textsOf(doc), ['First paragraph', 'Second', ' paragraph', 'Third paragraph'])
    const ids = blockIdsOf(doc)
    assert.deepEqual([ids[0], ids[1], ids[3]], ['a', 'b', 'c'])
    assert.match(ids[2], UUID)
  })

  test('paragraphs pasted into another chapter keep their ids; the page renews ids its story already holds', async () => {
    await openEditors({ content: threeParagraphs() }, { content: docOf(para('z', 'Other chapter')) })
    await select(0, [0, 6], [2, 5])
    await page.keyboard.press('Control+C')
    await select(1, [0, 13])
    await page.keyboard.press('Control+V')
    const doc = await content(1)
    assert.deepEqual(textsOf(doc), ['Other chapterparagraph', 'Second paragraph', 'Third'])
    assert.deepEqual(blockIdsOf(doc), ['z', 'b', 'c'])
  })

  test('a copy pasted above its original keeps the id and the original gets a new one', async () => {
    await openEditors({ content: threeParagraphs() })
    await select(0, [0, 15], [2, 0])
    await page.keyboard.press('Control+C')
    // Right after focus ProseMirror takes a caret at the very start for a browser reset, so let that moment pass.
    await page.clock.runFor(300)
    await select(0, [0, 0])
    await page.keyboard.press('Control+V')
    const doc = await content()
    const texts = textsOf(doc)
    const ids = blockIdsOf(doc)
    const copy = texts.indexOf('Second paragraph')
    const original = texts.lastIndexOf('Second paragraph')
    assert.ok(copy < original)
    assert.equal(ids[copy], 'b')
    assert.match(ids[original], UUID)
    assert.equal(new Set(ids).size, ids.length)
  })

  test('undo after a cut brings the removed blocks back with their ids', async () => {
    await openEditors({ content: threeParagraphs() })
    await select(0, [0, 15], [1, 16])
    await page.keyboard.press('Control+X')
    assert.deepEqual(blockIdsOf(await content()), ['a', 'c'])
    await page.clock.runFor(2000)
    await page.keyboard.press('Control+Z')
    const doc = await content()
    assert.deepEqual(textsOf(doc), textsOf(threeParagraphs()))
    assert.deepEqual(blockIdsOf(doc), ['a', 'b', 'c'])
  })

  test('pasted rules and code blocks become paragraphs and unsafe links lose their address', async () => {
    await openEditors({ content: threeParagraphs() })
    await select(0, [2, 15])
    await page.evaluate(() => {
      const data = new DataTransfer()
      data.setData('text/html', '<p>One</p><hr><pre><code>a\nb</code></pre>'
        + '<p><a href="javascript:alert(1)">bad</a> <a href="https://example.com/">good</a></p>')
      const target = document.querySelector('.editor-0 .ProseMirror')
      target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
    })
    const doc = await content()
    assert.deepEqual(doc.content.map((block) => block.type), Array(doc.content.length).fill('paragraph'))
    assert.deepEqual(textsOf(doc).slice(2), ['Third paragraphOne', '', 'a', 'b', 'bad good'])
    const links = doc.content.at(-1).content.flatMap((node) => node.marks ?? []).filter((mark) => mark.type === 'link')
    assert.deepEqual(links.map((mark) => mark.attrs.href), ['https://example.com/'])
    const ids = blockIdsOf(doc)
    assert.equal(new Set(ids).size, ids.length)
    for (const id of ids) assert.ok(id)
    assert.equal(await page.locator('.editor-0 a[href^="javascript"]').count(), 0)
  })
})

describe('toolbar', () => {
  test('docked by default: the rail fades while the selection is empty', async () => {
    await openEditors({ content: threeParagraphs() })
    await select(0, [0, 2])
    assert.equal(await page.locator('.editor-0 .dock-rail.faded').count(), 1)
    await select(0, [0, 2], [0, 8])
    assert.equal(await page.locator('.editor-0 .dock-rail:not(.faded)').count(), 1)
    await page.locator('.dock-rail button[aria-label="Bold (Ctrl/Cmd+B)"]').click()
    const [first] = (await content()).content
    assert.deepEqual(first.content.map((node) => (node.marks ?? []).map((mark) => mark.type)), [[], ['strong'], []])
    assert.equal(await page.locator('.dock-rail button[aria-label="Bold (Ctrl/Cmd+B)"]').getAttribute('aria-pressed'), 'true')
  })

  test('floating: remembered, shown 350 ms after the selection settles, above it or below it near the top', async () => {
    await openEditors({ content: threeParagraphs() })
    await page.locator('.dock-rail button[aria-label="Float toolbar"]').click()
    assert.equal(await page.evaluate(() => localStorage.getItem('iw-toolbar-mode')), 'float')
    assert.equal(await page.locator('.dock-rail').count(), 0)

    await select(0, [2, 0], [2, 5])
    await page.clock.runFor(349)
    assert.equal(await page.locator('.selection-toolbar').count(), 0)
    await page.clock.runFor(1)
    const toolbar = page.locator('.selection-toolbar')
    assert.equal(await toolbar.count(), 1)
    const selectionBox = await page.evaluate(() => window.getSelection().getRangeAt(0).getBoundingClientRect().toJSON())
    const above = await toolbar.boundingBox()
    assert.ok(above.y + above.height <= selectionBox.top, 'drawn above the selection')
    assert.equal(await toolbar.evaluate((el) => el.classList.contains('below')), false)

    await select(0, [2, 3])
    assert.equal(await page.locator('.selection-toolbar').count(), 0, 'hidden for a caret')

    // A new editor starts floating; with the text at the wrap's top the toolbar goes under the selection.
    await mount({ content: threeParagraphs() })
    await page.addStyleTag({ content: '.manuscript { margin-top: 0 !important; padding-top: 0 !important; }' })
    await select(0, [0, 0], [0, 5])
    await page.clock.runFor(350)
    const below = await page.locator('.selection-toolbar.below').boundingBox()
    const firstLine = await page.evaluate(() => window.getSelection().getRangeAt(0).getBoundingClientRect().toJSON())
    assert.ok(below.y >= firstLine.bottom, 'drawn below the selection')
  })

  test('the drag handle moves the floating toolbar until it is next hidden', async () => {
    await openEditors({ content: threeParagraphs() })
    await page.evaluate(() => localStorage.setItem('iw-toolbar-mode', 'float'))
    await mount({ content: threeParagraphs() })
    await select(0, [1, 0], [1, 6])
    await page.clock.runFor(350)
    const toolbar = page.locator('.selection-toolbar')
    const position = () => toolbar.evaluate((el) => [parseFloat(el.style.left), parseFloat(el.style.top)])
    const [left, top] = await position()
    const handle = await page.getByRole('button', { name: 'Move toolbar' }).boundingBox()
    await page.mouse.move(handle.x + 5, handle.y + 5)
    await page.mouse.down()
    await page.mouse.move(handle.x + 45, handle.y + 25, { steps: 4 })
    await page.mouse.up()
    assert.deepEqual(await position(), [left + 40, top + 20])
    assert.equal(await call('getSelectionText'), 'Second', 'dragging keeps the selection')
    await select(0, [1, 2])
    await select(0, [1, 0], [1, 6])
    await page.clock.runFor(350)
    assert.deepEqual(await position(), [left, top])
  })

  test('in a wrap 300 px wide the floating toolbar is centred at 150 px', async () => {
    await openEditors({ content: threeParagraphs() })
    await page.evaluate(() => localStorage.setItem('iw-toolbar-mode', 'float'))
    await mount({ content: threeParagraphs() })
    await page.addStyleTag({ content: '.editor-slot { width: 300px; }' })
    for (const [start, end] of [[[0, 0], [0, 3]], [[1, 10], [1, 16]]]) {
      await select(0, start, end)
      await page.clock.runFor(350)
      assert.equal(await page.locator('.selection-toolbar').evaluate((el) => el.style.left), '150px')
    }
  })
})

describe('sheet', () => {
  test('page size, paragraph style and zoom reach the sheet as CSS variables and properties', async () => {
    await openEditors(
      { content: threeParagraphs(), pageSize: 'a5', zoom: 1.5,
        paragraphStyle: { indent: 'small', line_spacing: 'double', paragraph_spacing: 'full', align: 'justify' } },
      { content: threeParagraphs(), pageSize: 'b5' },
    )
    const sheet = (index) => page.locator(`.editor-${index} .manuscript`)
    const variables = (index) => sheet(index).evaluate((el) => Object.fromEntries(
      ['--iw-page-width', '--iw-page-aspect', '--iw-para-indent', '--iw-para-line', '--iw-para-space', '--iw-para-align', 'zoom']
        .map((name) => [name, el.style.getPropertyValue(name)])))
    assert.deepEqual(await variables(0), {
      '--iw-page-width': '148mm', '--iw-page-aspect': '148 / 210', '--iw-para-indent': '1.8em', '--iw-para-line': '2.4',
      '--iw-para-space': '1em', '--iw-para-align': 'justify', zoom: '1.5',
    })
    assert.deepEqual(await variables(1), {
      '--iw-page-width': '8.5in', '--iw-page-aspect': '8.5 / 11', '--iw-para-indent': '3em', '--iw-para-line': '1.5',
      '--iw-para-space': '0.5em', '--iw-para-align': 'left', zoom: '1',
    })
    assert.equal(await sheet(0).evaluate((el) => el.classList.contains('zoomed')), true)
    assert.equal(await sheet(1).evaluate((el) => el.classList.contains('zoomed')), false)
    // The theme gives the sheet's colour as a red, green, blue triple.
    const colour = await sheet(1).evaluate((el) => ({
      shown: getComputedStyle(el).backgroundColor,
      token: getComputedStyle(el).getPropertyValue('--iw-manuscript-sheet').split(',').map((part) => part.trim()).join(', '),
    }))
    assert.equal(colour.shown, `rgb(${colour.token})`)
    const paragraph = await page.locator('.editor-0 .ProseMirror p').first().evaluate((el) => {
      const style = getComputedStyle(el)
      return { textAlign: style.textAlign, marginTop: style.marginTop }
    })
    assert.deepEqual(paragraph, { textAlign: 'justify', marginTop: '0px' })
  })
})

describe('props while mounted', () => {
  test('proofreading statuses and the current block redraw when the page changes them', async () => {
    await openEditors({ content: threeParagraphs(), proofState: { a: 'passed', b: 'touched' } })
    await select(0, [2, 3])
    const marks = () => proofMarks(page.locator('.editor-0 .ProseMirror > p'))
    assert.deepEqual(await marks(), ['proof-passed', 'proof-touched', 'proof-current proof-draft'])
    await page.evaluate(() => window.fixture.setProps(0, { proofState: { a: 'passed', b: 'passed', c: 'passed' } }))
    assert.deepEqual(await marks(), ['proof-passed', 'proof-passed', 'proof-current proof-passed'])
    await page.evaluate(() => window.fixture.setProps(0, { proofState: undefined, showCurrentBlock: false }))
    assert.deepEqual(await marks(), ['', '', ''])
  })

  test('the proofreading bars leave every line of text where it was', async () => {
    const long = 'A line long enough to wrap onto a second line of the sheet, so the wrapping is compared too. '.repeat(3)
    const heading = { type: 'heading', attrs: { block_id: 'h', level: 2 }, content: [{ type: 'text', text: 'Heading' }] }
    const quote = { type: 'blockquote', attrs: { block_id: 'q' }, content: [para('qi', 'Quoted')] }
    await openEditors({ content: docOf(heading, para('a', long), quote, para('b', long), para('c', long)) })
    await select(0, [3, 2])
    const blocks = page.locator('.editor-0 .ProseMirror > *')
    const lines = () => blocks.evaluateAll((nodes) => nodes.map((node) => {
      const range = document.createRange()
      range.selectNodeContents(node)
      return [...range.getClientRects()].map((rect) => [rect.left, rect.top, rect.right].map(Math.round).join(' '))
    }))
    const before = await lines()
    await page.evaluate(() => window.fixture.setProps(0, { proofState: { a: 'passed', q: 'touched' } }))
    assert.deepEqual(await proofMarks(blocks), ['proof-draft', 'proof-passed', 'proof-touched', 'proof-current proof-draft', 'proof-draft'])
    assert.deepEqual(await lines(), before)
  })

  test('turning editing off hides the toolbar and stops keys and typing', async () => {
    await openEditors({ content: threeParagraphs() })
    await select(0, [0, 5])
    await page.evaluate(() => window.fixture.setProps(0, { editable: false }))
    await page.waitForSelector('.editor-0 .manuscript.read-only')
    assert.equal(await page.locator('.editor-0 .ProseMirror').getAttribute('contenteditable'), 'false')
    assert.equal(await page.locator('.dock-rail').count(), 0)
    await page.keyboard.type('x')
    await page.keyboard.press('Control+Shift+Digit1')
    assert.deepEqual(await content(), threeParagraphs())
  })
})

describe('keys and members', () => {
  test('keys report to the page and set headings', async () => {
    await openEditors({ content: threeParagraphs() })
    await select(0, [1, 3])
    await page.keyboard.press('Control+Enter')
    await page.keyboard.press('Control+Shift+P')
    await page.keyboard.press('Control+Shift+BracketRight')
    await page.keyboard.press('Control+Shift+BracketLeft')
    assert.equal((await events('splitChapter')).length, 1)
    assert.deepEqual((await events('markProofread')).map((event) => event.args), [[['b'], true]])
    assert.deepEqual((await events('proofNavigate')).map((event) => event.args[0]), [1, -1])
    assert.deepEqual(textsOf(await content()), textsOf(threeParagraphs()), 'the keys leave the text alone')

    await page.keyboard.press('Control+Shift+Digit1')
    const doc = await content()
    assert.equal(doc.content[1].type, 'heading')
    assert.equal(doc.content[1].attrs.level, 1)
    assert.match(doc.content[1].attrs.block_id, UUID)
    assert.notEqual(doc.content[1].attrs.block_id, 'b')
  })

  test('selection members, comments and live fields', async () => {
    await openEditors({ content: docOf(para('a', 'One'), para('b', 'Two two'), para('c', 'Three'), para('d', 'Four four')) })
    await select(0, [1, 2], [3, 3])
    assert.deepEqual(await call('selectionBlockIds'), ['b', 'c', 'd'])
    assert.equal(await call('getSelectionText'), 'o two Three Fou')
    await select(0, [2, 1])
    assert.deepEqual(await call('selectionBlockIds'), ['c'])
    assert.equal(await call('currentBlockId'), 'c')
    assert.equal(await call('getSelectionText'), '')

    await select(0, [1, 0], [1, 3])
    await call('applyComment', 'k1')
    await page.locator('.editor-0 [data-comment-id="k1"]').click()
    assert.deepEqual((await events('commentClick')).map((event) => event.args[0]), ['k1'])
    await select(0, [0, 0])
    await call('focusComment', 'k1')
    assert.equal(await call('getSelectionText'), 'Two')
    await call('removeComment', 'k1')
    assert.equal(await page.locator('.editor-0 [data-comment-id]').count(), 0)

    await select(0, [0, 3])
    await call('insertMetaField', 'author')
    const field = page.locator('.editor-0 .meta-field')
    assert.equal(await field.textContent(), '\u27e8author\u27e9')
    await page.evaluate(() => window.fixture.setMetaValue(0, 'author', 'Ada Quill'))
    const changesBefore = (await events('blocksChanged')).length
    await call('refreshMetaFields')
    assert.equal(await field.textContent(), 'Ada Quill')
    assert.equal((await events('blocksChanged')).length, changesBefore, 'refreshing changes no text')
  })

  test('splitAtCursor keeps a selection whole in the second half and leaves the editor as it was', async () => {
    await openEditors({ content: threeParagraphs() })
    await select(0, [1, 7], [2, 5])
    const split = await call('splitAtCursor')
    assert.deepEqual(textsOf(split.before), ['First paragraph', 'Second '])
    assert.deepEqual(blockIdsOf(split.before), ['a', 'b'])
    assert.deepEqual(textsOf(split.after), ['paragraph', 'Third paragraph'])
    for (const id of blockIdsOf(split.after)) assert.match(id, UUID)
    assert.deepEqual(await content(), threeParagraphs())
  })

  test('a click on the sheet outside the text focuses the editor', async () => {
    await openEditors({ content: threeParagraphs() })
    await call('blurEditor')
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('ProseMirror')), false)
    const focusesBefore = (await events('editorFocus')).length
    const sheet = await page.locator('.editor-0 .manuscript').boundingBox()
    await page.mouse.click(sheet.x + 10, sheet.y + 10)
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('ProseMirror')), true)
    assert.equal((await events('editorFocus')).length, focusesBefore + 1)
  })

  test('read-only: no toolbar, no placeholder, keys not handled, text still selectable', async () => {
    await openEditors({ content: threeParagraphs(), editable: false }, { content: docOf(para('e')), editable: false })
    assert.equal(await page.locator('.dock-rail').count(), 0)
    assert.equal(await page.locator('.manuscript.read-only').count(), 2)
    assert.equal(await page.locator('p.is-placeholder').count(), 0)
    await select(0, [0, 0], [0, 5])
    await page.keyboard.press('Control+B')
    await page.keyboard.type('x')
    await page.keyboard.press('Control+Enter')
    assert.deepEqual(await content(), threeParagraphs())
    assert.equal((await events('splitChapter')).length, 0)
    assert.equal(await call('getSelectionText'), 'First')
    await page.clock.runFor(1000)
    assert.equal(await page.locator('.selection-toolbar').count(), 0)
    assert.deepEqual(page.errors, [])
  })
})
