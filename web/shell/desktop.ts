// The shell services the front end uses on the desktop, reached through the same IPC as the host commands.
import { invoke } from './ipc'

/** What the updater answers when a newer release is on the feed. */
export interface AvailableUpdate {
  currentVersion: string
  version: string
}

export type DialogKind = 'info' | 'warning' | 'error'

/** Asks the release feed for an update; null when there is none. */
export async function checkUpdate(): Promise<AvailableUpdate | null> {
  return (await invoke<AvailableUpdate | null>('updater|check')) ?? null
}

/** Downloads, verifies and installs the update that the last check found. */
export async function downloadAndInstallUpdate(): Promise<void> {
  await invoke('updater|download_and_install')
}

/** A modal native question with Yes and No buttons; true when Yes was chosen. */
export async function askYesNo(title: string, message: string, kind: DialogKind = 'info'): Promise<boolean> {
  return (await invoke<boolean>('dialog|message', { title, message, kind, buttons: 'YesNo' })) === true
}

/** A modal native message with one OK button. */
export async function showMessage(title: string, message: string, kind: DialogKind = 'info'): Promise<void> {
  await invoke('dialog|message', { title, message, kind, buttons: 'Ok' })
}

/** The version of the running desktop application, as the shell reports it. */
export async function desktopAppVersion(): Promise<string> {
  return String(await invoke<string>('app|version'))
}
