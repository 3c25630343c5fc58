// Types of the stand-in's in-process API, for the TypeScript tests that start it.
export const DEFAULT_PROJECT_ID: string

export interface Fault {
  status?: number
  drop?: boolean
  /** Answers as usual, this many milliseconds later. */
  delay?: number
  times?: number
  body?: unknown
}

export interface Faults {
  set(route: string, fault: Fault): void
  clear(route?: string): void
}

export interface Standin {
  url: string
  port: number
  /** The service's memory, for tests to seed and inspect. */
  state: Record<string, any>
  faults: Faults
  close(): Promise<void>
}

export function startStandin(options?: {
  port?: number
  authEmulatorUrl?: string
  projectId?: string
  now?: () => number
  releases?: unknown[]
  latestRelease?: unknown
}): Promise<Standin>
