// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest'
import { normalizeZoom, useSheetZoom, ZOOM_KEY, ZOOM_PRESETS, ZOOM_STEP } from './zoom'

describe('normalizeZoom', () => {
  it.each([
    ['1.26', 1.3],
    ['1.15', 1.2],
    ['3', 2],
    ['0.1', 0.5],
    ['0', 0.5],
    ['-4', 0.5],
    ['abc', 1],
    ['', 1],
    [null, 1],
    [undefined, 1],
    ['Infinity', 1],
    [1.5, 1.5],
  ])('%j is %s', (value, zoom) => {
    expect(normalizeZoom(value)).toBe(zoom)
  })

  it('keeps every preset as it is, so a chosen preset stays marked', () => {
    for (const preset of ZOOM_PRESETS) expect(normalizeZoom(String(preset))).toBe(preset)
  })

  it('lands on exact tenths when stepping', () => {
    let zoom = 1
    for (let i = 0; i < 4; i++) zoom = normalizeZoom(zoom + ZOOM_STEP)
    expect(zoom).toBe(1.4)
    for (let i = 0; i < 20; i++) zoom = normalizeZoom(zoom - ZOOM_STEP)
    expect(zoom).toBe(0.5)
  })
})

describe('useSheetZoom', () => {
  it('restores a damaged stored zoom as its nearest valid value and stores every change', () => {
    localStorage.setItem(ZOOM_KEY, '7')
    const { zoom, set, step } = useSheetZoom()
    expect(zoom.value).toBe(2)
    step(-1)
    expect([zoom.value, localStorage.getItem(ZOOM_KEY)]).toEqual([1.9, '1.9'])
    set(0.8)
    expect(useSheetZoom().zoom.value).toBe(0.8)
  })
})
