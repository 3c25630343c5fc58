// A chapter's plan fields, stored together as one JSON text in the chapter row.

export const PLAN_FIELDS = ['synopsis', 'notes', 'meta', 'color'] as const
export type PlanField = typeof PLAN_FIELDS[number]
export type PlanFields = Partial<Record<PlanField, unknown>>

/** JSON text of the plan members present (null counts as present), or null when none is. */
export function planText(fields: PlanFields): string | null {
  const present = PLAN_FIELDS.filter((field) => field in fields && fields[field] !== undefined)
  if (present.length === 0) return null
  return JSON.stringify(Object.fromEntries(present.map((field) => [field, fields[field]])))
}

/** The plan members present in stored plan text; empty or unparsable text gives none. */
export function planFields(text: string | null | undefined): PlanFields {
  if (!text) return {}
  let parsed: unknown
  try {
    parsed = JSON.parse(text)
  } catch {
    return {}
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return {}
  const fields: PlanFields = {}
  for (const field of PLAN_FIELDS) {
    if (Object.hasOwn(parsed, field)) fields[field] = (parsed as Record<string, unknown>)[field]
  }
  return fields
}
