// @vitest-environment happy-dom
// Cheap fuzzing: a small story file, Word file and sealed envelope, damaged by a seeded mutation loop and handed
// to their readers. Each reader must give a valid result or an Error with a message: never a crash, a bare
// value thrown, or a hang (the test's timeout). The seed is printed with a failure, so a case can be replayed.
import { describe, expect, it } from 'vitest'
import { Document, ExternalHyperlink, HeadingLevel, ImageRun, Packer, Paragraph, TextRun } from 'docx'
import {
  buildBundle, isSealed, manuscriptSchema, newChapterPack, openContent, sealContent, wrapContent, type BundleChapter,
  type ManuscriptDoc,
} from '@library/model'
import { composeWold } from '../services/wold-file'
import { docxToDoc, parseStoryFile } from '.'
import { noise } from './testing/zip-archive'

const SEED = Number(process.env.FUZZ_SEED ?? 20261217)

/** xorshift32: the same cases on every run for a given seed. */
function random(seed: number) {
  let state = seed >>> 0 || 1
  const next = () => {
    state ^= state << 13
    state ^= state >>> 17
    state ^= state << 5
    return (state >>> 0) / 0x100000000
  }
  return { below: (n: number) => Math.floor(next() * n) }
}

/** One to four damages: flipped bits, random bytes, a cut, a deleted or doubled run, a zeroed run. */
function mutate(original: Uint8Array, seed: number): Uint8Array {
  const rng = random(seed)
  let bytes = original.slice()
  const damages = 1 + rng.below(4)
  for (let d = 0; d < damages && bytes.byteLength > 0; d++) {
    const at = rng.below(bytes.byteLength)
    const length = 1 + rng.below(Math.min(64, bytes.byteLength - at))
    switch (rng.below(6)) {
      case 0: bytes[at] = bytes[at]! ^ (1 << rng.below(8)); break
      case 1: for (let i = at; i < at + length; i++) bytes[i] = rng.below(256); break
      case 2: bytes = bytes.slice(0, at); break
      case 3: bytes = new Uint8Array([...bytes.subarray(0, at), ...bytes.subarray(at + length)]); break
      case 4: bytes = new Uint8Array([...bytes.subarray(0, at + length), ...bytes.subarray(at)]); break
      default: bytes.fill(0, at, at + length)
    }
  }
  return bytes
}

/** Runs the reader; answers "ok" or the error's message, and fails the case on anything thrown that is no Error. */
async function outcome(seed: number, read: () => Promise<void>): Promise<string> {
  try {
    await read()
    return 'ok'
  } catch (error) {
    expect(error, `seed ${seed} threw something that is no Error`).toBeInstanceOf(Error)
    expect((error as Error).message, `seed ${seed} threw an Error without a message`).not.toBe('')
    return (error as Error).message
  }
}

function checkedDoc(doc: ManuscriptDoc): void {
  manuscriptSchema.nodeFromJSON(doc).check()
}

async function fuzz(cases: number, original: Uint8Array, read: (bytes: Uint8Array) => Promise<void>) {
  const outcomes = new Set<string>()
  for (let i = 0; i < cases; i++) outcomes.add(await outcome(SEED + i, () => read(mutate(original, SEED + i))))
  return outcomes
}

// The limit is there to catch a hang, not to time the readers: the thousand story files take 10-20 s alone and
// over 100 s on a machine busy with other test files.
describe('damaged files through their readers', { timeout: 240_000 }, () => {
  it('story files', async () => {
    const content = await sealContent(wrapContent({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'It rained.' }] }] }), null)
    const chapters: BundleChapter[] = ['One', 'Two'].map((title) => ({ kind: 'chapter', title, pack: newChapterPack(content, 2, 'drafting', 1) }))
    const file = await composeWold(buildBundle({ title: 'Small', status: 'drafting' }, chapters, 1), 1)
    const outcomes = await fuzz(1000, file, async (bytes) => { await parseStoryFile('small.wold', bytes) })
    // The loop reached both roads: some damage is harmless (free pages), most is refused.
    expect(outcomes.has('ok')).toBe(true)
    expect(outcomes.size).toBeGreaterThan(1)
  })

  it('Word files', async () => {
    const picture = new ImageRun({ type: 'png', data: noise(512), transformation: { width: 10, height: 10 } })
    const file = new Uint8Array(await Packer.toBuffer(new Document({
      sections: [{
        children: [
          new Paragraph({ text: 'Chapter One', heading: HeadingLevel.HEADING_1 }),
          new Paragraph({ children: [new TextRun('Fog on the '), new TextRun({ text: 'quay', italics: true })] }),
          new Paragraph({ children: [new ExternalHyperlink({ link: 'https://example.org/', children: [new TextRun('a link')] })] }),
          new Paragraph({ children: [picture] }),
        ],
      }],
    })))
    const outcomes = await fuzz(600, file, async (bytes) => checkedDoc(await docxToDoc(bytes)))
    expect(outcomes.size).toBeGreaterThan(1)
  })

  it('sealed envelopes', async () => {
    const envelope = await sealContent(wrapContent({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Sealed words.' }] }] }), null)
    const text = new TextEncoder().encode(JSON.stringify(envelope))
    const outcomes = await fuzz(3000, text, async (bytes) => {
      const value: unknown = JSON.parse(new TextDecoder().decode(bytes))
      if (isSealed(value)) await openContent(value, null)
    })
    expect(outcomes.has('ok')).toBe(true)
    expect(outcomes.size).toBeGreaterThan(1)
  })
})
