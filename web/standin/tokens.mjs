// ID-token checks for the identity provider's emulator. The emulator issues unsigned tokens (alg "none"), so
// only the claims can be checked here: issuer and audience of the project, expiry, issue time and subject.
// A real service must also verify the RS256 signature against the provider's published keys; this stand-in
// accepts only unsigned tokens precisely so that it can never be mistaken for one that checks signatures.
import { HttpError } from './http.mjs'

const CLOCK_SKEW_SECONDS = 300

function decodePart(part) {
  try {
    return JSON.parse(Buffer.from(part, 'base64url').toString('utf8'))
  } catch {
    return null
  }
}

const unauthorized = (reason) => new HttpError(401, `Invalid ID token: ${reason}`)

/** The verified claims of a "Bearer" header: {uid, email}; throws a 401 for anything else. */
export function verifyIdToken(authorization, { projectId, now }) {
  const match = /^Bearer ([A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)$/.exec(authorization ?? '')
  if (!match) throw new HttpError(401, 'Not authenticated')
  const [headerPart, payloadPart, signature] = match[1].split('.')
  const header = decodePart(headerPart)
  const claims = decodePart(payloadPart)
  if (header?.alg !== 'none' || signature !== '') throw unauthorized('not an emulator token')
  if (claims === null || typeof claims !== 'object') throw unauthorized('unreadable claims')
  const seconds = Math.floor(now / 1000)
  if (claims.iss !== `https://securetoken.google.com/${projectId}`) throw unauthorized('wrong issuer')
  if (claims.aud !== projectId) throw unauthorized('wrong audience')
  if (typeof claims.sub !== 'string' || claims.sub === '' || claims.sub.length > 128) throw unauthorized('no subject')
  if (!Number.isInteger(claims.exp) || claims.exp <= seconds) throw unauthorized('expired')
  if (!Number.isInteger(claims.iat) || claims.iat > seconds + CLOCK_SKEW_SECONDS) throw unauthorized('issued in the future')
  return { uid: claims.sub, email: typeof claims.email === 'string' ? claims.email : null }
}
