// The sentence a page shows for a failed story operation.

/** The web service's status message, else the error's own message, else the page's fixed sentence. */
export function failureText(error: unknown, fallback: string): string {
  const failure = error as { message?: unknown, data?: { statusMessage?: unknown } } | null | undefined
  const statusMessage = failure?.data?.statusMessage
  if (typeof statusMessage === 'string' && statusMessage !== '') return statusMessage
  if (typeof failure?.message === 'string' && failure.message !== '') return failure.message
  return fallback
}
