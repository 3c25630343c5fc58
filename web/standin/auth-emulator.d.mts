// Types of the Auth emulator helpers, for the TypeScript tests that use them.
export const EMULATOR_PROJECT_ID: string

export interface AuthEmulator {
  url: string
  projectId: string
  close(): Promise<void>
}

export function startAuthEmulator(options?: { projectId?: string }): Promise<AuthEmulator>

export function createEmulatorUser(
  emulatorUrl: string,
  user: { email: string, password?: string, displayName?: string },
): Promise<{ uid: string, email: string, idToken: string, refreshToken: string }>

export function signInEmulatorUser(
  emulatorUrl: string,
  user: { email: string, password: string },
): Promise<{ uid: string, idToken: string, refreshToken: string }>
