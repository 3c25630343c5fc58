// The checks and failure texts of the account pages, as plain functions of what was typed and what failed.
import { isValidDisplayName, isValidEmail } from '@shell/session/validators'

export const PASSWORD_MIN = 8

export interface SignUpFields {
  email: string
  password: string
  passwordconfirm: string
  display_name: string
}

/** A failure as a page shows it: its messages and whether the "Forgot your password?" hint goes with them. */
export interface FailureNotice {
  messages: string[]
  resetHint: boolean
}

interface FailureLike {
  code?: unknown
  message?: unknown
  statusCode?: unknown
  status?: unknown
  data?: unknown
}

function asFailure(error: unknown): FailureLike {
  return typeof error === 'object' && error !== null ? (error as FailureLike) : {}
}

function nonEmptyText(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null
}

/** One message per failed check, in the order the page lists them; empty when the form may be sent. */
export function signUpProblems(fields: SignUpFields): string[] {
  const problems: string[] = []
  if (!isValidEmail(fields.email)) problems.push('Please enter a valid email address.')
  if (!isValidDisplayName(fields.display_name)) problems.push('Please enter a display name.')
  if (fields.password.length < PASSWORD_MIN) problems.push(`Please enter a password with at least ${PASSWORD_MIN} characters.`)
  if (fields.password !== fields.passwordconfirm) problems.push('Passwords do not match.')
  return problems
}

export function signInFailure(error: unknown): FailureNotice {
  const failure = asFailure(error)
  if (failure.code === 'auth/wrong-password') return { messages: ['Incorrect password.'], resetHint: true }
  const message = nonEmptyText(failure.code) ?? nonEmptyText(failure.message) ?? 'Sign in failed. Please try again.'
  return { messages: [message], resetHint: false }
}

export function signUpFailure(error: unknown, email: string): FailureNotice {
  const failure = asFailure(error)
  if ((failure.statusCode ?? failure.status) === 409) return { messages: [`${email} is already in use.`], resetHint: true }
  const body = asFailure(failure.data)
  const message = nonEmptyText((body as { statusMessage?: unknown }).statusMessage)
    ?? nonEmptyText(failure.code)
    ?? nonEmptyText(failure.message)
    ?? 'Sign up failed. Please try again.'
  return { messages: [message], resetHint: false }
}

/**
 * The error a failed reset request shows, or null when the page should say the mail was sent: an unknown
 * address must look exactly like a known one, and a failure without a code tells nothing either.
 */
export function resetFailure(error: unknown): string | null {
  const code = nonEmptyText(asFailure(error).code)
  return code === null || code === 'auth/user-not-found' ? null : code
}
