// The desktop host injects one IPC object into every page it serves; its presence is the one test for
// "running under the host" anywhere in the front end.

interface HostIpc {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>
}

declare global {
  interface Window {
    __INKWOLD_IPC__?: HostIpc
  }
}

export function isDesktopHost(): boolean {
  return typeof window !== 'undefined' && '__INKWOLD_IPC__' in window
}

/** Calls a host command or shell service; rejects with the host's plain error string. */
export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const ipc = typeof window !== 'undefined' ? window.__INKWOLD_IPC__ : undefined
  if (!ipc) return Promise.reject(`not running under the desktop host: ${command}`)
  return ipc.invoke(command, args) as Promise<T>
}
