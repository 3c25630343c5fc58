// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest'
import { setApiBase } from '@shell/api-base'
import { shareLink, shareLinkOrigin } from './share-link'

const asDesktop = (on: boolean) => {
  const globals = window as unknown as Record<string, unknown>
  if (on) globals.__INKWOLD_IPC__ = { invoke: async () => null }
  else delete globals.__INKWOLD_IPC__
}

afterEach(() => {
  asDesktop(false)
  setApiBase('')
})

describe('share links', () => {
  it.each([
    { desktop: false, base: 'https://inkwold.app', origin: window.location.origin },
    { desktop: true, base: 'https://inkwold.app/', origin: 'https://inkwold.app' },
    { desktop: true, base: '', origin: window.location.origin },
  ])('desktop $desktop with web origin "$base" link to $origin', ({ desktop, base, origin }) => {
    asDesktop(desktop)
    setApiBase(base)
    expect(shareLinkOrigin()).toBe(origin)
  })

  it('name the reader route after the "#" with the story id and token encoded', () => {
    expect(shareLink('https://inkwold.app', 'a b', 't/k=')).toBe('https://inkwold.app/#/shared/a%20b?t=t%2Fk%3D')
  })
})
