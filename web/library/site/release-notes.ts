// Release notes are Markdown from the web service; they are shown as HTML, so raw HTML in them is escaped.
import MarkdownIt from 'markdown-it'

const markdown = new MarkdownIt({ html: false, linkify: true, breaks: true })

export function renderReleaseNotes(notes: string): string {
  return markdown.render(notes)
}
