import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { AUTHOR_AGENT, PASS_TYPE_PROOFREAD } from '@library/model/passAgents'
import type { StoryDbDriver } from './driver'
import { SCHEMA_STATEMENTS } from './schema'
import { CountingDriver } from './testing/counting-driver'
import { BLOCK_ID_TAKEN, BlockIdTakenError, StoryRepository } from './story-repository'
import {
  count, type DriverHarness, hostHarness, MINUTE, revisions, save, sqlJsHarness, T0, text,
} from './testing/story-fixtures'

const harnesses: DriverHarness[] = [sqlJsHarness, hostHarness()]

// Many test files share the machine in CI; a story file over the host takes a few round trips per step.
const HOST_TEST_TIMEOUT_MS = 20_000

const pass = (now: number) => ({ passType: PASS_TYPE_PROOFREAD, agent: AUTHOR_AGENT, now })

describe.each(harnesses)('story repository over $name', { timeout: HOST_TEST_TIMEOUT_MS }, (harness) => {
  beforeAll(() => harness.start())
  afterAll(() => harness.stop())

  async function newStory(phase?: string): Promise<{ driver: StoryDbDriver, repo: StoryRepository }> {
    const driver = await harness.newDriver()
    const repo = await StoryRepository.create(driver, { title: 'The Lighthouse', now: T0 })
    if (phase) await repo.updateStory({ phase }, T0)
    return { driver, repo }
  }

  async function storyWithChapter(phase?: string) {
    const story = await newStory(phase)
    const chapterId = await story.repo.addChapter({ kind: 'chapter', title: 'One', now: T0 })
    return { ...story, chapterId }
  }

  const order = async (repo: StoryRepository, chapterId: string) =>
    (await repo.manifestEntries((await repo.activeManifest(chapterId)).id)).map((entry) => entry.block_id)

  describe('creating and opening', () => {
    it('creates a drafting story with its identity rows and no chapters', async () => {
      const { driver, repo } = await newStory()
      const story = await repo.getStory()
      expect(story).toEqual({
        title: 'The Lighthouse', phase: 'drafting', created_at: T0, updated_at: T0, chapter_numbering: null,
      })
      expect(await driver.all('SELECT key, value FROM meta ORDER BY key')).toEqual([
        { key: 'format', value: 'inkwold-sqlite' }, { key: 'format_version', value: '1' }])
      expect(await repo.listChapters()).toEqual([])
    })

    it('writes the story row in the creating transaction, so a failed create leaves an empty database', async () => {
      const driver = await harness.newDriver()
      const failing: StoryDbDriver = {
        ...driver,
        run: (sql, params) => (sql.startsWith('INSERT INTO story')
          ? Promise.reject(new Error('disk full')) : driver.run(sql, params)),
        all: (sql, params) => driver.all(sql, params),
        transaction: (fn) => driver.transaction(fn),
        vacuum: () => driver.vacuum(),
      }
      await expect(StoryRepository.create(failing, { title: 'T', now: T0 })).rejects.toThrow('disk full')
      expect(await driver.all('SELECT name FROM sqlite_master')).toEqual([])
    })

    it.each([
      ['no meta table', [], 'Not a .wold file (no meta table)'],
      ['another format', [['format', 'something-else'], ['format_version', '1']], 'Not a .wold file'],
      ['a newer version', [['format', 'inkwold-sqlite'], ['format_version', '2']],
        'This .wold file is version 2, newer than this app supports (1)'],
    ])('refuses a file with %s and leaves it unchanged', async (_, meta, message) => {
      const driver = await harness.newDriver()
      await driver.run('CREATE TABLE chapters (id TEXT PRIMARY KEY)')
      if (meta.length > 0) await driver.run('CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)')
      for (const [key, value] of meta) await driver.run('INSERT INTO meta (key, value) VALUES (?, ?)', [key, value])
      await expect(StoryRepository.open(driver)).rejects.toThrow(message)
      expect(await driver.all('PRAGMA table_info(chapters)')).toHaveLength(1)
    })

    it.each([['1'], ['0'], [null]])('opens version %s', async (version) => {
      const { driver } = await newStory()
      if (version === null) await driver.run(`DELETE FROM meta WHERE key = 'format_version'`)
      else await driver.run(`UPDATE meta SET value = ? WHERE key = 'format_version'`, [version])
      await expect(StoryRepository.open(driver)).resolves.toBeInstanceOf(StoryRepository)
    })

    it('gives an older file the bin column, with every chapter live', async () => {
      const driver = await harness.newDriver()
      await driver.transaction(async () => {
        for (const statement of SCHEMA_STATEMENTS) {
          await driver.run(statement.startsWith('CREATE TABLE chapters')
            ? statement.replace(/,\s*deleted_at INTEGER/, '') : statement)
        }
        await driver.run(`INSERT INTO meta (key, value) VALUES ('format', 'inkwold-sqlite'), ('format_version', '1')`)
        await driver.run(`INSERT INTO story (id, title, phase, created_at, updated_at) VALUES (1, 'Old', 'in-progress', 1, 1)`)
        await driver.run(`INSERT INTO chapters (id, kind, title, position, active_manifest_id) VALUES ('c1', 'chapter', 'A', 0, 'm1')`)
        await driver.run(`INSERT INTO manifests (id, chapter_id, name, is_active, created_at) VALUES ('m1', 'c1', 'main', 1, 1)`)
      })
      const repo = await StoryRepository.open(driver)
      expect((await repo.listChapters()).map((chapter) => chapter.id)).toEqual(['c1'])
      expect((await repo.getStory()).phase).toBe('drafting')
      await repo.softDeleteChapter('c1', T0)
      expect((await repo.listDeletedChapters())[0]).toMatchObject({ id: 'c1', deleted_at: T0 })
    })
  })

  describe('the story row', () => {
    it('tells a stored null from a value never set', async () => {
      const { repo } = await newStory()
      expect('book_meta' in await repo.getStory()).toBe(false)
      await repo.updateStory({ book_meta: null, encryption: { mode: 'password' }, paragraph_style: 'bold' }, T0 + 5)
      const story = await repo.getStory()
      expect(story.book_meta).toBeNull()
      expect(story.encryption).toEqual({ mode: 'password' })
      expect('paragraph_style' in story).toBe(false)
      expect(story.updated_at).toBe(T0 + 5)
      await repo.updateStory({ title: 'Renamed' }, T0 + 6)
      expect(await repo.getStory()).toMatchObject({ title: 'Renamed', book_meta: null, encryption: { mode: 'password' } })
    })

    it.each([['in-progress'], ['someday']])('reads the phase %s as drafting', async (phase) => {
      const { repo } = await newStory(phase)
      expect((await repo.getStory()).phase).toBe('drafting')
    })
  })

  describe('chapter order', () => {
    type Step = [string, (repo: StoryRepository, ids: Record<string, string>) => Promise<unknown>, string[]]
    const add = (name: string, position?: number) => async (repo: StoryRepository, ids: Record<string, string>) => {
      ids[name] = await repo.addChapter({ kind: 'chapter', title: name, position, now: T0 })
    }
    const steps: Step[] = [
      ['append a', add('a'), ['a']],
      ['append b', add('b'), ['a', 'b']],
      ['insert c beyond the end', add('c', 99), ['a', 'b', 'c']],
      ['insert d at a negative place', add('d', -3), ['d', 'a', 'b', 'c']],
      ['insert e in the middle', add('e', 2), ['d', 'a', 'e', 'b', 'c']],
      ['move d forward', (repo, ids) => repo.moveChapter(ids.d!, 3, T0), ['a', 'e', 'b', 'd', 'c']],
      ['move c back', (repo, ids) => repo.moveChapter(ids.c!, 0, T0), ['c', 'a', 'e', 'b', 'd']],
      ['bin e', (repo, ids) => repo.softDeleteChapter(ids.e!, T0), ['c', 'a', 'b', 'd']],
      ['bin c', (repo, ids) => repo.softDeleteChapter(ids.c!, T0 + 1), ['a', 'b', 'd']],
      ['restore e to the end', (repo, ids) => repo.restoreChapter(ids.e!, T0), ['a', 'b', 'd', 'e']],
      ['delete binned c', (repo, ids) => repo.deleteChapter(ids.c!, T0), ['a', 'b', 'd', 'e']],
      ['delete live b', (repo, ids) => repo.deleteChapter(ids.b!, T0), ['a', 'd', 'e']],
    ]

    it('keeps live positions 0 to n - 1 after every operation', async () => {
      const { repo } = await newStory()
      const ids: Record<string, string> = {}
      for (const [, step, expected] of steps) {
        await step(repo, ids)
        const chapters = await repo.listChapters()
        expect(chapters.map((chapter) => chapter.title)).toEqual(expected)
        expect(chapters.map((chapter) => chapter.position)).toEqual(expected.map((_, i) => i))
      }
      expect(await repo.listDeletedChapters()).toEqual([])
    })

    it('refuses moves of a binned chapter or to a place outside the live chapters', async () => {
      const { repo } = await newStory()
      const [a, b, c] = [
        await repo.addChapter({ kind: 'chapter', title: 'a', now: T0 }),
        await repo.addChapter({ kind: 'chapter', title: 'b', now: T0 }),
        await repo.addChapter({ kind: 'chapter', title: 'c', now: T0 }),
      ]
      await repo.softDeleteChapter(c, T0)
      await expect(repo.moveChapter(c, 0, T0)).rejects.toThrow('Chapter not found')
      await expect(repo.moveChapter(a, 2, T0)).rejects.toThrow('outside the chapters')
      await expect(repo.moveChapter(a, -1, T0)).rejects.toThrow('outside the chapters')
      await expect(repo.moveChapter('nope', 0, T0)).rejects.toThrow('Chapter not found')
      expect((await repo.listChapters()).map((chapter) => [chapter.id, chapter.position])).toEqual([[a, 0], [b, 1]])
      expect((await repo.listDeletedChapters())[0]!.position).toBe(-1)
    })

    it('puts in the bin and brings back only what it should', async () => {
      const { repo, chapterId } = await storyWithChapter()
      await expect(repo.restoreChapter(chapterId, T0)).rejects.toThrow('Chapter not found in bin')
      await repo.softDeleteChapter(chapterId, T0 + 1)
      await expect(repo.softDeleteChapter(chapterId, T0 + 2)).rejects.toThrow('Chapter not found')
      expect(await repo.listDeletedChapters()).toEqual([expect.objectContaining({ id: chapterId, deleted_at: T0 + 1 })])
      expect((await repo.getStory()).updated_at).toBe(T0 + 1)
    })

    it('keeps plans and reports unknown chapters', async () => {
      const { repo, chapterId } = await storyWithChapter()
      await repo.saveChapterPlan(chapterId, '{"color":"moss"}', T0)
      expect(await repo.getChapterPlan(chapterId)).toBe('{"color":"moss"}')
      await expect(repo.getChapterPlan('missing')).rejects.toThrow('Chapter not found: missing')
    })
  })

  describe('deleting a chapter for good', () => {
    it('forgets blocks without substance entirely', async () => {
      const { driver, repo, chapterId } = await storyWithChapter()
      await save(repo, chapterId, ['p1', 'p2'], { p1: 'one', p2: 'two' }, T0)
      await repo.deleteChapter(chapterId, T0 + 1)
      expect(await repo.listCuts()).toEqual([])
      expect([await count(driver, 'blocks'), await count(driver, 'revisions'), await count(driver, 'manifests')]).toEqual([0, 0, 0])
    })

    it('keeps the whole active manifest as one cut when one block has history', async () => {
      const { driver, repo, chapterId } = await storyWithChapter('editing')
      await save(repo, chapterId, ['p1', 'p2'], { p1: 'one', p2: 'two' }, T0)
      await save(repo, chapterId, ['p1', 'p2'], { p2: 'two again' }, T0 + 91 * MINUTE)
      await repo.deleteChapter(chapterId, T0 + 92 * MINUTE)
      expect(await repo.listCuts()).toEqual([expect.objectContaining({
        source_chapter_id: null, source_title: 'One', source_manifest_name: 'main', position: 0,
        prev_block_id: null, next_block_id: null, note: null, cut_at: T0 + 92 * MINUTE,
        blocks: [{ block_id: 'p1', rev_no: 1 }, { block_id: 'p2', rev_no: 2 }],
      })])
      expect((await revisions(driver)).every((revision) => revision.settled_at !== null)).toBe(true)
    })
  })

  describe('saving a chapter', () => {
    it('answers a stale base with a conflict and changes nothing', async () => {
      const { driver, repo, chapterId } = await storyWithChapter()
      const head = await repo.activeManifest(chapterId)
      const edit = (words: string) => ({
        order: ['p1'], changed: [{ blockId: 'p1', content: text(words), wordCount: 1 }],
        baseManifestId: head.id, baseCounter: head.save_counter, now: T0 + 1,
      })
      expect(await repo.applyEdit(chapterId, edit('first'))).toEqual({ ok: true, counter: 1 })
      const before = await repo.getChapterDoc(chapterId)
      expect(await repo.applyEdit(chapterId, edit('second'))).toEqual({ ok: false, conflict: { counter: 1 } })
      expect(await repo.getChapterDoc(chapterId)).toEqual(before)
      expect(await revisions(driver)).toHaveLength(1)
    })

    it.each<[string, string[], Record<string, string> | [string, string][], string]>([
      ['a changed block missing from order', ['p1'], { p1: 'x', p9: 'y' }, 'applyEdit: changed block missing from order'],
      ['a block twice in order', ['p1', 'p2', 'p1'], { p2: 'y' }, 'applyEdit: block p1 appears twice in order'],
      ['an unknown unchanged block', ['p1', 'ghost'], {}, 'order contains unknown block ghost'],
      ['a block twice in changed', ['p1', 'p2'], [['p2', 'y'], ['p2', 'z']], 'applyEdit: block p2 appears twice in changed'],
    ])('refuses %s and leaves the file as it was', async (_, newOrder, changed, message) => {
      const { driver, repo, chapterId } = await storyWithChapter()
      await save(repo, chapterId, ['p1'], { p1: 'kept' }, T0)
      await expect(save(repo, chapterId, newOrder, changed, T0 + 1)).rejects.toThrow(message)
      expect(await order(repo, chapterId)).toEqual(['p1'])
      expect((await repo.activeManifest(chapterId)).save_counter).toBe(1)
      expect(await count(driver, 'blocks')).toBe(1)
    })

    it('edits in place within 90 minutes and starts a revision after that', async () => {
      const { driver, repo, chapterId } = await storyWithChapter('editing')
      await save(repo, chapterId, ['p1'], { p1: 'one' }, T0)
      await save(repo, chapterId, ['p1'], { p1: 'one two' }, T0 + 89 * MINUTE)
      expect(await revisions(driver)).toEqual([{ key: 'p1#1', settled_at: null }])
      const [block] = (await repo.getChapterDoc(chapterId)).blocks
      expect(block).toMatchObject({ rev_no: 1, content: text('one two'), word_count: 2, settled: false })

      await save(repo, chapterId, ['p1'], { p1: 'one two three' }, T0 + 89 * MINUTE + 91 * MINUTE)
      expect(await revisions(driver)).toEqual([
        { key: 'p1#1', settled_at: T0 + 89 * MINUTE }, { key: 'p1#2', settled_at: null }])
      expect(await repo.chapterWordCount(chapterId)).toBe(3)
    })

    it.each([
      ['drafting', ['p1#2'], false],
      ['proofreading', ['p1#1', 'p1#2'], true],
    ])('in %s, replacing a passed revision keeps %j', async (phase, kept, everPassed) => {
      const { driver, repo, chapterId } = await storyWithChapter(phase)
      await save(repo, chapterId, ['p1', 'p2'], { p1: 'one', p2: 'two' }, T0)
      await repo.recordPass(chapterId, 'p1', pass(T0 + 1))
      expect(await repo.chapterProofCounts(chapterId, PASS_TYPE_PROOFREAD)).toEqual({ proofed: 1, touched: 0, total: 2 })

      await save(repo, chapterId, ['p1', 'p2'], { p1: 'one changed' }, T0 + 2)
      expect((await revisions(driver)).map((revision) => revision.key).filter((key) => key.startsWith('p1'))).toEqual(kept)
      const [block] = (await repo.getChapterDoc(chapterId)).blocks
      expect(block).toMatchObject({ rev_no: 2, passed: false, ever_passed: everPassed, created_in_phase: phase })
      expect(await repo.chapterProofCounts(chapterId, PASS_TYPE_PROOFREAD))
        .toEqual({ proofed: 0, touched: everPassed ? 1 : 0, total: 2 })
    })

    it('counts passes and reports blocks outside the manifest', async () => {
      const { repo, chapterId } = await storyWithChapter('proofreading')
      await save(repo, chapterId, ['p1', 'p2'], { p1: 'one', p2: 'two' }, T0)
      expect(await repo.recordPass(chapterId, 'p2', pass(T0 + 1))).toMatchObject({ counter: 2 })
      expect(await repo.chapterProgress(chapterId, PASS_TYPE_PROOFREAD)).toEqual({ done: 1, total: 2 })
      await expect(repo.recordPass(chapterId, 'zz', pass(T0))).rejects.toThrow(
        `recordPass: block zz not in chapter ${chapterId}'s active manifest`)
      await expect(repo.removePass(chapterId, 'zz', pass(T0))).rejects.toThrow(
        `removePass: block zz not in chapter ${chapterId}'s active manifest`)

      await save(repo, chapterId, ['p1', 'p2'], { p2: 'two changed' }, T0 + 2)
      await repo.recordPass(chapterId, 'p2', pass(T0 + 3))
      expect(await repo.removePass(chapterId, 'p2', pass(T0 + 4))).toMatchObject({ counter: 5, everPassed: true })
      expect((await repo.getChapterDoc(chapterId)).blocks[1]).toMatchObject({ passed: false, ever_passed: true, settled: true })
      expect(await repo.listPasses('p2')).toHaveLength(1)
    })

    it('turns removed runs with substance into cuts and forgets the others', async () => {
      const { driver, repo, chapterId } = await storyWithChapter('editing')
      const all = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h']
      await save(repo, chapterId, all, Object.fromEntries(all.map((id) => [id, id])), T0)
      await save(repo, chapterId, all, { d: 'd again', h: 'h again' }, T0 + 91 * MINUTE)
      // Remove b c d (only d has an earlier settled revision), f (nothing) and h (history) at the end.
      expect(await save(repo, chapterId, ['a', 'e', 'g'], {}, T0 + 92 * MINUTE)).toEqual({ ok: true, counter: 3 })

      const cuts = await repo.listCuts()
      expect(cuts.map((cut) => [cut.position, cut.prev_block_id, cut.next_block_id, cut.blocks.map((b) => b.block_id)]))
        .toEqual([[1, 'a', 'e', ['b', 'c', 'd']], [7, 'g', null, ['h']]])
      expect(cuts[0]).toMatchObject({ source_chapter_id: chapterId, source_title: 'One', source_manifest_name: 'main' })
      const blocks = await driver.all<{ id: string }>('SELECT id FROM blocks ORDER BY id')
      expect(blocks.map((block) => block.id)).toEqual(['a', 'b', 'c', 'd', 'e', 'g', 'h'])
    })

    it.each<[string, string[], Record<string, string>]>([
      ['text only', ['a', 'b', 'c', 'd'], { c: 'c2' }],
      ['a paragraph added at the end', ['a', 'b', 'c', 'd', 'e'], { e: 'e' }],
      ['a paragraph added at the start', ['e', 'a', 'b', 'c', 'd'], { e: 'e' }],
      ['two paragraphs swapped, one edited', ['a', 'c', 'b', 'd'], { b: 'b2' }],
      ['the last paragraph removed', ['a', 'b', 'c'], {}],
      ['a paragraph split in the middle', ['a', 'b', 'e', 'c', 'd'], { b: 'b2', e: 'e' }],
      ['a paragraph added in the middle, the last one edited', ['a', 'b', 'e', 'c', 'd'], { e: 'e', d: 'd2' }],
      ['the first paragraph edited, the last removed', ['a', 'b', 'c'], { a: 'a2' }],
      ['the first paragraph removed, the last edited', ['b', 'c', 'd'], { d: 'd2' }],
      ['a middle paragraph removed, the first edited', ['a', 'c', 'd'], { a: 'a2' }],
      ['the first paragraph moved to the end', ['b', 'c', 'd', 'a'], {}],
      ['the order reversed', ['d', 'c', 'b', 'a'], { c: 'c2' }],
      ['every paragraph replaced', ['x', 'y'], { x: 'x', y: 'y' }],
      ['two paragraphs added at both ends', ['x', 'a', 'b', 'c', 'd', 'y'], { x: 'x', y: 'y', b: 'b2' }],
    ])('stores the new order after %s', async (_, next, changed) => {
      const { driver, repo, chapterId } = await storyWithChapter('editing')
      await save(repo, chapterId, ['a', 'b', 'c', 'd'], { a: 'a', b: 'b', c: 'c', d: 'd' }, T0)
      await save(repo, chapterId, next, changed, T0 + 91 * MINUTE)
      const doc = await repo.getChapterDoc(chapterId)
      expect(doc.blocks.map((block) => block.block_id)).toEqual(next)
      const positions = await driver.all<{ position: number }>(
        'SELECT position FROM manifest_blocks WHERE manifest_id = ? ORDER BY position', [doc.manifestId])
      expect(positions.map((row) => row.position)).toEqual(next.map((_, i) => i))
      expect(doc.blocks.filter((block) => block.rev_no === 2).map((block) => block.block_id))
        .toEqual(next.filter((id) => id in changed && 'abcd'.includes(id)))
      expect(doc.blocks.map((block) => block.content)).toEqual(next.map((id) => text(changed[id] ?? id)))
    })

    it.each(['save', 'read'])('reads the entries again when anything else wrote to the file since its last %s', async (last) => {
      const { driver, repo, chapterId } = await storyWithChapter('editing')
      await save(repo, chapterId, ['a', 'b'], { a: 'a', b: 'b' }, T0)
      if (last === 'read') await repo.getChapterDoc(chapterId)
      // Another writer on the same database shows a second revision of b without counting a save.
      await driver.run(
        `INSERT INTO revisions (block_id, rev_no, content, created_in_phase, created_at, last_edited_at, settled_at, word_count)
          VALUES ('b', 2, ?, 'editing', ?, ?, NULL, 1)`, [JSON.stringify(text('b two')), T0, T0])
      await driver.run(`UPDATE manifest_blocks SET rev_no = 2 WHERE block_id = 'b'`)
      await save(repo, chapterId, ['a', 'b'], { b: 'b edited' }, T0 + 1)
      expect((await repo.getChapterDoc(chapterId)).blocks[1]).toMatchObject({ rev_no: 2, content: text('b edited') })
    })

    it('reads back only what changed when one paragraph of a long chapter is saved', async () => {
      const { driver, chapterId } = await storyWithChapter()
      const counting = new CountingDriver(driver)
      const repo = await StoryRepository.open(counting)
      const ids = Array.from({ length: 1_000 }, (_, i) => `p${i}`)
      await save(repo, chapterId, ids, Object.fromEntries(ids.map((id) => [id, id])), T0)
      const head = await repo.activeManifest(chapterId)
      counting.charactersRead = 0
      ids.splice(500, 0, 'new')
      expect(await repo.applyEdit(chapterId, {
        order: ids,
        changed: [{ blockId: 'p10', content: text('ten'), wordCount: 1 }, { blockId: 'new', content: text('new'), wordCount: 1 }],
        baseManifestId: head.id, baseCounter: head.save_counter, now: T0 + 1,
      })).toEqual({ ok: true, counter: 2 })
      expect(counting.charactersRead).toBeLessThan(1_000)
      expect(await order(repo, chapterId)).toEqual(ids)

      // That save inserted, revised and moved entries: the next one still knows the stored order.
      counting.charactersRead = 0
      ids.splice(10, 1)
      expect(await repo.applyEdit(chapterId, {
        order: ids, changed: [{ blockId: 'new', content: text('newer'), wordCount: 1 }],
        baseManifestId: head.id, baseCounter: 2, now: T0 + 2,
      })).toEqual({ ok: true, counter: 3 })
      expect(counting.charactersRead).toBeLessThan(1_000)
      expect(await order(repo, chapterId)).toEqual(ids)
    })

    it.each([
      ['nothing else is written between saves', null, 6],
      ['the story is renamed between saves', 'The Harbour', 7],
    ])('saves a paragraph edited in place in one read and its three writes when %s', async (_, title, statements) => {
      const { driver, chapterId } = await storyWithChapter()
      const counting = new CountingDriver(driver)
      const repo = await StoryRepository.open(counting)
      const ids = Array.from({ length: 200 }, (_, i) => `p${i}`)
      await save(repo, chapterId, ids, Object.fromEntries(ids.map((id) => [id, id])), T0)
      const { id: manifestId } = await repo.activeManifest(chapterId)
      for (const [n, blockId] of ['p50', 'p50', 'p120'].entries()) {
        if (title) await repo.updateStory({ title: `${title} ${n}` }, T0)
        counting.statements = 0
        expect(await repo.applyEdit(chapterId, {
          order: ids, changed: [{ blockId, content: text(`edit ${n}`), wordCount: 2 }],
          baseManifestId: manifestId, baseCounter: n + 1, now: T0 + n + 1,
        })).toEqual({ ok: true, counter: n + 2 })
        // BEGIN, the manifest with the revision it shows, the revision, the counter, the story's time, COMMIT;
        // and the stored order once more when anything else wrote since the last save.
        expect(counting.statements).toBe(statements)
      }
      const { blocks } = await repo.getChapterDoc(chapterId)
      expect([blocks[50], blocks[120]]).toMatchObject([
        { block_id: 'p50', rev_no: 1, content: text('edit 1') }, { block_id: 'p120', rev_no: 1, content: text('edit 2') }])
      expect(await count(driver, 'revisions')).toBe(200)
    })

    it('reads back only what changed when the first save follows opening the chapter', async () => {
      const { driver, repo: writer, chapterId } = await storyWithChapter()
      const ids = Array.from({ length: 1_000 }, (_, i) => `p${i}`)
      await save(writer, chapterId, ids, Object.fromEntries(ids.map((id) => [id, id])), T0)
      const counting = new CountingDriver(driver)
      const repo = await StoryRepository.open(counting)
      const { manifestId, counter } = await repo.getChapterDoc(chapterId)
      counting.charactersRead = 0
      ids.splice(500, 1)
      expect(await repo.applyEdit(chapterId, {
        order: ids, changed: [{ blockId: 'p10', content: text('ten'), wordCount: 1 }],
        baseManifestId: manifestId, baseCounter: counter, now: T0 + 1,
      })).toEqual({ ok: true, counter: 2 })
      expect(counting.charactersRead).toBeLessThan(1_000)
      expect(await order(repo, chapterId)).toEqual(ids)
      expect((await repo.getChapterDoc(chapterId)).blocks[10]).toMatchObject({ block_id: 'p10', content: text('ten') })
    })

    it('leaves an empty manifest when every block goes, and still counts the save', async () => {
      const { driver, repo, chapterId } = await storyWithChapter()
      await save(repo, chapterId, ['a', 'b', 'c'], { a: 'a', b: 'b', c: 'c' }, T0)
      expect(await save(repo, chapterId, [], {}, T0 + 1)).toEqual({ ok: true, counter: 2 })
      expect(await repo.getChapterDoc(chapterId)).toMatchObject({ counter: 2, blocks: [] })
      expect(await count(driver, 'blocks')).toBe(0)
    })

    it('never edits a pinned revision in place and keeps it even in drafting', async () => {
      const { driver, repo, chapterId } = await storyWithChapter()
      await save(repo, chapterId, ['p1'], { p1: 'one' }, T0)
      // A pack from elsewhere can leave a cut naming a revision that is still unsettled.
      await driver.run(`INSERT INTO cuts (id, source_title, source_manifest_name, position, cut_at) VALUES ('k', 'x', 'main', 0, 1)`)
      await driver.run(`INSERT INTO cut_blocks (cut_id, position, block_id, rev_no) VALUES ('k', 0, 'p1', 1)`)
      expect(await repo.isPinnedElsewhere('p1', 1, (await repo.activeManifest(chapterId)).id)).toBe(true)

      await save(repo, chapterId, ['p1'], { p1: 'one two' }, T0 + 1)
      expect(await revisions(driver)).toEqual([{ key: 'p1#1', settled_at: T0 }, { key: 'p1#2', settled_at: null }])
    })

    it.each(['drafting', 'editing'])('saves a merged chapter again and again after 91 minutes (%s)', async (phase) => {
      const { driver, repo, chapterId } = await storyWithChapter(phase)
      const { id: manifestId } = await repo.activeManifest(chapterId)
      // What a conflict merge leaves: the active manifest shows p1#2, a kept copy pins the newer p1#3.
      await driver.transaction(async () => {
        await driver.run(`INSERT INTO blocks (id, created_at) VALUES ('p1', ?)`, [T0])
        for (const [revNo, settled] of [[1, T0], [2, null], [3, T0]] as const) {
          await driver.run(
            `INSERT INTO revisions (block_id, rev_no, content, created_in_phase, created_at, last_edited_at, settled_at, word_count)
              VALUES ('p1', ?, '{}', 'editing', ?, ?, ?, 1)`, [revNo, T0, T0, settled])
        }
        await driver.run(`INSERT INTO manifest_blocks (manifest_id, position, block_id, rev_no) VALUES (?, 0, 'p1', 2)`, [manifestId])
        await driver.run(`INSERT INTO manifests (id, chapter_id, name, created_at) VALUES ('copy', ?, 'conflict copy', ?)`, [chapterId, T0])
        await driver.run(`INSERT INTO manifest_blocks (manifest_id, position, block_id, rev_no) VALUES ('copy', 0, 'p1', 3)`)
      })

      expect(await save(repo, chapterId, ['p1'], { p1: 'mine' }, T0 + 91 * MINUTE)).toEqual({ ok: true, counter: 1 })
      expect(await save(repo, chapterId, ['p1'], { p1: 'mine again' }, T0 + 200 * MINUTE)).toEqual({ ok: true, counter: 2 })
      const kept = (await revisions(driver)).map((revision) => revision.key)
      expect(kept).toEqual(phase === 'drafting' ? ['p1#1', 'p1#3', 'p1#5'] : ['p1#1', 'p1#2', 'p1#3', 'p1#4', 'p1#5'])
      expect((await repo.getChapterDoc(chapterId)).blocks[0]).toMatchObject({ rev_no: 5, content: text('mine again') })
    })

    it('binds awkward block ids as parameters everywhere', async () => {
      const { driver, repo, chapterId } = await storyWithChapter('editing')
      const odd = [`it's`, `"); DROP TABLE blocks; --`, `a','b`, `?`]
      await save(repo, chapterId, odd, Object.fromEntries(odd.map((id) => [id, 'words'])), T0)
      await save(repo, chapterId, odd, { [odd[1]!]: 'changed' }, T0 + 91 * MINUTE)
      expect(await repo.foreignBlockIds(chapterId, odd)).toEqual([])
      await save(repo, chapterId, [odd[3]!], {}, T0 + 92 * MINUTE)
      expect((await repo.listCuts()).map((cut) => cut.blocks.map((block) => block.block_id))).toEqual([odd.slice(0, 3)])
      await repo.deleteCut((await repo.listCuts())[0]!.id, T0 + 93 * MINUTE)
      expect((await driver.all<{ id: string }>('SELECT id FROM blocks')).map((row) => row.id)).toEqual([odd[3]])
    })
  })

  describe('block ids the file already holds', () => {
    it('refuses a new block whose id another chapter or the bin holds, naming it, until the page re-stamps it', async () => {
      const { repo, chapterId } = await storyWithChapter('editing')
      const other = await repo.addChapter({ kind: 'chapter', title: 'Two', now: T0 })
      await save(repo, chapterId, ['a', 'b', 'c'], { a: 'a', b: 'b', c: 'c' }, T0)
      await save(repo, chapterId, ['a', 'b', 'c'], { c: 'c2' }, T0 + 91 * MINUTE)
      await save(repo, chapterId, ['a', 'b'], {}, T0 + 92 * MINUTE) // c goes to the bin
      await save(repo, other, ['x'], { x: 'x' }, T0)

      // Pasting a (from chapter One) and undoing the cut of c, in chapter Two:
      expect(await repo.foreignBlockIds(other, ['x', 'a', 'c', 'new'])).toEqual(['a', 'c'])
      const failure = await save(repo, other, ['x', 'a', 'c', 'new'], { a: 'a', c: 'c2', new: 'n' }, T0 + 93 * MINUTE)
        .catch((error: unknown) => error)
      expect(failure).toBeInstanceOf(BlockIdTakenError)
      expect((failure as BlockIdTakenError).message.startsWith(BLOCK_ID_TAKEN)).toBe(true)
      expect((failure as BlockIdTakenError).blockIds).toEqual(['a', 'c'])
      expect(await order(repo, other)).toEqual(['x'])

      expect(await save(repo, other, ['x', 'a2', 'c2', 'new'], { a2: 'a', c2: 'c2', new: 'n' }, T0 + 94 * MINUTE))
        .toEqual({ ok: true, counter: 2 })
      expect(await order(repo, chapterId)).toEqual(['a', 'b'])
      expect(await repo.listCuts()).toHaveLength(1)
    })
  })

  describe('cuts, manifests and purges', () => {
    it('cuts runs, restores a cut and deletes another, children before parents', async () => {
      const { driver, repo, chapterId } = await storyWithChapter()
      await save(repo, chapterId, ['a', 'b', 'c', 'd', 'e'], { a: 'a', b: 'b', c: 'c', d: 'd', e: 'e' }, T0)
      await expect(repo.cutBlocks(chapterId, ['zz'], { note: null, now: T0 })).rejects.toThrow('cutBlocks: block not in chapter')
      const cutIds = await repo.cutBlocks(chapterId, ['d', 'b', 'c'], { note: { data: 'why' }, now: T0 + 1 })
      expect(cutIds).toHaveLength(1)
      const first = cutIds[0]
      expect(await order(repo, chapterId)).toEqual(['a', 'e'])
      const [cut] = await repo.listCuts()
      expect(cut).toMatchObject({ id: first, position: 1, prev_block_id: 'a', next_block_id: 'e', note: { data: 'why' } })

      await repo.restoreCut(first!, chapterId, 99, T0 + 2)
      expect(await order(repo, chapterId)).toEqual(['a', 'e', 'b', 'c', 'd'])
      expect(await repo.listCuts()).toEqual([])

      const [again] = await repo.cutBlocks(chapterId, ['e'], { note: null, now: T0 + 3 })
      await repo.deleteCut(again!, T0 + 4)
      expect((await driver.all<{ id: string }>('SELECT id FROM blocks ORDER BY id')).map((row) => row.id)).toEqual(['a', 'b', 'c', 'd'])
      expect((await repo.activeManifest(chapterId)).save_counter).toBe(4)
      await expect(repo.deleteCut(again!, T0)).rejects.toThrow(`Cut not found: ${again}`)
    })

    it('forks, switches and deletes manifests', async () => {
      const { driver, repo, chapterId } = await storyWithChapter()
      await save(repo, chapterId, ['a', 'b'], { a: 'a', b: 'b' }, T0)
      const fork = await repo.forkManifest(chapterId, 'alternative', T0 + 1)
      await save(repo, chapterId, ['a'], { a: 'a changed' }, T0 + 2)
      const main = (await repo.activeManifest(chapterId)).id
      expect((await repo.listManifests(chapterId)).map((m) => [m.name, m.is_active])).toEqual([['main', true], ['alternative', false]])
      await expect(repo.deleteManifest(main, T0)).rejects.toThrow('Cannot delete the active manifest')
      await expect(repo.deleteManifest('nope', T0)).rejects.toThrow('deleteManifest: no such manifest')
      await expect(repo.switchManifest(chapterId, 'nope', T0)).rejects.toThrow('switchManifest: no such manifest in chapter')

      await repo.switchManifest(chapterId, fork, T0 + 3)
      expect((await repo.getChapterDoc(chapterId)).blocks.map((b) => [b.block_id, b.rev_no])).toEqual([['a', 1], ['b', 1]])
      // The fork's a#1 is pinned by nothing else now, but main still shows a#2: the next revision is 3.
      await save(repo, chapterId, ['a', 'b'], { a: 'forked edit' }, T0 + 4)
      expect((await repo.getChapterDoc(chapterId)).blocks[0]).toMatchObject({ rev_no: 3 })
      await repo.renameManifest(main, 'old main', T0 + 5)
      await repo.deleteManifest(main, T0 + 6)
      expect((await repo.listManifests(chapterId)).map((m) => m.name)).toEqual(['alternative'])
      // main's a#2 is left unnamed but unsettled: only a purge's sweep of settled history would take it.
      expect((await revisions(driver)).map((revision) => revision.key)).toEqual(['a#2', 'a#3', 'b#1'])
    })

    it('purges the bin, inactive manifests and unnamed history, compacting after the commit', async () => {
      const { driver, repo, chapterId } = await storyWithChapter('editing')
      await save(repo, chapterId, ['a', 'b', 'c'], { a: 'a', b: 'b', c: 'c' }, T0)
      await save(repo, chapterId, ['a', 'b', 'c'], { a: 'a2' }, T0 + 91 * MINUTE)
      await repo.cutBlocks(chapterId, ['c'], { note: null, now: T0 + 92 * MINUTE })
      const fork = await repo.forkManifest(chapterId, 'copy', T0 + 93 * MINUTE)
      await repo.switchManifest(chapterId, fork, T0 + 93 * MINUTE)
      await save(repo, chapterId, ['a', 'b', 'n'], { b: 'b2', n: 'new' }, T0 + 200 * MINUTE)
      await repo.switchManifest(chapterId, (await repo.listManifests(chapterId))[0]!.id, T0 + 201 * MINUTE)

      // c (only in the bin) and n (only in the copy) go whole; a#1 is settled history nothing names.
      expect(await repo.purgeStory(T0 + 300 * MINUTE)).toBe(3)
      expect((await revisions(driver)).map((revision) => revision.key)).toEqual(['a#2', 'b#1', 'b#2'])
      expect([await count(driver, 'cuts'), await count(driver, 'manifests'), await count(driver, 'blocks')]).toEqual([0, 1, 2])
      expect((await repo.getStory()).updated_at).toBe(T0 + 300 * MINUTE)
    })

    it('sweeps settled revisions nothing names, per block or per chapter', async () => {
      const { driver, repo, chapterId } = await storyWithChapter('editing')
      await save(repo, chapterId, ['a', 'b'], { a: 'a', b: 'b' }, T0)
      await save(repo, chapterId, ['a', 'b'], { a: 'a2', b: 'b2' }, T0 + 91 * MINUTE)
      await repo.recordPass(chapterId, 'a', pass(T0 + 92 * MINUTE))
      expect(await repo.purgeBlock('b', T0 + 93 * MINUTE)).toBe(1)
      expect(await repo.sweepUnpinned({ blockIds: ['b'] })).toBe(0)
      expect(await repo.purgeChapter(chapterId, T0 + 94 * MINUTE)).toBe(1)
      expect((await revisions(driver)).map((revision) => revision.key)).toEqual(['a#2', 'b#2'])
      expect(await repo.listPasses('a')).toHaveLength(1)
    })
  })
})
