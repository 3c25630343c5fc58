// Feedback reports with their conversations, and the release list and feed of the download page and updater.
import { badRequest, conflict, notFound, objectBody, requireText } from '../http.mjs'

const REPLY_OPEN = ['open', 'in_progress']

function ownedReport(state, uid, key) {
  const entry = state.feedback.get(key)
  if (!entry || entry.owner_uid !== uid) throw notFound('Report not found')
  return entry.report
}

/** A report as its writer sees it: their own comments are "you", everyone else's are the makers'. */
function reportView(report, uid) {
  const { owner_uid: _owner, comments, ...fields } = report
  return { ...fields, comments: comments.map(({ author_uid: author, ...comment }) => ({ ...comment, author: author === uid ? 'you' : 'inkwold' })) }
}

export const feedbackRoutes = [
  {
    name: 'sendFeedback', method: 'POST', path: '/api/feedback', auth: 'token',
    handle({ state, body, caller, now }) {
      const request = objectBody(body)
      if (request.type !== 'bug' && request.type !== 'feature') throw badRequest('type must be bug or feature')
      const key = `IW-${state.feedback.size + 1}`
      const report = {
        key,
        owner_uid: caller.uid,
        type: request.type,
        title: requireText(request.title, 'title', 150),
        body: requireText(request.body, 'body', 5000),
        appVersion: typeof request.appVersion === 'string' ? request.appVersion : '',
        platform: typeof request.platform === 'string' ? request.platform : 'unknown',
        status: 'open',
        created_at: now,
        comments: [],
      }
      state.feedback.set(key, { owner_uid: caller.uid, report })
      return { key }
    },
  },
  {
    name: 'listFeedback', method: 'GET', path: '/api/feedback', auth: 'token',
    handle: ({ state, caller }) => ({
      reports: [...state.feedback.values()]
        .filter((entry) => entry.owner_uid === caller.uid)
        .map(({ report }) => ({ key: report.key, title: report.title, status: report.status })),
    }),
  },
  {
    name: 'fetchFeedback', method: 'GET', path: '/api/feedback/:rid', auth: 'token',
    handle: ({ state, params, caller }) => reportView(ownedReport(state, caller.uid, params.rid), caller.uid),
  },
  {
    name: 'commentFeedback', method: 'POST', path: '/api/feedback/:rid/comment', auth: 'token',
    handle({ state, params, body, caller, now }) {
      const report = ownedReport(state, caller.uid, params.rid)
      if (!REPLY_OPEN.includes(report.status)) throw conflict('This conversation is closed.')
      const text = requireText(objectBody(body).body, 'body', 5000)
      report.comments.push({ id: `${report.key}-${report.comments.length + 1}`, author_uid: caller.uid, body: text, created_at: now })
    },
  },
  {
    name: 'releaseList', method: 'GET', path: '/api/release/list', auth: 'none',
    handle: ({ state }) => ({ releases: state.releases }),
  },
  {
    name: 'releaseLatest', method: 'GET', path: '/api/release/latest', auth: 'none',
    // No release yet answers nothing, which the updater reads as no update.
    handle: ({ state }) => state.latestRelease ?? undefined,
  },
]
