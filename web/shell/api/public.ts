// The two calls made without an ID token: creating an account, and the release list of the download page.
import { publicRequest } from './request'
import type { ReleaseRecord } from './records'

export interface SignUpRequest {
  email: string
  password: string
  display_name: string
}

/** Creates the account with its display name; a taken address answers 409. */
export async function signUp(request: SignUpRequest): Promise<{ uid: string }> {
  return await publicRequest('/api/signup', { body: request })
}

/** The desktop releases, newest first. */
export async function fetchReleases(): Promise<{ releases: ReleaseRecord[] }> {
  return await publicRequest('/api/release/list', { method: 'GET' })
}
