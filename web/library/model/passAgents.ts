// Who recorded a proofreading pass, and how that is written into the pass's `agent` text.

export type PassAgent =
  | { kind: 'author' }
  | { kind: 'tool', name: string }
  | { kind: 'llm', model: string }
  | { kind: 'reviewer', uid: string }

export const AUTHOR_AGENT: PassAgent = Object.freeze({ kind: 'author' })
export const PASS_TYPE_PROOFREAD = 'proofread'

export function agentText(agent: PassAgent): string {
  switch (agent.kind) {
    case 'author': return 'author'
    case 'tool': return `tool:${agent.name}`
    case 'llm': return `llm:${agent.model}`
    case 'reviewer': return `reviewer:${agent.uid}`
  }
}
