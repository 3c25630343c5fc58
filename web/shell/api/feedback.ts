// Feedback reports to the makers and their conversations.
import { apiPath, apiRequest } from './request'
import type { FeedbackReport } from './records'

export async function sendFeedback(report: FeedbackReport): Promise<{ key: string }> {
  return await apiRequest('/api/feedback', { body: report })
}

export async function listFeedback(): Promise<{ reports: unknown[] }> {
  return await apiRequest('/api/feedback', { method: 'GET' })
}

/** One report with its conversation. */
export async function fetchFeedback(key: string): Promise<Record<string, unknown>> {
  return await apiRequest(apiPath`/api/feedback/${key}`, { method: 'GET' })
}

export async function commentFeedback(key: string, body: string): Promise<void> {
  await apiRequest(apiPath`/api/feedback/${key}/comment`, { body: { body } })
}
