import { describe, expect, it } from 'vitest'
import {
  assetKindLabel, detectPlatform, formatAssetSize, formatReleaseDate, pickAsset, visibleAssets, type Platform,
} from './releases'
import { renderReleaseNotes } from './release-notes'

const asset = (name: string, size = 1) => ({ name, size, download: `/files/${name}` })

describe('detectPlatform', () => {
  it.each<[string, Platform | null]>([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'mac'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36', 'linux'],
    ['Mozilla/5.0 (iPad; CPU OS 17_5 like Mac OS X) AppleWebKit/605.1.15', null],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X)', null],
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36', null],
    ['Mozilla/5.0 (X11; FreeBSD amd64)', null],
  ])('%s → %s', (agent, platform) => {
    expect(detectPlatform(agent)).toBe(platform)
  })
})

describe('installers', () => {
  it.each<[string, string[], Platform, string | null]>([
    ['prefers the .msi over an .exe listed first', ['Inkwold.exe', 'Inkwold.msi'], 'windows', 'Inkwold.msi'],
    ['falls back to the .exe', ['Inkwold.exe', 'Inkwold.dmg'], 'windows', 'Inkwold.exe'],
    ['recognises .AppImage in any case', ['checksums.txt', 'Inkwold.APPIMAGE', 'inkwold.deb'], 'linux', 'Inkwold.APPIMAGE'],
    ['takes the first of a kind', ['a.dmg', 'b.dmg'], 'mac', 'a.dmg'],
    ['has none for a platform without its kinds', ['Inkwold.msi', 'checksums.txt'], 'mac', null],
  ])('%s', (_, names, platform, picked) => {
    expect(pickAsset(names.map((name) => asset(name)), platform)?.name ?? null).toBe(picked)
  })

  it('lists only files with an installer kind, in order, with their labels', () => {
    const assets = ['x.deb', 'checksums.txt', 'y.AppImage', 'z.exe', 'notes.md'].map((name) => asset(name))
    expect(visibleAssets(assets).map((a) => assetKindLabel(a.name))).toEqual(['.deb', '.AppImage', '.exe'])
    expect(assetKindLabel('checksums.txt')).toBe('checksums.txt')
  })

  it.each([[0, '0.0 MB'], [12_582_912, '12.0 MB'], [1_572_864, '1.5 MB'], [104_857, '0.1 MB']])('%d bytes read %s', (bytes, text) => {
    expect(formatAssetSize(bytes)).toBe(text)
  })

  it('writes dates in long US English and leaves an empty date empty', () => {
    expect(formatReleaseDate('2026-03-05T12:00:00')).toBe('March 5, 2026')
    expect(formatReleaseDate('2026-03-05')).toBe('March 5, 2026')
    expect(formatReleaseDate('2026-03-05T23:30:00-08:00')).toBe('March 5, 2026')
    expect(formatReleaseDate(Date.UTC(2026, 2, 5))).toBe('March 5, 2026')
    expect(formatReleaseDate('soon')).toBe('')
    expect(formatReleaseDate('')).toBe('')
    expect(formatReleaseDate(null)).toBe('')
  })
})

describe('renderReleaseNotes', () => {
  it('escapes raw HTML, links bare addresses and keeps single line breaks', () => {
    const html = renderReleaseNotes('## Fixed\nSaves <script>alert(1)</script> faster\nSee https://example.com/notes')
    expect(html).toContain('<h2>Fixed</h2>')
    expect(html).not.toContain('<script>')
    expect(html).toContain('&lt;script&gt;')
    expect(html).toContain('<br>')
    expect(html).toContain('<a href="https://example.com/notes">https://example.com/notes</a>')
  })
})
