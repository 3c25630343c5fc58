import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { createApp } from 'vue'
import { describe, expect, it } from 'vitest'
import { createUiKit } from './ui-kit'

const web = fileURLToPath(new URL('..', import.meta.url))

/** Every UI kit tag (`<v-…>`) written in the app's templates. */
function kitTagsInTemplates(): Set<string> {
  const tags = new Set<string>()
  for (const dir of ['app', 'shell', 'library', 'workspace', 'tests/browser']) {
    const root = path.join(web, dir)
    for (const file of readdirSync(root, { recursive: true, encoding: 'utf8' })) {
      if (!file.endsWith('.vue') || file.includes('node_modules')) continue
      for (const [, tag] of readFileSync(path.join(root, file), 'utf8').matchAll(/<(v-[a-z-]+)[\s/>]/g)) tags.add(tag!)
    }
  }
  return tags
}

const componentName = (tag: string) => tag.replace(/(^|-)([a-z])/g, (_m, _dash, letter: string) => letter.toUpperCase())

describe('UI kit', () => {
  it('registers every kit component the templates use', () => {
    const app = createApp({})
    app.use(createUiKit())
    const tags = [...kitTagsInTemplates()]
    expect(tags).toContain('v-btn')
    expect(tags.filter((tag) => !app.component(componentName(tag)))).toEqual([])
  })
})
