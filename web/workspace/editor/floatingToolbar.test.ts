import { describe, expect, it } from 'vitest'
import { toolbarAnchor } from './floatingToolbar'

const wrap = (width: number) => ({ left: 100, top: 50, bottom: 2000, width })
const at = (left: number, top: number) => ({ left, top, bottom: top + 20 })

describe('toolbarAnchor', () => {
  it.each([
    ['above, centred over the selection', at(400, 300), at(600, 340), 1000, { left: 400, top: 250, below: false }],
    ['below the end when the start is less than 72 px under the wrap top', at(400, 110), at(600, 140), 1000, { left: 400, top: 110, below: true }],
    ['72 px down is above again', at(400, 122), at(400, 122), 1000, { left: 300, top: 72, below: false }],
    ['kept 220 px from the start edge', at(120, 300), at(140, 300), 1000, { left: 220, top: 250, below: false }],
    ['kept 220 px from the end edge', at(1080, 300), at(1090, 300), 1000, { left: 780, top: 250, below: false }],
    ['a 300 px wrap always centres at 150', at(110, 300), at(130, 300), 300, { left: 150, top: 250, below: false }],
  ])('%s', (_name, start, end, width, expected) => {
    expect(toolbarAnchor(start, end, wrap(width))).toEqual(expected)
  })
})
