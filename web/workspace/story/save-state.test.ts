import { describe, expect, it } from 'vitest'
import { saveStateChip, type SaveState } from './save-state'
import { stateAfterSave } from './save-road'

describe('saveStateChip', () => {
  it.each<[SaveState, ReturnType<typeof saveStateChip>]>([
    ['idle', null],
    ['saving', { icon: 'mdi-sync', text: 'Saving…', color: undefined }],
    ['saved', { icon: 'mdi-check', text: 'Saved', color: 'success' }],
    ['error', { icon: 'mdi-alert', text: 'Save failed', color: 'error' }],
    ['offline', { icon: 'mdi-cloud-off-outline', text: 'Offline — saved locally', color: 'warning' }],
  ])('%s', (state, chip) => {
    expect(saveStateChip(state)).toEqual(chip)
  })
})

describe('stateAfterSave', () => {
  const head = { ok: true as const, manifestId: 'm', counter: 2 }
  it.each([
    ['saved', { ...head }, false, 'saved'],
    ['typed meanwhile', { ...head }, true, 'saving'],
    ['queued offline', { ...head, offline: true }, false, 'offline'],
    ['queued after a refusal', { ...head, refused: true }, false, 'error'],
  ])('%s', (_name, result, dirty, state) => {
    expect(stateAfterSave(result, dirty)).toBe(state)
  })
})
