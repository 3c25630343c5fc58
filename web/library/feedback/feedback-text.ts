// What the feedback page says about reports and about the service's refusals.
import { detectPlatform } from '@library/site/releases'

export type FeedbackStatus = 'open' | 'in_progress' | 'closed' | 'duplicate'

export const FEEDBACK_STATUS_LABELS: Record<FeedbackStatus, { label: string, color: string }> = {
  open: { label: 'Open', color: 'primary' },
  in_progress: { label: 'In progress', color: 'info' },
  closed: { label: 'Closed', color: 'grey' },
  duplicate: { label: 'Duplicate', color: 'warning' },
}

export const FEEDBACK_FALLBACKS = {
  list: 'Could not load your reports.',
  send: 'Could not send your feedback. Please try again.',
  reply: 'Could not send your reply.',
} as const

export const TITLE_LIMIT = 150
export const BODY_LIMIT = 5000

/** The service answers the same statuses to every call of the page, so one table serves them all. */
export function feedbackErrorText(error: unknown, fallback: string): string {
  const failure = (error ?? {}) as { statusCode?: unknown, status?: unknown }
  const status = failure.statusCode ?? failure.status
  if (status === 429) return 'You\'ve reached today\'s feedback limit — please try again tomorrow.'
  if (status === 409) return 'This conversation is closed.'
  if (status === 502 || status === 503) return 'Feedback is temporarily unavailable. Please try again later.'
  return fallback
}

export function repliesAllowed(status: string): boolean {
  return status === 'open' || status === 'in_progress'
}

export function feedbackPlatform(userAgent: string): string {
  return detectPlatform(userAgent) ?? 'unknown'
}
