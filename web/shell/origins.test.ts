import { describe, expect, it } from 'vitest'
import {
  layoutModeFor,
  normalizeRoutePath,
  originLinksFor,
  originRedirectTarget,
  sharedCookieDomain,
  signedInCookie,
  type OriginPair,
} from './origins'

const SINGLE: OriginPair = { site: '', editor: '' }
const SPLIT: OriginPair = { site: 'https://inkwold.app', editor: 'https://write.inkwold.app' }

describe('layout mode', () => {
  it.each([
    [SINGLE, 'inkwold.app', 'single'],
    [SPLIT, 'write.inkwold.app', 'editor'],
    [SPLIT, 'WRITE.Inkwold.app', 'editor'],
    [SPLIT, 'inkwold.app', 'landing'],
    [SPLIT, 'elsewhere.example', 'single'],
    [{ site: 'https://inkwold.app', editor: '' }, 'inkwold.app', 'single'],
    [{ site: 'https://inkwold.app:8443', editor: 'https://write.inkwold.app' }, 'inkwold.app', 'single'],
    [{ site: 'not a url', editor: 'https://write.inkwold.app' }, '', 'single'],
    [{ site: 'not a url', editor: 'https://write.inkwold.app' }, 'write.inkwold.app', 'editor'],
  ] as const)('%j on %s is %s', (pair, host, mode) => {
    expect(layoutModeFor(pair, host)).toBe(mode)
  })
})

describe('origin links', () => {
  it('are in-app routes while the split is off', () => {
    const links = originLinksFor(SINGLE)
    expect(links.split).toBe(false)
    expect(links.site('/download')).toEqual({ to: '/download' })
    expect(links.editor('/stories')).toEqual({ to: '/stories' })
  })

  it('are plain links to the other origin while the split is on', () => {
    const links = originLinksFor(SPLIT)
    expect(links.split).toBe(true)
    expect(links.site('/download')).toEqual({ href: 'https://inkwold.app/download' })
    expect(links.editor('/stories')).toEqual({ href: 'https://write.inkwold.app/stories' })
  })
})

describe('originRedirect', () => {
  it.each([
    [SINGLE, 'inkwold.app', '/stories', null],
    [SPLIT, 'inkwold.app', '/stories', 'https://write.inkwold.app/stories'],
    [SPLIT, 'inkwold.app', '/download?from=menu', null],
    [SPLIT, 'inkwold.app', '/', null],
    [SPLIT, 'write.inkwold.app', '/download/', 'https://inkwold.app/download/'],
    [SPLIT, 'write.inkwold.app', '/stories/abc', null],
    [SPLIT, 'other.example', '/stories', null],
  ] as const)('%j on %s to %s goes to %s', (pair, host, path, target) => {
    expect(originRedirectTarget(pair, host, path)).toBe(target)
  })
})

describe('normalizeRoutePath', () => {
  it.each([
    ['/download/', '/download'],
    ['/download?x=1', '/download'],
    ['/download#top', '/download'],
    ['', '/'],
    ['/', '/'],
    ['/?q=1', '/'],
  ])('%s is %s', (path, normalized) => {
    expect(normalizeRoutePath(path)).toBe(normalized)
  })
})

describe('signed-in cookie', () => {
  it('has no domain while the split is off', () => {
    expect(sharedCookieDomain(SINGLE)).toBeNull()
    expect(signedInCookie(true, sharedCookieDomain(SINGLE))).toBe('iw-signed-in=1; Path=/; SameSite=Lax; Max-Age=31536000; Secure')
  })

  it('is shared by an editor host one label below the site host', () => {
    expect(sharedCookieDomain(SPLIT)).toBe('inkwold.app')
    expect(sharedCookieDomain({ site: 'https://www.inkwold.app:443', editor: 'https://write.inkwold.app:8080' })).toBe('inkwold.app')
  })

  it('is not shared by hosts that share only their last label', () => {
    expect(sharedCookieDomain({ site: 'https://inkwold.app', editor: 'https://writer.app' })).toBeNull()
  })

  it('expires at once when signed out, and is not Secure over http', () => {
    expect(signedInCookie(false, 'inkwold.app', false)).toBe('iw-signed-in=; Path=/; SameSite=Lax; Max-Age=0; Domain=inkwold.app')
  })
})
