// The desktop update check: at most once per start, in the background, asking before installing.
import { askYesNo, checkUpdate, downloadAndInstallUpdate, showMessage } from '../desktop'
import { isDesktopHost } from '../ipc'

export interface UpdateDecision {
  action: 'install' | 'skip'
  reason: string
}

const VERSION_PATTERN = /^(\d+)\.(\d+)\.(\d+)$/

function parseVersion(text: string): number[] | null {
  const match = VERSION_PATTERN.exec(text.trim())
  return match ? match.slice(1).map(Number) : null
}

export function decideUpdate(current: string, candidate: string): UpdateDecision {
  const have = parseVersion(current)
  if (!have) return { action: 'skip', reason: `Could not parse version: "${current}"` }
  const offered = parseVersion(candidate)
  if (!offered) return { action: 'skip', reason: `Could not parse version: "${candidate}"` }
  for (let i = 0; i < 3; i++) {
    if (offered[i]! > have[i]!) return { action: 'install', reason: `${candidate} is newer than ${current}` }
    if (offered[i]! < have[i]!) break
  }
  return { action: 'skip', reason: `${candidate} is not newer than ${current}` }
}

async function runUpdateFlow(): Promise<void> {
  const update = await checkUpdate()
  if (!update) return
  if (decideUpdate(update.currentVersion, update.version).action !== 'install') return
  const install = await askYesNo(
    'Update available',
    `Inkwold ${update.version} is available (you have ${update.currentVersion}). Install now?`,
    'info',
  )
  if (!install) return
  await downloadAndInstallUpdate()
  await showMessage('Update installed', 'Update installed. Restart Inkwold to finish updating.')
}

export function useDesktopUpdater() {
  /** Resolves when the flow ends; never rejects (a failure is one console line, nothing shown to the author). */
  async function checkForUpdate(): Promise<void> {
    if (!isDesktopHost()) return
    try {
      await runUpdateFlow()
    } catch (error) {
      console.error('Desktop update check failed:', error)
    }
  }
  return { checkForUpdate }
}
