// The one road to the maker's web service: JSON requests carrying the signed-in user's ID token, and the error
// value every call rejects with. Each call reads the current user afresh, so a sign-out stops every later call.
import { withApiBase } from '@shell/api-base'
import { getClientAuth } from '@shell/session/firebase'

/**
 * What a web call rejects with. `statusCode` and `status` are set only when the service answered: a call that
 * never reached it (offline) has neither, and callers treat exactly that as a network failure.
 */
export class ApiError extends Error {
  declare statusCode?: number
  declare status?: number
  declare statusMessage?: string
  /** The service's parsed error body; conflicts carry their details in its `data` member. */
  declare data?: unknown

  constructor(message: string, answer?: { status: number, statusMessage: string, data?: unknown }, cause?: unknown) {
    super(message, cause === undefined ? undefined : { cause })
    this.name = 'ApiError'
    if (answer) {
      this.statusCode = answer.status
      this.status = answer.status
      this.statusMessage = answer.statusMessage
      this.data = answer.data
    }
  }
}

export interface RequestOptions {
  method?: 'GET' | 'POST'
  /** A JSON value, or a Blob of JSON text. */
  body?: unknown
}

const NOT_AUTHENTICATED = 'Not authenticated'
const INVALID_PATH_PIECE = 'Invalid path piece'
const INVALID_API_PATH = 'Not a web API path'

/**
 * One piece of a path, encoded. Ids come from route parameters, shared links and server records; an empty,
 * "." or ".." piece is refused because URL parsing turns "..", even encoded, into a step up to another endpoint.
 */
export function pathPiece(value: unknown): string {
  if (typeof value !== 'string' || value === '' || value === '.' || value === '..') {
    throw new ApiError(`${INVALID_PATH_PIECE}: ${JSON.stringify(value) ?? String(value)}`, {
      status: 400,
      statusMessage: INVALID_PATH_PIECE,
    })
  }
  return encodeURIComponent(value)
}

/** A path whose interpolated pieces are checked and encoded: apiPath`stories/${id}/delete`. */
export function apiPath(parts: TemplateStringsArray, ...pieces: unknown[]): string {
  return parts.reduce((path, part, index) => path + pathPiece(pieces[index - 1]) + part)
}

/** Appends the share-link token as the query `t`; without a token the path is unchanged. */
export function withShareToken(path: string, token?: string | null): string {
  if (!token) return path
  return `${path}${path.includes('?') ? '&' : '?'}t=${encodeURIComponent(token)}`
}

const NOT_JSON = Symbol('not JSON')

/** The parsed answer: null when empty, NOT_JSON when it is not JSON (a proxy's or static host's page). */
async function readBody(response: Response): Promise<unknown> {
  const text = await response.text()
  if (text === '') return null
  try {
    return JSON.parse(text)
  } catch {
    return NOT_JSON
  }
}

/** Sends one request to the service and answers its parsed JSON (null for an empty answer). */
async function send(path: string, { method = 'POST', body }: RequestOptions, token?: string): Promise<unknown> {
  const headers: Record<string, string> = {}
  if (token) headers.Authorization = `Bearer ${token}`
  if (body !== undefined) headers['Content-Type'] = 'application/json'
  let response: Response
  try {
    response = await fetch(withApiBase(path), {
      method,
      headers,
      // Handed over as a Blob, a chapter pack of a few megabytes costs the page less than half the time a string does.
      body: body === undefined || body instanceof Blob ? body : new Blob([JSON.stringify(body)]),
    })
  } catch (error) {
    throw new ApiError(`Network request failed: ${method} ${path}`, undefined, error)
  }
  const answer = await readBody(response)
  if (response.ok && answer !== NOT_JSON) return answer
  // A success that is not JSON is not the service's answer: a static host answers unknown paths with its page.
  const statusMessage = response.ok ? 'Answer is not JSON' : response.statusText || `HTTP ${response.status}`
  throw new ApiError(`${method} ${path}: ${response.status} ${statusMessage}`, {
    status: response.status,
    statusMessage,
    data: answer === NOT_JSON ? null : answer,
  })
}

function signedInUser() {
  const user = getClientAuth()?.currentUser
  if (!user) throw new ApiError(NOT_AUTHENTICATED, { status: 401, statusMessage: NOT_AUTHENTICATED })
  return user
}

/**
 * A request with the signed-in user's ID token; refused before sending when nobody is signed in. The path
 * must lie below "/api/": anything else (an absolute or protocol-relative URL) could carry the token away.
 */
export async function apiRequest<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  if (!path.startsWith('/api/')) {
    throw new ApiError(`${INVALID_API_PATH}: ${path}`, { status: 400, statusMessage: INVALID_API_PATH })
  }
  const user = signedInUser()
  // The provider hands back its cached token, refreshing it first when it is near expiry.
  const token = await user.getIdToken()
  return (await send(path, options, token)) as T
}

/** A request without a token, for the two calls made before anyone can be signed in: sign-up and releases. */
export async function publicRequest<T = unknown>(path: string, options: RequestOptions = {}): Promise<T> {
  return (await send(path, options)) as T
}

/** `apiRequest` on a path below the given user: "/api/{uid}/{sub}". */
export async function userRequest<T = unknown>(uid: string, sub: string, options: RequestOptions = {}): Promise<T> {
  // Signed out, the uid is null: that is "not authenticated", not a bad path.
  signedInUser()
  return await apiRequest<T>(`/api/${pathPiece(uid)}/${sub}`, options)
}

export type StatusResult<T> = { ok: true, body: T } | { ok: false, status: number, body: unknown }

/**
 * `userRequest` that answers the listed HTTP statuses as a result instead of throwing: {ok: false, status,
 * body: the error body's `data` member}. Any other failure is thrown.
 */
export async function userRequestWithStatus<T = unknown>(
  uid: string,
  sub: string,
  statuses: readonly number[],
  options: RequestOptions = {},
): Promise<StatusResult<T>> {
  try {
    return { ok: true, body: await userRequest<T>(uid, sub, options) }
  } catch (error) {
    const { statusCode, status: plainStatus, data } = (error ?? {}) as ApiError
    const status = statusCode ?? plainStatus
    if (typeof status !== 'number' || !statuses.includes(status)) throw error
    return { ok: false, status, body: typeof data === 'object' && data !== null ? (data as { data?: unknown }).data : undefined }
  }
}
