// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest'
import { decideUpdate, useDesktopUpdater } from './update'
import { runDesktopStartup } from './desktop-startup'

describe('decideUpdate', () => {
  it.each([
    ['0.2.1', '0.2.10', 'install', '0.2.10 is newer than 0.2.1'],
    ['0.2.1', '0.2.1', 'skip', '0.2.1 is not newer than 0.2.1'],
    ['0.2.1', '0.2.0', 'skip', '0.2.0 is not newer than 0.2.1'],
    ['0.9.9', '1.0.0', 'install', '1.0.0 is newer than 0.9.9'],
    ['1.0.0', '0.99.99', 'skip', '0.99.99 is not newer than 1.0.0'],
    ['0.2.1', ' 0.3.0 ', 'install', ' 0.3.0  is newer than 0.2.1'],
    ['0.2.1', '0.3.0-beta', 'skip', 'Could not parse version: "0.3.0-beta"'],
    ['0.2', '0.3.0', 'skip', 'Could not parse version: "0.2"'],
    ['x', 'y', 'skip', 'Could not parse version: "x"'],
  ])('(%j, %j) is %s', (current, candidate, action, reason) => {
    expect(decideUpdate(current, candidate)).toEqual({ action, reason })
  })
})

/** A stand-in desktop host answering each command from a table (a function, a value or a thrown error). */
function installHost(answers: Record<string, unknown>) {
  const calls: { command: string; args?: Record<string, unknown> }[] = []
  window.__INKWOLD_IPC__ = {
    async invoke(command, args) {
      calls.push({ command, args })
      const answer = answers[command]
      if (answer instanceof Error) throw answer.message
      return typeof answer === 'function' ? answer(args) : answer
    },
  }
  return calls
}

const UPDATE = { currentVersion: '0.2.1', version: '0.3.0' }

afterEach(() => {
  delete window.__INKWOLD_IPC__
  vi.restoreAllMocks()
})

describe('checkForUpdate', () => {
  it('asks, installs and tells the author to restart', async () => {
    const calls = installHost({ 'updater|check': UPDATE, 'dialog|message': true, 'updater|download_and_install': null })
    await useDesktopUpdater().checkForUpdate()
    expect(calls.map((c) => c.command)).toEqual(['updater|check', 'dialog|message', 'updater|download_and_install', 'dialog|message'])
    expect(calls[1]!.args).toMatchObject({
      title: 'Update available',
      message: 'Inkwold 0.3.0 is available (you have 0.2.1). Install now?',
      kind: 'info',
      buttons: 'YesNo',
    })
    expect(calls[3]!.args).toMatchObject({ title: 'Update installed', message: 'Update installed. Restart Inkwold to finish updating.' })
  })

  it.each([
    ['no update', { 'updater|check': null }, ['updater|check']],
    ['an older release', { 'updater|check': { currentVersion: '0.2.1', version: '0.2.0' } }, ['updater|check']],
    ['a declined question', { 'updater|check': UPDATE, 'dialog|message': false }, ['updater|check', 'dialog|message']],
  ])('stops quietly after %s', async (_case, answers, commands) => {
    const calls = installHost(answers)
    await useDesktopUpdater().checkForUpdate()
    expect(calls.map((c) => c.command)).toEqual(commands)
  })

  it('logs a failed installation once and never rejects', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    const calls = installHost({ 'updater|check': UPDATE, 'dialog|message': true, 'updater|download_and_install': new Error('bad signature') })
    await expect(useDesktopUpdater().checkForUpdate()).resolves.toBeUndefined()
    expect(errors).toHaveBeenCalledExactlyOnceWith('Desktop update check failed:', 'bad signature')
    expect(calls.at(-1)!.command).toBe('updater|download_and_install')
  })

  it('does nothing in a browser', async () => {
    await expect(useDesktopUpdater().checkForUpdate()).resolves.toBeUndefined()
  })
})

describe('desktop start-up', () => {
  it('closes the splash, then starts the update check even when closing fails', async () => {
    const calls = installHost({ close_splashscreen: new Error('no splash window'), 'updater|check': null })
    await runDesktopStartup()
    await vi.waitFor(() => expect(calls.map((c) => c.command)).toEqual(['close_splashscreen', 'updater|check']))
  })

  it('does not wait for the update check', async () => {
    installHost({ close_splashscreen: null, 'updater|check': () => new Promise(() => {}) })
    await expect(runDesktopStartup()).resolves.toBeUndefined()
  })
})
