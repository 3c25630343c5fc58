// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { reloadAppAt } from './chunk-reload'

let reload: ReturnType<typeof vi.fn>

beforeEach(() => {
  sessionStorage.clear()
  window.history.replaceState(null, '', '/index.html#/stories')
  reload = vi.fn()
  vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, pathname: '/index.html', search: '', reload } as Location)
})

afterEach(() => vi.restoreAllMocks())

describe('reload after a failed page module', () => {
  it('reloads at the target route, keeping the page address', () => {
    expect(reloadAppAt('/dictionaries?tab=2', 1000)).toBe(true)
    expect(reload).toHaveBeenCalledOnce()
    expect(window.history.state).toBeNull()
    expect(document.location.href.endsWith('/index.html#/dictionaries?tab=2')).toBe(true)
  })

  it('happens once per path within 10 s, and again after that', () => {
    expect(reloadAppAt('/feedback', 1000)).toBe(true)
    expect(reloadAppAt('/feedback', 10_999)).toBe(false)
    expect(reloadAppAt('/feedback', 11_000)).toBe(true)
    expect(reload).toHaveBeenCalledTimes(2)
  })

  it('is not held back by a recent reload of another path', () => {
    expect(reloadAppAt('/feedback', 1000)).toBe(true)
    expect(reloadAppAt('/dictionaries', 2000)).toBe(true)
  })
})
