import { fileURLToPath } from 'node:url'
import { defineNuxtConfig } from 'nuxt/config'
import { iconSubset } from './icon-subset'

// The frame's layer: start-up steps (plugins, run in file-name order), route guards (middleware) and the
// components that every screen may use without importing them.
const here = (path: string) => fileURLToPath(new URL(path, import.meta.url))

export default defineNuxtConfig({
  components: ['./components'].map((dir) => ({ path: here(dir), global: true, pathPrefix: false })),
  css: [
    'vuetify/styles',
    '@mdi/font/css/materialdesignicons.css',
    here('./styles/tokens.css'),
  ],
  // Of the icon font's sheet, only the icons the app's sources name.
  vite: { plugins: [iconSubset(['../app', '../shell', '../library', '../workspace'].map(here))] },
})
