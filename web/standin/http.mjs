// The stand-in's HTTP vocabulary: errors that become the service's JSON error body, and body parsing.

/** A refusal answered as {statusCode, statusMessage, data?}: the error body the web API client reads. */
export class HttpError extends Error {
  constructor(status, statusMessage, data) {
    super(statusMessage)
    this.status = status
    this.statusMessage = statusMessage
    this.data = data
  }
}

export const badRequest = (message) => new HttpError(400, message)
export const notFound = (message = 'Not found') => new HttpError(404, message)
export const conflict = (message, details) => new HttpError(409, message, details === undefined ? undefined : { conflict: details })

const MAX_BODY_BYTES = 8 * 1024 * 1024

/** Reads a JSON request body; an empty body reads as undefined. */
export async function readJsonBody(request) {
  const chunks = []
  let size = 0
  for await (const chunk of request) {
    size += chunk.length
    if (size > MAX_BODY_BYTES) throw new HttpError(413, 'Request body too large')
    chunks.push(chunk)
  }
  const text = Buffer.concat(chunks).toString('utf8')
  if (text === '') return undefined
  try {
    return JSON.parse(text)
  } catch {
    throw badRequest('Request body is not JSON')
  }
}

export function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** The request body as an object; a missing body reads as {}. */
export function objectBody(body) {
  if (body === undefined) return {}
  if (!isObject(body)) throw badRequest('Request body must be a JSON object')
  return body
}

export function isCount(value) {
  return Number.isInteger(value) && value >= 0
}

/** A text field of 1 to `max` characters after trimming, or a 400. */
export function requireText(value, field, max) {
  if (typeof value !== 'string' || value.trim() === '' || value.trim().length > max) {
    throw badRequest(`${field} must be 1 to ${max} characters`)
  }
  return value.trim()
}

export function requireId(value, field) {
  if (typeof value !== 'string' || value === '' || value.length > 128) throw badRequest(`${field} must be an id`)
  return value
}
